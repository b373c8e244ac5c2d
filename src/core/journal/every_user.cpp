#include "core/journal/every_user.h"

#include <algorithm>
#include <mutex>

#include "core/journal/preview_platform.h"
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
        std::lock_guard lock(mutex_);
        failures_.push_back(where + "：" + format_win_error(error));
    }
    std::size_t written() const { return written_; }
    std::vector<std::string> failures() const { return failures_; }

private:
    mutable std::mutex mutex_;
    std::size_t written_ = 0;
    std::vector<std::string> failures_;
};

bool opens_for_writing(RegAccess access) {
    return access != RegAccess::read;
}

// A key of a profile's hive that counts each write made through it.
class TalliedKey final : public ForwardingRegKey {
public:
    TalliedKey(std::unique_ptr<platform::RegKey> key, std::string path, HiveTally& tally)
        : ForwardingRegKey(std::move(key)), path_(std::move(path)), tally_(tally) {}

    Status set_value(const std::string& name, const platform::RegValue& value) override {
        return tallied(name, ForwardingRegKey::set_value(name, value));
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

// HKCU as a profile's hive: every key is opened under HKEY_USERS\<mount> instead.
class ProfileHiveRegistry final : public platform::Registry {
public:
    ProfileHiveRegistry(platform::Registry& real, std::string mount, HiveTally& tally)
        : real_(real), mount_(std::move(mount)), tally_(tally) {}

    Result<std::unique_ptr<platform::RegKey>> open_key(Hive, const std::string& subkey,
                                                       RegAccess access, RegView view) override {
        return tallied(real_.open_key(Hive::users, in_hive(subkey), access, view), subkey,
                       opens_for_writing(access));
    }
    Result<std::unique_ptr<platform::RegKey>> create_key(Hive, const std::string& subkey,
                                                         RegAccess access, RegView view) override {
        return tallied(real_.create_key(Hive::users, in_hive(subkey), access, view), subkey, true);
    }
    Status load_hive(const std::string& mount_name, const std::string& file) override {
        return real_.load_hive(mount_name, file);
    }
    Status unload_hive(const std::string& mount_name) override {
        return real_.unload_hive(mount_name);
    }

private:
    std::string in_hive(const std::string& subkey) const {
        return subkey.empty() ? mount_ : mount_ + "\\" + subkey;
    }

    Result<std::unique_ptr<platform::RegKey>> tallied(Result<std::unique_ptr<platform::RegKey>> key,
                                                      const std::string& subkey, bool writing) {
        const std::string path = key_path(Hive::users, in_hive(subkey));
        if (!key) {
            if (writing && key.error().code != platform::win_error::file_not_found)
                tally_.refused(path, key.error());
            return key;
        }
        return std::unique_ptr<platform::RegKey>(
            std::make_unique<TalliedKey>(std::move(*key), path, tally_));
    }

    platform::Registry& real_;
    std::string mount_;
    HiveTally& tally_;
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
    ProfileRun run{profile, {}, false, 0, {}};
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
        // machine's pass makes it, once.
        PreviewPlatform scratch(platform);
        ProfileHiveRegistry in_hive(platform.registry(), hive.mount(), tally);
        PassPlatform pass(scratch, in_hive, scratch.registry(), hive.mount());
        step(pass, &profile);
    }
    run.written = tally.written();
    run.failures = tally.failures();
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
