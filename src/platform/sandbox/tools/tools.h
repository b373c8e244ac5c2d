// The console tools the simulated PC answers: each reads and changes the machine the way the
// real Windows tool would, and prints the real tool's texts in the machine's language.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"
#include "platform/sandbox/machine_state.h"

namespace pellucor::sandbox {

// What a finished tool printed (UTF-8, "\n" line ends; the platform encodes it) and returned.
struct ToolOutput {
    int exit_code = 0;
    std::string out;
    std::string err;
};

// The outcome of starting a program: it ran, or it could not be started.
struct ProgramRun {
    std::optional<platform::SysError> start_error;
    ToolOutput output;
};

struct ToolContext {
    MachineState& machine;  // the copy being changed; it takes effect only if it can be saved
    bool admin;             // rights of the process that started the tool
    std::function<void(nlohmann::ordered_json)> record;  // appends a change to the journal
    // Starts another program the way the tool would (cmd does this), overrides included.
    std::function<ProgramRun(const std::vector<std::string>&)> run_program;
    // The bytes of a file on the simulated disks (a Windows path), when it is there.
    std::function<std::optional<std::string>(const std::string&)> read_file;
    // Writes console text (UTF-8, "\n" line ends) to a file on the simulated disks, in the
    // machine's code page with CRLF, replacing or appending; the Windows error number on
    // failure (5 where this process's rights do not reach, 3 for a missing folder).
    std::function<std::optional<int>(const std::string& windows_path, const std::string& text,
                                     bool append)>
        write_file;
    // The program as it was started ("C:\\Windows\\System32\\msinfo32.exe", "devmgmt.msc").
    std::string program = {};
    // Replaces a file on the simulated disks (its folder must exist); the error otherwise.
    std::function<std::optional<platform::SysError>(const std::string&, const std::string&)>
        replace_file = {};

    bool chinese() const { return machine.chinese(); }
    const char* say(const char* zh, const char* en) const { return chinese() ? zh : en; }
};

using ToolHandler = ToolOutput (*)(ToolContext&, const std::vector<std::string>& args);

// Tools that live in files of their own (tool_NAME.cpp) declare their handler here and add one
// row to the tool table in tools.cpp.

ToolOutput run_powershell(ToolContext& ctx, const std::vector<std::string>& args);
// The event log query (powershell_event_log.cpp), when `command` is that script.
std::optional<ToolOutput> answer_event_log_query(ToolContext& ctx, const std::string& command);
ToolOutput run_dism(ToolContext& ctx, const std::vector<std::string>& args);
ToolOutput run_powercfg(ToolContext& ctx, const std::vector<std::string>& args);
ToolOutput run_ping(ToolContext& ctx, const std::vector<std::string>& args);
ToolOutput run_nvidia_smi(ToolContext& ctx, const std::vector<std::string>& args);
ToolOutput run_msiexec(ToolContext& ctx, const std::vector<std::string>& args);
ToolOutput run_bcdedit(ToolContext& ctx, const std::vector<std::string>& args);

// Programs with a window of their own and the documents Windows opens with them
// (windowed_programs.cpp), and cmd's `start` of either.
bool is_windowed_program(const std::string& key);
ToolOutput run_windowed_program(ToolContext& ctx, const std::vector<std::string>& args);
ToolOutput cmd_start(ToolContext& ctx, const std::vector<std::string>& target);

ToolOutput run_reg(ToolContext& ctx, const std::vector<std::string>& args);

// Checkpoint-Computer in the engine's script (powershell_restore_point.cpp); `description` is
// the text between the script's quotes.
ToolOutput checkpoint_computer(ToolContext& ctx, const std::string& description);

// The power scheme verbs of powercfg (tool_power_schemes.cpp), rows of its verb table.
ToolOutput powercfg_getactivescheme(ToolContext& ctx, const std::vector<std::string>& args);
ToolOutput powercfg_list(ToolContext& ctx, const std::vector<std::string>& args);
ToolOutput powercfg_setactive(ToolContext& ctx, const std::vector<std::string>& args);
ToolOutput powercfg_changename(ToolContext& ctx, const std::vector<std::string>& args);
ToolOutput powercfg_duplicatescheme(ToolContext& ctx, const std::vector<std::string>& args);
ToolOutput powercfg_setvalueindex(ToolContext& ctx, const std::vector<std::string>& args);
ToolOutput powercfg_import(ToolContext& ctx, const std::vector<std::string>& args);
ToolOutput powercfg_query(ToolContext& ctx, const std::vector<std::string>& args);

// "C:\\Windows\\System32\\SC.EXE" -> "sc".
std::string program_key(const std::string& program);

// The emulation of a program, or nullptr when the sandbox does not answer it.
ToolHandler find_tool(const std::string& key);

// True for programs every Windows PC has; the sandbox names one it does not emulate yet in a
// failed run instead of pretending it is missing.
bool is_stock_windows_program(const std::string& key);

}  // namespace pellucor::sandbox
