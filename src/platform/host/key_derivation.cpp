// PBKDF2-HMAC-SHA-256 through libcrypto.
#include "platform/key_derivation.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>
#include <stdexcept>
#include <string>

namespace pellucor::platform {

// Derives the key in a single libcrypto call that writes straight into the returned vector, which
// is therefore sized to `length` beforehand.
std::vector<std::uint8_t> pbkdf2_hmac_sha256(std::string_view password,
                                             std::span<const std::uint8_t> salt,
                                             std::uint32_t iterations, std::size_t length) {
    // The library takes these four numbers as int, so anything above INT_MAX is refused here,
    // before the casts below could change its value.
    if (iterations == 0 || iterations > INT_MAX || password.size() > INT_MAX ||
        salt.size() > INT_MAX || length > INT_MAX)
        throw std::runtime_error("PBKDF2 参数超出范围");
    std::vector<std::uint8_t> key(length);
    const int ok =
        PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                          static_cast<int>(length), key.data());
    if (ok != 1) {
        // ERR_error_string_n cuts the text to the buffer and ends it with a null.
        char reason[256] = {};
        ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
        throw std::runtime_error(std::string("PBKDF2 失败：") + reason);
    }
    return key;
}

}  // namespace pellucor::platform
