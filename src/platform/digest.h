// SHA-256 by the system's maintained implementation: CNG on Windows, libcrypto elsewhere. Pins
// a file a run with rights reads to the bytes it had when it was chosen.
#pragma once

#include <string>
#include <string_view>

namespace pellucor::platform {

// The digest as 64 lower-case hexadecimal digits. Throws std::runtime_error with the system's
// reason when the library refuses.
std::string sha256_hex(std::string_view bytes);

}  // namespace pellucor::platform
