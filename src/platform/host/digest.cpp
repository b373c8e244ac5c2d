// SHA-256 through libcrypto.
#include "platform/digest.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "platform/hex.h"

namespace pellucor::platform {

std::string sha256_hex(std::string_view bytes) {
    // Sized for the longest digest libcrypto makes; the call reports in length how much it really
    // wrote.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 计算失败");
    // The 32 bytes of SHA-256 become 64 characters.
    return hex_encode({reinterpret_cast<const char*>(digest), length});
}

}  // namespace pellucor::platform
