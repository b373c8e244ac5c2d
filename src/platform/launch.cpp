/*
 * Turns the command line into a choice of machine and opens the matching platform.
 * take_launch_options strips its options from the arguments, and open_platform then acts on them:
 * the Windows build only warns that they are ignored, the other one resolves a state folder and a
 * profile and passes them to the sandbox. same_machine_cli goes the other way and rebuilds
 * arguments that lead the command-line program to the same settings and sandbox folder. Program,
 * profile and build-tree paths all derive from program_dir.
 */
#include "platform/launch.h"

#include <cstdlib>

#include "platform/install_folder.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win32/win32_platform.h"
#else
#include "platform/sandbox/sandbox_platform.h"
#endif

namespace pellucor::platform {

namespace fs = std::filesystem;

namespace {

std::string take_value(std::vector<std::string>& args, std::size_t at, const std::string& option) {
    // An empty value is refused like a missing one. A following option is not recognised as such:
    // in "--sandbox --profile" the second word becomes the folder.
    if (at + 1 >= args.size() || args[at + 1].empty()) {
        throw LaunchError("选项 " + option + " 需要一个值");
    }
    // `option` refers to an element of `args`, so it may not be used once the erase has shifted
    // the elements.
    std::string value = args[at + 1];
    args.erase(args.begin() + static_cast<long>(at), args.begin() + static_cast<long>(at) + 2);
    return value;
}

// The launch options that take no value, each with the field it sets.
bool* launch_flag(LaunchOptions& options, const std::string& arg) {
    if (arg == "--standard-user")
        return &options.standard_user;
    if (arg == "--as-system")
        return &options.as_system;
    if (arg == "--reset-sandbox")
        return &options.reset_sandbox;
    return nullptr;
}

}  // namespace

LaunchOptions take_launch_options(std::vector<std::string>& args, bool leading_only) {
    LaunchOptions options;
    std::size_t at = 0;
    // Taken options are erased, which brings the next argument to `at`; the index moves only past
    // arguments that stay. With leading_only, {"--as-system", "list", "--profile", "x"} sets
    // as_system and leaves the last three; without it, only "list" remains.
    while (at < args.size()) {
        const std::string& arg = args[at];
        if (arg == "--sandbox") {
            options.sandbox_dir = take_value(args, at, arg);
        } else if (arg == "--profile") {
            options.profile = take_value(args, at, arg);
        } else if (bool* flag = launch_flag(options, arg)) {
            *flag = true;
            args.erase(args.begin() + static_cast<long>(at));
        } else if (leading_only) {
            break;
        } else {
            ++at;
        }
    }
    // Checked after the loop, so the order of the two options does not matter.
    if (options.standard_user && options.as_system)
        throw LaunchError("--standard-user 与 --as-system 不能同时使用");
    return options;
}

fs::path default_sandbox_dir() {
    // A variable that is set but empty is treated as unset; the temporary folder is the last
    // resort when neither gives a path.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data != '\0') {
        return fs::path(data) / "Pellucor" / "sandbox";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return fs::path(home) / ".local" / "share" / "Pellucor" / "sandbox";
    }
    return fs::temp_directory_path() / "Pellucor" / "sandbox";
}

CliCommand same_machine_cli(const LaunchOptions& options, const fs::path& settings_file) {
    const fs::path name = is_sandbox_build() ? "pellucor-cli" : "pellucor-cli.exe";
    // Side by side in an installation; in the build tree the GUI's folder is src/app and the
    // command-line program's src/cli.
    fs::path program = program_dir() / name;
    std::error_code ec;
    // The build-tree path is used only when nothing lies beside this program and the other file
    // does exist. If both are missing, the side-by-side path stands and is returned unchecked.
    if (const fs::path built = program_dir().parent_path() / "cli" / name;
        !fs::exists(program, ec) && fs::exists(built, ec))
        program = built;
    CliCommand command{program.string(), {}};
    // The path is made absolute so that it still names the same file when the command is started
    // from another working directory.
    if (settings_file != default_settings_file())
        command.options = {"--settings", fs::absolute(settings_file, ec).string()};
    if (options.sandbox_dir && is_sandbox_build()) {
        command.options.push_back("--sandbox");
        command.options.push_back(fs::absolute(*options.sandbox_dir, ec).string());
    }
    return command;
}

fs::path bundled_profiles_dir(const fs::path& program_dir) {
    std::error_code ec;
    // The first existing folder wins: for a program in build/src/cli the second candidate is
    // build/machines. When neither exists, the path beside the program is returned, so a later
    // error names that place.
    for (const fs::path& candidate :
         {program_dir / "machines", program_dir.parent_path().parent_path() / "machines"}) {
        if (fs::is_directory(candidate, ec))
            return candidate;
    }
    return program_dir / "machines";
}

fs::path resolve_profile(const std::string& name_or_file) {
    const fs::path as_given(name_or_file);
    std::error_code ec;
    // An existing file comes first, even when its name is also that of a bundled profile.
    if (fs::is_regular_file(as_given, ec))
        return as_given;
    // Only a plain word is looked up among the bundled profiles: "office" becomes
    // machines/office.json, while "office.json" or "dir/office" is taken as a path and returned
    // even if no such file exists.
    if (name_or_file.find_first_of("/\\.") == std::string::npos) {
        return bundled_profiles_dir(program_dir()) / (name_or_file + ".json");
    }
    return as_given;
}

#ifdef _WIN32

fs::path program_dir() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return fs::path(path).parent_path();
}

bool is_sandbox_build() {
    return false;
}

std::unique_ptr<Platform> open_platform(const LaunchOptions& options,
                                        std::vector<std::string>& warnings) {
    if (options.sandbox_dir || options.profile || options.standard_user || options.as_system ||
        options.reset_sandbox) {
        warnings.push_back("沙盒选项只在非 Windows 版本中有效，已忽略");
    }
    return make_win32_platform();
}

#else

fs::path program_dir() {
    std::error_code ec;
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    // Falls back to the working directory, unlike program_folder, which returns an empty path when
    // the link cannot be read.
    return ec ? fs::current_path(ec) : executable.parent_path();
}

bool is_sandbox_build() {
    return true;
}

std::unique_ptr<Platform> open_platform(const LaunchOptions& options,
                                        std::vector<std::string>& warnings) {
    const fs::path dir =
        options.sandbox_dir ? fs::path(*options.sandbox_dir) : default_sandbox_dir();
    if (options.reset_sandbox)
        sandbox::SandboxPlatform::reset_folder(dir);
    // Stays empty unless a profile was asked for; the default profile goes to open_folder as a
    // separate argument, so the two cases remain distinguishable there.
    std::optional<fs::path> profile;
    if (options.profile) {
        profile = resolve_profile(*options.profile);
        if (!fs::is_regular_file(*profile)) {
            throw std::runtime_error("找不到沙盒配置 " + *options.profile);
        }
    }
    return sandbox::SandboxPlatform::open_folder(dir, profile, resolve_profile("default"),
                                                 {options.standard_user, options.as_system},
                                                 warnings);
}

#endif

}  // namespace pellucor::platform
