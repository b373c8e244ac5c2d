/*
 * Simulates a set of Windows command-line tools against the state held in ctx.machine, and looks
 * up the handler for a program name. A caller reduces a program path to a key with program_key and
 * passes it to find_tool, which returns a handler taking the context and the arguments without the
 * program name. Handlers check syntax, existence and rights before they touch a service, task or
 * process, and pair each such change with a ctx.record entry. cmd is the one that nests: it takes
 * a file redirection off its text, runs echo, start or exit itself and hands other commands to
 * ctx.run_program.
 */
#include "platform/sandbox/tools/tools.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "platform/commands.h"
#include "platform/sandbox/system_messages.h"
#include "platform/utf16.h"

namespace pellucor::sandbox {

using json = nlohmann::ordered_json;
using platform::join_command_line;
using platform::split_command_line;

namespace {

ToolOutput printed(int exit_code, std::string out, std::string err = {}) {
    return {exit_code, std::move(out), std::move(err)};
}

bool is_switch(const std::string& arg, const char* name) {
    return same_name(arg, name);
}

// ---- sc ------------------------------------------------------------------------------------

constexpr std::array<const char*, 6> kStartTypes = {"boot",         "system", "auto",
                                                    "delayed-auto", "demand", "disabled"};

// The Windows error code doubles as the exit code, and the text goes to standard output, unlike
// the schtasks and taskkill errors. A missing service gives "[SC] OpenService FAILED 1060:"
// followed by the system's message.
ToolOutput sc_failure(ToolContext& ctx, const char* call, int code) {
    return printed(code, std::string("[SC] ") + call + ctx.say(" 失败 ", " FAILED ") +
                             std::to_string(code) + ":\n\n" + system_message(code, ctx.chinese()) +
                             "\n\n");
}

ToolOutput sc_usage(ToolContext& ctx) {
    return printed(1639, ctx.say("描述:\n        修改服务在注册表和服务数据库中的项。\n"
                                 "用法:\n        sc <server> config [服务名称] <option1> "
                                 "<option2>...\n",
                                 "DESCRIPTION:\n        Modifies a service entry in the registry "
                                 "and Service Database.\nUSAGE:\n        sc <server> config "
                                 "[service name] <option1> <option2>...\n"));
}

// The state text comes from the caller and not from service.running, so that stop and start can
// report a pending state while the flag already holds the final one.
std::string service_status_block(const ServiceState& service, const char* state) {
    return "\nSERVICE_NAME: " + service.name +
           "\n        TYPE               : 10  WIN32_OWN_PROCESS"
           "\n        STATE              : " +
           state +
           "\n        WIN32_EXIT_CODE    : 0  (0x0)"
           "\n        SERVICE_EXIT_CODE  : 0  (0x0)"
           "\n        CHECKPOINT         : 0x0"
           "\n        WAIT_HINT          : 0x0\n";
}

// Looks the service up and checks the caller may change it; an error output otherwise.
std::optional<ToolOutput> sc_open_for_change(ToolContext& ctx, const std::string& name,
                                             ServiceState*& service) {
    // The result is handed back through the reference, and callers may use it only after
    // std::nullopt. On refusal 1060 the pointer is null; on refusal 5 it is set, but the service
    // must stay unchanged.
    service = ctx.machine.find_service(name);
    if (service == nullptr)
        return sc_failure(ctx, "OpenService", 1060);
    // Protection outranks rights: a protected service is refused even to an administrator.
    // Existence is tested first, so an unknown name gives 1060 to every caller.
    if (!ctx.admin || service->protected_service)
        return sc_failure(ctx, "OpenService", 5);
    return std::nullopt;
}

// The count of four includes the verb: config, NAME, start=, disabled. Written together as
// start=disabled it makes three arguments and gets the usage text.
ToolOutput sc_config(ToolContext& ctx, const std::vector<std::string>& args) {
    // sc config NAME start= TYPE: "start=" and the type are separate arguments.
    if (args.size() != 4 || !is_switch(args[2], "start="))
        return sc_usage(ctx);
    // The folded form is what gets stored, so service->start exactly equals an entry of
    // kStartTypes. The test for "disabled" in sc_control and the table search in sc_qc rely on
    // that spelling.
    const std::string start = fold_case(args[3]);
    if (std::find(kStartTypes.begin(), kStartTypes.end(), start) == kStartTypes.end()) {
        return sc_usage(ctx);
    }
    ServiceState* service = nullptr;
    if (auto refused = sc_open_for_change(ctx, args[1], service))
        return *refused;
    service->start = start;
    ctx.record({{"op", "service.start_type"}, {"name", service->name}, {"start", start}});
    return printed(0, std::string("[SC] ChangeServiceConfig ") + ctx.say("成功", "SUCCESS") + "\n");
}

// sc stop and sc start, one row each: the call named in a failure, the state the service is
// left in and the status it reports.
struct ControlRow {
    const char* call;
    // The state asked for, which also tells the two rows apart in sc_control: true means start,
    // and a service already in this state is refused.
    bool running_after;
    const char* op;
    // Only printed by the command itself; a later sc query derives its state from the running
    // flag.
    const char* status;
};

constexpr ControlRow kStop{"ControlService", false, "service.stop",
                           "3  STOP_PENDING \n                                "
                           "(STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)"};
constexpr ControlRow kStart{"StartService", true, "service.start",
                            "2  START_PENDING \n                                "
                            "(NOT_STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN)"};

ToolOutput sc_control(ToolContext& ctx, const std::vector<std::string>& args,
                      const ControlRow& row) {
    if (args.size() != 2)
        return sc_usage(ctx);
    ServiceState* service = nullptr;
    if (auto refused = sc_open_for_change(ctx, args[1], service))
        return *refused;
    // Concerns start alone and comes before the next test, so starting a disabled service that
    // still runs fails with 1058, not 1056.
    if (row.running_after && service->start == "disabled")
        return sc_failure(ctx, row.call, 1058);
    // Asking for the state the service is already in is an error: 1056 when starting a running
    // service, 1062 when stopping a stopped one.
    if (service->running == row.running_after)
        return sc_failure(ctx, row.call, row.running_after ? 1056 : 1062);
    // The flag flips at once, though the output says pending. A query right after a stop therefore
    // shows STOPPED.
    service->running = row.running_after;
    ctx.record({{"op", row.op}, {"name", service->name}});
    return printed(0, service_status_block(*service, row.status));
}

// sc sdshow NAME: the service's security descriptor. A protected service grants the
// Administrators group (BA) no SERVICE_CHANGE_CONFIG ("DC") and no stop or start.
ToolOutput sc_sdshow(ToolContext& ctx, const std::vector<std::string>& args) {
    if (args.size() != 2)
        return sc_usage(ctx);
    const ServiceState* service = ctx.machine.find_service(args[1]);
    if (service == nullptr)
        return sc_failure(ctx, "OpenService", 1060);
    // The choice of descriptor must agree with sc_open_for_change, which refuses changes to a
    // protected service even for administrators. Reading it needs no elevation.
    return printed(0, service->protected_service
                          ? "\nD:(A;;CCLCSWRPLORC;;;AU)(A;;CCLCSWRPWPDTLOCRRC;;;SY)"
                            "(A;;CCLCSWLOCRRC;;;BA)\n"
                          : "\nD:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)"
                            "(A;;CCLCSWLOCRRC;;;IU)(A;;CCLCSWLOCRRC;;;SU)"
                            "S:(AU;FA;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;WD)\n");
}

ToolOutput sc_query(ToolContext& ctx, const std::vector<std::string>& args) {
    if (args.size() != 2)
        return sc_usage(ctx);
    const ServiceState* service = ctx.machine.find_service(args[1]);
    if (service == nullptr)
        return sc_failure(ctx, "EnumQueryServicesStatus:OpenService", 1060);
    // Only two states can show up here, as the machine keeps a single running flag and no pending
    // phase.
    return printed(
        0, service_status_block(*service, service->running ? "4  RUNNING " : "1  STOPPED "));
}

// sc qc NAME: the service's configuration; the start type as Windows numbers it.
ToolOutput sc_qc(ToolContext& ctx, const std::vector<std::string>& args) {
    if (args.size() != 2)
        return sc_usage(ctx);
    const ServiceState* service = ctx.machine.find_service(args[1]);
    if (service == nullptr)
        return sc_failure(ctx, "OpenService", 1060);
    // Runs parallel to kStartTypes, entry by entry, so both tables must change together.
    // "delayed-auto" sits at index 3 and gives "2   AUTO_START  (DELAYED)", with the same number
    // as "auto".
    static constexpr std::array<const char*, 6> kStartLines = {
        "0   BOOT_START",   "1   SYSTEM_START", "2   AUTO_START", "2   AUTO_START  (DELAYED)",
        "3   DEMAND_START", "4   DISABLED"};
    const auto at = std::find(kStartTypes.begin(), kStartTypes.end(), service->start);
    // A stored start type that is not in the table is shown as DEMAND_START, which also keeps the
    // index in range.
    const char* start = at == kStartTypes.end()
                            ? kStartLines[4]
                            : kStartLines[static_cast<std::size_t>(at - kStartTypes.begin())];
    return printed(0, std::string("[SC] QueryServiceConfig ") + ctx.say("成功", "SUCCESS") +
                          "\n\nSERVICE_NAME: " + service->name +
                          "\n        TYPE               : 10  WIN32_OWN_PROCESS"
                          "\n        START_TYPE         : " +
                          start + "\n        ERROR_CONTROL      : 1   NORMAL\n");
}

// The handlers receive the arguments with the verb still at index 0. That is why they expect two
// arguments for a verb and a NAME, and take the name from args[1].
ToolOutput run_sc(ToolContext& ctx, const std::vector<std::string>& args) {
    if (args.empty())
        return sc_usage(ctx);
    const std::string verb = fold_case(args[0]);
    if (verb == "config")
        return sc_config(ctx, args);
    if (verb == "stop")
        return sc_control(ctx, args, kStop);
    if (verb == "query")
        return sc_query(ctx, args);
    if (verb == "qc")
        return sc_qc(ctx, args);
    if (verb == "start")
        return sc_control(ctx, args, kStart);
    if (verb == "sdshow")
        return sc_sdshow(ctx, args);
    return sc_usage(ctx);
}

// ---- schtasks ------------------------------------------------------------------------------

ToolOutput schtasks_error(ToolContext& ctx, const std::string& zh, const std::string& en) {
    return printed(1, {}, (ctx.chinese() ? "错误: " + zh : "ERROR: " + en) + "\n");
}

// The code only selects the message; the exit code is 1 whatever the reason. Both languages are
// fetched because schtasks_error makes the choice.
ToolOutput schtasks_refused(ToolContext& ctx, int code) {
    return schtasks_error(ctx, system_message(code, true), system_message(code, false));
}

ToolOutput schtasks_success(ToolContext& ctx, const std::string& zh, const std::string& en) {
    return printed(0, (ctx.chinese() ? "成功: " + zh : "SUCCESS: " + en) + "\n");
}

// A task's XML as the real tool prints it for a task it did not make itself: the state alone.
std::string generated_definition(const TaskState& task) {
    // Built from the path and the enabled flag alone, for tasks whose stored definition is empty.
    // A task made through /Create has its own XML and does not get here.
    return "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
           "<Task version=\"1.2\" "
           "xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
           "  <RegistrationInfo>\n    <URI>" +
           task.path + "</URI>\n  </RegistrationInfo>\n  <Settings>\n    <Enabled>" +
           (task.enabled ? "true" : "false") + "</Enabled>\n  </Settings>\n</Task>\n";
}

// schtasks /Query /TN X [/FO CSV /NH]: one CSV line with the task's status; with /XML the
// task's definition.
ToolOutput schtasks_query(ToolContext& ctx, const std::string& task_path, bool xml) {
    const TaskState* task = ctx.machine.find_task(task_path);
    if (task == nullptr)
        return schtasks_refused(ctx, 2);
    // A stored definition is returned as it was registered, so a later /Change shows in the CSV
    // status but not in that XML.
    if (xml)
        return printed(0,
                       task->definition.empty() ? generated_definition(*task) : task->definition);
    const char* status = task->enabled ? ctx.say("就绪", "Ready") : ctx.say("已禁用", "Disabled");
    return printed(0, "\"" + task->path + "\",\"N/A\",\"" + status + "\"\n");
}

// schtasks /Change /TN X /ENABLE|/DISABLE.
ToolOutput schtasks_change(ToolContext& ctx, const std::string& task_path, bool enable) {
    TaskState* task = ctx.machine.find_task(task_path);
    if (task == nullptr)
        return schtasks_refused(ctx, 2);
    // The order of the tests decides the message: an unknown task gives 2 even without elevation,
    // and a known one gives 5 when the caller lacks rights or the task is protected.
    if (!ctx.admin || task->protected_task)
        return schtasks_refused(ctx, 5);
    // Setting the state a task already has succeeds and is recorded again; there is no test for
    // "no change".
    task->enabled = enable;
    ctx.record({{"op", enable ? "task.enable" : "task.disable"}, {"path", task->path}});
    return schtasks_success(
        ctx, "计划任务 \"" + task->path + "\" 的参数已更改。",
        "The parameters of scheduled task \"" + task->path + "\" have been changed.");
}

// A task definition the way Task Scheduler checks one before it registers it: a Task element
// with an action to run.
bool well_formed_definition(const std::string& xml) {
    // A search for four pieces of text, not an XML parse. "<Task" is left without its closing
    // bracket so that a tag with version and namespace attributes matches.
    return xml.find("<Task") != std::string::npos && xml.find("</Task>") != std::string::npos &&
           xml.find("<Exec>") != std::string::npos && xml.find("<Command>") != std::string::npos;
}

// schtasks /Create /TN X /XML FILE [/F]: the file in UTF-16 (with its byte-order mark) or UTF-8.
ToolOutput schtasks_create(ToolContext& ctx, const std::string& task_path,
                           const std::string& xml_file, bool replace) {
    // Rights come first here, so a caller without elevation gets 5 whether or not the file or the
    // task exists.
    if (!ctx.admin)
        return schtasks_refused(ctx, 5);
    const std::optional<std::string> bytes = ctx.read_file(xml_file);
    if (!bytes)
        return schtasks_refused(ctx, 2);
    // The size test guards the two index reads. FF FE marks UTF-16LE and is cut off before
    // conversion, so FF FE 3C 00 becomes "<"; without the mark the bytes are taken as UTF-8
    // unchanged.
    const bool utf16 = bytes->size() >= 2 && (*bytes)[0] == '\xFF' && (*bytes)[1] == '\xFE';
    std::string xml =
        utf16 ? platform::utf8_from_utf16le(std::string_view(*bytes).substr(2)) : *bytes;
    if (!well_formed_definition(xml)) {
        return schtasks_error(ctx, "任务 XML 的格式不正确。", "The task XML is malformed.");
    }
    TaskState* existing = ctx.machine.find_task(task_path);
    // A protected task gives 5 with or without /F. An unprotected one gives 183 unless /F was
    // given, and only then falls through to be replaced.
    if (existing != nullptr && (!replace || existing->protected_task))
        return schtasks_refused(ctx, existing->protected_task ? 5 : 183);
    // Stored paths begin with a backslash, so a task given as Foo is created as \Foo and reported
    // under that name.
    const std::string path = task_path.starts_with('\\') ? task_path : "\\" + task_path;
    if (existing != nullptr) {
        // Replacing keeps the entry in place and swaps only its definition. It also enables the
        // task again, so a disabled task does not stay disabled after /Create /F.
        existing->definition = std::move(xml);
        existing->enabled = true;
    } else {
        ctx.machine.tasks.push_back(TaskState{path, true, false, std::move(xml)});
    }
    ctx.record({{"op", "task.create"}, {"path", path}});
    return schtasks_success(ctx, "成功创建计划任务 \"" + path + "\"。",
                            "The scheduled task \"" + path + "\" has successfully been created.");
}

// schtasks /Delete /TN X /F.
ToolOutput schtasks_delete(ToolContext& ctx, const std::string& task_path) {
    const TaskState* task = ctx.machine.find_task(task_path);
    if (task == nullptr)
        return schtasks_refused(ctx, 2);
    if (!ctx.admin || task->protected_task)
        return schtasks_refused(ctx, 5);
    // Copied before the erase, because task points into the container and its path is needed
    // afterwards for the record and the message.
    const std::string path = task->path;
    // Compares addresses and not paths, so exactly the entry that passed the checks above goes.
    std::erase_if(ctx.machine.tasks, [&](const TaskState& t) { return &t == task; });
    ctx.record({{"op", "task.delete"}, {"path", path}});
    return schtasks_success(ctx, "计划的任务 \"" + path + "\" 已被成功删除。",
                            "The scheduled task \"" + path + "\" was successfully deleted.");
}

// Reads the switches in one pass, then picks the action from the collected values. Switches tied
// to a verb count only after that verb, while /TN may also stand before it. A second verb ends up
// in the invalid-argument branch.
ToolOutput run_schtasks(ToolContext& ctx, const std::vector<std::string>& args) {
    std::string verb;
    // Left empty until /ENABLE or /DISABLE appears, so that /Change with neither is a syntax error
    // and is not mistaken for a request to disable.
    std::optional<bool> enable;
    std::optional<std::string> task_path;
    std::optional<std::string> xml_file;
    bool xml_output = false;
    bool force = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Keeps the ++i steps below in range: a switch that needs a value but stands last is
        // reported as invalid.
        const bool has_value = i + 1 < args.size();
        if (verb.empty() && (is_switch(args[i], "/Change") || is_switch(args[i], "/Query") ||
                             is_switch(args[i], "/Create") || is_switch(args[i], "/Delete"))) {
            verb = fold_case(args[i]);
        } else if (verb == "/query" && is_switch(args[i], "/FO") && has_value) {
            // The format's name is skipped unread, as the query prints its CSV line in any case.
            ++i;
        } else if (verb == "/query" && is_switch(args[i], "/NH")) {
        } else if (verb == "/query" && is_switch(args[i], "/XML")) {
            // /XML is a plain flag for /Query but takes a file name for /Create, which is why the
            // verb must be known before it is read.
            xml_output = true;
        } else if (verb == "/create" && is_switch(args[i], "/XML") && has_value) {
            xml_file = args[++i];
        } else if ((verb == "/create" || verb == "/delete") && is_switch(args[i], "/F")) {
            force = true;
        } else if (verb == "/change" && is_switch(args[i], "/DISABLE")) {
            enable = false;
        } else if (verb == "/change" && is_switch(args[i], "/ENABLE")) {
            enable = true;
        } else if (is_switch(args[i], "/TN") && has_value) {
            task_path = args[++i];
        } else {
            return schtasks_error(ctx, "无效的参数/选项 - '" + args[i] + "'。",
                                  "Invalid argument/option - '" + args[i] + "'.");
        }
    }
    // Each action runs only when everything it needs is there; an incomplete command, such as
    // /Create without /XML, falls through to the syntax error at the end.
    if (task_path && verb == "/query")
        return schtasks_query(ctx, *task_path, xml_output);
    if (task_path && verb == "/change" && enable)
        return schtasks_change(ctx, *task_path, *enable);
    if (task_path && verb == "/create" && xml_file)
        return schtasks_create(ctx, *task_path, *xml_file, force);
    // Without /F the real tool asks for a confirmation no hidden run can give.
    if (task_path && verb == "/delete" && force)
        return schtasks_delete(ctx, *task_path);
    return schtasks_error(ctx, "无效的语法。\n键入 \"SCHTASKS /?\" 以了解用法。",
                          "Invalid syntax.\nType \"SCHTASKS /?\" for usage.");
}

// ---- taskkill ------------------------------------------------------------------------------

bool image_matches(const std::string& pattern, const std::string& name) {
    // Both sides are folded, so case does not matter. The first * splits the pattern into a head
    // and a tail, and a lone * leaves both empty and matches every name.
    const std::string p = fold_case(pattern);
    const std::string n = fold_case(name);
    const std::size_t star = p.find('*');
    if (star == std::string::npos)
        return p == n;
    const std::string head = p.substr(0, star);
    const std::string tail = p.substr(star + 1);
    // The length test stops head and tail from sharing characters: ab*ba must not match "aba",
    // which starts with "ab" and ends with "ba" but has only three of the four characters needed.
    return n.size() >= head.size() + tail.size() && n.starts_with(head) && n.ends_with(tail);
}

// /F and /T are accepted and change nothing. /IM needs a value, so as the last argument it is
// reported as invalid; when repeated, the last one wins.
ToolOutput run_taskkill(ToolContext& ctx, const std::vector<std::string>& args) {
    std::optional<std::string> image;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (is_switch(args[i], "/IM") && i + 1 < args.size()) {
            image = args[++i];
        } else if (!is_switch(args[i], "/F") && !is_switch(args[i], "/T")) {
            return printed(1, {},
                           ctx.chinese() ? "错误: 无效参数/选项 - '" + args[i] + "'。\n"
                                         : "ERROR: Invalid argument/option - '" + args[i] + "'.\n");
        }
    }
    if (!image) {
        return printed(1, {}, ctx.say("错误: 无效语法。\n", "ERROR: Invalid syntax.\n"));
    }
    std::string out;
    auto& processes = ctx.machine.processes;
    // There is no increment in the loop header because erase already returns the next element;
    // stepping again would skip a process.
    for (auto it = processes.begin(); it != processes.end();) {
        if (!image_matches(*image, it->name)) {
            ++it;
            continue;
        }
        const std::string pid = std::to_string(it->pid);
        out += ctx.chinese() ? "成功: 已终止进程 \"" + it->name + "\"，其 PID 为 " + pid + "。\n"
                             : "SUCCESS: The process \"" + it->name + "\" with PID " + pid +
                                   " has been terminated.\n";
        // The message and the record read the entry through the iterator, so both must come before
        // the erase that invalidates it.
        ctx.record({{"op", "process.terminate"}, {"pid", it->pid}, {"name", it->name}});
        it = processes.erase(it);
    }
    // Every terminated process adds a line, so empty output means that nothing matched.
    if (out.empty()) {
        return printed(128, {},
                       ctx.chinese() ? "错误: 没有找到进程 \"" + *image + "\"。\n"
                                     : "ERROR: The process \"" + *image + "\" not found.\n");
    }
    return printed(0, out);
}

// ---- explorer ------------------------------------------------------------------------------

ToolOutput run_explorer(ToolContext& ctx, const std::vector<std::string>& args) {
    // With arguments only a record is made: no process is added, and the target is not checked.
    if (!args.empty()) {
        // Opening a folder or address: Explorer shows a window and reports 1, as it always does.
        ctx.record({{"op", "shell.open"}, {"target", join_command_line(args)}});
        return printed(1, {});
    }
    auto& processes = ctx.machine.processes;
    // A bare call starts the shell only when no explorer.exe is in the process list. It then
    // returns 0, while a call that finds one running returns 1 and changes nothing.
    const bool shell_running = std::any_of(processes.begin(), processes.end(), [](const auto& p) {
        return same_name(p.name, "explorer.exe");
    });
    if (shell_running)
        return printed(1, {});
    const ProcessState shell{ctx.machine.next_pid(), "explorer.exe", 96ull << 20};
    processes.push_back(shell);
    ctx.record({{"op", "process.start"}, {"pid", shell.pid}, {"name", shell.name}});
    return printed(0, {});
}

// ---- ipconfig ------------------------------------------------------------------------------

ToolOutput run_ipconfig(ToolContext& ctx, const std::vector<std::string>& args) {
    const std::string header = ctx.say("\nWindows IP 配置\n\n", "\nWindows IP Configuration\n\n");
    // Only a lone /flushdns is simulated; a bare ipconfig or additional arguments get the message
    // on standard error.
    if (args.size() != 1 || !is_switch(args[0], "/flushdns")) {
        return printed(
            1, {},
            ctx.say("沙盒尚未模拟此命令。\n", "The sandbox does not simulate this command yet.\n"));
    }
    // This refusal goes to standard output below the usual header, so a caller must look at the
    // exit code to tell it from success.
    if (!ctx.admin) {
        return printed(1, header + ctx.say("请求的操作需要提升。\n",
                                           "The requested operation requires elevation.\n"));
    }
    // The machine holds no resolver cache here, so the record is the flush's only trace.
    ctx.record({{"op", "dns.flush"}});
    return printed(0, header + ctx.say("已成功刷新 DNS 解析缓存。\n",
                                       "Successfully flushed the DNS Resolver Cache.\n"));
}

// ---- cmd -----------------------------------------------------------------------------------

// The command text after /c, with one pair of enclosing quotes removed as cmd does.
std::string cmd_command_text(const std::vector<std::string>& args, std::size_t after) {
    std::vector<std::string> rest(args.begin() + static_cast<long>(after), args.end());
    std::string text = join_command_line(rest);
    // Exactly two quotes, one at each end, are removed: "echo hi" becomes echo hi. A text such as
    // "a b" "c d" has four and stays whole, since cutting the outer two would break both words.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"' &&
        std::count(text.begin(), text.end(), '"') == 2) {
        text = text.substr(1, text.size() - 2);
    }
    return text;
}

// echo prints the rest of the line as it stands, blanks before a redirection included.
ToolOutput cmd_echo(std::string text) {
    enum class Target { out, err, nothing } target = Target::out;
    for (const auto& [redirect, to] :
         std::array<std::pair<std::string_view, Target>, 4>{{{" 1>&2", Target::err},
                                                             {" >&2", Target::err},
                                                             {" 1>nul", Target::nothing},
                                                             {" >nul", Target::nothing}}}) {
        // Each pattern begins with a blank, so at most one of them can match. The test is on the
        // end of the text; the same characters further left are printed.
        if (fold_case(text).ends_with(redirect)) {
            // The + 1 keeps the blank that belongs to the pattern: "hi 1>&2" has 7 characters, the
            // pattern 5, and the 3 that remain are "hi ".
            text.resize(text.size() - redirect.size() + 1);
            target = to;
            break;
        }
    }
    text += "\n";
    if (target == Target::err)
        return printed(0, {}, text);
    return printed(0, target == Target::out ? text : std::string{});
}

// A redirection of the command's output into a file: "> FILE", ">> FILE", "2> FILE".
struct FileRedirect {
    std::string target;
    bool append = false;
    // True for 2>, which sends standard error to the file; otherwise standard output goes there.
    bool errors = false;
};

// Takes a file redirection off the end of `text` (redirections to a stream or to nul stay,
// echo handles those).
std::optional<FileRedirect> take_file_redirect(std::string& text) {
    // Finds the first > outside quotes, so echo "a>b" has no redirection. The text is shortened
    // only on success; each early return leaves it as it was.
    bool quoted = false;
    std::size_t at = std::string::npos;
    for (std::size_t i = 0; i < text.size() && at == std::string::npos; ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == '>' && !quoted)
            at = i;
    }
    if (at == std::string::npos || (at + 1 < text.size() && text[at + 1] == '&'))
        return std::nullopt;
    FileRedirect redirect;
    redirect.append = at + 1 < text.size() && text[at + 1] == '>';
    std::string target = text.substr(at + (redirect.append ? 2 : 1));
    // When the rest is all blanks, find_first_not_of gives npos and erase empties the string; the
    // second erase then starts at 0, which is valid on an empty string.
    target.erase(0, target.find_first_not_of(" \t"));
    target.erase(target.find_last_not_of(" \t") + 1);
    if (target.size() >= 2 && target.front() == '"' && target.back() == '"')
        target = target.substr(1, target.size() - 2);
    if (target.empty() || fold_case(target) == "nul")
        return std::nullopt;
    redirect.target = target;
    std::size_t command_end = at;
    // A digit counts as a stream number only when it stands alone. In "dir 2>e.txt" the 2 is
    // removed and errors is set; in "echo a2>f" it stays part of the command. The at == 1 case
    // keeps the read of text[at - 2] in range.
    if (at > 0 && (text[at - 1] == '1' || text[at - 1] == '2') &&
        (at == 1 || text[at - 2] == ' ')) {
        redirect.errors = text[at - 1] == '2';
        command_end = at - 1;
    }
    text.resize(command_end);
    return redirect;
}

ToolOutput run_cmd_line(ToolContext& ctx, const std::string& text) {
    const std::vector<std::string> words = split_command_line(text);
    if (words.empty())
        return printed(0, {});
    const std::string verb = fold_case(words[0]);
    if (verb == "echo") {
        // Cut from the raw text, because splitting into words would lose the blanks and quotes
        // echo has to print. With nothing after the word, the result is an empty line.
        const std::size_t start = text.find_first_not_of(" \t", fold_case(text).find("echo") + 4);
        return cmd_echo(start == std::string::npos ? std::string{} : text.substr(start));
    }
    if (verb == "start") {
        // start "title" TARGET ARGS...: a leading quoted word is the window's title.
        const std::size_t after = fold_case(text).find("start") + 5;
        const std::size_t next = text.find_first_not_of(" \t", after);
        // Counts the words to drop: start itself, plus the title if the next word is quoted. From
        // start "My title" notepad only notepad is passed on.
        const std::size_t skip = next != std::string::npos && text[next] == '"' ? 2 : 1;
        return cmd_start(
            ctx, std::vector<std::string>(
                     words.begin() + static_cast<long>(std::min(skip, words.size())), words.end()));
    }
    if (verb == "exit") {
        // With /b the code is the third word, otherwise the second: "exit /b 3" and "exit 3" both
        // give 3. A missing or non-numeric code gives 0.
        const std::size_t code_at = words.size() > 1 && is_switch(words[1], "/b") ? 2 : 1;
        const int code = code_at < words.size() ? std::atoi(words[code_at].c_str()) : 0;
        return printed(code, {});
    }
    const ProgramRun run = ctx.run_program(words);
    // Covers only a program that could not be started. One that ran and failed returns its own
    // exit code and output below.
    if (run.start_error) {
        return printed(
            9009, {},
            ctx.chinese()
                ? "'" + words[0] + "' 不是内部或外部命令，也不是可运行的程序\n或批处理文件。\n"
                : "'" + words[0] +
                      "' is not recognized as an internal or external "
                      "command,\noperable program or batch file.\n");
    }
    return run.output;
}

ToolOutput run_cmd(ToolContext& ctx, const std::vector<std::string>& args) {
    std::size_t at = 0;
    // Anything before /c is skipped without being looked at, and everything after it is the
    // command.
    while (at < args.size() && !is_switch(args[at], "/c"))
        ++at;
    if (at == args.size()) {
        return printed(1, {},
                       ctx.say("沙盒只模拟 cmd /c。\n", "The sandbox only simulates cmd /c.\n"));
    }
    std::string text = cmd_command_text(args, at + 1);
    // Must happen before the command runs, as it cuts the redirection out of text; otherwise the
    // command would receive it as arguments.
    const std::optional<FileRedirect> redirect = take_file_redirect(text);
    if (!redirect)
        return run_cmd_line(ctx, text);
    // cmd opens (and empties) the file before it runs the command, and runs nothing when it
    // cannot.
    if (auto code = ctx.write_file(redirect->target, {}, redirect->append))
        return printed(1, {}, system_message(*code, ctx.chinese()) + "\n");
    ToolOutput output = run_cmd_line(ctx, text);
    // A reference, so that the clear() below empties the stream in output itself. The caller then
    // sees only the other stream and the exit code.
    std::string& captured = redirect->errors ? output.err : output.out;
    // Appends even for a single >, since the first write has already emptied the file. If this
    // write fails, the command's output is replaced by the error, but what it did to the machine
    // remains.
    if (auto code = ctx.write_file(redirect->target, captured, true))
        return printed(1, {}, system_message(*code, ctx.chinese()) + "\n");
    captured.clear();
    return output;
}

struct ToolRow {
    const char* key;
    ToolHandler handler;
};

// Keys must have the form program_key produces, lower case without folder or extension, because
// find_tool compares them exactly. Programs that is_windowed_program accepts need no row.
constexpr std::array kTools = std::to_array<ToolRow>({
    {"sc", run_sc},
    {"schtasks", run_schtasks},
    {"taskkill", run_taskkill},
    {"cmd", run_cmd},
    {"explorer", run_explorer},
    {"ipconfig", run_ipconfig},
    {"powershell", run_powershell},
    {"dism", run_dism},
    {"powercfg", run_powercfg},
    {"ping", run_ping},
    {"nvidia-smi", run_nvidia_smi},
    {"msiexec", run_msiexec},
    {"bcdedit", run_bcdedit},
    {"reg", run_reg},
});

// The number of entries must match the declared 22. With fewer, the rest would be null pointers,
// which the search in is_stock_windows_program would compare with a string.
constexpr std::array<const char*, 22> kStockPrograms = {
    "powercfg", "bcdedit", "dism",    "reg",      "powershell", "ping",     "msinfo32", "taskmgr",
    "control",  "mmc",     "regedit", "notepad",  "cleanmgr",   "wevtutil", "netsh",    "msconfig",
    "dxdiag",   "perfmon", "resmon",  "compmgmt", "devmgmt",    "services",
};

}  // namespace

// C:\Tools\SC.EXE, sc.exe and sc all become "sc". Either kind of slash ends the folder part, and a
// name without one is used whole.
std::string program_key(const std::string& program) {
    std::string name = program;
    if (const std::size_t slash = name.find_last_of("\\/"); slash != std::string::npos) {
        name = name.substr(slash + 1);
    }
    name = fold_case(name);
    for (const char* extension : {".exe", ".com"}) {
        // Cutting a fixed 4 characters works because both extensions are that long; one of another
        // length would need its own size here.
        if (name.ends_with(extension))
            name.resize(name.size() - 4);
    }
    return name;
}

// The table is searched first, so a row wins over the general windowed handler. A null result
// means that nothing simulates the program, and callers must test for it before calling.
ToolHandler find_tool(const std::string& key) {
    for (const ToolRow& row : kTools) {
        if (key == row.key)
            return row.handler;
    }
    return is_windowed_program(key) ? run_windowed_program : nullptr;
}

// Expects a key from program_key as well. Being listed does not imply a handler: a name can be
// here without a row in kTools, as msinfo32 is.
bool is_stock_windows_program(const std::string& key) {
    return std::find(kStockPrograms.begin(), kStockPrograms.end(), key) != kStockPrograms.end();
}

}  // namespace pellucor::sandbox
