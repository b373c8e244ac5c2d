#include "core/journal/text_lines.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/text.h"

namespace pellucor::journal {

namespace {

// A line without its end, and the end it had ("\r\n", "\n", or none for a last line without).
struct Line {
    std::string content;
    std::string ending;
};

struct TextFile {
    std::vector<Line> lines;
    std::string eol = "\r\n";  // the end of the file's first ended line; Windows' by default
};

// Lines are the same when they read the same: blanks at either end do not count.
std::string key_of(std::string_view content) {
    return text::trimmed(content);
}

bool is_blank(const Line& line) {
    return key_of(line.content).empty();
}

bool is_text(const std::string& bytes) {
    return bytes.find('\0') == std::string::npos && text::valid_utf8(bytes) == bytes;
}

TextFile parse(const std::string& bytes) {
    TextFile file;
    bool ended = false;
    std::size_t from = 0;
    while (from < bytes.size()) {
        const std::size_t newline = bytes.find('\n', from);
        Line line;
        if (newline == std::string::npos) {
            line.content = bytes.substr(from);
            from = bytes.size();
        } else {
            const bool crlf = newline > from && bytes[newline - 1] == '\r';
            line.content = bytes.substr(from, newline - from - (crlf ? 1 : 0));
            line.ending = crlf ? "\r\n" : "\n";
            from = newline + 1;
            if (!ended)
                file.eol = line.ending;
            ended = true;
        }
        file.lines.push_back(std::move(line));
    }
    return file;
}

std::string bytes_of(const std::vector<Line>& lines) {
    std::string bytes;
    for (const Line& line : lines)
        bytes += line.content + line.ending;
    return bytes;
}

bool ends_with_eol(const TextFile& file) {
    return !file.lines.empty() && !file.lines.back().ending.empty();
}

// The key of the nearest non-blank line above line `at`, or null at the top.
json anchor_of(const std::vector<Line>& lines, std::size_t at) {
    for (std::size_t i = at; i-- > 0;) {
        if (!is_blank(lines[i]))
            return key_of(lines[i].content);
    }
    return nullptr;
}

// The entries of lines [from, to): each non-blank line with its neighbour above and the blank
// lines right above it within the range.
json entries_of(const std::vector<Line>& lines, std::size_t from, std::size_t to) {
    json entries = json::array();
    int blank = 0;
    for (std::size_t i = from; i < to; ++i) {
        if (is_blank(lines[i])) {
            ++blank;
            continue;
        }
        json entry = {{"line", lines[i].content}, {"after", anchor_of(lines, i)}};
        if (blank > 0)
            entry["blank"] = blank;
        entries.push_back(std::move(entry));
        blank = 0;
    }
    return entries;
}

struct Entry {
    std::string line;
    std::optional<std::string> after;
    int blank = 0;
};

// The entries of a recorded list; anything this program did not write is left out.
std::vector<Entry> entries_in(const json& state, const char* side) {
    std::vector<Entry> entries;
    if (!is_line_state(state))
        return entries;
    for (const json& item : state["lines"][side]) {
        if (!item.is_object() || !item.contains("line") || !item["line"].is_string())
            continue;
        Entry entry{item["line"].get<std::string>(), std::nullopt, 0};
        if (item.contains("after") && item["after"].is_string())
            entry.after = item["after"].get<std::string>();
        if (item.contains("blank") && item["blank"].is_number_integer())
            entry.blank = static_cast<int>(
                std::clamp<std::int64_t>(item["blank"].get<std::int64_t>(), 0, 100));
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::unordered_set<std::string> keys_in(const std::vector<Line>& lines) {
    std::unordered_set<std::string> keys;
    for (const Line& line : lines)
        keys.insert(key_of(line.content));
    return keys;
}

// Every entry's line is new to `other` and named once: only then does presence say it all.
bool distinct_and_new(const json& entries, const std::unordered_set<std::string>& other) {
    std::set<std::string> seen;
    return std::all_of(entries.begin(), entries.end(), [&](const json& entry) {
        const std::string key = key_of(entry["line"].get<std::string>());
        return !other.contains(key) && seen.insert(key).second;
    });
}

// Takes out, for each absent entry, one line that reads it, with as many blank lines right
// above it as came with it: the line that follows the entry's neighbour when there is one, the
// first free one otherwise. A same line the user has since added elsewhere stays. True when the
// file's last line went.
bool take_out(std::vector<Line>& lines, const std::vector<Entry>& absent) {
    struct Occurrence {
        std::size_t at;
        std::optional<std::string> after;
    };
    std::unordered_map<std::string, std::vector<Occurrence>> occurrences;
    for (const Entry& entry : absent)
        occurrences.try_emplace(key_of(entry.line));
    std::optional<std::string> above;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (is_blank(lines[i]))
            continue;
        std::string key = key_of(lines[i].content);
        if (const auto found = occurrences.find(key); found != occurrences.end())
            found->second.push_back({i, above});
        above = std::move(key);
    }
    constexpr int kKept = -1;
    std::vector<int> blank_with(lines.size(), kKept);  // blank lines that go with a line taken out
    for (const Entry& entry : absent) {
        std::vector<Occurrence>& candidates = occurrences[key_of(entry.line)];
        auto chosen = std::find_if(candidates.begin(), candidates.end(),
                                   [&](const Occurrence& o) { return o.after == entry.after; });
        if (chosen == candidates.end())
            chosen = candidates.begin();
        if (chosen == candidates.end())
            continue;
        blank_with[chosen->at] = entry.blank;
        candidates.erase(chosen);
    }
    std::vector<Line> kept;
    bool end_touched = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (blank_with[i] == kKept) {
            kept.push_back(std::move(lines[i]));
            continue;
        }
        for (int n = blank_with[i]; n > 0 && !kept.empty() && is_blank(kept.back()); --n)
            kept.pop_back();
        end_touched = end_touched || i + 1 == lines.size();
    }
    lines = std::move(kept);
    return end_touched;
}

// Where lines that follow `anchor` go: past the last line that reads it and the blank lines
// below that; the top for no neighbour, the end when the neighbour is gone.
std::size_t place_after(const std::vector<Line>& lines, const std::optional<std::string>& anchor) {
    std::size_t at = 0;
    if (anchor) {
        at = lines.size();
        for (std::size_t i = lines.size(); i-- > 0;) {
            if (key_of(lines[i].content) == *anchor) {
                at = i + 1;
                break;
            }
        }
    }
    while (at < lines.size() && is_blank(lines[at]))
        ++at;
    return at;
}

// Puts each missing present entry back after its neighbour; entries that follow one another
// go in together. True when lines went in at the end.
bool put_back(std::vector<Line>& lines, const std::vector<Entry>& present, const std::string& eol) {
    std::unordered_set<std::string> have = keys_in(lines);
    bool end_touched = false;
    std::size_t i = 0;
    while (i < present.size()) {
        if (have.contains(key_of(present[i].line))) {
            ++i;
            continue;
        }
        std::vector<Line> group;
        const std::optional<std::string> anchor = present[i].after;
        do {
            group.insert(group.end(), static_cast<std::size_t>(present[i].blank), Line{"", eol});
            group.push_back({present[i].line, eol});
            have.insert(key_of(present[i].line));
            ++i;
        } while (i < present.size() && !have.contains(key_of(present[i].line)) &&
                 present[i].after == key_of(group.back().content));
        const std::size_t at = place_after(lines, anchor);
        if (at == lines.size()) {
            end_touched = true;
            if (!lines.empty() && lines.back().ending.empty())
                lines.back().ending = eol;
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at),
                     std::make_move_iterator(group.begin()), std::make_move_iterator(group.end()));
    }
    return end_touched;
}

}  // namespace

bool is_line_state(const json& state) {
    return state.is_object() && state.contains("lines") && state["lines"].is_object() &&
           state["lines"].contains("present") && state["lines"]["present"].is_array() &&
           state["lines"].contains("absent") && state["lines"]["absent"].is_array();
}

std::optional<std::pair<json, json>> line_states(const std::string& before,
                                                 const std::string& after) {
    if (!is_text(before) || !is_text(after))
        return std::nullopt;
    const TextFile old_file = parse(before);
    const TextFile new_file = parse(after);
    const std::vector<Line>& b = old_file.lines;
    const std::vector<Line>& a = new_file.lines;
    std::size_t prefix = 0;
    while (prefix < b.size() && prefix < a.size() && b[prefix].content == a[prefix].content)
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < b.size() - prefix && suffix < a.size() - prefix &&
           b[b.size() - 1 - suffix].content == a[a.size() - 1 - suffix].content)
        ++suffix;
    const json removed = entries_of(b, prefix, b.size() - suffix);
    const json added = entries_of(a, prefix, a.size() - suffix);
    if (removed.empty() && added.empty())
        return std::nullopt;
    if (!distinct_and_new(removed, keys_in(a)) || !distinct_and_new(added, keys_in(b)))
        return std::nullopt;
    json before_state = {{"lines", {{"present", removed}, {"absent", added}}},
                         {"final_eol", ends_with_eol(old_file)}};
    json after_state = {{"lines", {{"present", added}, {"absent", removed}}},
                        {"final_eol", ends_with_eol(new_file)}};
    if (with_line_state(before, after_state) != after ||
        with_line_state(after, before_state) != before)
        return std::nullopt;
    return std::pair{std::move(before_state), std::move(after_state)};
}

Change in_line_form(Change change) {
    if (change.kind != TargetKind::file)
        return change;
    const auto before = file_bytes_of(change.before);
    const auto after = file_bytes_of(change.after);
    if (!before || !after)
        return change;
    if (auto states = line_states(*before, *after)) {
        change.before = std::move(states->first);
        change.after = std::move(states->second);
    }
    return change;
}

json line_state_in(const std::string& bytes, const json& recorded) {
    const TextFile file = parse(bytes);
    const std::unordered_set<std::string> keys = keys_in(file.lines);
    json present = json::array();
    json absent = json::array();
    for (const char* side : {"present", "absent"}) {
        for (const json& entry : recorded["lines"][side]) {
            const bool held = entry.contains("line") && entry["line"].is_string() &&
                              keys.contains(key_of(entry["line"].get<std::string>()));
            (held ? present : absent).push_back(entry);
        }
    }
    return {{"lines", {{"present", present}, {"absent", absent}}},
            {"final_eol", ends_with_eol(file)}};
}

std::string with_line_state(const std::string& bytes, const json& state) {
    TextFile file = parse(bytes);
    bool end_touched = take_out(file.lines, entries_in(state, "absent"));
    end_touched = put_back(file.lines, entries_in(state, "present"), file.eol) || end_touched;
    if (end_touched && !file.lines.empty()) {
        Line& last = file.lines.back();
        if (!state.value("final_eol", true))
            last.ending.clear();
        else if (last.ending.empty())
            last.ending = file.eol;
    }
    return bytes_of(file.lines);
}

bool same_line_state(const json& a, const json& b) {
    const auto present = [](const json& state) {
        std::set<std::string> keys;
        for (const Entry& entry : entries_in(state, "present"))
            keys.insert(key_of(entry.line));
        return keys;
    };
    return is_line_state(a) && is_line_state(b) && present(a) == present(b);
}

LineEdits line_edits(const Change& change) {
    LineEdits edits;
    for (const Entry& entry : entries_in(change.after, "present"))
        edits.added.push_back(entry.line);
    for (const Entry& entry : entries_in(change.after, "absent"))
        edits.removed.push_back(entry.line);
    return edits;
}

void add_line_edits(json& item, const Change& change) {
    if (!is_line_state(change.after))
        return;
    const LineEdits edits = line_edits(change);
    item["lines_added"] = edits.added;
    item["lines_removed"] = edits.removed;
}

std::string line_state_text(const json& state) {
    const std::size_t present = entries_in(state, "present").size();
    const std::size_t total = present + entries_in(state, "absent").size();
    return "含所记录的 " + std::to_string(present) + "/" + std::to_string(total) + " 行";
}

}  // namespace pellucor::journal
