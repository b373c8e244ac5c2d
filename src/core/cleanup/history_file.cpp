#include "core/cleanup/history_file.h"

#include <chrono>
#include <cmath>
#include <stdexcept>

#include "core/diagnostics/system.h"
#include "core/shell/data_folder.h"
#include "core/text.h"

namespace pellucor::core {

using json = nlohmann::ordered_json;

json _load_history_file(platform::Platform& platform, const std::string& name) {
    auto path = data_path(platform, name);
    if (!path || platform.files().kind(*path) != platform::FileKind::file)
        return json::object();
    auto bytes = platform.files().read_file(*path);
    if (!bytes)
        return json::object();
    json doc = json::parse(*bytes, nullptr, false);
    return doc.is_object() ? doc : json::object();
}

void _save_history_file(platform::Platform& platform, const std::string& name, const json& object) {
    auto folder = ensure_data_folder(platform);
    if (!folder)
        throw std::runtime_error(folder.error().text);
    std::string text = object.dump(2, ' ', false, json::error_handler_t::replace);
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    // write_file replaces the file atomically: a temporary file beside it, then a rename.
    if (auto written = platform.files().write_file(*folder + "\\" + name, crlf); !written)
        throw std::runtime_error(written.error().text);
}

std::optional<std::int64_t> _parse_int_strict(const json& value) {
    std::int64_t n = 0;
    if (value.is_number_integer()) {
        n = value.is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                             value.get<std::uint64_t>(), INT64_MAX))
                                       : value.get<std::int64_t>();
    } else if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        if (!std::isfinite(d) || std::fabs(d) > 9.0e18)
            return std::nullopt;
        n = static_cast<std::int64_t>(d);
    } else if (value.is_string()) {
        const std::string t = text::trimmed(value.get<std::string>());
        std::size_t digits = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
        if (t.size() == digits || t.size() - digits > 18 ||
            t.find_first_not_of("0123456789", digits) != std::string::npos) {
            return std::nullopt;
        }
        n = std::stoll(t);
    } else {
        return std::nullopt;
    }
    return n < 0 ? 0 : n;
}

std::int64_t _parse_int(const json& value, std::int64_t fallback) {
    return _parse_int_strict(value).value_or(fallback);
}

json _history_records(const json& file) {
    json records = json::array();
    const auto it = file.find("records");
    if (it == file.end() || !it->is_array())
        return records;
    for (const json& element : *it) {
        if (records.size() >= MAX_SCAN_HISTORY)
            break;
        if (!element.is_object())
            continue;
        const auto time = element.find("time");
        if (time == element.end() || time->is_null())
            continue;
        const std::string stamp =
            text::trimmed(time->is_string() ? time->get<std::string>() : time->dump());
        if (stamp.empty())
            continue;
        json record = element;
        record["time"] = stamp;
        records.push_back(std::move(record));
    }
    return records;
}

std::string history_time_now(platform::Platform& platform) {
    return local_time_text(platform, wall_now(platform));
}

ScanHistory load_scan_history(platform::Platform& platform, const ScanHistoryShape& shape) {
    const json file = _load_history_file(platform, shape.file_name);
    ScanHistory history;
    for (std::size_t i = 0; i < shape.totals.size(); ++i)
        history.totals[i] =
            static_cast<std::uint64_t>(_parse_int(file.value(shape.totals[i], json())));
    for (const json& element : _history_records(file)) {
        ScanHistoryRecord record;
        record.time = element["time"].get<std::string>();
        for (std::size_t i = 0; i < shape.counts.size(); ++i) {
            record.counts[i] =
                static_cast<std::uint64_t>(_parse_int(element.value(shape.counts[i], json())));
        }
        history.records.push_back(std::move(record));
    }
    return history;
}

void save_scan_history(platform::Platform& platform, const ScanHistoryShape& shape,
                       const ScanHistory& history) {
    json object = json::object();
    for (std::size_t i = 0; i < shape.totals.size(); ++i)
        object[shape.totals[i]] = history.totals[i];
    json records = json::array();
    for (std::size_t r = 0; r < history.records.size() && r < MAX_SCAN_HISTORY; ++r) {
        json record = {{"time", history.records[r].time}};
        for (std::size_t i = 0; i < shape.counts.size(); ++i)
            record[shape.counts[i]] = history.records[r].counts[i];
        records.push_back(std::move(record));
    }
    object["records"] = std::move(records);
    _save_history_file(platform, shape.file_name, object);
}

ScanHistory record_scan_history(platform::Platform& platform, const ScanHistoryShape& shape,
                                const std::array<std::uint64_t, 3>& record,
                                const std::array<std::uint64_t, 4>& add) {
    ScanHistory history = load_scan_history(platform, shape);
    history.records.insert(history.records.begin(),
                           ScanHistoryRecord{history_time_now(platform), record});
    if (history.records.size() > MAX_SCAN_HISTORY)
        history.records.resize(MAX_SCAN_HISTORY);
    for (std::size_t i = 0; i < add.size(); ++i)
        history.totals[i] += add[i];
    save_scan_history(platform, shape, history);
    return history;
}

}  // namespace pellucor::core
