// SHA-256 through CNG (bcrypt.dll).
#include "platform/digest.h"

#include <windows.h>
// bcrypt.h needs the types windows.h declares.
#include <bcrypt.h>

#include <climits>
#include <cstdio>
#include <stdexcept>

#include "platform/hex.h"

namespace pellucor::platform {

// Hashes the bytes through a chain of CNG calls in which each step runs only while the status is
// still good. Cleanup follows on success and failure alike, and only then does the function throw
// or return the digest as hex.
std::string sha256_hex(std::string_view bytes) {
    // CNG takes the length as a ULONG, so a larger size would be cut short by the cast below.
    if (bytes.size() > ULONG_MAX)
        throw std::runtime_error("SHA-256 参数超出范围");
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    NTSTATUS status = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    BCRYPT_HASH_HANDLE hash = nullptr;
    unsigned char digest[32] = {};
    if (status >= 0)
        status = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0);
    // CNG takes the input as non-const but only reads it.
    if (status >= 0)
        status = BCryptHashData(
            hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.empty() ? "" : bytes.data())),
            static_cast<ULONG>(bytes.size()), 0);
    if (status >= 0)
        status = BCryptFinishHash(hash, digest, sizeof digest, 0);
    // A handle is still null when its step failed or was skipped. The hash goes before the
    // provider it was created from, and both go before the throw.
    if (hash != nullptr)
        BCryptDestroyHash(hash);
    if (algorithm != nullptr)
        BCryptCloseAlgorithmProvider(algorithm, 0);
    if (status < 0) {
        char text[64];
        std::snprintf(text, sizeof text, "SHA-256 计算失败 (0x%08lX)",
                      static_cast<unsigned long>(status));
        throw std::runtime_error(text);
    }
    // The explicit length matters because a digest may contain zero bytes.
    return hex_encode({reinterpret_cast<const char*>(digest), sizeof digest});
}

}  // namespace pellucor::platform
