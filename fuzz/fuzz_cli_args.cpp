// pellucor-cli's argument reading: the launch options before the command and the integers
// the user types. Arguments are the input split at NUL bytes.
#include "cli/cli_context.h"
#include "fuzz/fuzz_support.h"
#include "platform/launch.h"

using namespace pellucor;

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
        (void)cli::parse_integer(arg);
    for (const bool leading_only : {true, false}) {
        auto left = args;
        try {
            (void)platform::take_launch_options(left, leading_only);
        } catch (const platform::LaunchError&) {
        }
    }
    return 0;
}
