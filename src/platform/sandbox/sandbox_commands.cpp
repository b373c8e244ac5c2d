#include "platform/sandbox/sandbox_commands.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/host/text_codec.h"
#include "platform/sandbox/sandbox_files.h"
#include "platform/sandbox/tools.h"

// How a profile's "metrics" section writes the figures it fixes.
namespace pellucor::platform {

void from_json(const nlohmann::ordered_json& j, DriveInfo& d) {
    d = {j.at("mount").get<std::string>(), j.value("fstype", "NTFS"),
         j.value("options", "rw,fixed")};
}
void from_json(const nlohmann::ordered_json& j, DiskCounters& c) {
    c = {j.value("read_bytes", std::uint64_t{0}), j.value("write_bytes", std::uint64_t{0})};
}
void from_json(const nlohmann::ordered_json& j, NetCounters& c) {
    c = {j.value("bytes_sent", std::uint64_t{0}), j.value("bytes_recv", std::uint64_t{0}),
         j.value("packets_sent", std::uint64_t{0}), j.value("packets_recv", std::uint64_t{0})};
}
void from_json(const nlohmann::ordered_json& j, NetInterface& i) {
    i.name = j.at("name").get<std::string>();
    i.ipv4 = j.value("ipv4", std::vector<std::string>{});
    i.ipv6 = j.value("ipv6", std::vector<std::string>{});
    i.mac = j.value("mac", "");
    if (j.contains("up"))
        i.up = j["up"].get<bool>();
    i.speed_mbps = j.value("speed_mbps", std::uint64_t{0});
}

}  // namespace pellucor::platform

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
    return folded_text.size() == folded.size() || folded.ends_with(' ') ||
           folded_text[folded.size()] == ' ';
}

// The profile's override whose prefix matches most of the command line.
const CommandOverride* find_override(const MachineState& m, const std::string& text) {
    const std::string folded = fold_case(text);
    const CommandOverride* best = nullptr;
    for (const CommandOverride& c : m.commands) {
        if (starts_with_words(folded, c.prefix) &&
            (best == nullptr || c.prefix.size() > best->prefix.size())) {
            best = &c;
        }
    }
    return best;
}

bool nvidia_smi_installed(const MachineState& m) {
    return m.extras.contains("nvidia_smi") && !m.extras["nvidia_smi"].is_null();
}

// A program file on the simulated disks starts as a new process of that name.
std::optional<ProgramRun> start_program_file(MachineState& m, ChangeLog& log,
                                             const std::filesystem::path& drive_root,
                                             const std::string& program) {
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

Dispatch dispatch(MachineState& m, bool admin, ChangeLog& log,
                  const std::filesystem::path& drive_root, const std::vector<std::string>& argv) {
    const std::string key = program_key(argv[0]);
    const std::string text = command_text(argv);
    if (const CommandOverride* o = find_override(m, text)) {
        if (o->missing)
            return {{sys_error(win_error::file_not_found, m.chinese()), {}}, false};
        return {{std::nullopt, {o->exit_code, o->out, o->err}}, o->hang};
    }
    if (key == "nvidia-smi" && !nvidia_smi_installed(m))
        return {{sys_error(win_error::file_not_found, m.chinese()), {}}, false};
    if (ToolHandler tool = find_tool(key)) {
        ToolContext ctx{m, admin, [&log](json entry) { log.record(std::move(entry)); },
                        [&](const std::vector<std::string>& nested) {
                            return dispatch(m, admin, log, drive_root, nested).run;
                        },
                        [&](const std::string& windows_path) -> std::optional<std::string> {
                            const auto native = map_windows_path(drive_root, windows_path);
                            std::ifstream in(native.value_or(""), std::ios::binary);
                            if (!native || !in)
                                return std::nullopt;
                            return std::string(std::istreambuf_iterator<char>(in), {});
                        }};
        const std::vector<std::string> args(argv.begin() + 1, argv.end());
        return {{std::nullopt, tool(ctx, args)}, false};
    }
    if (auto started = start_program_file(m, log, drive_root, argv[0]))
        return {*started, false};
    if (is_stock_windows_program(key)) {
        const std::string said =
            m.chinese() ? "沙盒尚未模拟此命令: " + text + "\n"
                        : "The sandbox does not simulate this command yet: " + text + "\n";
        return {{std::nullopt, {1, {}, said}}, false};
    }
    return {{sys_error(win_error::file_not_found, m.chinese()), {}}, false};
}

// Console tools print CRLF line ends in the machine's ANSI code page.
std::string as_console_bytes(const std::string& utf8, int code_page) {
    std::string crlf;
    crlf.reserve(utf8.size());
    for (char c : utf8) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return host::encode_code_page(crlf, code_page);
}

}  // namespace

Result<CommandOutput> SandboxCommands::run(const std::vector<std::string>& argv,
                                           const platform::RunOptions& options) {
    if (argv.empty() || argv[0].empty())
        return core_.error(win_error::invalid_parameter);
    const bool admin = core_.admin();
    bool hangs = false;
    auto ran = core_.change([&](MachineState& m, ChangeLog& log) -> Result<Dispatch> {
        const std::size_t at = log.size();
        Dispatch d = dispatch(m, admin, log, core_.drive_root(), argv);
        json entry = {{"op", "run"}, {"command", command_text(argv)}};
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
        if (!options.timeout)
            core_.hang_until_closed();
        if (options.timeout)
            core_.clock().advance(std::chrono::duration<double>(*options.timeout).count());
        return core_.error(win_error::timeout);
    }
    const int code_page = core_.read([](const MachineState& m) { return m.code_page(); });
    const ToolOutput& out = ran->run.output;
    return CommandOutput{out.exit_code, as_console_bytes(out.out, code_page),
                         as_console_bytes(out.err, code_page)};
}

Status SandboxCommands::spawn(const std::vector<std::string>& argv) {
    // A detached program's effects still happen; a hanging one simply keeps running.
    auto ran = run(argv, platform::RunOptions{std::chrono::milliseconds(0)});
    if (!ran && ran.error().code != win_error::timeout)
        return ran.error();
    return platform::ok_status();
}

bool SandboxShell::is_admin() {
    return core_.admin();
}

bool SandboxShell::request_elevated_restart(const std::string& parameters) {
    // No elevation prompt exists here; the request is recorded and counts as declined.
    core_.change([&](MachineState&, ChangeLog& log) -> Status {
        log.record({{"op", "shell.runas"}, {"parameters", parameters}});
        return platform::ok_status();
    });
    return false;
}

Status SandboxShell::open(const std::string& target) {
    return core_.change([&](MachineState&, ChangeLog& log) -> Status {
        log.record({{"op", "shell.open"}, {"target", target}});
        return platform::ok_status();
    });
}

Status SandboxShell::start_detached(const std::vector<std::string>& argv,
                                    const std::string& /*working_folder*/,
                                    std::uint32_t /*flags*/) {
    return commands_.spawn(argv);
}

Result<platform::RecycleBinInfo> SandboxShell::recycle_bin() {
    return core_.read([](const MachineState& m) {
        platform::RecycleBinInfo info;
        if (!m.extras.contains("recycle_bin"))
            return info;
        for (const json& item : m.extras["recycle_bin"]) {
            ++info.items;
            info.bytes += item.value("size", std::uint64_t{0});
        }
        return info;
    });
}

Status SandboxShell::empty_recycle_bin() {
    return core_.change([](MachineState& m, ChangeLog& log) -> Status {
        m.extras["recycle_bin"] = json::array();
        log.record({{"op", "recycle_bin.empty"}});
        return platform::ok_status();
    });
}

Result<std::vector<platform::ProcessEntry>> SandboxProcesses::list() {
    auto processes = core_.read([](const MachineState& m) { return m.processes; });
    std::lock_guard lock(mutex_);
    std::vector<platform::ProcessEntry> entries;
    std::set<std::uint32_t> seen;
    for (const ProcessState& p : processes) {
        const double share = listed_before_.contains(p.pid) ? p.cpu_percent : 0.0;
        entries.push_back({p.pid, p.name, share, p.rss});
        seen.insert(p.pid);
    }
    listed_before_ = std::move(seen);
    return entries;
}

namespace {

template <class F>
Status change_process(SandboxCore& core, std::uint32_t pid, F&& change_fn) {
    return core.change([&](MachineState& m, ChangeLog& log) -> Status {
        const auto it = std::find_if(m.processes.begin(), m.processes.end(),
                                     [pid](const ProcessState& p) { return p.pid == pid; });
        if (it == m.processes.end())
            return core.error(win_error::invalid_parameter);
        change_fn(m, it, log);
        return platform::ok_status();
    });
}

}  // namespace

Status SandboxProcesses::trim_working_set(std::uint32_t pid) {
    return change_process(core_, pid, [pid](MachineState&, auto it, ChangeLog& log) {
        it->rss /= 4;  // a trimmed process keeps only what it touches again soon
        log.record({{"op", "process.trim"}, {"pid", pid}});
    });
}

Status SandboxProcesses::terminate(std::uint32_t pid, std::chrono::milliseconds /*wait*/) {
    return change_process(core_, pid, [](MachineState& m, auto it, ChangeLog& log) {
        log.record({{"op", "process.terminate"}, {"pid", it->pid}, {"name", it->name}});
        m.processes.erase(it);
    });
}

Result<json> SandboxMetrics::fixed(const char* key) const {
    return core_.read([&](const MachineState& m) -> Result<json> {
        const json& figures = m.extras.contains("metrics") ? m.extras["metrics"] : json::object();
        const json& unavailable = figures.value("unavailable", json::array());
        if (std::find(unavailable.begin(), unavailable.end(), key) != unavailable.end())
            return core_.error(win_error::not_supported);
        return figures.contains(key) ? figures[key] : json(nullptr);
    });
}

namespace {

// The fixed figure when the profile gives one, else the host's.
template <class T, class Host>
Result<T> figure(const Result<json>& fixed, Host host) {
    if (!fixed)
        return fixed.error();
    if (fixed->is_null())
        return host();
    return fixed->get<T>();
}

}  // namespace

Result<double> SandboxMetrics::cpu_percent() {
    return figure<double>(fixed("cpu_percent"), [&] { return host_.cpu_percent(); });
}
Result<double> SandboxMetrics::cpu_freq_mhz() {
    return figure<double>(fixed("cpu_freq_mhz"), [&] { return host_.cpu_freq_mhz(); });
}
Result<int> SandboxMetrics::physical_cores() {
    return figure<int>(fixed("physical_cores"), [&] { return host_.physical_cores(); });
}
Result<int> SandboxMetrics::logical_cores() {
    return figure<int>(fixed("logical_cores"), [&] { return host_.logical_cores(); });
}
Result<int> SandboxMetrics::socket_count() {
    return figure<int>(fixed("socket_count"), [&] { return host_.socket_count(); });
}
Result<double> SandboxMetrics::boot_time() {
    return figure<double>(fixed("boot_time"), [&] { return host_.boot_time(); });
}

Result<platform::MemoryInfo> SandboxMetrics::memory() {
    auto live = host_.memory();
    for (const char* key : {"memory_total", "memory_available"}) {
        auto given = fixed(key);
        if (!given)
            return given.error();
        if (given->is_null())
            continue;
        if (!live)
            live = platform::MemoryInfo{};
        (key == std::string("memory_total") ? live->total : live->available) =
            given->get<std::uint64_t>();
    }
    if (live) {
        live->available = std::min(live->available, live->total);
        live->used = live->total - live->available;
    }
    return live;
}

Result<std::vector<platform::DriveInfo>> SandboxMetrics::drives() {
    return figure<std::vector<platform::DriveInfo>>(fixed("drives"),
                                                    [&] { return host_.drives(); });
}

Result<platform::DriveUsage> SandboxMetrics::drive_usage(const std::string& mount) {
    auto given = fixed("drives");
    if (!given)
        return given.error();
    if (given->is_null())
        return host_.drive_usage(mount);
    for (const json& drive : *given) {
        if (!same_name(drive.value("mount", ""), mount))
            continue;
        if (!drive.value("ready", true))
            return core_.error(21);  // ERROR_NOT_READY
        const auto total = drive.value("total", std::uint64_t{0});
        const auto free = std::min(drive.value("free", std::uint64_t{0}), total);
        return platform::DriveUsage{total, total - free, free};
    }
    return core_.error(win_error::path_not_found);
}

Result<platform::DiskCounters> SandboxMetrics::disk_counters() {
    return figure<platform::DiskCounters>(fixed("disk_counters"),
                                          [&] { return host_.disk_counters(); });
}

Result<platform::NetCounters> SandboxMetrics::net_counters() {
    return figure<platform::NetCounters>(fixed("net_counters"),
                                         [&] { return host_.net_counters(); });
}

Result<std::vector<platform::NetInterface>> SandboxMetrics::interfaces() {
    return figure<std::vector<platform::NetInterface>>(fixed("interfaces"),
                                                       [&] { return host_.interfaces(); });
}

std::vector<platform::SensorGroup> SandboxMetrics::temperatures() {
    auto given = fixed("temperatures");
    if (!given)
        return {};
    if (given->is_null())
        return host_.temperatures();
    std::vector<platform::SensorGroup> groups;
    for (const auto& [name, readings] : given->items())
        groups.push_back({name, readings.get<std::vector<double>>()});
    return groups;
}

}  // namespace pellucor::sandbox
