// The 系统优化 page runs all 67 boxes against a machine whose programs each take a second;
// prints the longest stall of the UI event loop meanwhile (goal: under 50 ms), and each stall of
// 50 ms or more with the time it ended, to tell which step caused it.
//   QT_QPA_PLATFORM=offscreen ./build/bench/ui_gap_perf_bench [delay_ms, default 1000]
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "platform/sandbox/sandbox_platform.h"
#include "ui/jobs.h"
#include "ui/pages/optimize_panel.h"
#include "ui_gap.h"

int main(int argc, char** argv) {
    const int delay_ms = argc > 1 ? std::atoi(argv[1]) : 1000;
    QApplication app(argc, argv);
    nlohmann::ordered_json commands = nlohmann::ordered_json::object();
    for (const char* program :
         {"powershell", "sc", "schtasks", "powercfg", "reg", "ipconfig", "cmd", "dism", "bcdedit"})
        commands[program] = {{"delay_ms", delay_ms}};
    auto machine = pellucor::sandbox::SandboxPlatform::from_profile(
        {{"commands", commands}}, pellucor::sandbox::SandboxOptions{false});
    // Made after the machine: every job ends before the machine goes.
    pellucor::ui::JobRunner jobs;
    pellucor::ui::OptimizePanel page(*machine);
    page.resize(1100, 800);
    page.show();
    // Answers the risk questions and the closing warning as a user would.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* ask = qobject_cast<QInputDialog*>(modal)) {
            ask->setTextValue(QStringLiteral("确认"));
            ask->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                yes->click();
            else
                box->accept();
        }
    });
    answer.start(20);
    page._select_all();
    QTimer::singleShot(0, &page, &pellucor::ui::OptimizePanel::_run_optimize);
    QApplication::processEvents();
    bool started = false;
    const auto report = pellucor::bench::measure_event_loop_gaps(
        [&] {
            started = started || page.is_running();
            return started && !page.is_running();
        },
        900000);
    std::printf("perf page, 67 boxes, %d ms per program: longest UI gap %.1f ms over %.0f s%s\n",
                delay_ms, report.longest_gap_ms, report.elapsed_ms / 1000.0,
                report.finished ? "" : " (run not finished)");
    pellucor::bench::print_long_gaps("perf run", report);
    return report.finished && report.longest_gap_ms < 50.0 ? 0 : 1;
}
