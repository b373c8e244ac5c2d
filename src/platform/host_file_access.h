// One small file of the computer the program runs on (not of the machine it works on, which may
// be simulated), read whole and replaced whole, for the engine to use without reaching the disk
// itself: the installation's own files such as the selection 保持优化 keeps.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace pellucor::platform {

struct HostFileAccess {
    // The file's bytes; nullopt when there is no such file.
    std::function<std::optional<std::string>()> read;
    // Replaces the file atomically with the bytes, or removes it for nullopt; why it failed, or
    // an empty text.
    std::function<std::string(const std::optional<std::string>&)> replace;
};

}  // namespace pellucor::platform
