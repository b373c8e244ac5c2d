#include "core/cleanup/registry_scan.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>

#include "core/cleanup/cleanup.h"
#include "core/diagnostics/system.h"
#include "core/shell/data_folder.h"
#include "core/text.h"
#include "core/tweaks/risk_guard.h"

namespace pellucor::core {

using platform::Hive;
using platform::RegAccess;

const ScanHistoryShape REGISTRY_SCAN_HISTORY = {
    "registry_scan_history.json",
    {"scan_count", "total_found", "total_scanned_values", "total_cleaned"},
    {"found_count", "scanned_values", "cleaned_count"}};

namespace {

constexpr const char* kStartup = "开机启动";
constexpr const char* kUninstall = "卸载残留";
constexpr const char* kAppPaths = "应用路径";
constexpr const char* kDefaultName = "(默认)";
constexpr std::size_t kMaxData = 240;

struct ScannedKey {
    Hive hive;
    const char* path;
};

const std::vector<ScannedKey> kStartupKeys = {
    {Hive::current_user, "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
    {Hive::current_user, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"},
    {Hive::local_machine, "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
    {Hive::local_machine, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"},
    {Hive::local_machine, "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run"},
};

const std::vector<ScannedKey> kUninstallKeys = {
    {Hive::local_machine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {Hive::local_machine, "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {Hive::current_user, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
};

const ScannedKey kAppPathsKey = {Hive::local_machine,
                                 "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths"};

// What a value of an uninstall entry says about the program: where it was installed, its icon,
// or a command that uninstalls it.
enum class Role { location, icon, uninstaller };

struct UninstallValue {
    const char* name;
    const char* reason;  // {} stands for the DisplayName
    Role role;
};

const std::vector<UninstallValue> kUninstallValues = {
    {"InstallLocation", "安装目录不存在（{}）", Role::location},
    {"DisplayIcon", "图标文件不存在（{}）", Role::icon},
    {"UninstallString", "卸载程序不存在（{}）", Role::uninstaller},
    {"QuietUninstallString", "静默卸载程序不存在（{}）", Role::uninstaller},
};

const char* hive_text(Hive hive) {
    return hive == Hive::current_user ? "HKCU" : hive == Hive::local_machine ? "HKLM" : "HK";
}

std::optional<Hive> hive_from_text(const std::string& text) {
    if (text == "HKCU" || text == "HKEY_CURRENT_USER")
        return Hive::current_user;
    if (text == "HKLM" || text == "HKEY_LOCAL_MACHINE")
        return Hive::local_machine;
    return std::nullopt;
}

// The first `limit` characters of UTF-8 text.
std::string first_chars(const std::string& text, std::size_t limit) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == limit)
            return text.substr(0, i);
    }
    return text;
}

std::string value_text(const platform::RegValue& v) {
    switch (v.type) {
        case platform::RegType::sz:
        case platform::RegType::expand_sz:
            return v.text;
        case platform::RegType::dword:
        case platform::RegType::qword:
            return std::to_string(v.number);
        case platform::RegType::multi_sz: {
            std::string joined;
            for (const std::string& s : v.strings)
                joined += (joined.empty() ? "" : " ") + s;
            return joined;
        }
        default:
            return {};
    }
}

std::optional<std::string> read_text(platform::RegKey& key, const std::string& name) {
    auto value = key.query_value(name);
    if (!value)
        return std::nullopt;
    return value_text(*value);
}

std::string strip_quotes(std::string text) {
    while (!text.empty() && text.front() == '"')
        text.erase(text.begin());
    while (!text.empty() && text.back() == '"')
        text.pop_back();
    return text;
}

std::string expand_vars(platform::Platform& platform, const std::string& text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('%', at);
        const std::size_t close =
            open == std::string::npos ? std::string::npos : text.find('%', open + 1);
        if (close == std::string::npos) {
            out += text.substr(at);
            break;
        }
        const std::string name = text.substr(open + 1, close - open - 1);
        const auto value = name.empty() ? std::nullopt : platform.environment().get(name);
        out += text.substr(at, open - at);
        if (value) {
            out += *value;
            at = close + 1;
        } else {
            out += text.substr(open, close - open);  // unset: stays as written
            at = close;
        }
    }
    return out;
}

std::string extension_of(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot + 1 == path.size()) {
        return {};
    }
    return text::lower_ascii(path.substr(dot));
}

bool is_program_extension(const std::string& ext) {
    static const std::set<std::string> programs = {".bat", ".cmd", ".com", ".exe", ".msc", ".msi"};
    return programs.contains(ext);
}

// What a check of a target found. `unknown` (the drive is not ready, the network path is out of
// reach, access is denied) is never a finding: only what the system says is not there is missing.
enum class Presence { present, missing, unknown };

// What a path must be to count as present.
enum class Want { file, file_or_folder, folder };

// The answers of several places tried in turn: present as soon as one is, missing only when
// every one is, unknown otherwise.
class Tally {
public:
    void add(Presence p) {
        if (p == Presence::present)
            present_ = true;
        else if (p == Presence::unknown)
            unknown_ = true;
    }
    bool present() const { return present_; }
    Presence result() const {
        return present_ ? Presence::present : unknown_ ? Presence::unknown : Presence::missing;
    }

private:
    bool present_ = false;
    bool unknown_ = false;
};

class TargetChecker {
public:
    explicit TargetChecker(platform::Platform& platform) : platform_(platform) {}

    // The target a value's text names; empty when it names none.
    std::string read_target(const std::string& value) const {
        const std::string t = text::trimmed(expand_vars(platform_, text::trimmed(value)));
        if (t.empty())
            return {};
        const std::string folded = text::lower_ascii(t);
        if (folded.starts_with("http://") || folded.starts_with("https://"))
            return {};
        if (t.size() >= 3 && t[0] == '"') {
            const std::size_t close = t.find('"', 1);
            if (close != std::string::npos && close > 1)
                return t.substr(1, close - 1);
        }
        return strip_quotes(t.substr(0, t.find(' ')));
    }

    Presence target(const std::string& target) const {
        if (target.empty())
            return Presence::present;
        const std::string t = expand_vars(platform_, strip_quotes(text::trimmed(target)));
        if (t.empty() || t.starts_with('%'))
            return Presence::present;
        const std::string ext = extension_of(t);
        if (is_program_extension(ext))
            return locate(t, Want::file);
        const Presence folder = locate(t, Want::folder);
        if (folder != Presence::missing)
            return folder;
        return locate(t, ext.empty() ? Want::file_or_folder : Want::file);
    }

    // Whether `path` is there as `want` asks. A bare program name is looked up where the system
    // looks for programs; any other relative path is never judged and counts as present.
    Presence locate(const std::string& path, Want want) const {
        if (!normalized_path(path).empty())
            return presence(path, want);
        if (path.find_first_of("\\/:") != std::string::npos)
            return want == Want::folder ? Presence::missing : Presence::present;
        if (want == Want::folder)
            return Presence::missing;
        Tally found;
        for (const std::string& folder : search_folders()) {
            const std::string candidate = folder + "\\" + path;
            found.add(presence(candidate, want));
            if (extension_of(path).empty())
                found.add(presence(candidate + ".exe", Want::file));
            if (found.present())
                break;
        }
        return found.result();
    }

private:
    Presence presence(const std::string& path, Want want) const {
        switch (platform_.files().resolved_kind(path)) {
            case platform::FileKind::file:
                return want == Want::folder ? Presence::missing : Presence::present;
            case platform::FileKind::folder:
                return want == Want::file ? Presence::missing : Presence::present;
            case platform::FileKind::missing:
                return Presence::missing;
            default:
                return Presence::unknown;
        }
    }

    const std::vector<std::string>& search_folders() const {
        if (!folders_) {
            folders_.emplace();
            const std::string root =
                platform_.environment().get("SystemRoot").value_or("C:\\Windows");
            folders_->push_back(root + "\\System32");
            folders_->push_back(root);
            const std::string path = platform_.environment().get("PATH").value_or("");
            std::size_t at = 0;
            while (at <= path.size()) {
                std::size_t end = path.find(';', at);
                if (end == std::string::npos)
                    end = path.size();
                std::string folder = text::trimmed(path.substr(at, end - at));
                while (folder.size() > 3 && folder.ends_with('\\'))
                    folder.pop_back();
                if (!normalized_path(folder).empty())
                    folders_->push_back(folder);
                at = end + 1;
            }
        }
        return *folders_;
    }

    platform::Platform& platform_;
    mutable std::optional<std::vector<std::string>> folders_;
};

// What a value's target is, trying the longer readings of an unquoted text with blanks
// (C:\Program Files\App\app.exe -x) before calling it missing.
Presence value_target(const TargetChecker& checker, platform::Platform& platform,
                      const std::string& value, bool icon) {
    std::string first = checker.read_target(value);
    if (icon)
        first = first.substr(0, first.find(','));
    const Presence first_found = checker.target(first);
    if (first_found != Presence::missing)
        return first_found;
    const std::string t = text::trimmed(expand_vars(platform, text::trimmed(value)));
    const std::size_t first_blank = t.find(' ');
    if (t.empty() || t[0] == '"' || first_blank == std::string::npos)
        return Presence::missing;
    Tally longer;
    for (std::size_t blank = t.find(' ', first_blank + 1); !longer.present();
         blank = t.find(' ', blank + 1)) {
        std::string part = blank == std::string::npos ? t : t.substr(0, blank);
        if (icon)
            part = part.substr(0, part.find(','));
        longer.add(checker.locate(strip_quotes(text::trimmed(part)), Want::file));
        if (blank == std::string::npos)
            break;
    }
    return longer.result();
}

Presence install_location(const TargetChecker& checker, platform::Platform& platform,
                          const std::string& value) {
    const std::string path = expand_vars(platform, strip_quotes(text::trimmed(value)));
    if (path.empty())
        return Presence::present;
    return checker.locate(path, Want::file_or_folder);
}

struct CheckedValue {
    const UninstallValue* value;
    std::string data;
    Presence found;
};

bool all_missing(const std::vector<CheckedValue>& checked, Role role) {
    bool any = false;
    for (const CheckedValue& c : checked) {
        if (c.value->role != role)
            continue;
        if (c.found != Presence::missing)
            return false;
        any = true;
    }
    return any;
}

bool has_role(const std::vector<CheckedValue>& checked, Role role) {
    return std::any_of(checked.begin(), checked.end(),
                       [&](const CheckedValue& c) { return c.value->role == role; });
}

// An uninstall entry is a leftover only when its program is gone: every uninstall command it
// names is missing, or, naming none, its install location is. A stale icon or location beside
// an uninstaller that is still there leaves the entry alone, since deleting it would take the
// program off the installed list while it is still installed.
bool program_gone(const std::vector<CheckedValue>& checked) {
    if (has_role(checked, Role::uninstaller))
        return all_missing(checked, Role::uninstaller);
    return all_missing(checked, Role::location);
}

std::string with_name(const char* reason, const std::string& display_name) {
    std::string text = reason;
    const std::size_t at = text.find("{}");
    return text.replace(at, 2, display_name);
}

class Scanner {
public:
    explicit Scanner(platform::Platform& platform) : platform_(platform), checker_(platform) {}

    bool full() const { return report.items.size() >= MAX_INVALID_REGISTRY; }

    void add(const char* category, Hive hive, const std::string& key_path, std::string value_name,
             const std::string& data, std::string reason) {
        if (full())
            return;
        report.items.push_back({category, hive_text(hive), key_path,
                                value_name.empty() ? kDefaultName : std::move(value_name),
                                first_chars(data, kMaxData), std::move(reason)});
    }

    void startup(const ScannedKey& k) {
        auto key = platform_.registry().open_key(k.hive, k.path, RegAccess::read);
        if (!key)
            return;
        for (std::uint32_t i = 0; !full(); ++i) {
            auto value = (*key)->enum_value(i);
            if (!value)
                break;
            ++report.scanned_values;
            const std::string data = value_text(value->value);
            if (value_target(checker_, platform_, data, false) == Presence::missing)
                add(kStartup, k.hive, k.path, value->name, data, "启动项指向的文件不存在");
        }
    }

    // Findings of one uninstall subkey. Every value read counts as examined; findings are only
    // added when the program itself is gone (see `program_gone`), and then each value whose
    // target is missing is one.
    void uninstall_subkey(const ScannedKey& k, const std::string& name) {
        const std::string path = std::string(k.path) + "\\" + name;
        auto sub = platform_.registry().open_key(k.hive, path, RegAccess::read);
        if (!sub)
            return;
        const auto display = read_text(**sub, "DisplayName");
        if (!display)
            return;
        std::vector<CheckedValue> checked;
        for (const UninstallValue& v : kUninstallValues) {
            const auto raw = read_text(**sub, v.name);
            if (!raw)
                continue;
            ++report.scanned_values;
            const std::string data = text::trimmed(*raw);
            if (data.empty())
                continue;
            const Presence found =
                v.role == Role::location
                    ? install_location(checker_, platform_, data)
                    : value_target(checker_, platform_, data, v.role == Role::icon);
            checked.push_back({&v, data, found});
        }
        if (!program_gone(checked))
            return;
        for (const CheckedValue& c : checked) {
            if (c.found == Presence::missing)
                add(kUninstall, k.hive, path, c.value->name, c.data,
                    with_name(c.value->reason, *display));
        }
    }

    void app_path_subkey(const std::string& name) {
        const std::string path = std::string(kAppPathsKey.path) + "\\" + name;
        auto sub = platform_.registry().open_key(kAppPathsKey.hive, path, RegAccess::read);
        if (!sub)
            return;
        const auto data = read_text(**sub, "");
        if (!data)
            return;
        ++report.scanned_values;
        if (!full() && value_target(checker_, platform_, *data, false) == Presence::missing)
            add(kAppPaths, kAppPathsKey.hive, path, "", *data, "应用路径指向的文件不存在");
    }

    template <class Visit>
    void each_subkey(const ScannedKey& k, Visit&& visit) {
        auto key = platform_.registry().open_key(k.hive, k.path, RegAccess::read);
        if (!key)
            return;
        for (std::uint32_t i = 0; !full(); ++i) {
            auto name = (*key)->enum_subkey(i);
            if (!name)
                break;
            visit(*name);
        }
    }

    void run() {
        for (const ScannedKey& k : kStartupKeys)
            startup(k);
        for (const ScannedKey& k : kUninstallKeys)
            each_subkey(k, [&](const std::string& name) { uninstall_subkey(k, name); });
        each_subkey(kAppPathsKey, [&](const std::string& name) { app_path_subkey(name); });
    }

    InvalidRegistryReport report;

private:
    platform::Platform& platform_;
    TargetChecker checker_;
};

bool same_text(const std::string& a, const std::string& b) {
    return text::lower_ascii(a) == text::lower_ascii(b);
}

// The subkey name when `key_path` is exactly one level below `parent`.
std::optional<std::string> child_of(const std::string& key_path, const std::string& parent) {
    if (key_path.size() <= parent.size() + 1 ||
        !same_text(key_path.substr(0, parent.size()), parent) || key_path[parent.size()] != '\\') {
        return std::nullopt;
    }
    const std::string child = key_path.substr(parent.size() + 1);
    if (child.find('\\') != std::string::npos)
        return std::nullopt;
    return child;
}

// A fresh look at what an item stands for: it must lie under a key the scan walks, and the scan
// must still find it invalid now.
bool still_invalid(platform::Platform& platform, Hive hive, const InvalidRegistryItem& item,
                   std::string& refusal) {
    const bool subkey_item = item.category == kUninstall || item.category == kAppPaths;
    Scanner scanner(platform);
    if (subkey_item) {
        const auto& parents =
            item.category == kUninstall ? kUninstallKeys : std::vector<ScannedKey>{kAppPathsKey};
        for (const ScannedKey& k : parents) {
            if (k.hive != hive)
                continue;
            if (const auto child = child_of(item.key_path, k.path)) {
                if (item.category == kUninstall)
                    scanner.uninstall_subkey(k, *child);
                else
                    scanner.app_path_subkey(*child);
                if (scanner.report.items.empty())
                    refusal = "目标已存在或条目已不在，未删除";
                return !scanner.report.items.empty();
            }
        }
    } else {
        for (const ScannedKey& k : kStartupKeys) {
            if (k.hive != hive || !same_text(item.key_path, k.path))
                continue;
            auto key = platform.registry().open_key(hive, k.path, RegAccess::read);
            const std::string name = item.value_name == kDefaultName ? "" : item.value_name;
            const auto data = key ? read_text(**key, name) : std::nullopt;
            TargetChecker checker(platform);
            if (!data || value_target(checker, platform, *data, false) != Presence::missing) {
                refusal = "目标已存在或条目已不在，未删除";
                return false;
            }
            return true;
        }
    }
    refusal = "不在扫描范围内，已拒绝";
    return false;
}

// Exports keys before they change: "reg export KEY FILE /y" into a stamped folder of
// restore_backups, one numbered file per export.
class RegBackup {
public:
    explicit RegBackup(platform::Platform& platform) : platform_(platform) {}

    // Empty on success, else why the export failed.
    std::string export_key(const std::string& key) {
        if (folder_.empty()) {
            auto data = ensure_data_folder(platform_);
            if (!data)
                return data.error().text;
            folder_ = *data + "\\restore_backups\\" + _backup_stamp(platform_);
            if (auto made = platform_.files().create_folders(folder_); !made) {
                folder_.clear();
                return made.error().text;
            }
        }
        char name[16];
        std::snprintf(name, sizeof name, "%02u.reg", next_++);
        const std::string file = folder_ + "\\" + name;
        auto ran = platform_.commands().run({"reg", "export", key, file, "/y"},
                                            {std::chrono::milliseconds(30000)});
        if (!ran)
            return ran.error().text;
        if (ran->exit_code != 0) {
            const std::string said = text::trimmed(
                platform_.environment().decode_ansi(ran->err.empty() ? ran->out : ran->err));
            return said.empty() ? "reg export 退出码 " + std::to_string(ran->exit_code) : said;
        }
        return {};
    }

private:
    platform::Platform& platform_;
    std::string folder_;
    unsigned next_ = 0;
};

std::string failure_line(const std::string& location, const platform::SysError& error) {
    if (error.code == platform::win_error::access_denied)
        return location + ": 权限不足，请以管理员身份运行";
    return location + ": " + error.text;
}

}  // namespace

bool registry_value_target_missing(platform::Platform& platform, const std::string& value_text,
                                   bool icon) {
    TargetChecker checker(platform);
    return value_target(checker, platform, value_text, icon) == Presence::missing;
}

InvalidRegistryReport scan_invalid_registry(platform::Platform& platform) {
    Scanner scanner(platform);
    scanner.run();
    return std::move(scanner.report);
}

std::pair<std::uint64_t, std::vector<std::string>> clean_invalid_registry_items(
    platform::Platform& platform, const std::vector<InvalidRegistryItem>& items) {
    std::uint64_t cleaned = 0;
    std::vector<std::string> errors;
    std::set<std::tuple<std::string, std::string, std::string, std::string>> taken;
    std::set<std::pair<std::string, std::string>> subkeys_done;
    RegBackup backup(platform);
    for (const InvalidRegistryItem& item : items) {
        if (!taken.insert({item.hive, item.key_path, item.value_name, item.category}).second)
            continue;
        const auto hive = hive_from_text(item.hive);
        if (!hive) {
            errors.push_back("未知根键: " + item.hive);
            continue;
        }
        const std::string location = item.location();
        const bool subkey_item = item.category == kUninstall || item.category == kAppPaths;
        if (subkey_item &&
            !subkeys_done.insert({hive_text(*hive), text::lower_ascii(item.key_path)}).second) {
            continue;
        }
        std::string refusal;
        if (!still_invalid(platform, *hive, item, refusal)) {
            errors.push_back(location + ": " + refusal);
            continue;
        }
        const std::string full_key = std::string(hive_text(*hive)) + "\\" + item.key_path;
        if (const std::string failed = backup.export_key(full_key); !failed.empty()) {
            errors.push_back(location + ": 备份失败，未删除：" + failed);
            continue;
        }
        platform::Status deleted = platform::ok_status();
        if (subkey_item) {
            const std::size_t cut = item.key_path.find_last_of('\\');
            auto parent =
                platform.registry().open_key(*hive, item.key_path.substr(0, cut), RegAccess::all);
            deleted = parent ? (*parent)->delete_subkey(item.key_path.substr(cut + 1))
                             : platform::Status(parent.error());
        } else {
            auto key = platform.registry().open_key(*hive, item.key_path, RegAccess::set_value);
            const std::string name =
                item.value_name == kDefaultName || item.value_name.empty() ? "" : item.value_name;
            deleted = key ? (*key)->delete_value(name) : platform::Status(key.error());
        }
        if (deleted)
            ++cleaned;
        else
            errors.push_back(failure_line(location, deleted.error()));
    }
    return {cleaned, errors};
}

RegistryScanHistory load_registry_scan_history(platform::Platform& platform) {
    return load_scan_history(platform, REGISTRY_SCAN_HISTORY);
}

void save_registry_scan_history(platform::Platform& platform, const RegistryScanHistory& history) {
    save_scan_history(platform, REGISTRY_SCAN_HISTORY, history);
}

RegistryScanHistory record_registry_scan(platform::Platform& platform,
                                         const InvalidRegistryReport& report) {
    const std::uint64_t found = report.count();
    return record_scan_history(platform, REGISTRY_SCAN_HISTORY, {found, report.scanned_values, 0},
                               {1, found, report.scanned_values, 0});
}

RegistryScanHistory record_registry_clean(platform::Platform& platform,
                                          std::uint64_t cleaned_count) {
    if (cleaned_count == 0)
        return load_registry_scan_history(platform);
    return record_scan_history(platform, REGISTRY_SCAN_HISTORY, {0, 0, cleaned_count},
                               {0, 0, 0, cleaned_count});
}

}  // namespace pellucor::core
