// The installation settings file: any text is either refused with a line number or parsed
// into settings that survive being written back and read again.
#include "core/bridge/features_api.h"
#include "core/shell/settings.h"
#include "core/shell/startup_password.h"
#include "fuzz/fuzz_support.h"

using namespace pellucor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto doc = core::IniDocument::parse(fuzz::as_text(data, size), &error);
    if (!error.empty())
        return 0;
    (void)core::homepage(doc);
    (void)core::hosts_block_list_server(doc);
    (void)core::adobe_telemetry_hosts(doc);
    (void)bridge_settings(doc);
    std::string again_error;
    const auto again = core::IniDocument::parse(doc.to_text(), &again_error);
    if (!again_error.empty() || again.to_text() != doc.to_text())
        __builtin_trap();  // what the program writes it must read back
    return 0;
}
