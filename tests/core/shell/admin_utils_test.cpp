/*
 * Checks the parameter string built for an elevated restart and the conditions under which that
 * restart is asked for. The string is tested both as text and by splitting it back into arguments,
 * and the restart tests run on a fake platform that records the parameters it was handed. An empty
 * optional in that record means no restart was asked for, which differs from a recorded empty
 * string.
 */
#include "core/shell/admin_utils.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/commands.h"
#include "ui/fake_platform.h"

namespace pellucor::core {
namespace {

using Args = std::vector<std::string>;

struct ElevationCase {
    Args args;
    std::string parameters;
};

class ElevationParameters : public ::testing::TestWithParam<ElevationCase> {};

// The program name is put in front because the splitter is given a whole command line, and it then
// comes back as the first argument.
TEST_P(ElevationParameters, quote_by_the_windows_rules_and_drop_no_elevate) {
    const std::string parameters = elevation_parameters(GetParam().args);
    EXPECT_EQ(parameters, GetParam().parameters);
    // The elevated instance splits its command line back into the very same arguments.
    std::vector<std::string> kept = {"pellucor.exe"};
    for (const std::string& arg : GetParam().args) {
        if (arg != "--no-elevate")
            kept.push_back(arg);
    }
    EXPECT_EQ(platform::split_command_line("pellucor.exe " + parameters), kept);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ElevationParameters,
    ::testing::Values(ElevationCase{{}, ""}, ElevationCase{{"a", "b"}, "a b"},
                      ElevationCase{{"--sandbox", "C:\\my dir"}, "--sandbox \"C:\\my dir\""},
                      // A trailing backslash must not swallow the closing quote.
                      ElevationCase{{"--sandbox", "C:\\my dir\\", "x"},
                                    "--sandbox \"C:\\my dir\\\\\" x"},
                      ElevationCase{{"say \"hi\""}, "\"say \\\"hi\\\"\""},
                      ElevationCase{{"a\\\"b", ""}, "a\\\\\\\"b \"\""},
                      ElevationCase{{"--no-elevate", "C:\\dir\\"}, "C:\\dir\\"}));

TEST(RequestAdminRestart, standard_user_restarts_with_quoted_arguments) {
    testing::FakePlatform platform;
    EXPECT_TRUE(request_admin_restart(platform, {"a", "b"}));
    EXPECT_EQ(platform.shell_.elevation_parameters, std::optional<std::string>("a b"));
}

TEST(RequestAdminRestart, no_arguments_give_no_parameters) {
    testing::FakePlatform platform;
    EXPECT_TRUE(request_admin_restart(platform, {}));
    EXPECT_EQ(platform.shell_.elevation_parameters, std::optional<std::string>(""));
}

TEST(RequestAdminRestart, no_elevate_switch_asks_nothing) {
    testing::FakePlatform platform;
    EXPECT_FALSE(request_admin_restart(platform, {"a", "--no-elevate"}));
    EXPECT_FALSE(platform.shell_.elevation_parameters.has_value());
}

TEST(RequestAdminRestart, administrator_needs_no_restart) {
    testing::FakePlatform platform;
    platform.shell_.admin = true;
    EXPECT_FALSE(request_admin_restart(platform, {"a"}));
    EXPECT_FALSE(platform.shell_.elevation_parameters.has_value());
}

TEST(RequestAdminRestart, declined_prompt_is_false) {
    testing::FakePlatform platform;
    platform.shell_.accept_elevation = false;
    EXPECT_FALSE(request_admin_restart(platform, {}));
}

TEST(IsAdmin, failing_check_counts_as_standard_user) {
    testing::FakePlatform platform;
    // The fake user is an administrator as well, so only the throwing check can account for the
    // false result.
    platform.shell_.admin = true;
    platform.shell_.admin_check_throws = true;
    EXPECT_FALSE(is_admin(platform));
}

}  // namespace
}  // namespace pellucor::core
