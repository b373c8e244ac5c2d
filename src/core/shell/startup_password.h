// The startup password as an installation setting: a random salt and the PBKDF2-HMAC-SHA-256
// hash of the password with its iteration count, kept in the [startup_password] section of the
// settings file. The password itself is never stored, logged or shown.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/shell/password_hash.h"
#include "core/shell/settings.h"

namespace pellucor::core {

inline constexpr std::string_view PASSWORD_SECTION = "startup_password";
inline constexpr std::string_view PASSWORD_ALGORITHM = "pbkdf2-sha256";
// Rounds used for every newly set password; a stored setting keeps the count it was made with.
inline constexpr std::uint32_t PASSWORD_ITERATIONS = 600000;
// The round counts a stored record may have: fewer would make a weak record, more would keep
// the gate busy for minutes. A record outside the range is damaged.
inline constexpr std::uint32_t PASSWORD_MIN_ITERATIONS = 100000;
inline constexpr std::uint32_t PASSWORD_MAX_ITERATIONS = 10000000;
inline constexpr std::size_t PASSWORD_SALT_BYTES = 16;
inline constexpr std::size_t PASSWORD_HASH_BYTES = 32;

struct PasswordRecord {
    Bytes salt;
    Bytes hash;
    std::uint32_t iterations = PASSWORD_ITERATIONS;
};

enum class PasswordState { not_set, set, damaged };

// What the settings say about the startup password. `problem` explains a damaged setting in
// words for the user.
struct StoredPassword {
    PasswordState state = PasswordState::not_set;
    PasswordRecord record;
    std::string problem;
};

PasswordRecord make_password_record(std::string_view password, Bytes salt,
                                    std::uint32_t iterations = PASSWORD_ITERATIONS);

// Hashes the typed text exactly as given (nothing trimmed) with the stored salt and compares
// in constant time.
bool password_matches(const PasswordRecord& record, std::string_view typed);

StoredPassword read_startup_password(const IniDocument& settings);
void write_startup_password(IniDocument& settings, const PasswordRecord& record);

std::string to_hex(std::span<const std::uint8_t> bytes);
// Empty when the text is not an even number of hexadecimal digits.
std::optional<Bytes> from_hex(std::string_view text);

}  // namespace pellucor::core
