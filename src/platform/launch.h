// Choosing the backend at start: the real Windows one in a Windows build, the sandbox elsewhere.
// Shared by the GUI and pellucor-cli so both take the same options.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace pellucor::platform {

struct LaunchOptions {
    std::optional<std::string> sandbox_dir;  // --sandbox DIR
    std::optional<std::string> profile;      // --profile NAME|FILE
    bool standard_user = false;              // --standard-user
    bool as_system = false;                  // --as-system
    bool reset_sandbox = false;              // --reset-sandbox
};

// A launch option used wrongly (a missing value); the message is for the user.
class LaunchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Takes the launch options out of `args`. With `leading_only`, parsing stops at the first
// argument that is not a launch option (the CLI's command starts there); otherwise launch
// options are taken wherever they stand. What is not a launch option is left in `args`.
LaunchOptions take_launch_options(std::vector<std::string>& args, bool leading_only);

// Opens the platform for these options. On the sandbox: the state folder (default: the user's
// data folder), seeded from the profile when the folder is new or empty. Messages that do not
// stop the start (a profile ignored for a folder that already holds a machine) are appended to
// `warnings`. Throws std::runtime_error with a message for the user when the machine cannot
// be opened (a malformed profile or state file names the file and where it broke).
std::unique_ptr<Platform> open_platform(const LaunchOptions& options,
                                        std::vector<std::string>& warnings);

// True when this build talks to a simulated PC rather than to Windows.
bool is_sandbox_build();

// Where the sandbox keeps its machine when no --sandbox is given.
std::filesystem::path default_sandbox_dir();

// The folder the running program was started from.
std::filesystem::path program_dir();

// The command-line program of this installation, started on the same machine with the same
// installation settings file: its path and the options that go before its command.
struct CliCommand {
    std::string program;
    std::vector<std::string> options;
};
CliCommand same_machine_cli(const LaunchOptions& options,
                            const std::filesystem::path& settings_file);

// Where the bundled profiles are for a program in `program_dir`: machines/ beside it, as an
// installation has it, else machines/ two levels up, as the build tree has it
// (build/src/cli/pellucor-cli -> build/machines).
std::filesystem::path bundled_profiles_dir(const std::filesystem::path& program_dir);

// The bundled profile of that name (machines/NAME.json beside the program), or the path itself
// when it names a file.
std::filesystem::path resolve_profile(const std::string& name_or_file);

}  // namespace pellucor::platform
