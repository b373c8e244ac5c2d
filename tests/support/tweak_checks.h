// Checks shared by the tweak tests: what a tweak left in the simulated registry and journal.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tweaks/optimize.h"
#include "core/tweaks/registry_query.h"
#include "platform/sandbox/sandbox_platform.h"

namespace pellucor::testing {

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

}  // namespace pellucor::testing
