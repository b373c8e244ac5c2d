// The memory trim: every process it may open is trimmed, redundant background programs end.
#include "core/cleanup/memory_trim.h"

#include <gtest/gtest.h>

#include "core/bridge/features_api.h"
#include "support/sandbox_fixture.h"

namespace pellucor {
namespace {

using json = nlohmann::ordered_json;

// The table covers the ways a process can answer: 200 cannot be opened, 400 survives being told to
// end, and 300 and 301 carry one name in two spellings, so a match that minded case would miss one
// of them.
constexpr const char* kProcesses = R"({"processes": [
    {"pid": 4, "name": "System", "rss": 1000},
    {"pid": 100, "name": "explorer.exe", "rss": 5000},
    {"pid": 200, "name": "MsMpEng.exe", "rss": 9000, "protected": true},
    {"pid": 300, "name": "yourphone.EXE", "rss": 100},
    {"pid": 301, "name": "YourPhone.exe", "rss": 100},
    {"pid": 400, "name": "GameBar.exe", "rss": 100, "ignores_termination": true},
    {"pid": 500, "name": "Cortana.exe", "rss": 100}]})";

TEST(MemoryTrim, trims_what_it_may_open_and_ends_redundant_programs) {
    auto pc = testing::make_sandbox(kProcesses);
    const core::MemoryCleanResult r = core::deep_memory_clean(*pc, true);
    EXPECT_EQ(r.trimmed_processes, 6u);  // all but the protected one
    EXPECT_EQ(r.terminated_processes, 3u);
    // The trim line comes first, then one line for each program that ended, in table order and
    // with the name as the process spells it. GameBar.exe outlives the call, so it gets no line,
    // yet ok() still holds below.
    const std::vector<std::string> expected = {
        "已压缩 6 个进程工作集，释放闲置内存", "已结束冗余后台：yourphone.EXE",
        "已结束冗余后台：YourPhone.exe", "已结束冗余后台：Cortana.exe"};
    EXPECT_EQ(r.messages, expected);
    EXPECT_TRUE(r.ok());
    const auto left = pc->machine().processes;
    ASSERT_EQ(left.size(), 4u);  // System, explorer, the protected one, GameBar that ignored it
    // Index 1 is explorer.exe, whose 5000 falls to 500 when trimmed; index 2 is the protected
    // process, still at its 9000.
    EXPECT_EQ(left[1].rss, 500u);
    EXPECT_EQ(left[2].rss, 9000u);
}

TEST(MemoryTrim, without_termination_only_the_trim_line_is_said) {
    auto pc = testing::make_sandbox(kProcesses);
    std::vector<std::string> progress;
    const auto r = core::deep_memory_clean(
        *pc, false, [&](bool, const std::string& line) { progress.push_back(line); });
    EXPECT_EQ(r.messages.size(), 1u);
    // The callback gets the same lines as the result, in the same order, so a line added to one
    // must also reach the other.
    EXPECT_EQ(progress, r.messages);
    EXPECT_EQ(r.terminated_processes, 0u);
    EXPECT_EQ(pc->machine().processes.size(), 7u);
}

TEST(MemoryTrim, the_bridge_reports_counts_and_lines) {
    auto pc = testing::make_sandbox(kProcesses);
    const json r = call(*pc, "api_memory_clean", {{"confirm", true}, {"terminate", false}});
    EXPECT_EQ(r, json({{"ok", true},
                       {"messages", {"已压缩 6 个进程工作集，释放闲置内存"}},
                       {"errors", json::array()},
                       {"trimmed", 6},
                       {"terminated", 0}}));
}

}  // namespace
}  // namespace pellucor
