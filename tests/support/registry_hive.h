// The smallest registry hive file Windows reads: a base block and one empty hive bin. Power
// scheme files are hives, so this stands for a downloaded .pow.
#pragma once

#include <cstdint>
#include <string>

#include "platform/scripts/power_scheme_file.h"

namespace pellucor::testing {

inline void put_hive_dword(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// With the base block's checksum written last, after any change a test makes through `edit`.
template <typename Edit>
std::string registry_hive(Edit edit) {
    using platform::scripts::kHiveBlock;
    std::string bytes(2 * kHiveBlock, '\0');
    bytes.replace(0, 4, "regf");
    put_hive_dword(bytes, 4, 1);  // sequence numbers
    put_hive_dword(bytes, 8, 1);
    put_hive_dword(bytes, 20, 1);  // version 1.5
    put_hive_dword(bytes, 24, 5);
    put_hive_dword(bytes, 32, 1);   // memory-load format
    put_hive_dword(bytes, 36, 32);  // root cell
    put_hive_dword(bytes, 40, kHiveBlock);
    put_hive_dword(bytes, 44, 1);
    bytes.replace(kHiveBlock, 4, "hbin");
    put_hive_dword(bytes, kHiveBlock + 8, kHiveBlock);
    edit(bytes);
    put_hive_dword(bytes, 508, platform::scripts::hive_checksum(bytes));
    return bytes;
}

inline std::string registry_hive() {
    return registry_hive([](std::string&) {});
}

}  // namespace pellucor::testing
