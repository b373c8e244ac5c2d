// The simulated Windows PC as data: registry, services, tasks, processes and the rest of what a
// profile describes. Plain values, copied whole so a change can be made on a copy, saved, and
// only then take effect. The registry hives, by far the largest part, are shared between copies
// until one copy changes a hive, so a change that leaves the registry alone copies none of it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace pellucor::sandbox {

// Windows compares registry, service, task and variable names without regard to case.
std::string fold_case(std::string text);
bool same_name(const std::string& a, const std::string& b);

struct RegNode {
    std::string name;                             // as first created
    std::vector<platform::NamedRegValue> values;  // in the order they were first set
    std::vector<RegNode> children;                // sorted by folded name

    platform::NamedRegValue* find_value(const std::string& value_name);
    RegNode* find_child(const std::string& child_name);
    const RegNode* find_child(const std::string& child_name) const;
    RegNode& child_or_create(const std::string& child_name);
    bool remove_child(const std::string& child_name);
};

struct ServiceState {
    std::string name;
    std::string start;  // "boot", "system", "auto", "delayed-auto", "demand", "disabled"
    bool running = false;
    bool protected_service = false;  // refuses changes even from an administrator
};

struct TaskState {
    std::string path;  // "\\Microsoft\\Windows\\..."
    bool enabled = true;
    bool protected_task = false;
    // The task's XML as `schtasks /Query /XML` prints it, for a task made with `/Create /XML`;
    // empty for the tasks a profile lists.
    std::string definition = {};
};

struct ProcessState {
    std::uint32_t pid = 0;
    std::string name;
    std::uint64_t rss = 0;
    double cpu_percent = 0.0;          // the share of one core it keeps using
    bool protected_process = false;    // refuses to be opened (error 5)
    bool ignores_termination = false;  // stays running when asked to end
};

// A profile's override of what a command prints and returns.
struct CommandOverride {
    std::string prefix;  // matched against the command line, without regard to case
    int exit_code = 0;
    std::string out;  // UTF-8; encoded in the machine's code page when printed
    std::string err;
    bool hang = false;
    bool missing = false;
    // Real time the program takes before it answers (tests and benchmarks make tools slow
    // with it). An override that gives nothing but a delay lets the simulated tool answer.
    int delay_ms = 0;
    bool replaces_tool = true;
};

inline constexpr std::size_t kHiveCount = 5;

// The interactive user's SID on a machine whose profile names none ("current" in "users").
inline constexpr const char* kInteractiveSidDefault =
    "S-1-5-21-1004336348-1177238915-682003330-1001";
// The SYSTEM account's SID; its own hive is HKU\S-1-5-18.
inline constexpr const char* kSystemSid = "S-1-5-18";

// A user profile of the PC (the profile's "users"). A logged-on user's hive is loaded under
// HKU\<SID> (the interactive user's is the HKCU hive itself); a profile that is not loaded keeps
// its hive here, as its NTUSER.DAT does, until a load puts it under HKU\<mounted_at>.
struct UserProfileState {
    std::string name;
    std::string sid;         // empty for the Default profile
    std::string folder;      // "C:\\Users\\Alice"
    bool current = false;    // the account the program runs as (unless it runs as SYSTEM)
    std::string fault;       // "", "in_use", "damaged" or "missing": its file cannot be loaded
    std::string mounted_at;  // the key under HKU its hive is loaded at; empty when not loaded
    RegNode hive;            // the hive's keys while it is not loaded
    // The same for its UsrClass.dat, the hive Windows links to HKCU\Software\Classes at logon.
    // While the user is logged on it is the hive's Software\Classes, which HKU\<SID>_Classes
    // shows.
    std::string classes_fault;
    std::string classes_mounted_at;
    RegNode classes;

    bool logged_on() const { return !sid.empty() && mounted_at == sid; }
    std::string hive_file() const { return folder + "\\NTUSER.DAT"; }
    std::string classes_file() const {
        return folder + "\\AppData\\Local\\Microsoft\\Windows\\UsrClass.dat";
    }
};

// One of a profile's hive files: its keys while it is not loaded, where it is loaded, and the
// fault a load of it meets.
struct HiveFileState {
    UserProfileState& user;
    RegNode& keys;
    std::string& mounted_at;
    const std::string& fault;
};

// The profile's "fault" names, each with the error a load of the hive file fails with.
struct HiveFault {
    const char* name;
    int error;
};
inline constexpr std::array<HiveFault, 3> kHiveFaults{{
    {"in_use", platform::win_error::sharing_violation},  // another program holds the file
    {"damaged", platform::win_error::bad_registry_file},
    {"missing", platform::win_error::file_not_found},
}};

struct MachineState {
    std::string name;
    bool admin = true;
    std::string language = "zh-CN";
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<ServiceState> services;
    std::vector<TaskState> tasks;
    std::vector<ProcessState> processes;
    std::vector<std::string> deny;  // key paths, as written in the profile
    std::vector<CommandOverride> commands;
    std::vector<UserProfileState> users;
    // Profile sections that no sandbox facility models yet; kept verbatim and saved back.
    nlohmann::ordered_json extras = nlohmann::ordered_json::object();

    // A hive to change: this copy gets a hive of its own first if it shares it with another.
    RegNode& hive(platform::Hive h);
    const RegNode& hive(platform::Hive h) const { return *hives_[static_cast<std::size_t>(h)]; }

    ServiceState* find_service(const std::string& service_name);
    TaskState* find_task(const std::string& task_path);
    std::optional<std::string> env_value(const std::string& variable) const;
    int code_page() const { return language == "zh-CN" ? 936 : 1252; }
    bool chinese() const { return language == "zh-CN"; }
    std::uint32_t next_pid() const;
    // The SID of the user logged on at the console, whose hive is HKCU.
    std::string interactive_sid() const;
    // The profile's hive file that is `file` (NTUSER.DAT or UsrClass.dat, compared as Windows
    // would), or that is loaded at HKU\<mount>.
    std::optional<HiveFileState> hive_file(const std::string& file);
    std::optional<HiveFileState> hive_mounted_at(const std::string& mount);

private:
    // Never written through while shared: `hive()` copies a shared hive before handing it out.
    std::array<std::shared_ptr<RegNode>, kHiveCount> hives_{
        std::make_shared<RegNode>(), std::make_shared<RegNode>(), std::make_shared<RegNode>(),
        std::make_shared<RegNode>(), std::make_shared<RegNode>()};
};

// Registry paths as profiles write them: "HKLM\\SOFTWARE\\..." or "HKEY_LOCAL_MACHINE\\...".
struct RegPath {
    platform::Hive hive = platform::Hive::local_machine;
    std::vector<std::string> parts;  // subkey components, empty ones dropped
};
std::optional<RegPath> parse_reg_path(const std::string& text);
std::vector<std::string> split_subkey(const std::string& subkey);

// True for a GUID as powercfg writes one: 8-4-4-4-12 hexadecimal digits, no braces.
bool is_guid(const std::string& text);

// Seconds since 1970-01-01 UTC for "YYYY-MM-DDTHH:MM:SSZ"; nullopt for any other text.
std::optional<std::int64_t> parse_utc_time(const std::string& text);

// True for a path on a drive ("C:\\..."), the only paths the simulated disks hold.
bool is_drive_path(const std::string& text);

// The states a profile's "volumes" may give a drive ("E:": "not_ready"), each with the Windows
// error that every call on the drive then fails with.
struct VolumeState {
    const char* name;
    int error;
};
inline constexpr std::array<VolumeState, 2> kVolumeStates{{
    {"not_ready", platform::win_error::not_ready},  // an empty reader, a locked BitLocker volume
    {"access_denied", platform::win_error::access_denied},  // a root the user may not read
}};
// The error of a volume state; success for a name that is not one of them.
int volume_state_error(const std::string& state);

}  // namespace pellucor::sandbox
