// The change journal's longest UI stalls against slow tools: the preview of every runner step on
// the 系统优化 page, then, in the 变更记录 dialog, showing the full run, its drift check and its
// undo. Every tool the steps start answers after a delay, so a page that waited for one would
// freeze that long; the plan and the undo lines are long, so rendering them is measured too.
// Run with QT_QPA_PLATFORM=offscreen; prints the longest gap of the event loop in ms.
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>

#include "core/journal/change_journal.h"
#include "core/tweaks/optimize_run.h"
#include "ui/jobs.h"
#include "ui/pages/journal_dialog.h"
#include "ui/pages/optimize_panel.h"
#include "ui/theme.h"
#include "ui_gap.h"
#include "ui_gap_bench_machine.h"

using namespace pellucor;

namespace {

constexpr int kToolDelayMs = 100;
constexpr const char* kSlowTools[] = {"sc",   "schtasks",   "powercfg", "bcdedit",
                                      "dism", "powershell", "reg"};

struct Measured {
    double longest = 0.0;
    bool finished = true;
};

// Starts `action` from the event loop being measured (so its own work on the UI thread counts),
// measures until `done`, and prints one line under `what`. A second ticker splits the stalls:
// those while the worker ran (the UI thread had nothing of the page's to do), and the one that
// ended with the result shown (the page's own rendering).
void measure(Measured& total, const char* what, const std::function<void()>& action,
             const std::function<bool()>& done, const std::function<QString()>& outcome) {
    QElapsedTimer clock;
    clock.start();
    qint64 last_tick = clock.nsecsElapsed();
    double while_running = 0.0;
    double with_result = 0.0;
    QTimer splitter;
    splitter.setInterval(0);
    QObject::connect(&splitter, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        double& slot = done() ? with_result : while_running;
        slot = std::max(slot, (now - last_tick) / 1e6);
        last_tick = now;
    });
    splitter.start();
    QTimer::singleShot(0, action);
    const bench::GapReport report = bench::measure_event_loop_gaps(done, 600000);
    splitter.stop();
    // The last stall ended when the loop saw the result shown.
    with_result = std::max(with_result, (clock.nsecsElapsed() - last_tick) / 1e6);
    std::printf(
        "%s: %s in %.0f ms, longest UI gap %.1f ms (%.1f ms while the worker ran, %.1f ms "
        "showing the result)%s\n",
        what, outcome().toUtf8().constData(), report.elapsed_ms, report.longest_gap_ms,
        while_running, with_result, report.finished ? "" : " (did not finish)");
    bench::print_long_gaps(what, report);
    total.longest = std::max(total.longest, report.longest_gap_ms);
    total.finished &= report.finished;
}

// Every runner step at once, as one journaled run (made before measuring, not measured).
std::optional<std::string> full_run(platform::Platform& machine) {
    return journal::record_run(machine, "系统优化", {}, [](platform::Platform& journaled) {
        ExplorerRestarter restarter(journaled);
        TweakContext tweak{journaled, restarter, {}};
        OptimizeContext ctx{tweak, {}};
        OptionMap all;
        for (const OptimizeStep& step : OPTIMIZE_STEPS)
            all[std::string(step.flag)] = true;
        run_optimizations(ctx, all);
    });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui::configure_app_theme(app);
    nlohmann::ordered_json profile = bench::default_machine_profile();
    profile["admin"] = true;
    for (const char* tool : kSlowTools)
        profile["commands"][tool] = {{"delay_ms", kToolDelayMs}};
    auto machine = bench::machine_from(profile);
    // Made after the machine: every job ends before the machine goes.
    pellucor::ui::JobRunner jobs;
    bench::BoxAnswerer answerer;
    Measured total;

    ui::OptimizePanel page(*machine);
    page.resize(1100, 900);
    page.show();
    // Let the page lay out, paint and read its live facts before anything is measured.
    bench::measure_event_loop_gaps([] { return false; }, 300);
    int facts = 0;
    QObject::connect(&page, &ui::OptimizePanel::facts_refreshed, [&facts] { ++facts; });
    bench::measure_event_loop_gaps([&] { return facts > 0; }, 60000);

    QString status;
    QObject::connect(&page, &ui::OptimizePanel::status_message,
                     [&status](const QString& text) { status = text; });
    page._select_all();
    int previewed = 0;
    QObject::connect(&page, &ui::OptimizePanel::preview_shown, [&previewed] { ++previewed; });
    measure(
        total, "preview of every step", [&] { page._preview_optimize(); },
        [&] { return previewed > 0; }, [&] { return status; });
    if (page.preview_dialog())
        page.preview_dialog()->close();

    const auto run_id = full_run(*machine);
    const auto run = run_id ? journal::load_run(*machine, *run_id) : std::nullopt;
    const std::size_t changes = run ? run->changes.size() : 0;
    std::printf("full run: %zu changes journaled\n", changes);

    ui::ChangeJournalDialog dialog(*machine);
    dialog.resize(900, 700);
    dialog.show();
    int loaded = 0;
    QObject::connect(&dialog, &ui::ChangeJournalDialog::runs_loaded, [&loaded] { ++loaded; });
    bench::measure_event_loop_gaps([&] { return loaded > 0; }, 60000);
    measure(
        total, "showing the full run", [&] { dialog.run_list()->setCurrentRow(0); },
        [&] { return dialog.run_list()->currentRow() == 0; },
        [&] { return QStringLiteral("%1 changes").arg(changes); });
    int drifted = 0;
    QObject::connect(&dialog, &ui::ChangeJournalDialog::drift_checked, [&drifted] { ++drifted; });
    measure(
        total, "drift check", [&] { dialog.check_drift(); }, [&] { return drifted > 0; },
        [&] { return QStringLiteral("%1 drifted").arg(dialog.reapply_button()->isEnabled()); });
    int undone = 0;
    QObject::connect(&dialog, &ui::ChangeJournalDialog::undo_finished, [&undone] { ++undone; });
    measure(
        total, "undo of the full run", [&] { dialog.undo_selected(); }, [&] { return undone > 0; },
        [&] {
            return QStringLiteral("%1 characters of result")
                .arg(dialog.detail()->toPlainText().size());
        });

    std::printf("longest UI event-loop gap: %.1f ms\n", total.longest);
    return total.finished && total.longest < 50.0 ? 0 : 1;
}
