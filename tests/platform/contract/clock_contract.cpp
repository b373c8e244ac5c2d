// Steady time: it never runs backwards and a sleep moves it on by at least its length; the
// zone's offset at a moment.
#include <chrono>
#include <cstdint>

#include "contract_test.h"

namespace pellucor::contract {
namespace {

using ClockContract = ContractTest;

TEST_F(ClockContract, sleep_moves_steady_time_on_by_its_length) {
    auto& clock = pc().clock();
    const double before = clock.steady_seconds();
    clock.sleep_for(std::chrono::milliseconds(50));
    const double after = clock.steady_seconds();
    EXPECT_GE(after - before, 0.05 - 1e-9);
}

// The zone's offset for a given moment: now it is the offset of now, and for any moment it is a
// real zone's (whole quarters of an hour, from UTC-12 to UTC+14).
TEST_F(ClockContract, the_offset_at_a_moment_is_a_zones_and_now_the_current_one) {
    auto& clock = pc().clock();
    EXPECT_EQ(clock.local_utc_offset_minutes_at(clock.unix_time_seconds()),
              clock.local_utc_offset_minutes());
    for (const std::int64_t moment : {std::int64_t{0}, std::int64_t{1681488000},
                                      std::int64_t{1689336000}, std::int64_t{4102444800}}) {
        const int offset = clock.local_utc_offset_minutes_at(moment);
        EXPECT_EQ(offset % 15, 0) << moment;
        EXPECT_GE(offset, -12 * 60) << moment;
        EXPECT_LE(offset, 14 * 60) << moment;
    }
}

}  // namespace
}  // namespace pellucor::contract
