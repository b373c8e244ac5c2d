// The online hosts block list is outside input: whatever the server sends, only plain
// "address name" block lines may reach the hosts file.
#include "core/shell/settings.h"
#include "core/text.h"
#include "core/tweaks/privacy_optimize.h"
#include "fuzz/fuzz_support.h"

using namespace pellucor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& machine = fuzz::echo_platform(data, size);
    const std::string hosts = "C:\\Windows\\System32\\drivers\\etc\\hosts";
    (void)machine.files().create_folders("C:\\Windows\\System32\\drivers\\etc");
    (void)machine.files().write_file(hosts, "127.0.0.1 localhost\r\n");
    HostsBlockSettings settings;
    settings.server = "https://lists.example";
    (void)disable_adobe_telemetry(machine, settings);
    const auto written = machine.files().read_file(hosts);
    if (!written)
        return 0;
    for (std::string_view line : {std::string_view(*written)}) {
        std::size_t start = 0;
        while (start < line.size()) {
            std::size_t end = line.find('\n', start);
            if (end == std::string_view::npos)
                end = line.size();
            std::string one = text::trimmed(line.substr(start, end - start));
            start = end + 1;
            if (one.empty() || one.starts_with('#') || one == "127.0.0.1 localhost")
                continue;
            const std::size_t blank = one.find(' ');
            const std::string address = one.substr(0, blank);
            if (blank == std::string::npos || (address != "0.0.0.0" && address != "127.0.0.1") ||
                !core::is_host_name(one.substr(blank + 1)))
                __builtin_trap();  // something other than a block line reached the hosts file
        }
    }
    return 0;
}
