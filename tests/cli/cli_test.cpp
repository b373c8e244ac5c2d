// pellucor-cli as a script would use it: each call a fresh process state on one sandbox folder.
#include "cli/cli.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/cli_fixture.h"
#include "support/loopback_http_server.h"

namespace pellucor::cli {
namespace {

// Runs pellucor-cli command lines inside the test process through `CliTest::cli` and checks exit
// code, JSON answer, stderr and the state left in the sandbox. Calls within a test share nothing
// but the files in its temporary folder, so a change is usually confirmed by a second call such as
// `reg-query`, `read` or `sandbox journal`. The sandbox is seeded by the first call, which is why
// a test that needs a special machine passes `--profile` there. Failed operations exit with
// kExitFailed, while misused command lines and unreadable selection or settings files exit with
// kExitUsage.
TEST_F(CliTest, hklm_write_needs_administrator_rights_and_persists_for_the_next_call) {
    const CliRun denied = cli({"--standard-user", "reg-write", "HKLM\\SOFTWARE\\Demo", "X", "1"});
    EXPECT_EQ(denied.exit_code, kExitFailed);
    EXPECT_EQ(denied.result,
              (json{{"ok", false}, {"message", "权限不足，请以管理员身份运行后重试。"}}));

    // The same write without `--standard-user` succeeds, so the refusal above came from the
    // missing rights and not from the key or the value.
    EXPECT_EQ(cli({"reg-write", "HKLM\\SOFTWARE\\Demo", "X", "1"}).exit_code, kExitOk);
    const CliRun query = cli({"reg-query", "HKLM\\SOFTWARE\\Demo"});
    EXPECT_EQ(query.exit_code, kExitOk);
    // A plain "1" is stored as a REG_DWORD; text needs the `--sz` option.
    EXPECT_EQ(query.result, json::parse(R"({"ok": true, "key": "HKLM\\SOFTWARE\\Demo",
        "values": {"X": {"type": "REG_DWORD", "data": 1}}})"));
}

// `--settings` appears twice here and `--standard-user` stands between the two. The HKLM write is
// still refused for lack of rights, so that flag was honoured in the middle of the options.
TEST_F(CliTest, global_options_may_come_in_any_order_before_the_command) {
    // The helper already put --sandbox and --settings first; --standard-user follows them.
    const CliRun denied = cli({"--standard-user", "--settings", (root_ / "other.ini").string(),
                               "reg-write", "HKLM\\SOFTWARE\\Demo", "X", "1"});
    EXPECT_EQ(denied.exit_code, kExitFailed);
    EXPECT_EQ(denied.result["message"], "权限不足，请以管理员身份运行后重试。");
}

// One `reg-write` call: `args` holds what follows the command name, and `result` is the complete
// JSON answer expected.
struct WriteCase {
    std::vector<std::string> args;
    int exit_code;
    json result;
};

TEST_F(CliTest, reg_write_outcomes) {
    // "-1" is accepted and masked to 32 bits, while 4294967296 is 2^32, one past the largest
    // DWORD. Root names are matched with their case, so "hkcu" is refused like the unsupported
    // HKCR. A refused value is explained under `message`, a refused root under `error`.
    const WriteCase cases[] = {
        {{"HKCU\\Software\\A", "Minus", "-1"}, kExitOk, {{"ok", true}, {"message", ""}}},
        {{"HKCU\\Software\\A", "Big", "4294967296"},
         kExitFailed,
         {{"ok", false}, {"message", "注册表数值超出范围，请检查 DWORD 值。"}}},
        {{"hkcu\\Software\\A", "X", "1"},
         kExitFailed,
         {{"ok", false}, {"error", "不支持的注册表根键: hkcu"}}},
        {{"HKCR\\Software\\A", "X", "1"},
         kExitFailed,
         {{"ok", false}, {"error", "不支持的注册表根键: HKCR"}}},
        {{"HKCU\\Software\\A", "Text", "1", "--sz"}, kExitOk, {{"ok", true}, {"message", ""}}},
    };
    for (const WriteCase& c : cases) {
        std::vector<std::string> args = {"reg-write"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun run = cli(args);
        // `args[1]` is the value name, which tells the rows apart in a failure report.
        EXPECT_EQ(run.exit_code, c.exit_code) << c.args[1];
        EXPECT_EQ(run.result, c.result) << c.args[1];
    }
    const json values = cli({"reg-query", "HKCU\\Software\\A"}).result["values"];
    // -1 in 32 bits is 2^32 - 1 = 4294967295.
    EXPECT_EQ(values["Minus"], json::parse(R"({"type": "REG_DWORD", "data": 4294967295})"));
    EXPECT_EQ(values["Text"], json::parse(R"({"type": "REG_SZ", "data": "1"})"));
    // The refused number left no value at all, not even a truncated 0.
    EXPECT_FALSE(values.contains("Big"));
}

TEST_F(CliTest, reg_query_of_a_missing_key_or_value_reports_the_system_text) {
    EXPECT_EQ(cli({"reg-query", "HKCU\\Software\\Nowhere"}).result,
              (json{{"ok", false}, {"error", "[WinError 2] 系统找不到指定的文件。"}}));
    cli({"reg-write", "HKCU\\Software\\A", "X", "1"});
    // Value names are looked up without regard to case, and the answer carries the spelling that
    // was asked for: the value was written as "X" and comes back as "x".
    EXPECT_EQ(cli({"reg-query", "HKCU\\Software\\A", "x"}).result["values"]["x"]["data"], 1);
    EXPECT_EQ(cli({"reg-query", "HKCU\\Software\\A", "Y"}).exit_code, kExitFailed);
}

TEST_F(CliTest, reg_delete_removes_the_value_and_never_fails_for_a_missing_one) {
    cli({"reg-write", "HKCU\\Software\\A", "X", "1"});
    EXPECT_EQ(cli({"reg-delete", "HKCU\\Software\\A", "X"}).exit_code, kExitOk);
    // The second delete finds nothing and still succeeds, so scripts may repeat it.
    // `numbers_past_64_bits_are_refused_never_wrapped` relies on this when it clears a value that
    // may not exist.
    EXPECT_EQ(cli({"reg-delete", "HKCU\\Software\\A", "X"}).exit_code, kExitOk);
    // Deleting the last value keeps the key: the query succeeds with an empty object instead of
    // reporting a missing key.
    EXPECT_EQ(cli({"reg-query", "HKCU\\Software\\A"}).result["values"], json::object());
}

TEST_F(CliTest, exec_reports_the_tools_failure_texts) {
    const CliRun sc = cli({"exec", "sc", "config", "NoSuchService", "start=", "disabled"});
    EXPECT_EQ(sc.exit_code, kExitFailed);
    // Only the number is searched for, which leaves the wording around it free.
    EXPECT_NE(sc.result["message"].get<std::string>().find("1060"), std::string::npos);
    // A program that cannot be started is told apart from one that ran and failed: the answer is
    // the system's text for a missing file.
    const CliRun missing = cli({"exec", "no-such-program.exe"});
    EXPECT_EQ(missing.result,
              (json{{"ok", false}, {"message", "[WinError 2] 系统找不到指定的文件。"}}));
    // Chinese text has to survive the way through the command line and back, and the message
    // carries no line break after it.
    EXPECT_EQ(cli({"exec", "cmd", "/c", "echo", "你好"}).result,
              (json{{"ok", true}, {"message", "你好"}}));
}

TEST_F(CliTest, explorer_restart_and_the_journal_record_what_happened) {
    EXPECT_EQ(cli({"explorer-restart"}).result, (json{{"ok", true}, {"message", ""}}));
    const json journal = cli({"sandbox", "journal"}).result["journal"];
    std::vector<std::string> commands;
    for (const json& entry : journal) {
        // The journal also holds entries of other kinds, which have no place in this comparison;
        // only started commands are collected.
        if (entry["op"] == "run")
            commands.push_back(entry["command"]);
    }
    // The order matters: Explorer is ended first and started afterwards. The other way round, the
    // kill would take the new instance down too.
    EXPECT_EQ(commands,
              (std::vector<std::string>{"taskkill /F /IM explorer.exe", "cmd /c explorer.exe"}));
}

TEST_F(CliTest, sandbox_reset_seeds_the_machine_again) {
    cli({"reg-write", "HKCU\\Software\\A", "X", "1"});
    EXPECT_EQ(cli({"sandbox", "reset"}).result, (json{{"ok", true}, {"message", "沙盒已重置"}}));
    // The key was written after seeding, so a machine seeded afresh does not have it.
    EXPECT_EQ(cli({"reg-query", "HKCU\\Software\\A"}).exit_code, kExitFailed);
}

TEST_F(CliTest, profile_for_an_existing_machine_is_ignored_with_a_warning) {
    const fs::path profile = write_file("p.json", R"({"registry": {"HKCU\\Software\\P": {}}})");
    // This call creates the machine from the profile. The next one finds it in place, leaves it as
    // it is and only warns on stderr, so the exit code stays kExitOk.
    cli({"--profile", profile.string(), "reg-query", "HKCU\\Software\\P"});
    const CliRun again = cli({"--profile", profile.string(), "reg-query", "HKCU\\Software\\P"});
    EXPECT_EQ(again.exit_code, kExitOk);
    EXPECT_NE(again.err.find("忽略 --profile"), std::string::npos) << again.err;
}

TEST_F(CliTest, malformed_profile_is_refused_naming_file_and_line) {
    // The stray comma after the opening brace of "env" stands on the third line of the text, which
    // is the position the error must name.
    const fs::path profile =
        write_file("broken.json", "{\n  \"admin\": true,\n  \"env\": {,}\n}\n");
    const CliRun run = cli({"--profile", profile.string(), "reg-query", "HKCU"});
    EXPECT_EQ(run.exit_code, kExitFailed);
    const std::string error = run.result["error"];
    EXPECT_NE(error.find(profile.string()), std::string::npos) << error;
    EXPECT_NE(error.find("第 3 行"), std::string::npos) << error;
    // The profile is rejected before a machine is created, so no half-seeded sandbox stays behind.
    EXPECT_FALSE(fs::exists(root_ / "machine" / "machine.json"));
}

TEST_F(CliTest, reset_of_a_folder_that_holds_no_machine_leaves_its_files) {
    // The folder looks like a sandbox because it has `drives`, but it lacks machine.json. A reset
    // must not clear it on the strength of its layout.
    fs::create_directories(root_ / "machine" / "drives" / "photos");
    // `write_file` creates no folders, so the directories above have to exist first.
    const fs::path photo = write_file("machine/drives/photos/a.jpg", "jpeg");
    const CliRun run = cli({"--reset-sandbox", "info"});
    EXPECT_EQ(run.exit_code, kExitFailed);
    EXPECT_TRUE(fs::is_regular_file(photo));
    EXPECT_FALSE(fs::exists(root_ / "machine" / "machine.json"));
}

TEST_F(CliTest, a_standard_user_cannot_reach_the_hosts_file_through_dot_dot) {
    // Seeds the machine, so that the hosts file is on disk before its content is taken as the
    // reference.
    cli({"info"});
    const fs::path native =
        root_ / "machine" / "drives" / "C" / "Windows" / "System32" / "drivers" / "etc" / "hosts";
    std::ifstream before_file(native, std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(before_file)), {});
    // The two `..` cancel "xiaoming" and "Users", so the path means
    // C:\Windows\System32\drivers\etc\hosts. A rights check on the unresolved text would see only
    // the user's own folder.
    const CliRun run =
        cli({"--standard-user", "exec", "cmd", "/c",
             "echo x > C:\\Users\\xiaoming\\..\\..\\Windows\\System32\\drivers\\etc\\hosts"});
    EXPECT_EQ(run.exit_code, kExitFailed);
    // The whole answer is searched, so the test does not depend on which member carries the
    // refusal.
    EXPECT_NE(run.result.dump().find("拒绝访问"), std::string::npos) << run.result.dump();
    std::ifstream after_file(native, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(after_file)), {});
    // An exit code alone would not show a file that was emptied before the refusal, hence the
    // comparison of the bytes.
    EXPECT_EQ(after, before);
}

TEST_F(CliTest, a_profile_with_a_metric_of_the_wrong_type_is_refused_at_load) {
    // Well-formed JSON with text where a number belongs, so the parser accepts it and the refusal
    // has to come from the type check. The error gives the dotted path of the member along with
    // the file.
    const fs::path profile = write_file("metrics.json", R"({"metrics": {"cpu_percent": "abc"}})");
    const CliRun run = cli({"--profile", profile.string(), "info"});
    EXPECT_EQ(run.exit_code, kExitFailed);
    const std::string error = run.result["error"];
    EXPECT_NE(error.find(profile.string()), std::string::npos) << error;
    EXPECT_NE(error.find("metrics.cpu_percent"), std::string::npos) << error;
}

TEST_F(CliTest, usage_errors_exit_with_2) {
    // An unknown command, no command at all, a missing value, a missing key, an unknown subcommand
    // and a global option without its argument.
    const std::vector<std::vector<std::string>> misuses = {
        {"no-such-command"},           {},
        {"reg-write", "HKCU\\A", "X"}, {"reg-query"},
        {"sandbox", "nonsense"},       {"--profile"},
    };
    for (const auto& args : misuses) {
        const CliRun run = cli(args);
        // The empty row has no first argument, so `args[0]` may be read only after the check.
        EXPECT_EQ(run.exit_code, kExitUsage) << (args.empty() ? "(none)" : args[0]);
        // Even misuse prints a JSON object on stdout, which `cli` needs in order to parse the
        // answer; the explanation for people goes to stderr.
        EXPECT_EQ(run.result["ok"], false);
        EXPECT_FALSE(run.err.empty());
    }
}

// Numbers at the edges of 32 and 64 bits: a DWORD takes 2^32-1 and the masked negatives, the
// Win32 priority keeps the low 32 bits of any 64-bit number, and what does not fit 64 bits is
// refused whole instead of being read as some other number.
TEST_F(CliTest, numbers_past_64_bits_are_refused_never_wrapped) {
    // An empty optional means the command must refuse the text and leave nothing of it behind.
    struct Edge {
        const char* text;
        std::optional<std::uint32_t> dword;     // what reg-write stores, or refused
        std::optional<std::uint32_t> priority;  // what win32-priority apply stores, or refused
    };
    // 4294967296 is 2^32: too large for a DWORD, while its low 32 bits are 0. 9223372036854775807
    // is 2^63 - 1, with all low bits set, and -2^63 has none set, so it gives 0 in both columns.
    // From 2^63 upwards both commands refuse. Wrapped at 64 bits, 2^64 + 1 would pass as 1 and
    // 0x10000000000000026 as 0x26.
    const Edge edges[] = {
        {"4294967295", 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"4294967296", std::nullopt, 0},
        {"-2147483648", 0x80000000u, 0x80000000u},
        {"9223372036854775807", std::nullopt, 0xFFFFFFFFu},
        {"-9223372036854775808", 0, 0},
        {"9223372036854775808", std::nullopt, std::nullopt},
        {"18446744073709551616", std::nullopt, std::nullopt},
        {"18446744073709551617", std::nullopt, std::nullopt},
        {"-9223372036854775809", std::nullopt, std::nullopt},
        {"0x10000000000000026", std::nullopt, std::nullopt},
        {"99999999999999999999999999999999", std::nullopt, std::nullopt},
    };
    const std::string priority_key = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl";
    for (const Edge& edge : edges) {
        SCOPED_TRACE(edge.text);
        // Clears the value of the previous row; otherwise a refused number could seem to have been
        // stored.
        cli({"reg-delete", "HKCU\\Software\\A", "N"});
        const CliRun written = cli({"reg-write", "HKCU\\Software\\A", "N", edge.text});
        const json stored = cli({"reg-query", "HKCU\\Software\\A"}).result["values"];
        if (edge.dword) {
            EXPECT_EQ(written.exit_code, kExitOk) << written.result.dump();
            EXPECT_EQ(stored["N"], (json{{"type", "REG_DWORD"}, {"data", *edge.dword}}));
        } else {
            EXPECT_EQ(written.exit_code, kExitFailed);
            EXPECT_EQ(written.result.value("message", ""), "注册表数值超出范围，请检查 DWORD 值。");
            EXPECT_FALSE(stored.contains("N")) << stored.dump();
        }

        // Puts the default 2 back, so that a refused row can be recognised by still finding it.
        // The ASSERT stops the test if that baseline cannot be set.
        ASSERT_EQ(cli({"win32-priority", "restore"}).exit_code, kExitOk);
        const CliRun applied = cli({"win32-priority", "apply", edge.text});
        const json value = cli({"reg-query", priority_key, "Win32PrioritySeparation"})
                               .result["values"]["Win32PrioritySeparation"]["data"];
        if (edge.priority) {
            EXPECT_EQ(applied.exit_code, kExitOk) << applied.result.dump();
            EXPECT_EQ(value, *edge.priority);
        } else {
            // The two commands refuse differently: `reg-write` fails with the text under
            // `message`, whereas `win32-priority` treats the number as misuse and puts the same
            // text under `error`.
            EXPECT_EQ(applied.exit_code, kExitUsage);
            EXPECT_EQ(applied.result.value("error", ""), "注册表数值超出范围，请检查 DWORD 值。");
            EXPECT_EQ(value, 2) << "the default is left";
        }
    }
}

// Every other number the commands read: one past 64 bits is refused, not read as a number in
// the accepted range.
TEST_F(CliTest, other_numbers_past_64_bits_are_usage_errors) {
    // Each number would become acceptable if it wrapped at 2^64 = 18446744073709551616: the
    // seconds would turn into 10, the alignment into 1, the priority into 38 and the log limit
    // into 0.
    const std::vector<std::string> calls[] = {
        {"measure", "run", "--seconds", "18446744073709551626"},
        {"prefs", "apply", "taskbar_alignment", "18446744073709551617"},
        {"optimize", "--foreground-cpu", "--win32-priority", "18446744073709551654"},
        {"logs", "--max", "18446744073709551616"},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.front());
        ASSERT_EQ(cli({"journal", "list"}).exit_code, kExitOk);
        const CliRun run = cli(call);
        EXPECT_EQ(run.exit_code, kExitUsage) << run.result.dump();
        // No run was recorded, so the number is checked before the command starts to change
        // anything.
        EXPECT_EQ(cli({"journal", "list"}).result["runs"], json::array());
    }
}

TEST_F(CliTest, win32_priority_stores_the_masked_dword_and_names_it) {
    // An empty profile gives a machine without the priority value, so the first read has nothing
    // to report. The calls after it go on with this same machine.
    const fs::path bare = write_file("bare.json", "{}");
    EXPECT_EQ(cli({"--profile", bare.string(), "win32-priority", "read"}).result,
              (json{{"ok", false}, {"error", "无法读取（可能需要管理员权限）"}}));
    EXPECT_EQ(cli({"win32-priority", "apply", "-1"}).exit_code, kExitOk);
    EXPECT_EQ(cli({"win32-priority", "read"}).result,
              (json{{"ok", true},
                    {"value", 4294967295u},
                    {"text", "自定义值 0xFFFFFFFF（十进制 4294967295）"}}));
    // Hexadecimal text is accepted too: 0xFFF55555 is 4294268245, and the top bits are kept as
    // they are.
    EXPECT_EQ(cli({"win32-priority", "apply", "0xFFF55555"}).exit_code, kExitOk);
    EXPECT_EQ(cli({"reg-query", "HKLM\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl",
                   "Win32PrioritySeparation"})
                  .result["values"]["Win32PrioritySeparation"]["data"],
              4294268245u);
    // Restoring writes the default 2 and does not delete the value, although this machine began
    // without one; the read below succeeds and names it.
    const CliRun restored = cli({"win32-priority", "restore"});
    EXPECT_EQ(restored.exit_code, kExitOk);
    EXPECT_EQ(cli({"win32-priority", "read"}).result["text"],
              "系统默认调度，十六进制 0x2（十进制 2）");
    EXPECT_EQ(cli({"--standard-user", "win32-priority", "apply", "38"}).result,
              (json{{"ok", false},
                    {"message", "Win32 优先级写入失败：权限不足，请以管理员身份运行后重试。"}}));
    // A missing number, text that is no number, an unknown action and a surplus argument after
    // `read`.
    for (const auto& misuse :
         std::vector<std::vector<std::string>>{{"win32-priority", "apply"},
                                               {"win32-priority", "apply", "x"},
                                               {"win32-priority", "bump"},
                                               {"win32-priority", "read", "1"}}) {
        EXPECT_EQ(cli(misuse).exit_code, kExitUsage) << misuse.back();
    }
}

TEST_F(CliTest, tweak_runs_an_operation_by_its_function_name) {
    const CliRun denied = cli({"--standard-user", "tweak", "optimize_multimedia_scheduler"});
    EXPECT_EQ(denied.exit_code, kExitFailed);
    EXPECT_EQ(
        denied.result,
        (json{{"ok", false}, {"message", "MMCSS 优化失败: 权限不足，请以管理员身份运行后重试。"}}));
    // The same standard user may run this tweak, so rights are decided by what an operation writes
    // and not for `tweak` as a whole.
    EXPECT_EQ(cli({"--standard-user", "tweak", "disable_content_delivery_manager"}).result,
              (json{{"ok", true}, {"message", "内容推送（CDM） 完成"}}));
    const json journal = cli({"sandbox", "journal"}).result["journal"];
    std::vector<std::string> set;
    for (const json& entry : journal) {
        if (entry["op"] == "reg.set_value")
            set.push_back(entry["name"]);
    }
    // The list holds the six values of the second tweak alone: the denied scheduler tweak left no
    // `reg.set_value` entry in the journal.
    EXPECT_EQ(set, (std::vector<std::string>{
                       "ContentDeliveryAllowed", "SubscribedContent-338387Enabled",
                       "SubscribedContent-338388Enabled", "SubscribedContent-338389Enabled",
                       "SubscribedContent-353698Enabled", "SystemPaneSuggestionsEnabled"}));

    // The default machine has five start-up entries.
    EXPECT_EQ(cli({"tweak", "count_startup_items"}).result, (json{{"ok", true}, {"count", 5}}));
    EXPECT_EQ(
        cli({"tweak", "startup_hint"}).result["message"],
        "检测到 5 个开机启动项。请在「任务管理器 → 启动应用」中禁用非必要项，可加快开机速度。");
    // A name that matches no operation is misuse, not a failed operation.
    EXPECT_EQ(cli({"tweak", "no_such_tweak"}).exit_code, kExitUsage);
}

TEST_F(CliTest, telemetry_tweak_counts_missing_services_and_names_them) {
    // `services` and `tasks` are given explicitly, so the machine has just the entries added by
    // the two loops: three services and ten tasks.
    json profile = {{"services", json::object()}, {"tasks", json::object()}};
    for (const char* service :
         {"DiagTrack", "dmwappushservice", "diagnosticshub.standardcollector.service"}) {
        profile["services"][service] = {{"start", "auto"}, {"running", true}};
    }
    for (const char* task :
         {"Application Experience\\Microsoft Compatibility Appraiser",
          "Application Experience\\ProgramDataUpdater", "Application Experience\\MareBackup",
          "Application Experience\\StartupAppTask", "Application Experience\\PcaPatchDbTask",
          "Autochk\\Proxy", "Customer Experience Improvement Program\\Consolidator",
          "Customer Experience Improvement Program\\UsbCeip", "Feedback\\Siuf\\DmClient",
          "Feedback\\Siuf\\DmClientOnScenarioDownload"}) {
        profile["tasks"][std::string("\\Microsoft\\Windows\\") + task] = {{"enabled", true}};
    }
    const fs::path file = write_file("telemetry.json", profile.dump());
    // The tweak looks for five services. The two that the profile does not have are left out of
    // the count and named, giving 3/5, and the result is still ok.
    EXPECT_EQ(
        cli({"--profile", file.string(), "tweak", "disable_telemetry"}).result,
        (json{{"ok", true},
              {"message",
               "遥测与反馈 完成（服务 3/5，计划任务 10/10，部分服务需管理员: DcpSvc, DusmSvc）"}}));
}

TEST_F(CliTest, call_takes_json_values_as_json_and_the_rest_as_text) {
    const CliRun refused = cli({"call", "api_open_url", "--url", "ftp://example.com"});
    EXPECT_EQ(refused.exit_code, kExitFailed);
    EXPECT_EQ(refused.result, (json{{"ok", false}, {"error", "仅允许 http(s) URL"}}));

    // "false" parses as JSON: the confirm rule sees a real false.
    const CliRun unconfirmed =
        cli({"call", "api_run_file", "--path", "C:\\setup.exe", "--confirm", "false"});
    EXPECT_EQ(unconfirmed.result, (json{{"ok", false}, {"error", "需要 confirm=true"}}));
    // An option without its value is caught as misuse; an unknown operation name is answered with
    // an error that repeats the name.
    EXPECT_EQ(cli({"call", "api_open_url", "--url"}).exit_code, kExitUsage);
    EXPECT_EQ(cli({"call", "api_nothing"}).result["error"], "未知操作: api_nothing");
}

TEST_F(CliTest, info_prints_the_overview_report_of_the_live_machine) {
    const CliRun info = cli({"info"});
    ASSERT_EQ(info.exit_code, kExitOk) << info.result.dump();
    const std::string report = info.result["report"];
    // rfind limited to position 0 is a prefix test: the report has to begin with this heading.
    EXPECT_EQ(report.rfind("=== 系统信息总览 ===\n", 0), 0u);
    EXPECT_NE(report.find("系统: Windows 11 Pro (23H2)\n内部版本: 22631.4317\n"), std::string::npos)
        << report;
    // Only the drive name is compared, since the figures behind it are not what this test is
    // about.
    EXPECT_NE(report.find("\n[磁盘]\nC:\\  "), std::string::npos) << report;

    const CliRun disks = cli({"call", "api_disks"});
    ASSERT_EQ(disks.exit_code, kExitOk);
    EXPECT_EQ(disks.result["disks"][0]["mount"], "C:\\");
    EXPECT_EQ(disks.result["top_processes"].size(), 10u);
}

TEST_F(CliTest, gpu_tweaks_on_the_intel_nvidia_laptop_touch_only_the_nvidia_adapter) {
    const std::vector<std::string> laptop = {"--profile", "laptop-intel-nvidia", "tweak"};
    // Passes the profile with each call. The first one seeds the laptop, and the second runs on
    // the machine already there.
    auto tweak = [&](const char* name) {
        std::vector<std::string> args = laptop;
        args.push_back(name);
        return cli(args);
    };
    // A tweak for a make of card the machine does not have counts as a success that changed
    // nothing, so a batch may include it.
    EXPECT_EQ(tweak("optimize_amd_disable_ulps").result,
              (json{{"ok", true}, {"message", "AMD 禁用 ULPS：未检测到 AMD 显卡，已跳过。"}}));
    EXPECT_EQ(
        tweak("optimize_nvidia_disable_async_pstates").result["message"],
        "NVIDIA 禁用 Async P-States 已应用到 1 块显卡（NVIDIA GeForce RTX 4060 Laptop GPU）。");
    const json journal = cli({"sandbox", "journal"}).result["journal"];
    std::vector<std::string> keys;
    for (const json& entry : journal) {
        if (entry["op"] == "reg.set_value")
            keys.push_back(entry["key"]);
    }
    // Both tweaks are covered by this list, so a single entry shows that the AMD one wrote nothing
    // and that the NVIDIA one wrote to subkey 0001 alone, leaving the Intel adapter as it was.
    EXPECT_EQ(keys, (std::vector<std::string>{"HKLM\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
                                              "{4d36e968-e325-11ce-bfc1-08002be10318}\\0001"}));
}

TEST_F(CliTest, gpus_and_report_describe_the_sandbox_machine) {
    const CliRun gpus = cli({"gpus"});
    ASSERT_EQ(gpus.exit_code, kExitOk) << gpus.result.dump();
    EXPECT_EQ(gpus.result["primary"]["name"], "NVIDIA GeForce RTX 4070");
    EXPECT_EQ(gpus.result["primary"]["nvidia_version"], "560.94");
    EXPECT_EQ(gpus.result["summary"], "已识别：NVIDIA · GeForce RTX 4070");

    const CliRun report = cli({"report"});
    ASSERT_EQ(report.exit_code, kExitOk) << report.result.dump();
    const std::string text = report.result["report"];
    // Several parts begin with a line break to pin them to the start of a line or behind a blank
    // one. The reading after `cpu_percent` is cut off because it is not fixed.
    for (const char* part : {"=== 系统摘要 ===\nhostname: DESKTOP-7K2M9QX\n",
                             "\ncpu_model: AMD Ryzen 7 7800X3D 8-Core Processor\n",
                             "\n\n=== 实时快照 ===\ncpu_percent: ", "\ndisk_read_mb_s: 0.0\n",
                             "\n\n=== 磁盘 ===\nC:\\ (NTFS) ", "\n\n=== 进程 TOP ===\nPID "}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n---\n" << text;
    }
}

TEST_F(CliTest, adobe_hosts_block_takes_its_host_names_from_the_settings_file) {
    // Nothing is expected to answer at this loopback address, so the online list is unavailable
    // without touching the network. The command falls back to the one name in the settings, which
    // makes "1 条" the right count.
    const fs::path settings = write_file("pellucor.ini",
                                         "[privacy]\nhosts_block_list_server=http://"
                                         "127.0.0.1:9\nadobe_telemetry_hosts=a.adobe.io\n");
    EXPECT_EQ(cli({"--settings", settings.string(), "tweak", "disable_adobe_telemetry"}).result,
              (json{{"ok", true},
                    {"message",
                     "已禁用 Adobe 遥测（hosts 新增 1 条；在线列表不可用，已使用内置域名）。"}}));
    // A global option after the command is not picked up as one, so this is a usage error.
    EXPECT_EQ(cli({"tweak", "disable_adobe_telemetry", "--settings", "x"}).exit_code, kExitUsage);
}

TEST_F(CliTest, the_settings_file_gives_the_power_plan_download_address) {
    // Serves the plan file from this process. It has to stay alive until the `api_power_apply`
    // call below has downloaded it.
    testing::LoopbackHttpServer server({{"/optimizerDuck.pow", {200, "regf-scheme", {}}}});
    const fs::path settings =
        write_file("pellucor.ini", "[power]\npower_plan_url=" + server.url("/optimizerDuck.pow"));
    const CliRun installed = cli({"--settings", settings.string(), "call", "api_power_apply",
                                  "--key", "varno", "--confirm", "true"});
    EXPECT_EQ(installed.result["message"],
              "已安装并激活「VARNO × TARSK超频工作室」电源计划。"
              "（提示：部分系统任务管理器可能误显示 100% CPU，实际负载正常。）")
        << installed.result.dump();
    // The status comes from a new call, so the activated plan must have been kept in the sandbox
    // and not just reported by the installing call.
    const CliRun plans = cli({"call", "api_power_plans"});
    EXPECT_EQ(plans.result["plans"][0]["status"], "active");

    // A settings line without an equals sign makes the whole call a usage error, even for `info`,
    // which changes nothing.
    const fs::path damaged = write_file("damaged.ini", "no equals sign here\n");
    EXPECT_EQ(cli({"--settings", damaged.string(), "info"}).exit_code, kExitUsage);
}

TEST_F(CliTest, latency_apply_writes_the_values_and_answers_in_catalogue_order) {
    // The ids are deliberately out of catalogue order: `mmcss_full` is given last here and
    // answered first, `net_throttle` the other way round.
    const std::vector<std::string> args = {"latency",     "apply",         "net_throttle",
                                           "mouse_accel", "ui_menu_hover", "keyboard",
                                           "mmcss_full"};
    const CliRun applied = cli(args);
    EXPECT_EQ(applied.exit_code, kExitOk);
    EXPECT_EQ(applied.result, json::parse(R"({"ok": true, "results": [
        {"ok": true, "message": "MMCSS 综合优化：已优化 MMCSS（响应预留=10 · Games 高优先级 · NoLazyMode）。"},
        {"ok": true, "message": "键盘响应优化：已优化键盘重复延迟与速度。"},
        {"ok": true, "message": "关闭鼠标加速：已关闭鼠标加速。"},
        {"ok": true, "message": "菜单与悬停延迟：已加快菜单展开与鼠标悬停。"},
        {"ok": true, "message": "关闭多媒体网络节流：已关闭多媒体网络节流（NetworkThrottlingIndex=FFFFFFFF）。"}]})"));
    const CliRun profile =
        cli({"reg-query",
             "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\"
             "SystemProfile"});
    // Two different tweaks write into this one key, and both values must be there afterwards: 10
    // from `mmcss_full` and 4294967295, which is FFFFFFFF, from `net_throttle`.
    EXPECT_EQ(profile.result["values"]["SystemResponsiveness"]["data"], 10);
    EXPECT_EQ(profile.result["values"]["NetworkThrottlingIndex"]["data"], 4294967295u);

    std::vector<std::string> as_user = args;
    // The flag is a global option and so has to come before `latency`.
    as_user.insert(as_user.begin(), "--standard-user");
    const CliRun denied = cli(as_user);
    EXPECT_EQ(denied.exit_code, kExitFailed);
    const json& results = denied.result["results"];
    // The rows are read by index below, so a shorter answer must stop the test here.
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0]["message"],
              "MMCSS 综合优化：MMCSS 失败：权限不足，请以管理员身份运行后重试。");
    EXPECT_EQ(results[4]["message"],
              "关闭多媒体网络节流：失败：权限不足，请以管理员身份运行后重试。");
    // Keyboard, mouse and menu tweaks need no administrator rights. They are applied although the
    // rows around them fail, and one failed row is enough for kExitFailed.
    for (const int ok_row : {1, 2, 3})
        EXPECT_EQ(results[ok_row]["ok"], true) << ok_row;
}

TEST_F(CliTest, latency_platform_tick_restore_without_the_element_is_already_default) {
    // Changes a neighbouring boot setting first, so the last check can show that restoring
    // `platform_tick` leaves it alone.
    EXPECT_EQ(cli({"latency", "apply", "dynamic_tick"}).exit_code, kExitOk);
    const CliRun restored = cli({"latency", "restore", "platform_tick"});
    EXPECT_EQ(restored.exit_code, kExitOk);
    // There is nothing to delete, and that is the wanted state already, so the restore counts as a
    // success with a message of its own.
    EXPECT_EQ(restored.result["results"][0]["message"],
              "启用平台 Tick（bcdedit）：useplatformtick 本就不存在（已是默认）。");
    const CliRun listed = cli({"exec", "bcdedit", "/enum"});
    EXPECT_NE(listed.result["message"].get<std::string>().find("disabledynamictick      Yes"),
              std::string::npos);
}

TEST_F(CliTest, latency_list_and_its_usage_errors) {
    const CliRun listed = cli({"latency", "list"});
    EXPECT_EQ(listed.exit_code, kExitOk);
    ASSERT_EQ(listed.result["tweaks"].size(), 17u);
    EXPECT_EQ(listed.result["tweaks"][0], json::parse(R"({"id": "mmcss_full",
        "label": "MMCSS 综合优化", "category": "mmcss", "risk": "低风险",
        "tip": "SystemResponsiveness=10 · Games 高优先级 · NoLazyMode", "default": true})"));
    EXPECT_EQ(listed.result["categories"].size(), 6u);

    // A valid id stands beside the unknown one; the call is still misuse, and stderr names the
    // word that was not recognised.
    const CliRun unknown = cli({"latency", "apply", "keyboard", "turbo"});
    EXPECT_EQ(unknown.exit_code, kExitUsage);
    EXPECT_NE(unknown.err.find("turbo"), std::string::npos);
    EXPECT_EQ(cli({"latency", "apply"}).exit_code, kExitUsage);
    EXPECT_EQ(cli({"latency", "list", "x"}).exit_code, kExitUsage);
}

// A selection file with a member of the wrong type, or a version that is not the whole number
// 1, gets a reason in Chinese from every command that reads one (exit 2), and nothing runs.
TEST_F(CliTest, selection_files_with_wrong_types_are_refused_with_the_reason) {
    // Left open on purpose: a row adds one member and the closing brace, which gives a file whose
    // format and version are valid and whose only defect is that member.
    const std::string head = R"({"format": "pellucor-selection", "version": 1, )";
    // The last two priorities are 2^63 and 2^64 + 38. Both must be called out of range; the second
    // is too big for any 64-bit integer and must be neither described as "not an integer" nor
    // wrapped to 38. Settings accept only true or false, so 1 is refused as well.
    const std::pair<std::string, std::string> files[] = {
        {R"({"format": 1, "version": 1})", "不是 Pellucor 的选择文件"},
        {R"({"format": ["pellucor-selection"], "version": 1})", "不是 Pellucor 的选择文件"},
        {R"({"format": "pellucor-selection", "version": "1"})", "选择文件的版本不受支持"},
        {R"({"format": "pellucor-selection", "version": 1.5})", "选择文件的版本不受支持"},
        {head + R"("optimize": ["disable_telemetry"]})", "选择文件中的 optimize 应为对象"},
        {head + R"("optimize": {"flags": "disable_telemetry"}})",
         "选择文件中的 optimize.flags 应为文本的数组"},
        {head + R"("optimize": {"flags": [1]}})", "选择文件中的 optimize.flags 应为文本的数组"},
        {head + R"("optimize": {"win32_priority": "38"}})", "选择文件中的 win32_priority 不是整数"},
        {head + R"("optimize": {"win32_priority": 38.5}})", "选择文件中的 win32_priority 不是整数"},
        {head + R"("optimize": {"win32_priority": 9223372036854775808}})",
         "选择文件中的 win32_priority 超出范围"},
        {head + R"("optimize": {"win32_priority": 18446744073709551654}})",
         "选择文件中的 win32_priority 超出范围"},
        {head + R"("latency": {"mmcss_resp": true}})", "选择文件中的 latency 应为文本的数组"},
        {head + R"("latency": [null]})", "选择文件中的 latency 应为文本的数组"},
        {head + R"("settings": ["show_file_extensions"]})", "选择文件中的 settings 应为对象"},
        {head + R"("settings": {"show_file_extensions": 1}})",
         "选择文件中的设置 show_file_extensions 不是 true 或 false"},
    };
    // Each row ends with `--selection`, and the loop appends the file name to complete it.
    const std::vector<std::string> commands[] = {
        {"check", "--selection"},
        {"optimize", "--selection"},
        {"drift", "--selection"},
        {"keep", "on", "--selection"},
    };
    for (const auto& [text, reason] : files) {
        SCOPED_TRACE(text);
        const std::string file = write_file("selection.json", text).string();
        // Taken by copy, because the file name is appended to it and the table has to stay
        // unchanged for the next file.
        for (std::vector<std::string> call : commands) {
            SCOPED_TRACE(call.front());
            call.push_back(file);
            const CliRun run = cli(call);
            EXPECT_EQ(run.exit_code, kExitUsage) << run.result.dump();
            // The four commands must give the same reason followed by the same path, so one
            // wording serves them all.
            EXPECT_EQ(run.result.value("error", ""), reason + ": " + file);
            // `check` prints its verdict as a line ahead of the JSON; `cli` splits that line off
            // into `headline`.
            if (call.front() == "check")
                EXPECT_EQ(run.headline, "无法核对：" + reason + ": " + file);
        }
    }
    // Looked at once after all files and commands: no `optimize` call recorded a run, and no `keep
    // on` call switched anything on.
    EXPECT_EQ(cli({"journal", "list"}).result["runs"], json::array());
    EXPECT_EQ(cli({"keep", "status"}).result["on"], false);
}

}  // namespace
}  // namespace pellucor::cli
