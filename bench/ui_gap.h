// The longest stall of the UI event loop while a page's long action runs: a zero-interval
// timer ticks whenever the loop is free, and the widest gap between two ticks is how long the
// window could not repaint. Shared by the page benchmarks (bench/ui_gap_*_bench.cpp).
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace pellucor::bench {

struct GapReport {
    double longest_gap_ms = 0.0;
    double elapsed_ms = 0.0;
    bool finished = false;  // false when `done` was still false at the time limit
    // Every gap of at least `kNotedGapMs` (the goal), as (when it ended, how long it was) in ms, so
    // a benchmark can tell which step of the action stalled the loop.
    std::vector<std::pair<double, double>> long_gaps;
};

inline constexpr double kNotedGapMs = 50.0;

// Runs the event loop until `done()` is true or `limit_ms` passed, measuring the longest gap
// between two turns of the loop. Start the page's action before calling it.
inline GapReport measure_event_loop_gaps(const std::function<bool()>& done, int limit_ms) {
    GapReport report;
    QElapsedTimer clock;
    clock.start();
    qint64 last_tick = clock.nsecsElapsed();
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double gap = (now - last_tick) / 1e6;
        report.longest_gap_ms = std::max(report.longest_gap_ms, gap);
        if (gap >= kNotedGapMs)
            report.long_gaps.emplace_back(now / 1e6, gap);
        last_tick = now;
    });
    ticker.start();
    while (!(report.finished = done()) && clock.elapsed() < limit_ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ticker.stop();
    const qint64 now = clock.nsecsElapsed();
    report.longest_gap_ms = std::max(report.longest_gap_ms, (now - last_tick) / 1e6);
    report.elapsed_ms = clock.nsecsElapsed() / 1e6;
    return report;
}

// Prints the noted long gaps of `report`, one line each, under `what`.
inline void print_long_gaps(const char* what, const GapReport& report) {
    for (const auto& [at, gap] : report.long_gaps)
        std::printf("  %s: %.1f ms gap ending at %.0f ms\n", what, gap, at);
}

}  // namespace pellucor::bench
