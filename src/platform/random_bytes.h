// Bytes from the system's random source (getrandom, BCryptGenRandom): for keys and names that
// nobody may guess.
#pragma once

#include <cstddef>
#include <string>

namespace pellucor::platform {

// `count` random bytes; std::runtime_error when the system's source fails.
std::string random_bytes(std::size_t count);

}  // namespace pellucor::platform
