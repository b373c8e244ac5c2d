// The home page's longest UI stall: ten seconds of live refresh (with the panels' GPU and power
// facts gathered against a PowerShell that takes three seconds) and a memory trim that takes
// two seconds. Prints the longest gap in ms; the goal is under 50 ms.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <chrono>
#include <cstdio>
#include <thread>

#include "ui/jobs.h"
#include "ui/pages/home_page.h"
#include "ui/theme.h"
#include "ui_gap.h"
#include "ui_gap_bench_machine.h"

using namespace pellucor;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui::configure_app_theme(app);
    auto profile = bench::default_machine_profile();
    profile["commands"]["powershell"] = {{"delay_ms", 3000}};
    profile["commands"]["powercfg"] = {{"delay_ms", 1000}};
    auto machine = bench::machine_from(profile);
    // Made after the machine: every job ends before the machine goes.
    pellucor::ui::JobRunner jobs;
    const ui::BridgeCall real = ui::bridge_on(*machine);
    const ui::BridgeCall slow = [real](const std::string& operation,
                                       const nlohmann::ordered_json& args) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        return real(operation, args);
    };
    ui::HomePage page(*machine, slow, {});
    page.resize(1100, 760);
    page.show();
    // The first paint loads the fonts once; that start-up cost is not the live refresh's.
    bench::measure_event_loop_gaps([] { return false; }, 500);

    // Every reading the page showed, to tell whether the cells moved from second to second.
    QStringList readings_shown;
    int readings = 0;
    QObject::connect(&page, &ui::HomePage::live_refreshed, [&] {
        ++readings;
        QStringList cells;
        for (const char* key : {"cpu", "ram", "disk", "net"})
            cells << page.cell_value(QString::fromUtf8(key))->text();
        readings_shown << cells.join(QStringLiteral(" | "));
    });
    const bench::GapReport live = bench::measure_event_loop_gaps([] { return false; }, 10000);
    std::printf("live refresh 10 s: longest gap %.1f ms (panels filled: %s)\n", live.longest_gap_ms,
                page.panels_filled() ? "yes" : "no");
    bench::print_long_gaps("live refresh", live);
    std::printf("  hardware panel: %s\n",
                page.hardware_view()->toPlainText().simplified().toUtf8().constData());
    readings_shown.removeDuplicates();
    std::printf("  %lld readings shown, %lld different; last: %s\n",
                static_cast<long long>(readings), static_cast<long long>(readings_shown.size()),
                readings_shown.isEmpty() ? "none" : readings_shown.last().toUtf8().constData());

    // What one tick costs the UI thread before the worker takes over: starting the reading.
    double longest_start = 0;
    for (int i = 0; i < 20; ++i) {
        QEventLoop shown;
        QObject::connect(&page, &ui::HomePage::live_refreshed, &shown, &QEventLoop::quit);
        QElapsedTimer tick;
        tick.start();
        page.refresh(true);
        longest_start = std::max(longest_start, tick.nsecsElapsed() / 1e6);
        shown.exec();
    }
    std::printf("one live refresh: started in at most %.2f ms\n", longest_start);

    bench::BoxAnswerer answers;
    QTimer::singleShot(0, &page, [&page] { page.clean_memory(); });
    bool started = false;
    const bench::GapReport trim = bench::measure_event_loop_gaps(
        [&] {
            started = started || page.memory_clean_running();
            return started && !page.memory_clean_running();
        },
        30000);
    std::printf("memory trim: longest gap %.1f ms over %.0f ms%s\n", trim.longest_gap_ms,
                trim.elapsed_ms, trim.finished ? "" : " (did not finish)");
    const double longest = std::max(live.longest_gap_ms, trim.longest_gap_ms);
    std::printf("longest UI gap: %.1f ms\n", longest);
    return 0;
}
