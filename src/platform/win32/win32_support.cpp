/*
 * Carries text and errors across the Win32 boundary. The error helpers all end in sys_error(),
 * which pairs the number with the system's text, trimmed and converted to UTF-8.
 * UniqueHandle::reset() is the one place where an owned handle is closed.
 */
#include "platform/win32/win32_support.h"

#include <climits>

namespace pellucor::platform::win32 {

namespace {

// Converts in one call when the size fits an int, which every text at the seam does.
int checked_length(std::size_t size) {
    return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD length =
        FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // For a code the system has no text for, buffer stays null and length is 0, which gives an
    // empty message.
    std::wstring text(buffer != nullptr ? buffer : L"", length);
    LocalFree(buffer);
    // System messages end in a line break (and sometimes a blank) that callers do not want.
    const std::size_t end = text.find_last_not_of(L" \t\r\n");
    // "Access is denied.\r\n" has its last kept character at 16, so erasing starts at 17. Text
    // that is all blanks is cleared.
    text.erase(end == std::wstring::npos ? 0 : end + 1);
    return to_utf8(text);
}

}  // namespace

std::wstring to_wide(std::string_view utf8) {
    // MultiByteToWideChar fails on a size of zero, so empty text returns early.
    if (utf8.empty())
        return {};
    const int size = checked_length(utf8.size());
    // The first call only measures. The size is passed explicitly, so no terminator is counted.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string to_utf8(std::wstring_view wide) {
    if (wide.empty())
        return {};
    const int size = checked_length(wide.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

SysError sys_error(DWORD code) {
    return {static_cast<int>(code), system_message(code)};
}

SysError last_error() {
    return sys_error(GetLastError());
}

SysError hresult_error(HRESULT result) {
    // 0x80070005 has the Win32 facility and becomes error 5.
    if (HRESULT_FACILITY(result) == FACILITY_WIN32)
        return sys_error(HRESULT_CODE(result));
    return sys_error(static_cast<DWORD>(result));
}

Status check(BOOL succeeded) {
    if (!succeeded)
        return last_error();
    return ok_status();
}

Status check_code(LSTATUS code) {
    if (code != ERROR_SUCCESS)
        return sys_error(static_cast<DWORD>(code));
    return ok_status();
}

void UniqueHandle::reset(HANDLE handle) {
    // Null and INVALID_HANDLE_VALUE both count as holding nothing, since CreateFileW reports
    // failure with the latter.
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE)
        CloseHandle(handle_);
    handle_ = handle;
}

}  // namespace pellucor::platform::win32
