#include "core/measure/frame_times.h"

#include <charconv>
#include <cmath>
#include <numeric>
#include <optional>
#include <sstream>

#include "core/measure/latency_probe.h"

namespace pellucor::measure {

namespace {

constexpr const char* kColumns[] = {"MsBetweenPresents", "FrameTime"};

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// The fields of one CSV line; a field in double quotes may hold commas and doubled quotes.
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    for (std::string& field : fields)
        field = trimmed(field);
    return fields;
}

std::optional<double> number_of(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string line_text(std::size_t line) {
    return "第 " + std::to_string(line) + " 行";
}

}  // namespace

std::variant<FrameTimes, std::string> read_frame_times(const std::string& csv) {
    if (csv.find('\0') != std::string::npos)
        return std::string("不是帧时间记录：文件不是文本");
    std::istringstream in(csv.starts_with("\xEF\xBB\xBF") ? csv.substr(3) : csv);
    std::string line;
    std::size_t number = 0;
    std::optional<std::size_t> column;
    FrameTimes frames;
    while (std::getline(in, line)) {
        ++number;
        if (trimmed(line).empty())
            continue;
        const std::vector<std::string> fields = fields_of(line);
        if (!column) {
            for (const char* name : kColumns) {
                const auto at = std::find(fields.begin(), fields.end(), name);
                if (at != fields.end()) {
                    column = static_cast<std::size_t>(at - fields.begin());
                    frames.column = name;
                    break;
                }
            }
            if (!column)
                return "不是帧时间记录：" + line_text(number) +
                       "的表头没有 MsBetweenPresents 或 FrameTime 列";
            continue;
        }
        if (fields.size() <= *column)
            return line_text(number) + "缺少 " + frames.column + " 列";
        const auto ms = number_of(fields[*column]);
        if (!ms || *ms <= 0 || *ms > kLongestFrameMs)
            return line_text(number) + "的 " + frames.column + " 不是有效的帧时间：“" +
                   fields[*column] + "”";
        frames.ms.push_back(*ms);
    }
    if (!column)
        return std::string("不是帧时间记录：文件是空的");
    if (frames.ms.empty())
        return std::string("帧时间记录里没有任何帧");
    return frames;
}

std::variant<Measurement, std::string> import_frame_times(platform::Platform& platform,
                                                          const std::string& csv,
                                                          const std::string& file_name,
                                                          const std::string& label) {
    auto read = read_frame_times(csv);
    if (auto* problem = std::get_if<std::string>(&read))
        return *problem;
    const FrameTimes& frames = std::get<FrameTimes>(read);
    Measurement m;
    m.kind = Kind::frames;
    m.label = label;
    m.machine = machine_facts(platform);
    m.details = {{"measured", "导入的帧时间记录"},
                 {"file", file_name},
                 {"column", frames.column},
                 {"seconds", std::accumulate(frames.ms.begin(), frames.ms.end(), 0.0) / 1000.0}};
    set_samples(m, frames.ms);
    return m;
}

}  // namespace pellucor::measure
