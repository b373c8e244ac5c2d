// The bytes of a password record and a comparison whose time does not depend on where two
// digests differ. The derivation itself is the system's (platform/key_derivation.h).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pellucor::core {

using Bytes = std::vector<std::uint8_t>;

// True when both spans hold the same bytes; always looks at every byte of equal-length inputs.
bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace pellucor::core
