// bcdedit on the simulated PC: the profile's boot elements are its store; /set, /deletevalue
// and /enum with the real tool's texts in Chinese and English; a standard user is refused.
#include <string>
#include <tuple>
#include <vector>

#include "sandbox_test_support.h"

namespace pellucor::sandbox::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string pc_in(const std::string& language) {
    return R"({"language": ")" + language +
           R"(", "boot": {"nx": "OptIn", "useplatformtick": "Yes"}})";
}

struct Said {
    std::string zh;
    std::string en;
};

struct BcdCase {
    const char* label;
    bool standard_user;
    std::vector<std::string> argv;
    int exit_code;
    Said out;
    Said err;
};

const Said kDone{"操作成功完成。\r\n", "The operation completed successfully.\r\n"};

const BcdCase kCases[] = {
    {"set_a_boolean", false, {"bcdedit", "/set", "disabledynamictick", "yes"}, 0, kDone, {}},
    {"set_names_the_current_entry",
     false,
     {"bcdedit", "/set", "{current}", "useplatformclock", "off"},
     0,
     kDone,
     {}},
    {"delete_an_element", false, {"bcdedit", "/deletevalue", "useplatformtick"}, 0, kDone, {}},
    {"delete_a_missing_element",
     false,
     {"bcdedit", "/deletevalue", "disabledynamictick"},
     1,
     {},
     {"删除指定的数据元素时出错。\r\n找不到元素。\r\n",
      "An error occurred while attempting to delete the specified data element.\r\nElement not "
      "found.\r\n"}},
    {"set_an_unknown_element",
     false,
     {"bcdedit", "/set", "fasterboot", "yes"},
     1,
     {},
     {"无法识别指定的元素数据类型，或者它不适用于指定的项。\r\n运行 \"bcdedit /?\" "
      "获得命令行帮助。\r\n",
      "The element data type specified is not recognized, or does not apply to the specified "
      "entry.\r\nRun \"bcdedit /?\" for command line assistance.\r\n"}},
    {"set_a_boolean_to_a_word",
     false,
     {"bcdedit", "/set", "disabledynamictick", "maybe"},
     1,
     {},
     {"指定的布尔值数据无效。\r\n运行 \"bcdedit /?\" 获得命令行帮助。\r\n",
      "The boolean data is not valid as specified.\r\nRun \"bcdedit /?\" for command line "
      "assistance.\r\n"}},
    {"set_without_a_value",
     false,
     {"bcdedit", "/set", "disabledynamictick"},
     1,
     {},
     {"参数错误。\r\n运行 \"bcdedit /?\" 获得命令行帮助。\r\n",
      "The parameter is incorrect.\r\nRun \"bcdedit /?\" for command line assistance.\r\n"}},
    {"standard_user_is_refused",
     true,
     {"bcdedit", "/set", "disabledynamictick", "yes"},
     1,
     {},
     {"无法打开启动配置数据存储。\r\n拒绝访问。\r\n",
      "The boot configuration data store could not be opened.\r\nAccess is denied.\r\n"}},
    {"standard_user_cannot_enumerate",
     true,
     {"bcdedit", "/enum"},
     1,
     {},
     {"无法打开启动配置数据存储。\r\n拒绝访问。\r\n",
      "The boot configuration data store could not be opened.\r\nAccess is denied.\r\n"}},
};

class Bcdedit : public ::testing::TestWithParam<std::tuple<BcdCase, const char*>> {};

TEST_P(Bcdedit, prints_the_real_tools_text_and_exit_code) {
    const auto& [c, language] = GetParam();
    const bool zh = std::string(language) == "zh-CN";
    const auto pc = machine(pc_in(language), c.standard_user);
    const Printed printed = run_decoded(*pc, c.argv);
    EXPECT_EQ(printed.exit_code, c.exit_code);
    EXPECT_EQ(printed.out, zh ? c.out.zh : c.out.en);
    EXPECT_EQ(printed.err, zh ? c.err.zh : c.err.en);
}

INSTANTIATE_TEST_SUITE_P(Sandbox, Bcdedit,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values("zh-CN", "en-US")),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).label) + "_" +
                                    (std::string(std::get<1>(test.param)) == "zh-CN" ? "zh" : "en");
                         });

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
