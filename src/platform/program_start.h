// What each of the Windows programs does first in main: DLLs from System32 (and nowhere a user
// may plant one), and the arguments as the user typed them (UTF-16 on Windows), in UTF-8 for the
// rest of the program.
#pragma once

#include <string>
#include <vector>

namespace pellucor::platform {

// Where the process looks, from now on, for a DLL it loads by name (Windows; elsewhere there is
// nothing to do). Never in the current folder or along PATH. The system DLLs the programs name
// at link time and load delayed come from System32 alone in either case, so a copy planted
// beside a program is never loaded.
enum class DllSearch {
    system32,  // pellucor-cli, which 保持优化 runs as SYSTEM
    // The GUI programs: also their own folder, which holds Qt and the C++ runtime that Qt's
    // plug-ins import (the folder their load-time imports come from in any case).
    system32_and_program_folder,
};
void restrict_dll_search(DllSearch search);

// The program's arguments after its name, in UTF-8. Windows: from the UTF-16 command line
// (GetCommandLineW split by CommandLineToArgvW), so text outside the ANSI code page survives;
// elsewhere `argv` as it is.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace pellucor::platform
