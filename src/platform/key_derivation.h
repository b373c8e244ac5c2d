// PBKDF2-HMAC-SHA-256 by the system's maintained implementation: CNG on Windows, libcrypto
// elsewhere. Used to keep the startup password as a salted hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace pellucor::platform {

// Derives `length` bytes from the password and salt with `iterations` rounds (at least 1).
// Throws std::runtime_error with the system's reason when the library refuses.
std::vector<std::uint8_t> pbkdf2_hmac_sha256(std::string_view password,
                                             std::span<const std::uint8_t> salt,
                                             std::uint32_t iterations, std::size_t length);

}  // namespace pellucor::platform
