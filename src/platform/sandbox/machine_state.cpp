/*
 * Searches and edits the simulated PC's state, and parses the texts that describe registry paths,
 * drive paths, GUIDs and times. Registry, service, task and variable names are compared through
 * fold_case, and a key's children stay sorted by folded name, so finding, creating and removing a
 * subkey share one binary search. Services, tasks, users and variables sit in lists that are
 * scanned in order, and the first match wins. Writers reach a hive through the non-const hive(),
 * which first separates it from other copies of the machine.
 */
#include "platform/sandbox/machine_state.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <string_view>

namespace pellucor::sandbox {

using platform::Hive;
using platform::NamedRegValue;

// Folds A to Z and nothing else, so the bytes of UTF-8 characters outside ASCII pass unchanged and
// the length stays the same; same_name relies on that when it rejects unequal sizes first.
std::string fold_case(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

bool same_name(const std::string& a, const std::string& b) {
    return a.size() == b.size() && fold_case(a) == fold_case(b);
}

namespace {

// Finds the first child whose folded name is not less than `folded`, which the caller must have
// folded already. That is either the match or the place where a new child keeps the order, so
// callers still test for the end and for equality.
auto child_position(std::vector<RegNode>& children, const std::string& folded) {
    return std::lower_bound(
        children.begin(), children.end(), folded,
        [](const RegNode& node, const std::string& key) { return fold_case(node.name) < key; });
}

}  // namespace

NamedRegValue* RegNode::find_value(const std::string& value_name) {
    for (NamedRegValue& v : values) {
        if (same_name(v.name, value_name))
            return &v;
    }
    return nullptr;
}

RegNode* RegNode::find_child(const std::string& child_name) {
    const std::string folded = fold_case(child_name);
    auto it = child_position(children, folded);
    if (it != children.end() && fold_case(it->name) == folded)
        return &*it;
    return nullptr;
}

const RegNode* RegNode::find_child(const std::string& child_name) const {
    // The non-const overload just searches, so casting const away changes nothing, and the result
    // is const again.
    return const_cast<RegNode*>(this)->find_child(child_name);
}

RegNode& RegNode::child_or_create(const std::string& child_name) {
    const std::string folded = fold_case(child_name);
    auto it = child_position(children, folded);
    if (it != children.end() && fold_case(it->name) == folded)
        return *it;
    // Inserting at the found position keeps `children` sorted. It may also move the siblings, so
    // references to them taken before the call are no longer valid.
    return *children.insert(it, RegNode{child_name, {}, {}});
}

bool RegNode::remove_child(const std::string& child_name) {
    const std::string folded = fold_case(child_name);
    auto it = child_position(children, folded);
    if (it == children.end() || fold_case(it->name) != folded)
        return false;
    children.erase(it);
    return true;
}

// Ask again after the machine has been copied: a reference from before the copy would write into a
// hive that both machines now share.
RegNode& MachineState::hive(platform::Hive h) {
    std::shared_ptr<RegNode>& shared = hives_[static_cast<std::size_t>(h)];
    // A count of one means no other machine can reach the hive any more; a stale higher count
    // only costs a copy.
    if (shared.use_count() > 1)
        shared = std::make_shared<RegNode>(*shared);
    return *shared;
}

std::string MachineState::interactive_sid() const {
    for (const UserProfileState& user : users) {
        if (user.current)
            return user.sid;
    }
    return kInteractiveSidDefault;
}

namespace {

// Tries a user's NTUSER.DAT, then the same user's UsrClass.dat, before going on to the next user.
// The result refers into that user, so changes to its keys or mount land in the machine, and it
// lasts only while `users` is not resized.
std::optional<HiveFileState> find_hive_file(
    std::vector<UserProfileState>& users,
    const std::function<bool(const std::string& file, const std::string& mount)>& is) {
    for (UserProfileState& user : users) {
        if (is(user.hive_file(), user.mounted_at))
            return HiveFileState{user, user.hive, user.mounted_at, user.fault};
        if (is(user.classes_file(), user.classes_mounted_at))
            return HiveFileState{user, user.classes, user.classes_mounted_at, user.classes_fault};
    }
    return std::nullopt;
}

}  // namespace

std::optional<HiveFileState> MachineState::hive_file(const std::string& file) {
    // Evens out slashes and case on both sides, so c:/users/alice/ntuser.dat finds
    // C:\Users\Alice\NTUSER.DAT.
    const auto as_key = [](std::string path) {
        std::replace(path.begin(), path.end(), '/', '\\');
        return fold_case(path);
    };
    return find_hive_file(users, [&](const std::string& its_file, const std::string&) {
        return as_key(its_file) == as_key(file);
    });
}

std::optional<HiveFileState> MachineState::hive_mounted_at(const std::string& mount) {
    return find_hive_file(users, [&](const std::string&, const std::string& its_mount) {
        // A hive that is not loaded has an empty mount; without the first test an empty `mount`
        // would match it.
        return !its_mount.empty() && same_name(its_mount, mount);
    });
}

ServiceState* MachineState::find_service(const std::string& service_name) {
    for (ServiceState& s : services) {
        if (same_name(s.name, service_name))
            return &s;
    }
    return nullptr;
}

TaskState* MachineState::find_task(const std::string& task_path) {
    // Stored paths start with a backslash, so `Foo\Bar` is looked up as `\Foo\Bar`.
    const std::string wanted = task_path.starts_with('\\') ? task_path : "\\" + task_path;
    for (TaskState& t : tasks) {
        if (same_name(t.path, wanted))
            return &t;
    }
    return nullptr;
}

std::optional<std::string> MachineState::env_value(const std::string& variable) const {
    for (const auto& [key, value] : env) {
        if (same_name(key, variable))
            return value;
    }
    return std::nullopt;
}

std::uint32_t MachineState::next_pid() const {
    // With no process above 1000 the next id is 1004; with a highest id of 5000 it is 5004.
    std::uint32_t highest = 1000;
    for (const ProcessState& p : processes)
        highest = std::max(highest, p.pid);
    return highest + 4;  // Windows hands out process ids in steps of four
}

std::vector<std::string> split_subkey(const std::string& subkey) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= subkey.size()) {
        // After the last separator find gives npos, which min turns into the end of the text, and
        // the next start then ends the loop. Empty parts are skipped: `Software\\Classes` gives
        // Software and Classes.
        const std::size_t end = std::min(subkey.find('\\', start), subkey.size());
        if (end > start)
            parts.push_back(subkey.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool is_drive_path(const std::string& text) {
    // Looks for a letter and a colon, so `E:` alone passes; another colon or a NUL further on does
    // not.
    return text.size() >= 2 && text[1] == ':' &&
           ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
           text.find_first_of(std::string(":\0", 2), 2) == std::string::npos;
}

int volume_state_error(const std::string& state) {
    for (const VolumeState& row : kVolumeStates) {
        if (state == row.name)
            return row.error;
    }
    return platform::win_error::success;
}

std::optional<RegPath> parse_reg_path(const std::string& text) {
    static const std::vector<std::pair<std::string, Hive>> kRoots = {
        {"hklm", Hive::local_machine},  {"hkey_local_machine", Hive::local_machine},
        {"hkcu", Hive::current_user},   {"hkey_current_user", Hive::current_user},
        {"hkcr", Hive::classes_root},   {"hkey_classes_root", Hive::classes_root},
        {"hku", Hive::users},           {"hkey_users", Hive::users},
        {"hkcc", Hive::current_config}, {"hkey_current_config", Hive::current_config},
    };
    // Without a backslash `cut` is npos and the whole text is the root: `HKLM` gives the hive with
    // no parts.
    const std::size_t cut = text.find('\\');
    const std::string root = fold_case(text.substr(0, cut));
    for (const auto& [name, hive] : kRoots) {
        if (name == root) {
            return RegPath{hive, cut == std::string::npos ? std::vector<std::string>{}
                                                          : split_subkey(text.substr(cut + 1))};
        }
    }
    return std::nullopt;
}

bool is_guid(const std::string& text) {
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

std::optional<std::int64_t> parse_utc_time(const std::string& text) {
    // 2026-12-15T12:00:00Z
    constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != kShape.size())
        return std::nullopt;
    // The shape is checked first so that number() can take its digits without testing them again.
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i])
            return std::nullopt;
    }
    auto number = [&](std::size_t at, std::size_t count) {
        int n = 0;
        for (std::size_t i = at; i < at + count; ++i)
            n = n * 10 + (text[i] - '0');
        return n;
    };
    const int year = number(0, 4);
    const int month = number(5, 2);
    const int day = number(8, 2);
    const int hour = number(11, 2);
    const int minute = number(14, 2);
    const int second = number(17, 2);
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The order of these tests matters: month is known to be 1 to 12 before it indexes kDays.
    if (year < 1970 || month < 1 || month > 12 || day < 1 ||
        day > kDays[month - 1] + (month == 2 && leap ? 1 : 0) || hour > 23 || minute > 59 ||
        second > 59) {
        return std::nullopt;
    }
    // Days from the civil date (Howard Hinnant's algorithm).
    const int y = month <= 2 ? year - 1 : year;
    // Years are counted from March, which puts a leap day at the end of its year. For 2026-12-15,
    // era 5, yoe 26, doy 289 and doe 9785 give 730485 + 9785 - 719468 = 20802 days, and 12:00
    // makes 1797336000 seconds.
    const int era = y / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = std::int64_t{era} * 146097 + doe - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

}  // namespace pellucor::sandbox
