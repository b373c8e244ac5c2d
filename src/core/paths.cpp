/*
 * Works on path text alone. normalized_path splits a drive path at both kinds of slash and
 * rebuilds it in one spelling, giving an empty string for input it refuses. path_within compares
 * two such results, so a refused path lies within nothing. expand_variables scans once from left
 * to right and does not rescan the values it inserts.
 */
#include "core/paths.h"

#include <cctype>
#include <vector>

#include "core/text.h"

namespace pellucor::core {

std::string normalized_path(const std::string& windows_path) {
    const std::string path = text::trimmed(windows_path);
    if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0])))
        return {};
    if (path.size() > 2 && path[2] != '\\' && path[2] != '/')
        return {};  // "C:relative" is relative to a drive's working folder
    std::vector<std::string> parts;
    std::string current;
    // Ends the current segment. An empty one, from a doubled or trailing separator, is dropped,
    // and ".." at the drive root has nothing to remove.
    auto flush = [&] {
        if (current == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!current.empty() && current != ".") {
            parts.push_back(current);
        }
        current.clear();
    };
    for (std::size_t i = 2; i < path.size(); ++i) {
        if (path[i] == '\\' || path[i] == '/')
            flush();
        else
            current += path[i];
    }
    // The last segment has no separator after it, so it is still pending here.
    flush();
    std::string out = text::upper_ascii(path.substr(0, 1)) + ":";
    if (parts.empty())
        return out + "\\";
    for (const std::string& part : parts)
        out += "\\" + part;
    return out;
}

bool path_within(const std::string& path, const std::string& folder) {
    const std::string p = text::lower_ascii(normalized_path(path));
    std::string f = text::lower_ascii(normalized_path(folder));
    if (p.empty() || f.empty())
        return false;
    if (p == f)
        return true;
    // Without the backslash "c:\ab" would count as lying below "c:\a"; a drive root already ends
    // in one.
    if (!f.ends_with('\\'))
        f += '\\';
    return p.starts_with(f);
}

std::string join_windows_path(const std::string& folder, const std::string& name) {
    return folder.ends_with('\\') ? folder + name : folder + "\\" + name;
}

std::optional<std::string> expand_variables(std::string_view text, const VariableLookup& lookup,
                                            UnknownVariable unknown) {
    const bool keep = unknown == UnknownVariable::keep;
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('%', at);
        const std::size_t close =
            open == std::string_view::npos ? std::string_view::npos : text.find('%', open + 1);
        if (close == std::string_view::npos) {
            if (open != std::string_view::npos && !keep)
                return std::nullopt;
            out += text.substr(at);
            break;
        }
        out += text.substr(at, open - at);
        const std::string name(text.substr(open + 1, close - open - 1));
        const auto value = name.empty() && keep ? std::nullopt : lookup(name);
        if (value) {
            out += *value;
            at = close + 1;
        } else if (keep) {
            // The closing '%' may open the next reference.
            out += text.substr(open, close - open);
            // In "50%A%TEMP%" with A unknown, "%A" is copied and the scan resumes at the second
            // '%', so %TEMP% is still found.
            at = close;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace pellucor::core
