#include "platform/wait_session.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace pellucor::platform {

namespace {

using std::chrono::steady_clock;

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// The mean cost of reading the clock twice and keeping one sample, as the loop does per wake.
double overhead_per_sample_ns(const WaitLoop& loop) {
    constexpr int kRounds = 2000;
    std::vector<double> scratch;
    scratch.reserve(kRounds);
    const double started = loop.now_us();
    for (int i = 0; i < kRounds; ++i) {
        const double before = loop.now_us();
        scratch.push_back(loop.now_us() - before);
    }
    return (loop.now_us() - started) * 1000.0 / kRounds;
}

}  // namespace

WakeSamples run_wait_session(const WaitLoop& loop, std::chrono::duration<double> length,
                             const ProbeProgress& progress) {
    WakeSamples result;
    result.method = loop.method;
    std::atomic<bool> stop{false};
    bool finished = false;
    std::mutex mutex;
    std::condition_variable ended;
    const auto start = steady_clock::now();
    const auto deadline = start + std::chrono::duration_cast<steady_clock::duration>(length);

    std::thread waiter([&] {
        result.priority_raised = loop.raise_priority();
        result.overhead_ns = overhead_per_sample_ns(loop);
        result.late_us.reserve(static_cast<std::size_t>(length.count() * 1100.0));
        while (!stop.load(std::memory_order_relaxed) && steady_clock::now() < deadline)
            result.late_us.push_back(loop.wait_once());
        std::lock_guard lock(mutex);
        finished = true;
        ended.notify_all();
    });

    std::unique_lock lock(mutex);
    while (!ended.wait_for(lock, kProgressInterval, [&] { return finished; })) {
        if (!progress || stop)
            continue;
        const double done = std::chrono::duration<double>(steady_clock::now() - start) / length;
        lock.unlock();
        const bool keep_going = progress(std::min(done, 1.0));
        lock.lock();
        if (!keep_going) {
            stop = true;
            result.cancelled = true;
        }
    }
    lock.unlock();
    waiter.join();
    return result;
}

}  // namespace pellucor::platform
