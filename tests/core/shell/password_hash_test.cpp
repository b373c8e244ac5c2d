// Published test vectors: FIPS 180-4 examples for SHA-256, RFC 4231 for HMAC-SHA-256 and the
// PBKDF2-HMAC-SHA-256 vectors of RFC 7914 section 11.
#include "core/shell/password_hash.h"

#include <gtest/gtest.h>

#include <string>

#include "core/shell/startup_password.h"

namespace pellucor::core {
namespace {

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}
Bytes repeated(std::uint8_t byte, std::size_t count) {
    return Bytes(count, byte);
}

TEST(Sha256, fips_examples) {
    EXPECT_EQ(to_hex(sha256("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(to_hex(sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(to_hex(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(to_hex(sha256(std::string(1000000, 'a'))),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

struct HmacCase {
    Bytes key;
    Bytes message;
    std::string mac;
};

class Rfc4231 : public ::testing::TestWithParam<HmacCase> {};

TEST_P(Rfc4231, hmac_sha256) {
    EXPECT_EQ(to_hex(hmac_sha256(GetParam().key, GetParam().message)), GetParam().mac);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, Rfc4231,
    ::testing::Values(
        HmacCase{repeated(0x0b, 20), bytes_of("Hi There"),
                 "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        HmacCase{bytes_of("Jefe"), bytes_of("what do ya want for nothing?"),
                 "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        HmacCase{repeated(0xaa, 20), repeated(0xdd, 50),
                 "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        HmacCase{*from_hex("0102030405060708090a0b0c0d0e0f10111213141516171819"),
                 repeated(0xcd, 50),
                 "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        // A key longer than the block is hashed first.
        HmacCase{repeated(0xaa, 131),
                 bytes_of("Test Using Larger Than Block-Size Key - Hash Key First"),
                 "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        HmacCase{repeated(0xaa, 131),
                 bytes_of("This is a test using a larger than block-size key and a larger than "
                          "block-size data. The key needs to be hashed before being used by the "
                          "HMAC algorithm."),
                 "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"}));

TEST(Pbkdf2, rfc7914_one_iteration) {
    EXPECT_EQ(to_hex(pbkdf2_hmac_sha256("passwd", bytes_of("salt"), 1, 64)),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
}

TEST(Pbkdf2, rfc7914_many_iterations) {
    EXPECT_EQ(to_hex(pbkdf2_hmac_sha256("Password", bytes_of("NaCl"), 80000, 64)),
              "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
              "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

TEST(ConstantTimeEqual, compares_every_byte) {
    EXPECT_TRUE(constant_time_equal(bytes_of("abc"), bytes_of("abc")));
    EXPECT_FALSE(constant_time_equal(bytes_of("abc"), bytes_of("abd")));
    EXPECT_FALSE(constant_time_equal(bytes_of("abc"), bytes_of("ab")));
}

}  // namespace
}  // namespace pellucor::core
