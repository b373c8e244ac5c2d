// The latency page's longest UI stall while its batches run against slow tools: bcdedit and
// PowerShell take a full second each, so a page that waited for them would freeze that long.
// Run with QT_QPA_PLATFORM=offscreen; prints the longest gap of the event loop in ms.
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/sandbox/sandbox_platform.h"
#include "ui/jobs.h"
#include "ui/pages/latency_panel.h"
#include "ui/theme.h"
#include "ui_gap.h"

using namespace pellucor;

namespace {

const char* const kSlowMachine = R"({
  "commands": {"bcdedit": {"delay_ms": 1000}, "powershell": {"delay_ms": 1000}},
  "boot": {"nx": "OptIn"},
  "registry": {
    "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\{a}": {},
    "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_1\\1\\Device Parameters\\Interrupt Management\\MessageSignaledInterruptProperties": {}
  }
})";

// Says yes to the page's questions and closes its result boxes, counting them.
void answer_boxes(QTimer& timer, int& answered) {
    QObject::connect(&timer, &QTimer::timeout, [&answered] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        ++answered;
        QAbstractButton* yes = box->button(QMessageBox::Yes);
        (yes != nullptr ? yes : box->button(QMessageBox::Ok))->click();
    });
    timer.start(5);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui::configure_app_theme(app);
    auto machine = sandbox::SandboxPlatform::from_profile(
        nlohmann::ordered_json::parse(kSlowMachine), sandbox::SandboxOptions{false});
    // Made after the machine: every job ends before the machine goes.
    pellucor::ui::JobRunner jobs;
    ui::LatencyPanel panel(*machine);
    panel.resize(900, 1400);
    panel.show();
    QTimer answerer;
    int answered = 0;
    answer_boxes(answerer, answered);

    for (const auto& [id, box] : panel.tweak_boxes())
        box->setChecked(true);
    // Let the page lay out and paint once before anything is measured.
    bench::measure_event_loop_gaps([] { return false; }, 300);
    // A second ticker splits the stalls: those while the worker runs against the slow tools,
    // and those after its result arrived (the log and the result box being drawn).
    bool result_arrived = false;
    QObject::connect(&panel, &ui::LatencyPanel::status_message, [&](const QString& text) {
        result_arrived = text.startsWith(QStringLiteral("执行完毕"));
    });
    QElapsedTimer clock;
    qint64 last_tick = 0;
    double while_running = 0.0;
    double after_result = 0.0;
    QTimer splitter;
    splitter.setInterval(0);
    QObject::connect(&splitter, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        double& slot = result_arrived ? after_result : while_running;
        slot = std::max(slot, (now - last_tick) / 1e6);
        last_tick = now;
    });
    double longest = 0.0;
    bool all_finished = true;
    for (const bool restore : {false, true}) {
        restore ? panel.restore_tweaks() : panel.apply_tweaks();  // its question is answered
        const int boxes_before = answered;
        result_arrived = false;
        while_running = after_result = 0.0;
        clock.start();
        last_tick = clock.nsecsElapsed();
        splitter.start();
        const bench::GapReport report =
            // Done once the result box has been shown and closed.
            bench::measure_event_loop_gaps([&] { return answered > boxes_before; }, 30000);
        splitter.stop();
        std::printf(
            "%s: %zu results in %.0f ms, longest UI gap %.1f ms (%.1f ms while the "
            "tools ran, %.1f ms once the result arrived)%s\n",
            restore ? "restore" : "apply", panel.result_lines().size(), report.elapsed_ms,
            report.longest_gap_ms, while_running, after_result,
            report.finished ? "" : " (did not finish)");
        longest = std::max(longest, report.longest_gap_ms);
        all_finished &= report.finished;
    }
    std::printf("longest UI event-loop gap: %.1f ms\n", longest);
    return all_finished && longest < 50.0 ? 0 : 1;
}
