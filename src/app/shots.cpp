// pellucor-shots: renders the password gate, every page of the main window and the page kit to
// PNG files,
// without a display and without passing the gate, from the same widgets the GUI shows.
//   pellucor-shots [--out DIR] [--size WxH] [--sandbox DIR] [--profile P] [--standard-user]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/shell/admin_utils.h"
#include "core/shell/startup_password.h"
#include "platform/launch.h"
#include "ui/main_window.h"
#include "ui/pages/cleanup_page.h"
#include "ui/pages/home_page.h"
#include "ui/password_gate.h"
#include "ui/theme.h"
#include "ui/widgets.h"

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
bool shoot_gates(const QDir& folder) {
    const core::PasswordRecord record = core::make_password_record("shots", core::Bytes(16, 7), 1);
    bool ok = true;
    {
        ui::PasswordGateDialog gate({core::PasswordState::set, record, {}}, {});
        gate.show();
        ok &= save(&gate, folder, QStringLiteral("gate"));
        gate.password_field()->setText(QStringLiteral("wrong"));
        // The warning box is modal; answer it as soon as it shows so the gate can be shot.
        QTimer::singleShot(0, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->accept();
        });
        gate.attempt_unlock();
        ok &= save(&gate, folder, QStringLiteral("gate-wrong-password"));
    }
    {
        ui::PasswordGateDialog gate({core::PasswordState::not_set, {}, {}}, {});
        gate.show();
        ok &= save(&gate, folder, QStringLiteral("gate-choose-password"));
    }
    {
        ui::PasswordGateDialog gate(
            {core::PasswordState::damaged, {}, "启动密码设置已损坏：hash 缺失或长度不对"}, {});
        gate.show();
        ok &= save(&gate, folder, QStringLiteral("gate-damaged-setting"));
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
    if (!core::is_admin(machine)) {
        window.status_label()->setText(QString::fromUtf8(app::STANDARD_RIGHTS_STATUS));
    }
    window.resize(size);
    window.show();
    bool ok = true;
    for (const auto& group : {ui::NAV_MAIN, ui::NAV_FOOT}) {
        for (const ui::NavEntry& entry : group) {
            window._go(QString::fromUtf8(entry.page_id));
            prepare_page(window, QString::fromUtf8(entry.page_id));
            ok &= save(&window, folder,
                       QStringLiteral("page-%1").arg(QString::fromUtf8(entry.page_id)));
        }
    }
    return ok;
}

int run(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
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

    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qt_argc = argc > 0 ? 1 : 0;
    QApplication application(qt_argc, argv);
    ui::configure_app_theme(application);

    QDir folder;
    if (!folder.mkpath(options.out) || !folder.cd(options.out)) {
        std::fprintf(stderr, "pellucor-shots: 无法创建 %s\n", options.out.toUtf8().constData());
        return 1;
    }
    const bool gates = shoot_gates(folder);
    const bool pages = shoot_pages(*machine, options.size, folder);
    const bool kit = shoot_kit(folder);
    return gates && pages && kit ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    return run(argc, argv);
}
