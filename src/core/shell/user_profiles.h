// The user profiles of the PC as Windows lists them (ProfileList in the machine hive) and the
// Default profile new accounts are copied from; each profile's hive under HKEY_USERS, loaded
// from its NTUSER.DAT for as long as it is needed; and whether the account the program runs as
// has a profile of its own (SYSTEM and the service accounts have none). Used by the runs for
// every user and by the change journal, which reaches a user's hive again for an undo.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace pellucor::core {

inline constexpr const char* kProfileListKey =
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
// A hive the program loads goes under HKEY_USERS at this prefix and the profile's id.
inline constexpr const char* kHiveMountPrefix = "Pellucor_";
// The id of the Default profile, which has no SID.
inline constexpr const char* kDefaultProfileId = "Default";

// A profile's two hives: its NTUSER.DAT, which is HKCU, and its UsrClass.dat, which is
// HKCU\Software\Classes (Windows links it there at logon, as HKU\<SID>_Classes).
enum class UserHiveKind { user, classes };

// Where HKCU's classes hive sits in it, and the suffix its mount under HKEY_USERS carries.
inline constexpr const char* kClassesSubkey = "Software\\Classes";
inline constexpr const char* kClassesMountSuffix = "_Classes";

struct UserProfile {
    std::string sid;     // empty for the Default profile
    std::string folder;  // "C:\\Users\\Alice", variables expanded

    std::string id() const { return sid.empty() ? kDefaultProfileId : sid; }
    std::string name() const;  // the folder's own name: "Alice", "Default"
    // "…\\NTUSER.DAT", or "…\\AppData\\Local\\Microsoft\\Windows\\UsrClass.dat".
    std::string hive_file(UserHiveKind kind = UserHiveKind::user) const;
    // Where Windows has the hive while the user is logged on: "<SID>", "<SID>_Classes".
    std::string live_mount(UserHiveKind kind = UserHiveKind::user) const;
    // Where the program loads the hive when Windows has not: "Pellucor_<SID>[_Classes]".
    std::string mount_name(UserHiveKind kind = UserHiveKind::user) const;
};

// SYSTEM, LocalService and NetworkService: accounts without a user profile of their own.
bool is_service_sid(const std::string& sid);

// Every user profile in ProfileList (the service accounts left out), then the Default profile.
// An error when the list cannot be read.
platform::Result<std::vector<UserProfile>> list_user_profiles(platform::Platform& platform);

// The profile with this id (a SID, or "Default"); nullopt when ProfileList does not know it.
std::optional<UserProfile> find_user_profile(platform::Platform& platform, const std::string& id);

// The profile id a key under HKEY_USERS belongs to: "<SID>" and "Pellucor_<SID>" both give the
// SID ("Default" for the Default profile); nullopt for a key that is no profile's hive. The
// classes hives, "<SID>_Classes" and "Pellucor_<SID>_Classes", give their profile's id too.
std::optional<std::string> profile_id_of_mount(const std::string& mount);
// Which of its profile's hives a key under HKEY_USERS is.
UserHiveKind hive_kind_of_mount(const std::string& mount);

// Hives a run of this program loaded under HKEY_USERS ("Pellucor_…") and left loaded because it
// was cut short (killed during a profile's pass): unloaded now, before anything else reaches
// them. A line for each, saying it was unloaded or why it could not be.
std::vector<std::string> unload_leftover_hives(platform::Platform& platform);

// False for SYSTEM, the service accounts and any account whose own hive is not loaded: what
// such a process writes under HKCU reaches no user.
bool account_has_own_profile(platform::Platform& platform);

// A profile's hive under HKEY_USERS while this lives: where Windows has it loaded (a user who
// is logged on), else loaded from its file at "Pellucor_<id>[_Classes]" and unloaded at the end
// (whichever way this ends); without `may_load`, only where it is loaded already.
class UserHive {
public:
    UserHive(platform::Platform& platform, const UserProfile& profile, bool may_load = true,
             UserHiveKind kind = UserHiveKind::user);
    ~UserHive();
    UserHive(const UserHive&) = delete;
    UserHive& operator=(const UserHive&) = delete;

    bool reached() const { return !failure_; }
    // The key under HKEY_USERS the hive is at.
    const std::string& mount() const { return mount_; }
    bool loaded_here() const { return loaded_here_; }
    // Why the hive could not be loaded: "无法加载 C:\\...\\NTUSER.DAT：[WinError 32] ...".
    const std::string& failure() const { return *failure_; }
    // Unloads a hive this object loaded (the destructor does it otherwise); the reason when
    // Windows refuses.
    std::optional<std::string> release();

private:
    platform::Platform& platform_;
    std::string mount_;
    bool loaded_here_ = false;
    std::optional<std::string> failure_;
};

}  // namespace pellucor::core
