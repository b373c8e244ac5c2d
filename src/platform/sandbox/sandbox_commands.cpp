/*
 * Answers command lines against the simulated machine and returns what a console program would
 * have printed, in the bytes it would have used. A run first waits out any delay from the profile,
 * then does its work inside one core_.change call, where dispatch tries a profile override, a
 * simulated tool, a program file on the simulated disks and a stock Windows name, in that order.
 * Tools reach back through callbacks in their context, so nested commands share the same machine
 * state and change log. Text stays UTF-8 with bare line feeds until it leaves for the caller or a
 * console file.
 */
#include "platform/sandbox/sandbox_commands.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/host/text_codec.h"
#include "platform/sandbox/sandbox_files.h"
#include "platform/sandbox/tools/tools.h"

namespace pellucor::sandbox {

using json = nlohmann::ordered_json;
using platform::CommandOutput;
using platform::join_command_line;
using platform::Result;
using platform::Status;
namespace win_error = platform::win_error;

namespace {

// A program run as the simulated machine sees it, before its output is encoded.
struct Dispatch {
    ProgramRun run;
    bool hangs = false;
};

// Overrides are matched against this text, so the first word is replaced by the same program_key
// that tool lookup uses. Needs at least one word in argv.
std::string command_text(const std::vector<std::string>& argv) {
    std::vector<std::string> words = argv;
    words[0] = program_key(argv[0]);
    return join_command_line(words);
}

// True when `prefix` is the whole command line or its leading words ("sc query" matches
// "sc query X" but not "sc queryex X").
bool starts_with_words(const std::string& folded_text, const std::string& prefix) {
    const std::string folded = fold_case(prefix);
    if (!folded_text.starts_with(folded))
        return false;
    // For "sc query" (8 characters) the character at index 8 decides: a space in "sc query X", an
    // "e" in "sc queryex X". The size test comes first so that this index exists, and a prefix
    // that ends in a space already contains its own word boundary.
    return folded_text.size() == folded.size() || folded.ends_with(' ') ||
           folded_text[folded.size()] == ' ';
}

// The profile's override whose prefix matches most of the command line.
const CommandOverride* find_override(const MachineState& m, const std::string& text) {
    const std::string folded = fold_case(text);
    const CommandOverride* best = nullptr;
    for (const CommandOverride& c : m.commands) {
        // For "sc query X", the prefix "sc query" beats "sc" whatever their order in the profile.
        // The strict comparison lets the earlier of two equally long prefixes win.
        if (starts_with_words(folded, c.prefix) &&
            (best == nullptr || c.prefix.size() > best->prefix.size())) {
            best = &c;
        }
    }
    return best;
}

bool nvidia_smi_installed(const MachineState& m) {
    // The machine is const here, and the const operator[] of nlohmann::json is undefined for a
    // missing key, so contains has to be asked first.
    return m.extras.contains("nvidia_smi") && !m.extras["nvidia_smi"].is_null();
}

// A program file on the simulated disks starts as a new process of that name.
std::optional<ProgramRun> start_program_file(MachineState& m, ChangeLog& log,
                                             const std::filesystem::path& drive_root,
                                             const std::string& program) {
    // Anything but a full drive path to an .exe gives nullopt, which tells dispatch to go on to
    // its next case.
    if (!is_drive_path(program) || !fold_case(program).ends_with(".exe"))
        return std::nullopt;
    const auto native = map_windows_path(drive_root, program);
    std::error_code ignored;
    if (!native || !std::filesystem::is_regular_file(*native, ignored))
        return std::nullopt;
    const ProcessState started{m.next_pid(), program.substr(program.find_last_of('\\') + 1),
                               8ull << 20};
    m.processes.push_back(started);
    log.record({{"op", "process.start"}, {"pid", started.pid}, {"name", started.name}});
    return ProgramRun{};
}

// Declared early because write_console_file needs it before its definition below.
std::string as_console_bytes(const std::string& utf8, int code_page);

// A console program writing into a file (cmd's "> FILE"): the rights are judged on the path
// Windows would reach, and nothing is written through a link that leaves the simulated disks.
std::optional<int> write_console_file(MachineState& m, bool admin, ChangeLog& log,
                                      const std::filesystem::path& drive_root,
                                      const std::string& windows_path, const std::string& text,
                                      bool append) {
    namespace fs = std::filesystem;
    if (!admin && refused_to_standard_user(m, drive_root, windows_path))
        return win_error::access_denied;
    const auto native =
        map_windows_path(drive_root, resolved_windows_path(drive_root, windows_path));
    std::error_code ec;
    // symlink_status does not follow the last path component, so a parent folder that is itself
    // still a link fails this test. The same call on the file below catches a link even when its
    // target is missing.
    if (!native || !fs::is_directory(fs::symlink_status(native->parent_path(), ec)))
        return win_error::path_not_found;
    const fs::file_status status = fs::symlink_status(*native, ec);
    if (fs::is_directory(status) || fs::is_symlink(status))
        return win_error::access_denied;
    // Binary mode leaves line ends alone, since as_console_bytes has already made them CRLF.
    std::ofstream out(*native, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    if (!out)
        return win_error::access_denied;
    out << as_console_bytes(text, m.code_page());
    // Flushing brings out errors still held back by the buffer, so that the log entry below is
    // made only for a write the stream accepted.
    out.flush();
    if (!out)
        return 29;  // ERROR_WRITE_FAULT
    log.record({{"op", "file.write"}, {"path", windows_path}});
    return std::nullopt;
}

Dispatch dispatch(MachineState& m, bool admin, ChangeLog& log,
                  const std::filesystem::path& drive_root, const std::vector<std::string>& argv) {
    const std::string key = program_key(argv[0]);
    const std::string text = command_text(argv);
    // An override that does not replace the tool falls through to the cases below; its delay has
    // already been served by run.
    if (const CommandOverride* o = find_override(m, text); o && o->replaces_tool) {
        if (o->missing)
            return {{sys_error(win_error::file_not_found, m.chinese()), {}}, false};
        return {{std::nullopt, {o->exit_code, o->out, o->err}}, o->hang};
    }
    // Has to precede the tool lookup, so that a machine without the entry reports the program as
    // not found. An override can still answer for it.
    if (key == "nvidia-smi" && !nvidia_smi_installed(m))
        return {{sys_error(win_error::file_not_found, m.chinese()), {}}, false};
    if (ToolHandler tool = find_tool(key)) {
        ToolContext ctx{
            m,
            admin,
            [&log](json entry) { log.record(std::move(entry)); },
            [&](const std::vector<std::string>& nested) {
                // A nested command goes through the whole order again with the same rights, but
                // gets no "run" entry of its own, because only SandboxCommands::run adds those.
                return dispatch(m, admin, log, drive_root, nested).run;
            },
            [&](const std::string& windows_path) -> std::optional<std::string> {
                const auto native = map_windows_path(drive_root, windows_path);
                std::ifstream in(native.value_or(""), std::ios::binary);
                if (!native || !in)
                    return std::nullopt;
                return std::string(std::istreambuf_iterator<char>(in), {});
            },
            [&](const std::string& windows_path, const std::string& printed, bool append) {
                return write_console_file(m, admin, log, drive_root, windows_path, printed, append);
            }};
        ctx.program = argv[0];
        // Unlike the console write above, this takes the bytes as they are, with no CRLF or code
        // page conversion, and adds no log entry itself.
        ctx.replace_file = [&](const std::string& windows_path,
                               const std::string& bytes) -> std::optional<platform::SysError> {
            const auto native = map_windows_path(drive_root, windows_path);
            std::error_code ec;
            if (!native || !std::filesystem::is_directory(native->parent_path(), ec))
                return sys_error(win_error::path_not_found, m.chinese());
            return write_file_atomically(*native, bytes, m.chinese());
        };
        const std::vector<std::string> args(argv.begin() + 1, argv.end());
        return {{std::nullopt, tool(ctx, args)}, false};
    }
    if (auto started = start_program_file(m, log, drive_root, argv[0]))
        return {*started, false};
    // A known Windows program starts and exits with 1 and a message on its error output, whereas
    // an unknown name below fails to start at all.
    if (is_stock_windows_program(key)) {
        const std::string said =
            m.chinese() ? "沙盒尚未模拟此命令: " + text + "\n"
                        : "The sandbox does not simulate this command yet: " + text + "\n";
        return {{std::nullopt, {1, {}, said}}, false};
    }
    return {{sys_error(win_error::file_not_found, m.chinese()), {}}, false};
}

// A PowerShell script that first sets [Console]::OutputEncoding to UTF-8 writes UTF-8.
bool writes_utf8(const std::vector<std::string>& argv) {
    return program_key(argv[0]) == "powershell" &&
           std::any_of(argv.begin() + 1, argv.end(), [](const std::string& arg) {
               return arg.starts_with(
                   "[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding");
           });
}

// Console tools print CRLF line ends in the machine's ANSI code page.
std::string as_console_bytes(const std::string& utf8, int code_page) {
    std::string crlf;
    crlf.reserve(utf8.size());
    for (char c : utf8) {
        // Tools must print bare line feeds: "ok\n" becomes "ok\r\n", but "ok\r\n" would become
        // "ok\r\r\n". Going byte by byte is sound because no byte of a multi-byte UTF-8 character
        // equals a line feed.
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return host::encode_code_page(crlf, code_page);
}

}  // namespace

Result<CommandOutput> SandboxCommands::run(const std::vector<std::string>& argv,
                                           const platform::RunOptions& options) {
    // Everything below reads argv[0] without checking it again.
    if (argv.empty() || argv[0].empty())
        return core_.error(win_error::invalid_parameter);
    const bool admin = core_.admin();
    // A slow tool takes its time outside the machine's lock, as a real child process would.
    const int delay_ms = core_.read([&](const MachineState& m) {
        const CommandOverride* o = find_override(m, command_text(argv));
        return o ? o->delay_ms : 0;
    });
    if (delay_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    bool hangs = false;
    auto ran = core_.change([&](MachineState& m, ChangeLog& log) -> Result<Dispatch> {
        // Remembers where this command's entries begin, so that "run" can be inserted ahead of the
        // effects dispatch logs. Starting a program file thus reads as "run", then
        // "process.start".
        const std::size_t at = log.size();
        Dispatch d = dispatch(m, admin, log, core_.drive_root(), argv);
        json entry = {{"op", "run"}, {"command", command_text(argv)}};
        if (!options.working_folder.empty())
            entry["folder"] = options.working_folder;
        if (d.run.start_error) {
            entry["error"] = d.run.start_error->code;
        } else if (d.hangs) {
            entry[options.timeout ? "timed_out" : "hang"] = true;
        } else {
            entry["exit"] = d.run.output.exit_code;
        }
        log.insert(at, std::move(entry));
        hangs = d.hangs;
        return d;
    });
    if (!ran)
        return ran.error();
    if (ran->run.start_error)
        return *ran->run.start_error;
    if (hangs) {
        // Waiting happens after the change has returned, so the hang does not keep the change
        // open. With a timeout the simulated clock is moved on instead of sleeping: 1500 ms
        // advances it by 1.5.
        if (!options.timeout)
            core_.hang_until_closed();
        if (options.timeout)
            core_.clock().advance(std::chrono::duration<double>(*options.timeout).count());
        return core_.error(win_error::timeout);
    }
    // The code page is read after the command has run, so a command that changed it has its output
    // encoded in the new one. 65001 is the Windows code page number for UTF-8.
    const int code_page =
        writes_utf8(argv) ? 65001 : core_.read([](const MachineState& m) { return m.code_page(); });
    const ToolOutput& out = ran->run.output;
    return CommandOutput{out.exit_code, as_console_bytes(out.out, code_page),
                         as_console_bytes(out.err, code_page)};
}

// The zero timeout makes a hanging command return at once, and the timeout error that results
// counts as a successful start.
Status SandboxCommands::spawn(const std::vector<std::string>& argv) {
    // A detached program's effects still happen; a hanging one simply keeps running.
    auto ran = run(argv, platform::RunOptions{std::chrono::milliseconds(0)});
    if (!ran && ran.error().code != win_error::timeout)
        return ran.error();
    return platform::ok_status();
}

}  // namespace pellucor::sandbox
