// Live figures: loads within 0..100 measured without waiting, memory and drive sizes that add
// up, a boot time in the past, and a process list that can be read twice.
#include <algorithm>
#include <chrono>
#include <ctime>

#include "contract_test.h"

namespace pellucor::contract {
namespace {

using MetricsContract = ContractTest;

TEST_F(MetricsContract, cpu_load_is_a_share_since_the_previous_reading) {
    auto& metrics = pc().metrics();
    // The first reading measures from boot: a running machine has had some load since then.
    const auto first = must(metrics.cpu_percent(), "first reading");
    EXPECT_GT(first, 0.0);
    EXPECT_LE(first, 100.0);
    // The quickest of three readings: one reading can be held up by a busy machine's scheduler,
    // while a reading that sampled would wait its interval every time.
    auto quickest = std::chrono::steady_clock::duration::max();
    for (int reading = 0; reading < 3; ++reading) {
        const auto started = std::chrono::steady_clock::now();
        const auto later = must(metrics.cpu_percent(), "later reading");
        quickest = std::min(quickest, std::chrono::steady_clock::now() - started);
        EXPECT_GE(later, 0.0);
        EXPECT_LE(later, 100.0);
    }
    EXPECT_LT(quickest, std::chrono::milliseconds(200))
        << "a reading never waits for a sampling interval";
    EXPECT_GE(must(metrics.logical_cores(), "logical cores"), 1);
    EXPECT_GE(must(metrics.cpu_freq_mhz(), "clock"), 0.0);
}

TEST_F(MetricsContract, memory_and_the_system_drive_add_up) {
    const auto memory = must(pc().metrics().memory(), "memory");
    EXPECT_GT(memory.total, memory.available);
    EXPECT_GT(memory.available, 0u);
    EXPECT_EQ(memory.used, memory.total - memory.available);

    const auto drives = must(pc().metrics().drives(), "drives");
    const auto c = std::find_if(drives.begin(), drives.end(),
                                [](const auto& d) { return upper_ascii(d.mount) == "C:\\"; });
    ASSERT_NE(c, drives.end());
    EXPECT_NE(c->options.find("fixed"), std::string::npos) << c->options;
    const auto usage = must(pc().metrics().drive_usage(c->mount), "usage of C:");
    EXPECT_GT(usage.total, 0u);
    EXPECT_LE(usage.free, usage.total);
    EXPECT_LE(usage.used, usage.total);
    EXPECT_FALSE(pc().metrics().drive_usage("Q:\\"));
}

TEST_F(MetricsContract, boot_time_is_in_the_past_and_counters_read) {
    const double boot = must(pc().metrics().boot_time(), "boot time");
    EXPECT_GT(boot, 946684800.0);  // after 2000-01-01
    EXPECT_LT(boot, static_cast<double>(std::time(nullptr)) + 1.0);
    EXPECT_TRUE(succeeded(pc().metrics().net_counters()));
    EXPECT_TRUE(succeeded(pc().metrics().interfaces()));
    EXPECT_GE(must(pc().metrics().socket_count(), "sockets"), 0);
}

TEST_F(MetricsContract, processes_list_twice_with_shares_never_negative) {
    must(pc().processes().list(), "first listing");
    for (const auto& p : must(pc().processes().list(), "second listing"))
        EXPECT_GE(p.cpu_percent, 0.0) << p.name;
}

}  // namespace
}  // namespace pellucor::contract
