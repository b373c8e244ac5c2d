#include "core/diagnostics/system_log.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>

#include "core/text.h"
#include "core/tweaks/optimize.h"
#include "platform/scripts/event_log.h"

namespace pellucor {

using json = nlohmann::ordered_json;

namespace {

constexpr std::chrono::seconds kRunTimeout{90};
constexpr std::size_t kErrorExcerpt = 160;

struct ScriptRun {
    int exit_code = 1;
    std::string out;
    std::string err;
};

// PowerShell's answer, or the failure that stopped it from answering.
struct Attempt {
    std::optional<ScriptRun> run;
    std::optional<platform::SysError> failure;
};

Attempt run_query(platform::Platform& platform, const scripts::EventLogQuery& query) {
    const std::vector<std::string> argv = {"powershell.exe",
                                           "-NoProfile",
                                           "-NonInteractive",
                                           "-ExecutionPolicy",
                                           "Bypass",
                                           "-Command",
                                           scripts::event_log_command(query)};
    auto ran = platform.commands().run(argv, {kRunTimeout});
    if (!ran)
        return {std::nullopt, ran.error()};
    return {ScriptRun{ran->exit_code, decode_script_output(platform, ran->out),
                      decode_script_output(platform, ran->err)},
            std::nullopt};
}

// The first `count` characters of UTF-8 text.
std::string first_characters(const std::string& text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size() && seen < count; ++seen) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
    }
    return text.substr(0, at);
}

// Characters below U+0020 other than tab, line feed and carriage return.
std::string without_control_characters(const std::string& text) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
            continue;
        kept += c;
    }
    return kept;
}

// The JSON part of the payload: from the first "[" to the last "]", else the same with braces.
std::string json_part(const std::string& payload) {
    std::string text = text::trimmed(payload);
    if (text.empty())
        return "[]";
    for (const auto& [open, close] : {std::pair{'[', ']'}, std::pair{'{', '}'}}) {
        const std::size_t first = text.find(open);
        const std::size_t last = text.rfind(close);
        if (first != std::string::npos && last != std::string::npos && last > first)
            return text.substr(first, last - first + 1);
    }
    return text;
}

std::string text_field(const json& row, const char* key) {
    const auto it = row.find(key);
    if (it == row.end() || it->is_null())
        return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

int id_field(const json& row) {
    const auto it = row.find("id");
    if (it == row.end() || !it->is_number())
        return 0;
    const double id = it->get<double>();
    return id >= INT32_MIN && id <= INT32_MAX ? static_cast<int>(id) : 0;
}

SystemLogEntry entry_of(const json& row) {
    return {text_field(row, "time"), id_field(row), text_field(row, "level"),
            text_field(row, "source"), text_field(row, "message")};
}

std::string level_text(bool include_critical, bool include_warning) {
    std::string text = include_critical ? "关键/错误" : "";
    if (include_warning)
        text += (text.empty() ? "" : "、") + std::string("警告");
    return text;
}

SystemLogResponse failed(std::string message) {
    return {false, std::move(message), std::nullopt};
}

}  // namespace

const SystemLogSource* find_log_source(std::string_view log_id) {
    for (const SystemLogSource& source : SYSTEM_LOG_SOURCES) {
        if (source.id == log_id)
            return &source;
    }
    return nullptr;
}

std::string decode_script_output(platform::Platform& platform, const std::string& bytes) {
    if (bytes.empty())
        return {};
    const std::string_view bom = "\xEF\xBB\xBF";
    const std::string body = bytes.starts_with(bom) ? bytes.substr(bom.size()) : bytes;
    if (text::valid_utf8(body) == body)
        return body;
    std::string ansi = platform.environment().decode_ansi(bytes);
    if (ansi.find("\xEF\xBF\xBD") == std::string::npos)
        return ansi;
    return text::valid_utf8(body, "\xEF\xBF\xBD");
}

std::optional<std::vector<SystemLogEntry>> parse_log_rows(const std::string& payload) {
    const std::string part = json_part(payload);
    json doc = json::parse(part, nullptr, false);
    if (doc.is_discarded())
        doc = json::parse(without_control_characters(part), nullptr, false);
    std::vector<SystemLogEntry> entries;
    if (doc.is_object()) {
        entries.push_back(entry_of(doc));
    } else if (doc.is_array()) {
        for (const json& row : doc) {
            if (row.is_object())
                entries.push_back(entry_of(row));
        }
    } else {
        return std::nullopt;
    }
    return entries;
}

SystemLogResponse fetch_system_logs(platform::Platform& platform, const std::string& log_name,
                                    int max_events, int hours_back, bool include_critical,
                                    bool include_warning) {
    std::string name = text::trimmed(log_name);
    if (name.empty())
        name = "System";
    const SystemLogSource* source = find_log_source(name);
    if (source == nullptr)
        return failed("不支持的日志类型：" + name);

    std::vector<int> levels;
    if (include_critical)
        levels.insert(levels.end(), {LEVEL_CRITICAL, LEVEL_ERROR});
    if (include_warning)
        levels.push_back(LEVEL_WARNING);
    if (levels.empty())
        return failed("请至少勾选「关键/错误」或「警告」");

    scripts::EventLogQuery query{std::string(source->id), levels, std::clamp(max_events, 10, 1000),
                                 std::clamp(hours_back, 1, 720)};
    const int hours = *query.hours_back;

    const Attempt first = run_query(platform, query);
    if (first.failure) {
        if (first.failure->code == platform::win_error::timeout)
            return failed("读取排查日志超时，请缩小时间范围后重试。");
        return failed("无法调用 PowerShell：" + format_win_error(*first.failure));
    }
    ScriptRun used = *first.run;
    if (used.exit_code != 0) {
        query.hours_back.reset();
        const Attempt second = run_query(platform, query);
        const ScriptRun retry = second.run.value_or(ScriptRun{});
        if (retry.exit_code != 0) {
            std::string detail = "未知错误";
            for (const std::string* candidate : std::initializer_list<const std::string*>{
                     &used.err, &used.out, &retry.err, &retry.out}) {
                if (!text::trimmed(*candidate).empty()) {
                    detail = text::trimmed(*candidate);
                    break;
                }
            }
            if (detail.find("Access is denied") != std::string::npos ||
                detail.find("拒绝访问") != std::string::npos) {
                detail += "（部分日志可能需要管理员权限）";
            }
            return failed("读取排查日志失败：" + detail);
        }
        used = retry;
    }

    auto entries = parse_log_rows(used.out);
    if (!entries) {
        std::string message = "排查日志返回格式异常，无法解析。";
        const std::string err = text::trimmed(used.err);
        if (!err.empty())
            message += "（" + first_characters(err, kErrorExcerpt) + "）";
        return failed(message);
    }
    const std::string label(source->label);
    const std::string levels_said = level_text(include_critical, include_warning);
    const std::string window = std::to_string(hours);
    std::string summary = entries->empty() ? "「" + label + "」日志在最近 " + window +
                                                 " 小时内未找到 " + levels_said + " 级别事件。"
                                           : "已读取「" + label + "」日志最近 " + window +
                                                 " 小时内的 " + levels_said + " 事件，共 " +
                                                 std::to_string(entries->size()) + " 条。";
    return {true, std::move(summary), std::move(entries)};
}

}  // namespace pellucor
