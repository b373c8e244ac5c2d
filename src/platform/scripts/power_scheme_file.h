// What powercfg /import takes: a power scheme file is a registry hive. The engine checks a
// downloaded file with it before handing it over, and the sandbox's powercfg refuses anything
// else the way Windows does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pellucor::platform::scripts {

inline constexpr std::string_view kHiveSignature = "regf";
inline constexpr std::string_view kHiveBinSignature = "hbin";
inline constexpr std::size_t kHiveBlock = 4096;

inline std::uint32_t hive_dword(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    return value;
}

// The base block's checksum: the XOR of its first 127 double words, never 0 or all ones.
inline std::uint32_t hive_checksum(std::string_view bytes) {
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < 508; at += 4)
        sum ^= hive_dword(bytes, at);
    if (sum == 0xFFFFFFFFu)
        return 0xFFFFFFFEu;
    return sum == 0 ? 1 : sum;
}

// A whole hive file: its 4096-byte base block says "regf", format version 1.x, a primary file
// in memory-load format, a checksum that matches, and hive bins (a non-zero multiple of 4096
// bytes, the first beginning "hbin") that the file holds in full. A page of HTML, a cut-off
// download or another kind of file fails.
inline bool is_registry_hive(std::string_view bytes) {
    if (bytes.size() < 2 * kHiveBlock || !bytes.starts_with(kHiveSignature))
        return false;
    const std::uint32_t major = hive_dword(bytes, 20);
    const std::uint32_t type = hive_dword(bytes, 28);
    const std::uint32_t format = hive_dword(bytes, 32);
    const std::uint32_t bins = hive_dword(bytes, 40);
    return major == 1 && type == 0 && format == 1 && bins > 0 && bins % kHiveBlock == 0 &&
           bins <= bytes.size() - kHiveBlock && hive_checksum(bytes) == hive_dword(bytes, 508) &&
           bytes.substr(kHiveBlock, 4) == kHiveBinSignature;
}

}  // namespace pellucor::platform::scripts
