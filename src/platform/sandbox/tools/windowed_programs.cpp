// Windows programs that open a window of their own (System Information, Task Manager, the
// tools behind the shortcuts) and the consoles (.msc) and control panel files (.cpl) Windows
// opens with them, plus cmd's `start`, which hands either kind to Windows and returns at once.
// Each opening is recorded in the journal.
#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "platform/commands.h"
#include "platform/sandbox/sandbox_files.h"
#include "platform/sandbox/tools/tools.h"

namespace pellucor::sandbox {

namespace {

constexpr std::array<std::string_view, 14> kWindowedPrograms = {
    "control",  "msinfo32",
    "taskmgr",  "systempropertiescomputername",
    "msconfig", "systempropertiesadvanced",
    "resmon",   "systempropertiesperformance",
    "perfmon",  "useraccountcontrolsettings",
    "cleanmgr", "optionalfeatures",
    "regedit",  "mmc",
};

constexpr std::array<std::string_view, 19> kStockDocuments = {
    "devmgmt.msc",  "diskmgmt.msc", "services.msc", "taskschd.msc", "eventvwr.msc",
    "compmgmt.msc", "gpedit.msc",   "perfmon.msc",  "sysdm.cpl",    "powercfg.cpl",
    "ncpa.cpl",     "firewall.cpl", "appwiz.cpl",   "inetcpl.cpl",  "mmsys.cpl",
    "desk.cpl",     "main.cpl",     "timedate.cpl", "intl.cpl",
};

bool listed(std::span<const std::string_view> names, const std::string& key) {
    return std::find(names.begin(), names.end(), key) != names.end();
}

std::string file_name(const std::string& program) {
    const std::size_t slash = program.find_last_of("\\/");
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

bool is_document(const std::string& key) {
    return key.ends_with(".msc") || key.ends_with(".cpl");
}

}  // namespace

bool is_windowed_program(const std::string& key) {
    return listed(kWindowedPrograms, key) || listed(kStockDocuments, key);
}

ToolOutput run_windowed_program(ToolContext& ctx, const std::vector<std::string>& args) {
    const std::string name = file_name(ctx.program);
    if (is_document(program_key(ctx.program))) {
        std::vector<std::string> opened{name};
        opened.insert(opened.end(), args.begin(), args.end());
        ctx.record({{"op", "shell.open"}, {"target", platform::join_command_line(opened)}});
        return {0, {}, {}};
    }
    const ProcessState started{ctx.machine.next_pid(), name, 24ull << 20};
    ctx.machine.processes.push_back(started);
    ctx.record({{"op", "process.start"},
                {"pid", started.pid},
                {"name", started.name},
                {"args", platform::join_command_line(args)}});
    return {0, {}, {}};
}

ToolOutput cmd_start(ToolContext& ctx, const std::vector<std::string>& target) {
    if (target.empty())
        return {0, {}, {}};  // a new console window
    const std::string& first = target.front();
    if (first.find(':') != std::string::npos && !is_drive_path(first)) {
        ctx.record({{"op", "shell.open"}, {"target", first}});
        return {0, {}, {}};
    }
    const ProgramRun run = ctx.run_program(target);
    if (run.start_error) {
        return {9059,
                {},
                ctx.chinese()
                    ? "Windows 找不到文件'" + first + "'。请确定文件名是否正确后，再试一次。\n"
                    : "Windows cannot find '" + first +
                          "'. Make sure you typed the name correctly, and then try "
                          "again.\n"};
    }
    return {0, {}, {}};
}

}  // namespace pellucor::sandbox
