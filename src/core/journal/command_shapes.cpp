/*
 * Sorts a console command line into tracked, read-only, transient or irreversible by walking a
 * table of command shapes, where the first row that matches program and word decides. For a
 * tracked shape the row's tracker parses the arguments into a target and a planned value; a
 * tracker that returns false gives up tracking, and the command falls back to an untracked plan
 * that holds the full command line. The trackers are pure parsers that fill a CommandPlan and
 * leave the system alone. Row order therefore matters, as does the strictness of each tracker.
 */
#include "core/journal/command_shapes.h"

#include <algorithm>
#include <optional>

#include "core/journal/tool_answers.h"
#include "core/text.h"

namespace pellucor::journal {

namespace {

// The default text for every plan that starts in classify_command; a row's own instruction
// replaces it.
constexpr std::string_view kGenericInstruction = "此操作无法自动撤销，如需恢复请手动处理。";
constexpr std::string_view kAppInstruction =
    "已移除的应用无法自动恢复；如需使用，请从 Microsoft Store 重新安装。";
// Like the export text below, this goes with a row marked irreversible although nothing needs
// undoing: the text says so and tells how to remove what was left behind.
constexpr std::string_view kRestorePointInstruction =
    "已创建还原点，无需撤销；不需要时可在“系统保护”中删除。";
constexpr std::string_view kExportInstruction =
    "已导出注册表备份文件，无需撤销；不需要时可直接删除该文件。";
constexpr std::string_view kPlanInstruction =
    "新建或改名的电源计划会保留；不需要时可在“电源选项”中删除。";
constexpr std::string_view kTasksInstruction =
    "计划任务的批量更改无法自动撤销；如需恢复，请在“任务计划程序”中重新启用。";
constexpr std::string_view kUsbPowerInstruction =
    "USB 电源管理的更改无法自动撤销；如需恢复，请在设备管理器中重新勾选“允许计算机关闭此设备以"
    "节约电源”。";

using Args = std::vector<std::string>;

// The value after a switch such as /TN, or empty.
std::string after_switch(const Args& args, std::string_view name) {
    // Stopping one short of the end keeps args[i + 1] in range, so a switch standing last, with no
    // value, counts as absent. The value keeps its original case.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (text::lower_ascii(args[i]) == name)
            return args[i + 1];
    }
    return {};
}

// Accepts just the four-part form, as in "config Spooler start= disabled", where "start=" is an
// argument of its own. Changing another setting, or several at once, fails here and is not
// tracked.
bool track_service(const Args& args, CommandPlan& plan) {
    if (args.size() != 4 || text::lower_ascii(args[2]) != "start=")
        return false;
    plan.change.target = args[1];
    plan.planned = text::lower_ascii(args[3]);
    return true;
}

bool track_task(const Args& args, CommandPlan& plan) {
    plan.change.target = after_switch(args, "/tn");
    const bool enable = std::any_of(args.begin(), args.end(), [](const std::string& a) {
        return text::lower_ascii(a) == "/enable";
    });
    const bool disable = std::any_of(args.begin(), args.end(), [](const std::string& a) {
        return text::lower_ascii(a) == "/disable";
    });
    // Provisional until the check below: with both or neither of the switches this value means
    // nothing, and the false result makes the caller drop it.
    plan.planned = disable ? "disabled" : "enabled";
    return !plan.change.target.empty() && enable != disable;
}

// schtasks /Create /TN X /XML FILE /F registers a task (only from a definition file, which the
// journal can keep and register again); schtasks /Delete /TN X /F removes one.
bool track_task_definition(const Args& args, CommandPlan& plan) {
    const bool create = text::lower_ascii(args[0]) == "/create";
    plan.change.target = after_switch(args, "/tn");
    // An empty object stands for a task that will exist, null for one that will be gone.
    plan.planned = create ? json::object() : json(nullptr);
    // The exact count shuts out extra switches: "/create /tn X /xml FILE /f" is 6 arguments,
    // "/delete /tn X /f" is 4. Without /f as the last argument the command is not tracked.
    const std::size_t expected = create ? 6 : 4;
    const bool forced = text::lower_ascii(args.back()) == "/f";
    return args.size() == expected && forced && !plan.change.target.empty() &&
           (!create || !after_switch(args, "/xml").empty());
}

// bcdedit /set [{current}] ELEMENT VALUE and bcdedit /deletevalue [{current}] ELEMENT.
bool track_boot(const Args& args, CommandPlan& plan) {
    // Skipping the first argument is valid because the row matched on the verb, so args holds at
    // least that.
    Args rest(args.begin() + 1, args.end());
    // The identifier is optional and is dropped once checked, since the target keeps just the
    // element name. Any other boot entry has to be refused, or its change would be recorded under
    // the same target.
    if (!rest.empty() && rest.front().starts_with("{")) {
        const std::string id = text::lower_ascii(rest.front());
        if (id != "{current}" && id != "{default}")
            return false;
        rest.erase(rest.begin());
    }
    const bool set = text::lower_ascii(args[0]) == "/set";
    // After the identifier, /set needs element and value, /deletevalue the element alone; the
    // latter plans null, meaning the element is absent.
    if (rest.size() != (set ? 2u : 1u))
        return false;
    plan.change.target = rest[0];
    plan.planned = set ? json(rest[1]) : json(nullptr);
    return true;
}

// One scheme is active at a time, so the target is a fixed word and the scheme asked for becomes
// the planned value, lower-cased so that case makes no difference.
bool track_scheme(const Args& args, CommandPlan& plan) {
    if (args.size() != 2)
        return false;
    plan.change.target = "active";
    plan.planned = text::lower_ascii(args[1]);
    return true;
}

// powercfg /setacvalueindex|/setdcvalueindex SCHEME SUBGROUP SETTING INDEX (decimal).
bool track_power_setting(const Args& args, CommandPlan& plan) {
    // Digits only and at most ten of them, so std::stoull below can neither throw nor overflow.
    // Ten digits are enough for 4294967295, the largest 32-bit value; 9999999999 passes here and
    // is stopped by the range check.
    if (args.size() != 5 || args[4].empty() || args[4].size() > 10 ||
        !std::all_of(args[4].begin(), args[4].end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // The three parts are joined with backslashes into one target, so a part that is empty or
    // holds a backslash would make the target ambiguous to split.
    for (std::size_t i = 1; i <= 3; ++i) {
        if (args[i].empty() || args[i].find('\\') != std::string::npos)
            return false;
    }
    const std::uint64_t index = std::stoull(args[4]);
    if (index > 0xFFFFFFFFull)
        return false;
    plan.change.target = text::lower_ascii(args[1] + "\\" + args[2] + "\\" + args[3]);
    // The target is the same for mains and battery values; the name tells the two apart.
    plan.change.name = text::lower_ascii(args[0]).find("setac") != std::string::npos ? "ac" : "dc";
    plan.planned = index;
    return true;
}

// powercfg /h on|off.
bool track_hibernation(const Args& args, CommandPlan& plan) {
    if (args.size() != 2)
        return false;
    const std::string state = text::lower_ascii(args[1]);
    // Other arguments to the same verb are not an on/off state, so they are left untracked.
    if (state != "on" && state != "off")
        return false;
    plan.change.target = "hibernate";
    plan.planned = state;
    return true;
}

// dism /online /enable-feature|/disable-feature /featurename:X [/norestart] [/all]: the whole
// line, as /online may come before the verb. Only the running system: an offline image
// (/image:) is no change to this machine's state that can be read back.
bool track_dism_feature(const Args& args, CommandPlan& plan) {
    bool online = false;
    // Stays unset until a verb is seen, which lets a second verb be refused, even a repeat of the
    // first, and a line without one fail at the end.
    std::optional<bool> enable;
    for (const std::string& arg : args) {
        const std::string folded = text::lower_ascii(arg);
        if (folded == "/online") {
            online = true;
        } else if (folded == "/enable-feature" || folded == "/disable-feature") {
            if (enable)
                return false;
            enable = folded == "/enable-feature";
        } else if (folded.starts_with("/featurename:")) {
            if (!plan.change.target.empty())
                return false;
            // Cut from the original argument, not the folded one, so the feature name keeps its
            // case.
            plan.change.target = arg.substr(std::string_view("/featurename:").size());
        } else if (folded != "/norestart" && folded != "/all" && folded != "/quiet") {
            // An unknown switch ends tracking, because it could change what the command does; this
            // is also where /image: is turned away.
            return false;
        }
    }
    plan.planned = enable.value_or(false) ? "enabled" : "disabled";
    return online && enable && !plan.change.target.empty() &&
           plan.change.target.find_first_of(" \\/'\"") == std::string::npos;
}

// A script with one Enable-/Disable-WindowsOptionalFeature -FeatureName 'X' ... -Online.
bool track_script_feature(const Args& args, CommandPlan& plan) {
    // The script may arrive as one argument or split over several, so it is joined before
    // searching.
    const std::string script = platform::join_command_line(args);
    const std::string folded = text::lower_ascii(script);
    const auto count = [&](std::string_view word) {
        std::size_t n = 0;
        for (std::size_t at = folded.find(word); at != std::string::npos;
             at = folded.find(word, at + 1))
            ++n;
        return n;
    };
    // Neither word contains the other, so one disable command counts as 1 and 0, and the sum below
    // is the true number of feature commands.
    const std::size_t disables = count("disable-windowsoptionalfeature");
    const std::size_t enables = count("enable-windowsoptionalfeature");
    if (disables + enables != 1 || count("-featurename '") != 1 || count("-online") != 1)
        return false;
    // The offset is found in the folded text but used on the original, which works because ASCII
    // folding keeps every character in its place.
    const std::size_t from =
        folded.find("-featurename '") + std::string_view("-featurename '").size();
    const std::size_t end = script.find('\'', from);
    if (end == std::string::npos || end == from)
        return false;
    plan.change.target = script.substr(from, end - from);
    plan.planned = disables == 1 ? "disabled" : "enabled";
    return plan.change.target.find_first_of(" \\/\"%$") == std::string::npos;
}

// sc stop NAME and sc start NAME.
bool track_service_running(const Args& args, CommandPlan& plan) {
    // Extra arguments, such as start parameters for the service, are refused.
    if (args.size() != 2)
        return false;
    plan.change.target = args[1];
    plan.planned = text::lower_ascii(args[0]) == "stop" ? "stopped" : "running";
    return true;
}

// One row of the table. A tracked row must have a tracker, since classify_command calls it without
// a null check; the other rows leave it null and may carry an instruction instead.
struct ShapeRow {
    std::string_view program;  // lower case, without ".exe"
    // An argument that marks the shape (lower case); inside a PowerShell script, a word of the
    // script. "*" takes any arguments, "" none at all.
    std::string_view word;
    Effect effect;
    TargetKind kind;
    std::string_view instruction;
    bool (*track)(const Args&, CommandPlan&);
    std::optional<AnswerSet> answers{};
    // Needed for "dism /online /enable-feature /featurename:X": cut at the verb, the line would
    // lose /online and the tracker would refuse it.
    bool whole_line = false;  // the tracker reads the whole line, not only from the verb on
};

constexpr TargetKind kCmd = TargetKind::command;
using TK = TargetKind;

// Special rows must stand before general ones, as the first match wins. A script with
// "disable-windowsoptionalfeature" also contains "disable-", and "set-ciminstance" contains
// "set-"; placed later, their rows would not be reached. For the same reason each "*" row comes
// last for its program.
constexpr ShapeRow kShapes[] = {
    {"sc", "config", Effect::tracked, TK::service, {}, track_service, AnswerSet::sc_config},
    {"sc", "qc", Effect::read_only, kCmd, {}, nullptr},
    {"sc", "query", Effect::read_only, kCmd, {}, nullptr},
    {"sc", "sdshow", Effect::read_only, kCmd, {}, nullptr},
    {"sc",
     "stop",
     Effect::tracked,
     TK::service_running,
     {},
     track_service_running,
     AnswerSet::sc_stop},
    {"sc",
     "start",
     Effect::tracked,
     TK::service_running,
     {},
     track_service_running,
     AnswerSet::sc_start},
    {"schtasks", "/change", Effect::tracked, TK::task, {}, track_task, AnswerSet::schtasks_change},
    {"schtasks", "/query", Effect::read_only, kCmd, {}, nullptr},
    {"schtasks",
     "/create",
     Effect::tracked,
     TK::task_definition,
     {},
     track_task_definition,
     AnswerSet::schtasks_create},
    {"schtasks",
     "/delete",
     Effect::tracked,
     TK::task_definition,
     {},
     track_task_definition,
     AnswerSet::schtasks_delete},
    {"bcdedit", "/set", Effect::tracked, TK::boot_element, {}, track_boot, AnswerSet::bcdedit_set},
    {"bcdedit",
     "/deletevalue",
     Effect::tracked,
     TK::boot_element,
     {},
     track_boot,
     AnswerSet::bcdedit_delete},
    {"bcdedit", "/enum", Effect::read_only, kCmd, {}, nullptr},
    {"bcdedit", "", Effect::read_only, kCmd, {}, nullptr},
    {"powercfg",
     "/setactive",
     Effect::tracked,
     TK::power_scheme,
     {},
     track_scheme,
     AnswerSet::powercfg_scheme},
    {"powercfg",
     "/s",
     Effect::tracked,
     TK::power_scheme,
     {},
     track_scheme,
     AnswerSet::powercfg_scheme},
    {"powercfg", "/getactivescheme", Effect::read_only, kCmd, {}, nullptr},
    {"powercfg", "/list", Effect::read_only, kCmd, {}, nullptr},
    {"powercfg", "/l", Effect::read_only, kCmd, {}, nullptr},
    {"powercfg", "/q", Effect::read_only, kCmd, {}, nullptr},
    {"powercfg", "/query", Effect::read_only, kCmd, {}, nullptr},
    {"powercfg", "/a", Effect::read_only, kCmd, {}, nullptr},
    {"powercfg",
     "/h",
     Effect::tracked,
     TK::hibernation,
     {},
     track_hibernation,
     AnswerSet::powercfg_hibernate},
    {"powercfg",
     "/hibernate",
     Effect::tracked,
     TK::hibernation,
     {},
     track_hibernation,
     AnswerSet::powercfg_hibernate},
    {"powercfg",
     "/setacvalueindex",
     Effect::tracked,
     TK::power_setting,
     {},
     track_power_setting,
     AnswerSet::powercfg_setting},
    {"powercfg",
     "/setdcvalueindex",
     Effect::tracked,
     TK::power_setting,
     {},
     track_power_setting,
     AnswerSet::powercfg_setting},
    {"powercfg", "/changename", Effect::irreversible, kCmd, kPlanInstruction, nullptr},
    {"powercfg", "/duplicatescheme", Effect::irreversible, kCmd, kPlanInstruction, nullptr},
    {"powercfg", "/import", Effect::irreversible, kCmd, kPlanInstruction, nullptr},
    {"dism",
     "/disable-feature",
     Effect::tracked,
     TK::feature,
     {},
     track_dism_feature,
     AnswerSet::dism_disable,
     true},
    {"dism",
     "/enable-feature",
     Effect::tracked,
     TK::feature,
     {},
     track_dism_feature,
     AnswerSet::dism_enable,
     true},
    {"dism", "/get-featureinfo", Effect::read_only, kCmd, {}, nullptr},
    {"dism", "/get-features", Effect::read_only, kCmd, {}, nullptr},
    {"reg", "export", Effect::irreversible, kCmd, kExportInstruction, nullptr},
    {"reg", "query", Effect::read_only, kCmd, {}, nullptr},
    {"ipconfig", "/flushdns", Effect::transient, kCmd, {}, nullptr},
    {"ipconfig", "*", Effect::read_only, kCmd, {}, nullptr},
    {"taskkill", "*", Effect::transient, kCmd, {}, nullptr},
    {"explorer", "*", Effect::transient, kCmd, {}, nullptr},
    {"cmd", "explorer.exe", Effect::transient, kCmd, {}, nullptr},
    {"ping", "*", Effect::read_only, kCmd, {}, nullptr},
    {"nvidia-smi", "*", Effect::read_only, kCmd, {}, nullptr},
    {"powershell", "remove-appxpackage", Effect::irreversible, kCmd, kAppInstruction, nullptr},
    {"powershell",
     "windowsoptionalfeature",
     Effect::tracked,
     TK::feature,
     {},
     track_script_feature,
     AnswerSet::feature_script},
    {"powershell", "checkpoint-computer", Effect::irreversible, kCmd, kRestorePointInstruction,
     nullptr},
    {"powershell", "disable-scheduledtask", Effect::irreversible, kCmd, kTasksInstruction, nullptr},
    {"powershell", "set-ciminstance", Effect::irreversible, kCmd, kUsbPowerInstruction, nullptr},
    // Any other script that changes something; only pure queries pass as read-only.
    {"powershell", "new-item", Effect::irreversible, kCmd, kGenericInstruction, nullptr},
    {"powershell", "set-", Effect::irreversible, kCmd, kGenericInstruction, nullptr},
    {"powershell", "remove-", Effect::irreversible, kCmd, kGenericInstruction, nullptr},
    {"powershell", "disable-", Effect::irreversible, kCmd, kGenericInstruction, nullptr},
    {"powershell", "enable-", Effect::irreversible, kCmd, kGenericInstruction, nullptr},
    {"powershell", "*", Effect::read_only, kCmd, {}, nullptr},
};

// Reduces a path to the form used in the table: "C:\Windows\System32\SC.EXE" becomes "sc". A name
// without a separator is taken from position 0.
std::string program_of(const std::string& argv0) {
    std::string name = argv0.substr(
        argv0.find_last_of("\\/") == std::string::npos ? 0 : argv0.find_last_of("\\/") + 1);
    name = text::lower_ascii(name);
    if (name.ends_with(".exe"))
        name.resize(name.size() - 4);
    return name;
}

// PowerShell words match anywhere inside an argument, as a whole script may be one argument. For
// other programs an argument must equal the word, so "/s" does not match "/setactive".
bool shape_matches(const ShapeRow& row, const Args& args) {
    if (row.word == "*")
        return true;
    if (row.word.empty())
        return args.empty();
    if (row.program == "powershell") {
        return std::any_of(args.begin(), args.end(), [&](const std::string& a) {
            return text::lower_ascii(a).find(row.word) != std::string::npos;
        });
    }
    return std::any_of(args.begin(), args.end(),
                       [&](const std::string& a) { return text::lower_ascii(a) == row.word; });
}

// The verb first: the trackers read their arguments from the verb on.
Args from_verb(const Args& args, std::string_view word) {
    const auto at = std::find_if(args.begin(), args.end(), [&](const std::string& a) {
        return text::lower_ascii(a) == word;
    });
    // When no argument equals the word, all are passed on. Script rows rely on this, as their word
    // is usually just part of an argument.
    return Args(at == args.end() ? args.begin() : at, args.end());
}

}  // namespace

// Starts from the cautious answer, an untracked command with the generic instruction, and changes
// it only when a row says otherwise. An empty or unknown command keeps that answer.
CommandPlan classify_command(const std::vector<std::string>& argv) {
    CommandPlan plan;
    plan.change.kind = TargetKind::command;
    plan.change.target = platform::join_command_line(argv);
    plan.change.instruction = std::string(kGenericInstruction);
    if (argv.empty())
        return plan;
    const std::string program = program_of(argv[0]);
    const Args args(argv.begin() + 1, argv.end());
    for (const ShapeRow& row : kShapes) {
        if (row.program != program || !shape_matches(row, args))
            continue;
        if (row.effect == Effect::tracked) {
            // Filled apart from plan, because trackers write target and planned value before they
            // have finished checking; a refusal then leaves the fallback untouched.
            CommandPlan tracked;
            tracked.effect = Effect::tracked;
            tracked.change.kind = row.kind;
            tracked.answers = row.answers ? answers_of(*row.answers) : nullptr;
            if (row.track(row.whole_line ? args : from_verb(args, row.word), tracked))
                return tracked;
            // Returns instead of trying later rows, so a refused command cannot reach a broader
            // row such as the read-only "*".
            return plan;  // a shape it knows, used in a way it does not: irreversible
        }
        plan.effect = row.effect;
        // Rows without a text, the read-only and transient ones included, keep the generic
        // instruction.
        if (!row.instruction.empty())
            plan.change.instruction = std::string(row.instruction);
        return plan;
    }
    return plan;
}

}  // namespace pellucor::journal
