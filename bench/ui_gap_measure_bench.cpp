// The 效果测评 section's longest UI stall during a real 10-second latency measurement of this
// machine (the sandbox lends the host's probe), and the probe's own cost per sample. The
// measuring thread is woken a thousand times a second at a raised priority; the window must
// still answer within 50 ms. Run with QT_QPA_PLATFORM=offscreen; optional argument: runs.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "core/measure/measurement_store.h"
#include "platform/sandbox/sandbox_platform.h"
#include "ui/pages/measure_section.h"
#include "ui/theme.h"
#include "ui_gap.h"

using namespace pellucor;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui::configure_app_theme(app);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    auto machine = sandbox::SandboxPlatform::from_profile(nlohmann::ordered_json::object());
    ui::MeasureSection section(*machine);
    section.resize(1000, 820);
    section.show();
    bench::measure_event_loop_gaps([] { return false; }, 300);

    bool all_finished = true;
    for (int run = 0; run < runs; ++run) {
        bool done = false;
        const QMetaObject::Connection finished = QObject::connect(
            &section, &ui::MeasureSection::measurement_finished, [&done] { done = true; });
        section.start_measurement();
        const bench::GapReport report =
            bench::measure_event_loop_gaps([&done] { return done; }, 30000);
        QObject::disconnect(finished);
        all_finished &= report.finished;
        const auto saved = measure::load_measurements(*machine).measurements;
        const double overhead =
            saved.empty() ? 0.0 : saved.front().details.value("overhead_ns", 0.0);
        const double samples = saved.empty() ? 0.0 : saved.front().figures.value("samples", 0.0);
        std::printf(
            "10 s measurement: longest UI gap %.1f ms over %.0f ms; %.0f samples; probe "
            "overhead %.0f ns per sample\n",
            report.longest_gap_ms, report.elapsed_ms, samples, overhead);
        bench::print_long_gaps("measurement", report);
    }
    return all_finished ? 0 : 1;
}
