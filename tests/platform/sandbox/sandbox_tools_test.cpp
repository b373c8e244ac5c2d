// The console tools the simulated PC answers: exit codes and the real tools' texts in Chinese
// and English, in the machine's ANSI code page with CRLF line ends, and what they change.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "platform/utf16.h"
#include "sandbox_test_support.h"

namespace pellucor::sandbox::testing {
namespace {

namespace win_error = platform::win_error;

// The C++ escapes here and the JSON escapes in the profile below yield the same path with single
// backslashes. The two have to be kept in step, or the task cases fail as "not found".
constexpr const char* kTask = "\\Microsoft\\Windows\\Maps\\MapsUpdateTask";

// A small PC in the given language.
std::string profile_in(const std::string& language) {
    // The cases below lean on these details: one service runs and the other is stopped,
    // useplatformtick is set while disabledynamictick is not, and two processes carry the explorer
    // name in different letter case. Changing an entry changes the expected texts.
    return R"({"language": ")" + language + R"(",
        "services": {
            "DiagTrack": {"start": "auto", "running": true},
            "Fax": {"start": "demand", "running": false}
        },
        "tasks": {"\\Microsoft\\Windows\\Maps\\MapsUpdateTask": {"enabled": true}},
        "boot": {"nx": "OptIn", "useplatformtick": "Yes"},
        "processes": [
            {"pid": 5120, "name": "explorer.exe", "rss": 1000},
            {"pid": 7020, "name": "steam.exe", "rss": 1000},
            {"pid": 9000, "name": "Explorer.EXE", "rss": 1000}
        ]})";
}

// An expected text in both languages. Left as {} both are empty, which demands that the stream
// stays silent rather than leaving it unchecked.
struct Said {
    std::string zh;
    std::string en;
};

const Said kBcdDone{"操作成功完成。\r\n", "The operation completed successfully.\r\n"};

// One command line with everything it must print. Each case is run once per language on a machine
// of its own, so cases cannot influence each other and their order does not matter.
struct ToolCase {
    // Forms the first part of the test's name, followed by the language; letters, digits and
    // underscores only, and no duplicates.
    const char* label;
    bool standard_user;
    std::vector<std::string> argv;
    int exit_code;
    Said out;
    Said err;
};

// The tools differ in where they complain. sc puts its failures on the output stream and returns
// the Windows error itself, such as 1060 or 5. schtasks and bcdedit write to the error stream and
// return 1, and taskkill returns 128 when nothing matches. ipconfig prints its refusal on the
// output stream with exit code 1. A text in the wrong column is therefore a failing case, not a
// matter of style.
const ToolCase kToolCases[] = {
    {"sc_config_succeeds",
     false,
     {"sc", "config", "DiagTrack", "start=", "disabled"},
     0,
     {"[SC] ChangeServiceConfig 成功\r\n", "[SC] ChangeServiceConfig SUCCESS\r\n"},
     {}},
    {"sc_config_of_a_missing_service_is_1060",
     false,
     {"sc", "config", "DcpSvc", "start=", "disabled"},
     1060,
     {"[SC] OpenService 失败 1060:\r\n\r\n指定的服务未安装。\r\n\r\n",
      "[SC] OpenService FAILED 1060:\r\n\r\nThe specified service does not exist as an installed "
      "service.\r\n\r\n"},
     {}},
    {"sc_config_by_a_standard_user_is_5",
     true,
     {"sc", "config", "DiagTrack", "start=", "disabled"},
     5,
     {"[SC] OpenService 失败 5:\r\n\r\n拒绝访问。\r\n\r\n",
      "[SC] OpenService FAILED 5:\r\n\r\nAccess is denied.\r\n\r\n"},
     {}},
    {"sc_stop_of_a_stopped_service_is_1062",
     false,
     {"sc", "stop", "Fax"},
     1062,
     {"[SC] ControlService 失败 1062:\r\n\r\n服务尚未启动。\r\n\r\n",
      "[SC] ControlService FAILED 1062:\r\n\r\nThe service has not been started.\r\n\r\n"},
     {}},
    {"sc_start_of_a_running_service_is_1056",
     false,
     {"sc", "start", "DiagTrack"},
     1056,
     {"[SC] StartService 失败 1056:\r\n\r\n服务的实例已在运行中。\r\n\r\n",
      "[SC] StartService FAILED 1056:\r\n\r\nAn instance of the service is already "
      "running.\r\n\r\n"},
     {}},
    {"sc_sdshow_of_a_missing_service_is_1060",
     false,
     {"sc", "sdshow", "DcpSvc"},
     1060,
     {"[SC] OpenService 失败 1060:\r\n\r\n指定的服务未安装。\r\n\r\n",
      "[SC] OpenService FAILED 1060:\r\n\r\nThe specified service does not exist as an installed "
      "service.\r\n\r\n"},
     {}},
    {"schtasks_disables_a_task",
     false,
     {"schtasks", "/Change", "/TN", kTask, "/DISABLE"},
     0,
     {"成功: 计划任务 \"\\Microsoft\\Windows\\Maps\\MapsUpdateTask\" 的参数已更改。\r\n",
      "SUCCESS: The parameters of scheduled task \"\\Microsoft\\Windows\\Maps\\MapsUpdateTask\" "
      "have been changed.\r\n"},
     {}},
    {"schtasks_of_a_missing_task_fails",
     false,
     {"schtasks", "/Change", "/TN", "\\Microsoft\\Windows\\Nope", "/DISABLE"},
     1,
     {},
     {"错误: 系统找不到指定的文件。\r\n", "ERROR: The system cannot find the file specified.\r\n"}},
    {"schtasks_by_a_standard_user_is_refused",
     true,
     {"schtasks", "/Change", "/TN", kTask, "/DISABLE"},
     1,
     {},
     {"错误: 拒绝访问。\r\n", "ERROR: Access is denied.\r\n"}},
    {"schtasks_create_by_a_standard_user_is_refused",
     true,
     {"schtasks", "/Create", "/TN", "\\Pellucor\\T", "/XML", "C:\\task.xml", "/F"},
     1,
     {},
     {"错误: 拒绝访问。\r\n", "ERROR: Access is denied.\r\n"}},
    {"schtasks_create_from_a_missing_file_fails",
     false,
     {"schtasks", "/Create", "/TN", "\\Pellucor\\T", "/XML", "C:\\nope.xml", "/F"},
     1,
     {},
     {"错误: 系统找不到指定的文件。\r\n", "ERROR: The system cannot find the file specified.\r\n"}},
    {"schtasks_delete_without_f_would_ask_and_is_refused",
     false,
     {"schtasks", "/Delete", "/TN", kTask},
     1,
     {},
     {"错误: 无效的语法。\r\n键入 \"SCHTASKS /?\" 以了解用法。\r\n",
      "ERROR: Invalid syntax.\r\nType \"SCHTASKS /?\" for usage.\r\n"}},
    {"schtasks_delete_of_a_missing_task_fails",
     false,
     {"schtasks", "/Delete", "/TN", "\\Pellucor\\T", "/F"},
     1,
     {},
     {"错误: 系统找不到指定的文件。\r\n", "ERROR: The system cannot find the file specified.\r\n"}},
    {"taskkill_kills_every_match_and_names_each_pid",
     false,
     {"taskkill", "/F", "/IM", "explorer.exe"},
     0,
     {"成功: 已终止进程 \"explorer.exe\"，其 PID 为 5120。\r\n"
      "成功: 已终止进程 \"Explorer.EXE\"，其 PID 为 9000。\r\n",
      "SUCCESS: The process \"explorer.exe\" with PID 5120 has been terminated.\r\n"
      "SUCCESS: The process \"Explorer.EXE\" with PID 9000 has been terminated.\r\n"},
     {}},
    {"taskkill_without_a_match_is_128",
     false,
     {"taskkill", "/F", "/IM", "notepad.exe"},
     128,
     {},
     {"错误: 没有找到进程 \"notepad.exe\"。\r\n",
      "ERROR: The process \"notepad.exe\" not found.\r\n"}},
    {"ipconfig_flushdns_as_administrator",
     false,
     {"ipconfig", "/flushdns"},
     0,
     {"\r\nWindows IP 配置\r\n\r\n已成功刷新 DNS 解析缓存。\r\n",
      "\r\nWindows IP Configuration\r\n\r\nSuccessfully flushed the DNS Resolver Cache.\r\n"},
     {}},
    {"ipconfig_flushdns_needs_elevation",
     true,
     {"ipconfig", "/flushdns"},
     1,
     {"\r\nWindows IP 配置\r\n\r\n请求的操作需要提升。\r\n",
      "\r\nWindows IP Configuration\r\n\r\nThe requested operation requires elevation.\r\n"},
     {}},
    {"bcdedit_set_a_boolean",
     false,
     {"bcdedit", "/set", "disabledynamictick", "yes"},
     0,
     kBcdDone,
     {}},
    {"bcdedit_set_names_the_current_entry",
     false,
     {"bcdedit", "/set", "{current}", "useplatformclock", "off"},
     0,
     kBcdDone,
     {}},
    {"bcdedit_delete_an_element",
     false,
     {"bcdedit", "/deletevalue", "useplatformtick"},
     0,
     kBcdDone,
     {}},
    {"bcdedit_delete_a_missing_element",
     false,
     {"bcdedit", "/deletevalue", "disabledynamictick"},
     1,
     {},
     {"删除指定的数据元素时出错。\r\n找不到元素。\r\n",
      "An error occurred while attempting to delete the specified data element.\r\nElement not "
      "found.\r\n"}},
    {"bcdedit_set_an_unknown_element",
     false,
     {"bcdedit", "/set", "fasterboot", "yes"},
     1,
     {},
     {"无法识别指定的元素数据类型，或者它不适用于指定的项。\r\n运行 \"bcdedit /?\" "
      "获得命令行帮助。\r\n",
      "The element data type specified is not recognized, or does not apply to the specified "
      "entry.\r\nRun \"bcdedit /?\" for command line assistance.\r\n"}},
    {"bcdedit_set_a_boolean_to_a_word",
     false,
     {"bcdedit", "/set", "disabledynamictick", "maybe"},
     1,
     {},
     {"指定的布尔值数据无效。\r\n运行 \"bcdedit /?\" 获得命令行帮助。\r\n",
      "The boolean data is not valid as specified.\r\nRun \"bcdedit /?\" for command line "
      "assistance.\r\n"}},
    {"bcdedit_set_without_a_value",
     false,
     {"bcdedit", "/set", "disabledynamictick"},
     1,
     {},
     {"参数错误。\r\n运行 \"bcdedit /?\" 获得命令行帮助。\r\n",
      "The parameter is incorrect.\r\nRun \"bcdedit /?\" for command line assistance.\r\n"}},
    {"bcdedit_standard_user_is_refused",
     true,
     {"bcdedit", "/set", "disabledynamictick", "yes"},
     1,
     {},
     {"无法打开启动配置数据存储。\r\n拒绝访问。\r\n",
      "The boot configuration data store could not be opened.\r\nAccess is denied.\r\n"}},
    {"bcdedit_standard_user_cannot_enumerate",
     true,
     {"bcdedit", "/enum"},
     1,
     {},
     {"无法打开启动配置数据存储。\r\n拒绝访问。\r\n",
      "The boot configuration data store could not be opened.\r\nAccess is denied.\r\n"}},
};

// The parameter pairs a case with a language, so the same expectations serve both.
class Tool : public ::testing::TestWithParam<std::tuple<ToolCase, const char*>> {};

TEST_P(Tool, prints_the_real_tools_text_and_exit_code) {
    const auto& [c, language] = GetParam();
    // The comparison goes through std::string because == on two char pointers would compare
    // addresses and not text.
    const bool zh = std::string(language) == "zh-CN";
    const auto pc = machine(profile_in(language), c.standard_user);
    const Printed printed = run_decoded(*pc, c.argv);
    EXPECT_EQ(printed.exit_code, c.exit_code);
    // Output and error text are compared whole and separately, so an extra line, a lone line feed
    // or a message on the wrong stream fails.
    EXPECT_EQ(printed.out, zh ? c.out.zh : c.out.en);
    EXPECT_EQ(printed.err, zh ? c.err.zh : c.err.en);
}

// Combine crosses every case with both languages: a new row in the table adds two tests.
INSTANTIATE_TEST_SUITE_P(Sandbox, Tool,
                         ::testing::Combine(::testing::ValuesIn(kToolCases),
                                            ::testing::Values("zh-CN", "en-US")),
                         [](const auto& test) {
                             // Gives names such as sc_config_succeeds_zh. The hyphen in "zh-CN" is
                             // not allowed in a test name, hence the short form.
                             return std::string(std::get<0>(test.param).label) + "_" +
                                    (std::string(std::get<1>(test.param)) == "zh-CN" ? "zh" : "en");
                         });

TEST(ToolEffects, sc_config_and_stop_change_the_service) {
    const auto pc = machine(profile_in("zh-CN"));
    // The service is named in lower case here and looked up as DiagTrack below: names match
    // regardless of case.
    EXPECT_EQ(run_decoded(*pc, {"sc", "config", "diagtrack", "start=", "disabled"}).exit_code, 0);
    const Printed stopped = run_decoded(*pc, {"sc", "stop", "DiagTrack"});
    EXPECT_EQ(stopped.exit_code, 0);
    // The tool reports a stop still pending, yet the machine already shows the service as stopped
    // when the command returns.
    EXPECT_THAT(stopped.out, ::testing::HasSubstr("STOP_PENDING"));
    // A copy taken after both commands. The pointers from find_service point into it, and the
    // second stop below does not show in it.
    MachineState m = pc->machine();
    EXPECT_EQ(m.find_service("DiagTrack")->start, "disabled");
    EXPECT_FALSE(m.find_service("DiagTrack")->running);
    // Stopping twice is an error: this is the 1062 of the table above.
    EXPECT_EQ(run_decoded(*pc, {"sc", "stop", "DiagTrack"}).exit_code,
              win_error::service_not_active);
}

TEST(ToolEffects, sc_start_runs_a_stopped_service_unless_it_is_disabled) {
    const auto pc = machine(profile_in("en-US"));
    const Printed started = run_decoded(*pc, {"sc", "start", "Fax"});
    EXPECT_EQ(started.exit_code, 0);
    // As with stopping, the text says pending while the service already counts as running.
    EXPECT_THAT(started.out, ::testing::HasSubstr("START_PENDING"));
    EXPECT_TRUE(pc->machine().find_service("Fax")->running);
    // The service has to be stopped first. Starting one that runs is answered with 1056, which
    // would hide the refusal this test is after.
    ASSERT_EQ(run_decoded(*pc, {"sc", "stop", "DiagTrack"}).exit_code, 0);
    ASSERT_EQ(run_decoded(*pc, {"sc", "config", "DiagTrack", "start=", "disabled"}).exit_code, 0);
    // 1058 is the Windows error for a service that is disabled; the check below makes sure it was
    // not started all the same.
    EXPECT_EQ(run_decoded(*pc, {"sc", "start", "DiagTrack"}).exit_code, 1058);
    EXPECT_FALSE(pc->machine().find_service("DiagTrack")->running);
}

TEST(ToolEffects, sc_sdshow_grants_administrators_no_change_of_a_protected_service) {
    // The two services differ only in the "protected" flag, so a difference in their descriptors
    // comes from it.
    const auto pc = machine(R"({"services": {"A": {"start": "auto"},
                                             "P": {"start": "auto", "protected": true}}})");
    const Printed open = run_decoded(*pc, {"sc", "sdshow", "A"});
    // BA stands for the built-in administrators. Among the two-letter rights that follow the A,
    // for a service DC is changing its configuration, WP stopping it, and WD and WO rewriting its
    // access list and owner.
    EXPECT_THAT(open.out, ::testing::HasSubstr("(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)"));
    const Printed locked = run_decoded(*pc, {"sc", "sdshow", "P"});
    EXPECT_EQ(locked.exit_code, 0);
    // The administrators' entry of the protected service lacks DC, RP, WP, DT, SD, WD and WO: it
    // may be queried, but not reconfigured, started, stopped or deleted. Showing the descriptor
    // itself still succeeds with 0.
    EXPECT_THAT(locked.out, ::testing::HasSubstr("(A;;CCLCSWLOCRRC;;;BA)"));
}

TEST(ToolEffects, schtasks_disable_and_enable_the_task) {
    const auto pc = machine(profile_in("en-US"));
    // The task starts enabled, so disabling has to take effect before enabling can prove anything.
    // The exit codes are left to the table above; only the state counts here.
    run_decoded(*pc, {"schtasks", "/Change", "/TN", kTask, "/DISABLE"});
    EXPECT_FALSE(pc->machine().find_task(kTask)->enabled);
    run_decoded(*pc, {"schtasks", "/Change", "/TN", kTask, "/ENABLE"});
    EXPECT_TRUE(pc->machine().find_task(kTask)->enabled);
}

// A definition as the program registers it: UTF-16 with its byte-order mark.
constexpr const char* kDefinition =
    "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<Task><Actions><Exec><Command>C:\\p.exe"
    "</Command></Exec></Actions></Task>\n";

TEST(ToolEffects, schtasks_registers_a_task_from_xml_prints_it_and_deletes_it) {
    const auto pc = machine(profile_in("en-US"));
    // "\xFF\xFE" is the byte-order mark of little-endian UTF-16 and matches the encoding the XML
    // declares. It is put in front by hand because the two bytes are not UTF-8 and cannot go
    // through the conversion.
    ASSERT_TRUE(pc->files().write_file("C:\\task.xml",
                                       "\xFF\xFE" + platform::utf16le_from_utf8(kDefinition)));
    const std::string task = "\\Pellucor\\KeepTweaks";
    EXPECT_EQ(
        run_decoded(*pc, {"schtasks", "/Create", "/TN", task, "/XML", "C:\\task.xml", "/F"}).out,
        "SUCCESS: The scheduled task \"\\Pellucor\\KeepTweaks\" has successfully been "
        "created.\r\n");
    // Prints the definition back through the decoded console output, so the UTF-16 file has to
    // arrive as readable text.
    const Printed xml = run_decoded(*pc, {"schtasks", "/Query", "/TN", task, "/XML"});
    EXPECT_EQ(xml.exit_code, 0);
    EXPECT_THAT(xml.out, ::testing::HasSubstr("<Command>C:\\p.exe</Command>"));
    // Without /F an existing task is not replaced: the command fails and leaves its message on the
    // error stream.
    const Printed again =
        run_decoded(*pc, {"schtasks", "/Create", "/TN", task, "/XML", "C:\\task.xml"});
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_EQ(again.err, "ERROR: Cannot create a file when that file already exists.\r\n");
    // Registered again with /F: replaced, still one task.
    run_decoded(*pc, {"schtasks", "/Create", "/TN", task, "/XML", "C:\\task.xml", "/F"});
    // A copy, so that begin and end below belong to the same container.
    const auto tasks = pc->machine().tasks;
    EXPECT_EQ(std::count_if(tasks.begin(), tasks.end(),
                            [&](const TaskState& t) { return t.path == task; }),
              1);

    // This file has neither a byte-order mark nor any actions. /F does not help here, as it
    // concerns only replacing an existing task.
    ASSERT_TRUE(pc->files().write_file("C:\\bad.xml", "<Task></Task>"));
    const Printed malformed =
        run_decoded(*pc, {"schtasks", "/Create", "/TN", "\\Other", "/XML", "C:\\bad.xml", "/F"});
    EXPECT_EQ(malformed.exit_code, 1);
    // A refused definition must leave no half-made task behind; find_task returns null for a path
    // it does not know.
    EXPECT_EQ(pc->machine().find_task("\\Other"), nullptr);

    // For /Delete the /F means "do not ask". Without it the command is refused, as the table
    // shows.
    EXPECT_EQ(run_decoded(*pc, {"schtasks", "/Delete", "/TN", task, "/F"}).exit_code, 0);
    EXPECT_EQ(pc->machine().find_task(task), nullptr);
    // The query fails once the task is gone, so the definition went with it.
    EXPECT_EQ(run_decoded(*pc, {"schtasks", "/Query", "/TN", task, "/XML"}).exit_code, 1);
}

// Counts with same_name, so "explorer.exe" and "Explorer.EXE" both count. On a fresh machine from
// profile_in the result is 2.
int explorers(SandboxPlatform& pc) {
    const auto listed = pc.processes().list();
    return static_cast<int>(std::count_if(listed->begin(), listed->end(), [](const auto& p) {
        return same_name(p.name, "explorer.exe");
    }));
}

TEST(ToolEffects, explorer_is_killed_by_taskkill_and_restarted_by_cmd) {
    const auto pc = machine(profile_in("zh-CN"));
    // One command ends both processes, which takes the count from 2 to 0.
    run_decoded(*pc, {"taskkill", "/F", "/IM", "explorer.exe"});
    EXPECT_EQ(explorers(*pc), 0);
    EXPECT_EQ(run_decoded(*pc, {"cmd", "/c", "explorer.exe"}).exit_code, 0);
    // One process comes back, not the two that were killed.
    EXPECT_EQ(explorers(*pc), 1);
    // A second start only opens a window of the shell that runs.
    run_decoded(*pc, {"cmd", "/c", "explorer.exe"});
    EXPECT_EQ(explorers(*pc), 1);
}

TEST(ConsoleBytes, chinese_output_is_code_page_936_with_crlf) {
    const auto pc = machine(profile_in("zh-CN"), true);
    // Runs the command directly, because run_decoded would already have turned the bytes into
    // UTF-8. The standard user is chosen for the refusal, whose text contains Chinese characters.
    const auto ran = pc->commands().run({"sc", "config", "DiagTrack", "start=", "disabled"});
    ASSERT_TRUE(succeeded(ran));
    // Shows that the text was really converted: UTF-8 passed straight through would be
    // well-formed.
    EXPECT_FALSE(is_valid_utf8(ran->out));
    // 拒绝访问 in GBK.
    EXPECT_THAT(ran->out, ::testing::HasSubstr("\xBE\xDC\xBE\xF8\xB7\xC3\xCE\xCA"));
    // Decoding with the machine's own code page gives the original text back, so encoding and
    // decoding fit together.
    EXPECT_EQ(pc->environment().decode_ansi(ran->out),
              "[SC] OpenService 失败 5:\r\n\r\n拒绝访问。\r\n\r\n");
}

TEST(ConsoleBytes, english_output_is_plain_text_with_crlf) {
    const auto pc = machine(profile_in("en-US"));
    const auto ran = pc->commands().run({"ipconfig", "/flushdns"});
    ASSERT_TRUE(succeeded(ran));
    // Compared without decoding: the English text is pure ASCII, which has the same bytes in code
    // page 1252 and in UTF-8.
    EXPECT_EQ(ran->out,
              "\r\nWindows IP Configuration\r\n\r\nSuccessfully flushed the DNS Resolver "
              "Cache.\r\n");
    // The code page follows the profile's language, 1252 here against 936 for Chinese.
    EXPECT_EQ(pc->environment().ansi_code_page(), 1252);
}

}  // namespace
}  // namespace pellucor::sandbox::testing
