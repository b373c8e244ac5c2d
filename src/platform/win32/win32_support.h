// Small pieces every Win32 facility shares: UTF-8 / UTF-16 conversion at the API boundary,
// Windows error numbers turned into SysError with the system's text, and an owned handle.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/result.h"

namespace pellucor::platform::win32 {

std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

// A FILETIME as one count of 100-nanosecond ticks.
inline std::uint64_t filetime_ticks(const FILETIME& t) {
    return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
}

// The error with the system's message for `code` in the user's language.
SysError sys_error(DWORD code);
// The calling thread's last error (GetLastError) as a SysError.
SysError last_error();
// A failed HRESULT: Win32 errors keep their number, other results are passed on as they are.
SysError hresult_error(HRESULT result);

// Status for an API call that reports failure by a false return and GetLastError.
Status check(BOOL succeeded);
// Status for an API call that returns a Win32 error number (registry functions).
Status check_code(LSTATUS code);

// A kernel handle closed on destruction.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    HANDLE get() const { return handle_; }
    HANDLE* out() {
        reset();
        return &handle_;
    }
    void reset(HANDLE handle = nullptr);

private:
    HANDLE handle_ = nullptr;
};

}  // namespace pellucor::platform::win32
