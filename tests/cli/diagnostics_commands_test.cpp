// pellucor-cli's shortcut and event log commands on a sandbox folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/cli.h"

namespace pellucor::cli {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Eight System events of the last 72 hours (five critical, error or warning, three
// informational) and one error four days old.
const char* const kProfile = R"({
  "language": "zh-CN",
  "clock": {"now": "2026-12-15T12:00:00Z", "utc_offset_minutes": 480},
  "events": {"System": [
    {"time": "2026-12-11T09:00:00Z", "id": 6008, "level": 2, "source": "EventLog", "message": "旧"},
    {"time": "2026-12-13T08:00:00Z", "id": 10016, "level": 3, "source": "DCOM", "message": "权限\n不足"},
    {"time": "2026-12-15T11:00:00Z", "id": 41, "level": 1, "source": "Kernel-Power", "message": "重启"},
    {"time": "2026-12-15T10:00:00Z", "id": 7036, "level": 4, "source": "SCM", "message": "信息"},
    {"time": "2026-12-14T08:00:00Z", "id": 7000, "level": 2, "source": "SCM", "message": "启动失败"},
    {"time": "2026-12-14T09:00:00Z", "id": 7040, "level": 4, "source": "SCM", "message": "信息"},
    {"time": "2026-12-15T06:00:00Z", "id": 1014, "level": 3, "source": "DNS", "message": "超时"},
    {"time": "2026-12-12T23:00:00Z", "id": 11, "level": 2, "source": "Disk", "message": "坏块"},
    {"time": "2026-12-13T09:00:00Z", "id": 16, "level": 4, "source": "Kernel", "message": "信息"}
  ]}
})";

// Each test gets its own temporary folder, so the journal it reads holds only what its own
// commands recorded. Within one test, state passes from one cli call to the next through the files
// under root_.
class DiagnosticsCli : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp needs the six trailing X characters and overwrites them in place, so the pattern
        // must be a writable string and root_ is set only after the call.
        std::string pattern = (fs::temp_directory_path() / "pellucor-cli-diag-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // The unnamed stream closes at the end of this statement, so the profile is fully on disk
        // before a command reads it.
        std::ofstream(root_ / "profile.json") << kProfile;
    }
    void TearDown() override { fs::remove_all(root_); }

    // Runs one command in process and returns its exit code with its parsed stdout. Stdout must be
    // valid JSON even when the command fails, since json::parse throws otherwise and the test
    // fails. Text written to err is dropped.
    std::pair<int, json> cli(std::vector<std::string> args) {
        // The global options go in front of the command name, so a test passes only the command
        // and its own arguments.
        args.insert(args.begin(),
                    {"--sandbox", (root_ / "machine").string(), "--profile",
                     (root_ / "profile.json").string(), "--settings", (root_ / "p.ini").string()});
        std::ostringstream out;
        std::ostringstream err;
        const int code = run_cli(args, out, err);
        return {code, json::parse(out.str())};
    }

    // Counts the journal entries that satisfy match, reading them through a further cli call on
    // the same sandbox.
    long journal_count(const std::function<bool(const json&)>& match) {
        const json journal = cli({"sandbox", "journal"}).second["journal"];
        return std::count_if(journal.begin(), journal.end(), match);
    }

    fs::path root_;
};

TEST_F(DiagnosticsCli, logs_prints_the_newest_recent_problems_each_on_one_line) {
    const auto [code, result] = cli({"logs", "--log", "System", "--max", "5"});
    ASSERT_EQ(code, kExitOk) << result.dump();
    std::vector<std::pair<std::string, int>> listed;
    for (const json& item : result["items"])
        listed.emplace_back(item["time"].get<std::string>(), item["event_id"].get<int>());
    // The clock puts the 72 hour limit at 2026-12-12 12:00 UTC, so the Disk event at 23:00 that
    // day still counts. Times are shown at UTC+8: 23:00 on the 12th becomes 07:00 on the 13th.
    // Event 7036 would sit between 41 and 1014 if informational events were listed.
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, int>>{{"2026-12-15 19:00:00", 41},
                                                                {"2026-12-15 14:00:00", 1014},
                                                                {"2026-12-14 16:00:00", 7000},
                                                                {"2026-12-13 16:00:00", 10016},
                                                                {"2026-12-13 07:00:00", 11}}));
    // Item 3 is event 10016, whose message has a line break in the profile; it comes out as a
    // single space.
    EXPECT_EQ(result["items"][3]["message"], "权限 不足");
    EXPECT_EQ(result["error"], nullptr);
    EXPECT_EQ(result["sources"].size(), 3u);
}

TEST_F(DiagnosticsCli, logs_of_another_log_are_refused_without_running_powershell) {
    const auto [code, result] = cli({"logs", "--log", "Security"});
    EXPECT_EQ(code, kExitFailed);
    EXPECT_EQ(result["error"], "不支持的日志类型：Security");
    // Entries without a command key yield the empty default and do not match.
    EXPECT_EQ(journal_count(
                  [](const json& e) { return e.value("command", "").starts_with("powershell"); }),
              0);
}

// The count a call gives is held to 10..1000 as it stands: one past 2^63 - 1 is as many as
// there may be, never read as a negative number.
TEST_F(DiagnosticsCli, a_count_at_the_edges_of_64_bits_is_held_to_the_range) {
    // Read as a signed 64-bit number, 9223372036854775808 would turn into the lowest negative
    // value and be held to 10 instead of 1000.
    const std::pair<const char*, const char*> counts[] = {
        {"2000", "$max = 1000"},
        {"9223372036854775807", "$max = 1000"},
        {"9223372036854775808", "$max = 1000"},
        {"18446744073709551615", "$max = 1000"},
        {"-9223372036854775808", "$max = 10"},
    };
    for (const auto& [count, script_line] : counts) {
        SCOPED_TRACE(count);
        ASSERT_EQ(cli({"call", "api_system_logs", "--max_events", count}).first, kExitOk);
        const json journal = cli({"sandbox", "journal"}).second["journal"];
        // Entries from earlier counts stay in the journal, and four of the counts expect the same
        // script line, so only the newest entry is searched.
        const std::string last = journal.back().dump();
        EXPECT_NE(last.find(script_line), std::string::npos) << last.substr(0, 400);
    }
}

TEST_F(DiagnosticsCli, logs_with_a_count_that_is_not_a_number_is_a_usage_error) {
    EXPECT_EQ(cli({"logs", "--max", "many"}).first, kExitUsage);
    // An unknown option ends with the same exit code as a bad number.
    EXPECT_EQ(cli({"logs", "--colour", "red"}).first, kExitUsage);
}

TEST_F(DiagnosticsCli, shortcuts_open_records_the_console_being_opened) {
    const auto [code, result] = cli({"shortcuts", "open", "device_manager"});
    EXPECT_EQ(code, kExitOk);
    // ordered_json keeps keys in insertion order and compares them in that order, so this also
    // fixes ok before message.
    EXPECT_EQ(result, (json{{"ok", true}, {"message", "已打开：设备管理器"}}));
    EXPECT_EQ(journal_count([](const json& e) {
                  return e.value("op", "") == "shell.open" &&
                         e.value("target", "") == "devmgmt.msc";
              }),
              1);
}

TEST_F(DiagnosticsCli, shortcuts_open_of_an_unknown_id_fails_with_its_name) {
    const auto [code, result] = cli({"shortcuts", "open", "nope"});
    EXPECT_EQ(code, kExitFailed);
    EXPECT_EQ(result, (json{{"ok", false}, {"message", "未知快捷项：nope"}}));
}

TEST_F(DiagnosticsCli, shortcuts_list_gives_every_entry_in_order) {
    const auto [code, result] = cli({"shortcuts", "list"});
    EXPECT_EQ(code, kExitOk);
    // This must stop the test on a wrong size, because the next check indexes the first item.
    ASSERT_EQ(result["items"].size(), 33u);
    EXPECT_EQ(result["items"][0], (json{{"id", "control_panel"},
                                        {"label", "控制面板"},
                                        {"description", "打开经典控制面板"}}));
    // An unknown subcommand is a usage error, whereas an unknown id given to open is a failed
    // command.
    EXPECT_EQ(cli({"shortcuts", "run", "x"}).first, kExitUsage);
}

}  // namespace
}  // namespace pellucor::cli
