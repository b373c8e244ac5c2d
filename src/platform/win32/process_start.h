// Starting a child process from an argument list, shared by Commands and Shell.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/result.h"
#include "platform/win32/win32_support.h"

namespace pellucor::platform::win32 {

struct Child {
    UniqueHandle process;
    UniqueHandle thread;
};

struct StartRequest {
    DWORD flags = 0;
    std::wstring working_folder;  // empty: the caller's
    // Handles the child inherits as its standard streams; none when empty.
    STARTUPINFOEXW* startup = nullptr;
};

// Starts argv[0] (found by the system's executable search) with the rest as arguments, joined
// into one command line by the standard quoting rules.
Result<Child> start_process(const std::vector<std::string>& argv, const StartRequest& request);

}  // namespace pellucor::platform::win32
