// A text file's change kept as the lines that came and went: writing a state back puts in or
// takes out exactly those lines, keeps every other line (those added later included) and gives
// the file's own bytes back when nothing else changed; what lines cannot say is refused.
#include "core/journal/text_lines.h"

#include <gtest/gtest.h>

namespace pellucor::journal {
namespace {

constexpr const char* kHosts = "127.0.0.1 localhost\r\n";
constexpr const char* kBlock = "\r\n# block\r\n0.0.0.0 a.example\r\n0.0.0.0 b.example\r\n";

struct Case {
    const char* name;
    std::string before;
    std::string after;
    std::string live;   // the file when the state is written
    bool write_before;  // the undo's state (else the re-apply's)
    std::string expected;
};

TEST(TextLines, writing_a_state_moves_only_its_own_lines) {
    const std::string with_block = std::string(kHosts) + kBlock;
    const std::vector<Case> cases = {
        {"undo_keeps_a_line_added_after_the_block", kHosts, with_block,
         with_block + "10.0.0.5 nas\r\n", true, std::string(kHosts) + "10.0.0.5 nas\r\n"},
        {"undo_gives_back_a_file_without_a_final_line_break", "127.0.0.1 localhost",
         "127.0.0.1 localhost" + std::string(kBlock), "127.0.0.1 localhost" + std::string(kBlock),
         true, "127.0.0.1 localhost"},
        {"reapply_puts_a_lost_line_back_in_its_place_and_keeps_later_ones", kHosts, with_block,
         std::string(kHosts) + "\r\n# block\r\n0.0.0.0 b.example\r\n10.0.0.5 nas\r\n", false,
         with_block + "10.0.0.5 nas\r\n"},
        {"undo_puts_a_removed_line_back_after_its_neighbour", "a\r\nb\r\nc\r\n", "a\r\nc\r\n",
         "a\r\nc\r\nd\r\n", true, "a\r\nb\r\nc\r\nd\r\n"},
        {"reapply_of_a_removal_keeps_other_lines", "a\nb\nc\n", "a\nc\n", "a\nb\nc\nd\n", false,
         "a\nc\nd\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto states = line_states(c.before, c.after);
        ASSERT_TRUE(states.has_value());
        EXPECT_EQ(with_line_state(c.after, states->first), c.before);
        EXPECT_EQ(with_line_state(c.before, states->second), c.after);
        EXPECT_EQ(with_line_state(c.live, c.write_before ? states->first : states->second),
                  c.expected);
    }
}

TEST(TextLines, changes_lines_cannot_say_are_refused) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string("a\0b", 3), std::string("a\0c", 3)},  // binary
        {"a\nb\n", "b\na\n"},                              // only moved
        {"a\n", "a\na\n"},                                 // only repeated
        {"a\n", "a\r\n"},                                  // only the line break
    };
    for (const auto& [before, after] : cases)
        EXPECT_FALSE(line_states(before, after).has_value()) << after;
}

TEST(TextLines, the_state_of_a_file_is_which_recorded_lines_it_holds) {
    const auto states = line_states(kHosts, std::string(kHosts) + kBlock);
    ASSERT_TRUE(states.has_value());
    const json live = line_state_in(std::string(kHosts) + "0.0.0.0 a.example\r\n", states->second);
    EXPECT_FALSE(same_line_state(live, states->first));
    EXPECT_FALSE(same_line_state(live, states->second));
    EXPECT_EQ(line_state_text(live), "含所记录的 1/3 行");
    EXPECT_TRUE(same_line_state(
        line_state_in(std::string(kHosts) + kBlock + "x\r\n", states->second), states->second));
}

}  // namespace
}  // namespace pellucor::journal
