// pellucor-shots: renders the password gate, every page of the main window and the page kit to
// PNG files,
// without a display and without passing the gate, from the same widgets the GUI shows.
//   pellucor-shots [--out DIR] [--size WxH] [--sandbox DIR] [--profile P] [--standard-user]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/measure/latency_probe.h"
#include "core/measure/measurement_store.h"
#include "core/shell/admin_utils.h"
#include "core/shell/startup_password.h"
#include "platform/launch.h"
#include "platform/program_start.h"
#ifndef _WIN32
#include "platform/sandbox/sandbox_platform.h"
#endif
#include "ui/main_window.h"
#include "ui/pages/cleanup_page.h"
#include "ui/pages/customize_panel.h"
#include "ui/pages/home_page.h"
#include "ui/pages/journal_dialog.h"
#include "ui/pages/latency_panel.h"
#include "ui/pages/measure_section.h"
#include "ui/pages/optimize_panel.h"
#include "ui/pages/power_page.h"
#include "ui/pages/security_page.h"
#include "ui/password_gate.h"
#include "ui/theme.h"
#include "ui/translations.h"
#include "ui/widgets.h"

#ifndef _WIN32
#include <nlohmann/json.hpp>

#include "platform/sandbox/sandbox_platform.h"
#include "ui/jobs.h"
#endif

namespace {

using namespace pellucor;

struct ShotOptions {
    QString out = QStringLiteral("shots");
    QSize size{1280, 800};
    QString error;
};

ShotOptions parse_shot_options(const std::vector<std::string>& args) {
    ShotOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool has_value = i + 1 < args.size();
        if (args[i] == "--out" && has_value) {
            options.out = QString::fromStdString(args[++i]);
        } else if (args[i] == "--size" && has_value) {
            const QStringList parts = QString::fromStdString(args[++i]).split(QLatin1Char('x'));
            if (parts.size() == 2)
                options.size = {parts[0].toInt(), parts[1].toInt()};
            if (options.size.width() <= 0 || options.size.height() <= 0) {
                options.error = QStringLiteral("--size 应写作 宽x高，例如 1280x800");
            }
        } else {
            options.error = QStringLiteral("未知参数：%1").arg(QString::fromStdString(args[i]));
        }
        if (!options.error.isEmpty())
            break;
    }
    return options;
}

bool save(QWidget* widget, const QDir& folder, const QString& name) {
    QApplication::processEvents();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    const bool saved = widget->grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", path.toUtf8().constData());
    return saved;
}

// A gate showing each of its states; the record is a throwaway so nothing real is asked for.
// Accepts every message box as soon as it shows, from `timer`'s ticks, so modal boxes do not
// hold up a shot.
void accept_boxes(QTimer& timer) {
    QObject::connect(&timer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->accept();
    });
    timer.start(10);
}

bool shoot_gates(const QDir& folder) {
    const core::PasswordRecord record = core::make_password_record("shots", core::Bytes(16, 7), 1);
    bool ok = true;
    {
        ui::PasswordGateDialog gate({core::PasswordState::set, record, {}}, {});
        gate.show();
        ok &= save(&gate, folder, QStringLiteral("gate"));
        gate.password_field()->setText(QStringLiteral("wrong"));
        // The warning box is modal; answer it as soon as it shows so the gate can be shot.
        QTimer answer;
        accept_boxes(answer);
        gate.attempt_unlock();
        ok &= save(&gate, folder, QStringLiteral("gate-checking"));
        while (gate.busy() || gate.error_label()->text().isEmpty())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        ok &= save(&gate, folder, QStringLiteral("gate-wrong-password"));
    }
    {
        ui::PasswordGateDialog gate({core::PasswordState::not_set, {}, {}}, {});
        gate.show();
        ok &= save(&gate, folder, QStringLiteral("gate-choose-password"));
        gate.attempt_unlock();
        ok &= save(&gate, folder, QStringLiteral("gate-choose-empty"));
    }
    {
        ui::PasswordGateDialog gate({core::PasswordState::damaged,
                                     {},
                                     "启动密码设置已损坏：迭代次数应在 100000 到 10000000 之间"},
                                    {});
        gate.show();
        ok &= save(&gate, folder, QStringLiteral("gate-damaged-setting"));
    }
    {
        // A first start without administrator rights where only they may write the settings.
        ui::PasswordGateDialog gate({core::PasswordState::not_set, {}, {}}, {},
                                    {[] { return true; }, [] { return false; }});
        gate.show();
        ok &= save(&gate, folder, QStringLiteral("gate-needs-admin"));
    }
    return ok;
}

// The page kit on one sheet: pills of every tone, tiles, cards and power plan cards in each
// state, so the look later pages build on can be checked at a glance.
bool shoot_kit(const QDir& folder) {
    QWidget sheet;
    auto* layout = new QVBoxLayout(&sheet);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto* pills = new QHBoxLayout;
    for (const ui::PillTone& tone : ui::PILL_TONES) {
        pills->addWidget(
            ui::status_pill(QString::fromUtf8(tone.name), QString::fromUtf8(tone.name)));
    }
    pills->addWidget(ui::card_title(QStringLiteral("cpu 使用率")));
    pills->addStretch();
    layout->addLayout(pills);

    auto* tiles = new QHBoxLayout;
    tiles->addWidget(ui::action_tile(QStringLiteral("⚡"), QStringLiteral("释放内存"),
                                     QStringLiteral("整理后台进程的工作集"),
                                     QStringLiteral("#40B8FF"), QStringLiteral("立即执行"), {}));
    const ui::HwInfoTile info =
        ui::hw_info_tile(QStringLiteral("C"), QStringLiteral("cpu"), QStringLiteral("#a855f7"));
    tiles->addWidget(info.tile);
    const ui::MetricCard metric =
        ui::metric_card(QStringLiteral("内存"), QStringLiteral("M"), QStringLiteral("#22c55e"),
                        {QStringLiteral("已用"), QStringLiteral("可用")});
    metric.value->setText(QStringLiteral("42%"));
    tiles->addWidget(metric.card);
    layout->addLayout(tiles);

    const QStringList features{QStringLiteral("降低延迟"), QStringLiteral("核心常驻"),
                               QStringLiteral("关闭节能"), QStringLiteral("高性能"),
                               QStringLiteral("第五项")};
    for (const char* status : {"active", "installed", "missing"}) {
        QVariantMap plan{
            {QStringLiteral("key"), QStringLiteral("varno_intel")},
            {QStringLiteral("status"), QString::fromUtf8(status)},
            {QStringLiteral("status_label"), QString::fromUtf8(status)},
            {QStringLiteral("title"), QStringLiteral("VARNO 工作室方案 · Intel")},
            {QStringLiteral("description"), QStringLiteral("为 Intel 处理器调校的电源方案。")},
            {QStringLiteral("cpu_hint"), QStringLiteral("适合 12 代及更新的酷睿")},
            {QStringLiteral("risk"), QStringLiteral("低风险")},
            {QStringLiteral("features"), features}};
        layout->addWidget(ui::power_plan_card(plan, {}));
    }
    layout->addWidget(ui::result_panel());
    sheet.resize(1100, 1400);
    sheet.show();
    return save(&sheet, folder, QStringLiteral("kit"));
}

// Pages that read on a worker are shot once what they read is shown.
void wait_until_idle(QWidget* slot) {
    const auto busy = [slot] {
        QList<QWidget*> widgets = slot->findChildren<QWidget*>();
        widgets.append(slot);
        for (QWidget* widget : widgets) {
            if (auto* power = qobject_cast<ui::PowerPage*>(widget); power && power->is_busy())
                return true;
            if (auto* panel = qobject_cast<ui::CustomizePanel*>(widget);
                panel && (panel->is_refreshing() || panel->is_applying()))
                return true;
        }
        return false;
    };
    QElapsedTimer clock;
    clock.start();
    while (busy() && clock.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Let the rebuilt content be laid out before it is grabbed.
    const qint64 settled = clock.elapsed() + 300;
    while (clock.elapsed() < settled)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Runs the event loop until `ready` or five seconds passed, so workers can report.
void wait_until(const std::function<bool()>& ready) {
    QElapsedTimer clock;
    clock.start();
    while (!ready() && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Pages that show live or scanned figures get them before they are shot: the dashboard its
// readings and panels, the cleanup page a junk scan of the machine.
void prepare_page(ui::OptimizerMainWindow& window, const QString& page_id) {
    if (auto* home = qobject_cast<ui::HomePage*>(window.page_slot(page_id))) {
        home->refresh(false);
        wait_until([home] { return home->panels_filled(); });
        home->refresh(true);
        wait_until([home] { return !home->live_reading(); });
    } else if (auto* cleanup = qobject_cast<ui::CleanupPage*>(window.page_slot(page_id))) {
        cleanup->scan_junk();
        wait_until([cleanup] { return !cleanup->junk_busy(); });
        // Let the new rows be shown and laid out before the shot.
        QElapsedTimer settle;
        settle.start();
        wait_until([&settle] { return settle.elapsed() > 300; });
    }
}

bool shoot_pages(platform::Platform& machine, const QSize& size, const QDir& folder) {
    ui::OptimizerMainWindow window(machine, {});
    app::offer_keep_tweaks(window, {}, folder.filePath(QStringLiteral("pellucor.ini")));
    if (!core::is_admin(machine)) {
        window.status_label()->setText(QString::fromUtf8(app::STANDARD_RIGHTS_STATUS));
    }
    window.resize(size);
    window.show();
    bool ok = true;
    for (const auto& group : {ui::NAV_MAIN, ui::NAV_FOOT}) {
        for (const ui::NavEntry& entry : group) {
            window._go(QString::fromUtf8(entry.page_id));
            wait_until_idle(window.page_slot(QString::fromUtf8(entry.page_id)));
            prepare_page(window, QString::fromUtf8(entry.page_id));
            ok &= save(&window, folder,
                       QStringLiteral("page-%1").arg(QString::fromUtf8(entry.page_id)));
        }
    }
    return ok;
}

// The latency page after a batch that partly failed, run on a throwaway standard-user machine
// so the user's own machine is never changed by a screenshot.
bool shoot_latency_result(const QDir& folder) {
#ifdef _WIN32
    (void)folder;
    return true;
#else
    auto machine = sandbox::SandboxPlatform::from_profile(nlohmann::ordered_json::object(),
                                                          sandbox::SandboxOptions{true});
    // Made after the machine: every job ends before the machine goes.
    pellucor::ui::JobRunner jobs;
    ui::LatencyPanel panel(*machine);
    // The elevated restart the window would bind; the sandbox records it and declines.
    panel.elevation_offer()->bind([request = app::admin_request(*machine, {})] {
        return request(QStringLiteral("latency"));
    });
    panel.resize(1000, 1500);
    panel.show();
    // The page's question and result boxes are modal; a timer answers them inside their loops.
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            (yes != nullptr ? yes : box->button(QMessageBox::Ok))->click();
        }
    });
    answerer.start(10);
    panel.apply_tweaks();
    while (panel.busy())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return save(&panel, folder, QStringLiteral("page-latency-result"));
#endif
}
// The 系统延迟 page's 效果测评 section comparing two saved measurements of a throwaway machine
// whose probe gives fixed figures: the later one's wake-ups come sooner.
bool shoot_measure_comparison(const QDir& folder) {
#ifdef _WIN32
    (void)folder;
    return true;
#else
    const auto lognormal = [](double median_us, unsigned seed) {
        std::mt19937 random(seed);
        std::lognormal_distribution<double> late(std::log(median_us), 0.7);
        std::vector<double> samples(9000);
        for (double& sample : samples)
            sample = late(random);
        return samples;
    };
    const nlohmann::ordered_json profile = {
        {"latency_probe",
         {{"timer_resolution", {{"current_ms", 1.0}, {"finest_ms", 0.5}, {"coarsest_ms", 15.625}}},
          {"late_us", lognormal(120, 1)},
          {"processors",
           {{{"interrupt_share", 0.004}, {"deferred_share", 0.011}},
            {{"interrupt_share", 0.002}, {"deferred_share", 0.003}}}}}}};
    auto machine = sandbox::SandboxPlatform::from_profile(profile);
    for (unsigned round = 0; round < 2; ++round) {
        auto outcome = measure::run_latency_probe(*machine, measure::kDefaultSeconds, "");
        if (!outcome.measurement)
            return false;
        if (round == 1)
            measure::set_samples(*outcome.measurement, lognormal(70, 2));
        measure::save_measurement(*machine, std::move(*outcome.measurement));
    }
    ui::MeasureSection section(*machine);
    section.resize(1000, 820);
    section.show();
    bool shown = false;
    QObject::connect(&section, &ui::MeasureSection::comparison_shown,
                     [&shown](bool) { shown = true; });
    section.compare_with_last();
    while (!shown)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return save(&section, folder, QStringLiteral("page-latency-measure"));
#endif
}

// The 系统优化 page after a run of its default boxes, with the result lines shown; run on a
// throwaway machine so a screenshot never changes the user's own.
bool shoot_perf_result(const QSize& size, const QDir& folder) {
#ifdef _WIN32
    (void)size;
    (void)folder;
    return true;
#else
    auto machine = sandbox::SandboxPlatform::from_profile(nlohmann::ordered_json::object(),
                                                          sandbox::SandboxOptions{false});
    // Made after the machine: every job ends before the machine goes.
    pellucor::ui::JobRunner jobs;
    ui::OptimizePanel panel(*machine);
    panel.resize(size.width(), size.height() + 200);
    panel.show();
    QTimer answerer;
    accept_boxes(answerer);
    panel._run_optimize();
    QElapsedTimer waited;
    waited.start();
    while (panel.is_running() && waited.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Let the last lines and the refreshed facts be laid out before the shot.
    const qint64 settled = waited.elapsed() + 300;
    wait_until([&waited, settled] { return waited.elapsed() > settled; });
    return save(&panel, folder, QStringLiteral("page-perf-result"));
#endif
}

#ifndef _WIN32
// The change journal on a throwaway machine: the 系统优化 page's preview of two tweaks, then the
// 变更记录 dialog after the run, with one value deleted behind the program's back.
bool shoot_journal(const QDir& folder) {
    auto machine = sandbox::SandboxPlatform::from_profile(nlohmann::ordered_json{{"admin", true}});
    // Made after the machine: every job ends before the machine goes.
    pellucor::ui::JobRunner jobs;
    const auto wait_long = [](const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    ui::OptimizePanel page(*machine);
    page._deselect_all();
    page.checkbox(QStringLiteral("chk_perf_mmcss"))->setChecked(true);
    page.checkbox(QStringLiteral("chk_priv_ads"))->setChecked(true);
    page._preview_optimize();
    wait_long([&] { return page.preview_dialog() != nullptr && !page.is_running(); });
    bool ok = page.preview_dialog() != nullptr &&
              save(page.preview_dialog(), folder, QStringLiteral("journal-preview"));
    page.preview_dialog()->close();
    page._run_optimize();
    wait_long([&] { return !page.is_running(); });
    machine->registry()
        .open_key(platform::Hive::local_machine,
                  "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile",
                  platform::RegAccess::set_value)
        .value()
        ->delete_value("SystemResponsiveness");
    ui::ChangeJournalDialog dialog(*machine);
    dialog.show();
    wait_long([&] { return dialog.run_list()->count() > 0 && !dialog.busy(); });
    dialog.run_list()->setCurrentRow(0);
    ok &= save(&dialog, folder, QStringLiteral("journal-runs"));
    dialog.check_drift();
    wait_long([&] { return !dialog.busy(); });
    ok &= save(&dialog, folder, QStringLiteral("journal-drift"));

    // The page after "载入选择…" of a file with two options, its save and load buttons beside.
    QTemporaryDir files;
    QFile file(files.filePath(QStringLiteral("selection.json")));
    ok &= file.open(QIODevice::WriteOnly) &&
          file.write(R"({"format": "pellucor-selection", "version": 1, "optimize": {"flags": )"
                     R"(["disable_telemetry", "ux_disable_visual"]}, "latency": ["nagle"]})") > 0;
    file.close();
    page.resize(1100, 760);
    page.show();
    bool loaded = false;
    QObject::connect(&page, &ui::OptimizePanel::selection_loaded,
                     [&loaded](bool done) { loaded = done; });
    page.load_selection_from(file.fileName());
    wait_long([&] { return loaded; });
    ok &= loaded && save(&page, folder, QStringLiteral("journal-selection"));
    return ok;
}

// The security page after "加载日志", on a small machine whose recent System events show each
// part of a listed event.
bool shoot_security_events(const QSize& size, const QDir& folder) {
    auto machine = sandbox::SandboxPlatform::from_profile(nlohmann::ordered_json::parse(R"({
      "language": "zh-CN",
      "clock": {"now": "2026-12-15T12:00:00Z", "utc_offset_minutes": 480},
      "events": {"System": [
        {"time": "2026-12-15T11:02:13Z", "id": 41, "level": 1,
         "source": "Microsoft-Windows-Kernel-Power",
         "message": "系统已在未先正常关机的情况下重新启动。如果系统停止响应、发生崩溃或意外断电，则会导致此错误。"},
        {"time": "2026-12-15T11:02:26Z", "id": 6008, "level": 2, "source": "EventLog",
         "message": "上一次系统的 18:54:10 在 2026/12/15 上的关闭是意外的。"},
        {"time": "2026-12-15T01:12:40Z", "id": 7000, "level": 2,
         "source": "Service Control Manager",
         "message": "由于下列错误，Adobe Acrobat Update Service 服务启动失败:\r\n系统找不到指定的文件。"},
        {"time": "2026-12-14T02:05:31Z", "id": 1014, "level": 3,
         "source": "Microsoft-Windows-DNS-Client",
         "message": "在没有配置的 DNS 服务器响应之后，名称 steamcdn-a.akamaihd.net 的名称解析超时。"},
        {"time": "2026-12-13T10:20:11Z", "id": 10010, "level": 2,
         "source": "Microsoft-Windows-DistributedCOM",
         "message": "服务器 {1B1F472E-3221-4826-97DB-2C2324D389AE} 没有在要求的超时时间内向 DCOM 注册。"}
      ]}
    })"));
    // Made after the machine: every job ends before the machine goes.
    pellucor::ui::JobRunner jobs;
    ui::OptimizerMainWindow window(*machine, {});
    window.resize(size);
    window.show();
    window._go(QStringLiteral("security"));
    auto* page = qobject_cast<ui::SecurityPage*>(window.security_page());
    page->load_events();
    QElapsedTimer waited;
    waited.start();
    while (page->is_loading() && waited.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return save(&window, folder, QStringLiteral("page-security-events"));
}
#endif

int run(int argc, char** argv) {
    std::vector<std::string> args = platform::program_arguments(argc, argv);
    platform::LaunchOptions launch;
    try {
        launch = platform::take_launch_options(args, false);
    } catch (const platform::LaunchError& error) {
        std::fprintf(stderr, "pellucor-shots: %s\n", error.what());
        return 2;
    }
    const ShotOptions options = parse_shot_options(args);
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "pellucor-shots: %s\n", options.error.toUtf8().constData());
        return 2;
    }
    std::vector<std::string> warnings;
    std::unique_ptr<platform::Platform> machine;
    try {
        machine = platform::open_platform(launch, warnings);
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "pellucor-shots: %s\n", error.what());
        return 1;
    }
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "%s\n", warning.c_str());

#ifndef Q_OS_WIN
    // Pictures are drawn without a screen. The Windows package holds only the native platform
    // plug-in, which draws widgets that are never shown just as well.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    int qt_argc = argc > 0 ? 1 : 0;
    QApplication application(qt_argc, argv);
    // Made after the machine and the application: every job ends before either goes.
    pellucor::ui::JobRunner jobs;
    app::install_look(application);
    ui::install_qt_chinese_translations(application);

    QDir folder;
    if (!folder.mkpath(options.out) || !folder.cd(options.out)) {
        std::fprintf(stderr, "pellucor-shots: 无法创建 %s\n", options.out.toUtf8().constData());
        return 1;
    }
    const bool gates = shoot_gates(folder);
    const bool pages = shoot_pages(*machine, options.size, folder);
    const bool kit = shoot_kit(folder);
    const bool latency = shoot_latency_result(folder) && shoot_measure_comparison(folder);
    const bool perf = shoot_perf_result(options.size, folder);
#ifndef _WIN32
    const bool events = shoot_security_events(options.size, folder);
    const bool journal = shoot_journal(folder);
#else
    const bool events = true;
    const bool journal = true;
#endif
    return gates && pages && kit && latency && perf && events && journal ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    pellucor::platform::restrict_dll_search(
        pellucor::platform::DllSearch::system32_and_program_folder);
    return run(argc, argv);
}
