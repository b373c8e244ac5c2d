// pellucor: the GUI. Takes the launch options it shares with pellucor-cli (--sandbox, --profile,
// --standard-user, --as-system, --reset-sandbox) and its own switches (--no-elevate, --settings
// FILE,
// --set-password, --page ID); Qt receives no arguments.
#include <QApplication>
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/lazy_platform.h"
#include "app/startup.h"
#include "platform/launch.h"
#include "platform/program_start.h"
#include "ui/jobs.h"

namespace {

using namespace pellucor;

// How long the program waits at exit for its background jobs to stop.
constexpr std::chrono::seconds kExitGrace{5};

constexpr const char* kUsage =
    "用法：pellucor [--sandbox 目录] [--profile 名称] [--standard-user] [--as-system]\n"
    "               [--reset-sandbox] [--settings 文件] [--no-elevate] [--set-password]\n"
    "               [--page 页面]";

void print_line(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

// Reads one line from standard input as the new startup password (for installers and admins).
int set_password_from_stdin(int argc, char** argv, const app::GuiArguments& gui) {
    int core_argc = argc > 0 ? 1 : 0;
    QCoreApplication core_app(core_argc, argv);
    const QString path = app::settings_file_path(gui.settings_file);
    std::string password;
    if (!std::getline(std::cin, password))
        password.clear();
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    if (password.empty()) {
        print_line(QStringLiteral("pellucor: 密码不能为空（从标准输入读取一行）"));
        return 2;
    }
    const QString failure = app::store_new_password(path, QString::fromStdString(password));
    if (!failure.isEmpty()) {
        print_line(QStringLiteral("pellucor: %1").arg(failure));
        return 1;
    }
    std::printf("%s\n", QStringLiteral("已设置启动密码：%1").arg(path).toUtf8().constData());
    return 0;
}

int run(int argc, char** argv) {
    const std::vector<std::string> program_args = platform::program_arguments(argc, argv);
    std::vector<std::string> args = program_args;
    platform::LaunchOptions launch;
    try {
        launch = platform::take_launch_options(args, false);
    } catch (const platform::LaunchError& error) {
        print_line(QStringLiteral("pellucor: %1\n%2")
                       .arg(QString::fromUtf8(error.what()), QString::fromUtf8(kUsage)));
        return 2;
    }
    const app::GuiArguments gui = app::parse_gui_arguments(args);
    if (!gui.error.isEmpty()) {
        print_line(QStringLiteral("pellucor: %1\n%2").arg(gui.error, QString::fromUtf8(kUsage)));
        return 2;
    }
    if (gui.set_password)
        return set_password_from_stdin(argc, argv, gui);

    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    app::install_failure_handler();
    app::configure_qt_plugin_path();
    if (const auto message = app::missing_display_message()) {
        std::fprintf(stderr, "%s\n", message->c_str());
        return 1;
    }

    // The machine is opened once the password gate is on the screen (run_shell); it is held
    // here, made before the application and the jobs so that both go first.
    std::unique_ptr<platform::Platform> machine;
    const app::LazyPlatform lazy_machine([&launch, &machine]() -> platform::Platform& {
        std::vector<std::string> warnings;
        machine = platform::open_platform(launch, warnings);
        for (const std::string& warning : warnings)
            print_line(QString::fromStdString(warning));
        return *machine;
    });

    // Qt sees the program name only; the program's own arguments are not for it.
    int qt_argc = argc > 0 ? 1 : 0;
    std::unique_ptr<QApplication> application;
    {
        const app::DisplayFailureGuard display_guard;
        application = std::make_unique<QApplication>(qt_argc, argv);
    }
    // Made after the machine and the application: every job ends (or is abandoned) before
    // either goes.
    ui::JobRunner jobs;
    const int code = app::run_shell(
        *application, {lazy_machine, program_args, app::settings_file_path(gui.settings_file),
                       gui.page.value_or(QString()), launch});
    if (!jobs.finish(kExitGrace)) {
        // A job still works on the machine: leave it and the machine be, and end the process
        // without running the destructors that would pull them away.
        print_line(QStringLiteral("pellucor: 仍有后台操作未结束，程序直接退出"));
        std::fflush(nullptr);
        std::_Exit(code);  // std::quick_exit is missing from MinGW's runtime
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    pellucor::platform::restrict_dll_search(
        pellucor::platform::DllSearch::system32_and_program_folder);
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        pellucor::app::report_fatal_failure(error.what());
    }
}
