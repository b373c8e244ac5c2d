// pellucor-cli's argument reading: the launch options before the command and the integers
// the user types. Arguments are the input split at NUL bytes.
#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include "cli/cli_context.h"
#include "fuzz/fuzz_support.h"
#include "platform/launch.h"

using namespace pellucor;

namespace {

// parse_integer against a plain reading in 128 bits: the same value whenever it fits 64 bits,
// nothing whenever it does not, and never a number for a text that is not written as one.
void check_integer(const std::string& arg) {
    const std::optional<std::int64_t> parsed = cli::parse_integer(arg);
    if (!cli::written_as_integer(arg)) {
        if (parsed)
            __builtin_trap();
        return;
    }
    std::string_view digits = arg;
    const bool negative = digits.starts_with('-');
    if (negative || digits.starts_with('+'))
        digits.remove_prefix(1);
    const bool hex = digits.starts_with("0x") || digits.starts_with("0X");
    if (hex)
        digits.remove_prefix(2);
    constexpr __int128 kLimit = static_cast<__int128>(1) << 64;
    __int128 magnitude = 0;
    for (const char c : digits) {
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        magnitude = std::min(magnitude * (hex ? 16 : 10) + digit, kLimit);
    }
    const __int128 value = negative ? -magnitude : magnitude;
    const bool fits = value >= std::numeric_limits<std::int64_t>::min() &&
                      value <= std::numeric_limits<std::int64_t>::max();
    if (fits != parsed.has_value() || (parsed && *parsed != value))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    args.push_back(current);
    for (const std::string& arg : args)
        check_integer(arg);
    for (const bool leading_only : {true, false}) {
        auto left = args;
        try {
            (void)platform::take_launch_options(left, leading_only);
        } catch (const platform::LaunchError&) {
        }
    }
    return 0;
}
