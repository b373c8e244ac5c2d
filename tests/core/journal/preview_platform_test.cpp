// The preview: writes and state-changing commands are kept, not done; later reads see them.
#include "core/journal/preview_platform.h"

#include <gtest/gtest.h>

#include "core/tweaks/optimize.h"
#include "platform/sandbox/profile.h"
#include "support/sandbox_fixture.h"

namespace pellucor::journal {
namespace {

using platform::Hive;
using platform::RegAccess;
using testing::make_sandbox;

constexpr const char* kProfile = R"({
  "admin": true,
  "registry": {"HKCU\\Software\\Test": {"Old": {"type": "REG_DWORD", "data": 7}}},
  "services": {"DiagTrack": {"start": "auto", "running": true}}
})";

nlohmann::ordered_json machine_state(const sandbox::SandboxPlatform& machine) {
    return sandbox::machine_to_json(machine.machine(), nlohmann::ordered_json::array());
}

TEST(PreviewPlatform, later_reads_see_the_kept_writes_and_the_machine_stays_as_it_was) {
    auto machine = make_sandbox(kProfile);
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
    EXPECT_EQ(kinds, (std::vector<std::string>{"registry_key", "registry_key", "registry_value",
                                               "registry_value", "registry_value", "service"}));
    // The value changed and then deleted shows each step from what the one before left.
    EXPECT_EQ(plan.changes[3].before["data"], 7);
    EXPECT_EQ(plan.changes[4].before["data"], 0);
    EXPECT_TRUE(plan.changes[4].after.is_null());
    EXPECT_EQ(plan.changes[5].before, "auto");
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

}  // namespace
}  // namespace pellucor::journal
