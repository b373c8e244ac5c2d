// The GUI's start-up: its own command-line switches, the steps before the application object
// exists (plug-in folder, display check, failure handler) and the sequence after it (theme,
// name and icon, password gate, main window, event loop).
#pragma once

#include <QApplication>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "app/lazy_platform.h"
#include "platform/launch.h"
#include "platform/platform.h"
#include "ui/main_window.h"
#include "ui/password_gate.h"

namespace pellucor::app {

// The GUI's own switches; launch options (--sandbox, --profile, ...) are taken out before.
struct GuiArguments {
    bool set_password = false;             // --set-password: read a new password from stdin
    std::optional<QString> settings_file;  // --settings FILE
    std::optional<QString> page;           // --page ID: the page the window opens on
    QString error;                         // a usage error for the user, else empty
};

GuiArguments parse_gui_arguments(const std::vector<std::string>& args);

// The folder that holds the program's own files: the running executable's folder.
QString installation_folder();

// The value QT_PLUGIN_PATH should take, or nothing to leave the environment alone: only when
// running from the installed distribution (not a build tree), the shipped Qt runtime's
// `plugins` folder exists, and the variable is not already set.
std::optional<QString> plugin_path_to_set(const QString& install_folder, bool plugins_exist,
                                          bool development_tree, bool already_set);
void configure_qt_plugin_path();

// app/assets/app_icon.ico below `install_folder`, or empty when the file is missing.
QString _resolve_icon_path(const QString& install_folder);

// app/assets/fonts below `install_folder`: the interface font, where the build puts it.
QString interface_font_folder(const QString& install_folder);

// The program's look: the interface font from its folder, then the theme.
void install_look(QApplication& app);

// A one-line explanation when no display can be reached (nothing to say when one can).
std::optional<std::string> missing_display_message();
// Makes a display failure inside the application's construction end with that one line too,
// instead of Qt's platform-plug-in abort. Undone by the returned guard's destruction.
class DisplayFailureGuard {
public:
    DisplayFailureGuard();
    ~DisplayFailureGuard();
    DisplayFailureGuard(const DisplayFailureGuard&) = delete;
    DisplayFailureGuard& operator=(const DisplayFailureGuard&) = delete;
};

// Writes an uncaught failure and its trace to standard error, shows "程序错误" when the
// application object exists, and ends the program.
[[noreturn]] void report_fatal_failure(const std::string& message);
void install_failure_handler();

struct ShellStart {
    // Opened once the gate is on the screen (before, only when the gate's first choice of a
    // password needs to know whether this process is an administrator).
    LazyPlatform platform;
    std::vector<std::string> args;  // the program's arguments after its name
    QString settings_path;
    QString page = {};                    // the page the window opens on; empty: the home page
    platform::LaunchOptions launch = {};  // the machine's options, for the programs it starts
};

// Gives the 设置 page its 保持优化 switch: the task it registers starts the command-line program
// beside this one, on the machine `launch` opens, with the settings file at `settings_path`, beside
// which the kept selection goes.
void offer_keep_tweaks(ui::OptimizerMainWindow& window, const platform::LaunchOptions& launch,
                       const QString& settings_path);

// The elevated instance's arguments: this instance's, opening on `page_id` (any --page of this
// instance's is replaced; an empty id keeps none), the --settings file as an absolute path.
std::vector<std::string> elevated_arguments(const std::vector<std::string>& args,
                                            const QString& page_id);

// The main window's elevation callback: an elevated restart opening on the page it is given.
// Empty where no restart can happen, so no page offers one: for an administrator and with
// --no-elevate.
ui::AdminRequest admin_request(platform::Platform& platform, const std::vector<std::string>& args);

// What the gate needs to leave the choice of a password to an elevated start: whether only an
// administrator may write the settings file's folder (and this process is none), and the
// elevated restart. The machine is opened only when the folder refuses a new file.
ui::GateElevation gate_elevation(const LazyPlatform& platform, const std::vector<std::string>& args,
                                 const QString& settings_path);

inline constexpr const char* STANDARD_RIGHTS_STATUS = "普通权限运行 · 优化/清理时可按需提权";

// Start-up from the theme on: name and version, password gate; once the gate is on the screen
// Qt's Chinese texts, the icon, the machine and the main window built behind the gate; after
// the right password the window, its status line and the event loop. Returns 0 whether the
// user quit the window or cancelled the gate, 1 when the machine could not be opened (said on
// standard error, as "pellucor: " and the reason).
int run_shell(QApplication& app, const ShellStart& start);

}  // namespace pellucor::app
