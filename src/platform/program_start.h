// What each of the Windows programs does first in main: DLLs from System32 only, and the
// arguments as the user typed them (UTF-16 on Windows), in UTF-8 for the rest of the program.
#pragma once

#include <string>
#include <vector>

namespace pellucor::platform {

// Windows: from now on the process loads DLLs, also the delay-loaded ones it names at link time,
// from System32 alone, never from its own folder, the current folder or PATH, so a DLL planted
// beside the program is never loaded. Elsewhere nothing is to do.
void load_dlls_from_system32_only();

// The program's arguments after its name, in UTF-8. Windows: from the UTF-16 command line
// (GetCommandLineW split by CommandLineToArgvW), so text outside the ANSI code page survives;
// elsewhere `argv` as it is.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace pellucor::platform
