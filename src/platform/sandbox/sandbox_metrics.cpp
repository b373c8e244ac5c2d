/*
 * Answers metric queries from the profile's figures first and falls back to the host's live ones.
 * `fixed` looks a key up under the core's read access and gives back an error, a null or the
 * figure; `figure` turns that into the typed result, using the `from_json` overloads to read
 * structures. Memory, drive usage and temperatures do not fit that pattern and interpret the
 * outcome of `fixed` themselves. Nothing is cached here, so each query consults the machine state
 * again.
 */
#include "platform/sandbox/sandbox_metrics.h"

// How a profile's "metrics" section writes the figures it fixes.
namespace pellucor::platform {

// The JSON library finds these overloads by argument-dependent lookup, so they must stay in the
// namespace of the types they fill. `mount` is required and its absence throws; {"mount": "D:\\"}
// alone gives an NTFS drive with "rw,fixed".
void from_json(const nlohmann::ordered_json& j, DriveInfo& d) {
    d = {j.at("mount").get<std::string>(), j.value("fstype", "NTFS"),
         j.value("options", "rw,fixed")};
}
// A counter left out reads as zero, not as the host's count: fixing only `read_bytes` reports
// nothing written.
void from_json(const nlohmann::ordered_json& j, DiskCounters& c) {
    c = {j.value("read_bytes", std::uint64_t{0}), j.value("write_bytes", std::uint64_t{0})};
}
void from_json(const nlohmann::ordered_json& j, NetCounters& c) {
    c = {j.value("bytes_sent", std::uint64_t{0}), j.value("bytes_recv", std::uint64_t{0}),
         j.value("packets_sent", std::uint64_t{0}), j.value("packets_recv", std::uint64_t{0})};
}
void from_json(const nlohmann::ordered_json& j, NetInterface& i) {
    i.name = j.at("name").get<std::string>();
    i.ipv4 = j.value("ipv4", std::vector<std::string>{});
    i.ipv6 = j.value("ipv6", std::vector<std::string>{});
    i.mac = j.value("mac", "");
    // Without "up" the field keeps whatever default the structure gives it.
    if (j.contains("up"))
        i.up = j["up"].get<bool>();
    i.speed_mbps = j.value("speed_mbps", std::uint64_t{0});
}

}  // namespace pellucor::platform

namespace pellucor::sandbox {

using json = nlohmann::ordered_json;
using platform::Result;
using platform::Status;
namespace win_error = platform::win_error;

// Null stands for "not fixed", so a key written as null in the profile behaves like a missing one.
Result<json> SandboxMetrics::fixed(const char* key) const {
    return core_.read([&](const MachineState& m) -> Result<json> {
        const json& figures = m.extras.contains("metrics") ? m.extras["metrics"] : json::object();
        const json& unavailable = figures.value("unavailable", json::array());
        // Checked before the value, so a key that is both listed as unavailable and given a figure
        // still fails.
        if (std::find(unavailable.begin(), unavailable.end(), key) != unavailable.end())
            return core_.error(win_error::not_supported);
        return figures.contains(key) ? figures[key] : json(nullptr);
    });
}

namespace {

// The fixed figure when the profile gives one, else the host's.
template <class T, class Host>
Result<T> figure(const Result<json>& fixed, Host host) {
    // `host` is a callable so that the live figure is measured only when it is needed, never for a
    // fixed or unavailable one. A fixed value of the wrong JSON type makes `get` throw.
    if (!fixed)
        return fixed.error();
    if (fixed->is_null())
        return host();
    return fixed->get<T>();
}

}  // namespace

Result<double> SandboxMetrics::cpu_percent() {
    return figure<double>(fixed("cpu_percent"), [&] { return host_.cpu_percent(); });
}
Result<double> SandboxMetrics::cpu_freq_mhz() {
    return figure<double>(fixed("cpu_freq_mhz"), [&] { return host_.cpu_freq_mhz(); });
}
Result<int> SandboxMetrics::physical_cores() {
    return figure<int>(fixed("physical_cores"), [&] { return host_.physical_cores(); });
}
Result<int> SandboxMetrics::logical_cores() {
    return figure<int>(fixed("logical_cores"), [&] { return host_.logical_cores(); });
}
Result<int> SandboxMetrics::socket_count() {
    return figure<int>(fixed("socket_count"), [&] { return host_.socket_count(); });
}
Result<double> SandboxMetrics::boot_time() {
    return figure<double>(fixed("boot_time"), [&] { return host_.boot_time(); });
}

// Total and available can be fixed separately, so the result may mix profile and host. If either
// is unavailable the whole query fails, and the host's own result, errors included, is passed on
// only when neither is fixed.
Result<platform::MemoryInfo> SandboxMetrics::memory() {
    const auto total = fixed("memory_total");
    if (!total)
        return total.error();
    const auto available = fixed("memory_available");
    if (!available)
        return available.error();
    auto live = host_.memory();
    if (total->is_null() && available->is_null())
        return live;
    // When the host cannot answer, the figures start from zero; the `info.total > 0` test below
    // then avoids a division by zero.
    platform::MemoryInfo info = live ? *live : platform::MemoryInfo{};
    if (!total->is_null()) {
        const auto size = total->get<std::uint64_t>();
        // The host's share in use carries over to the profile's size: the figure still moves
        // and never says more is free than the machine has.
        if (available->is_null() && info.total > 0) {
            // For example, a host with 4 of 16 GiB available has a share of 0.25, so a profile
            // total of 8 GiB yields 2 GiB available. The host's total must still be in `info`
            // here, which is why it is overwritten only afterwards.
            const double free_share =
                static_cast<double>(info.available) / static_cast<double>(info.total);
            info.available = static_cast<std::uint64_t>(free_share * static_cast<double>(size));
        }
        info.total = size;
    }
    if (!available->is_null())
        info.available = available->get<std::uint64_t>();
    // Keeps the unsigned subtraction below from wrapping: 12 GiB available on an 8 GiB machine
    // becomes 8, with 0 used.
    info.available = std::min(info.available, info.total);
    info.used = info.total - info.available;
    return info;
}

Result<std::vector<platform::DriveInfo>> SandboxMetrics::drives() {
    return figure<std::vector<platform::DriveInfo>>(fixed("drives"),
                                                    [&] { return host_.drives(); });
}

// Reads the same "drives" list that `drives` reports. Once the profile has that list the host is
// no longer asked, so a mount outside it is an unknown path even if the host has such a drive.
Result<platform::DriveUsage> SandboxMetrics::drive_usage(const std::string& mount) {
    auto given = fixed("drives");
    if (!given)
        return given.error();
    if (given->is_null())
        return host_.drive_usage(mount);
    for (const json& drive : *given) {
        if (!same_name(drive.value("mount", ""), mount))
            continue;
        if (!drive.value("ready", true))
            return core_.error(21);  // ERROR_NOT_READY
        const auto total = drive.value("total", std::uint64_t{0});
        // Free space is capped at the total so that the used figure cannot go below zero; an entry
        // without sizes reports zero for all three.
        const auto free = std::min(drive.value("free", std::uint64_t{0}), total);
        return platform::DriveUsage{total, total - free, free};
    }
    return core_.error(win_error::path_not_found);
}

Result<platform::DiskCounters> SandboxMetrics::disk_counters() {
    return figure<platform::DiskCounters>(fixed("disk_counters"),
                                          [&] { return host_.disk_counters(); });
}

Result<platform::NetCounters> SandboxMetrics::net_counters() {
    return figure<platform::NetCounters>(fixed("net_counters"),
                                         [&] { return host_.net_counters(); });
}

Result<std::vector<platform::NetInterface>> SandboxMetrics::interfaces() {
    return figure<std::vector<platform::NetInterface>>(fixed("interfaces"),
                                                       [&] { return host_.interfaces(); });
}

// The return type carries no error, so an unavailable figure becomes an empty list. A fixed one is
// an object mapping a group name to its array of readings.
std::vector<platform::SensorGroup> SandboxMetrics::temperatures() {
    auto given = fixed("temperatures");
    if (!given)
        return {};
    if (given->is_null())
        return host_.temperatures();
    std::vector<platform::SensorGroup> groups;
    for (const auto& [name, readings] : given->items())
        groups.push_back({name, readings.get<std::vector<double>>()});
    return groups;
}

}  // namespace pellucor::sandbox
