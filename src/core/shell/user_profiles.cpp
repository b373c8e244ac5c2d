#include "core/shell/user_profiles.h"

#include <array>

#include "core/paths.h"
#include "core/text.h"
#include "core/tweaks/optimize.h"

namespace pellucor::core {

using platform::Hive;
using platform::RegAccess;

namespace {

constexpr std::array<const char*, 3> kServiceSids = {"S-1-5-18", "S-1-5-19", "S-1-5-20"};

// Where Windows keeps the Default profile when ProfileList does not say.
constexpr const char* kDefaultProfileFallback = "%SystemDrive%\\Users\\Default";

// A folder as ProfileList gives it ("%SystemDrive%\\Users\\..."), with the process's variables.
std::string expanded_folder(platform::Platform& platform, const std::string& folder) {
    return expand_variables(
               folder,
               [&](const std::string& variable) { return platform.environment().get(variable); },
               UnknownVariable::keep)
        .value_or(folder);
}

std::optional<std::string> profile_folder_value(platform::Platform& platform, platform::RegKey& key,
                                                const std::string& name) {
    const auto value = key.query_value(name);
    if (!value ||
        (value->type != platform::RegType::sz && value->type != platform::RegType::expand_sz) ||
        value->text.empty())
        return std::nullopt;
    return expanded_folder(platform, value->text);
}

bool is_user_sid(const std::string& name) {
    // Windows renames a profile's key to "<SID>.bak" when it had to make a new one.
    return name.starts_with("S-1-") && !text::lower_ascii(name).ends_with(".bak") &&
           !is_service_sid(name);
}

UserProfile default_profile(platform::Platform& platform, platform::RegKey& list) {
    const auto folder = profile_folder_value(platform, list, "Default");
    return {"", folder ? *folder : expanded_folder(platform, kDefaultProfileFallback)};
}

bool hive_present(platform::Platform& platform, const std::string& mount) {
    return platform.registry().open_key(Hive::users, mount, RegAccess::read).ok();
}

}  // namespace

std::string UserProfile::hive_file(UserHiveKind kind) const {
    return folder + (kind == UserHiveKind::classes
                         ? "\\AppData\\Local\\Microsoft\\Windows\\UsrClass.dat"
                         : "\\NTUSER.DAT");
}

std::string UserProfile::live_mount(UserHiveKind kind) const {
    return kind == UserHiveKind::classes ? sid + kClassesMountSuffix : sid;
}

std::string UserProfile::mount_name(UserHiveKind kind) const {
    return kHiveMountPrefix + id() + (kind == UserHiveKind::classes ? kClassesMountSuffix : "");
}

std::string UserProfile::name() const {
    const std::size_t cut = folder.find_last_of('\\');
    return cut == std::string::npos ? folder : folder.substr(cut + 1);
}

bool is_service_sid(const std::string& sid) {
    for (const char* service : kServiceSids) {
        if (text::upper_ascii(sid) == service)
            return true;
    }
    return false;
}

platform::Result<std::vector<UserProfile>> list_user_profiles(platform::Platform& platform) {
    auto list = platform.registry().open_key(Hive::local_machine, kProfileListKey, RegAccess::read);
    if (!list)
        return list.error();
    std::vector<UserProfile> profiles;
    for (std::uint32_t index = 0;; ++index) {
        const auto sid = (*list)->enum_subkey(index);
        if (!sid)
            break;
        if (!is_user_sid(*sid))
            continue;
        auto key = platform.registry().open_key(
            Hive::local_machine, std::string(kProfileListKey) + "\\" + *sid, RegAccess::read);
        if (!key)
            continue;
        if (auto folder = profile_folder_value(platform, **key, "ProfileImagePath"))
            profiles.push_back({*sid, *folder});
    }
    profiles.push_back(default_profile(platform, **list));
    return profiles;
}

std::optional<UserProfile> find_user_profile(platform::Platform& platform, const std::string& id) {
    const auto profiles = list_user_profiles(platform);
    if (!profiles)
        return std::nullopt;
    for (const UserProfile& profile : *profiles) {
        if (text::lower_ascii(profile.id()) == text::lower_ascii(id))
            return profile;
    }
    return std::nullopt;
}

UserHiveKind hive_kind_of_mount(const std::string& mount) {
    return text::lower_ascii(mount).ends_with(text::lower_ascii(kClassesMountSuffix))
               ? UserHiveKind::classes
               : UserHiveKind::user;
}

std::optional<std::string> profile_id_of_mount(const std::string& mount) {
    std::string id = mount;
    const std::string prefix = text::lower_ascii(kHiveMountPrefix);
    if (text::lower_ascii(mount).starts_with(prefix))
        id = mount.substr(prefix.size());
    if (hive_kind_of_mount(id) == UserHiveKind::classes)
        id.resize(id.size() - std::string_view(kClassesMountSuffix).size());
    if (text::lower_ascii(id) == text::lower_ascii(kDefaultProfileId))
        return std::string(kDefaultProfileId);
    if (!is_user_sid(id))
        return std::nullopt;
    return id;
}

std::vector<std::string> unload_leftover_hives(platform::Platform& platform) {
    std::vector<std::string> leftovers;
    if (auto users = platform.registry().open_key(Hive::users, "", RegAccess::read)) {
        const std::string prefix = text::lower_ascii(kHiveMountPrefix);
        for (std::uint32_t index = 0;; ++index) {
            const auto name = (*users)->enum_subkey(index);
            if (!name)
                break;
            if (text::lower_ascii(*name).starts_with(prefix))
                leftovers.push_back(*name);
        }
    }
    std::vector<std::string> lines;
    for (const std::string& mount : leftovers) {
        const std::string hive = "HKU\\" + mount;
        const auto unloaded = platform.registry().unload_hive(mount);
        lines.push_back(unloaded ? "已卸载上次中断的运行留下的配置单元 " + hive
                                 : "无法卸载上次中断的运行留下的配置单元 " + hive + "：" +
                                       format_win_error(unloaded.error()));
    }
    return lines;
}

bool account_has_own_profile(platform::Platform& platform) {
    const std::string sid = platform.environment().account_sid();
    if (sid.empty())
        return true;  // nothing to go by: the process is taken at its word
    return !is_service_sid(sid) && hive_present(platform, sid);
}

UserHive::UserHive(platform::Platform& platform, const UserProfile& profile, bool may_load,
                   UserHiveKind kind)
    : platform_(platform) {
    if (!profile.sid.empty() && hive_present(platform, profile.live_mount(kind))) {
        mount_ = profile.live_mount(kind);
        return;
    }
    mount_ = profile.mount_name(kind);
    // Left loaded by a run that was cut short: used as it is, and unloaded at the end.
    if (hive_present(platform, mount_)) {
        loaded_here_ = true;
        return;
    }
    if (!may_load) {
        failure_ = "用户 " + profile.name() + " 的配置单元未加载（该用户未登录）";
        return;
    }
    const auto loaded = platform.registry().load_hive(mount_, profile.hive_file(kind));
    if (!loaded) {
        failure_ = "无法加载 " + profile.hive_file(kind) + "：" + format_win_error(loaded.error());
        return;
    }
    loaded_here_ = true;
}

UserHive::~UserHive() {
    release();
}

std::optional<std::string> UserHive::release() {
    if (!loaded_here_)
        return std::nullopt;
    loaded_here_ = false;
    const auto unloaded = platform_.registry().unload_hive(mount_);
    if (!unloaded)
        return "无法卸载 HKU\\" + mount_ + "：" + format_win_error(unloaded.error());
    return std::nullopt;
}

}  // namespace pellucor::core
