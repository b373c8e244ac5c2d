/*
 * Fills a string with bytes from the operating system's random generator and throws
 * std::runtime_error on failure, so no caller gets a partly filled result.
 */
#include "platform/random_bytes.h"

#include <cerrno>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
//
#include <bcrypt.h>
#else
#include <sys/random.h>
#endif

namespace pellucor::platform {

std::string random_bytes(std::size_t count) {
    std::string bytes(count, '\0');
#ifdef _WIN32
    // A null algorithm handle is accepted only together with this flag.
    if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data()), static_cast<ULONG>(count),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        throw std::runtime_error("系统随机数源不可用");
#else
    std::size_t got = 0;
    // getrandom may deliver less than asked: after 256 of 300 bytes, the next pass requests 44 at
    // offset 256.
    while (got < count) {
        const ssize_t n = ::getrandom(bytes.data() + got, count - got, 0);
        // Interrupted before any byte arrived; `got` is unchanged, so the same request is
        // repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("系统随机数源不可用");
        got += static_cast<std::size_t>(n);
    }
#endif
    return bytes;
}

}  // namespace pellucor::platform
