// The cleanup page's longest UI stall: a junk scan of a machine with 200,000 files in its temp
// folders, a registry scan over 20,000 uninstall entries and a memory trim over 2,000 processes.
// Prints the longest gap of each action in ms; the goal is under 50 ms. An argument repeats the
// three actions that many times.
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ui/jobs.h"
#include "ui/pages/cleanup_page.h"
#include "ui/theme.h"
#include "ui_gap.h"
#include "ui_gap_bench_machine.h"

using namespace pellucor;
namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 200000;
constexpr int kPerFolder = 1000;

void add_uninstall_entries(nlohmann::ordered_json& profile, int count) {
    for (int i = 0; i < count; ++i) {
        const std::string key =
            "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\BenchApp" +
            std::to_string(i);
        profile["registry"][key] = {
            {"DisplayName", {{"type", "REG_SZ"}, {"data", "Bench " + std::to_string(i)}}},
            {"DisplayIcon",
             {{"type", "REG_SZ"},
              {"data", "C:\\Program Files\\Gone" + std::to_string(i) + "\\a.exe"}}}};
    }
}

void add_processes(nlohmann::ordered_json& profile, int count) {
    for (int i = 0; i < count; ++i) {
        profile["processes"].push_back(
            {{"pid", 20000 + i}, {"name", "bench" + std::to_string(i) + ".exe"}, {"rss", 1048576}});
    }
}

// Writes the files straight into the machine's drive folder: far quicker than a profile.
int fill_temp(platform::Platform& machine) {
    const auto temp = machine.files().native_path("C:\\Users\\xiaoming\\AppData\\Local\\Temp");
    if (!temp)
        return 0;
    int written = 0;
    for (int folder = 0; written < kFiles; ++folder) {
        const fs::path dir = *temp / ("bench" + std::to_string(folder));
        fs::create_directories(dir);
        for (int i = 0; i < kPerFolder && written < kFiles; ++i, ++written)
            std::ofstream(dir / ("f" + std::to_string(i) + ".tmp")) << "x";
    }
    return written;
}

// Runs a page's starting slot and says how long the UI thread spent in it.
template <class Slot>
void timed(const char* what, Slot slot) {
    QElapsedTimer clock;
    clock.start();
    slot();
    std::printf("%s: the starting slot took %.1f ms\n", what, clock.nsecsElapsed() / 1e6);
}

template <class Busy>
double measure(const char* what, Busy busy, int limit_ms) {
    bool started = false;
    const bench::GapReport report = bench::measure_event_loop_gaps(
        [&] {
            started = started || busy();
            return started && !busy();
        },
        limit_ms);
    std::printf("%s: longest gap %.1f ms over %.0f ms%s\n", what, report.longest_gap_ms,
                report.elapsed_ms, report.finished ? "" : " (did not finish)");
    bench::print_long_gaps(what, report);
    return report.longest_gap_ms;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui::configure_app_theme(app);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    auto profile = bench::default_machine_profile();
    add_uninstall_entries(profile, 20000);
    add_processes(profile, 2000);
    auto machine = bench::machine_from(profile);
    // Made after the machine: every job ends before the machine goes.
    pellucor::ui::JobRunner jobs;
    std::printf("wrote %d files\n", fill_temp(*machine));

    ui::CleanupPage page(ui::bridge_on(*machine));
    page.resize(1100, 760);
    page.show();
    bench::BoxAnswerer answers;
    // The window's first paint is not the scan's stall: let it settle before measuring.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QApplication::processEvents(QEventLoop::AllEvents, 20);

    // Each action runs `runs` times on the same machine (writing its files takes minutes).
    double longest = 0;
    for (int run = 1; run <= runs; ++run) {
        std::printf("run %d of %d\n", run, runs);
        QTimer::singleShot(0, &page,
                           [&page] { timed("scan_junk", [&page] { page.scan_junk(); }); });
        // The scan lasts until its rows are all shown: they are added a few per turn.
        longest = std::max(
            longest,
            measure(
                "junk scan", [&] { return page.junk_busy() || page.rows_pending(); }, 600000));
        long long found_files = 0;
        for (const auto& category : page.scanned())
            found_files += category.value("file_count", 0LL);
        std::printf("junk scan found: %s in %lld files (%s)\n",
                    page.total_label()->text().toUtf8().constData(), found_files,
                    found_files >= kFiles ? "all bench files seen" : "BENCH FILES MISSING");

        using Tool = ui::CleanupPage::Tool;
        QTimer::singleShot(0, &page,
                           [&page] { timed("scan_registry", [&page] { page.scan_registry(); }); });
        longest = std::max(
            longest, measure(
                         "registry scan",
                         [&] { return page.tool(Tool::RegistryTool).job.running(); }, 600000));
        QTimer::singleShot(0, &page,
                           [&page] { timed("clean_memory", [&page] { page.clean_memory(); }); });
        longest = std::max(
            longest,
            measure(
                "memory trim", [&] { return page.tool(Tool::MemoryTool).job.running(); }, 600000));
    }
    std::printf("longest UI gap: %.1f ms\n", longest);
    return 0;
}
