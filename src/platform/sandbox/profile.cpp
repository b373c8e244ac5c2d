/*
 * Turns a sandbox profile or a saved state file from JSON into a simulated machine, and a machine
 * back into JSON. Text goes through parse_profile_text, then profile_from_json sends each
 * top-level section to a reader or a checker. Sections with a model of their own fill
 * MachineState; the others are checked and kept verbatim in its extras. A Reader carries the
 * source's name along and throws ProfileError at the first bad value, so no half-read profile is
 * returned. machine_to_json writes what profile_from_json takes with `state_file` set, so the two
 * have to change together.
 */
#include "platform/sandbox/profile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "platform/reg_value_json.h"
#include "platform/sandbox/profile_time.h"

namespace pellucor::sandbox {

using json = nlohmann::ordered_json;
using platform::Hive;
using platform::NamedRegValue;
using platform::RegType;
using platform::RegValue;

namespace {

// read_services stores the text unchanged after finding it here, so these are the values
// ServiceState::start can get from a file.
constexpr std::array<const char*, 6> kStartTypes = {"boot",         "system", "auto",
                                                    "delayed-auto", "demand", "disabled"};

// Walks a document and says where it broke: `registry["HKLM\\X"]["Y"].type`.
class Reader {
public:
    explicit Reader(std::string source) : source_(std::move(source)) {}

    // Because it never returns, callers may use a value right after the check that guards it.
    // `where` is the value's path inside the document and `what` the complaint.
    [[noreturn]] void fail(const std::string& where, const std::string& what) const {
        throw ProfileError("沙盒配置 " + source_ + " 有误：" + where + "：" + what);
    }

    // Hands back the same value it was given, which lets the typed helpers below check and read in
    // one expression.
    const json& expect(const json& value, json::value_t type, const std::string& where,
                       const char* type_name) const {
        const bool matches = value.type() == type ||
                             (type == json::value_t::number_integer && value.is_number_integer());
        if (!matches)
            fail(where, std::string("应为") + type_name);
        return value;
    }
    const json& object(const json& v, const std::string& where) const {
        return expect(v, json::value_t::object, where, "对象");
    }
    const json& array(const json& v, const std::string& where) const {
        return expect(v, json::value_t::array, where, "数组");
    }
    std::string text(const json& v, const std::string& where) const {
        return expect(v, json::value_t::string, where, "文本").get<std::string>();
    }
    bool flag(const json& v, const std::string& where) const {
        return expect(v, json::value_t::boolean, where, "true 或 false").get<bool>();
    }
    std::uint64_t unsigned_number(const json& v, const std::string& where,
                                  std::uint64_t max) const {
        // nlohmann stores a parsed integer without a minus sign as unsigned and one with it as
        // signed, so both forms are read. Taking the unsigned form as int64 would turn values
        // above 2^63 - 1 negative. A number written with a fraction, even 1.0, is refused.
        if (!v.is_number_integer())
            fail(where, "应为非负整数");
        if (v.is_number_unsigned()) {
            const auto n = v.get<std::uint64_t>();
            if (n > max)
                fail(where, "数值超出范围");
            return n;
        }
        const auto n = v.get<std::int64_t>();
        if (n < 0)
            fail(where, "应为非负整数");
        if (static_cast<std::uint64_t>(n) > max)
            fail(where, "数值超出范围");
        return static_cast<std::uint64_t>(n);
    }
    double non_negative(const json& v, const std::string& where) const {
        // is_number is asked first because get<double> on a text would throw the library's own
        // exception, not a ProfileError that names the place.
        if (!v.is_number() || v.get<double>() < 0)
            fail(where, "应为非负数");
        return v.get<double>();
    }
    // Calls `visit` for each element of an array with its place ("where[i]").
    void each(const json& list, const std::string& where,
              const std::function<void(const json&, const std::string&)>& visit) const {
        // The list is checked once before any visit, so a wrong type is reported at the list and
        // not at an element.
        const json& items = array(list, where);
        for (std::size_t i = 0; i < items.size(); ++i)
            visit(items[i], where + "[" + std::to_string(i) + "]");
    }
    // members refuses unknown keys but does not notice absent ones; a key that has to be there
    // needs this call as well.
    void require(const json& obj, const std::string& where, const char* key) const {
        if (!obj.contains(key))
            fail(where, std::string("缺少 ") + key);
    }
    int integer(const json& v, const std::string& where) const {
        if (!v.is_number_integer())
            fail(where, "应为整数");
        // Checked before it is narrowed: 2^32 + 60 is no 60.
        const bool fits = v.is_number_unsigned()
                              ? v.get<std::uint64_t>() <= std::numeric_limits<int>::max()
                              : v.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                    v.get<std::int64_t>() <= std::numeric_limits<int>::max();
        if (!fits)
            fail(where, "数值超出范围");
        return v.get<int>();
    }

    // Visits an object's members, rejecting keys that are not in `allowed`.
    void members(const json& obj, const std::string& where,
                 std::initializer_list<const char*> allowed,
                 const std::function<void(const std::string&, const json&)>& visit) const {
        // object() runs before the loop, so a text or a list in place of the object is reported at
        // `where`. Members arrive in document order, so a rule that spans several of them has to
        // wait until the whole walk is done.
        for (const auto& [key, value] : object(obj, where).items()) {
            const std::string& name = key;  // clang 14 cannot capture a structured binding
            const bool known = std::any_of(allowed.begin(), allowed.end(),
                                           [&](const char* k) { return name == k; });
            if (!known)
                fail(where + "." + key, "未知的配置项");
            visit(key, value);
        }
    }

private:
    std::string source_;
};

// Builds the key part of the paths that Reader::fail prints; the key goes in exactly as the
// document's reader delivered it.
std::string quoted(const std::string& key) {
    return "[\"" + key + "\"]";
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    // tolower is undefined for negative values other than EOF, and bytes of UTF-8 text can be
    // negative as char, hence the cast to unsigned char.
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower >= 'a' && lower <= 'f')
        return lower - 'a' + 10;
    return -1;
}

// Gathers the digits first and pairs them afterwards, so separators may stand anywhere: `0a 1f,FF`
// becomes 0a1fFF and then the bytes 10, 31 and 255. An empty text gives no bytes.
std::string bytes_from_hex(const Reader& r, const std::string& hex, const std::string& where) {
    std::string digits;
    for (char c : hex) {
        if (c == ' ' || c == ',')
            continue;
        if (hex_digit(c) < 0)
            r.fail(where, "应为十六进制字节");
        digits += c;
    }
    // With an odd count the loop below would pair the last digit with the string's terminator.
    if (digits.size() % 2 != 0)
        r.fail(where, "十六进制位数应为偶数");
    std::string bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        bytes += static_cast<char>(hex_digit(digits[i]) * 16 + hex_digit(digits[i + 1]));
    }
    return bytes;
}

// Takes back what platform::reg_value_json writes: `type` chooses the field of RegValue that
// `data` fills, and the other fields keep their defaults, which matters because RegValue compares
// all of them. Texts, lists and bytes may leave `data` out and are then empty; a number has to be
// given, since null is no integer.
RegValue read_reg_value(const Reader& r, const json& entry, const std::string& where) {
    r.object(entry, where);
    if (!entry.contains("type"))
        r.fail(where, "缺少 type");
    const std::string type_name = r.text(entry["type"], where + ".type");
    const auto type = platform::reg_type_from_name(type_name);
    if (!type)
        r.fail(where + ".type", "未知的注册表类型 " + type_name);
    for (const auto& [key, unused] : entry.items()) {
        if (key != "type" && key != "data")
            r.fail(where + "." + key, "未知的配置项");
    }
    // operator[] on a const object requires the key to exist, hence the contains test. A missing
    // `data` becomes null and is treated like a written one.
    const json data = entry.contains("data") ? entry["data"] : json();
    const std::string data_where = where + ".data";
    RegValue value;
    value.type = *type;
    switch (*type) {
        case RegType::sz:
        case RegType::expand_sz:
            value.text = data.is_null() ? "" : r.text(data, data_where);
            break;
        case RegType::dword:
            // A REG_DWORD holds 32 bits: 4294967295 is taken and 4294967296 refused.
            value.number = r.unsigned_number(data, data_where, 0xFFFFFFFFull);
            break;
        case RegType::qword:
            value.number = r.unsigned_number(data, data_where, UINT64_MAX);
            break;
        case RegType::multi_sz:
            if (!data.is_null()) {
                for (std::size_t i = 0; i < r.array(data, data_where).size(); ++i) {
                    value.strings.push_back(
                        r.text(data[i], data_where + "[" + std::to_string(i) + "]"));
                }
            }
            break;
        case RegType::binary:
        case RegType::none:
            value.bytes =
                data.is_null() ? "" : bytes_from_hex(r, r.text(data, data_where), data_where);
            break;
    }
    return value;
}

// Creates each missing key along the path, in the spelling of whichever mention comes first. The
// reference holds only until a key is added beside the node or beside one of its parents, so use
// it before creating others there.
RegNode& node_at(MachineState& machine, const RegPath& path) {
    RegNode* node = &machine.hive(path.hive);
    for (const std::string& part : path.parts)
        node = &node->child_or_create(part);
    return *node;
}

// A key's values as a profile writes them: value name -> {"type", "data"}.
void read_key_values(const Reader& r, const json& values, const std::string& where, RegNode& node) {
    for (const auto& [value_name, entry] : r.object(values, where).items()) {
        RegValue value = read_reg_value(r, entry, where + quoted(value_name));
        // Names that differ only in case mean one value: the later entry replaces the data and the
        // first spelling stays. The same happens when another section has already filled this key.
        if (NamedRegValue* existing = node.find_value(value_name)) {
            existing->value = std::move(value);
        } else {
            node.values.push_back({value_name, std::move(value)});
        }
    }
}

void read_registry(const Reader& r, const json& section, MachineState& machine) {
    for (const auto& [key_path, values] : r.object(section, "registry").items()) {
        const std::string where = "registry" + quoted(key_path);
        const auto path = parse_reg_path(key_path);
        if (!path)
            r.fail(where, "不支持的注册表根键");
        // A path that is just a root, such as `HKLM`, has no parts, and its values go on the
        // hive's root.
        read_key_values(r, values, where, node_at(machine, *path));
    }
}

// A user's hive as "registry" gives one, its key paths relative to the hive.
void read_hive_keys(const Reader& r, const json& section, const std::string& where, RegNode& root) {
    for (const auto& [key_path, values] : r.object(section, where).items()) {
        RegNode* node = &root;
        // An empty key path has no parts, so its values go on `root` itself; hive_keys_json writes
        // a root's values under that path.
        for (const std::string& part : split_subkey(key_path))
            node = &node->child_or_create(part);
        read_key_values(r, values, where + quoted(key_path), *node);
    }
}

// Tests the shape alone: `S-1-`, then at least one digit or hyphen and nothing else. `S-1-5-18`
// passes, a bare `S-1-` does not.
bool looks_like_sid(const std::string& text) {
    return text.starts_with("S-1-") && text.size() > 4 &&
           text.find_first_not_of("0123456789-", 4) == std::string::npos;
}

// One entry of "users" before its keys have a place. Where they belong depends on loaded, current
// and the mounts, which may come after the keys in the document, so the key sections are held as
// JSON until read_users has picked the target.
struct UserEntry {
    UserProfileState user;
    bool loaded = false;
    std::optional<json> keys;
    std::optional<json> classes_keys;
};

// Checks in two rounds: each member by itself as it is visited, then the rules between members
// once all have been read. On return a loaded user's mounted_at equals its SID, which is what
// makes logged_on() true.
UserEntry read_user_entry(const Reader& r, const json& entry, const std::string& where) {
    UserEntry read;
    UserProfileState& user = read.user;
    r.require(entry, where, "profile");
    r.members(entry, where,
              {"name", "sid", "profile", "loaded", "current", "hive", "registry", "mounted_at",
               "classes_hive", "classes_mounted_at", "classes_registry"},
              [&](const std::string& key, const json& v) {
                  const std::string at = where + "." + key;
                  if (key == "loaded" || key == "current") {
                      (key == "loaded" ? read.loaded : user.current) = r.flag(v, at);
                  } else if (key == "registry" || key == "classes_registry") {
                      (key == "registry" ? read.keys : read.classes_keys) = r.object(v, at);
                  } else if (key == "name") {
                      user.name = r.text(v, at);
                  } else if (key == "sid") {
                      user.sid = r.text(v, at);
                      if (!looks_like_sid(user.sid))
                          r.fail(at, "应为 SID，如 \"S-1-5-21-…-1001\"");
                  } else if (key == "profile") {
                      user.folder = r.text(v, at);
                      if (!is_drive_path(user.folder))
                          r.fail(at, "不是 Windows 路径");
                  } else if (key == "hive" || key == "classes_hive") {
                      std::string& fault = key == "hive" ? user.fault : user.classes_fault;
                      fault = r.text(v, at);
                      // The stored name later stands for the error that a load of the file meets,
                      // so just the names in kHiveFaults are let through.
                      if (std::none_of(kHiveFaults.begin(), kHiveFaults.end(),
                                       [&](const HiveFault& f) { return fault == f.name; }))
                          r.fail(at, "应为 \"in_use\"、\"damaged\" 或 \"missing\"");
                  } else {
                      // Reached by mounted_at and classes_mounted_at, the two names left in the
                      // list above. A new member without a branch of its own would end up here and
                      // be taken for a mount.
                      std::string& mount =
                          key == "mounted_at" ? user.mounted_at : user.classes_mounted_at;
                      mount = r.text(v, at);
                      // The name goes whole to child_or_create, so a backslash would become part
                      // of one key's name and not lead to a subkey.
                      if (mount.empty() || mount.find('\\') != std::string::npos)
                          r.fail(at, "应为 HKU 下的一个键名");
                  }
              });
    // The last part of the folder stands in for a missing name: `C:\Users\Alice` gives Alice. With
    // no backslash at all, find_last_of returns npos, npos + 1 wraps to 0 and the whole text is
    // used.
    if (user.name.empty())
        user.name = user.folder.substr(user.folder.find_last_of('\\') + 1);
    // A logged-on user's hive is placed by SID, so an entry without one can be neither loaded nor
    // current.
    if (user.sid.empty() && (read.loaded || user.current))
        r.fail(where, "没有 SID 的默认配置不能登录");
    // read_users puts the current user's keys into HKCU itself, so that hive has to count as
    // loaded.
    if (user.current && !read.loaded)
        r.fail(where + ".current", "当前用户必须已登录（loaded）");
    // The mount of a loaded hive is derived from the SID below, and its classes lie inside the
    // hive; a fault or a separate mount would contradict both.
    if (read.loaded && (!user.fault.empty() || !user.mounted_at.empty() ||
                        !user.classes_fault.empty() || !user.classes_mounted_at.empty()))
        r.fail(where + ".loaded", "已登录用户的配置单元不能再标记 hive 或 mounted_at");
    if (read.loaded)
        user.mounted_at = user.sid;  // Windows loads a logged-on user's hive at HKU\\<SID>
    return read;
}

// "users": the PC's user profiles, each with its hive where Windows keeps it: a logged-on
// user's under HKU\<SID> (the current user's is HKCU), another's in its NTUSER.DAT.
void read_users(const Reader& r, const json& section, MachineState& machine) {
    r.each(section, "users", [&](const json& entry, const std::string& where) {
        UserEntry read = read_user_entry(r, entry, where);
        UserProfileState& user = read.user;
        // Compares with the users already taken, so in a clash it is the later entry that gets
        // reported.
        for (const UserProfileState& other : machine.users) {
            // Two empty SIDs are equal too, which is how a second Default profile is caught.
            if (same_name(other.sid, user.sid))
                r.fail(where, user.sid.empty() ? "默认配置只能有一个" : "SID 重复：" + user.sid);
            if (other.current && user.current)
                r.fail(where + ".current", "只能有一个当前用户");
            // Empty mounts are passed over, since several profiles may be unloaded at once. A
            // loaded user's mount is its SID, so this also stops a second hive from being mounted
            // under that SID.
            if (!user.mounted_at.empty() && same_name(other.mounted_at, user.mounted_at))
                r.fail(where + ".mounted_at", "与另一个配置单元的位置相同");
        }
        // The target is HKCU for the current user, HKU\<mounted_at> for another loaded hive, and
        // otherwise the user's own `hive`. A mount key is created even when the entry lists no
        // keys for it.
        RegNode* hive = &user.hive;
        if (user.current)
            hive = &machine.hive(Hive::current_user);
        else if (!user.mounted_at.empty())
            hive = &machine.hive(Hive::users).child_or_create(user.mounted_at);
        // Has to come before the classes key is looked up: creating another key under HKU may move
        // its siblings, and `hive` would no longer point at a valid node.
        if (read.keys)
            read_hive_keys(r, *read.keys, where + ".registry", *hive);
        // Its UsrClass.dat, which Windows links to a logged-on user's Software\Classes (so that
        // key is always there).
        RegNode* classes = &user.classes;
        if (read.loaded)
            classes = &hive->child_or_create("Software").child_or_create("Classes");
        else if (!user.classes_mounted_at.empty())
            classes = &machine.hive(Hive::users).child_or_create(user.classes_mounted_at);
        if (read.classes_keys)
            read_hive_keys(r, *read.classes_keys, where + ".classes_registry", *classes);
        // The move comes last because `hive` and `classes` may point into `user`.
        machine.users.push_back(std::move(user));
    });
}

constexpr const char* kProfileListKey =
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

// The folder is stored as REG_EXPAND_SZ, so the %systemroot% in it stays unexpanded in the
// simulated registry.
struct ServiceProfile {
    const char* sid;
    const char* folder;
};
constexpr std::array<ServiceProfile, 3> kServiceProfiles{{
    {"S-1-5-18", "%systemroot%\\system32\\config\\systemprofile"},
    {"S-1-5-19", "%systemroot%\\ServiceProfiles\\LocalService"},
    {"S-1-5-20", "%systemroot%\\ServiceProfiles\\NetworkService"},
}};

// Windows lists every profile under ProfileList: the service accounts', each user's by SID and
// the Default profile as a value. What the profile's own "registry" already has stays.
void seed_profile_list(MachineState& machine) {
    // `list` stays valid while keys are created below it, because that resizes just its own vector
    // of children.
    RegNode& list = node_at(machine, RegPath{Hive::local_machine, split_subkey(kProfileListKey)});
    const auto put = [](RegNode& node, const std::string& name, const std::string& folder) {
        if (node.find_value(name) == nullptr)
            node.values.push_back({name, RegValue{RegType::expand_sz, folder, 0, {}, {}}});
    };
    put(list, "ProfilesDirectory", "%SystemDrive%\\Users");
    for (const ServiceProfile& service : kServiceProfiles)
        put(list.child_or_create(service.sid), "ProfileImagePath", service.folder);
    for (const UserProfileState& user : machine.users) {
        if (user.sid.empty())
            put(list, "Default", user.folder);
        else
            put(list.child_or_create(user.sid), "ProfileImagePath", user.folder);
    }
}

void read_services(const Reader& r, const json& section, MachineState& machine) {
    for (const auto& [name, entry] : r.object(section, "services").items()) {
        const std::string where = "services" + quoted(name);
        // An entry of `{}` is thus a service started on demand, stopped and unprotected.
        ServiceState service{name, "demand", false, false};
        r.members(entry, where, {"start", "running", "protected"},
                  [&](const std::string& key, const json& v) {
                      if (key == "start") {
                          service.start = r.text(v, where + ".start");
                          if (std::find(kStartTypes.begin(), kStartTypes.end(), service.start) ==
                              kStartTypes.end()) {
                              r.fail(where + ".start", "未知的启动类型 " + service.start);
                          }
                      } else if (key == "running") {
                          service.running = r.flag(v, where + ".running");
                      } else {
                          service.protected_service = r.flag(v, where + ".protected");
                      }
                  });
        machine.services.push_back(std::move(service));
    }
}

void read_tasks(const Reader& r, const json& section, MachineState& machine) {
    for (const auto& [path, entry] : r.object(section, "tasks").items()) {
        const std::string where = "tasks" + quoted(path);
        // find_task puts a backslash before a path that lacks one, so a task stored without it
        // could not be found.
        if (!path.starts_with('\\'))
            r.fail(where, "任务路径应以反斜杠开头");
        // A listed task is enabled and unprotected unless its entry says otherwise.
        TaskState task{path, true, false};
        r.members(entry, where, {"enabled", "protected", "definition"},
                  [&](const std::string& key, const json& v) {
                      if (key == "definition")
                          task.definition = r.text(v, where + ".definition");
                      else
                          (key == "enabled" ? task.enabled : task.protected_task) =
                              r.flag(v, where + "." + key);
                  });
        machine.tasks.push_back(std::move(task));
    }
}

void read_processes(const Reader& r, const json& section, MachineState& machine) {
    const json& list = r.array(section, "processes");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string where = "processes[" + std::to_string(i) + "]";
        ProcessState process;
        r.members(list[i], where,
                  {"pid", "name", "rss", "cpu_percent", "protected", "ignores_termination"},
                  [&](const std::string& key, const json& v) {
                      if (key == "protected") {
                          process.protected_process = r.flag(v, where + "." + key);
                      } else if (key == "ignores_termination") {
                          process.ignores_termination = r.flag(v, where + "." + key);
                      } else if (key == "pid") {
                          process.pid = static_cast<std::uint32_t>(
                              r.unsigned_number(v, where + ".pid", 0xFFFFFFFFull));
                      } else if (key == "name") {
                          process.name = r.text(v, where + ".name");
                      } else if (key == "cpu_percent") {
                          if (!v.is_number() || v.get<double>() < 0)
                              r.fail(where + ".cpu_percent", "应为非负数");
                          process.cpu_percent = v.get<double>();
                      } else {
                          process.rss = r.unsigned_number(v, where + ".rss", UINT64_MAX);
                      }
                  });
        if (process.name.empty())
            r.fail(where, "缺少 name");
        // 0 means that the entry gave no id, or gave 0. next_pid looks at the processes read so
        // far: the first one without an id gets 1004 if nothing precedes it, and one that follows
        // a single entry with pid 5000 gets 5004.
        if (process.pid == 0)
            process.pid = machine.next_pid();
        machine.processes.push_back(std::move(process));
    }
}

void read_deny(const Reader& r, const json& section, MachineState& machine) {
    const json& list = r.array(section, "deny");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string where = "deny[" + std::to_string(i) + "]";
        const std::string path = r.text(list[i], where);
        // Parsing serves as a check here; the text is kept as written, so machine_to_json saves it
        // in the same spelling.
        if (!parse_reg_path(path))
            r.fail(where, "不支持的注册表根键");
        machine.deny.push_back(path);
    }
}

// The boot loader's elements: element name -> the value as `bcdedit /enum` shows it.
void read_boot(const Reader& r, const json& section, MachineState& machine) {
    for (const auto& [element, value] : r.object(section, "boot").items()) {
        const std::string where = "boot" + quoted(element);
        if (element.empty() || element.find_first_of(" \t\r\n") != std::string::npos)
            r.fail(where, "元素名不能为空或含空白");
        r.text(value, where);
    }
    // The section is stored as it came, once its members have passed; machine_to_json writes
    // extras back under the same name.
    machine.extras["boot"] = section;
}

void read_commands(const Reader& r, const json& section, MachineState& machine) {
    for (const auto& [prefix, entry] : r.object(section, "commands").items()) {
        const std::string where = "commands" + quoted(prefix);
        // replaces_tool starts false and turns true with any member other than delay_ms, whose
        // branch returns early. `{"delay_ms": 500}` therefore just slows the tool down, while
        // `{"exit": 0}` replaces it although 0 is the default.
        CommandOverride command{prefix, 0, {}, {}, false, false, 0, false};
        r.members(entry, where, {"exit", "stdout", "stderr", "hang", "missing", "delay_ms"},
                  [&](const std::string& key, const json& v) {
                      const std::string at = where + "." + key;
                      if (key == "delay_ms") {
                          command.delay_ms = r.integer(v, at);
                          // integer() has already refused what does not fit an int; this narrows
                          // the rest to between nothing and ten minutes.
                          if (command.delay_ms < 0 || command.delay_ms > 600000)
                              r.fail(at, "应为 0 到 600000 之间的毫秒数");
                          return;
                      }
                      command.replaces_tool = true;
                      if (key == "exit")
                          command.exit_code = r.integer(v, at);
                      if (key == "stdout")
                          command.out = r.text(v, at);
                      if (key == "stderr")
                          command.err = r.text(v, at);
                      if (key == "hang")
                          command.hang = r.flag(v, at);
                      if (key == "missing")
                          command.missing = r.flag(v, at);
                  });
        machine.commands.push_back(std::move(command));
    }
}

// events: log name -> the log's events, or {"access_denied": true} for a log this machine
// refuses to read.
void read_events(const Reader& r, const json& section, MachineState& machine) {
    for (const auto& [log, entries] : r.object(section, "events").items()) {
        const std::string where = "events" + quoted(log);
        // An object in place of the list is the form for a refused log; it carries no events, so
        // the rest of the loop is skipped.
        if (entries.is_object()) {
            r.members(entries, where, {"access_denied"},
                      [&](const std::string& key, const json& v) { r.flag(v, where + "." + key); });
            continue;
        }
        const json& list = r.array(entries, where);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = where + "[" + std::to_string(i) + "]";
            r.members(list[i], at, {"time", "id", "level", "source", "message"},
                      [&](const std::string& key, const json& v) {
                          const std::string field = at + "." + key;
                          // It is enough that parse_profile_time can read the text; the UTC mark
                          // that read_clock insists on is not asked for.
                          if (key == "time" && !parse_profile_time(r.text(v, field)))
                              r.fail(field, "应为 \"2026-12-15T12:00:00Z\" 形式的时间");
                          if (key == "id")
                              r.unsigned_number(v, field, 65535);
                          if (key == "level")
                              r.unsigned_number(v, field, 255);
                          if (key == "source" || key == "message")
                              r.text(v, field);
                      });
            // A visit cannot tell that a member is absent, so this is tested after the walk. id,
            // source and message may be left out.
            if (!list[i].contains("time") || !list[i].contains("level"))
                r.fail(at, "缺少 time 或 level");
        }
    }
    machine.extras["events"] = section;
}

// clock: {"now": "2026-12-15T12:00:00Z", "utc_offset_minutes": 480}, both optional.
void read_clock(const Reader& r, const json& section, MachineState& machine) {
    r.members(section, "clock", {"now", "utc_offset_minutes"},
              [&](const std::string& key, const json& v) {
                  const std::string at = "clock." + key;
                  if (key == "now") {
                      const auto now = parse_profile_time(r.text(v, at));
                      // Reading the time is not enough: `utc` has to be set too, because the
                      // machine's distance from UTC is given separately by utc_offset_minutes.
                      if (!now || !now->utc)
                          r.fail(at, "应为 \"2026-12-15T12:00:00Z\" 形式的 UTC 时间");
                  } else {
                      const int offset = r.integer(v, at);
                      // The range runs from 12 hours behind UTC to 14 hours ahead; 480 is UTC+8.
                      if (offset < -720 || offset > 840)
                          r.fail(at, "应为 -720 到 840 之间的分钟数");
                  }
              });
    machine.extras["clock"] = section;
}

// {"enabled": bool, "last_point": seconds since 1970}; kept as written for Checkpoint-Computer.
void read_system_restore(const Reader& r, const json& section, MachineState& machine) {
    r.members(section, "system_restore", {"enabled", "last_point"},
              [&](const std::string& key, const json& v) {
                  const std::string at = "system_restore." + key;
                  // Either member may be missing; when given, last_point has to be a whole number
                  // of seconds and not negative.
                  if (key == "enabled")
                      r.flag(v, at);
                  else
                      r.unsigned_number(v, at, UINT64_MAX);
              });
    machine.extras["system_restore"] = section;
}

void read_env(const Reader& r, const json& section, MachineState& machine) {
    for (const auto& [name, value] : r.object(section, "env").items()) {
        // The list keeps document order and env_value returns the first match, so of two names
        // that differ only in case the earlier one counts.
        machine.env.emplace_back(name, r.text(value, "env" + quoted(name)));
    }
}

// Files another program holds open: they cannot be removed (error 32).
void read_locked_files(const Reader& r, const json& section, MachineState& machine) {
    const json& list = r.array(section, "locked_files");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string where = "locked_files[" + std::to_string(i) + "]";
        // The element's type is checked by text() before its form, so a number in the list is
        // reported as a wrong type and not as a wrong path.
        if (!is_drive_path(r.text(list[i], where)))
            r.fail(where, "不是 Windows 路径");
    }
    machine.extras["locked_files"] = list;
}

// Seeds go into Profile::files and not into MachineState, so machine_to_json, which sees the
// machine alone, writes no "files" section.
void read_files(const Reader& r, const json& section, std::vector<FileSeed>& files) {
    for (const auto& [path, entry] : r.object(section, "files").items()) {
        const std::string where = "files" + quoted(path);
        if (!is_drive_path(path))
            r.fail(where, "不是 Windows 路径");
        FileSeed seed;
        seed.windows_path = path;
        // The trailing backslash makes the difference: `C:\Temp\` names a folder and `C:\Temp` a
        // file.
        seed.folder = path.ends_with('\\');
        // A bare number is short for the size, so 4096 means the same as `{"size": 4096}`.
        // is_number also lets fractions into this branch, where unsigned_number refuses them.
        if (entry.is_number()) {
            seed.size = r.unsigned_number(entry, where, UINT64_MAX);
        } else {
            r.members(entry, where, {"size", "text", "link_to"},
                      [&](const std::string& key, const json& v) {
                          const std::string at = where + "." + key;
                          if (key == "size")
                              seed.size = r.unsigned_number(v, at, UINT64_MAX);
                          if (key == "text")
                              seed.text = r.text(v, at);
                          if (key == "link_to") {
                              seed.link_to = r.text(v, at);
                              if (!is_drive_path(*seed.link_to))
                                  r.fail(at, "不是 Windows 路径");
                          }
                      });
        }
        files.push_back(std::move(seed));
    }
}

// ---- sections the facilities read as JSON ----------------------------------------------------
// Each is checked whole on load, so a facility never meets a value of the wrong type.

std::string guid(const Reader& r, const json& v, const std::string& where) {
    std::string text = r.text(v, where);
    if (!is_guid(text))
        r.fail(where, "应为 GUID");
    return text;
}

// For a GUID that is an object's key and so is text already; guid() does the same for one held as
// a value, whose type has to be checked first.
void check_guid_key(const Reader& r, const std::string& key, const std::string& where) {
    if (!is_guid(key))
        r.fail(where, "应为 GUID");
}

void check_texts(const Reader& r, const json& v, const std::string& where) {
    // A single text is not taken for a list of one: the value has to be an array, which may be
    // empty.
    r.each(v, where, [&](const json& item, const std::string& at) { r.text(item, at); });
}

// A scheme's values: "SUBGROUP/SETTING" -> {"ac": N, "dc": N}.
void check_scheme_settings(const Reader& r, const json& settings, const std::string& where) {
    for (const auto& [key, sides] : r.object(settings, where).items()) {
        const std::string at = where + quoted(key);
        const std::size_t slash = key.find('/');
        // The npos test comes first, or slash + 1 would wrap to 0. The cut is at the first slash;
        // a second one falls into the right-hand part, where is_guid refuses it.
        if (slash == std::string::npos || !is_guid(key.substr(0, slash)) ||
            !is_guid(key.substr(slash + 1))) {
            r.fail(at, "应为 \"子组 GUID/设置 GUID\"");
        }
        // Either side may be left out, and one that is given has to fit 32 bits.
        r.members(sides, at, {"ac", "dc"}, [&](const std::string& side, const json& v) {
            r.unsigned_number(v, at + "." + side, 0xFFFFFFFFull);
        });
    }
}

void check_power(const Reader& r, const json& section) {
    // `active` is one GUID and `hibernate` a flag; `subgroups` maps a GUID to a list of GUIDs. The
    // last branch takes `schemes`, which maps a GUID to a name, a description and settings, so a
    // new member needs a branch before it.
    r.members(section, "power", {"active", "schemes", "hibernate", "subgroups"},
              [&](const std::string& key, const json& v) {
                  const std::string where = "power." + key;
                  if (key == "active") {
                      guid(r, v, where);
                  } else if (key == "hibernate") {
                      r.flag(v, where);
                  } else if (key == "subgroups") {
                      for (const auto& [sub, settings] : r.object(v, where).items()) {
                          check_guid_key(r, sub, where + quoted(sub));
                          r.each(
                              settings, where + quoted(sub),
                              [&](const json& item, const std::string& at) { guid(r, item, at); });
                      }
                  } else {
                      for (const auto& [id, scheme] : r.object(v, where).items()) {
                          const std::string at = where + quoted(id);
                          check_guid_key(r, id, at);
                          r.members(scheme, at, {"name", "description", "settings"},
                                    [&](const std::string& field, const json& value) {
                                        // name and description are both plain texts, so settings
                                        // is the one member that goes on to the nested check.
                                        if (field != "settings") {
                                            r.text(value, at + "." + field);
                                            return;
                                        }
                                        check_scheme_settings(r, value, at + ".settings");
                                    });
                      }
                  }
              });
}

void check_boot(const Reader& r, const json& section) {
    for (const auto& [element, value] : r.object(section, "boot").items()) {
        if (!value.is_string() && !value.is_boolean() && !value.is_number_integer())
            r.fail("boot" + quoted(element), "应为文本、true/false 或整数");
    }
}

void check_features(const Reader& r, const json& section) {
    for (const auto& [name, state] : r.object(section, "features").items()) {
        const std::string at = "features" + quoted(name);
        const std::string text = r.text(state, at);
        // The comparison is exact: `enabled` in lower case is refused.
        if (text != "Enabled" && text != "Disabled")
            r.fail(at, "应为 \"Enabled\" 或 \"Disabled\"");
    }
}

// A package is its name, or {"name", "removable"}: one with "removable": false is refused by
// Remove-AppxPackage.
void check_packages(const Reader& r, const json& section) {
    r.each(section, "packages", [&](const json& package, const std::string& at) {
        if (package.is_string())
            return;
        // Tested before require because contains is false for anything but an object; a number
        // would otherwise be reported as a missing name.
        if (!package.is_object())
            r.fail(at, "应为文本或对象");
        r.require(package, at, "name");
        r.members(package, at, {"name", "removable"}, [&](const std::string& key, const json& v) {
            // The two arms yield a string and a bool, which share no common type; casting both to
            // void lets the conditional compile.
            key == "name" ? static_cast<void>(r.text(v, at + ".name"))
                          : static_cast<void>(r.flag(v, at + ".removable"));
        });
    });
}

void check_gpus(const Reader& r, const json& section) {
    r.each(section, "gpus", [&](const json& gpu, const std::string& at) {
        // Property names are open here, unlike in sections read through members; the rule is that
        // each value is a scalar or null.
        for (const auto& [name, value] : r.object(gpu, at).items()) {
            if (value.is_object() || value.is_array())
                r.fail(at + "." + name, "应为文本、数值、true/false 或 null");
        }
    });
}

void check_nvidia_smi(const Reader& r, const json& section) {
    // Both null and a text pass, and profile_from_json then stores whichever was given.
    if (!section.is_null())
        r.text(section, "nvidia_smi");
}

void check_usb_root_hubs(const Reader& r, const json& section) {
    r.each(section, "usb_root_hubs", [&](const json& hub, const std::string& at) {
        // members alone would accept a hub without its name; Enable may be missing.
        r.require(hub, at, "InstanceName");
        r.members(hub, at, {"InstanceName", "Enable"}, [&](const std::string& key, const json& v) {
            key == "Enable" ? static_cast<void>(r.flag(v, at + ".Enable"))
                            : static_cast<void>(r.text(v, at + ".InstanceName"));
        });
    });
}

void check_recycle_bin(const Reader& r, const json& section) {
    r.each(section, "recycle_bin", [&](const json& item, const std::string& at) {
        // No member is required, so `{}` passes as an item.
        r.members(item, at, {"name", "size", "locked"}, [&](const std::string& key, const json& v) {
            if (key == "size")
                r.unsigned_number(v, at + ".size", UINT64_MAX);
            else if (key == "locked")
                r.flag(v, at + ".locked");
            else
                r.text(v, at + ".name");
        });
    });
}

void check_counters(const Reader& r, const json& v, const std::string& where,
                    std::initializer_list<const char*> names) {
    // Any of `names` may be missing, but no other name may appear.
    r.members(v, where, names, [&](const std::string& key, const json& n) {
        r.unsigned_number(n, where + "." + key, UINT64_MAX);
    });
}

void check_drives(const Reader& r, const json& v, const std::string& where) {
    r.each(v, where, [&](const json& drive, const std::string& at) {
        // `mount` is the one member a drive needs. What has no branch below is taken as text, so a
        // new member of another type has to get its own.
        r.require(drive, at, "mount");
        r.members(drive, at, {"mount", "fstype", "options", "ready", "total", "free"},
                  [&](const std::string& key, const json& value) {
                      const std::string field = at + "." + key;
                      if (key == "ready")
                          r.flag(value, field);
                      else if (key == "total" || key == "free")
                          r.unsigned_number(value, field, UINT64_MAX);
                      else
                          r.text(value, field);
                  });
    });
}

void check_interfaces(const Reader& r, const json& v, const std::string& where) {
    r.each(v, where, [&](const json& nic, const std::string& at) {
        r.require(nic, at, "name");
        r.members(nic, at, {"name", "ipv4", "ipv6", "mac", "up", "speed_mbps"},
                  [&](const std::string& key, const json& value) {
                      const std::string field = at + "." + key;
                      // Both address members are lists, since an adapter can have several of
                      // either kind; an empty list passes.
                      if (key == "ipv4" || key == "ipv6")
                          check_texts(r, value, field);
                      else if (key == "up")
                          r.flag(value, field);
                      else if (key == "speed_mbps")
                          r.unsigned_number(value, field, UINT64_MAX);
                      else
                          r.text(value, field);
                  });
    });
}

// The figures a "metrics" section may fix, each with its check.
struct MetricRow {
    const char* name;
    // A plain function pointer, to which a lambda converts only if it captures nothing; the rows
    // below have to keep to that.
    void (*check)(const Reader&, const json&, const std::string&);
};

// The stated size has to match the rows. If it were larger, the remaining rows would hold null
// pointers, and metric_row would compare a name with null. Names have to be unique too, because
// the search stops at the first match.
constexpr std::array<MetricRow, 13> kMetricRows{{
    {"cpu_percent",
     [](const Reader& r, const json& v, const std::string& at) { r.non_negative(v, at); }},
    {"cpu_freq_mhz",
     [](const Reader& r, const json& v, const std::string& at) { r.non_negative(v, at); }},
    {"boot_time",
     [](const Reader& r, const json& v, const std::string& at) { r.non_negative(v, at); }},
    {"physical_cores", [](const Reader& r, const json& v,
                          const std::string& at) { r.unsigned_number(v, at, 65535); }},
    {"logical_cores", [](const Reader& r, const json& v,
                         const std::string& at) { r.unsigned_number(v, at, 65535); }},
    {"socket_count", [](const Reader& r, const json& v,
                        const std::string& at) { r.unsigned_number(v, at, 0x7FFFFFFF); }},
    {"memory_total", [](const Reader& r, const json& v,
                        const std::string& at) { r.unsigned_number(v, at, UINT64_MAX); }},
    {"memory_available", [](const Reader& r, const json& v,
                            const std::string& at) { r.unsigned_number(v, at, UINT64_MAX); }},
    {"drives", check_drives},
    {"disk_counters",
     [](const Reader& r, const json& v, const std::string& at) {
         check_counters(r, v, at, {"read_bytes", "write_bytes"});
     }},
    {"net_counters",
     [](const Reader& r, const json& v, const std::string& at) {
         check_counters(r, v, at, {"bytes_sent", "bytes_recv", "packets_sent", "packets_recv"});
     }},
    {"interfaces", check_interfaces},
    {"temperatures",
     [](const Reader& r, const json& v, const std::string& at) {
         for (const auto& [group, readings] : r.object(v, at).items()) {
             r.each(readings, at + quoted(group), [&](const json& t, const std::string& where) {
                 // Temperatures can be below zero, so this asks for a number and does not use
                 // non_negative.
                 if (!t.is_number())
                     r.fail(where, "应为数值");
             });
         }
     }},
}};

// Serves two purposes in check_metrics: it finds the check for a figure, and it tells whether a
// name under `unavailable` exists. An unknown name gives null.
const MetricRow* metric_row(const std::string& name) {
    const auto row = std::find_if(kMetricRows.begin(), kMetricRows.end(),
                                  [&](const MetricRow& m) { return name == m.name; });
    return row == kMetricRows.end() ? nullptr : &*row;
}

// "metrics": figures by name, and "unavailable": the names whose reading fails.
void check_metrics(const Reader& r, const json& section) {
    for (const auto& [key, value] : r.object(section, "metrics").items()) {
        const std::string at = "metrics." + key;
        // Handled before the table is searched because `unavailable` is not a row in it; for the
        // same reason the list cannot name itself.
        if (key == "unavailable") {
            r.each(value, at, [&](const json& name, const std::string& where) {
                const std::string text = r.text(name, where);
                if (metric_row(text) == nullptr)
                    r.fail(where, "未知的指标 " + text);
            });
        } else if (const MetricRow* row = metric_row(key)) {
            row->check(r, value, at);
        } else {
            r.fail(at, "未知的配置项");
        }
    }
}

void check_ping(const Reader& r, const json& section) {
    for (const auto& [host, ms] : r.object(section, "ping").items()) {
        // null skips the number check and stays in the section as null.
        if (!ms.is_null())
            r.unsigned_number(ms, "ping" + quoted(host), 600000);
    }
}

// "volumes": drive ("E:") -> one of the volume states.
void check_volumes(const Reader& r, const json& section) {
    for (const auto& [drive, state] : r.object(section, "volumes").items()) {
        const std::string at = "volumes" + quoted(drive);
        // is_drive_path by itself would also take `E:\folder`; the length test leaves just a
        // letter and a colon.
        if (drive.size() != 2 || !is_drive_path(drive))
            r.fail(at, "应为盘符，如 \"E:\"");
        const std::string text = r.text(state, at);
        // success doubles as the answer for an unknown name, which works only as long as no row of
        // kVolumeStates has success as its error.
        if (volume_state_error(text) == platform::win_error::success) {
            // Built from the table so that the message follows it; with the two present rows it
            // reads `"not_ready" 或 "access_denied"`.
            std::string names;
            for (const VolumeState& row : kVolumeStates)
                names += std::string(names.empty() ? "" : " 或 ") + "\"" + row.name + "\"";
            r.fail(at, "应为 " + names);
        }
    }
}

// "latency_probe": fixed figures of the latency probe, each part optional.
void check_latency_probe(const Reader& r, const json& section) {
    // Every figure in the three parts ends at non_negative, so fractions pass and negative numbers
    // do not. `late_us` is a list of numbers and `processors` a list of objects; either may be
    // empty.
    r.members(section, "latency_probe", {"timer_resolution", "late_us", "processors"},
              [&](const std::string& key, const json& value) {
                  const std::string at = "latency_probe." + key;
                  if (key == "timer_resolution") {
                      r.members(value, at, {"current_ms", "finest_ms", "coarsest_ms"},
                                [&](const std::string& name, const json& ms) {
                                    r.non_negative(ms, at + "." + name);
                                });
                  } else if (key == "late_us") {
                      r.each(value, at, [&](const json& late, const std::string& where) {
                          r.non_negative(late, where);
                      });
                  } else {
                      r.each(value, at, [&](const json& cpu, const std::string& where) {
                          r.members(cpu, where,
                                    {"interrupt_share", "deferred_share", "interrupts_per_second"},
                                    [&](const std::string& name, const json& figure) {
                                        r.non_negative(figure, where + "." + name);
                                    });
                      });
                  }
              });
}

// Describes a section that has to be valid but fills no fields of MachineState: profile_from_json
// runs `check` and then copies the section into extras.
struct SectionRow {
    const char* name;
    void (*check)(const Reader&, const json&);
};

// A further section without a model needs a checker and a row here, and machine_to_json then saves
// it with the other extras. The size has to grow with the rows, since a surplus row would hold a
// null name for the search to compare with.
constexpr std::array<SectionRow, 12> kSectionChecks{{
    {"power", check_power},
    {"boot", check_boot},
    {"features", check_features},
    {"packages", check_packages},
    {"gpus", check_gpus},
    {"nvidia_smi", check_nvidia_smi},
    {"usb_root_hubs", check_usb_root_hubs},
    {"recycle_bin", check_recycle_bin},
    {"metrics", check_metrics},
    {"ping", check_ping},
    {"volumes", check_volumes},
    {"latency_probe", check_latency_probe},
}};

// A key and the keys below it as "registry" entries; an empty key is kept as one of its own,
// except a hive's root.
void write_registry_node(const RegNode& node, const std::string& path, json& out,
                         bool hive_root = false) {
    // A key with children but no values gets no entry, because the children's paths bring it back
    // through child_or_create. If HKLM\A holds just an empty key B, the one entry is `HKLM\A\B`
    // with `{}`. A hive's root exists in every machine, so it is left out when it has no values.
    if (!node.values.empty() || (node.children.empty() && !hive_root)) {
        json values = json::object();
        for (const NamedRegValue& v : node.values)
            values[v.name] = platform::reg_value_json(v.value);
        out[path] = std::move(values);
    }
    for (const RegNode& child : node.children) {
        write_registry_node(child, path + "\\" + child.name, out);
    }
}

// A hive that is not loaded, its key paths relative to it as "registry" gives them.
json hive_keys_json(const RegNode& hive) {
    json keys = json::object();
    // Starting at the children keeps the hive's name out of the paths, which is the form
    // read_hive_keys expects.
    for (const RegNode& child : hive.children)
        write_registry_node(child, child.name, keys);
    // The root's own values go under the empty path. The temporary node has no children, so the
    // subkeys are not written a second time.
    if (!hive.values.empty())
        write_registry_node(RegNode{"", hive.values, {}}, "", keys);
    return keys;
}

json users_json(const std::vector<UserProfileState>& users) {
    json list = json::array();
    for (const UserProfileState& user : users) {
        json entry = {{"name", user.name}};
        if (!user.sid.empty())
            entry["sid"] = user.sid;
        entry["profile"] = user.folder;
        if (user.logged_on())
            entry["loaded"] = true;
        if (user.current)
            entry["current"] = true;
        if (!user.fault.empty())
            entry["hive"] = user.fault;
        if (!user.classes_fault.empty())
            entry["classes_hive"] = user.classes_fault;
        // A logged-on user's mount is its SID, which `loaded` already says; read_user_entry
        // refuses the two together.
        if (!user.mounted_at.empty() && !user.logged_on())
            entry["mounted_at"] = user.mounted_at;
        if (!user.classes_mounted_at.empty())
            entry["classes_mounted_at"] = user.classes_mounted_at;
        // A loaded hive has its keys in HKCU or under HKU, where the "registry" section saves
        // them. One that is not loaded exists only here, so it is written even when empty.
        if (user.mounted_at.empty())
            entry["registry"] = hive_keys_json(user.hive);
        // A logged-on user's classes lie inside the hive and mounted ones under HKU, so "registry"
        // has both already. The others are written if they hold anything.
        if (!user.logged_on() && user.classes_mounted_at.empty() &&
            (!user.classes.values.empty() || !user.classes.children.empty()))
            entry["classes_registry"] = hive_keys_json(user.classes);
        list.push_back(std::move(entry));
    }
    return list;
}

// The JSON reader's message without its "[json.exception.…] " prefix and position.
std::string without_exception_id(const json::exception& e) {
    std::string detail = e.what();
    if (const std::size_t colon = detail.find(": "); colon != std::string::npos) {
        return detail.substr(colon + 2);
    }
    if (const std::size_t bracket = detail.find("] "); bracket != std::string::npos) {
        return detail.substr(bracket + 2);
    }
    return detail;
}

}  // namespace

json parse_profile_text(const std::string& text, const std::string& source) {
    // parse_error derives from json::exception, so its handler has to stay first, or the position
    // would be lost.
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        // `byte` counts from 1 and can be 0 when no position is known. The result counts from 0
        // and is held within the text, because an unexpected end may be reported past the last
        // character.
        const std::size_t offset = std::min<std::size_t>(e.byte == 0 ? 0 : e.byte - 1, text.size());
        const auto line =
            1 + std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n');
        const std::size_t line_start = text.rfind('\n', offset == 0 ? 0 : offset - 1);
        const std::size_t column =
            offset - (line_start == std::string::npos || offset == 0 ? 0 : line_start + 1) + 1;
        const std::string detail = without_exception_id(e);
        throw ProfileError("沙盒配置 " + source + " 第 " + std::to_string(line) + " 行第 " +
                           std::to_string(column) + " 列不是有效的 JSON：" + detail);
    } catch (const json::exception& e) {
        // Well-formed text the reader still refuses, such as a number too large for a double:
        // the reader knows no position for these.
        throw ProfileError("沙盒配置 " + source + " 不是有效的 JSON：" + without_exception_id(e));
    }
}

// Walks the top level once in document order, and the order of sections is free. Where "registry"
// and "users" set the same registry value, the later section decides its data. `state_file` admits
// the journal and turns off the seeding of ProfileList.
Profile profile_from_json(const json& doc, const std::string& source, bool state_file) {
    const Reader r(source);
    Profile profile;
    MachineState& m = profile.machine;
    for (const auto& [key, value] : r.object(doc, "顶层").items()) {
        const std::string& name = key;  // clang 14 cannot capture a structured binding
        if (key == "name") {
            m.name = r.text(value, key);
        } else if (key == "admin") {
            m.admin = r.flag(value, key);
        } else if (key == "language") {
            m.language = r.text(value, key);
            // MachineState picks its code page from this text: 936 for zh-CN and 1252 for en-US.
            if (m.language != "zh-CN" && m.language != "en-US") {
                r.fail(key, "应为 \"zh-CN\" 或 \"en-US\"");
            }
        } else if (key == "env") {
            read_env(r, value, m);
        } else if (key == "registry") {
            read_registry(r, value, m);
        } else if (key == "services") {
            read_services(r, value, m);
        } else if (key == "tasks") {
            read_tasks(r, value, m);
        } else if (key == "processes") {
            read_processes(r, value, m);
        } else if (key == "deny") {
            read_deny(r, value, m);
        } else if (key == "commands") {
            read_commands(r, value, m);
        } else if (key == "boot") {
            read_boot(r, value, m);
        } else if (key == "system_restore") {
            read_system_restore(r, value, m);
        } else if (key == "files") {
            read_files(r, value, profile.files);
        } else if (key == "locked_files") {
            read_locked_files(r, value, m);
        } else if (key == "events") {
            read_events(r, value, m);
        } else if (key == "clock") {
            read_clock(r, value, m);
        } else if (key == "users") {
            read_users(r, value, m);
        } else if (key == "journal" && state_file) {
            // Without `state_file` the key matches no branch and no row, and is refused as
            // unknown.
            profile.journal = r.array(value, key);
        } else if (const auto row = std::find_if(
                       kSectionChecks.begin(), kSectionChecks.end(),
                       [&](const SectionRow& section) { return name == section.name; });
                   row != kSectionChecks.end()) {
            // A checker throws on a bad value, so a section is copied into extras only after it
            // has passed.
            row->check(r, value);
            m.extras[key] = value;
        } else {
            r.fail(key, "未知的配置项");
        }
    }
    // Waits for the end because it needs all users and the registry entries it must leave alone,
    // whatever the order of sections. A state file is saved with the whole registry, seeded keys
    // included; seeding it again would bring back keys deleted since.
    if (!state_file && !m.users.empty())
        seed_profile_list(m);
    return profile;
}

std::string read_text_file(const std::filesystem::path& file) {
    // Binary mode delivers the bytes as they are on disk, so the positions parse_profile_text
    // works out match the file. An empty file gives an empty text, which the JSON parser then
    // refuses.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ProfileError("无法读取沙盒配置 " + file.string());
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

Profile load_profile_file(const std::filesystem::path& file, bool state_file) {
    // The path is also passed as the source name, so both syntax errors and wrong values name the
    // file.
    return profile_from_json(parse_profile_text(read_text_file(file), file.string()), file.string(),
                             state_file);
}

// Builds a state file's document from the machine and the journal. Several optional members, such
// as `protected`, are left out while they hold the default that the readers assume, so a new field
// needs the same default on both sides.
json machine_to_json(const MachineState& m, const json& journal) {
    json doc = json::object();
    doc["name"] = m.name;
    doc["admin"] = m.admin;
    doc["language"] = m.language;
    doc["env"] = json::object();
    for (const auto& [name, value] : m.env)
        doc["env"][name] = value;

    json registry = json::object();
    for (std::size_t i = 0; i < kHiveCount; ++i) {
        // `m` is const, so this picks the const hive(), which does not copy a hive shared with
        // another machine. The counter runs over the Hive values 0 to 4 and relies on kHiveCount
        // matching that enum.
        const RegNode& hive = m.hive(static_cast<Hive>(i));
        write_registry_node(hive, platform::hive_short_name(static_cast<Hive>(i)), registry, true);
    }
    doc["registry"] = std::move(registry);

    doc["services"] = json::object();
    for (const ServiceState& s : m.services) {
        // nlohmann makes an object of this list because each inner pair starts with a text.
        doc["services"][s.name] = {{"start", s.start}, {"running", s.running}};
        if (s.protected_service)
            doc["services"][s.name]["protected"] = true;
    }
    doc["tasks"] = json::object();
    for (const TaskState& t : m.tasks) {
        doc["tasks"][t.path] = {{"enabled", t.enabled}};
        if (t.protected_task)
            doc["tasks"][t.path]["protected"] = true;
        if (!t.definition.empty())
            doc["tasks"][t.path]["definition"] = t.definition;
    }
    doc["processes"] = json::array();
    for (const ProcessState& p : m.processes) {
        json entry = {{"pid", p.pid}, {"name", p.name}, {"rss", p.rss}};
        if (p.cpu_percent > 0)
            entry["cpu_percent"] = p.cpu_percent;
        if (p.protected_process)
            entry["protected"] = true;
        if (p.ignores_termination)
            entry["ignores_termination"] = true;
        doc["processes"].push_back(std::move(entry));
    }
    doc["deny"] = m.deny;
    // A machine without users gets no section at all; profile_from_json accepts that, as it
    // requires no section.
    if (!m.users.empty())
        doc["users"] = users_json(m.users);
    doc["commands"] = json::object();
    for (const CommandOverride& c : m.commands) {
        doc["commands"][c.prefix] = {{"exit", c.exit_code},
                                     {"stdout", c.out},
                                     {"stderr", c.err},
                                     {"hang", c.hang},
                                     {"missing", c.missing}};
        if (c.delay_ms > 0)
            doc["commands"][c.prefix]["delay_ms"] = c.delay_ms;
        // Overwrites the full entry written above. On loading, any member other than delay_ms sets
        // replaces_tool, so an override that just delays has to be saved with the delay alone,
        // even if that is 0.
        if (!c.replaces_tool)
            doc["commands"][c.prefix] = {{"delay_ms", c.delay_ms}};
    }
    // The sections that profile_from_json puts into extras have names other than those written
    // above, so they return without replacing a modelled one.
    for (const auto& [key, value] : m.extras.items())
        doc[key] = value;
    // With this member the document can be loaded only with `state_file` set.
    doc["journal"] = journal;
    return doc;
}

}  // namespace pellucor::sandbox
