#include "core/measure/latency_probe.h"

#include <chrono>

namespace pellucor::measure {

namespace {

using platform::ProcessorTimes;

json resolution_json(platform::Probe& probe) {
    const auto resolution = probe.timer_resolution();
    if (!resolution)
        return {{"error", resolution.error().text}};
    return {{"current_ms", resolution->current_ms},
            {"finest_ms", resolution->finest_ms},
            {"coarsest_ms", resolution->coarsest_ms}};
}

double percent(double part, double whole) {
    return whole > 0 ? 100.0 * part / whole : 0.0;
}

// Each processor's interrupt and deferred-call share of the time between the two readings, the
// whole machine's, and the busiest processor by the two together.
json interrupts_json(const platform::Result<std::vector<ProcessorTimes>>& start,
                     const platform::Result<std::vector<ProcessorTimes>>& end) {
    if (!start || !end)
        return {{"error", (!start ? start.error() : end.error()).text}};
    json processors = json::array();
    ProcessorTimes all;
    std::optional<std::size_t> busiest;
    double busiest_share = -1;
    for (std::size_t cpu = 0; cpu < std::min(start->size(), end->size()); ++cpu) {
        const ProcessorTimes& a = (*start)[cpu];
        const ProcessorTimes& b = (*end)[cpu];
        const double total = b.total_seconds - a.total_seconds;
        const double interrupt = b.interrupt_seconds - a.interrupt_seconds;
        const double deferred = b.deferred_seconds - a.deferred_seconds;
        json line = {{"processor", cpu},
                     {"interrupt_pct", percent(interrupt, total)},
                     {"deferred_pct", percent(deferred, total)}};
        if (a.interrupts && b.interrupts)
            line["interrupts"] = *b.interrupts - *a.interrupts;
        processors.push_back(line);
        all.total_seconds += total;
        all.interrupt_seconds += interrupt;
        all.deferred_seconds += deferred;
        if (percent(interrupt + deferred, total) > busiest_share) {
            busiest_share = percent(interrupt + deferred, total);
            busiest = cpu;
        }
    }
    return {{"interrupt_pct", percent(all.interrupt_seconds, all.total_seconds)},
            {"deferred_pct", percent(all.deferred_seconds, all.total_seconds)},
            {"busiest_processor", busiest ? json(*busiest) : json(nullptr)},
            {"busiest_pct", busiest ? json(busiest_share) : json(nullptr)},
            {"processors", processors}};
}

}  // namespace

json machine_facts(platform::Platform& platform) {
    const platform::OsVersion os = platform.environment().os_version();
    json facts = {{"system", os.system + " " + os.release + " (" + os.version + ")"},
                  {"host", platform.environment().host_name()}};
    if (const auto cores = platform.metrics().logical_cores())
        facts["logical_processors"] = *cores;
    if (const auto memory = platform.metrics().memory())
        facts["memory_bytes"] = memory->total;
    return facts;
}

ProbeOutcome run_latency_probe(platform::Platform& platform, int seconds, const std::string& label,
                               const Progress& progress) {
    if (seconds < kMinSeconds || seconds > kMaxSeconds) {
        return {std::nullopt, "测量时长应为 " + std::to_string(kMinSeconds) + " 到 " +
                                  std::to_string(kMaxSeconds) + " 秒"};
    }
    platform::Probe& probe = platform.probe();
    Measurement m;
    m.kind = Kind::latency;
    m.label = label;
    m.machine = machine_facts(platform);
    const auto start = probe.processor_times();
    auto waits = probe.timed_waits(std::chrono::seconds(seconds),
                                   std::chrono::duration<double, std::milli>(kWaitMs), progress);
    const auto end = probe.processor_times();
    if (!waits)
        return {std::nullopt, "无法测量唤醒延迟：" + waits.error().text};
    if (waits->cancelled)
        return {std::nullopt, kCancelledText, true};
    if (waits->late_us.empty())
        return {std::nullopt, "测量没有得到任何样本"};
    m.details = {{"measured", probe.measured_machine()},
                 {"seconds", seconds},
                 {"wait_ms", kWaitMs},
                 {"method", waits->method},
                 {"priority_raised", waits->priority_raised},
                 {"overhead_ns", waits->overhead_ns},
                 {"note", kMeasuresOnly},
                 {"timer_resolution", resolution_json(probe)},
                 {"interrupts", interrupts_json(start, end)}};
    set_samples(m, waits->late_us);
    return {m, ""};
}

}  // namespace pellucor::measure
