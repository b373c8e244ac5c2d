// Windows path texts as the engine handles them, with no file system behind them: normalising,
// whether one lies within another, joining a name to a folder, and %NAME% expansion.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pellucor::core {

// "C:/a//b\\..\\c\\" -> "C:\\a\\c"; a drive root keeps its backslash ("C:\\"). Empty for a
// path that is not an absolute drive path.
std::string normalized_path(const std::string& windows_path);

// True when `path` equals `folder` or lies below it (Windows paths, normalised, case ignored).
bool path_within(const std::string& path, const std::string& folder);

// "C:\\a" + "b" -> "C:\\a\\b", without doubling a trailing backslash.
std::string join_windows_path(const std::string& folder, const std::string& name);

// What a %NAME% reference stands for; nullopt when the name is unknown.
using VariableLookup = std::function<std::optional<std::string>(const std::string& name)>;

enum class UnknownVariable {
    keep,  // an unknown reference (and a lone '%') stays as written
    fail,  // an unknown reference or a lone '%' makes the whole expansion fail
};

// Replaces every %NAME% in `text` by what `lookup` gives for it.
std::optional<std::string> expand_variables(std::string_view text, const VariableLookup& lookup,
                                            UnknownVariable unknown);

}  // namespace pellucor::core
