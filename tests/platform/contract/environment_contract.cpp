// The process environment and the system's identity, as the engine reads them.
#include <algorithm>
#include <regex>
#include <string>

#include "contract_test.h"

namespace pellucor::contract {
namespace {

using EnvironmentContract = ContractTest;

// The first lookup must find a non-empty value before the other spellings are compared with it,
// because two missing values would also compare equal.
TEST_F(EnvironmentContract, variable_names_ignore_case) {
    auto& env = pc().environment();
    const auto root = env.get("SystemRoot");
    ASSERT_TRUE(root.has_value());
    EXPECT_FALSE(root->empty());
    EXPECT_EQ(env.get("SYSTEMROOT"), root);
    EXPECT_EQ(env.get("systemroot"), root);
}

// A missing variable is told apart from one set to empty text: an empty string in place of no
// value fails here.
TEST_F(EnvironmentContract, missing_variable_has_no_value) {
    EXPECT_EQ(pc().environment().get("PELLUCOR_NO_SUCH_VARIABLE"), std::nullopt);
}

TEST_F(EnvironmentContract, all_lists_the_variables_get_reads) {
    auto& env = pc().environment();
    const auto variables = env.all();
    const auto found = std::find_if(variables.begin(), variables.end(), [](const auto& entry) {
        // The list may spell the name in any case, so it is folded before it is compared with an
        // upper-case constant.
        return upper_ascii(entry.first) == "SYSTEMROOT";
    });
    ASSERT_NE(found, variables.end());
    EXPECT_EQ(env.get("SystemRoot"), found->second);
}

TEST_F(EnvironmentContract, os_version_names_windows_10_or_11_by_build) {
    const platform::OsVersion os = pc().environment().os_version();
    EXPECT_EQ(os.system, "Windows");
    std::smatch match;
    // The match holds iterators into os.version, so it needs the local copy in os. For
    // "10.0.22631" group 1 is "22631"; without a match std::stoi would throw on an empty group.
    ASSERT_TRUE(std::regex_match(os.version, match, std::regex(R"(10\.0\.(\d+))"))) << os.version;
    // Build 22000 and above must be named "11", so 22631 gives "11" and 19045 gives "10".
    EXPECT_EQ(os.release, std::stoi(match[1]) >= 22000 ? "11" : "10");
    EXPECT_FALSE(os.machine.empty());
}

TEST_F(EnvironmentContract, folders_and_names_are_known) {
    auto& env = pc().environment();
    EXPECT_FALSE(env.host_name().empty());
    EXPECT_FALSE(env.user_name().empty());
    const std::string temp = env.temp_folder();
    ASSERT_FALSE(temp.empty());
    // The folder comes without a closing backslash. The assertion before this line also keeps
    // back() off an empty string.
    EXPECT_NE(temp.back(), '\\');
    EXPECT_EQ(files().kind(temp), platform::FileKind::folder);
    // An unset USERPROFILE becomes "?", which no home folder equals, so it fails instead of
    // matching an empty answer.
    EXPECT_EQ(env.home_folder(), env.get("USERPROFILE").value_or("?"));
}

TEST_F(EnvironmentContract, ascii_decodes_to_itself_in_the_ansi_code_page) {
    auto& env = pc().environment();
    EXPECT_GT(env.ansi_code_page(), 0);
    const std::string ascii = "sc config: [SC] ChangeServiceConfig SUCCESS\r\n 0123 ~!@#";
    EXPECT_EQ(env.decode_ansi(ascii), ascii);
    EXPECT_EQ(env.decode_ansi(""), "");
}

}  // namespace
}  // namespace pellucor::contract
