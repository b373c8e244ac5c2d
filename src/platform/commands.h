// Console programs started as hidden children with their output captured.
// Used by every tweak that calls sc, schtasks, powercfg, bcdedit, dism, reg, ipconfig, ping,
// taskkill, cmd, explorer, nvidia-smi or powershell, and by the Explorer restart.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace pellucor::platform {

struct CommandOutput {
    int exit_code = 0;
    std::string out;  // raw bytes as the program wrote them (ANSI code page for console tools)
    std::string err;
};

struct RunOptions {
    // No time-out when empty: the caller blocks until the child ends.
    std::optional<std::chrono::milliseconds> timeout;
    // The child's working folder (a Windows path); empty: this process's own.
    std::string working_folder{};
};

class Commands {
public:
    virtual ~Commands() = default;

    // Starts argv[0] (found by the system's executable search) with the rest as arguments,
    // without a console window and without a shell, and waits for it. A child that outlives
    // the time-out is killed and the result is error 1460. A child that cannot be started
    // gives the start error (2 for a missing program, 5 for access denied, ...).
    virtual Result<CommandOutput> run(const std::vector<std::string>& argv,
                                      const RunOptions& options = {}) = 0;

    // Starts argv the same way but does not wait and captures nothing.
    virtual Status spawn(const std::vector<std::string>& argv) = 0;
};

// Joins arguments into one Windows command line by the standard quoting rules: an argument
// with a blank, a tab or nothing in it is quoted, backslashes before a quote are doubled.
std::string join_command_line(const std::vector<std::string>& argv);

// Splits a Windows command line back into arguments (the inverse of join_command_line).
std::vector<std::string> split_command_line(const std::string& line);

}  // namespace pellucor::platform
