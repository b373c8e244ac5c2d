// Published PBKDF2-HMAC-SHA-256 vectors (RFC 7914 section 11 and the widely used RFC 6070-style
// set for SHA-256) through the system's implementation: libcrypto here, CNG under Wine.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/key_derivation.h"

namespace pellucor::platform {
namespace {

// One vector. The length of key_hex also decides how many key bytes are asked for, at two digits
// per byte.
struct Pbkdf2Case {
    std::string password;
    std::string salt;
    std::uint32_t iterations;
    std::string key_hex;
};

std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    // Room for two digits and the NUL that snprintf appends.
    char pair[3];
    for (const std::uint8_t byte : bytes) {
        // The leading zero must stay: 0x0b becomes "0b". With "b" alone the text would be shorter
        // than the expected one and later digits would shift.
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

// The copy goes by length, so a NUL inside a salt is kept, and a char of -1 becomes 255.
std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(KeyDerivation, published_pbkdf2_hmac_sha256_vectors) {
    using namespace std::string_literals;
    // The rows differ in rounds and in key length. SHA-256 yields 32 bytes per block, so the
    // 40-byte key needs a second block and the 16-byte key cuts the first one short. The s suffix
    // keeps the embedded NULs: "pass\0word"s has 9 bytes, where a plain literal would end after 4.
    const Pbkdf2Case cases[] = {
        {"password", "salt", 1, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 2, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
        {"password", "salt", 4096,
         "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
        {"pass\0word"s, "sa\0lt"s, 4096, "89b69d0516f829893c696226650a8687"},
        {"passwd", "salt", 1,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        {"Password", "NaCl", 80000,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
         "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
    };
    for (const Pbkdf2Case& c : cases) {
        SCOPED_TRACE(c.password + " / " + std::to_string(c.iterations));
        // The requested length comes from the expected text: 64 digits ask for 32 bytes, 80 digits
        // for 40.
        EXPECT_EQ(hex(pbkdf2_hmac_sha256(c.password, bytes_of(c.salt), c.iterations,
                                         c.key_hex.size() / 2)),
                  c.key_hex);
    }
}

// Empty input is valid, though an empty vector may hand over a null pointer with length 0; that
// must not be taken for an error.
TEST(KeyDerivation, empty_password_and_salt_still_derive) {
    // Python's hashlib.pbkdf2_hmac('sha256', b'', b'', 1, 32)
    EXPECT_EQ(hex(pbkdf2_hmac_sha256("", {}, 1, 32)),
              "f7ce0b653d2d72a4108cf5abe912ffdd777616dbbb27a70e8204f3ae2d0f6fad");
}

// Zero rounds must end in an exception, so a caller never receives bytes that look like a key.
TEST(KeyDerivation, zero_rounds_are_refused) {
    EXPECT_THROW(pbkdf2_hmac_sha256("x", bytes_of("salt"), 0, 32), std::runtime_error);
}

}  // namespace
}  // namespace pellucor::platform
