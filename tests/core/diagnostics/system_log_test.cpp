// The event log query: what it sends to PowerShell, how it reads the answer, its second run
// without the time filter and its failures; and the same query answered by the sandbox.
#include "core/diagnostics/system_log.h"

#include <gtest/gtest.h>

#include "platform/scripts/event_log.h"
#include "support/sandbox_fixture.h"

namespace pellucor {
namespace {

using json = nlohmann::ordered_json;
using platform::CommandOutput;
using platform::Result;
using testing::make_sandbox;

// Answers each run with the next canned result and keeps what it was asked to run.
class ScriptedCommands final : public platform::Commands {
public:
    // The answer is picked by the number of the run, so the order here is the order in which the
    // code under test will see them.
    std::vector<Result<CommandOutput>> answers;
    std::vector<std::vector<std::string>> runs;
    // Kept in step with the runs: the entry at an index belongs to the command line at the same
    // index.
    std::vector<platform::RunOptions> options;

    Result<CommandOutput> run(const std::vector<std::string>& argv,
                              const platform::RunOptions& run_options) override {
        runs.push_back(argv);
        options.push_back(run_options);
        // A run beyond the script gets a failure with a recognisable text. This keeps the index
        // below in range and lets an extra run show up in the message or in the count of runs.
        if (runs.size() > answers.size())
            return CommandOutput{1, {}, "unexpected run"};
        // The run was recorded above, so the first one has size 1 and takes answer 0.
        return answers[runs.size() - 1];
    }
    // Accepted but not recorded; the log query is expected to go through run.
    platform::Status spawn(const std::vector<std::string>&) override {
        return platform::ok_status();
    }
};

struct ScriptedMachine {
    // Declared first because the override refers to it: members are built in this order and
    // destroyed in reverse. The Chinese language setting is what makes GBK the fallback when
    // output is not UTF-8.
    std::unique_ptr<sandbox::SandboxPlatform> sandbox = make_sandbox(R"({"language": "zh-CN"})");
    testing::PlatformOverride platform{*sandbox};
    ScriptedCommands commands;

    explicit ScriptedMachine(std::vector<Result<CommandOutput>> answers) {
        commands.answers = std::move(answers);
        // The override now points into this object, so a copied or moved ScriptedMachine would
        // still use the commands of the old one. Build it in place and leave it there.
        platform.commands_override = &commands;
    }
};

CommandOutput printed(int exit_code, std::string out, std::string err = {}) {
    return {exit_code, std::move(out), std::move(err)};
}

// The fields match kKernelPower below one for one; the two have to be changed together.
const std::string kOneRow =
    R"({"time":"2026-12-15 19:00:00","id":41,"level":"关键","source":"Kernel-Power","message":"重启"})";

// ---- reading the answer ---------------------------------------------------------------------

struct ParseCase {
    const char* label;
    std::string payload;
    // No value means the payload could not be read as rows. An empty list is a good answer that
    // holds no events, and the callers tell the two apart.
    std::optional<std::vector<SystemLogEntry>> entries;
};

const SystemLogEntry kKernelPower{"2026-12-15 19:00:00", 41, "关键", "Kernel-Power", "重启"};

// The cases copy kOneRow and kKernelPower, and objects in one file are initialised from top to
// bottom, so those two must stay above this table. Blank output counts as no events, while "42" is
// valid JSON and is still refused. Text before the array is skipped, elements that are not objects
// are dropped, an id that is not a number becomes 0, and a level without a name is kept as its
// digits.
const ParseCase kParseCases[] = {
    {"array", "[" + kOneRow + "," + kOneRow + "]",
     std::vector<SystemLogEntry>{kKernelPower, kKernelPower}},
    {"single_object", kOneRow, std::vector<SystemLogEntry>{kKernelPower}},
    {"empty_output", "  \r\n", std::vector<SystemLogEntry>{}},
    {"empty_array", "[]", std::vector<SystemLogEntry>{}},
    {"warning_line_before_the_array", "WARNING: 部分事件被跳过\r\n[" + kOneRow + "]",
     std::vector<SystemLogEntry>{kKernelPower}},
    {"escaped_markup_characters",
     R"([{"time":"t","id":7,"level":"Error","source":"s","message":"a \u003cb\u003e \u0026 c"}])",
     std::vector<SystemLogEntry>{{"t", 7, "Error", "s", "a <b> & c"}}},
    {"raw_control_characters_are_dropped",
     "[{\"time\":\"t\",\"id\":7,\"level\":\"Error\",\"source\":\"s\",\"message\":\"a\x01\x1f b\"}]",
     std::vector<SystemLogEntry>{{"t", 7, "Error", "s", "a b"}}},
    {"unknown_level_number_and_missing_fields", R"({"level":"7"})",
     std::vector<SystemLogEntry>{{"", 0, "7", "", ""}}},
    {"id_that_is_not_a_number", R"([{"id":"x","level":3}, 5, "text"])",
     std::vector<SystemLogEntry>{{"", 0, "3", "", ""}}},
    {"not_json", "Get-WinEvent : 出错了", std::nullopt},
    {"bare_number", "42", std::nullopt},
};

TEST(ParseLogRows, reads_arrays_single_objects_and_rejects_what_is_not_json) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(parse_log_rows(c.payload), c.entries);
    }
}

TEST(DecodeScriptOutput, reads_utf8_with_or_without_mark_and_falls_back_to_gbk) {
    // No answers are needed: decoding uses the machine for its language and runs nothing.
    ScriptedMachine m({});
    // The byte order mark has to go, or it would stay in front of the first bracket of the JSON.
    EXPECT_EQ(decode_script_output(m.platform, "\xEF\xBB\xBF系统"), "系统");
    EXPECT_EQ(decode_script_output(m.platform, "系统"), "系统");
    // UTF-8 is tried first because it is strict: these four bytes are not valid in it, so they can
    // be handed on to GBK. Trying GBK first could turn good UTF-8 into wrong characters without
    // any error.
    EXPECT_EQ(decode_script_output(m.platform, "\xB4\xED\xCE\xF3"), "错误");  // GBK
    // When both readings fail the bad byte becomes U+FFFD, the replacement character, and the
    // readable part is kept.
    EXPECT_EQ(decode_script_output(m.platform, "a\xFF"), "a\xEF\xBF\xBD");  // neither
    EXPECT_EQ(decode_script_output(m.platform, ""), "");
}

// ---- what is sent -----------------------------------------------------------------------------

TEST(FetchSystemLogs, sends_the_prefixed_script_hidden_with_a_ninety_second_time_out) {
    ScriptedMachine m({printed(0, "[]")});
    fetch_system_logs(m.platform, "System", 40);
    ASSERT_EQ(m.commands.runs.size(), 1u);
    // Levels 1 and 2 belong to the "critical/error" choice and 3 to "warning"; both are on by
    // default, as is the look-back of 72 hours.
    const scripts::EventLogQuery query{"System", {1, 2, 3}, 40, 72};
    EXPECT_EQ(m.commands.runs[0],
              (std::vector<std::string>{"powershell.exe", "-NoProfile", "-NonInteractive",
                                        "-ExecutionPolicy", "Bypass", "-Command",
                                        scripts::event_log_command(query)}));
    // The comparison above builds its expected text with the script function itself, so it would
    // not notice a change in that function. This literal does. The encoding lines must come first
    // so that everything printed after them is UTF-8, and "Stop" makes a failing command end up in
    // the script's error handling.
    EXPECT_TRUE(m.commands.runs[0][6].starts_with(
        "[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false; $OutputEncoding "
        "= [Console]::OutputEncoding; $ErrorActionPreference = 'Stop'; \n$logName = 'System'\n"
        "$levels = @(1,2,3)\n$max = 40\ntry {\n\n  $start = (Get-Date).AddHours(-72)\n"));
    EXPECT_EQ(m.commands.options[0].timeout, std::chrono::milliseconds(90000));
}

struct ClampCase {
    int max_events;
    int hours_back;
    const char* max_line;
    const char* hours_line;
};

TEST(FetchSystemLogs, clamps_the_count_and_the_look_back) {
    // The first row lies below both lower limits, 10 events and 1 hour, and the second above both
    // upper ones, 1000 events and 720 hours. Values out of range are pulled in, not refused.
    for (const ClampCase& c : {ClampCase{5, 0, "$max = 10\n", "AddHours(-1)"},
                               ClampCase{5000, 1000, "$max = 1000\n", "AddHours(-720)"}}) {
        SCOPED_TRACE(c.max_line);
        ScriptedMachine m({printed(0, "[]")});
        const SystemLogResponse r =
            fetch_system_logs(m.platform, "System", c.max_events, c.hours_back);
        ASSERT_EQ(m.commands.runs.size(), 1u);
        EXPECT_NE(m.commands.runs[0][6].find(c.max_line), std::string::npos);
        EXPECT_NE(m.commands.runs[0][6].find(c.hours_line), std::string::npos);
        // The message has to name the window that was searched, not the one that was asked for: 0
        // becomes 1 hour, 1000 becomes 720.
        EXPECT_NE(r.message.find(c.hours_back == 0 ? "最近 1 小时" : "最近 720 小时"),
                  std::string::npos);
    }
}

struct RefusalCase {
    const char* log_name;
    bool critical;
    bool warning;
    const char* message;
};

TEST(FetchSystemLogs, refuses_other_logs_and_no_levels_without_running_powershell) {
    // The log name is written between single quotes in the script, so a name with a quote in it
    // would end the string and the rest would be run as code. That is why a name must be one of
    // the known logs before any script is built, and why the refusal shows it as plain text.
    for (const RefusalCase& c :
         {RefusalCase{"Security", true, true, "不支持的日志类型：Security"},
          RefusalCase{"System'; Remove-Item C:\\ -Recurse; '", true, true,
                      "不支持的日志类型：System'; Remove-Item C:\\ -Recurse; '"},
          RefusalCase{"System", false, false, "请至少勾选「关键/错误」或「警告」"}}) {
        SCOPED_TRACE(c.log_name);
        ScriptedMachine m({});
        const SystemLogResponse r =
            fetch_system_logs(m.platform, c.log_name, 40, 72, c.critical, c.warning);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
        // A refused query has no list at all, whereas a query that finds nothing has an empty one.
        EXPECT_FALSE(r.items.has_value());
        EXPECT_TRUE(m.commands.runs.empty());
    }
}

TEST(FetchSystemLogs, trims_the_log_name_and_asks_only_for_the_chosen_levels) {
    ScriptedMachine m({printed(0, "[]")});
    // Switching off critical/error leaves level 3 alone in the script and the matching word alone
    // in the message. The script gets the trimmed English name, while the user sees the Chinese
    // one.
    const SystemLogResponse r = fetch_system_logs(m.platform, "  Application ", 40, 72, false);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "「应用程序」日志在最近 72 小时内未找到 警告 级别事件。");
    ASSERT_EQ(m.commands.runs.size(), 1u);
    EXPECT_NE(m.commands.runs[0][6].find("$logName = 'Application'\n$levels = @(3)\n"),
              std::string::npos);
}

// ---- failures and the second run ------------------------------------------------------------

TEST(FetchSystemLogs, a_failed_first_run_is_repeated_once_without_the_time_filter) {
    ScriptedMachine m({printed(1, "", "Get-WinEvent : 参数无效"), printed(0, kOneRow)});
    const SystemLogResponse r = fetch_system_logs(m.platform);
    ASSERT_EQ(m.commands.runs.size(), 2u);
    // The second query differs from the first in its empty look-back alone; log, levels and the
    // default limit of 300 stay the same.
    EXPECT_EQ(m.commands.runs[1][6], scripts::event_log_command({"System", {1, 2, 3}, 300, {}}));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "已读取「系统」日志最近 72 小时内的 关键/错误、警告 事件，共 1 条。");
    // The second answer is a bare object, not an array, and still counts as a list of one.
    EXPECT_EQ(r.items, std::vector<SystemLogEntry>{kKernelPower});
}

struct FailureCase {
    const char* label;
    // Given out in order, one for each run of PowerShell.
    std::vector<Result<CommandOutput>> answers;
    std::string message;
};

// Defined before the table below, which copies it while it is being initialised.
const platform::SysError kTimedOut{platform::win_error::timeout, "信号灯超时时间已到。"};

// When both runs fail, the first one's error output wins, since it belongs to the query that was
// asked for. The second one's is used if the first printed nothing but blanks, and "unknown error"
// if neither said anything. Texts are trimmed, and a refusal in Chinese or English gets the
// administrator hint. Error output quoted after bad JSON is cut at 160 characters, not bytes: the
// four of "警告: " plus 156 times x.
const FailureCase kFailures[] = {
    {"time_out", {kTimedOut}, "读取排查日志超时，请缩小时间范围后重试。"},
    {"powershell_missing",
     {platform::SysError{2, "系统找不到指定的文件。"}},
     "无法调用 PowerShell：[WinError 2] 系统找不到指定的文件。"},
    {"both_runs_fail_first_error_output_wins",
     {printed(1, "out1", "  err1  "), printed(1, "out2", "err2")},
     "读取排查日志失败：err1"},
    {"second_run_output_when_the_first_said_nothing",
     {printed(1, " ", ""), printed(1, "", "err2")},
     "读取排查日志失败：err2"},
    {"second_run_timing_out_counts_as_a_silent_failure",
     {printed(1, "", ""), kTimedOut},
     "读取排查日志失败：未知错误"},
    {"access_denied_gets_the_administrator_hint",
     {printed(1, "", "Get-WinEvent : 拒绝访问。"), printed(1, "", "")},
     "读取排查日志失败：Get-WinEvent : 拒绝访问。（部分日志可能需要管理员权限）"},
    {"access_denied_in_english",
     {printed(1, "", "Access is denied."), printed(1, "", "")},
     "读取排查日志失败：Access is denied.（部分日志可能需要管理员权限）"},
    {"output_that_is_not_json_names_the_error_output",
     {printed(0, "garbage", "  警告: " + std::string(200, 'x') + "  ")},
     "排查日志返回格式异常，无法解析。（警告: " + std::string(156, 'x') + "）"},
    {"output_that_is_not_json_without_error_output",
     {printed(0, "garbage")},
     "排查日志返回格式异常，无法解析。"},
};

TEST(FetchSystemLogs, failures_are_values_with_the_user_facing_text) {
    for (const FailureCase& c : kFailures) {
        SCOPED_TRACE(c.label);
        ScriptedMachine m(c.answers);
        const SystemLogResponse r = fetch_system_logs(m.platform);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
        EXPECT_FALSE(r.items.has_value());
        // At most one repetition, whichever way the runs fail.
        EXPECT_LE(m.commands.runs.size(), 2u);
    }
}

// ---- answered by the sandbox -------------------------------------------------------------------

// Nine System events: eight within the last 72 hours (five of them critical, error or warning),
// one error four days old; "now" is 2026-12-15 20:00 local (UTC+8).
const char* const kEventsMachine = R"({
  "language": "zh-CN",
  "clock": {"now": "2026-12-15T12:00:00Z", "utc_offset_minutes": 480},
  "events": {"System": [
    {"time": "2026-12-11T10:00:00Z", "id": 6008, "level": 2, "source": "EventLog", "message": "old"},
    {"time": "2026-12-15T09:00:00Z", "id": 7000, "level": 2, "source": "Service Control Manager",
     "message": "第一行\r\n第二行   <&> 末尾 "},
    {"time": "2026-12-15T19:30:00", "id": 41, "level": 1, "source": "Kernel-Power", "message": "重启"},
    {"time": "2026-12-14T12:00:00Z", "id": 1014, "level": 3, "source": "DNS-Client", "message": "超时"},
    {"time": "2026-12-13T13:00:00Z", "id": 10016, "level": 3, "source": "DCOM", "message": "权限"},
    {"time": "2026-12-12T13:00:00Z", "id": 0, "level": 2, "source": "Disk", "message": "坏块"},
    {"time": "2026-12-15T11:00:00Z", "id": 7036, "level": 4, "source": "SCM", "message": "信息"},
    {"time": "2026-12-15T10:00:00Z", "id": 7040, "level": 4, "source": "SCM", "message": "信息"},
    {"time": "2026-12-14T10:00:00Z", "id": 16, "level": 4, "source": "Kernel-General", "message": "信息"}
  ],
  "Setup": {"access_denied": true},
  "Application": [
    {"time": "2026-12-15T11:00:00Z", "id": 1000, "level": 2, "source": "Application Error",
     "message": "崩溃"}
  ]}
})";

TEST(FetchSystemLogsOnSandbox, recent_events_of_the_asked_levels_come_newest_first_on_one_line) {
    auto pc = make_sandbox(kEventsMachine);
    // The limit of 5 is raised to 10, so it does not cut anything: the five rows are all that
    // match. The window opens at 12:00 UTC on 12 December, which leaves out event 6008 from the
    // day before and just keeps the disk error at 13:00. The three level 4 events are recent but
    // were not asked for.
    const SystemLogResponse r = fetch_system_logs(*pc, "System", 5);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "已读取「系统」日志最近 72 小时内的 关键/错误、警告 事件，共 5 条。");
    // Times come out in the machine's zone, so 09:00Z reads 17:00, while the time written without
    // a Z is local already and stays 19:30. The line break and the run of blanks in the message
    // shrink to one blank each, the blank at the end goes, and an id of 0 is kept.
    EXPECT_EQ(*r.items, (std::vector<SystemLogEntry>{
                            {"2026-12-15 19:30:00", 41, "关键", "Kernel-Power", "重启"},
                            {"2026-12-15 17:00:00", 7000, "错误", "Service Control Manager",
                             "第一行 第二行 <&> 末尾"},
                            {"2026-12-14 20:00:00", 1014, "警告", "DNS-Client", "超时"},
                            {"2026-12-13 21:00:00", 10016, "警告", "DCOM", "权限"},
                            {"2026-12-12 21:00:00", 0, "错误", "Disk", "坏块"},
                        }));
    // A first run that succeeds is not followed by the one without the time filter.
    EXPECT_EQ(testing::runs_starting_with(*pc, "powershell"), 1);
}

// PowerShell's JSON conversion writes a single item as a bare object when it comes through the
// pipeline, so this checks that the sandbox and the parser agree on that form.
TEST(FetchSystemLogsOnSandbox, a_single_event_comes_back_as_one_object_and_still_counts) {
    auto pc = make_sandbox(kEventsMachine);
    const SystemLogResponse r = fetch_system_logs(*pc, "Application");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.items->size(), 1u);
    EXPECT_EQ(r.items->front().message, "崩溃");
}

TEST(FetchSystemLogsOnSandbox, nothing_recent_is_a_clean_answer_naming_the_window) {
    // The only event is ten days older than the clock, far outside the default 72 hours. Finding
    // nothing is a success with an empty list, and the window in the message tells the user what
    // to widen.
    auto pc = make_sandbox(R"({"clock": {"now": "2026-12-25T12:00:00Z"},
        "events": {"System": [{"time": "2026-12-15T09:00:00Z", "id": 1, "level": 2}]}})");
    const SystemLogResponse r = fetch_system_logs(*pc);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.items->empty());
    EXPECT_EQ(r.message, "「系统」日志在最近 72 小时内未找到 关键/错误、警告 级别事件。");
}

TEST(FetchSystemLogsOnSandbox, a_log_the_machine_refuses_reports_access_denied_with_the_hint) {
    auto pc = make_sandbox(kEventsMachine);
    const SystemLogResponse r = fetch_system_logs(*pc, "Setup");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message,
              "读取排查日志失败：Get-WinEvent : 拒绝访问。（部分日志可能需要管理员权限）");
    // The refusal is not recognised as final after the first run: like other failed runs it is
    // repeated once without the time filter.
    EXPECT_EQ(testing::runs_starting_with(*pc, "powershell"), 2);
}

TEST(FetchSystemLogsOnSandbox, a_powershell_that_hangs_times_out) {
    // A hanging PowerShell has to give the same message as the scripted time-out above, which ties
    // the sandbox's error to the one the query looks for.
    auto pc = make_sandbox(R"({"commands": {"powershell": {"hang": true}}})");
    const SystemLogResponse r = fetch_system_logs(*pc);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "读取排查日志超时，请缩小时间范围后重试。");
}

}  // namespace
}  // namespace pellucor
