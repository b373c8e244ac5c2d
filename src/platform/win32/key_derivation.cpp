// PBKDF2-HMAC-SHA-256 through CNG (bcrypt.dll).
#include "platform/key_derivation.h"

#include <windows.h>
// bcrypt.h needs the types windows.h declares.
#include <bcrypt.h>

#include <climits>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace pellucor::platform {

namespace {

[[noreturn]] void fail(const char* step, NTSTATUS status) {
    char text[96];
    std::snprintf(text, sizeof text, "PBKDF2 失败：%s (0x%08lX)", step,
                  static_cast<unsigned long>(status));
    throw std::runtime_error(text);
}

}  // namespace

std::vector<std::uint8_t> pbkdf2_hmac_sha256(std::string_view password,
                                             std::span<const std::uint8_t> salt,
                                             std::uint32_t iterations, std::size_t length) {
    if (iterations == 0 || password.size() > ULONG_MAX || salt.size() > ULONG_MAX ||
        length > ULONG_MAX)
        throw std::runtime_error("PBKDF2 参数超出范围");
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    NTSTATUS status = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr,
                                                  BCRYPT_ALG_HANDLE_HMAC_FLAG);
    if (status < 0)
        fail("BCryptOpenAlgorithmProvider", status);
    std::vector<std::uint8_t> key(length);
    // CNG takes the buffers as non-const but only reads the password and salt.
    auto* password_bytes =
        reinterpret_cast<PUCHAR>(const_cast<char*>(password.empty() ? "" : password.data()));
    auto* salt_bytes = const_cast<PUCHAR>(salt.empty() ? nullptr : salt.data());
    status = BCryptDeriveKeyPBKDF2(algorithm, password_bytes, static_cast<ULONG>(password.size()),
                                   salt_bytes, static_cast<ULONG>(salt.size()), iterations,
                                   key.data(), static_cast<ULONG>(length), 0);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (status < 0)
        fail("BCryptDeriveKeyPBKDF2", status);
    return key;
}

}  // namespace pellucor::platform
