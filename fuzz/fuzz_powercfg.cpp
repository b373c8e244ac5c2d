// What powercfg prints for /list, /getactivescheme and /q, read by the power plan engine.
#include "core/power/power_optimize.h"
#include "fuzz/fuzz_support.h"

using namespace pellucor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& machine = fuzz::echo_platform(data, size);
    (void)get_active_power_plan_name(machine);
    for (const auto& plan : POWER_PLAN_CATALOG())
        (void)plan_status_text(machine, plan.guid);
    return 0;
}
