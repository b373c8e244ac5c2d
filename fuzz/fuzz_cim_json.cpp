// CIM answers in JSON (one object or a list) read by the tweaks: the display adapters of the
// GPU tweaks and the USB hubs' power settings of the power-saving tweak.
#include "core/power/power_optimize.h"
#include "core/tweaks/gpu_optimize.h"
#include "fuzz/fuzz_support.h"

using namespace pellucor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& machine = fuzz::echo_platform(data, size);
    (void)gpu_optimize::query_gpus(machine);
    (void)gpu_optimize::enumerate_gpus(machine);
    (void)gpu_optimize::gpu_detection_summary(machine);
    (void)gpu_optimize::optimize_nvidia_disable_dynamic_pstate(machine);
    (void)disable_usb_power_saving(machine);
    return 0;
}
