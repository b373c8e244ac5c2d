// pellucor-cli: runs one engine command and prints one JSON object.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace pellucor::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// `args` are the arguments after the program name. Returns the process exit status: 0 when
// the printed "ok" is true, 1 when it is false, 2 for a usage error.
int run_cli(std::vector<std::string> args, std::ostream& out, std::ostream& err);

}  // namespace pellucor::cli
