// The registry through the Win32 registry API. Names and text data are UTF-16 at the API.
#include <windows.h>

#include <array>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/win32/facilities.h"
#include "platform/win32/win32_support.h"

namespace pellucor::platform::win32 {

namespace {

// Longest value name the registry allows, plus its terminator; key names are shorter still.
constexpr DWORD kMaxNameChars = 16384;

HKEY hive_handle(Hive hive) {
    switch (hive) {
        case Hive::classes_root:
            return HKEY_CLASSES_ROOT;
        case Hive::current_user:
            return HKEY_CURRENT_USER;
        case Hive::local_machine:
            return HKEY_LOCAL_MACHINE;
        case Hive::users:
            return HKEY_USERS;
        case Hive::current_config:
            return HKEY_CURRENT_CONFIG;
    }
    return HKEY_LOCAL_MACHINE;
}

REGSAM access_mask(RegAccess access) {
    switch (access) {
        case RegAccess::read:
            return KEY_READ;
        case RegAccess::set_value:
            return KEY_SET_VALUE;
        case RegAccess::read_write:
            return KEY_READ | KEY_WRITE;
        case RegAccess::all:
            return KEY_ALL_ACCESS;
        case RegAccess::maximum_allowed:
            return MAXIMUM_ALLOWED;
    }
    return KEY_READ;
}

REGSAM view_flag(RegView view) {
    return view == RegView::wow64_32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
}

constexpr std::array<std::pair<RegType, DWORD>, 7> kKinds{{
    {RegType::none, REG_NONE},
    {RegType::sz, REG_SZ},
    {RegType::expand_sz, REG_EXPAND_SZ},
    {RegType::binary, REG_BINARY},
    {RegType::dword, REG_DWORD},
    {RegType::multi_sz, REG_MULTI_SZ},
    {RegType::qword, REG_QWORD},
}};

// Kinds the seam does not name (big-endian DWORD, resource lists, ...) read as `none`, with
// their raw data.
RegType type_of(DWORD kind) {
    for (const auto& [type, code] : kKinds) {
        if (code == kind)
            return type;
    }
    return RegType::none;
}

DWORD kind_of(RegType type) {
    for (const auto& [t, code] : kKinds) {
        if (t == type)
            return code;
    }
    return REG_NONE;
}

std::wstring_view wide_view(const std::string& data) {
    return {reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t)};
}

// A stored string usually, but not always, ends in its terminator; the text ends before it.
std::string text_of(const std::string& data) {
    std::wstring_view wide = wide_view(data);
    wide = wide.substr(0, wide.find(L'\0'));
    return to_utf8(wide);
}

// A multi-string is a list of terminated strings closed by an empty one.
std::vector<std::string> strings_of(const std::string& data) {
    std::vector<std::string> strings;
    std::wstring_view rest = wide_view(data);
    while (!rest.empty() && rest.front() != L'\0') {
        const std::size_t end = std::min(rest.find(L'\0'), rest.size());
        strings.push_back(to_utf8(rest.substr(0, end)));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return strings;
}

std::uint64_t number_of(const std::string& data, std::size_t width) {
    std::uint64_t number = 0;
    std::memcpy(&number, data.data(), std::min(width, data.size()));
    return number;
}

RegValue decode(DWORD kind, std::string data) {
    RegValue value;
    value.type = type_of(kind);
    switch (value.type) {
        case RegType::sz:
        case RegType::expand_sz:
            value.text = text_of(data);
            break;
        case RegType::multi_sz:
            value.strings = strings_of(data);
            break;
        case RegType::dword:
            value.number = number_of(data, 4);
            break;
        case RegType::qword:
            value.number = number_of(data, 8);
            break;
        case RegType::binary:
        case RegType::none:
            value.bytes = std::move(data);
            break;
    }
    return value;
}

void append_wide(std::string& data, const std::string& text) {
    const std::wstring wide = to_wide(text);
    data.append(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * sizeof(wchar_t));
}

std::string encode(const RegValue& value) {
    std::string data;
    switch (value.type) {
        case RegType::sz:
        case RegType::expand_sz:
            append_wide(data, value.text);
            break;
        case RegType::multi_sz:
            for (const std::string& s : value.strings)
                append_wide(data, s);
            append_wide(data, {});
            break;
        case RegType::dword: {
            const auto number = static_cast<std::uint32_t>(value.number);
            data.assign(reinterpret_cast<const char*>(&number), sizeof number);
            break;
        }
        case RegType::qword:
            data.assign(reinterpret_cast<const char*>(&value.number), sizeof value.number);
            break;
        case RegType::binary:
        case RegType::none:
            data = value.bytes;
            break;
    }
    return data;
}

class Win32RegKey final : public RegKey {
public:
    Win32RegKey(HKEY key, REGSAM view) : key_(key), view_(view) {}
    ~Win32RegKey() override { RegCloseKey(key_); }
    Win32RegKey(const Win32RegKey&) = delete;
    Win32RegKey& operator=(const Win32RegKey&) = delete;

    Result<RegValue> query_value(const std::string& name) override {
        const std::wstring wide_name = to_wide(name);
        std::string data;
        DWORD kind = REG_NONE;
        LSTATUS status = ERROR_MORE_DATA;
        // The value may grow between asking for its size and reading it; ask again then.
        while (status == ERROR_MORE_DATA) {
            DWORD size = 0;
            status = RegQueryValueExW(key_, wide_name.c_str(), nullptr, &kind, nullptr, &size);
            if (status != ERROR_SUCCESS)
                break;
            data.resize(size);
            status = RegQueryValueExW(key_, wide_name.c_str(), nullptr, &kind,
                                      reinterpret_cast<BYTE*>(data.data()), &size);
            data.resize(size);
        }
        if (status != ERROR_SUCCESS)
            return sys_error(static_cast<DWORD>(status));
        return decode(kind, std::move(data));
    }

    Result<NamedRegValue> enum_value(std::uint32_t index) override {
        std::wstring name(kMaxNameChars, L'\0');
        DWORD length = kMaxNameChars;
        const LSTATUS status =
            RegEnumValueW(key_, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS)
            return sys_error(static_cast<DWORD>(status));
        name.resize(length);
        NamedRegValue entry{to_utf8(name), {}};
        Result<RegValue> value = query_value(entry.name);
        if (!value)
            return value.error();
        entry.value = std::move(*value);
        return entry;
    }

    Result<std::string> enum_subkey(std::uint32_t index) override {
        std::wstring name(kMaxNameChars, L'\0');
        DWORD length = kMaxNameChars;
        const LSTATUS status =
            RegEnumKeyExW(key_, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS)
            return sys_error(static_cast<DWORD>(status));
        name.resize(length);
        return to_utf8(name);
    }

    Status set_value(const std::string& name, const RegValue& value) override {
        const std::string data = encode(value);
        return check_code(RegSetValueExW(key_, to_wide(name).c_str(), 0, kind_of(value.type),
                                         reinterpret_cast<const BYTE*>(data.data()),
                                         static_cast<DWORD>(data.size())));
    }

    Status delete_value(const std::string& name) override {
        return check_code(RegDeleteValueW(key_, to_wide(name).c_str()));
    }

    Status delete_subkey(const std::string& name) override {
        return check_code(RegDeleteKeyExW(key_, to_wide(name).c_str(), view_, 0));
    }

private:
    HKEY key_;
    REGSAM view_;
};

// Loading and unloading hives needs the backup and restore privileges, which an administrator's
// token holds but does not enable by default. They are enabled for one load or unload and
// disabled again as soon as it returns, so the process never goes on holding them (a file it
// deleted while they were on would be deleted whatever its permissions).
// ERROR_PRIVILEGE_NOT_HELD when the token lacks one.
class HivePrivilegeWindow {
public:
    HivePrivilegeWindow() {
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY,
                              token_.out())) {
            status_ = last_error();
            return;
        }
        for (const wchar_t* privilege : {L"SeBackupPrivilege", L"SeRestorePrivilege"}) {
            if (status_ = set(privilege, SE_PRIVILEGE_ENABLED); !status_)
                return;
        }
    }
    // Each privilege goes back to the state it had, so a caller that held one keeps it.
    ~HivePrivilegeWindow() {
        for (const auto& [luid, before] : enabled_)
            adjust(luid, before);
    }
    HivePrivilegeWindow(const HivePrivilegeWindow&) = delete;
    HivePrivilegeWindow& operator=(const HivePrivilegeWindow&) = delete;

    const Status& status() const { return status_; }

private:
    Status set(const wchar_t* privilege, DWORD attributes) {
        LUID luid{};
        if (!LookupPrivilegeValueW(nullptr, privilege, &luid))
            return last_error();
        const std::optional<DWORD> before = adjust(luid, attributes);
        if (!before)
            return last_error();
        // The call succeeds without the privilege and says so only through the last error.
        if (GetLastError() == ERROR_NOT_ALL_ASSIGNED)
            return sys_error(ERROR_PRIVILEGE_NOT_HELD);
        enabled_.emplace_back(luid, *before);
        return ok_status();
    }

    // The privilege's attributes before the change (0: it was off), or nothing when it failed.
    std::optional<DWORD> adjust(const LUID& luid, DWORD attributes) {
        TOKEN_PRIVILEGES wanted{};
        wanted.PrivilegeCount = 1;
        wanted.Privileges[0].Luid = luid;
        wanted.Privileges[0].Attributes = attributes;
        TOKEN_PRIVILEGES previous{};
        DWORD size = sizeof(previous);
        if (!AdjustTokenPrivileges(token_.get(), FALSE, &wanted, sizeof(previous), &previous,
                                   &size))
            return std::nullopt;
        // An unchanged privilege is not listed in the previous state.
        return previous.PrivilegeCount == 0
                   ? attributes
                   : previous.Privileges[0].Attributes & SE_PRIVILEGE_ENABLED;
    }

    UniqueHandle token_;
    Status status_ = ok_status();
    std::vector<std::pair<LUID, DWORD>> enabled_;
};

class Win32Registry final : public Registry {
public:
    Result<std::unique_ptr<RegKey>> open_key(Hive hive, const std::string& subkey, RegAccess access,
                                             RegView view) override {
        HKEY key = nullptr;
        const LSTATUS status = RegOpenKeyExW(hive_handle(hive), to_wide(subkey).c_str(), 0,
                                             access_mask(access) | view_flag(view), &key);
        return wrap(status, key, view);
    }

    Result<std::unique_ptr<RegKey>> create_key(Hive hive, const std::string& subkey,
                                               RegAccess access, RegView view) override {
        HKEY key = nullptr;
        const LSTATUS status = RegCreateKeyExW(
            hive_handle(hive), to_wide(subkey).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
            access_mask(access) | view_flag(view), nullptr, &key, nullptr);
        return wrap(status, key, view);
    }

    Status load_hive(const std::string& mount_name, const std::string& file) override {
        const HivePrivilegeWindow privileges;
        if (!privileges.status())
            return privileges.status();
        return check_code(
            RegLoadKeyW(HKEY_USERS, to_wide(mount_name).c_str(), to_wide(file).c_str()));
    }

    Status unload_hive(const std::string& mount_name) override {
        const HivePrivilegeWindow privileges;
        if (!privileges.status())
            return privileges.status();
        return check_code(RegUnLoadKeyW(HKEY_USERS, to_wide(mount_name).c_str()));
    }

private:
    static Result<std::unique_ptr<RegKey>> wrap(LSTATUS status, HKEY key, RegView view) {
        if (status != ERROR_SUCCESS)
            return sys_error(static_cast<DWORD>(status));
        return std::unique_ptr<RegKey>(std::make_unique<Win32RegKey>(key, view_flag(view)));
    }
};

}  // namespace

std::unique_ptr<Registry> make_registry() {
    return std::make_unique<Win32Registry>();
}

}  // namespace pellucor::platform::win32
