/*
 * Answers environment queries from the simulated machine, whose gaps add_default_environment fills
 * in beforehand. Lookups by name, the full listing and the user, host and folder queries go
 * through variables(), so the SYSTEM account's overrides reach them all. The Windows version and
 * code page are read straight from the machine. Nothing is cached here: two calls in a row may see
 * two different published machines.
 */
#include "platform/sandbox/sandbox_environment.h"

#include <algorithm>
#include <array>

#include "platform/host/text_codec.h"

namespace pellucor::sandbox {

namespace {

std::string env_or(const MachineState& m, const char* name, const std::string& fallback) {
    return m.env_value(name).value_or(fallback);
}

// The variables that differ for a process of the SYSTEM account, each below the system root
// ("" for the account's name).
struct SystemAccountVariable {
    const char* name;
    // A null pointer selects the literal SYSTEM; an empty string would instead yield the system
    // root itself.
    const char* below_root;
};
// The size is written out, so raising it without adding a row leaves a null name that
// system_account_env would pass to same_name.
constexpr std::array<SystemAccountVariable, 6> kSystemAccountVariables{{
    {"USERNAME", nullptr},
    {"USERPROFILE", "\\system32\\config\\systemprofile"},
    {"APPDATA", "\\system32\\config\\systemprofile\\AppData\\Roaming"},
    {"LOCALAPPDATA", "\\system32\\config\\systemprofile\\AppData\\Local"},
    {"TEMP", "\\TEMP"},
    {"TMP", "\\TEMP"},
}};

// The machine's variables as a process of the SYSTEM account has them.
std::vector<std::pair<std::string, std::string>> system_account_env(const MachineState& m) {
    // Works on a copy, because the published machine is shared with other readers.
    std::vector<std::pair<std::string, std::string>> env = m.env;
    const std::string root = env_or(m, "SystemRoot", "C:\\Windows");
    for (const SystemAccountVariable& variable : kSystemAccountVariables) {
        const std::string value =
            variable.below_root ? root + variable.below_root : std::string("SYSTEM");
        const auto same = [&](const auto& entry) { return same_name(entry.first, variable.name); };
        // An entry already present keeps its place and its spelling of the name, and only its
        // value changes. With SystemRoot at D:\Win, TEMP becomes D:\Win\TEMP.
        if (auto it = std::find_if(env.begin(), env.end(), same); it != env.end())
            it->second = value;
        else
            env.emplace_back(variable.name, value);
    }
    return env;
}

}  // namespace

// The order of the calls matters: later defaults are built from variables settled earlier, so a
// value given by the profile carries through to those derived from it.
void add_default_environment(MachineState& m) {
    // The first value wins: a name that is already set is left alone, which lets several
    // candidates be offered in order of preference.
    auto add = [&m](const char* name, const std::string& value) {
        if (!m.env_value(name))
            m.env.emplace_back(name, value);
    };
    add("SystemDrive", "C:");
    add("SystemRoot", "C:\\Windows");
    add("windir", env_or(m, "SystemRoot", "C:\\Windows"));
    add("ProgramData", "C:\\ProgramData");
    add("ProgramFiles", "C:\\Program Files");
    add("ProgramFiles(x86)", "C:\\Program Files (x86)");
    add("COMPUTERNAME", "DESKTOP-PELLUCOR");
    // The interactive user of the profile's "users", when it names one.
    const auto current = std::find_if(m.users.begin(), m.users.end(),
                                      [](const UserProfileState& user) { return user.current; });
    // Must come before the Player defaults, which then find both names taken and do nothing.
    if (current != m.users.end()) {
        add("USERNAME", current->name);
        add("USERPROFILE", current->folder);
    }
    add("USERNAME", "Player");
    // With no current user and only USERNAME=Mia given, this yields C:\Users\Mia.
    add("USERPROFILE", "C:\\Users\\" + env_or(m, "USERNAME", "Player"));
    const std::string profile = env_or(m, "USERPROFILE", "C:\\Users\\Player");
    add("APPDATA", profile + "\\AppData\\Roaming");
    add("LOCALAPPDATA", profile + "\\AppData\\Local");
    // LOCALAPPDATA=D:\L gives D:\L\Temp here, and TMP then follows TEMP.
    add("TEMP", env_or(m, "LOCALAPPDATA", profile + "\\AppData\\Local") + "\\Temp");
    add("TMP", env_or(m, "TEMP", profile + "\\AppData\\Local\\Temp"));
    add("OS", "Windows_NT");
    add("PROCESSOR_ARCHITECTURE", "AMD64");
    const std::string root = env_or(m, "SystemRoot", "C:\\Windows");
    add("PATH", root + "\\system32;" + root + ";" + root + "\\System32\\Wbem;" + root +
                    "\\System32\\WindowsPowerShell\\v1.0\\");
    add("PATHEXT", ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC");
}

std::vector<std::pair<std::string, std::string>> SandboxEnvironment::variables() {
    // Either branch returns a copy, so the result stays valid after read lets go of the machine.
    return core_.read(
        [&](const MachineState& m) { return core_.as_system() ? system_account_env(m) : m.env; });
}

std::optional<std::string> SandboxEnvironment::get(const std::string& name) {
    for (const auto& [variable, value] : variables()) {
        if (same_name(variable, name))
            return value;
    }
    return std::nullopt;
}

std::map<std::string, std::string> SandboxEnvironment::all() {
    const auto env = variables();
    // Map keys are case-sensitive, unlike the lookup in get, so callers must use the stored
    // spelling.
    return std::map<std::string, std::string>(env.begin(), env.end());
}

platform::OsVersion SandboxEnvironment::os_version() {
    return core_.read([](const MachineState& m) {
        std::string build = "22631";
        const RegNode* node = &m.hive(platform::Hive::local_machine);
        for (const char* part : {"SOFTWARE", "Microsoft", "Windows NT", "CurrentVersion"}) {
            // A missing key turns the node null for the remaining steps, and the default build
            // stands.
            node = node ? node->find_child(part) : nullptr;
        }
        if (node != nullptr) {
            // The cast reaches into the shared published machine, so the value may only be read
            // through it.
            if (auto* value = const_cast<RegNode*>(node)->find_value("CurrentBuildNumber")) {
                build = value->value.text;
            }
        }
        // Windows 11 begins at build 22000 and still reports 10.0: 19045 gives "10" and
        // "10.0.19045", 22631 gives "11" and "10.0.22631". Text without leading digits counts as
        // 0, hence "10".
        const bool eleven = std::atoi(build.c_str()) >= 22000;
        return platform::OsVersion{"Windows", eleven ? "11" : "10", "10.0." + build,
                                   env_or(m, "PROCESSOR_ARCHITECTURE", "AMD64")};
    });
}

std::string SandboxEnvironment::host_name() {
    return get("COMPUTERNAME").value_or("");
}
std::string SandboxEnvironment::user_name() {
    return get("USERNAME").value_or("");
}
std::string SandboxEnvironment::account_sid() {
    if (core_.as_system())
        return kSystemSid;
    return core_.read([](const MachineState& m) { return m.interactive_sid(); });
}
std::string SandboxEnvironment::temp_folder() {
    return get("TEMP").value_or("C:\\Windows\\Temp");
}
std::string SandboxEnvironment::home_folder() {
    return get("USERPROFILE").value_or("C:\\Users");
}

int SandboxEnvironment::ansi_code_page() {
    return core_.read([](const MachineState& m) { return m.code_page(); });
}

std::string SandboxEnvironment::decode_ansi(const std::string& bytes) {
    return host::decode_code_page(bytes, ansi_code_page());
}

}  // namespace pellucor::sandbox
