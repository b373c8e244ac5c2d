// The event log query's output: the bytes PowerShell prints (UTF-8, with or without a byte-order
// mark, or the ANSI code page) and the JSON rows in them, read by the security page's query.
#include "core/diagnostics/system_log.h"
#include "fuzz/fuzz_support.h"

using namespace pellucor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& machine = fuzz::echo_platform(data, size);
    const std::string bytes = fuzz::as_text(data, size);
    (void)parse_log_rows(bytes);
    (void)parse_log_rows(decode_script_output(machine, bytes));
    for (const SystemLogSource& source : SYSTEM_LOG_SOURCES) {
        const SystemLogResponse response = fetch_system_logs(machine, std::string(source.id));
        if (response.ok != response.items.has_value())
            __builtin_trap();  // an answer is either entries or a failure, never both
    }
    return 0;
}
