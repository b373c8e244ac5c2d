#include "core/shell/settings.h"

#include <algorithm>
#include <cctype>

#include "core/shell/version.h"
#include "core/text.h"

namespace pellucor::core {

namespace {

bool is_comment_or_blank(std::string_view line) {
    return line.empty() || line.front() == ';' || line.front() == '#';
}

bool is_section_header(std::string_view line) {
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// The line without blanks around it and without byte-order marks before it: Notepad writes one
// at the start of a file, and a file saved again by another editor may get a second one. A
// mark kept in a key would be lost when the file is written back, which then reads otherwise.
std::string line_text(std::string_view raw) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    std::string line = text::trimmed(raw);
    while (std::string_view(line).starts_with(bom))
        line = text::trimmed(std::string_view(line).substr(bom.size()));
    return line;
}

}  // namespace

IniDocument IniDocument::parse(std::string_view text, std::string* error) {
    IniDocument document;
    std::string section;
    std::size_t line_number = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++line_number;

        const std::string line = line_text(raw);
        if (is_comment_or_blank(line)) {
            document.lines_.push_back({section, {}, {}, std::string(line)});
        } else if (is_section_header(line)) {
            section = std::string(text::trimmed(line.substr(1, line.size() - 2)));
            document.lines_.push_back({section, {}, {}, std::string(line)});
        } else if (const auto equals = line.find('=');
                   equals != std::string_view::npos &&
                   !text::trimmed(line.substr(0, equals)).empty()) {
            document.lines_.push_back({section,
                                       std::string(text::trimmed(line.substr(0, equals))),
                                       std::string(text::trimmed(line.substr(equals + 1))),
                                       {}});
        } else {
            if (error)
                *error = "第 " + std::to_string(line_number) + " 行无法识别";
            return {};
        }
    }
    if (error)
        error->clear();
    return document;
}

std::optional<std::string> IniDocument::get(std::string_view section, std::string_view key) const {
    for (const Line& line : lines_) {
        if (!line.key.empty() && line.section == section && line.key == key)
            return line.value;
    }
    return std::nullopt;
}

bool IniDocument::has_section(std::string_view section) const {
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const Line& line) { return line.section == section; });
}

void IniDocument::set(std::string_view section, std::string_view key, std::string_view value) {
    const Line entry{std::string(section), std::string(key), std::string(value), {}};
    // After the last non-blank line of the section, so blank separators stay between sections.
    std::optional<std::size_t> insert_at;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Line& line = lines_[i];
        if (line.section != section)
            continue;
        if (!line.key.empty() && line.key == key) {
            line.value = std::string(value);
            return;
        }
        if (!line.is_blank())
            insert_at = i + 1;
    }
    if (insert_at) {
        lines_.insert(lines_.begin() + static_cast<long>(*insert_at), entry);
        return;
    }
    if (!lines_.empty() && !lines_.back().is_blank())
        lines_.push_back({lines_.back().section, {}, {}, {}});
    lines_.push_back({std::string(section), {}, {}, "[" + std::string(section) + "]"});
    lines_.push_back(entry);
}

std::string IniDocument::to_text() const {
    std::string text;
    for (const Line& line : lines_) {
        text += line.key.empty() ? line.raw : line.key + "=" + line.value;
        text += '\n';
    }
    return text;
}

LoadedSettings load_settings(const std::string& file_name, bool exists, std::string_view bytes,
                             const std::string& read_error) {
    if (!exists)
        return {};
    if (!read_error.empty())
        return {{}, "无法读取设置文件 " + file_name + "：" + read_error};
    std::string error;
    IniDocument document = IniDocument::parse(bytes, &error);
    if (!error.empty())
        return {{}, "设置文件 " + file_name + " 已损坏：" + error};
    return {std::move(document), {}};
}

std::string homepage(const IniDocument& settings) {
    const auto configured = settings.get(LINKS_SECTION, HOMEPAGE_KEY);
    return configured && is_web_address(*configured) ? text::trimmed(*configured)
                                                     : std::string(DEFAULT_HOMEPAGE);
}

std::vector<std::string> default_adobe_telemetry_hosts() {
    return {"cc-api-data.adobe.io", "cc-api-data-stage.adobe.io",
            "ic.adobe.io",          "p13n.adobe.io",
            "sstats.adobe.com",     "smetrics.adobe.com",
            "crs.cr.adobe.com",     "adobe.sc.omtrdc.net",
            "adobe.tt.omtrdc.net",  "adobe.demdex.net",
            "dpm.demdex.net",       "adobedc.demdex.net"};
}

std::string hosts_block_list_server(const IniDocument& settings) {
    const auto configured = settings.get(PRIVACY_SECTION, HOSTS_BLOCK_LIST_SERVER_KEY);
    return configured && !configured->empty() ? *configured
                                              : std::string(DEFAULT_HOSTS_BLOCK_LIST_SERVER);
}

std::vector<std::string> adobe_telemetry_hosts(const IniDocument& settings) {
    const auto configured = settings.get(PRIVACY_SECTION, ADOBE_TELEMETRY_HOSTS_KEY);
    if (!configured || text::trimmed(*configured).empty())
        return default_adobe_telemetry_hosts();
    std::vector<std::string> hosts;
    std::string_view rest = *configured;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string host = text::trimmed(rest.substr(0, comma));
        if (is_host_name(host))
            hosts.emplace_back(host);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
    // A list of which nothing is usable would block nothing: keep the built-in hosts then.
    return hosts.empty() ? default_adobe_telemetry_hosts() : hosts;
}

bool is_web_address(std::string_view text) {
    const std::string scheme = text::lower_ascii(text::trimmed(text).substr(0, 8));
    return scheme.starts_with("http://") || scheme.starts_with("https://");
}

bool is_host_name(std::string_view text) {
    if (text.empty() || text.size() > 253)
        return false;
    std::size_t label = 0;
    char previous = '.';
    for (const char c : text) {
        if (c == '.') {
            if (label == 0 || previous == '-')
                return false;
            label = 0;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || (c == '-' && label > 0)) {
            if (++label > 63)
                return false;
        } else {
            return false;
        }
        previous = c;
    }
    return label > 0 && previous != '-';
}

std::string setting_or(const IniDocument& settings, std::string_view section, std::string_view key,
                       std::string_view fallback) {
    const auto configured = settings.get(section, key);
    return configured && !configured->empty() ? *configured : std::string(fallback);
}

}  // namespace pellucor::core
