/*
 * Measures how punctually the machine wakes a waiting thread, and gathers the clock and interrupt
 * figures that help explain delays. For timed waits it supplies the steps, namely raising the
 * priority, reading the clock and sleeping once, and the shared wait session runs them. Processor
 * times come from two /proc texts that a separate parser joins, so that parser works on any text
 * given to it and needs no live system.
 */
#include "platform/host/host_probe.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/wait_session.h"

namespace pellucor::host {

using platform::ProcessorTimes;
using platform::Result;
using platform::SysError;

namespace {

// The niceness the waiting thread asks for: well above normal, far from the real-time classes.
constexpr int kRaisedNice = -10;

// A file that cannot be opened gives empty text; processor_times notices this by the empty list it
// leads to.
std::string read_all(const char* file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Zero stands for failure, which timer_resolution tests for.
double resolution_ms(clockid_t clock) {
    timespec res{};
    if (clock_getres(clock, &res) != 0)
        return 0;
    return static_cast<double>(res.tv_sec) * 1e3 + static_cast<double>(res.tv_nsec) / 1e6;
}

double monotonic_us() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

timespec plus_ns(timespec t, long ns) {
    t.tv_nsec += ns;
    // The nanoseconds must stay below one second or the sleep call rejects the deadline: 900 ms
    // plus 200 ms carries one second and leaves 100 ms.
    while (t.tv_nsec >= 1'000'000'000L) {
        t.tv_nsec -= 1'000'000'000L;
        ++t.tv_sec;
    }
    return t;
}

// Sleeps until `wait` from now on the monotonic clock and returns how late it woke.
double sleep_once(long wait_ns) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const timespec deadline = plus_ns(now, wait_ns);
    // The deadline is absolute, so going back to sleep after a signal does not lengthen the wait.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
    // Read straight after waking, so the arithmetic below is not counted as delay.
    const double woke = monotonic_us();
    const double due =
        static_cast<double>(deadline.tv_sec) * 1e6 + static_cast<double>(deadline.tv_nsec) / 1e3;
    return std::max(0.0, woke - due);
}

bool raise_own_thread() {
    // On Linux a thread id here changes that thread alone, not the whole process. A negative
    // niceness needs privileges, so false is an ordinary outcome.
    const auto thread_id = static_cast<id_t>(::syscall(SYS_gettid));
    return ::setpriority(PRIO_PROCESS, thread_id, kRaisedNice) == 0;
}

// Interrupt counts per processor column of /proc/interrupts (its header names the columns).
std::vector<std::uint64_t> interrupt_counts(const std::string& text) {
    std::istringstream in(text);
    std::string header;
    std::getline(in, header);
    std::istringstream names(header);
    std::size_t columns = 0;
    for (std::string name; names >> name;)
        ++columns;
    std::vector<std::uint64_t> counts(columns, 0);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string label;
        words >> label;
        std::string word;
        // Takes at most one number per processor: with two columns, "24: 5 7 PCI-MSI" adds 5 and 7
        // and never reaches the description. Rows with fewer numbers end at the first other word.
        for (std::size_t column = 0; column < columns && words >> word; ++column) {
            if (word.find_first_not_of("0123456789") != std::string::npos)
                break;
            counts[column] += std::stoull(word);
        }
    }
    return counts;
}

}  // namespace

std::vector<ProcessorTimes> parse_processor_times(const std::string& proc_stat,
                                                  const std::string& proc_interrupts,
                                                  double ticks_per_second) {
    const std::vector<std::uint64_t> interrupts = interrupt_counts(proc_interrupts);
    std::vector<ProcessorTimes> processors;
    std::istringstream in(proc_stat);
    for (std::string line; std::getline(in, line);) {
        // Keeps "cpu0", "cpu1" and so on, and skips the summary line, where a blank follows "cpu".
        if (!line.starts_with("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9')
            continue;
        std::istringstream words(line);
        std::string name;
        words >> name;
        // user nice system idle iowait irq softirq steal (guest time is already in user)
        std::uint64_t ticks[8] = {};
        double total = 0;
        // Columns the text does not have stay 0.
        for (std::uint64_t& tick : ticks) {
            words >> tick;
            total += static_cast<double>(tick);
        }
        ProcessorTimes times;
        // At 100 ticks per second, 250 ticks are 2.5 seconds.
        times.total_seconds = total / ticks_per_second;
        times.interrupt_seconds = static_cast<double>(ticks[5]) / ticks_per_second;
        times.deferred_seconds = static_cast<double>(ticks[6]) / ticks_per_second;
        // Joined by position: the nth processor line takes the nth interrupt column. With too few
        // columns the count keeps its default.
        if (processors.size() < interrupts.size())
            times.interrupts = interrupts[processors.size()];
        processors.push_back(times);
    }
    return processors;
}

std::string HostProbe::measured_machine() {
    // Zero-filled, with the last byte held back, so a cut-off name still ends properly.
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return std::string("运行沙盒的主机 ") + name + "（Linux）";
}

Result<platform::TimerResolution> HostProbe::timer_resolution() {
    const double fine = resolution_ms(CLOCK_MONOTONIC);
    const double coarse = resolution_ms(CLOCK_MONOTONIC_COARSE);
    if (fine <= 0)
        return SysError{platform::win_error::not_supported, "无法读取时钟精度"};
    // If the coarse clock cannot be read it counts as 0, and the maximum falls back to the fine
    // value.
    return platform::TimerResolution{fine, fine, std::max(fine, coarse)};
}

Result<std::vector<ProcessorTimes>> HostProbe::processor_times() {
    auto processors = parse_processor_times(read_all("/proc/stat"), read_all("/proc/interrupts"),
                                            static_cast<double>(::sysconf(_SC_CLK_TCK)));
    if (processors.empty())
        return SysError{platform::win_error::not_supported, "无法读取 /proc/stat"};
    return processors;
}

Result<platform::WakeSamples> HostProbe::timed_waits(std::chrono::duration<double> length,
                                                     std::chrono::duration<double> wait,
                                                     const platform::ProbeProgress& progress) {
    // Seconds to nanoseconds: 0.001 becomes 1000000.
    const auto wait_ns = static_cast<long>(wait.count() * 1e9);
    const platform::WaitLoop loop{"clock_nanosleep", raise_own_thread, monotonic_us,
                                  [wait_ns] { return sleep_once(wait_ns); }};
    return platform::run_wait_session(loop, length, progress);
}

}  // namespace pellucor::host
