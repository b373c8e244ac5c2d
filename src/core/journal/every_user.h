// A run for every user of the PC (`--all-users`): sites that apply one set of tweaks to many
// PCs run it unattended, often as SYSTEM, where HKCU is SYSTEM's own hive. The run's work goes
// once through each user profile's hive, with HKCU standing for that hive and everything else
// only planned, and then once through the machine, for real except for HKCU. The change
// journal below sees each write where it lands (HKU\<SID>\...), so an undo finds its hive.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/journal/change_targets.h"
#include "core/shell/user_profiles.h"
#include "platform/platform.h"

namespace pellucor::journal {

// A platform whose HKCU stands for a user profile's hive under HKEY_USERS (a profile's pass of
// a run for every user). The journal's records of that hive count as its current user's.
class CurrentUserStandIn {
public:
    virtual ~CurrentUserStandIn() = default;
    // The key under HKEY_USERS that HKCU stands for; empty when it stands for no other.
    virtual std::string current_user_mount() const = 0;
};

// One profile's part of a run for every user.
struct ProfileRun {
    core::UserProfile profile;
    std::string hive;  // "HKU\\S-1-5-21-…": where its hive was reached
    bool reached = false;
    std::size_t written = 0;            // values and keys changed in its hive (to be, in a preview)
    std::vector<std::string> failures;  // why it was not reached, writes refused, a failed unload
    std::vector<std::string> notes;     // what was left alone there, and why

    bool ok() const { return reached && failures.empty(); }
};

struct EveryUserRun {
    std::optional<std::string> error;  // the profiles could not be listed: nothing ran
    std::vector<ProfileRun> profiles;
};

// Calls `step` for each user profile (ProfileList's users and the Default profile), its
// platform's HKCU being that profile's hive and everything else a preview that changes nothing;
// a profile whose hive cannot be loaded is skipped with the reason. Then calls `step` once with
// `profile` null for the machine-wide part: everything real except HKCU, whose writes are left
// out. `report` hears of each profile when its pass is over.
EveryUserRun for_every_user(
    platform::Platform& platform,
    const std::function<void(platform::Platform&, const core::UserProfile*)>& step,
    const std::function<void(const ProfileRun&)>& report = {});

// True when any of the changes is to a value or key under HKCU: run by an account without a
// profile of its own (SYSTEM) it would land in that account's own hive, where no user sees it.
bool writes_current_user(const std::vector<Change>& changes);

}  // namespace pellucor::journal
