#include "core/journal/every_user.h"

#include <algorithm>
#include <mutex>

#include "core/journal/preview_platform.h"
#include "core/text.h"
#include "core/tweaks/optimize.h"

namespace pellucor::journal {

using platform::Hive;
using platform::RegAccess;
using platform::RegView;
using platform::Result;
using platform::Status;

namespace {

// What one profile's pass wrote into its hive, and what was refused there.
class HiveTally {
public:
    void wrote() {
        std::lock_guard lock(mutex_);
        ++written_;
    }
    void refused(const std::string& where, const platform::SysError& error) {
        failed(where + "：" + format_win_error(error));
    }
    void failed(std::string line) {
        std::lock_guard lock(mutex_);
        failures_.push_back(std::move(line));
    }
    void note(std::string line) {
        std::lock_guard lock(mutex_);
        notes_.push_back(std::move(line));
    }
    std::size_t written() const { return written_; }
    std::vector<std::string> failures() const { return failures_; }
    std::vector<std::string> notes() const { return notes_; }

private:
    mutable std::mutex mutex_;
    std::size_t written_ = 0;
    std::vector<std::string> failures_;
    std::vector<std::string> notes_;
};

bool opens_for_writing(RegAccess access) {
    return access != RegAccess::read;
}

// A key of a profile's hive that counts each write made through it.
class TalliedKey final : public ForwardingRegKey {
public:
    TalliedKey(std::unique_ptr<platform::RegKey> key, std::string path, HiveTally& tally)
        : ForwardingRegKey(std::move(key)), path_(std::move(path)), tally_(tally) {}

    // A value that already holds what is written changes nothing and is not counted.
    Status set_value(const std::string& name, const platform::RegValue& value) override {
        const auto before = ForwardingRegKey::query_value(name);
        Status status = ForwardingRegKey::set_value(name, value);
        if (status && before && *before == value)
            return status;
        return tallied(name, std::move(status));
    }
    Status delete_value(const std::string& name) override {
        return tallied(name, ForwardingRegKey::delete_value(name));
    }
    Status delete_subkey(const std::string& name) override {
        return tallied(name, ForwardingRegKey::delete_subkey(name));
    }

private:
    // Deleting what is not there (error 2) is what a tweak expects on a clean hive.
    Status tallied(const std::string& name, Status status) {
        if (status)
            tally_.wrote();
        else if (status.error().code != platform::win_error::file_not_found)
            tally_.refused(path_ + "\\" + name, status.error());
        return status;
    }

    std::string path_;
    HiveTally& tally_;
};

// HKCU as a profile's hive: every key is opened under HKEY_USERS\<mount> instead, and those
// under HKCU\Software\Classes in the profile's classes hive, reached (loaded from its
// UsrClass.dat when the user is not logged on) the first time the pass goes there. A classes
// hive that cannot be reached is a note: its keys are left alone, never put in NTUSER.DAT.
class ProfileHiveRegistry final : public platform::Registry {
public:
    ProfileHiveRegistry(platform::Platform& platform, const core::UserProfile& profile,
                        std::string mount, HiveTally& tally)
        : platform_(platform), profile_(profile), mount_(std::move(mount)), tally_(tally) {}

    Result<std::unique_ptr<platform::RegKey>> open_key(Hive, const std::string& subkey,
                                                       RegAccess access, RegView view) override {
        const auto where = in_hive(subkey);
        if (!where)
            return platform::SysError{platform::win_error::file_not_found, classes_failure_};
        return tallied(real().open_key(Hive::users, *where, access, view), *where,
                       opens_for_writing(access));
    }
    Result<std::unique_ptr<platform::RegKey>> create_key(Hive, const std::string& subkey,
                                                         RegAccess access, RegView view) override {
        const auto where = in_hive(subkey);
        if (!where)
            return platform::SysError{platform::win_error::file_not_found, classes_failure_};
        return tallied(real().create_key(Hive::users, *where, access, view), *where, true);
    }
    Status load_hive(const std::string& mount_name, const std::string& file) override {
        return real().load_hive(mount_name, file);
    }
    Status unload_hive(const std::string& mount_name) override {
        return real().unload_hive(mount_name);
    }

    // Unloads the classes hive if the pass loaded it; the reason when that fails.
    std::optional<std::string> release() { return classes_ ? classes_->release() : std::nullopt; }

private:
    platform::Registry& real() { return platform_.registry(); }

    // The key under HKEY_USERS an HKCU subkey is; nullopt under a classes hive not reached.
    std::optional<std::string> in_hive(const std::string& subkey) {
        const std::string classes = core::kClassesSubkey;
        const std::string folded = text::lower_ascii(subkey);
        const bool in_classes = folded.starts_with(text::lower_ascii(classes)) &&
                                (subkey.size() == classes.size() || subkey[classes.size()] == '\\');
        if (!in_classes)
            return subkey.empty() ? mount_ : mount_ + "\\" + subkey;
        // Steps of a pass may run side by side: the hive is reached once.
        std::lock_guard lock(classes_mutex_);
        if (!classes_ && classes_failure_.empty()) {
            auto hive = std::make_unique<core::UserHive>(platform_, profile_, true,
                                                         core::UserHiveKind::classes);
            if (hive->reached()) {
                classes_ = std::move(hive);
            } else {
                classes_failure_ = hive->failure();
                tally_.note("HKCU\\" + classes + " 下的设置已跳过（" + classes_failure_ + "）");
            }
        }
        if (!classes_)
            return std::nullopt;
        return classes_->mount() + subkey.substr(classes.size());
    }

    Result<std::unique_ptr<platform::RegKey>> tallied(Result<std::unique_ptr<platform::RegKey>> key,
                                                      const std::string& where, bool writing) {
        const std::string path = key_path(Hive::users, where);
        if (!key) {
            if (writing && key.error().code != platform::win_error::file_not_found)
                tally_.refused(path, key.error());
            return key;
        }
        return std::unique_ptr<platform::RegKey>(
            std::make_unique<TalliedKey>(std::move(*key), path, tally_));
    }

    platform::Platform& platform_;
    const core::UserProfile& profile_;
    std::string mount_;
    HiveTally& tally_;
    std::mutex classes_mutex_;
    std::unique_ptr<core::UserHive> classes_;
    std::string classes_failure_;
};

// HKCU to one registry, the other hives to another.
class HiveRouter final : public platform::Registry {
public:
    HiveRouter(platform::Registry& current_user, platform::Registry& others)
        : current_user_(current_user), others_(others) {}

    Result<std::unique_ptr<platform::RegKey>> open_key(Hive hive, const std::string& subkey,
                                                       RegAccess access, RegView view) override {
        return pick(hive).open_key(hive, subkey, access, view);
    }
    Result<std::unique_ptr<platform::RegKey>> create_key(Hive hive, const std::string& subkey,
                                                         RegAccess access, RegView view) override {
        return pick(hive).create_key(hive, subkey, access, view);
    }
    Status load_hive(const std::string& mount_name, const std::string& file) override {
        return others_.load_hive(mount_name, file);
    }
    Status unload_hive(const std::string& mount_name) override {
        return others_.unload_hive(mount_name);
    }

private:
    platform::Registry& pick(Hive hive) {
        return hive == Hive::current_user ? current_user_ : others_;
    }

    platform::Registry& current_user_;
    platform::Registry& others_;
};

// One pass: every facility from `facilities`, the registry routed by hive.
class PassPlatform final : public ForwardingPlatform, public CurrentUserStandIn {
public:
    PassPlatform(platform::Platform& facilities, platform::Registry& current_user,
                 platform::Registry& others, std::string mount)
        : ForwardingPlatform(facilities), router_(current_user, others), mount_(std::move(mount)) {}

    platform::Registry& registry() override { return router_; }
    std::string current_user_mount() const override { return mount_; }

private:
    HiveRouter router_;
    std::string mount_;
};

ProfileRun run_for_profile(
    platform::Platform& platform, const core::UserProfile& profile,
    const std::function<void(platform::Platform&, const core::UserProfile*)>& step) {
    ProfileRun run{profile, {}, false, 0, {}, {}};
    core::UserHive hive(platform, profile);
    if (!hive.reached()) {
        run.failures.push_back(hive.failure());
        return run;
    }
    run.reached = true;
    run.hive = key_path(Hive::users, hive.mount());
    HiveTally tally;
    {
        // What the step does beyond the profile's hive is planned here and thrown away: the
        // machine's pass makes it, once. The hives loaded for the pass are unloaded when it
        // ends, also when the step throws.
        PreviewPlatform scratch(platform);
        ProfileHiveRegistry in_hive(platform, profile, hive.mount(), tally);
        PassPlatform pass(scratch, in_hive, scratch.registry(), hive.mount());
        step(pass, &profile);
        if (auto unload_failure = in_hive.release())
            tally.failed(*unload_failure);
    }
    run.written = tally.written();
    run.failures = tally.failures();
    run.notes = tally.notes();
    if (auto unload_failure = hive.release())
        run.failures.push_back(*unload_failure);
    return run;
}

}  // namespace

bool writes_current_user(const std::vector<Change>& changes) {
    return std::any_of(changes.begin(), changes.end(), [](const Change& change) {
        const auto split = split_key_path(change.target);
        return (change.kind == TargetKind::registry_value ||
                change.kind == TargetKind::registry_key) &&
               split && split->first == Hive::current_user;
    });
}

EveryUserRun for_every_user(
    platform::Platform& platform,
    const std::function<void(platform::Platform&, const core::UserProfile*)>& step,
    const std::function<void(const ProfileRun&)>& report) {
    EveryUserRun run;
    const auto profiles = core::list_user_profiles(platform);
    if (!profiles) {
        run.error = "无法读取用户配置列表（HKLM\\" + std::string(core::kProfileListKey) + "）：" +
                    format_win_error(profiles.error());
        return run;
    }
    for (const core::UserProfile& profile : *profiles) {
        run.profiles.push_back(run_for_profile(platform, profile, step));
        if (report)
            report(run.profiles.back());
    }
    // The machine-wide part, once; HKCU here is the running account's own hive, which no user
    // sees (SYSTEM's) or which its profile's pass has already covered.
    PreviewPlatform left_out(platform);
    PassPlatform machine_pass(platform, left_out.registry(), platform.registry(), "");
    step(machine_pass, nullptr);
    return run;
}

}  // namespace pellucor::journal
