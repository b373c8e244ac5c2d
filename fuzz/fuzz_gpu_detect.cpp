// The display adapters as CIM prints them in JSON (one object or a list) and nvidia-smi's
// answer, read by the GPU detection.
#include "core/diagnostics/gpu_driver_detect.h"
#include "fuzz/fuzz_support.h"

using namespace pellucor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& machine = fuzz::echo_platform(data, size);
    const auto gpus = enumerate_gpus(machine);
    (void)primary_gpu(machine, gpus);
    (void)detected_model_summary(machine, gpus);
    const std::string text = fuzz::as_text(data, size);
    (void)parse_pci_ids(text);
    (void)windows_to_nvidia_version(text);
    (void)_format_driver_date(text, machine.clock());
    (void)extract_model_hint(text);
    return 0;
}
