#include "platform/program_start.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, whose types they use.
#include <delayimp.h>
#include <shellapi.h>

#include "platform/win32/win32_support.h"

namespace {

// The delay-load helper asks here before it loads a DLL the program names at link time (see the
// link settings of the platform): System32 only, even for a call made before main.
FARPROC WINAPI load_delayed_dll_from_system32(unsigned notification, PDelayLoadInfo info) {
    if (notification != dliNotePreLoadLibrary)
        return nullptr;
    return reinterpret_cast<FARPROC>(
        LoadLibraryExA(info->szDll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
}

}  // namespace

extern "C" {
PfnDliHook __pfnDliNotifyHook2 = load_delayed_dll_from_system32;
}
#endif

namespace pellucor::platform {

namespace {

// The arguments after the program's name as the C library read them.
std::vector<std::string> c_library_arguments(int argc, char** argv) {
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

}  // namespace

#ifdef _WIN32

void restrict_dll_search(DllSearch search) {
    SetDefaultDllDirectories(search == DllSearch::system32
                                 ? LOAD_LIBRARY_SEARCH_SYSTEM32
                                 : LOAD_LIBRARY_SEARCH_SYSTEM32 |
                                       LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    SetDllDirectoryW(L"");  // and the current folder is out of the search as well
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)  // out of memory: the C library's reading is all there is
        return c_library_arguments(argc, argv);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i)
        args.push_back(win32::to_utf8(wide[i]));
    LocalFree(wide);
    return args;
}

#else

void restrict_dll_search(DllSearch) {}

std::vector<std::string> program_arguments(int argc, char** argv) {
    return c_library_arguments(argc, argv);
}

#endif

}  // namespace pellucor::platform
