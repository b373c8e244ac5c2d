// The latency probe measures for real: a timer resolution in a plausible range, thousands of
// timed 1 ms waits in two seconds with their lateness recorded, interrupt figures that only
// grow, and a session the caller can end early.
#include <algorithm>
#include <chrono>

#include "contract_test.h"

namespace pellucor::contract {
namespace {

using ProbeContract = ContractTest;
using std::chrono::milliseconds;

TEST_F(ProbeContract, timer_resolution_is_ordered_and_plausible) {
    const auto resolution = must(pc().probe().timer_resolution(), "timer resolution");
    EXPECT_GT(resolution.finest_ms, 0.0);
    EXPECT_LE(resolution.finest_ms, resolution.current_ms);
    EXPECT_LE(resolution.current_ms, resolution.coarsest_ms);
    EXPECT_LE(resolution.coarsest_ms, 100.0) << "no system ticks slower than 10 times a second";
}

TEST_F(ProbeContract, two_seconds_of_waits_give_thousands_of_samples) {
    double last_progress = -1;
    const auto samples = must(pc().probe().timed_waits(std::chrono::seconds(2), milliseconds(1),
                                                       [&](double done) {
                                                           EXPECT_GE(done, last_progress);
                                                           last_progress = done;
                                                           return true;
                                                       }),
                              "timed waits");
    EXPECT_FALSE(samples.cancelled);
    EXPECT_FALSE(samples.method.empty());
    // A 1 ms wait that wakes within a few ms gives several hundred a second even on a busy
    // machine (about a thousand idle); Sleep(1) on a 15.6 ms tick would give 128 a second, and
    // fail here.
    EXPECT_GT(samples.late_us.size(), 600u);
    EXPECT_LT(samples.late_us.size(), 2100u) << "a wait never ends before it is due";
    EXPECT_TRUE(std::all_of(samples.late_us.begin(), samples.late_us.end(),
                            [](double late) { return late >= 0 && late < 2e6; }));
    EXPECT_GT(samples.overhead_ns, 0.0);
    EXPECT_LT(samples.overhead_ns, 100000.0);
    EXPECT_GE(last_progress, 0.5);
}

TEST_F(ProbeContract, a_session_ends_when_the_caller_says_so) {
    const auto started = std::chrono::steady_clock::now();
    const auto samples = must(pc().probe().timed_waits(std::chrono::seconds(30), milliseconds(1),
                                                       [](double) { return false; }),
                              "timed waits");
    EXPECT_TRUE(samples.cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(ProbeContract, processor_times_grow_and_hold_their_parts) {
    const auto first = must(pc().probe().processor_times(), "first reading");
    ASSERT_FALSE(first.empty());
    pc().probe().timed_waits(milliseconds(200), milliseconds(1), {});
    const auto second = must(pc().probe().processor_times(), "second reading");
    ASSERT_EQ(second.size(), first.size());
    for (std::size_t cpu = 0; cpu < first.size(); ++cpu) {
        EXPECT_GE(second[cpu].total_seconds, first[cpu].total_seconds) << cpu;
        EXPECT_GE(second[cpu].interrupt_seconds, first[cpu].interrupt_seconds) << cpu;
        EXPECT_LE(second[cpu].interrupt_seconds + second[cpu].deferred_seconds,
                  second[cpu].total_seconds + 1e-6)
            << cpu;
    }
    EXPECT_FALSE(pc().probe().measured_machine().empty());
}

}  // namespace
}  // namespace pellucor::contract
