// Start-up: the sequence after the application object (gate, main window, status line), the
// settings file, the GUI's switches, the plug-in folder, the icon and the no-display message.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <QWindow>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "../support/sandbox_fixture.h"
#include "app/app_settings.h"
#include "app/lazy_platform.h"
#include "app/startup.h"
#include "core/tweaks/optimize.h"
#include "fake_platform.h"
#include "modal_helpers.h"
#include "ui/jobs.h"
#include "ui/main_window.h"
#include "ui/pages/latency_panel.h"
#include "ui/password_gate.h"

using namespace pellucor;

namespace {

QList<ui::OptimizerMainWindow*> main_windows() {
    QList<ui::OptimizerMainWindow*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<ui::OptimizerMainWindow*>(widget))
            windows << window;
    }
    return windows;
}

bool main_window_shown() {
    const auto windows = main_windows();
    return std::any_of(windows.begin(), windows.end(),
                       [](const ui::OptimizerMainWindow* window) { return window->isVisible(); });
}

// Runs `action` as soon as a main window is shown (within a minute). One is built, hidden,
// while the gate waits.
void when_main_window(std::function<void()> action) {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [action, clock, poll] {
        if (main_window_shown() || clock->elapsed() > 60000) {
            action();
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
}

QStringList page_ids() {
    QStringList ids;
    for (const auto& group : {ui::NAV_MAIN, ui::NAV_FOOT}) {
        for (const ui::NavEntry& entry : group)
            ids << QString::fromUtf8(entry.page_id);
    }
    return ids;
}

QList<QWidget*> page_slots(const ui::OptimizerMainWindow& window) {
    QList<QWidget*> widgets;
    for (const QString& id : page_ids())
        widgets << window.page_slot(id);
    return widgets;
}

void write_text(const QString& path, const std::string& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
}

// A settings file holding `password`, hashed with the fewest rounds a stored record may have.
QString settings_with_password(const QTemporaryDir& dir, std::string_view password) {
    core::IniDocument document;
    core::write_startup_password(
        document,
        core::make_password_record(password, core::Bytes(16, 3), core::PASSWORD_MIN_ITERATIONS));
    const QString path = dir.filePath(QStringLiteral("pellucor.ini"));
    write_text(path, document.to_text());
    return path;
}

// The parameters of every elevated restart the sandbox was asked for.
QStringList runas_requests(const sandbox::SandboxPlatform& machine) {
    QStringList requests;
    for (const auto& entry : machine.journal()) {
        if (entry.value("op", "") == "shell.runas")
            requests << QString::fromStdString(entry.value("parameters", ""));
    }
    return requests;
}

std::vector<std::string> args_of(const QStringList& list) {
    std::vector<std::string> args;
    for (const QString& arg : list)
        args.push_back(arg.toStdString());
    return args;
}

}  // namespace

// Counts the times any main window is shown.
class MainWindowShowSpy : public QObject {
public:
    MainWindowShowSpy() { qApp->installEventFilter(this); }
    int shows() const { return shows_; }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<ui::OptimizerMainWindow*>(watched))
            ++shows_;
        return false;
    }

private:
    int shows_ = 0;
};

using GatePaintSpy = testing::PaintSpy<ui::PasswordGateDialog>;

// Rejects a gate still open after `limit`, so a test whose gate should have closed by itself
// fails instead of waiting for ever.
class GateTimeLimit {
public:
    explicit GateTimeLimit(std::chrono::milliseconds limit) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* gate =
                    qobject_cast<ui::PasswordGateDialog*>(QApplication::activeModalWidget())) {
                expired_ = true;
                gate->reject();
            }
        });
        timer_.start(limit);
    }
    bool expired() const { return expired_; }

private:
    QTimer timer_;
    bool expired_ = false;
};

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void cancelling_the_gate_ends_with_status_0_and_no_main_window_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("exit button") << "exit";
        QTest::newRow("escape") << "escape";
        QTest::newRow("close button") << "close";
    }
    void cancelling_the_gate_ends_with_status_0_and_no_main_window() {
        QFETCH(QString, how);
        QTemporaryDir dir;
        testing::FakePlatform platform;
        ui::JobRunner jobs;  // made after the machine: its jobs end first
        bool gate_seen = false;
        testing::when_modal<ui::PasswordGateDialog>([&](ui::PasswordGateDialog* gate) {
            gate_seen = true;
            QVERIFY(!main_window_shown());
            if (how == QLatin1String("exit"))
                QTest::mouseClick(gate->exit_button(), Qt::LeftButton);
            if (how == QLatin1String("escape"))
                QTest::keyClick(gate, Qt::Key_Escape);
            if (how == QLatin1String("close"))
                gate->close();
        });
        const int status = app::run_shell(*qApp, {platform, {}, settings_with_password(dir, "pw")});
        QVERIFY(gate_seen);
        QCOMPARE(status, 0);
        QVERIFY(main_windows().isEmpty());
        QCOMPARE(QApplication::applicationName(), QStringLiteral("Pellucor"));
        QCOMPARE(QApplication::applicationVersion(), QStringLiteral("3.0.2"));
    }

    void right_password_opens_the_main_window_with_the_rights_status_data() {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("badge");
        QTest::newRow("standard user") << false << "普通权限运行 · 优化/清理时可按需提权"
                                       << "● 普通用户";
        QTest::newRow("administrator") << true << ""
                                       << "● 管理员";
    }
    void right_password_opens_the_main_window_with_the_rights_status() {
        QFETCH(bool, admin);
        QFETCH(QString, status);
        QFETCH(QString, badge);
        QTemporaryDir dir;
        testing::FakePlatform platform;
        ui::JobRunner jobs;  // made after the machine: its jobs end first
        platform.shell_.admin = admin;
        QString seen_status;
        QString seen_badge;
        QString seen_title;
        testing::when_modal<ui::PasswordGateDialog>([&](ui::PasswordGateDialog* gate) {
            QTest::keyClicks(gate->password_field(), QStringLiteral("pw"));
            QTest::keyClick(gate->password_field(), Qt::Key_Return);
            // The password is checked off the UI thread: the window comes once that is done.
            when_main_window([&] {
                const auto windows = main_windows();
                QCOMPARE(windows.size(), 1);
                seen_status = windows.first()->status_label()->text();
                seen_badge = windows.first()->admin_badge()->text();
                seen_title = windows.first()->header_title()->text();
                QVERIFY(windows.first()->isVisible());
                windows.first()->close();
            });
        });
        const int exit_status =
            app::run_shell(*qApp, {platform, {}, settings_with_password(dir, "pw")});
        QCOMPARE(exit_status, 0);
        QCOMPARE(seen_status, status);
        QCOMPARE(seen_badge, badge);
        QCOMPARE(seen_title, QStringLiteral("首页"));
        QVERIFY(main_windows().isEmpty());
    }

    // While the gate waits, the main window is built hidden: it is not shown, has no window on
    // screen, and neither the keyboard nor the activation leaves the gate. The right password
    // shows that same window with the same pages: each page is built once.
    void main_window_is_built_hidden_while_the_gate_waits() {
        QTemporaryDir dir;
        testing::FakePlatform platform;
        ui::JobRunner jobs;  // made after the machine: its jobs end first
        const MainWindowShowSpy spy;
        ui::OptimizerMainWindow* built = nullptr;
        QList<QWidget*> slots_built;
        bool shown_checked = false;
        testing::when_modal<ui::PasswordGateDialog>([&](ui::PasswordGateDialog* gate) {
            QTRY_COMPARE_WITH_TIMEOUT(main_windows().size(), 1, 30000);
            built = main_windows().first();
            QTRY_VERIFY_WITH_TIMEOUT(built->pages_built(), 30000);
            slots_built = page_slots(*built);
            QVERIFY(!slots_built.contains(nullptr));
            QVERIFY(!built->isVisible());
            QVERIFY(!built->windowHandle() || !built->windowHandle()->isVisible());
            QCOMPARE(spy.shows(), 0);
            QCOMPARE(QApplication::activeWindow(), gate);
            QVERIFY(gate->isAncestorOf(QApplication::focusWidget()));
            QTest::keyClicks(gate->password_field(), QStringLiteral("pw"));
            QTest::keyClick(gate->password_field(), Qt::Key_Return);
            when_main_window([&] {
                QCOMPARE(main_windows(), QList<ui::OptimizerMainWindow*>{built});
                QVERIFY(built->isVisible());
                QCOMPARE(page_slots(*built), slots_built);
                QCOMPARE(built->stack()->count(), 10);
                shown_checked = true;
                built->close();
            });
        });
        QCOMPARE(app::run_shell(*qApp, {platform, {}, settings_with_password(dir, "pw")}), 0);
        QVERIFY(shown_checked);
        QCOMPARE(spy.shows(), 1);
    }

    // A wrong password leaves the gate open and the main window unseen; leaving the gate then
    // ends the program without it ever being shown.
    void wrong_password_never_shows_the_main_window() {
        QTemporaryDir dir;
        testing::FakePlatform platform;
        ui::JobRunner jobs;  // made after the machine: its jobs end first
        const MainWindowShowSpy spy;
        int warnings = 0;
        testing::when_modal<ui::PasswordGateDialog>([&](ui::PasswordGateDialog* gate) {
            testing::when_modal<QMessageBox>([&, gate](QMessageBox* box) {
                ++warnings;
                QCOMPARE(box->text(), QStringLiteral("密码错误，请重试。"));
                QVERIFY(!main_window_shown());
                box->accept();
                QTimer::singleShot(0, gate, [gate] { gate->reject(); });
            });
            QTest::keyClicks(gate->password_field(), QStringLiteral("wrong"));
            QTest::keyClick(gate->password_field(), Qt::Key_Return);
        });
        QCOMPARE(app::run_shell(*qApp, {platform, {}, settings_with_password(dir, "pw")}), 0);
        QCOMPARE(warnings, 1);
        QCOMPARE(spy.shows(), 0);
        QVERIFY(main_windows().isEmpty());
    }

    // The gate goes on the screen before the machine is opened: the machine is opened once,
    // after the gate's first paint (also for a first start in a writable folder, where the
    // gate asks for a new password), and the main window is then built on it.
    void the_gate_is_shown_before_the_machine_is_opened_data() {
        QTest::addColumn<bool>("password_set");
        QTest::newRow("password set") << true;
        QTest::newRow("first start") << false;
    }
    void the_gate_is_shown_before_the_machine_is_opened() {
        QFETCH(bool, password_set);
        QTemporaryDir dir;
        testing::FakePlatform platform;
        const GatePaintSpy painted;
        int opened = 0;
        bool painted_before_opening = false;
        const app::LazyPlatform machine([&]() -> platform::Platform& {
            ++opened;
            painted_before_opening = painted.painted();
            return platform;
        });
        ui::JobRunner jobs;  // made after the machine: its jobs end first
        bool shown = false;
        testing::when_modal<ui::PasswordGateDialog>([&](ui::PasswordGateDialog* gate) {
            QTRY_COMPARE_WITH_TIMEOUT(main_windows().size(), 1, 30000);
            QCOMPARE(opened, 1);
            if (!password_set) {
                QVERIFY(gate->choosing());
                gate->reject();
                return;
            }
            QTest::keyClicks(gate->password_field(), QStringLiteral("pw"));
            QTest::keyClick(gate->password_field(), Qt::Key_Return);
            when_main_window([&] {
                shown = main_window_shown();
                main_windows().first()->close();
            });
        });
        const QString settings = password_set ? settings_with_password(dir, "pw")
                                              : dir.filePath(QStringLiteral("new.ini"));
        QCOMPARE(app::run_shell(*qApp, {machine, {}, settings}), 0);
        QCOMPARE(opened, 1);
        QVERIFY(painted_before_opening);
        QCOMPARE(shown, password_set);
    }

    // A machine that cannot be opened behind the gate closes the gate and ends the start with
    // status 1; the main window is neither built nor shown.
    void a_machine_that_fails_to_open_behind_the_gate_ends_with_status_1() {
        QTemporaryDir dir;
        const GatePaintSpy painted;
        bool painted_before_opening = false;
        const app::LazyPlatform machine([&]() -> platform::Platform& {
            painted_before_opening = painted.painted();
            throw std::runtime_error("沙盒状态无法读取");
        });
        ui::JobRunner jobs;
        const MainWindowShowSpy spy;
        const GateTimeLimit limit(std::chrono::seconds(20));
        QCOMPARE(app::run_shell(*qApp, {machine, {}, settings_with_password(dir, "pw")}), 1);
        QVERIFY(!limit.expired());
        QVERIFY(painted_before_opening);
        QVERIFY(main_windows().isEmpty());
        QCOMPARE(spy.shows(), 0);
        QVERIFY(!machine.is_open());
    }

    // Qt's Chinese texts are installed once the gate is on the screen, still before the first
    // message box the gate can show: the wrong password's warning answers with "确定".
    void the_gate_s_warning_reads_in_chinese() {
        for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        QTemporaryDir dir;
        testing::FakePlatform platform;
        ui::JobRunner jobs;  // made after the machine: its jobs end first
        QString ok_text;
        testing::when_modal<ui::PasswordGateDialog>([&](ui::PasswordGateDialog* gate) {
            testing::when_modal<QMessageBox>([&, gate](QMessageBox* box) {
                ok_text = box->button(QMessageBox::Ok)->text();
                box->accept();
                QTimer::singleShot(0, gate, [gate] { gate->reject(); });
            });
            QTest::keyClicks(gate->password_field(), QStringLiteral("wrong"));
            QTest::keyClick(gate->password_field(), Qt::Key_Return);
        });
        QCOMPARE(app::run_shell(*qApp, {platform, {}, settings_with_password(dir, "pw")}), 0);
        QCOMPARE(ok_text.remove(QRegularExpression(QStringLiteral("\\(&.\\)$"))),
                 QStringLiteral("确定"));
    }

    void damaged_settings_file_is_reported_in_the_gate_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("reported");
        QTest::newRow("not ini") << "garbage line\n"
                                 << "已损坏：第 1 行无法识别";
        QTest::newRow("bad hash") << "[startup_password]\niterations=100000\nsalt=00\nhash=zz\n"
                                  << "启动密码设置已损坏：密码摘要缺失或长度不对";
        QTest::newRow("too many rounds")
            << "[startup_password]\niterations=4294967295\nsalt=00\nhash=" + QString(64, 'a') + "\n"
            << "启动密码设置已损坏：迭代次数应在 100000 到 10000000 之间";
    }
    void damaged_settings_file_is_reported_in_the_gate() {
        QFETCH(QString, content);
        QFETCH(QString, reported);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pellucor.ini"));
        write_text(path, content.toStdString());
        testing::FakePlatform platform;
        ui::JobRunner jobs;  // made after the machine: its jobs end first
        QString shown;
        testing::when_modal<ui::PasswordGateDialog>([&](ui::PasswordGateDialog* gate) {
            shown = gate->error_label()->text();
            gate->attempt_unlock();
            gate->reject();
        });
        QCOMPARE(app::run_shell(*qApp, {platform, {}, path}), 0);
        QVERIFY2(shown.contains(reported), qPrintable(shown));
        QVERIFY(main_windows().isEmpty());
    }

    void unreadable_settings_file_is_damaged() {
        QTemporaryDir dir;  // a folder where the file should be cannot be read as one
        const app::LoadedSettings settings = app::load_settings(dir.path());
        QVERIFY(settings.problem.startsWith(QStringLiteral("无法读取设置文件")));
        QCOMPARE(app::stored_password(settings).state, core::PasswordState::damaged);
    }

    void missing_settings_file_asks_for_a_new_password() {
        QTemporaryDir dir;
        const app::LoadedSettings settings =
            app::load_settings(dir.filePath(QStringLiteral("absent.ini")));
        QCOMPARE(settings.problem, QString());
        QCOMPARE(app::stored_password(settings).state, core::PasswordState::not_set);
    }

    void new_password_is_stored_salted_and_other_settings_kept() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sub/pellucor.ini"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("sub"))));
        write_text(path, "[links]\nhomepage=https://kept.test/\n");
        QCOMPARE(app::store_new_password(path, QStringLiteral("first")), QString());
        const app::LoadedSettings first = app::load_settings(path);
        const core::StoredPassword stored = app::stored_password(first);
        QCOMPARE(stored.state, core::PasswordState::set);
        QCOMPARE(stored.record.iterations, core::PASSWORD_ITERATIONS);
        QCOMPARE(stored.record.salt.size(), core::PASSWORD_SALT_BYTES);
        QVERIFY(core::password_matches(stored.record, "first"));
        QCOMPARE(first.document.get("links", "homepage"),
                 std::optional<std::string>("https://kept.test/"));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("first"));
#ifndef Q_OS_WIN
        // The password record is readable by its owner only, even where the file was 0644.
        QCOMPARE(
            QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                             QFileDevice::WriteGroup | QFileDevice::WriteOther),
            QFileDevice::Permissions());
#endif
    }

    void gui_arguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("set_password");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("page");
        QTest::newRow("none") << QStringList{} << false << ""
                              << ""
                              << "";
        QTest::newRow("no-elevate left for the restart")
            << QStringList{"--no-elevate"} << false << ""
            << ""
            << "";
        QTest::newRow("set password")
            << QStringList{"--set-password", "--settings", "a.ini"} << true << "a.ini"
            << ""
            << "";
        QTest::newRow("settings without file") << QStringList{"--settings"} << false << ""
                                               << "--settings 需要一个文件路径"
                                               << "";
        QTest::newRow("unknown") << QStringList{"--fast"} << false << ""
                                 << "未知参数：--fast"
                                 << "";
        QTest::newRow("opening page") << QStringList{"--page", "latency"} << false << ""
                                      << ""
                                      << "latency";
        QTest::newRow("page without id") << QStringList{"--page"} << false << ""
                                         << "--page 需要一个页面标识"
                                         << "";
    }
    void gui_arguments() {
        QFETCH(QStringList, args);
        QFETCH(bool, set_password);
        QFETCH(QString, settings);
        QFETCH(QString, error);
        QFETCH(QString, page);
        const app::GuiArguments parsed = app::parse_gui_arguments(args_of(args));
        QCOMPARE(parsed.set_password, set_password);
        QCOMPARE(parsed.settings_file.value_or(QString()), settings);
        QCOMPARE(parsed.error, error);
        QCOMPARE(parsed.page.value_or(QString()), page);
    }

    // A page's offer after a failure for lack of rights asks for the elevated restart, which
    // opens the new instance on that page; the sandbox records the request. No offer for an
    // administrator or with --no-elevate.
    void elevation_offer_restarts_on_the_page_data() {
        QTest::addColumn<bool>("standard_user");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("recorded");  // empty: no offer at all
        QTest::newRow("standard user") << true << QStringList{"--standard-user", "--page", "home"}
                                       << "--standard-user --page latency";
        QTest::newRow("no-elevate") << true << QStringList{"--no-elevate"} << "";
        QTest::newRow("administrator") << false << QStringList{} << "";
        // The elevated instance starts in another folder: a relative settings file goes as the
        // file this instance reads, whatever option stands before it.
        const QString absolute =
            QDir::toNativeSeparators(QDir::current().absoluteFilePath("配置/pellucor.ini"));
        QTest::newRow("relative settings file")
            << true << QStringList{"--profile", "--settings", "--settings", "配置/pellucor.ini"}
            << "--profile --settings --settings " + absolute + " --page latency";
    }
    void elevation_offer_restarts_on_the_page() {
        QFETCH(bool, standard_user);
        QFETCH(QStringList, args);
        QFETCH(QString, recorded);
        auto machine = testing::make_sandbox("{}", standard_user);
        ui::OptimizerMainWindow window(*machine, {}, app::admin_request(*machine, args_of(args)));
        auto* latency = window.page_slot(QStringLiteral("latency"))->findChild<ui::LatencyPanel*>();
        ui::ElevationOffer* offer = latency->elevation_offer();
        offer->offer_for(false, QString::fromUtf8(kAccessDeniedText));
        QCOMPARE(!offer->isHidden(), !recorded.isEmpty());
        if (recorded.isEmpty())
            return;
        offer->button()->click();
        const QStringList requests = runas_requests(*machine);
        QCOMPARE(requests, QStringList{recorded});
    }

    // The gate's restart, too, names the settings file by its absolute path.
    void the_gate_restarts_with_an_absolute_settings_file() {
        auto machine = testing::make_sandbox("{}", true);
        const ui::GateElevation elevation =
            app::gate_elevation(*machine, {"--settings", "pellucor.ini", "--page", "latency"},
                                QStringLiteral("pellucor.ini"));
        QVERIFY(!elevation.restart_elevated());
        const QStringList requests = runas_requests(*machine);
        QCOMPARE(
            requests,
            QStringList{"--settings " +
                        QDir::toNativeSeparators(QDir::current().absoluteFilePath("pellucor.ini")) +
                        " --page latency"});
    }

    // The portable folder is writable: a standard user chooses the password there as before.
    void a_writable_settings_folder_needs_no_administrator() {
        QTemporaryDir dir;
        auto machine = testing::make_sandbox("{}", true);
        const ui::GateElevation elevation =
            app::gate_elevation(*machine, {}, dir.filePath(QStringLiteral("new/pellucor.ini")));
        QVERIFY(!elevation.settings_need_admin());
    }

    void plugin_path_is_set_only_for_an_installed_runtime_data() {
        QTest::addColumn<bool>("plugins_exist");
        QTest::addColumn<bool>("development_tree");
        QTest::addColumn<bool>("already_set");
        QTest::addColumn<bool>("set");
        QTest::newRow("installed") << true << false << false << true;
        QTest::newRow("no plugins folder") << false << false << false << false;
        QTest::newRow("development tree") << true << true << false << false;
        QTest::newRow("already set") << true << false << true << false;
    }
    void plugin_path_is_set_only_for_an_installed_runtime() {
        QFETCH(bool, plugins_exist);
        QFETCH(bool, development_tree);
        QFETCH(bool, already_set);
        QFETCH(bool, set);
        const auto path = app::plugin_path_to_set(QStringLiteral("/opt/pellucor"), plugins_exist,
                                                  development_tree, already_set);
        QCOMPARE(path.has_value(), set);
        if (set)
            QCOMPARE(*path, QStringLiteral("/opt/pellucor/plugins"));
    }

    void existing_plugin_path_is_left_alone() {
        qputenv("QT_PLUGIN_PATH", "/somewhere/else");
        app::configure_qt_plugin_path();
        QCOMPARE(qgetenv("QT_PLUGIN_PATH"), QByteArray("/somewhere/else"));
        qunsetenv("QT_PLUGIN_PATH");
    }

    void icon_is_found_below_the_installation_folder() {
        QTemporaryDir dir;
        QCOMPARE(app::_resolve_icon_path(dir.path()), QString());
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("app/assets")));
        write_text(dir.filePath(QStringLiteral("app/assets/app_icon.ico")), "ico");
        QCOMPARE(app::_resolve_icon_path(dir.path()),
                 dir.filePath(QStringLiteral("app/assets/app_icon.ico")));
    }

    void shipped_icon_reads_as_an_image() {
        const QIcon icon(QStringLiteral(PELLUCOR_SOURCE_DIR "/assets/app_icon.ico"));
        QVERIFY(!icon.isNull());
        const QImage large = icon.pixmap(256, 256).toImage();
        QCOMPARE(large.size(), QSize(256, 256));
        QCOMPARE(large.pixelColor(128, 128).name(), QStringLiteral("#ffffff"));  // the P's stem
    }

    void the_program_does_not_link_libcurl() {
        // libcurl and what it brings are loaded by the first download, not at every start.
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"),
                      {QStringLiteral("-d"), QStringLiteral(PELLUCOR_GUI_PATH)});
        QVERIFY(readelf.waitForFinished(30000));
        QCOMPARE(readelf.exitCode(), 0);
        const QString dynamic = QString::fromUtf8(readelf.readAllStandardOutput());
        QVERIFY2(dynamic.contains(QStringLiteral("libQt6Widgets")), qPrintable(dynamic));
        QVERIFY2(!dynamic.contains(QStringLiteral("libcurl")), qPrintable(dynamic));
    }

    void without_a_display_the_gui_says_so_in_one_line() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(QString::fromUtf8(name));
        }
        QProcess gui;
        gui.setProcessEnvironment(environment);
        gui.start(QStringLiteral(PELLUCOR_GUI_PATH), {});
        QVERIFY(gui.waitForFinished(20000));
        QCOMPARE(gui.exitStatus(), QProcess::NormalExit);
        QCOMPARE(gui.exitCode(), 1);
        const QString said = QString::fromUtf8(gui.readAllStandardError()).trimmed();
        QCOMPARE(said.count(QLatin1Char('\n')), 0);
        QVERIFY(said.contains(QStringLiteral("xvfb-run")));
        QVERIFY(said.contains(QStringLiteral("pellucor-shots")));
    }

    // The real program on a folder that holds no machine: the gate shows, the machine cannot
    // be opened behind it, and the program says why in one line and ends with status 1,
    // leaving the folder as it was.
    void a_machine_that_cannot_be_opened_is_reported_with_status_1() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("not-a-machine"));
        QVERIFY(QDir().mkpath(folder));
        write_text(folder + QStringLiteral("/notes.txt"), "kept");
        QProcess gui;
        gui.start(QStringLiteral(PELLUCOR_GUI_PATH),
                  {QStringLiteral("--sandbox"), folder, QStringLiteral("--settings"),
                   settings_with_password(dir, "pw"), QStringLiteral("--no-elevate")});
        QVERIFY(gui.waitForFinished(30000));
        QCOMPARE(gui.exitStatus(), QProcess::NormalExit);
        QCOMPARE(gui.exitCode(), 1);
        const QStringList said =
            QString::fromUtf8(gui.readAllStandardError()).split(QLatin1Char('\n'));
        const QStringList ours = said.filter(QRegularExpression(QStringLiteral("^pellucor: ")));
        QCOMPARE(ours.size(), 1);
        QCOMPARE(ours.first(), QStringLiteral("pellucor: 沙盒文件夹 %1 不是空的，也没有沙盒机器"
                                              "（machine.json）")
                                   .arg(folder));
        QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{QStringLiteral("notes.txt")});
    }

    // The program's exit code after `--set-password --settings PATH` was given `typed` on
    // standard input; -1 when it did not end in time.
    static int set_password(const QString& path, const QByteArray& typed) {
        QProcess gui;
        gui.start(QStringLiteral(PELLUCOR_GUI_PATH),
                  {QStringLiteral("--set-password"), QStringLiteral("--settings"), path});
        gui.write(typed);
        gui.closeWriteChannel();
        return gui.waitForFinished(60000) ? gui.exitCode() : -1;
    }

    void set_password_reads_the_new_password_from_standard_input() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pellucor.ini"));
        QCOMPARE(set_password(path, "  管理 员 \n"), 0);
        const core::StoredPassword stored = app::stored_password(app::load_settings(path));
        QCOMPARE(stored.state, core::PasswordState::set);
        QVERIFY(core::password_matches(stored.record, "  管理 员 "));
    }

    // The settings file is written where it belongs and nowhere else: a link at the name its
    // temporary file once had, or at the file itself, leaves what it points at unchanged.
    void set_password_never_writes_through_a_link_data() {
        QTest::addColumn<QString>("link_name");
        QTest::newRow("temporary name") << QStringLiteral("pellucor.ini.tmp");
        QTest::newRow("settings file") << QStringLiteral("pellucor.ini");
    }

    void set_password_never_writes_through_a_link() {
        QFETCH(QString, link_name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pellucor.ini"));
        const QString victim = dir.filePath(QStringLiteral("victim.txt"));
        const QByteArray precious = "[links]\nhomepage=https://kept.test/\n";
        write_text(victim, precious.toStdString());
        QVERIFY(QFile::link(victim, dir.filePath(link_name)));
        QCOMPARE(set_password(path, "pw\n"), 0);
        QFile kept(victim);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), precious);
        QVERIFY(!QFileInfo(path).isSymLink());
        const core::StoredPassword stored = app::stored_password(app::load_settings(path));
        QCOMPARE(stored.state, core::PasswordState::set);
    }

    void set_password_refuses_an_empty_password() {
        QTemporaryDir dir;
        QCOMPARE(set_password(dir.filePath(QStringLiteral("pellucor.ini")), {}), 2);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("pellucor.ini"))));
    }
};

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
