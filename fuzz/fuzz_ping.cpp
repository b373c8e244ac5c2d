// The output of ping, in any language and any state of damage.
#include "core/diagnostics/network.h"
#include "fuzz/fuzz_support.h"

using namespace pellucor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)parse_ping_latency(fuzz::as_text(data, size));
    (void)ping_host(fuzz::echo_platform(data, size), "example.com", 1);
    return 0;
}
