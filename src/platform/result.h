// Failures at the platform seam are values: a Windows error number with the system's text for it.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace pellucor::platform {

// Windows error numbers the program and the sandbox name explicitly.
namespace win_error {
inline constexpr int success = 0;
inline constexpr int file_not_found = 2;
inline constexpr int path_not_found = 3;
inline constexpr int access_denied = 5;
inline constexpr int invalid_handle = 6;
inline constexpr int not_ready = 21;
inline constexpr int write_fault = 29;
inline constexpr int sharing_violation = 32;
inline constexpr int not_supported = 50;
inline constexpr int file_exists = 80;
inline constexpr int invalid_parameter = 87;
inline constexpr int dir_not_empty = 145;
inline constexpr int already_exists = 183;
inline constexpr int more_data = 234;
inline constexpr int no_more_items = 259;
inline constexpr int bad_registry_file = 1009;  // ERROR_BADDB: a damaged hive file
inline constexpr int key_deleted = 1018;
inline constexpr int service_does_not_exist = 1060;
inline constexpr int service_not_active = 1062;
inline constexpr int privilege_not_held = 1314;
inline constexpr int timeout = 1460;
}  // namespace win_error

struct SysError {
    int code = 0;
    std::string text;  // the system's message for `code`, in the user's language
};

// A value or a SysError; the small subset of std::expected the seam needs.
template <class T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(SysError error) : state_(std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() {
        assert(ok());
        return std::get<0>(state_);
    }
    const T& value() const {
        assert(ok());
        return std::get<0>(state_);
    }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const SysError& error() const {
        assert(!ok());
        return std::get<1>(state_);
    }

private:
    std::variant<T, SysError> state_;
};

struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() {
    return Unit{};
}

}  // namespace pellucor::platform
