// The event log query as the simulated PC answers it: the machine's `events` of the asked log,
// filtered by level and (in the first form) by age against the machine's "now", newest first,
// at most $max, printed as ConvertTo-Json -Compress prints them.
#include <algorithm>
#include <chrono>

#include "platform/sandbox/profile_time.h"
#include "platform/sandbox/system_messages.h"
#include "platform/sandbox/tools/tools.h"
#include "platform/scripts/event_log.h"

namespace pellucor::sandbox {

using json = nlohmann::ordered_json;

namespace {

struct MachineNow {
    std::chrono::sys_seconds utc;
    // Minutes to add to UTC to get local time: with 480, 00:00 UTC is 08:00 on the machine.
    std::chrono::minutes utc_offset{0};
};

// The machine's wall-clock time: the profile's clock.now when it has one, else the host's.
MachineNow machine_now(const MachineState& m) {
    // Starts from the host's clock in whole seconds. That value stays when the profile has no
    // clock section or its "now" cannot be parsed.
    MachineNow now{std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())};
    if (!m.extras.contains("clock"))
        return now;
    const json& clock = m.extras["clock"];
    if (clock.contains("now")) {
        if (auto fixed = parse_profile_time(clock["now"].get<std::string>()))
            now.utc = fixed->at;
    }
    // Read whether or not "now" is given, so a profile can set a time zone and still run on the
    // host's time.
    now.utc_offset = std::chrono::minutes(clock.value("utc_offset_minutes", 0));
    return now;
}

// The query the script asks for, read back from its text; nothing when the text is not
// exactly the program's script for those values.
std::optional<pellucor::scripts::EventLogQuery> read_query(const std::string& command) {
    const std::string_view prefix = pellucor::scripts::EVENT_LOG_PREFIX;
    if (!command.starts_with(prefix))
        return std::nullopt;
    const std::string script = command.substr(prefix.size());
    // Gives the text between two marks, or an empty string when either is missing. An empty result
    // is therefore ambiguous: number() refuses it, and for the log name the comparison at the end
    // decides.
    const auto between = [&](std::string_view head, std::string_view tail) -> std::string {
        const std::size_t start = script.find(head);
        if (start == std::string::npos)
            return {};
        const std::size_t from = start + head.size();
        const std::size_t end = script.find(tail, from);
        return end == std::string::npos ? std::string() : script.substr(from, end - from);
    };
    const auto number = [](const std::string& text) -> std::optional<int> {
        // Six digits at most keeps std::stoi within the range of int: 999999 passes, a seventh
        // digit is refused. Signs and blanks are refused as well.
        if (text.empty() || text.size() > 6 ||
            !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        return std::stoi(text);
    };
    pellucor::scripts::EventLogQuery query;
    query.log_name = between("$logName = '", "'\n");
    // The added comma lets the last level end like the others: "1,2" becomes "1,2," and yields 1
    // and 2. An empty list becomes ",", whose empty first piece makes the query unreadable.
    std::string levels = between("$levels = @(", ")\n") + ",";
    for (std::size_t comma; (comma = levels.find(',')) != std::string::npos;) {
        const auto level = number(levels.substr(0, comma));
        if (!level)
            return std::nullopt;
        query.levels.push_back(*level);
        levels.erase(0, comma + 1);
    }
    const auto max = number(between("$max = ", "\n"));
    if (!max)
        return std::nullopt;
    query.max_events = *max;
    // Without this call there is no age limit and hours_back stays empty. When the call is there
    // but its number cannot be read, the script is refused, not run without a limit.
    if (script.find("AddHours(-") != std::string::npos) {
        query.hours_back = number(between("AddHours(-", ")\n"));
        if (!query.hours_back)
            return std::nullopt;
    }
    // The searches above are loose, so the script is built again from the values found and must
    // equal the text character for character. A change to the script's builder must keep the marks
    // used above, or its own scripts stop being recognised.
    if (pellucor::scripts::event_log_script(query) != script)
        return std::nullopt;
    return query;
}

std::string level_name(ToolContext& ctx, int level) {
    // The level is the index, so the order matters; 0 and 4 share the name Information.
    constexpr const char* kNames[][2] = {{"信息", "Information"}, {"关键", "Critical"},
                                         {"错误", "Error"},       {"警告", "Warning"},
                                         {"信息", "Information"}, {"详细", "Verbose"}};
    if (level < 0 || level > 5)
        return std::to_string(level);  // Windows has no display name for it
    return kNames[level][ctx.chinese() ? 0 : 1];
}

// The message on one line, blanks collapsed, as the script's -replace steps leave it.
std::string one_line(const std::string& message) {
    std::string line;
    for (char c : message) {
        const bool blank =
            c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
        // A blank is added only after a non-blank, which drops leading blanks and leaves at most
        // one at the end for the step below. "  a \r\n b " becomes "a b".
        if (!blank)
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    }
    if (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// Windows PowerShell's ConvertTo-Json writes <, >, & and ' as \u escapes.
std::string powershell_json(const json& value) {
    // Escaping the finished text works because these four characters can occur in JSON only inside
    // strings, not in its structure, and no byte of a multi-byte UTF-8 character equals them.
    const std::string plain = value.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string escaped;
    for (char c : plain) {
        switch (c) {
            case '<':
                escaped += "\\u003c";
                break;
            case '>':
                escaped += "\\u003e";
                break;
            case '&':
                escaped += "\\u0026";
                break;
            case '\'':
                escaped += "\\u0027";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

ToolOutput get_winevent_failure(const std::string& text) {
    return {1, {}, "Get-WinEvent : " + text + "\n"};
}

ToolOutput answer(ToolContext& ctx, const pellucor::scripts::EventLogQuery& query) {
    // The empty defaults are static so that the references and pointers below can refer to them
    // without copying the machine's data.
    static const json kNoLogs = json::object();
    static const json kNoEvents = json::array();
    const json& machine = ctx.machine.extras;
    const json& logs = machine.contains("events") ? machine["events"] : kNoLogs;
    const json* events = nullptr;
    // Names are compared without regard to letter case; if two entries match, the later one is
    // used.
    for (const auto& [name, entries] : logs.items()) {
        if (same_name(name, query.log_name))
            events = &entries;
    }
    // These logs exist on an ordinary Windows, so one the profile leaves out is taken as empty and
    // answers "[]". Another log the profile lacks is an error.
    const bool stock_log =
        same_name(query.log_name, "System") || same_name(query.log_name, "Application") ||
        same_name(query.log_name, "Setup") || same_name(query.log_name, "Security");
    if (events == nullptr && !stock_log) {
        return get_winevent_failure(
            ctx.chinese() ? "此计算机上没有与“" + query.log_name + "”匹配的事件日志。"
                          : "There is not an event log on the localhost computer that matches \"" +
                                query.log_name + "\".");
    }
    // A log the user may not read is written as an object with access_denied in place of the event
    // array. 5 is the Windows code for access denied. An object without the flag is treated below
    // as a log without events.
    if (events != nullptr && events->is_object() && events->value("access_denied", false))
        return get_winevent_failure(system_message(5, ctx.chinese()));

    const MachineNow now = machine_now(ctx.machine);
    struct Row {
        std::chrono::sys_seconds utc;
        const json* event;
    };
    std::vector<Row> rows;
    const json& listed = events != nullptr && events->is_array() ? *events : kNoEvents;
    for (const json& event : listed) {
        const auto written = parse_profile_time(event.value("time", ""));
        // A missing level counts as 0, so such an event appears only when the query asks for level
        // 0. An event whose time is missing or cannot be parsed is left out.
        const int level = event.value("level", 0);
        if (!written ||
            std::find(query.levels.begin(), query.levels.end(), level) == query.levels.end()) {
            continue;
        }
        // A time not marked as UTC is local to the machine, so the offset is taken away: 10:00 at
        // 480 minutes is 02:00 UTC. Filtering and sorting then compare like with like.
        const auto utc = written->utc ? written->at : written->at - now.utc_offset;
        // An event exactly as old as the limit is still kept.
        if (query.hours_back && utc < now.utc - std::chrono::hours(*query.hours_back))
            continue;
        rows.push_back({utc, &event});
    }
    // Sorting comes before the cut, so the cut drops the oldest events. Events of the same second
    // keep their order from the profile.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.utc > b.utc; });
    if (rows.size() > static_cast<std::size_t>(query.max_events))
        rows.resize(static_cast<std::size_t>(query.max_events));
    // This also covers a maximum of 0, which cuts off all rows.
    if (rows.empty())
        return {0, "[]\n", {}};

    json printed = json::array();
    for (const Row& row : rows) {
        const json& e = *row.event;
        // The offset is added back, so the time is printed as the machine's local time even if the
        // profile gave it in UTC.
        printed.push_back({{"time", format_local_time(row.utc + now.utc_offset)},
                           {"id", e.value("id", 0)},
                           {"level", level_name(ctx, e.value("level", 0))},
                           {"source", e.value("source", "")},
                           {"message", one_line(e.value("message", ""))}});
    }
    // As in the video controller answer, a single entry is printed as an object without the array
    // around it.
    return {0, powershell_json(printed.size() == 1 ? printed[0] : printed) + "\n", {}};
}

}  // namespace

std::optional<ToolOutput> answer_event_log_query(ToolContext& ctx, const std::string& command) {
    // An unrecognised text is not an error here: the empty result hands the script back to
    // run_powershell, which tries its other answers.
    const auto query = read_query(command);
    if (!query)
        return std::nullopt;
    return answer(ctx, *query);
}

}  // namespace pellucor::sandbox
