#include "platform/sandbox/sandbox_environment.h"

#include "platform/host/text_codec.h"

namespace pellucor::sandbox {

namespace {

std::string env_or(const MachineState& m, const char* name, const std::string& fallback) {
    return m.env_value(name).value_or(fallback);
}

}  // namespace

void add_default_environment(MachineState& m) {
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
    add("USERNAME", "Player");
    add("USERPROFILE", "C:\\Users\\" + env_or(m, "USERNAME", "Player"));
    const std::string profile = env_or(m, "USERPROFILE", "C:\\Users\\Player");
    add("APPDATA", profile + "\\AppData\\Roaming");
    add("LOCALAPPDATA", profile + "\\AppData\\Local");
    add("TEMP", env_or(m, "LOCALAPPDATA", profile + "\\AppData\\Local") + "\\Temp");
    add("TMP", env_or(m, "TEMP", profile + "\\AppData\\Local\\Temp"));
    add("OS", "Windows_NT");
    add("PROCESSOR_ARCHITECTURE", "AMD64");
    const std::string root = env_or(m, "SystemRoot", "C:\\Windows");
    add("PATH", root + "\\system32;" + root + ";" + root + "\\System32\\Wbem;" + root +
                    "\\System32\\WindowsPowerShell\\v1.0\\");
    add("PATHEXT", ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC");
}

std::optional<std::string> SandboxEnvironment::get(const std::string& name) {
    return core_.read([&](const MachineState& m) { return m.env_value(name); });
}

std::map<std::string, std::string> SandboxEnvironment::all() {
    return core_.read([](const MachineState& m) {
        return std::map<std::string, std::string>(m.env.begin(), m.env.end());
    });
}

platform::OsVersion SandboxEnvironment::os_version() {
    return core_.read([](const MachineState& m) {
        std::string build = "22631";
        const RegNode* node = &m.hive(platform::Hive::local_machine);
        for (const char* part : {"SOFTWARE", "Microsoft", "Windows NT", "CurrentVersion"}) {
            node = node ? node->find_child(part) : nullptr;
        }
        if (node != nullptr) {
            if (auto* value = const_cast<RegNode*>(node)->find_value("CurrentBuildNumber")) {
                build = value->value.text;
            }
        }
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
