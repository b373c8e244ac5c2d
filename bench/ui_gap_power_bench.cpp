// The power page while a slow powercfg runs: listing the plans, then installing a missing studio
// plan after its confirmation, until the reloaded page shows it active. Prints the longest
// stall of the UI event loop.
//   QT_QPA_PLATFORM=offscreen ./build/bench/ui_gap_power_bench [delay_ms]
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/sandbox/sandbox_platform.h"
#include "ui/jobs.h"
#include "ui/pages/power_page.h"
#include "ui/theme.h"
#include "ui_gap.h"

using namespace pellucor;

int main(int argc, char** argv) {
    const int delay_ms = argc > 1 ? std::atoi(argv[1]) : 100;
    QApplication app(argc, argv);
    ui::configure_app_theme(app);
    const std::string profile = R"({
        "power": {"active": "8C5E7FDA-E8BF-4A96-9A85-A6E23A8C635C", "schemes": {
            "381b4222-f694-41f0-9685-ff5bb260df2e": {"name": "平衡"},
            "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c": {"name": "高性能"}}},
        "commands": {"powercfg": {"delay_ms": )" +
                                std::to_string(delay_ms) + "}}}";
    auto machine = sandbox::SandboxPlatform::from_profile(nlohmann::ordered_json::parse(profile),
                                                          sandbox::SandboxOptions{false});
    // Made after the machine: every job ends before the machine goes.
    pellucor::ui::JobRunner jobs;
    ui::PowerPage page(*machine);
    page.resize(1000, 900);
    page.show();

    int shown = 0;
    bool applied = false;
    QObject::connect(&page, &ui::PowerPage::plans_shown, [&] { ++shown; });
    QObject::connect(&page, &ui::PowerPage::plan_applied, [&] { applied = true; });
    // The window's first layout and paint happen before the measured action starts.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    page.load();
    const bench::GapReport listing =
        bench::measure_event_loop_gaps([&] { return shown == 1; }, 120000);
    std::printf("listing: longest gap %.1f ms over %.0f ms%s\n", listing.longest_gap_ms,
                listing.elapsed_ms, listing.finished ? "" : " (did not finish)");
    bench::print_long_gaps("listing", listing);

    QPushButton* intel = nullptr;
    for (QPushButton* button : page.quick_buttons()) {
        if (button->property("plan_key").toString() == QLatin1String("varno_intel"))
            intel = button;
    }
    if (!intel) {
        std::printf("no quick button for varno_intel\n");
        return 1;
    }
    // Answer the confirmation as a user would, and close the result box when it shows.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                yes->click();
            } else {
                box->accept();
            }
        }
    });
    answer.start();
    QTimer::singleShot(0, intel, &QPushButton::click);
    // The question box opening (a modal dialog answered by the timer) is measured apart from
    // the install itself, which starts once the page shows it is busy.
    const bench::GapReport confirm =
        bench::measure_event_loop_gaps([&] { return page.is_busy() || applied; }, 60000);
    std::printf("confirmation: longest gap %.1f ms over %.0f ms%s\n", confirm.longest_gap_ms,
                confirm.elapsed_ms, confirm.finished ? "" : " (did not finish)");
    bench::print_long_gaps("confirmation", confirm);
    const bench::GapReport install = bench::measure_event_loop_gaps(
        [&] { return applied && shown == 2 && !page.is_busy(); }, 300000);
    answer.stop();
    std::printf("install: longest gap %.1f ms over %.0f ms%s\n", install.longest_gap_ms,
                install.elapsed_ms, install.finished ? "" : " (did not finish)");
    bench::print_long_gaps("install", install);
    bool active = false;
    for (QPushButton* button : page.quick_buttons()) {
        if (button->property("plan_key").toString() == QLatin1String("varno_intel"))
            active = button->isChecked();
    }
    std::printf("varno_intel shown active: %s\n", active ? "yes" : "no");
    std::printf("longest gap while powercfg runs (listing, install): %.1f ms\n",
                std::max(listing.longest_gap_ms, install.longest_gap_ms));
    return listing.finished && install.finished && active ? 0 : 1;
}
