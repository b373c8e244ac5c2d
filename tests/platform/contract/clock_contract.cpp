// Steady time: it never runs backwards and a sleep moves it on by at least its length.
#include <chrono>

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

}  // namespace
}  // namespace pellucor::contract
