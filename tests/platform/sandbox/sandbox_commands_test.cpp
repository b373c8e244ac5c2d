// Programs on the simulated PC beyond the tools' own texts: the profile's overrides, programs
// the sandbox does not emulate, the journal of changes, and changes from many threads at once.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sandbox_test_support.h"

namespace pellucor::sandbox::testing {
namespace {

using namespace std::chrono_literals;
using platform::Hive;
using platform::RegAccess;
using platform::RegValue;
using ::testing::HasSubstr;
namespace win_error = platform::win_error;

// Keys are the leading words of a command line. "bcdedit" and "bcdedit /enum" overlap on purpose,
// with different exit codes, so a wrong choice shows. The texts use \n, while the cases expect
// \r\n in the output.
constexpr const char* kOverrides = R"({
    "commands": {
        "bcdedit": {"exit": 1, "stderr": "无法打开启动配置数据存储。\n"},
        "bcdedit /enum": {"exit": 0, "stdout": "Windows 启动管理器\n标识符 {bootmgr}\n"},
        "dism": {"missing": true},
        "ping -n 30": {"hang": true},
        "sc query": {"exit": 0, "stdout": "overridden\n"}
    }
})";

struct OverrideCase {
    // Becomes part of the test's name, so it must be unique and limited to letters, digits and
    // underscores.
    const char* label;
    std::vector<std::string> argv;
    int exit_code;
    std::string out;
    std::string err;
};

// For example, BCDEDIT.EXE /ENUM all matches once case and the .exe ending are ignored. Both
// bcdedit keys fit, the longer one wins, and the extra word "all" does not matter, so the exit
// code is 0 and not 1. The cmd row passes the inner command as a single string, which must still
// be matched.
const OverrideCase kOverrideCases[] = {
    {"stdout_and_exit", {"bcdedit", "/enum"}, 0, "Windows 启动管理器\r\n标识符 {bootmgr}\r\n", ""},
    {"stderr_and_exit",
     {"bcdedit", "/set", "nx", "AlwaysOff"},
     1,
     "",
     "无法打开启动配置数据存储。\r\n"},
    {"longest_prefix_wins_whatever_the_case",
     {"BCDEDIT.EXE", "/ENUM", "all"},
     0,
     "Windows 启动管理器\r\n标识符 {bootmgr}\r\n",
     ""},
    {"full_program_path",
     {"C:\\Windows\\System32\\bcdedit.exe", "/enum"},
     0,
     "Windows 启动管理器\r\n标识符 {bootmgr}\r\n",
     ""},
    {"replaces_an_emulated_tool", {"sc", "query", "DiagTrack"}, 0, "overridden\r\n", ""},
    {"applies_through_cmd",
     {"cmd", "/c", "bcdedit /enum"},
     0,
     "Windows 启动管理器\r\n标识符 {bootmgr}\r\n",
     ""},
};

class CommandOverride : public ::testing::TestWithParam<OverrideCase> {};

TEST_P(CommandOverride, answers_instead_of_the_program) {
    const OverrideCase& c = GetParam();
    // Each case gets its own machine, which lives only until the end of this statement.
    const Printed printed = run_decoded(*machine(kOverrides), c.argv);
    EXPECT_EQ(printed.exit_code, c.exit_code);
    EXPECT_EQ(printed.out, c.out);
    EXPECT_EQ(printed.err, c.err);
}

// Names each test after its label instead of its index, so a failure points to the row.
INSTANTIATE_TEST_SUITE_P(Sandbox, CommandOverride, ::testing::ValuesIn(kOverrideCases),
                         [](const auto& test) { return std::string(test.param.label); });

TEST(CommandOverrides, a_prefix_matches_whole_words_only) {
    // "sc query" must not capture "sc queryex", which the sandbox's sc answers with its usage.
    const Printed printed = run_decoded(*machine(kOverrides), {"sc", "queryex", "DiagTrack"});
    // The override would have given exit code 0, so this value shows that the emulated sc
    // answered. Matching by characters instead of words would take "sc query" as a prefix of "sc
    // queryex".
    EXPECT_EQ(printed.exit_code, 1639);
    EXPECT_NE(printed.out, "overridden\r\n");
}

// The same missing program fails in two ways. Run directly, it never starts, so the result holds
// an error and no exit code. Through cmd, the shell itself starts, so the result is an ordinary
// exit code of 9009 with a message on stderr.
TEST(CommandOverrides, missing_program_is_start_error_2) {
    const auto pc = machine(kOverrides);
    const auto ran = pc->commands().run({"dism", "/online", "/get-features"});
    EXPECT_EQ(error_code(ran), win_error::file_not_found);
    EXPECT_EQ(ran.error().text, "系统找不到指定的文件。");
    const Printed through_cmd = run_decoded(*pc, {"cmd", "/c", "dism /online"});
    EXPECT_EQ(through_cmd.exit_code, 9009);
    EXPECT_THAT(through_cmd.err, HasSubstr("不是内部或外部命令"));
}

TEST(CommandOverrides, hang_with_a_time_out_is_1460_after_the_time_out_on_the_virtual_clock) {
    const auto pc = machine(kOverrides);
    // Two clocks are read: the machine's virtual one, which must advance by the whole time-out,
    // and the real one, which must not. The override key "ping -n 30" matches although an address
    // follows it.
    const double before = pc->clock().steady_seconds();
    const auto started = std::chrono::steady_clock::now();
    const auto ran = pc->commands().run({"ping", "-n", "30", "127.0.0.1"}, {5s});
    EXPECT_EQ(error_code(ran), win_error::timeout);
    // Only virtual time is compared exactly; a real clock could not meet an equality check like
    // this.
    EXPECT_DOUBLE_EQ(pc->clock().steady_seconds() - before, 5.0);
    // Well under the 5 s of the time-out, with room for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_EQ(pc->journal().back()["timed_out"], true);
}

// A known Windows program without emulation does start: it ends with exit code 1 and a message in
// the profile's language that repeats the command line. Callers therefore see a failed command,
// not a start error.
TEST(UnemulatedPrograms, a_stock_windows_program_fails_and_says_so) {
    for (const char* language : {"zh-CN", "en-US"}) {
        const auto pc = machine(std::string(R"({"language": ")") + language + "\"}");
        const Printed printed = run_decoded(*pc, {"netsh", "int", "tcp", "show", "global"});
        EXPECT_EQ(printed.exit_code, 1);
        EXPECT_THAT(printed.err, HasSubstr(std::string(language) == "zh-CN" ? "沙盒尚未模拟此命令"
                                                                            : "does not simulate"));
        EXPECT_THAT(printed.err, HasSubstr("netsh int tcp show global"));
    }
}

// In contrast to netsh above, a name the machine does not know yields no process at all, and run
// and spawn must agree on the error.
TEST(UnemulatedPrograms, an_unknown_program_is_start_error_2) {
    const auto pc = machine("{}");
    EXPECT_EQ(error_code(pc->commands().run({"frobnicate.exe", "/now"})),
              win_error::file_not_found);
    EXPECT_EQ(error_code(pc->commands().spawn({"frobnicate.exe"})), win_error::file_not_found);
}

// Direct API calls journal only their change, while a command journals a "run" entry followed by
// what it changed. The two registry calls, four commands with one change each and the final
// terminate give 2 + 4 * 2 + 1 = 11 entries.
TEST(Journal, records_every_change_in_order_with_increasing_seq) {
    const auto pc = machine(R"({
        "services": {"SysMain": {"start": "auto", "running": true}},
        "tasks": {"\\Microsoft\\Windows\\Autochk\\Proxy": {"enabled": true}},
        "processes": [{"pid": 5120, "name": "explorer.exe"}, {"pid": 7020, "name": "steam.exe"}]
    })");
    auto key = pc->registry().create_key(Hive::current_user, "Software\\Pellucor", RegAccess::all);
    ASSERT_TRUE(succeeded(key));
    ASSERT_TRUE(succeeded((*key)->set_value("Seen", RegValue::dword(1))));
    run_decoded(*pc, {"sc", "config", "SysMain", "start=", "disabled"});
    run_decoded(*pc,
                {"schtasks", "/Change", "/TN", "\\Microsoft\\Windows\\Autochk\\Proxy", "/DISABLE"});
    // Ends pid 5120, the only explorer.exe in the profile; the next command starts the program
    // again, which gives the process.start entry.
    run_decoded(*pc, {"taskkill", "/F", "/IM", "explorer.exe"});
    run_decoded(*pc, {"cmd", "/c", "explorer.exe"});
    // Goes through the process interface and not taskkill, so no "run" entry comes before its
    // process.terminate.
    ASSERT_TRUE(succeeded(pc->processes().terminate(7020, 1s)));

    const std::vector<std::string> expected = {"reg.create_key",
                                               "reg.set_value",
                                               "run",
                                               "service.start_type",
                                               "run",
                                               "task.disable",
                                               "run",
                                               "process.terminate",
                                               "run",
                                               "process.start",
                                               "process.terminate"};
    const json journal = pc->journal();
    std::vector<std::string> ops;
    for (const json& entry : journal)
        ops.push_back(entry["op"].get<std::string>());
    EXPECT_EQ(ops, expected);
    // Starts at 1 because each entry is compared with the one before it. The numbers must rise
    // strictly, but gaps would be accepted.
    for (std::size_t i = 1; i < journal.size(); ++i) {
        EXPECT_GT(journal[i]["seq"].get<std::uint64_t>(),
                  journal[i - 1]["seq"].get<std::uint64_t>());
    }
    EXPECT_EQ(journal[1]["key"], "HKCU\\Software\\Pellucor");
    // The indexes below follow the expected list: 2 is the sc command, 3 its change, 7 the
    // taskkill victim and 10 the direct terminate. The run entry comes before the change it
    // caused, yet it already carries the exit code.
    EXPECT_EQ(journal[2]["command"], "sc config SysMain start= disabled");
    EXPECT_EQ(journal[2]["exit"], 0);
    EXPECT_EQ(journal[3]["start"], "disabled");
    EXPECT_EQ(journal[7]["pid"], 5120);
    EXPECT_EQ(journal[10]["name"], "steam.exe");
}

TEST(Concurrency, values_written_from_many_threads_all_land) {
    const auto pc = machine("{}");
    ASSERT_TRUE(succeeded(
        pc->registry().create_key(Hive::current_user, "Software\\Pellucor", RegAccess::all)));
    constexpr int kThreads = 8;
    constexpr int kValuesEach = 25;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing t. The machine
        // is captured by reference, which holds because the threads are joined before pc goes out
        // of scope.
        writers.emplace_back([&pc, t] {
            auto key = pc->registry().open_key(Hive::current_user, "Software\\Pellucor",
                                               RegAccess::set_value);
            // If the key could not be opened the thread writes nothing, and the shortfall appears
            // in the final count.
            for (int i = 0; i < kValuesEach && key; ++i) {
                (*key)->set_value("v" + std::to_string(t) + "_" + std::to_string(i),
                                  RegValue::dword(static_cast<std::uint32_t>(i)));
            }
        });
    }
    // All writers must be finished before counting, or the totals would depend on timing.
    for (std::thread& w : writers)
        w.join();

    auto key = pc->registry().open_key(Hive::current_user, "Software\\Pellucor", RegAccess::read);
    ASSERT_TRUE(succeeded(key));
    // Indexes are tried from 0 until one has no value, so count ends as the number of values.
    // Names such as v3_17 are unique per thread and step, so no write replaces another and 8 * 25
    // = 200 must remain.
    std::uint32_t count = 0;
    while ((*key)->enum_value(count))
        ++count;
    EXPECT_EQ(count, static_cast<std::uint32_t>(kThreads * kValuesEach));
    // The extra entry is the creation of the key; opening it adds none.
    EXPECT_EQ(pc->journal().size(), static_cast<std::size_t>(kThreads * kValuesEach + 1));
}

}  // namespace
}  // namespace pellucor::sandbox::testing
