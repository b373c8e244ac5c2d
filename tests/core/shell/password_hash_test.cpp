// The password record: one written before the derivation moved to the system's library still
// opens with its password, and the comparison looks at every byte. The derivation's published
// vectors are checked against the platform (tests/platform/contract/key_derivation_contract.cpp).
#include "core/shell/password_hash.h"

#include <gtest/gtest.h>

#include <string>

#include "core/shell/startup_password.h"

namespace pellucor::core {
namespace {

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Written by the program's own SHA-256 before key derivation went through the system (and
// checked then against Python's hashlib): salt 10..1f, 100,000 rounds.
constexpr std::string_view kEarlierSettings =
    "[startup_password]\n"
    "algorithm=pbkdf2-sha256\n"
    "iterations=100000\n"
    "salt=101112131415161718191a1b1c1d1e1f\n"
    "hash=7a4a819d5b7cdcaf48f60e18e84adaf509f10ad6ba413ef9fe9d8f41a5e98222\n";

TEST(PasswordRecord, settings_written_before_still_open_with_their_password) {
    std::string error;
    const StoredPassword stored =
        read_startup_password(IniDocument::parse(kEarlierSettings, &error));
    ASSERT_EQ(stored.state, PasswordState::set) << stored.problem << error;
    EXPECT_TRUE(password_matches(stored.record, "开机密码 Pass!"));
    EXPECT_FALSE(password_matches(stored.record, "开机密码 Pass"));
    EXPECT_FALSE(password_matches(stored.record, "开机密码 Pass! "));
}

TEST(PasswordRecord, new_record_matches_only_its_password) {
    const PasswordRecord record = make_password_record("secret", Bytes(16, 3), 1000);
    EXPECT_EQ(record.hash.size(), PASSWORD_HASH_BYTES);
    EXPECT_TRUE(password_matches(record, "secret"));
    EXPECT_FALSE(password_matches(record, "Secret"));
}

TEST(ConstantTimeEqual, compares_every_byte) {
    EXPECT_TRUE(constant_time_equal(bytes_of("abc"), bytes_of("abc")));
    EXPECT_FALSE(constant_time_equal(bytes_of("abc"), bytes_of("abd")));
    EXPECT_FALSE(constant_time_equal(bytes_of("abc"), bytes_of("ab")));
}

}  // namespace
}  // namespace pellucor::core
