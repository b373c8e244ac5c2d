/*
 * Turns cumulative disk and network counters into rates by subtracting the previous reading kept
 * in the object. The constructor stores the first counters and the steady time, and read_snapshot
 * replaces them when it ends, so one caller's interval starts where the last caller's stopped.
 * Failed counters, frequency or load become 0, while a failed memory reading throws through
 * metric(). The sensor choice and the summary line keep no state.
 */
#include "core/diagnostics/hardware.h"

#include <algorithm>

#include "core/diagnostics/system.h"

namespace pellucor {

namespace {

// Drops the error, so a failed counter reading becomes an empty optional, which rate() turns into
// 0.
template <class T>
std::optional<T> optional_of(platform::Result<T> result) {
    return result ? std::optional<T>(*result) : std::nullopt;
}

// Bytes per second in MB/s from two counter readings; 0 when either is missing or the counter
// went backwards.
double rate(std::optional<std::uint64_t> before, std::optional<std::uint64_t> now, double elapsed) {
    if (!before || !now || *now < *before)
        return 0.0;
    // The guard above keeps this unsigned subtraction from wrapping. 5242880 bytes more after 2 s
    // give 2.5.
    return static_cast<double>(*now - *before) / elapsed / 1048576.0;
}

}  // namespace

LiveSnapshot::LiveSnapshot(platform::Platform& platform)
    : platform_(platform),
      disk_(optional_of(platform.metrics().disk_counters())),
      net_(optional_of(platform.metrics().net_counters())),
      time_(platform.clock().steady_seconds()) {}

Snapshot LiveSnapshot::read_snapshot() {
    auto& metrics = platform_.metrics();
    // Held until the return, so two callers cannot subtract from the same stored reading or mix
    // their updates.
    std::lock_guard lock(mutex_);
    const double now = platform_.clock().steady_seconds();
    // The floor avoids dividing by zero when two calls see the same clock value.
    const double elapsed = std::max(now - time_, 0.001);
    const auto freq = metrics.cpu_freq_mhz();
    // May throw; disk_, net_ and time_ are still untouched here, so the next call measures from
    // the older reading.
    const platform::MemoryInfo memory = metric(metrics.memory());
    const auto disk = optional_of(metrics.disk_counters());
    const auto net = optional_of(metrics.net_counters());

    Snapshot s;
    s.timestamp = unix_now();
    const auto load = metrics.cpu_percent();
    s.cpu_percent = load ? *load : 0.0;
    s.cpu_freq_mhz = freq ? *freq : 0.0;
    s.cpu_temp_c = cpu_temperature(metrics.temperatures());
    s.ram_used_gb = static_cast<double>(memory.used) / 1073741824.0;
    s.ram_total_gb = static_cast<double>(memory.total) / 1073741824.0;
    s.ram_percent =
        memory.total == 0 ? 0.0 : static_cast<double>(memory.used) / memory.total * 100.0;
    auto field = [](const auto& counters, auto member) {
        return counters ? std::optional<std::uint64_t>((*counters).*member) : std::nullopt;
    };
    using platform::DiskCounters;
    using platform::NetCounters;
    s.disk_read_mb_s = rate(field(disk_, &DiskCounters::read_bytes),
                            field(disk, &DiskCounters::read_bytes), elapsed);
    s.disk_write_mb_s = rate(field(disk_, &DiskCounters::write_bytes),
                             field(disk, &DiskCounters::write_bytes), elapsed);
    s.net_sent_mb_s =
        rate(field(net_, &NetCounters::bytes_sent), field(net, &NetCounters::bytes_sent), elapsed);
    s.net_recv_mb_s =
        rate(field(net_, &NetCounters::bytes_recv), field(net, &NetCounters::bytes_recv), elapsed);
    // A failed reading is stored as empty too, so its rates are 0 in this call and the next, and
    // resume once two readings in a row succeed.
    disk_ = disk;
    net_ = net;
    time_ = now;
    return s;
}

std::optional<double> cpu_temperature(const std::vector<platform::SensorGroup>& groups) {
    // Names are the outer loop, so their order decides: "coretemp" wins even when "acpitz" comes
    // earlier in groups.
    for (const char* preferred : {"coretemp", "cpu_thermal", "acpitz", "k10temp"}) {
        for (const platform::SensorGroup& g : groups) {
            if (g.name == preferred && !g.celsius.empty())
                return g.celsius.front();
        }
    }
    if (!groups.empty() && !groups.front().celsius.empty())
        return groups.front().celsius.front();
    return std::nullopt;
}

std::string system_summary(platform::Platform& platform) {
    const platform::OsVersion os = platform.environment().os_version();
    const std::string processor = processor_identifier(platform);
    const auto logical = platform.metrics().logical_cores();
    const auto physical = platform.metrics().physical_cores();
    const int threads = logical ? *logical : 0;
    // An unknown physical count borrows the logical one: 16 logical alone gives "16C/16T", and
    // neither gives "0C/0T".
    const int cores = physical ? *physical : threads;
    return os.system + " " + os.release + " · " + (processor.empty() ? "CPU" : processor) + " · " +
           std::to_string(cores) + "C/" + std::to_string(threads) + "T";
}

}  // namespace pellucor
