// bcdedit on the simulated PC: the profile's boot elements are its store, which /set and
// /deletevalue change and /enum shows (its texts and exit codes are rows of the tool table).
#include <string>

#include "sandbox_test_support.h"

namespace pellucor::sandbox::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string pc_in(const std::string& language) {
    return R"({"language": ")" + language +
           R"(", "boot": {"nx": "OptIn", "useplatformtick": "Yes"}})";
}

TEST(Bcdedit, enum_shows_what_set_and_deletevalue_changed) {
    const auto pc = machine(pc_in("zh-CN"));
    ASSERT_EQ(run_decoded(*pc, {"bcdedit", "/set", "DisableDynamicTick", "on"}).exit_code, 0);
    ASSERT_EQ(run_decoded(*pc, {"bcdedit", "/deletevalue", "USEPLATFORMTICK"}).exit_code, 0);
    const Printed listed = run_decoded(*pc, {"bcdedit", "/enum"});
    EXPECT_EQ(listed.exit_code, 0);
    EXPECT_THAT(listed.out, HasSubstr("Windows 启动加载器\r\n"));
    EXPECT_THAT(listed.out, HasSubstr("标识符                     {current}\r\n"));
    EXPECT_THAT(listed.out, HasSubstr("nx                      OptIn\r\n"));
    EXPECT_THAT(listed.out, HasSubstr("disabledynamictick      Yes\r\n"));
    EXPECT_THAT(listed.out, Not(HasSubstr("useplatformtick")));
    EXPECT_EQ(pc->machine().extras["boot"],
              json::parse(R"({"nx": "OptIn", "disabledynamictick": "Yes"})"));
}

TEST(Bcdedit, a_refused_change_changes_nothing) {
    const auto pc = machine(pc_in("en-US"), true);
    run_decoded(*pc, {"bcdedit", "/deletevalue", "useplatformtick"});
    EXPECT_EQ(pc->machine().extras["boot"]["useplatformtick"], "Yes");
}

}  // namespace
}  // namespace pellucor::sandbox::testing
