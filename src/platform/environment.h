// The operating system's identity, the process environment and the user's text encoding.
// Used by start-up, the data-folder and cleanup paths, system information and `_run`'s decoding.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace pellucor::platform {

struct OsVersion {
    std::string system;   // "Windows"
    std::string release;  // "10" or "11"
    std::string version;  // "10.0.22631"
    std::string machine;  // "AMD64", "ARM64", ...
};

class Environment {
public:
    virtual ~Environment() = default;

    // Variable names compare without regard to case, as on Windows.
    virtual std::optional<std::string> get(const std::string& name) = 0;
    virtual std::map<std::string, std::string> all() = 0;

    virtual OsVersion os_version() = 0;
    virtual std::string host_name() = 0;
    virtual std::string user_name() = 0;
    // The security identifier of the account this process runs as ("S-1-5-18" for SYSTEM);
    // empty when it cannot be read.
    virtual std::string account_sid() = 0;
    virtual std::string temp_folder() = 0;  // Windows path text
    virtual std::string home_folder() = 0;  // Windows path text

    // The system's ANSI code page (936 on Simplified Chinese Windows) and decoding of bytes in
    // it to UTF-8; bytes that do not decode become U+FFFD.
    virtual int ansi_code_page() = 0;
    virtual std::string decode_ansi(const std::string& bytes) = 0;
};

}  // namespace pellucor::platform
