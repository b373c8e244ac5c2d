// What every pellucor-cli command works with: the machine (opened on first use), the
// installation settings, and the shared ways of answering in JSON.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/action_result.h"
#include "core/bridge/features_api.h"
#include "core/journal/selection.h"
#include "core/shell/user_profiles.h"
#include "core/tweaks/privacy_optimize.h"
#include "platform/launch.h"
#include "platform/platform.h"

namespace pellucor::cli {

using json = nlohmann::ordered_json;
using platform::Platform;

// A command's arguments are wrong; the CLI prints the message and the usage, and exits 2.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message, std::string headline = {})
        : std::runtime_error(message), headline_(std::move(headline)) {}
    // The verdict line of a command that answers management tools (see "headline" below).
    const std::string& headline() const { return headline_; }

private:
    std::string headline_;
};

struct Context {
    platform::LaunchOptions options;
    std::ostream& err;
    std::unique_ptr<Platform> platform;
    BridgeSettings settings;
    HostsBlockSettings hosts_block;
    std::filesystem::path settings_file = {};  // the installation settings file in use
    // --all-users: the run goes through every user profile's hive, then the machine.
    bool all_users = false;
    // Set while a run goes through a user profile's hive: its steps' own lines are the machine
    // pass's to show, so progress is not repeated for every profile.
    bool quiet = false;
    // What opening the machine found and set right, for the answer's "notes".
    std::vector<std::string> notes = {};

    Platform& machine() {
        if (!platform) {
            std::vector<std::string> warnings;
            platform = platform::open_platform(options, warnings);
            for (const std::string& warning : warnings)
                err << warning << '\n';
            // Another user's hive a killed run left loaded goes before anything can use it.
            for (std::string& line : core::unload_leftover_hives(*platform)) {
                err << line << '\n';
                notes.push_back(std::move(line));
            }
        }
        return *platform;
    }
};

json action_json(const ActionResult& result);
json failure_json(const std::string& error);

// An integer as the user typed it: decimal with an optional sign, or 0x hexadecimal. nullopt
// for anything else and for a number outside the signed 64-bit range, which is never cut down
// or wrapped; `written_as_integer` tells those apart.
std::optional<std::int64_t> parse_integer(const std::string& text);

// Whether `text` is written as an integer, however large.
bool written_as_integer(const std::string& text);

// A command that answers management tools puts its verdict in one line under "headline": the
// CLI prints that line first on standard output, then the JSON object as always.
inline constexpr const char* kHeadlineKey = "headline";

// One command: its name, how many arguments it takes, what it runs and its line of the usage
// text (Chinese, two-space indent, aligned as the others).
struct CommandRow {
    const char* name;
    std::size_t min_args;
    std::size_t max_args;
    std::function<json(Context&, const std::vector<std::string>&)> run;
    const char* usage;
};

inline constexpr std::size_t kAnyCount = static_cast<std::size_t>(-1);

// The commands of each group, in the order the usage lists them. A new group adds its own
// file and one line to `all_commands` in cli.cpp.
std::vector<CommandRow> system_commands();
std::vector<CommandRow> latency_commands();
std::vector<CommandRow> settings_commands();
std::vector<CommandRow> cleanup_commands();
std::vector<CommandRow> diagnostics_commands();
std::vector<CommandRow> optimize_commands();
std::vector<CommandRow> journal_commands();
std::vector<CommandRow> measure_commands();
std::vector<CommandRow> keep_commands();

// The selection saved in `file` (a file of this computer, not of the machine worked on); a file
// that cannot be read or is not a selection is a usage error naming it.
journal::Selection read_selection(const std::string& file);

// The work of applying `selection` on a machine (after the risk guard's backup of the high-risk
// steps when `guard`), answering as `optimize` does.
std::function<json(Platform&)> selection_work(Context& ctx, const journal::Selection& selection,
                                              bool guard);

// The checks of a run of 保持优化's task, before it reads the kept selection: the program, the
// settings file and `selection_file` only administrators can change, and the file's SHA-256 is
// `pin`, the one written when the task was registered. The failure to answer with, or nothing.
std::optional<json> refused_keep_run(Context& ctx, const std::string& selection_file,
                                     const std::string& pin);

// Takes "--all-users" out of a command's arguments into `ctx.all_users`.
void take_all_users(Context& ctx, std::vector<std::string>& args);

// Runs `body` on a journaling view of the machine and saves its changes as a run. With
// `with_id` the result gains "changed" (how many changes the run made) and "journal_run" (the
// run's id, or null when nothing changed); the
// commands whose answers scripts already read keep them as they were (`journal list` shows
// their runs). With `ctx.all_users` the body runs for every user profile and then for the
// machine, and the result gains "profiles", a line for each. An account without a profile of
// its own (SYSTEM) is refused a run that would write per-user values without --all-users:
// nothing is changed.
json journaled(Context& ctx, const std::string& origin, const json& selection,
               const std::function<json(Platform&)>& body, bool with_id = false);
// Runs `body` on a preview of the machine that changes nothing; the result gains "preview"
// (the planned changes and the commands that would run), and with `ctx.all_users` "profiles".
json previewed(Context& ctx, const std::function<json(Platform&)>& body);

}  // namespace pellucor::cli
