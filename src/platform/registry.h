// The Windows registry, as the engine sees it: keys opened by handle, values with their kind.
// Used by the tweak primitives, the priority presets, latency tweaks, settings catalogues,
// the registry scan, the cleanup engine and the system information readers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace pellucor::platform {

enum class Hive { classes_root, current_user, local_machine, users, current_config };

enum class RegType { none, sz, expand_sz, binary, dword, multi_sz, qword };

// What a key is opened for. `maximum_allowed` opens with whatever the caller's rights permit,
// so a failure shows only when a value is set.
enum class RegAccess { read, set_value, read_write, all, maximum_allowed };

// Which registry view a key lives in. The program is 64-bit; `native` is the 64-bit view.
enum class RegView { native, wow64_32 };

struct RegValue {
    RegType type = RegType::none;
    std::string text;                  // sz, expand_sz
    std::uint64_t number = 0;          // dword, qword
    std::vector<std::string> strings;  // multi_sz
    std::string bytes;                 // binary and none: raw data

    static RegValue sz(std::string s) { return {RegType::sz, std::move(s), 0, {}, {}}; }
    static RegValue dword(std::uint32_t n) { return {RegType::dword, {}, n, {}, {}}; }
    bool operator==(const RegValue&) const = default;
};

struct NamedRegValue {
    std::string name;
    RegValue value;
};

// An open key. Closing is the destructor's job.
class RegKey {
public:
    virtual ~RegKey() = default;

    // Error 2 when the value does not exist.
    virtual Result<RegValue> query_value(const std::string& name) = 0;
    // Index order is the registry's own; error 259 past the last value or subkey.
    virtual Result<NamedRegValue> enum_value(std::uint32_t index) = 0;
    virtual Result<std::string> enum_subkey(std::uint32_t index) = 0;
    // Creates the value or replaces it, whatever its old kind.
    virtual Status set_value(const std::string& name, const RegValue& value) = 0;
    virtual Status delete_value(const std::string& name) = 0;
    // Deletes a direct subkey that has no subkeys of its own (error 5 otherwise, as Windows).
    virtual Status delete_subkey(const std::string& name) = 0;
};

class Registry {
public:
    virtual ~Registry() = default;

    // Opens an existing key (error 2 when it is missing). An empty subkey names the hive.
    virtual Result<std::unique_ptr<RegKey>> open_key(Hive hive, const std::string& subkey,
                                                     RegAccess access,
                                                     RegView view = RegView::native) = 0;
    // Opens the key, creating it and every missing parent first.
    virtual Result<std::unique_ptr<RegKey>> create_key(Hive hive, const std::string& subkey,
                                                       RegAccess access,
                                                       RegView view = RegView::native) = 0;

    // Another user's hive: loads the hive file `file` (a Windows path, "C:\\Users\\x\\NTUSER.DAT")
    // as HKEY_USERS\<mount_name>, and unloads it again. Needs administrator rights (the backup
    // and restore privileges); a file another program holds (a profile that is logged on) fails
    // with error 32, a damaged one with 1009, a missing one with 2.
    virtual Status load_hive(const std::string& mount_name, const std::string& file) = 0;
    virtual Status unload_hive(const std::string& mount_name) = 0;
};

const char* reg_type_name(RegType type);  // "REG_DWORD", ...
std::optional<RegType> reg_type_from_name(const std::string& name);
const char* hive_short_name(Hive hive);  // "HKLM", ...

}  // namespace pellucor::platform
