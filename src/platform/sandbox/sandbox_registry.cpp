// The simulated registry: case-insensitive, case-preserving keys; writes outside the current
// user's hive need administrator rights; keys a profile denies refuse every access. HKEY_USERS
// holds the hives of the logged-on users (the interactive user's is HKCU itself, and each
// one's <SID>_Classes its Software\Classes) and those loaded from a profile's NTUSER.DAT or
// UsrClass.dat.
#include "platform/sandbox/sandbox_registry.h"

#include <algorithm>
#include <utility>

#include "platform/reg_value_json.h"

namespace pellucor::sandbox {

using json = nlohmann::ordered_json;
using platform::Hive;
using platform::NamedRegValue;
using platform::RegAccess;
using platform::RegKey;
using platform::RegType;
using platform::RegValue;
using platform::RegView;
using platform::Result;
using platform::Status;
using platform::SysError;
namespace win_error = platform::win_error;

namespace {

// A key's place in the machine after `locate` has resolved aliases. `Hive::current_user` here
// means the interactive user's hive, whoever the process runs as; the hive itself is the empty
// `parts`.
struct KeyRef {
    Hive hive;
    std::vector<std::string> parts;
};

// The 32-bit view of HKLM\SOFTWARE is the WOW6432Node subkey, as a 64-bit Windows keeps it.
std::vector<std::string> in_view(Hive hive, std::vector<std::string> parts, RegView view) {
    // SOFTWARE\\Foo becomes SOFTWARE\\WOW6432Node\\Foo; a path that already names WOW6432Node
    // stays as it is, so the part is not doubled.
    if (view == RegView::wow64_32 && hive == Hive::local_machine && !parts.empty() &&
        same_name(parts[0], "SOFTWARE") &&
        (parts.size() < 2 || !same_name(parts[1], "WOW6432Node"))) {
        parts.insert(parts.begin() + 1, "WOW6432Node");
    }
    return parts;
}

// Where a key lives in the machine. HKCU is the hive of the account the process runs as: the
// interactive user's, or SYSTEM's own (HKU\\S-1-5-18) for a process of the SYSTEM account; and
// HKU\\<SID> of the interactive user is that same HKCU hive.
KeyRef locate(const MachineState& m, bool as_system, Hive hive, std::vector<std::string> parts) {
    // Returns at once, so that SYSTEM's HKCU can't be mistaken for the interactive user's hive
    // below.
    if (hive == Hive::current_user && as_system) {
        parts.insert(parts.begin(), kSystemSid);
        return {Hive::users, std::move(parts)};
    }
    // A logged-on user's classes hive, HKU\\<SID>_Classes, is the Software\\Classes of its hive.
    if (hive == Hive::users && !parts.empty()) {
        // Has to run before the interactive user's SID is tested: HKU\\<SID>_Classes\\.txt first
        // becomes HKU\\<SID>\\Software\\Classes\\.txt, and for the interactive user then
        // HKCU\\Software\\Classes\\.txt.
        for (const UserProfileState& user : m.users) {
            if (user.logged_on() && same_name(parts[0], user.sid + "_Classes")) {
                parts[0] = user.sid;
                parts.insert(parts.begin() + 1, {"Software", "Classes"});
                break;
            }
        }
    }
    if (hive == Hive::users && !parts.empty() && same_name(parts[0], m.interactive_sid())) {
        parts.erase(parts.begin());
        return {Hive::current_user, std::move(parts)};
    }
    return {hive, std::move(parts)};
}

// HKEY_USERS itself holds only loaded hives: no key can be made there, except SYSTEM's own
// hive, which Windows always has loaded.
bool outside_any_hive(const MachineState& m, const KeyRef& ref) {
    // The interactive user's SID does not get this far, because `locate` has already turned it
    // into HKCU. HKU itself, with no parts, does not count as outside.
    return ref.hive == Hive::users && !ref.parts.empty() && !same_name(ref.parts[0], kSystemSid) &&
           m.hive(Hive::users).find_child(ref.parts[0]) == nullptr;
}

// Walks down from the hive's root one part at a time; null as soon as a part is missing, and the
// root itself for empty `parts`.
const RegNode* find_node(const MachineState& m, const KeyRef& ref) {
    const RegNode* node = &m.hive(ref.hive);
    for (const std::string& part : ref.parts) {
        node = node->find_child(part);
        if (node == nullptr)
            return nullptr;
    }
    return node;
}

RegNode* find_node(MachineState& m, const KeyRef& ref) {
    // The path is checked on the const machine first, so the mutable accessors are used only for a
    // key that exists, and the second walk needs no null test.
    if (find_node(std::as_const(m), ref) == nullptr)
        return nullptr;
    RegNode* node = &m.hive(ref.hive);
    for (const std::string& part : ref.parts)
        node = node->find_child(part);
    return node;
}

// The key's path for the journal, spelled as the machine stores it. From the first part that
// doesn't exist on, the caller's spelling is used.
std::string key_text(const MachineState& m, const KeyRef& ref) {
    std::string text = platform::hive_short_name(ref.hive);
    const RegNode* node = &m.hive(ref.hive);
    for (const std::string& part : ref.parts) {
        node = node ? node->find_child(part) : nullptr;
        text += "\\" + (node ? node->name : part);
    }
    return text;
}

// A denied path covers itself and everything below it: denying HKLM\\SOFTWARE\\A refuses
// HKLM\\SOFTWARE\\A\\B but not HKLM\\SOFTWARE. Entries that don't parse deny nothing.
bool is_denied(const MachineState& m, const KeyRef& ref) {
    return std::any_of(m.deny.begin(), m.deny.end(), [&](const std::string& denied) {
        const auto path = parse_reg_path(denied);
        // The length test must come before `std::equal`, which reads as many parts from `ref` as
        // the denied path has.
        if (!path || path->hive != ref.hive || path->parts.size() > ref.parts.size())
            return false;
        return std::equal(path->parts.begin(), path->parts.end(), ref.parts.begin(), same_name);
    });
}

// The accesses that `make_handle` refuses outright when the caller may not write to the hive.
bool wants_write(RegAccess access) {
    return access == RegAccess::set_value || access == RegAccess::read_write ||
           access == RegAccess::all;
}

// An open key. It holds the key's path rather than a pointer to its node, and looks the node up
// again on each call, so changes made through other handles can't leave it dangling. The rights
// are settled when the handle is made.
class SandboxRegKey final : public RegKey {
public:
    SandboxRegKey(SandboxCore& core, KeyRef ref, bool can_read, bool can_write)
        : core_(core), ref_(std::move(ref)), can_read_(can_read), can_write_(can_write) {}

    Result<RegValue> query_value(const std::string& name) override {
        return read_key<RegValue>([&](const RegNode& node) -> Result<RegValue> {
            const auto it =
                std::find_if(node.values.begin(), node.values.end(),
                             [&](const NamedRegValue& v) { return same_name(v.name, name); });
            if (it == node.values.end())
                return core_.error(win_error::file_not_found);
            return it->value;
        });
    }

    // Values come in stored order; an index past the end gives `no_more_items`, which ends a
    // caller's loop. Deleting a value moves the later ones down by one.
    Result<NamedRegValue> enum_value(std::uint32_t index) override {
        return read_key<NamedRegValue>([&](const RegNode& node) -> Result<NamedRegValue> {
            if (index >= node.values.size())
                return core_.error(win_error::no_more_items);
            return node.values[index];
        });
    }

    Result<std::string> enum_subkey(std::uint32_t index) override {
        // HKEY_USERS lists the interactive user's hive too, which the machine keeps as HKCU.
        const std::string interactive =
            ref_.hive == Hive::users && ref_.parts.empty()
                ? core_.read([](const MachineState& m) { return m.interactive_sid(); })
                : std::string();
        return read_key<std::string>([&](const RegNode& node) -> Result<std::string> {
            // With an interactive user, index 0 of HKEY_USERS is that user's SID and index 1 is
            // `children[0]`. For other keys `interactive` is empty and the index is used
            // unchanged.
            std::uint32_t at = index;
            if (!interactive.empty() && at-- == 0)
                return interactive;
            if (at >= node.children.size())
                return core_.error(win_error::no_more_items);
            return node.children[at].name;
        });
    }

    Status set_value(const std::string& name, const RegValue& value) override {
        // A dword holds 32 bits, so 4294967295 is the largest number accepted. The check comes
        // first, ahead of the handle's rights and the key's existence.
        if (value.type == RegType::dword && value.number > 0xFFFFFFFFull) {
            return core_.error(win_error::invalid_parameter);
        }
        return write_key([&](MachineState& m, RegNode& node, ChangeLog& log) -> Status {
            // An existing value gets the new type and data but keeps the spelling of its name; a
            // new one goes to the end of the list.
            if (NamedRegValue* existing = node.find_value(name)) {
                existing->value = value;
            } else {
                node.values.push_back({name, value});
            }
            log.record({{"op", "reg.set_value"},
                        {"key", key_text(m, ref_)},
                        {"name", name},
                        {"type", platform::reg_type_name(value.type)},
                        {"data", platform::reg_data_json(value)}});
            return platform::ok_status();
        });
    }

    Status delete_value(const std::string& name) override {
        return write_key([&](MachineState& m, RegNode& node, ChangeLog& log) -> Status {
            const auto it =
                std::find_if(node.values.begin(), node.values.end(),
                             [&](const NamedRegValue& v) { return same_name(v.name, name); });
            if (it == node.values.end())
                return core_.error(win_error::file_not_found);
            // Recorded before the erase, while `it` still gives the name as it was stored.
            log.record(
                {{"op", "reg.delete_value"}, {"key", key_text(m, ref_)}, {"name", it->name}});
            node.values.erase(it);
            return platform::ok_status();
        });
    }

    Status delete_subkey(const std::string& name) override {
        // A copy of this key's path with the child added, for the deny check and the journal; the
        // handle's own path must not change.
        KeyRef child = ref_;
        child.parts.push_back(name);
        return write_key([&](MachineState& m, RegNode& node, ChangeLog& log) -> Status {
            const RegNode* target = node.find_child(name);
            if (target == nullptr)
                return core_.error(win_error::file_not_found);
            // Only a key without subkeys can be deleted, so a tree has to be removed from the
            // leaves up. Values don't prevent it and go with the key.
            if (!target->children.empty() || is_denied(m, child)) {
                return core_.error(win_error::access_denied);
            }
            // The journal text is built while the child still exists, so it shows the stored
            // spelling.
            log.record({{"op", "reg.delete_key"}, {"key", key_text(m, child)}});
            node.remove_child(name);
            return platform::ok_status();
        });
    }

private:
    // Checks the handle's right, then finds the node and runs `reader` on it within one read of
    // the machine. The node reference must not outlive that call, so readers return copies.
    template <class T, class F>
    Result<T> read_key(F&& reader) {
        if (!can_read_)
            return core_.error(win_error::access_denied);
        return core_.read([&](const MachineState& m) -> Result<T> {
            // The key existed when the handle was made, so a failed lookup now means it was
            // removed since; that is `key_deleted`, not `file_not_found`.
            const RegNode* node = find_node(m, ref_);
            if (node == nullptr)
                return core_.error(win_error::key_deleted);
            return reader(*node);
        });
    }

    // The writing counterpart of `read_key`: lookup, edit and journal entry happen in one change,
    // and `writer` is given the machine as well because `key_text` needs it.
    template <class F>
    Status write_key(F&& writer) {
        if (!can_write_)
            return core_.error(win_error::access_denied);
        return core_.change([&](MachineState& m, ChangeLog& log) -> Status {
            RegNode* node = find_node(m, ref_);
            if (node == nullptr)
                return core_.error(win_error::key_deleted);
            return writer(m, *node, log);
        });
    }

    SandboxCore& core_;
    KeyRef ref_;
    bool can_read_;
    bool can_write_;
};

// The last step of opening and creating: turns the requested access into the handle's two rights.
// The caller must have located `ref` and checked that the key exists and isn't denied.
Result<std::unique_ptr<RegKey>> make_handle(SandboxCore& core, KeyRef ref, RegAccess access) {
    // Judged on the located hive, so a standard user may also write to its own hive when it is
    // reached as HKU\\<SID>.
    const bool may_write = core.admin() || ref.hive == Hive::current_user;
    if (wants_write(access) && !may_write)
        return core.error(win_error::access_denied);
    // `set_value` gives a handle that can't read, and `read` gives one that can't write, even for
    // an administrator.
    const bool can_read = access != RegAccess::set_value;
    const bool can_write = may_write && access != RegAccess::read;
    return std::unique_ptr<RegKey>(
        std::make_unique<SandboxRegKey>(core, std::move(ref), can_read, can_write));
}

}  // namespace

SandboxRegistry::SandboxRegistry(SandboxCore& core) : core_(core) {}

Result<std::unique_ptr<RegKey>> SandboxRegistry::open_key(Hive hive, const std::string& subkey,
                                                          RegAccess access, RegView view) {
    // The view is applied before `locate`, since it concerns the path as the caller wrote it.
    KeyRef ref = core_.read([&](const MachineState& m) {
        return locate(m, core_.as_system(), hive, in_view(hive, split_subkey(subkey), view));
    });
    // Holds the error to report, or nothing when the key may be opened. A missing key is reported
    // before a denied one, so a path that doesn't exist below a denied key gives `file_not_found`.
    const auto found = core_.read([&](const MachineState& m) -> std::optional<int> {
        if (find_node(m, ref) == nullptr)
            return win_error::file_not_found;
        if (is_denied(m, ref))
            return win_error::access_denied;
        return std::nullopt;
    });
    if (found)
        return core_.error(*found);
    return make_handle(core_, std::move(ref), access);
}

Result<std::unique_ptr<RegKey>> SandboxRegistry::create_key(Hive hive, const std::string& subkey,
                                                            RegAccess access, RegView view) {
    KeyRef ref = core_.read([&](const MachineState& m) {
        return locate(m, core_.as_system(), hive, in_view(hive, split_subkey(subkey), view));
    });
    // The same rule as in `make_handle`, needed here already because a key must not be created
    // before the refusal.
    const bool may_write = core_.admin() || ref.hive == Hive::current_user;
    const Status created = core_.change([&](MachineState& m, ChangeLog& log) -> Status {
        // Denial comes first here, so nothing can be created below a denied key.
        if (is_denied(m, ref))
            return core_.error(win_error::access_denied);
        // An existing key counts as success, changes nothing and leaves no journal entry. It is
        // also accepted before the rights are looked at, so a standard user can "create" an
        // existing HKLM key for reading.
        if (find_node(std::as_const(m), ref) != nullptr)
            return platform::ok_status();
        if (!may_write || outside_any_hive(std::as_const(m), ref))
            return core_.error(win_error::access_denied);
        // Missing parents are made on the way down; creating A\\B\\C in an empty hive makes three
        // keys but records one entry, for the full path.
        RegNode* node = &m.hive(ref.hive);
        for (const std::string& part : ref.parts)
            node = &node->child_or_create(part);
        log.record({{"op", "reg.create_key"}, {"key", key_text(m, ref)}});
        return platform::ok_status();
    });
    if (!created)
        return created.error();
    return make_handle(core_, std::move(ref), access);
}

Status SandboxRegistry::load_hive(const std::string& mount_name, const std::string& file) {
    if (!core_.admin())
        return core_.error(win_error::privilege_not_held);
    // A hive is mounted directly below HKEY_USERS, so the name must be a single part.
    if (mount_name.empty() || mount_name.find('\\') != std::string::npos)
        return core_.error(win_error::invalid_parameter);
    return core_.change([&](MachineState& m, ChangeLog& log) -> Status {
        // The interactive user's SID needs its own test because that hive is kept as HKCU and
        // isn't among the children of HKEY_USERS.
        if (std::as_const(m).hive(Hive::users).find_child(mount_name) != nullptr ||
            same_name(mount_name, m.interactive_sid()))
            return core_.error(win_error::already_exists);
        const auto hive = m.hive_file(file);
        if (!hive)
            return core_.error(win_error::file_not_found);
        // A file with a listed fault fails with that fault's error, and does so even when it is
        // also in use.
        for (const HiveFault& fault : kHiveFaults) {
            if (hive->fault == fault.name)
                return core_.error(fault.error);
        }
        // A hive already loaded (its user logged on, or an earlier load) holds its file open;
        // a logged-on user's classes hive is loaded with the user's.
        if (!hive->mounted_at.empty() || hive->user.logged_on())
            return core_.error(win_error::sharing_violation);
        // The keys are moved into the mounted node, not copied, so there is one live set of them.
        // Only values and children move; the node keeps the mount name.
        RegNode& mounted = m.hive(Hive::users).child_or_create(mount_name);
        mounted.values = std::move(hive->keys.values);
        mounted.children = std::move(hive->keys.children);
        // Leaves the file's side plainly empty after the moves. `mounted_at` then marks the file
        // as in use and lets `unload_hive` find where its keys belong.
        hive->keys = RegNode{};
        hive->mounted_at = mount_name;
        log.record({{"op", "reg.load_hive"}, {"key", "HKU\\" + mount_name}, {"file", file}});
        return platform::ok_status();
    });
}

Status SandboxRegistry::unload_hive(const std::string& mount_name) {
    if (!core_.admin())
        return core_.error(win_error::privilege_not_held);
    // The refusals run from general to specific: no such key, a key that is no loaded hive, then a
    // hive its logged-on user still needs.
    return core_.change([&](MachineState& m, ChangeLog& log) -> Status {
        const auto hive = m.hive_mounted_at(mount_name);
        // RegUnLoadKey opens the key first; a key that is there but no hive is refused.
        if (!hive && std::as_const(m).hive(Hive::users).find_child(mount_name) == nullptr)
            return core_.error(win_error::file_not_found);
        if (!hive)
            return core_.error(win_error::invalid_parameter);
        // A logged-on user's hive stays while the user is logged on.
        if (hive->user.logged_on() && &hive->keys == &hive->user.hive)
            return core_.error(win_error::access_denied);
        RegNode& users = m.hive(Hive::users);
        // The keys go back to the file with every change made while they were mounted, so a later
        // load shows them again. This must happen before `remove_child` destroys the node.
        if (RegNode* mounted = users.find_child(mount_name)) {
            hive->keys.values = std::move(mounted->values);
            hive->keys.children = std::move(mounted->children);
        }
        users.remove_child(mount_name);
        // Frees the file, so that `load_hive` accepts it again.
        hive->mounted_at.clear();
        log.record({{"op", "reg.unload_hive"}, {"key", "HKU\\" + mount_name}});
        return platform::ok_status();
    });
}

}  // namespace pellucor::sandbox
