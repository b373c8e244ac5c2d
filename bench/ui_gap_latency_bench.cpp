// The latency page's longest UI stall while its batches run against slow tools: bcdedit and
// PowerShell take a full second each, so a page that waited for them would freeze that long.
// Run with QT_QPA_PLATFORM=offscreen; prints the longest gap of the event loop in ms.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/sandbox/sandbox_platform.h"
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

// Says yes to the page's questions and closes its result boxes.
void answer_boxes(QTimer& timer) {
    QObject::connect(&timer, &QTimer::timeout, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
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
    ui::LatencyPanel panel(*machine);
    panel.resize(900, 1400);
    panel.show();
    QTimer answerer;
    answer_boxes(answerer);

    for (const auto& [id, box] : panel.tweak_boxes())
        box->setChecked(true);
    double longest = 0.0;
    bool all_finished = true;
    for (const bool restore : {false, true}) {
        restore ? panel.restore_tweaks() : panel.apply_tweaks();
        const bench::GapReport report =
            bench::measure_event_loop_gaps([&] { return !panel.busy(); }, 30000);
        std::printf("%s: %zu results in %.0f ms, longest UI gap %.1f ms%s\n",
                    restore ? "restore" : "apply", panel.result_lines().size(), report.elapsed_ms,
                    report.longest_gap_ms, report.finished ? "" : " (did not finish)");
        longest = std::max(longest, report.longest_gap_ms);
        all_finished &= report.finished;
    }
    std::printf("longest UI event-loop gap: %.1f ms\n", longest);
    return all_finished && longest < 50.0 ? 0 : 1;
}
