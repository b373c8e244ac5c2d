// PowerShell scripts the program sends, kept once for the engine that sends them and for the
// sandbox that answers them. A script with a variable part is a shape: its text with kHole where
// the part stands. Each area has a header of its own beside this one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellucor::platform::scripts {

// Where a shape's variable part stands.
inline constexpr std::string_view kHole = "%%";

// The script: `shape` with its hole filled by `part`.
inline std::string fill(std::string_view shape, std::string_view part) {
    std::string script(shape);
    if (const std::size_t hole = script.find(kHole); hole != std::string::npos)
        script.replace(hole, kHole.size(), part);
    return script;
}

// The variable part when `script` has the shape (empty for a shape without a hole).
inline std::optional<std::string> match(std::string_view shape, std::string_view script) {
    const std::size_t hole = shape.find(kHole);
    if (hole == std::string_view::npos)
        return script == shape ? std::optional<std::string>("") : std::nullopt;
    const std::string_view head = shape.substr(0, hole);
    const std::string_view tail = shape.substr(hole + kHole.size());
    if (script.size() < head.size() + tail.size() || !script.starts_with(head) ||
        !script.ends_with(tail)) {
        return std::nullopt;
    }
    return std::string(script.substr(head.size(), script.size() - head.size() - tail.size()));
}

}  // namespace pellucor::platform::scripts
