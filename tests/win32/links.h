// Links for the tests of the real backend. Under Wine a link is a symbolic link of the host's
// file system: Wine cannot make junctions, but shows such a link as one.
#pragma once

#include <windows.h>
#include <winioctl.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/win32_support.h"

namespace pellucor::contract {

inline bool is_link(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Wine's own kernel32 names the host's path of a Windows path.
using UnixNameFn = char*(CDECL*)(const wchar_t*);
UnixNameFn wine_unix_name() {
    const FARPROC proc =
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    return reinterpret_cast<UnixNameFn>(reinterpret_cast<void (*)()>(proc));
}

std::wstring host_path(UnixNameFn unix_name, const std::wstring& path) {
    char* name = unix_name(path.c_str());
    if (name == nullptr)
        return {};
    std::wstring wide = platform::win32::to_wide(name);
    HeapFree(GetProcessHeap(), 0, name);
    return wide;
}

// Runs a program of the host system (Wine starts those too) and waits for it to end.
inline void run_host_program(const std::wstring& program, const std::wstring& arguments) {
    std::wstring command = L"Z:\\bin\\" + program + L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW((L"Z:\\bin\\" + program).c_str(), command.data(), nullptr, nullptr, FALSE,
                        0, nullptr, nullptr, &startup, &process)) {
        return;
    }
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

inline bool make_host_link(UnixNameFn unix_name, const std::wstring& link,
                           const std::wstring& target) {
    const std::size_t slash = link.find_last_of(L'\\');
    run_host_program(L"ln", L"-s \"" + host_path(unix_name, target) + L"\" \"" +
                                host_path(unix_name, link.substr(0, slash)) + L"/" +
                                link.substr(slash + 1) + L"\"");
    // The host's program may return before Wine sees the new entry.
    for (int i = 0; i < 200 && GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// On Windows: a junction, as a standard user can make one in a folder of their own.
inline bool make_junction(const std::wstring& link, const std::wstring& target) {
    if (!CreateDirectoryW(link.c_str(), nullptr))
        return false;
    platform::win32::UniqueHandle folder(
        CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (folder.get() == INVALID_HANDLE_VALUE)
        return false;
    const std::wstring substitute = L"\\??\\" + target;
    const auto substitute_bytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    const auto print_bytes = static_cast<WORD>(target.size() * sizeof(wchar_t));
    // Mount-point reparse data: tag, lengths, then both names, each ending in a null.
    std::vector<BYTE> data(16 + substitute_bytes + 2 + print_bytes + 2, 0);
    auto put = [&](std::size_t at, WORD value) { std::memcpy(&data[at], &value, sizeof value); };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(data.data(), &tag, sizeof tag);
    put(4, static_cast<WORD>(data.size() - 8));
    put(8, 0);
    put(10, substitute_bytes);
    put(12, static_cast<WORD>(substitute_bytes + 2));
    put(14, print_bytes);
    std::memcpy(&data[16], substitute.c_str(), substitute_bytes);
    std::memcpy(&data[16 + substitute_bytes + 2], target.c_str(), print_bytes);
    DWORD returned = 0;
    return DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, data.data(),
                           static_cast<DWORD>(data.size()), nullptr, 0, &returned, nullptr) != 0;
}

inline bool make_folder_link(const std::wstring& link, const std::wstring& target) {
    if (const UnixNameFn unix_name = wine_unix_name())
        return make_host_link(unix_name, link, target) && is_link(link);
    return make_junction(link, target);
}

// A link to a file: a host link under Wine (which shows it as the file it points at), a
// symbolic link on Windows.
inline bool make_file_link(const std::wstring& link, const std::wstring& target) {
    if (const UnixNameFn unix_name = wine_unix_name())
        return make_host_link(unix_name, link, target);
    return CreateSymbolicLinkW(link.c_str(), target.c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
}

// Removes the link itself (Wine would reach through a host link to its target).
// A real folder at the name stays.
inline void remove_link_itself(const std::wstring& link) {
    const DWORD attributes = GetFileAttributesW(link.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
            FILE_ATTRIBUTE_DIRECTORY)
        return;
    if (const UnixNameFn unix_name = wine_unix_name())
        run_host_program(L"rm", L"-f \"" + host_path(unix_name, link) + L"\"");
    else if (is_link(link) && !RemoveDirectoryW(link.c_str()))
        DeleteFileW(link.c_str());
}

}  // namespace pellucor::contract
