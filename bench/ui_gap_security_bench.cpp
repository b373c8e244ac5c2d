// The security page's "加载日志" against a PowerShell that takes five seconds to answer: the
// longest time the UI event loop could not turn while the events were read.
//   QT_QPA_PLATFORM=offscreen build/bench/ui_gap_security_bench
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "platform/sandbox/sandbox_platform.h"
#include "ui/jobs.h"
#include "ui/pages/security_page.h"
#include "ui/theme.h"
#include "ui_gap.h"

int main(int argc, char** argv) {
    using namespace pellucor;
    QApplication app(argc, argv);
    ui::configure_app_theme(app);
    auto machine = sandbox::SandboxPlatform::from_profile(nlohmann::ordered_json::parse(R"({
      "language": "zh-CN",
      "commands": {"powershell": {"delay_ms": 5000}},
      "events": {"System": [
        {"time": "2026-12-15T11:00:00Z", "id": 41, "level": 1, "source": "Kernel-Power",
         "message": "系统已在未先正常关机的情况下重新启动。"}
      ]}
    })"));
    // Made after the machine: every job ends before the machine goes.
    pellucor::ui::JobRunner jobs;
    ui::SecurityPage page(*machine);
    page.resize(1000, 760);
    page.show();
    QApplication::processEvents();

    // The same loop with nothing running: how long this machine alone keeps the loop waiting.
    QElapsedTimer idle_clock;
    idle_clock.start();
    const bench::GapReport idle =
        bench::measure_event_loop_gaps([&idle_clock] { return idle_clock.elapsed() > 2000; }, 3000);
    std::printf("idle event loop: longest gap %.1f ms over %.0f ms\n", idle.longest_gap_ms,
                idle.elapsed_ms);

    page.load_button()->click();
    const bench::GapReport report =
        bench::measure_event_loop_gaps([&page] { return !page.is_loading(); }, 60000);
    std::printf(
        "security page, load events (PowerShell 5 s): longest UI gap %.1f ms over %.0f ms%s\n",
        report.longest_gap_ms, report.elapsed_ms, report.finished ? "" : " (not finished)");
    std::printf("pill: %s\n", page.pill()->text().toUtf8().constData());
    return report.finished && report.longest_gap_ms < 50.0 ? 0 : 1;
}
