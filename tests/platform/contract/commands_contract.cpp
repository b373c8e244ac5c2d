// Hidden children with captured output: exit codes, separate streams, quoting, start failures
// and the time-out.
#include <chrono>
#include <string>
#include <vector>

#include "contract_test.h"

namespace pellucor::contract {
namespace {

using namespace std::chrono_literals;

struct CommandCase {
    const char* label;
    std::vector<std::string> argv;
    int exit_code;
    std::string out;
    std::string err;
};

const CommandCase kCommandCases[] = {
    {"echo_prints_a_line", {"cmd", "/c", "echo", "hello"}, 0, "hello\r\n", ""},
    {"exit_code_passes_through", {"cmd", "/c", "exit", "5"}, 5, "", ""},
    // The blank makes the argument quoted on the command line; cmd's echo prints it as it came.
    {"argument_with_blank_stays_one", {"cmd", "/c", "echo", "a b"}, 0, "\"a b\"\r\n", ""},
    {"stderr_is_captured_apart", {"cmd", "/c", "echo oops 1>&2"}, 0, "", "oops \r\n"},
};

class CommandRuns : public ContractTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandRuns, exit_code_and_both_streams_are_reported) {
    const CommandCase& c = GetParam();
    const platform::CommandOutput output = must(pc().commands().run(c.argv), "run");
    EXPECT_EQ(output.exit_code, c.exit_code);
    EXPECT_EQ(output.out, c.out);
    EXPECT_EQ(output.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(Contract, CommandRuns, ::testing::ValuesIn(kCommandCases),
                         [](const auto& test) { return std::string(test.param.label); });

using CommandsContract = ContractTest;

TEST_F(CommandsContract, missing_program_is_start_error_2_with_text) {
    const auto result = pc().commands().run({"pellucor-no-such-program", "/?"});
    ASSERT_EQ(error_code(result), platform::win_error::file_not_found);
    EXPECT_FALSE(result.error().text.empty());
    EXPECT_EQ(error_code(pc().commands().spawn({"pellucor-no-such-program"})),
              platform::win_error::file_not_found);
}

TEST_F(CommandsContract, child_that_ends_in_time_is_not_affected_by_the_time_out) {
    const auto output = must(pc().commands().run({"cmd", "/c", "echo", "quick"}, {60s}), "run");
    EXPECT_EQ(output.exit_code, 0);
    EXPECT_EQ(output.out, "quick\r\n");
}

TEST_F(CommandsContract, child_that_outlives_the_time_out_is_killed_with_1460) {
    const auto started = std::chrono::steady_clock::now();
    const auto result = pc().commands().run(backend_.hang_command, {300ms});
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(error_code(result), platform::win_error::timeout);
    EXPECT_FALSE(result.error().text.empty());
    // The hang command runs far longer than this unless the time-out ended it.
    EXPECT_LT(waited, 8s);
}

}  // namespace
}  // namespace pellucor::contract
