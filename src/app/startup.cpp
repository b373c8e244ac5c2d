#include "app/startup.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "app/app_settings.h"
#include "core/shell/admin_utils.h"
#include "core/shell/version.h"
#include "platform/install_folder.h"
#include "ui/main_window.h"
#include "ui/pages/preferences_panel.h"
#include "ui/password_gate.h"
#include "ui/theme.h"
#include "ui/translations.h"
#include "ui/ui_font.h"

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define PELLUCOR_HAS_BACKTRACE 1
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace pellucor::app {

namespace {

QString qt_text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A build tree holds CMake's cache in the executable's folder or one of its parents.
bool is_development_tree(const QString& folder) {
    QDir dir(folder);
    for (int level = 0; level < 4; ++level) {
        if (dir.exists(QStringLiteral("CMakeCache.txt")))
            return true;
        if (!dir.cdUp())
            break;
    }
    return false;
}

void print_trace() {
#ifdef PELLUCOR_HAS_BACKTRACE
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, 2);
#endif
}

void on_terminate() {
    std::string message = "未知错误";
    if (const std::exception_ptr failure = std::current_exception()) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            message = error.what();
        } catch (...) {
        }
    }
    report_fatal_failure(message);
}

QtMessageHandler previous_handler = nullptr;

void display_failure_handler(QtMsgType type, const QMessageLogContext& context,
                             const QString& text) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n",
                     missing_display_message()
                         .value_or("pellucor: 无法连接图形显示。可在虚拟显示下运行：xvfb-run -a "
                                   "pellucor，或用 pellucor-shots --out 目录 把各页面渲染为 PNG。")
                         .c_str());
        std::_Exit(1);
    }
    // Qt's own complaints about the display come before its abort; the line above says it all.
    if (context.category && QLatin1String(context.category).startsWith(QLatin1String("qt.qpa"))) {
        return;
    }
    if (previous_handler)
        previous_handler(type, context, text);
}

}  // namespace

GuiArguments parse_gui_arguments(const std::vector<std::string>& args) {
    GuiArguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == core::NO_ELEVATE_SWITCH)
            continue;  // read by the elevated restart
        if (arg == "--set-password") {
            parsed.set_password = true;
        } else if (arg == "--settings" && i + 1 < args.size()) {
            parsed.settings_file = QString::fromStdString(args[++i]);
        } else if (arg == "--settings") {
            parsed.error = QStringLiteral("--settings 需要一个文件路径");
        } else if (arg == "--page" && i + 1 < args.size()) {
            parsed.page = QString::fromStdString(args[++i]);
        } else if (arg == "--page") {
            parsed.error = QStringLiteral("--page 需要一个页面标识");
        } else {
            parsed.error = QStringLiteral("未知参数：%1").arg(QString::fromStdString(arg));
        }
        if (!parsed.error.isEmpty())
            break;
    }
    return parsed;
}

QString installation_folder() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
#ifdef Q_OS_WIN
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return QFileInfo(QString::fromWCharArray(path, static_cast<qsizetype>(length))).absolutePath();
#else
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? QString() : QString::fromStdString(executable.parent_path().string());
#endif
}

std::optional<QString> plugin_path_to_set(const QString& install_folder, bool plugins_exist,
                                          bool development_tree, bool already_set) {
    if (already_set || development_tree || !plugins_exist)
        return std::nullopt;
    return QDir(install_folder).filePath(QStringLiteral("plugins"));
}

void configure_qt_plugin_path() {
    const QString folder = installation_folder();
    if (folder.isEmpty())
        return;
    const auto path = plugin_path_to_set(folder, QDir(folder).exists(QStringLiteral("plugins")),
                                         is_development_tree(folder),
                                         qEnvironmentVariableIsSet("QT_PLUGIN_PATH"));
    if (path)
        qputenv("QT_PLUGIN_PATH", QDir::toNativeSeparators(*path).toLocal8Bit());
}

QString _resolve_icon_path(const QString& install_folder) {
    const std::filesystem::path folder =
        platform::asset_folder(std::filesystem::path(install_folder.toStdU16String()));
    const QString icon = QString::fromStdU16String((folder / "app_icon.ico").u16string());
    return QFileInfo::exists(icon) ? icon : QString();
}

QString interface_font_folder(const QString& install_folder) {
    const std::filesystem::path folder =
        platform::asset_folder(std::filesystem::path(install_folder.toStdU16String()));
    return QString::fromStdU16String((folder / "fonts").u16string());
}

void install_look(QApplication& app) {
    ui::install_interface_fonts(interface_font_folder(installation_folder()));
    ui::configure_app_theme(app);
}

std::optional<std::string> missing_display_message() {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return std::nullopt;
#else
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool needs_server =
        platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland");
    if (!needs_server || qEnvironmentVariableIsSet("DISPLAY") ||
        qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) {
        return std::nullopt;
    }
    return "pellucor: 没有可用的图形显示（DISPLAY 未设置）。可在虚拟显示下运行：xvfb-run -a "
           "pellucor，或用 pellucor-shots --out 目录 把各页面渲染为 PNG。";
#endif
}

DisplayFailureGuard::DisplayFailureGuard() {
    previous_handler = qInstallMessageHandler(display_failure_handler);
}

DisplayFailureGuard::~DisplayFailureGuard() {
    qInstallMessageHandler(previous_handler);
}

void report_fatal_failure(const std::string& message) {
    std::fprintf(stderr, "程序错误：%s\n", message.c_str());
    print_trace();
    if (QApplication::instance()) {
        try {
            QMessageBox::critical(nullptr, QStringLiteral("程序错误"),
                                  QStringLiteral("发生未处理错误，程序即将退出：\n\n%1")
                                      .arg(QString::fromStdString(message)));
        } catch (...) {
            // The program ends all the same.
        }
    }
    std::_Exit(1);
}

void install_failure_handler() {
    std::set_terminate(on_terminate);
}

namespace {

// The arguments with the value of --settings as an absolute path: the elevated instance starts
// in another folder (System32), where a relative one would name another file.
std::vector<std::string> with_absolute_settings(std::vector<std::string> args) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--settings")
            args[i + 1] =
                QDir::toNativeSeparators(settings_file_path(QString::fromStdString(args[i + 1])))
                    .toStdString();
        if (option == "--settings" || option == "--sandbox" || option == "--profile" ||
            option == "--page")
            ++i;  // past the value
    }
    return args;
}

}  // namespace

std::vector<std::string> elevated_arguments(const std::vector<std::string>& raw_args,
                                            const QString& page_id) {
    const std::vector<std::string> args = with_absolute_settings(raw_args);
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--page") {
            ++i;  // and its value
            continue;
        }
        kept.push_back(args[i]);
    }
    if (!page_id.isEmpty()) {
        kept.emplace_back("--page");
        kept.push_back(page_id.toStdString());
    }
    return kept;
}

ui::AdminRequest admin_request(platform::Platform& platform, const std::vector<std::string>& args) {
    const bool switched_off =
        std::find(args.begin(), args.end(), core::NO_ELEVATE_SWITCH) != args.end();
    if (switched_off || core::is_admin(platform))
        return {};
    return [&platform, args](const QString& page_id) {
        return core::request_admin_restart(platform, elevated_arguments(args, page_id));
    };
}

ui::GateElevation gate_elevation(const LazyPlatform& platform, const std::vector<std::string>& args,
                                 const QString& settings_path) {
    const std::filesystem::path folder =
        std::filesystem::path(settings_path.toStdU16String()).parent_path();
    return {[platform, folder] {
                return platform::creating_files_denied(folder) && !core::is_admin(platform.get());
            },
            [platform, args = with_absolute_settings(args)] {
                try {
                    return core::request_admin_restart(platform.get(), args);
                } catch (const std::runtime_error&) {
                    return false;  // no machine, no restart; the gate says it did not happen
                }
            }};
}

namespace {

// Builds the main window while the password gate waits for the user, hidden, one page per turn
// of the event loop so the gate keeps answering the keyboard: once the password is accepted the
// window only has to be shown. Nothing of it can be seen or reached before: never shown, it has
// no window on screen, no focus and no active shortcut.
class HiddenMainWindowBuild {
public:
    HiddenMainWindowBuild(const ShellStart& start, core::IniDocument settings)
        : start_(start), settings_(std::move(settings)) {}

    // Builds the frame now and the pages on the following turns of the event loop, on the
    // opened machine.
    void begin(platform::Platform& machine) {
        if (window_)
            return;
        window_ = std::make_unique<ui::OptimizerMainWindow>(machine, settings_,
                                                            admin_request(machine, start_.args),
                                                            nullptr, ui::PageBuilding::stepwise);
        if (!core::is_admin(machine))
            window_->status_label()->setText(QString::fromUtf8(STANDARD_RIGHTS_STATUS));
        next_turn();
    }

    // The finished window (begun before): what is left of it is built now.
    ui::OptimizerMainWindow& finish() {
        while (!window_->pages_built())
            build_one_page();
        return *window_;
    }

private:
    void next_turn() {
        QTimer::singleShot(0, &turns_, [this] {
            if (!window_->pages_built()) {
                build_one_page();
                next_turn();
            }
        });
    }

    void build_one_page() {
        const bool more = window_->build_next_page();
        // Styled and measured now, page by page, so that showing the window has only the
        // current page to paint.
        QStackedWidget* stack = window_->stack();
        for (int i = 0; i < stack->count(); ++i)
            stack->widget(i)->ensurePolished();
        if (more)
            return;
        if (!start_.page.isEmpty())
            window_->_go(start_.page);
        const QScreen* screen = QGuiApplication::primaryScreen();
        window_->fit_to_screen(screen != nullptr ? screen->availableGeometry().size()
                                                 : window_->minimumSize());
    }

    const ShellStart& start_;
    core::IniDocument settings_;
    QObject turns_;  // the queued steps end with the build
    std::unique_ptr<ui::OptimizerMainWindow> window_;
};

}  // namespace

// 保持优化 on 设置: its task starts the command-line program beside this one, on this machine
// and with this settings file, beside which the kept selection goes.
void offer_keep_tweaks(ui::OptimizerMainWindow& window, const platform::LaunchOptions& launch,
                       const QString& settings_path) {
    auto* preferences = window.findChild<ui::PreferencesPanel*>();
    if (preferences == nullptr)
        return;
    const std::filesystem::path settings(settings_path.toStdU16String());
    const platform::CliCommand cli = platform::same_machine_cli(launch, settings);
    const std::filesystem::path kept =
        std::filesystem::absolute(platform::kept_selection_file(settings));
    preferences->enable_keep_tweaks({cli.program, cli.options, kept.string(),
                                     platform::host_file_access(kept),
                                     [program = cli.program, settings, kept] {
                                         return platform::untrusted_keep_setup(
                                             platform::path_from_utf8(program), settings, kept);
                                     }});
}

namespace {

void report_unopened_machine(const std::runtime_error& error) {
    std::fprintf(stderr, "pellucor: %s\n", error.what());
}

// What the gate does not show, done once it is on the screen: Qt's Chinese texts (its message
// boxes' buttons, the fields' context menus), the icon (decoding it loads Qt's image plug-ins).
void finish_application_setup(QApplication& app) {
    ui::install_qt_chinese_translations(app);
    const QString icon_path = _resolve_icon_path(installation_folder());
    if (!icon_path.isEmpty())
        QApplication::setWindowIcon(QIcon(icon_path));
}

}  // namespace

int run_shell(QApplication& app, const ShellStart& start) {
    // Before the gate only what it shows: the look, the program's name and the settings that
    // hold the password.
    install_look(app);
    QApplication::setApplicationName(qt_text(core::APP_NAME));
    QApplication::setApplicationVersion(qt_text(core::APP_VERSION));
    const LoadedSettings settings = load_settings(start.settings_path);
    // A new password chosen at the gate changes only the password entries of the settings,
    // which the window does not read.
    HiddenMainWindowBuild window(start, settings.document);
    // The gate closing is not the end of the program: the main window comes right after it.
    const bool quit_on_last_window = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    bool set_up = false;
    std::optional<std::runtime_error> unopened;
    const auto once_shown = [&app, &start, &window, &set_up, &unopened] {
        if (!std::exchange(set_up, true))
            finish_application_setup(app);
        platform::Platform* machine = nullptr;
        try {
            machine = &start.platform.get();
        } catch (const std::runtime_error& error) {
            unopened = error;
            return;
        }
        window.begin(*machine);
    };
    bool passed = false;
    try {
        passed = ui::require_password(
            stored_password(settings),
            // A copy: the save may still run on its job after the gate is gone.
            [settings_path = start.settings_path](const QString& password) {
                return store_new_password(settings_path, password);
            },
            gate_elevation(start.platform, start.args, start.settings_path), nullptr,
            [&once_shown, &unopened](ui::PasswordGateDialog& gate) {
                once_shown();
                if (unopened)
                    gate.reject();
            });
    } catch (const std::runtime_error& error) {
        // The machine was opened for the gate's first choice of a password, before it showed.
        unopened = error;
    }
    QApplication::setQuitOnLastWindowClosed(quit_on_last_window);
    if (passed && !unopened)
        once_shown();  // nothing left to do unless the password came before the gate's first turn
    if (unopened) {
        report_unopened_machine(*unopened);
        return 1;
    }
    if (!passed)
        return 0;

    ui::OptimizerMainWindow& shown = window.finish();
    offer_keep_tweaks(shown, start.launch, start.settings_path);
    shown.show();
    app.exec();
    return 0;
}

}  // namespace pellucor::app
