// The preview: writes and state-changing commands are kept, not done; later reads see them.
#include "core/journal/preview_platform.h"

#include <gtest/gtest.h>

#include "core/journal/change_journal.h"
#include "core/text.h"
#include "core/tweaks/optimize.h"
#include "core/tweaks/winscript_optimize.h"
#include "platform/sandbox/profile.h"
#include "platform/scripts/optional_features.h"
#include "platform/scripts/script_shape.h"
#include "support/sandbox_fixture.h"

namespace pellucor::journal {
namespace {

using platform::Hive;
using platform::RegAccess;
using testing::machine_state;
using testing::make_sandbox;

constexpr const char* kPreviewProfile = R"({
  "admin": true,
  "registry": {"HKCU\\Software\\Test": {"Old": {"type": "REG_DWORD", "data": 7}}},
  "services": {"DiagTrack": {"start": "auto", "running": true}}
})";

TEST(PreviewPlatform, later_reads_see_the_kept_writes_and_the_machine_stays_as_it_was) {
    auto machine = make_sandbox(kPreviewProfile);
    const auto before = machine_state(*machine);
    PreviewPlatform preview(*machine);

    _write_registry(preview, {{"HKCU\\Software\\Fresh\\Deep", "V", std::int64_t{2}, {}},
                              {"HKCU\\Software\\Test", "Old", std::int64_t{0}, {}}});
    auto fresh =
        preview.registry().open_key(Hive::current_user, "Software\\Fresh\\Deep", RegAccess::read);
    ASSERT_TRUE(fresh);
    EXPECT_EQ((*fresh)->query_value("V")->number, 2u);
    _delete_reg_value(preview, "HKCU\\Software\\Test", "Old");
    auto test = preview.registry().open_key(Hive::current_user, "Software\\Test", RegAccess::read);
    EXPECT_EQ((*test)->query_value("Old").error().code, platform::win_error::file_not_found);
    EXPECT_TRUE(_set_service_startup(preview, "DiagTrack", "disabled").ok);
    EXPECT_FALSE(_set_service_startup(preview, "NoSuchService", "disabled").ok);
    _run(preview, {"ipconfig", "/flushdns"});

    EXPECT_EQ(machine_state(*machine), before);
    EXPECT_FALSE(
        machine->registry().open_key(Hive::current_user, "Software\\Fresh", RegAccess::read));

    const Plan plan = preview.plan();
    std::vector<std::string> kinds;
    for (const Change& change : plan.changes)
        kinds.push_back(kind_name(change.kind));
    // The keys made are one change for the topmost, as the journal of a real run has them.
    EXPECT_EQ(kinds, (std::vector<std::string>{"registry_key", "registry_value", "registry_value",
                                               "registry_value", "service"}));
    EXPECT_EQ(plan.changes[0].target, "HKCU\\Software\\Fresh");
    EXPECT_EQ(plan.changes[0].after["made"], nlohmann::ordered_json({"Deep"}));
    // The value changed and then deleted shows each step from what the one before left.
    EXPECT_EQ(plan.changes[2].before["data"], 7);
    EXPECT_EQ(plan.changes[3].before["data"], 0);
    EXPECT_TRUE(plan.changes[3].after.is_null());
    EXPECT_EQ(plan.changes[4].before, "auto");
    EXPECT_EQ(plan.commands, (std::vector<std::string>{"sc config DiagTrack start= disabled",
                                                       "ipconfig /flushdns"}));
}

TEST(PreviewPlatform, a_standard_user_preview_is_refused_the_machine_hive_as_the_run_would_be) {
    auto machine = make_sandbox("{}", true);
    PreviewPlatform preview(*machine);
    const ActionResult written =
        _write_registry(preview, {{"HKLM\\SOFTWARE\\Test", "V", std::int64_t{1}, {}}});
    EXPECT_FALSE(written.ok);
    EXPECT_TRUE(preview.plan().changes.empty());
}

// A machine with one of each thing a tracked command can find: present or absent, running or
// stopped, changeable or protected.
constexpr const char* kTools = R"({
  "admin": true,
  "registry": {"HKLM\\SYSTEM\\CurrentControlSet\\Control\\Power":
                 {"HibernateEnabled": {"type": "REG_DWORD", "data": 1}}},
  "services": {"DiagTrack": {"start": "auto", "running": true},
               "Fax": {"start": "demand", "running": false},
               "WaaSMedicSvc": {"start": "demand", "running": true, "protected": true}},
  "tasks": {"\\Microsoft\\Windows\\Test\\Probe": {"enabled": true}},
  "boot": {"useplatformtick": "No"},
  "power": {"active": "381b4222-f694-41f0-9685-ff5bb260df2e", "hibernate": true,
            "schemes": {"381b4222-f694-41f0-9685-ff5bb260df2e": {"name": "Balanced"}}},
  "features": {"Microsoft-Hyper-V-All": "Enabled"}
})";

struct ToolCase {
    std::vector<std::string> argv;
    bool admin = true;
};

TEST(PreviewPlatform, answers_each_tracked_command_as_the_real_tool_and_plans_what_it_changes) {
    constexpr const char* kScheme = "381b4222-f694-41f0-9685-ff5bb260df2e";
    constexpr const char* kSub = "54533251-82be-4824-96c1-47b60b740d00";
    const std::string feature_script =
        platform::scripts::fill(platform::scripts::kDisableOptionalFeature, "NoSuchFeature");
    const std::vector<ToolCase> cases = {
        {{"sc", "config", "DiagTrack", "start=", "disabled"}},
        {{"sc", "config", "NoSuchService", "start=", "disabled"}},
        {{"sc", "config", "WaaSMedicSvc", "start=", "disabled"}},
        {{"sc", "config", "DiagTrack", "start=", "disabled"}, false},
        {{"sc", "stop", "DiagTrack"}},
        {{"sc", "stop", "Fax"}},
        {{"sc", "stop", "WaaSMedicSvc"}},
        {{"sc", "start", "DiagTrack"}},
        {{"schtasks", "/Change", "/TN", "\\Microsoft\\Windows\\Test\\Probe", "/DISABLE"}},
        {{"schtasks", "/Change", "/TN", "\\Microsoft\\Windows\\Test\\Gone", "/DISABLE"}},
        {{"schtasks", "/Change", "/TN", "\\Microsoft\\Windows\\Test\\Probe", "/DISABLE"}, false},
        {{"bcdedit", "/set", "useplatformtick", "yes"}},
        {{"bcdedit", "/deletevalue", "disabledynamictick"}},
        {{"bcdedit", "/set", "useplatformtick", "yes"}, false},
        {{"powercfg", "/setacvalueindex", kScheme, kSub, "893dee8e-2bef-4690-94cd-1dcd666452a7",
          "100"}},
        {{"powercfg", "/setacvalueindex", kScheme, kSub, "00000000-0000-4000-8000-000000000009",
          "1"}},
        {{"powercfg", "/h", "off"}},
        {{"powercfg", "/h", "off"}, false},
        {{"dism", "/online", "/Disable-Feature", "/FeatureName:Microsoft-Hyper-V-All"}},
        {{"dism", "/online", "/Disable-Feature", "/FeatureName:NoSuchFeature"}},
        {{"dism", "/online", "/Disable-Feature", "/FeatureName:Microsoft-Hyper-V-All"}, false},
        {{"powershell", "-NoProfile", "-Command", feature_script}},
    };
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(platform::join_command_line(c.argv) + (c.admin ? "" : " (standard user)"));
        auto real = make_sandbox(kTools, !c.admin);
        platform::CommandOutput done;
        const auto id = record_run(*real, "test", {}, [&](platform::Platform& p) {
            done = p.commands().run(c.argv, {}).value();
        });
        const std::size_t journaled = id ? load_run(*real, *id)->changes.size() : 0;

        auto machine = make_sandbox(kTools, !c.admin);
        PreviewPlatform preview(*machine);
        const platform::CommandOutput answered = preview.commands().run(c.argv, {}).value();
        EXPECT_EQ(answered.exit_code, done.exit_code) << answered.out << answered.err;
        EXPECT_EQ(text::trimmed(answered.out) == "MISSING", text::trimmed(done.out) == "MISSING");
        EXPECT_EQ(preview.plan().changes.size(), journaled);
    }
}

TEST(PreviewPlatform, a_scheme_the_preview_copies_has_its_sources_settings) {
    constexpr const char* kCopy = "11111111-2222-4333-8444-555555555555";
    auto machine = make_sandbox(kTools);
    PreviewPlatform preview(*machine);
    EXPECT_TRUE(_run(preview, {"powercfg", "/duplicatescheme",
                               "381b4222-f694-41f0-9685-ff5bb260df2e", kCopy})
                    .ok);
    const ActionResult set = _run(
        preview, {"powercfg", "/setdcvalueindex", kCopy, "54533251-82be-4824-96c1-47b60b740d00",
                  "893dee8e-2bef-4690-94cd-1dcd666452a7", "100"});
    EXPECT_TRUE(set.ok) << set.message;
    const Plan plan = preview.plan();
    ASSERT_EQ(plan.changes.size(), 2u);
    EXPECT_EQ(plan.changes[1].kind, TargetKind::power_setting);
    EXPECT_EQ(plan.changes[1].before, 5);  // the stock minimum processor state it copies
    EXPECT_EQ(plan.changes[1].after, 100);
}

}  // namespace
}  // namespace pellucor::journal
