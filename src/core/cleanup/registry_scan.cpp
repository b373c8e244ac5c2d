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

struct UninstallValue {
    const char* name;
    const char* reason;  // {} stands for the DisplayName
};

const std::vector<UninstallValue> kUninstallValues = {
    {"InstallLocation", "安装目录不存在（{}）"},
    {"DisplayIcon", "图标文件不存在（{}）"},
    {"UninstallString", "卸载程序不存在（{}）"},
    {"QuietUninstallString", "静默卸载程序不存在（{}）"},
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
    return *core::expand_variables(
        text, [&](const std::string& name) { return platform.environment().get(name); },
        core::UnknownVariable::keep);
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

    bool missing(const std::string& target) const {
        if (target.empty())
            return false;
        const std::string t = expand_vars(platform_, strip_quotes(text::trimmed(target)));
        if (t.empty() || t.starts_with('%'))
            return false;
        const std::string ext = extension_of(t);
        const auto kind_of = [&](const std::string& path) { return kind(path); };
        if (is_program_extension(ext))
            return !exists_as(t, kind_of, true);
        if (exists_as(t, kind_of, false, true))
            return false;
        return !exists_as(t, kind_of, !ext.empty());
    }

    // Whether `path` exists as a regular file (or, unless `file_only`, as a file or folder).
    // A bare program name is looked up where the system looks for programs; any other relative
    // path is never judged and counts as existing.
    template <class KindOf>
    bool exists_as(const std::string& path, KindOf&& kind_of, bool file_only,
                   bool folder_only = false) const {
        auto fits = [&](platform::FileKind k) {
            if (folder_only)
                return k == platform::FileKind::folder;
            return k == platform::FileKind::file || (!file_only && k == platform::FileKind::folder);
        };
        if (!normalized_path(path).empty())
            return fits(kind_of(path));
        if (path.find_first_of("\\/:") != std::string::npos)
            return !folder_only;  // relative or UNC: never judged
        if (folder_only)
            return false;
        for (const std::string& folder : search_folders()) {
            const std::string candidate = folder + "\\" + path;
            if (fits(kind_of(candidate)))
                return true;
            if (extension_of(path).empty() &&
                kind_of(candidate + ".exe") == platform::FileKind::file)
                return true;
        }
        return false;
    }

    bool is_file(const std::string& path) const {
        return exists_as(
            path, [&](const std::string& p) { return kind(p); }, true);
    }

private:
    platform::FileKind kind(const std::string& path) const {
        platform::FileKind k = platform_.files().kind(path);
        return k;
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

// Whether a value names a missing target, trying the longer readings of an unquoted text with
// blanks (C:\Program Files\App\app.exe -x) before reporting it.
bool value_target_missing(const TargetChecker& checker, platform::Platform& platform,
                          const std::string& value, bool icon) {
    std::string first = checker.read_target(value);
    if (icon)
        first = first.substr(0, first.find(','));
    if (!checker.missing(first))
        return false;
    const std::string t = text::trimmed(expand_vars(platform, text::trimmed(value)));
    if (t.empty() || t[0] == '"')
        return true;
    const std::size_t first_blank = t.find(' ');
    if (first_blank == std::string::npos)
        return true;
    for (std::size_t blank = t.find(' ', first_blank + 1);; blank = t.find(' ', blank + 1)) {
        std::string part = blank == std::string::npos ? t : t.substr(0, blank);
        if (icon)
            part = part.substr(0, part.find(','));
        if (checker.is_file(strip_quotes(text::trimmed(part))))
            return false;
        if (blank == std::string::npos)
            return true;
    }
}

bool install_location_missing(const TargetChecker& checker, platform::Platform& platform,
                              const std::string& value) {
    const std::string path = expand_vars(platform, strip_quotes(text::trimmed(value)));
    if (path.empty())
        return false;
    return !checker.exists_as(
        path, [&](const std::string& p) { return platform.files().kind(p); }, false);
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
            if (value_target_missing(checker_, platform_, data, false))
                add(kStartup, k.hive, k.path, value->name, data, "启动项指向的文件不存在");
        }
    }

    // Findings of one uninstall subkey, added to the report (and counted) as they come.
    void uninstall_subkey(const ScannedKey& k, const std::string& name) {
        const std::string path = std::string(k.path) + "\\" + name;
        auto sub = platform_.registry().open_key(k.hive, path, RegAccess::read);
        if (!sub)
            return;
        const auto display = read_text(**sub, "DisplayName");
        if (!display)
            return;
        for (const UninstallValue& v : kUninstallValues) {
            const auto raw = read_text(**sub, v.name);
            if (!raw)
                continue;
            ++report.scanned_values;
            const std::string data = text::trimmed(*raw);
            if (data.empty())
                continue;
            const bool location = std::string(v.name) == "InstallLocation";
            const bool bad = location ? install_location_missing(checker_, platform_, data)
                                      : value_target_missing(checker_, platform_, data,
                                                             std::string(v.name) == "DisplayIcon");
            if (bad)
                add(kUninstall, k.hive, path, v.name, data, with_name(v.reason, *display));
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
        if (!full() && value_target_missing(checker_, platform_, *data, false))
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
            if (!data || !value_target_missing(checker, platform, *data, false)) {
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
    return value_target_missing(checker, platform, value_text, icon);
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
