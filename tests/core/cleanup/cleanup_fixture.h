// Sandbox machines for the cleanup tests: a user "bob" with the usual folders, and a byte-for-
// byte fingerprint of the machine's drives to prove that nothing outside the cleaned places
// changed.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/sandbox_fixture.h"

namespace pellucor::testing {

// The environment of user bob, as JSON members to put inside "env".
inline constexpr const char* kBobEnv = R"(
    "USERPROFILE": "C:\\Users\\bob",
    "LOCALAPPDATA": "C:\\Users\\bob\\AppData\\Local",
    "APPDATA": "C:\\Users\\bob\\AppData\\Roaming",
    "SystemRoot": "C:\\Windows",
    "ProgramData": "C:\\ProgramData",
    "SystemDrive": "C:")";

// Every entry below `root` (links not followed): path -> kind and content or link target.
inline std::map<std::string, std::string> fingerprint(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> seen;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path p = it->path();
        const std::string key = p.lexically_relative(root).generic_string();
        const fs::file_status s = fs::symlink_status(p);
        if (fs::is_symlink(s)) {
            seen[key] = "link:" + fs::read_symlink(p).string();
        } else if (fs::is_directory(s)) {
            seen[key] = "dir";
        } else {
            std::ifstream in(p, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            seen[key] = "file:" + bytes.str();
        }
    }
    return seen;
}

// The fingerprint without the entries at or below any of `excluded` (native paths).
inline std::map<std::string, std::string> fingerprint_outside(
    const std::filesystem::path& root, const std::vector<std::filesystem::path>& excluded) {
    auto all = fingerprint(root);
    std::erase_if(all, [&](const auto& entry) {
        for (const auto& ex : excluded) {
            const std::string prefix = ex.lexically_relative(root).generic_string();
            if (entry.first == prefix || entry.first.starts_with(prefix + "/"))
                return true;
        }
        return false;
    });
    return all;
}

}  // namespace pellucor::testing
