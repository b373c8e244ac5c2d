// Checks shared by the tweak tests: what a tweak left in the simulated registry and journal.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/tweaks/optimize.h"
#include "core/tweaks/registry_query.h"
#include "platform/commands.h"
#include "platform/sandbox/sandbox_platform.h"

namespace pellucor::testing {

// The multimedia scheduler's keys that several tweaks write.
inline const std::string kSystemProfileKey =
    "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile";
inline const std::string kGamesTaskKey = kSystemProfileKey + "\\Tasks\\Games";

// The value as the registry would hold it after writing `entry`.
inline platform::RegValue expected_value(const RegEntry& entry) {
    if (const auto* text = std::get_if<std::string>(&entry.value))
        return platform::RegValue::sz(*text);
    return platform::RegValue::dword(static_cast<std::uint32_t>(
        static_cast<std::uint64_t>(std::get<std::int64_t>(entry.value))));
}

// Every entry is stored with its kind and data.
inline void expect_written(platform::Platform& machine, const std::vector<RegEntry>& entries) {
    for (const RegEntry& entry : entries) {
        auto value = read_registry_value(machine, entry.path, entry.name);
        ASSERT_TRUE(value) << entry.path << " / " << entry.name;
        EXPECT_EQ(*value, expected_value(entry)) << entry.path << " / " << entry.name;
    }
}

// The registry values the journal shows as set, in order: "{key}|{name}".
inline std::vector<std::string> values_set(const sandbox::SandboxPlatform& machine) {
    std::vector<std::string> set;
    for (const auto& entry : machine.journal()) {
        if (entry.value("op", "") == "reg.set_value")
            set.push_back(entry.value("key", "") + "|" + entry.value("name", ""));
    }
    return set;
}

// The command lines the journal shows as run, in order.
inline std::vector<std::string> commands_run(const sandbox::SandboxPlatform& machine) {
    std::vector<std::string> runs;
    for (const auto& entry : machine.journal()) {
        if (entry.value("op", "") == "run")
            runs.push_back(entry.value("command", ""));
    }
    return runs;
}

// What a catalogue step did to the machine, in one comparable line. Key paths are compared
// without regard to case, as the registry compares them; value names and data exactly.
namespace op {

inline std::string folded_key(std::string key) {
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}
inline std::string dword(const std::string& key, const std::string& name, std::uint32_t data) {
    return "set " + folded_key(key) + " | " + name + " | REG_DWORD | " + std::to_string(data);
}
inline std::string text(const std::string& key, const std::string& name, const std::string& data) {
    return "set " + folded_key(key) + " | " + name + " | REG_SZ | " + data;
}
inline std::string deleted(const std::string& key, const std::string& name) {
    return "delete " + folded_key(key) + " | " + name;
}
// A command by its arguments; the program name as the machine resolves it (no ".exe").
inline std::string run(std::initializer_list<std::string> argv) {
    std::string line = "run";
    for (const std::string& arg : argv)
        line += " \u00a6 " + arg;
    return line;
}
inline std::string service_disabled(const std::string& name) {
    return run({"sc", "config", name, "start=", "disabled"});
}
inline std::string task_disabled(const std::string& path) {
    return run({"schtasks", "/Change", "/TN", path, "/DISABLE"});
}

}  // namespace op

// Every registry value set or deleted and every command run, in the order they happened.
inline std::vector<std::string> catalogue_steps(const sandbox::SandboxPlatform& machine) {
    std::vector<std::string> steps;
    for (const auto& entry : machine.journal()) {
        const std::string kind = entry.value("op", "");
        if (kind == "reg.set_value") {
            const auto& data = entry.at("data");
            const std::string key = entry.value("key", "");
            const std::string name = entry.value("name", "");
            if (data.is_number())
                steps.push_back(op::dword(key, name, data.get<std::uint32_t>()));
            else if (entry.value("type", "") == "REG_SZ")
                steps.push_back(op::text(key, name, data.get<std::string>()));
            else
                steps.push_back("set " + op::folded_key(key) + " | " + name + " | " +
                                entry.value("type", "") + " | " + data.dump());
        } else if (kind == "reg.delete_value") {
            steps.push_back(op::deleted(entry.value("key", ""), entry.value("name", "")));
        } else if (kind == "reg.delete_key") {
            steps.push_back("delete key " + op::folded_key(entry.value("key", "")));
        } else if (kind == "run") {
            std::string line = "run";
            for (const std::string& arg : platform::split_command_line(entry.value("command", "")))
                line += " \u00a6 " + arg;
            steps.push_back(line);
        }
    }
    return steps;
}

// Compares steps line by line; an expected line ending in "…" only has to begin the actual one.
inline void expect_steps(const std::vector<std::string>& actual,
                         const std::vector<std::string>& expected, const std::string& what) {
    const std::string ellipsis = "\u2026";
    for (std::size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        const std::string got = i < actual.size() ? actual[i] : "(nothing)";
        const std::string want = i < expected.size() ? expected[i] : "(nothing)";
        if (want.ends_with(ellipsis)) {
            EXPECT_TRUE(got.starts_with(want.substr(0, want.size() - ellipsis.size())))
                << what << " step " << i << "\n  got:  " << got << "\n  want: " << want;
        } else {
            EXPECT_EQ(got, want) << what << " step " << i;
        }
    }
}

}  // namespace pellucor::testing
