// The change journal: each kind of change is recorded with its state before and after, and an
// undo puts exactly the state before back; values changed again since are left alone; what
// cannot be put back is said so; drift finds what was changed behind the program's back; a
// broken run file does not hide the others.
#include "core/journal/change_journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/journal/preview_platform.h"
#include "core/journal/text_lines.h"
#include "core/tweaks/optimize.h"
#include "core/tweaks/winscript_optimize.h"
#include "platform/sandbox/profile.h"
#include "platform/scripts/optional_features.h"
#include "platform/scripts/script_shape.h"
#include "support/sandbox_fixture.h"

namespace pellucor::journal {
namespace {

using testing::machine_state;
using testing::make_sandbox;

// Must stay the same path as the one under "files" in kProfile, or the hosts cases would find no
// file to read.
constexpr const char* kHosts = "C:\\Windows\\System32\\drivers\\etc\\hosts";
// The scheme kProfile marks as active, and the one that holds the processor setting with 5 on both
// AC and DC.
constexpr const char* kBalanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
// Present in kProfile but not active, so switching to it is a real change.
constexpr const char* kHigh = "8c5e7fda-e8bf-4a96-9a85-cf2d6d76c7ff";

constexpr const char* kMinProcessor =
    "381b4222-f694-41f0-9685-ff5bb260df2e\\54533251-82be-4824-96c1-47b60b740d00\\"
    "893dee8e-2bef-4690-94cd-1dcd666452a7";

// The machine most tests start from. Expected states below repeat its values, such as Old = 7,
// SysMain delayed-auto and useplatformtick "No", so a change here has to be followed there.
// HibernateEnabled is what makes the hibernation state readable; without it, turning hibernation
// off is recorded as irreversible.
constexpr const char* kProfile = R"({
  "admin": true,
  "registry": {
    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Power": {
      "HibernateEnabled": {"type": "REG_DWORD", "data": 1}
    },
    "HKCU\\Software\\Test": {
      "Old": {"type": "REG_DWORD", "data": 7},
      "Gone": {"type": "REG_SZ", "data": "keep me"}
    },
    "HKCU\\Software\\Test\\Leaf": {"Kept": {"type": "REG_DWORD", "data": 3}}
  },
  "services": {"DiagTrack": {"start": "auto", "running": true},
               "SysMain": {"start": "delayed-auto", "running": true}},
  "tasks": {"\\Microsoft\\Windows\\Test\\Probe": {"enabled": true}},
  "boot": {"useplatformtick": "No"},
  "power": {"active": "381b4222-f694-41f0-9685-ff5bb260df2e", "hibernate": true,
            "schemes": {"381b4222-f694-41f0-9685-ff5bb260df2e": {"name": "Balanced",
              "settings": {"54533251-82be-4824-96c1-47b60b740d00/893dee8e-2bef-4690-94cd-1dcd666452a7":
                           {"ac": 5, "dc": 5}}},
                        "8c5e7fda-e8bf-4a96-9a85-cf2d6d76c7ff": {"name": "High performance"}}},
  "features": {"Microsoft-Hyper-V-All": "Enabled", "FaxServicesClientPackage": "Enabled"},
  "files": {"C:\\Windows\\System32\\drivers\\etc\\hosts":
              {"size": 22, "text": "127.0.0.1 localhost\r\n"}}
})";

// A line-form state of lines at the top of a file ending in a line break.
nlohmann::ordered_json lines_state(const std::vector<std::string>& present,
                                   const std::vector<std::string>& absent) {
    // Each entry pairs a line with the line it stands after. Null means that it has none before
    // it, which fits only states whose lines begin the file.
    const auto entries = [](const std::vector<std::string>& lines) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const std::string& line : lines)
            list.push_back({{"line", line}, {"after", nullptr}});
        return list;
    };
    return {{"lines", {{"present", entries(present)}, {"absent", entries(absent)}}},
            {"final_eol", true}};
}

// One kind of change with the states the journal must record for it. A null state means that the
// target does not exist on that side, so null before is a creation and null after a deletion.
struct KindCase {
    const char* name;
    // Receives the platform that record_run hands out, not the machine itself. Only what goes
    // through that platform is recorded, so a case must not reach around it.
    std::function<void(platform::Platform&)> change;
    TargetKind kind;
    nlohmann::ordered_json before;
    nlohmann::ordered_json after;
};

std::vector<KindCase> kind_cases() {
    // The JSON form in which a registry value's state is kept: its type along with its data, so
    // that an undo can restore both.
    const auto dword = [](int n) {
        return nlohmann::ordered_json{{"type", "REG_DWORD"}, {"data", n}};
    };
    return {
        {"value_created",
         [](auto& p) {
             // The key already exists in kProfile, so the value is the only thing created and its
             // change comes first in the run.
             _write_registry(p, {{"HKCU\\Software\\Test", "New", std::int64_t{1}, {}}});
         },
         TargetKind::registry_value, nullptr, dword(1)},
        {"value_changed",
         [](auto& p) {
             _write_registry(p, {{"HKCU\\Software\\Test", "Old", std::int64_t{0}, {}}});
         },
         TargetKind::registry_value, dword(7), dword(0)},
        {"value_deleted",
         [](auto& p) { _delete_reg_value(p, "HKCU\\Software\\Test", "Gone"); },
         TargetKind::registry_value,
         {{"type", "REG_SZ"}, {"data", "keep me"}},
         nullptr},
        {"key_absent",
         [](auto& p) {
             // Both Fresh and Deep are missing here. The key change is recorded before the value
             // written into it, and it is this first change that the case describes.
             _write_registry(p, {{"HKCU\\Software\\Fresh\\Deep", "V", std::int64_t{2}, {}}});
         },
         TargetKind::registry_key,
         nullptr,
         // One change for the topmost key made, naming the keys made below it.
         {{"values", nlohmann::ordered_json::object()}, {"made", {"Deep"}}}},
        {"subkey_deleted",
         [](auto& p) {
             // Deletes through the registry interface itself instead of a helper, so recording has
             // to work at that level too. The values of Leaf are kept in the state before, since
             // recreating the key alone would lose Kept.
             auto parent = p.registry().open_key(platform::Hive::current_user, "Software\\Test",
                                                 platform::RegAccess::all);
             ASSERT_TRUE(parent);
             ASSERT_TRUE((*parent)->delete_subkey("Leaf"));
         },
         TargetKind::registry_key,
         {{"values", {{"Kept", dword(3)}}}},
         nullptr},
        {"service_start_type", [](auto& p) { _set_service_startup(p, "SysMain", "disabled"); },
         TargetKind::service, "delayed-auto", "disabled"},
        {"task", [](auto& p) { _disable_scheduled_task(p, "\\Microsoft\\Windows\\Test\\Probe"); },
         TargetKind::task, "enabled", "disabled"},
        {"boot_element_added",
         [](auto& p) {
             // This element is absent from kProfile, hence the null state before. The command says
             // "yes", but the recorded state is "Yes", in the same spelling as the "No" of the
             // profile.
             _run(p, {"bcdedit", "/set", "disabledynamictick", "yes"});
         },
         TargetKind::boot_element, nullptr, "Yes"},
        {"boot_element_changed",
         [](auto& p) {
             // This element exists with "No", so the undo has to write that value back rather than
             // delete the element.
             _run(p, {"bcdedit", "/set", "useplatformtick", "yes"});
         },
         TargetKind::boot_element, "No", "Yes"},
        {"active_scheme",
         [](auto& p) {
             _run(p, {"powercfg", "/setactive", kHigh});
         },
         TargetKind::power_scheme, kBalanced, kHigh},
        {"power_setting_ac",
         [](auto& p) {
             // AC and DC are recorded separately. This case moves the AC side from 5 to 100, and
             // the comparison of the whole machine after the undo would show a DC side that was
             // touched by mistake.
             _run(p, {"powercfg", "/setacvalueindex", kBalanced,
                      "54533251-82be-4824-96c1-47b60b740d00",
                      "893dee8e-2bef-4690-94cd-1dcd666452a7", "100"});
         },
         TargetKind::power_setting, 5, 100},
        {"power_setting_dc",
         [](auto& p) {
             _run(p, {"powercfg", "/setdcvalueindex", kBalanced,
                      "54533251-82be-4824-96c1-47b60b740d00",
                      "893dee8e-2bef-4690-94cd-1dcd666452a7", "0"});
         },
         TargetKind::power_setting, 5, 0},
        {"hibernation",
         [](auto& p) {
             // The state before can be recorded as "on" because kProfile holds HibernateEnabled =
             // 1.
             _run(p, {"powercfg", "/h", "off"});
         },
         TargetKind::hibernation, "on", "off"},
        {"feature_by_dism",
         [](auto& p) {
             _run(p, {"dism", "/online", "/Disable-Feature", "/FeatureName:Microsoft-Hyper-V-All",
                      "/NoRestart"});
         },
         TargetKind::feature, "enabled", "disabled"},
        {"feature_by_script",
         [](auto& p) {
             // The same kind of record as for dism, although the change arrives as a PowerShell
             // script: the feature's name has to be taken from the script text.
             _powershell(p, platform::scripts::fill(platform::scripts::kDisableOptionalFeature,
                                                    "FaxServicesClientPackage"));
         },
         TargetKind::feature, "enabled", "disabled"},
        {"service_stopped",
         [](auto& p) {
             // Whether a service runs is a target apart from its start type, so stopping DiagTrack
             // records "running" and "stopped" and says nothing about "auto".
             _run(p, {"sc", "stop", "DiagTrack"});
         },
         TargetKind::service_running, "running", "stopped"},
        // A text file is kept as the lines that came and went.
        {"hosts_file", [](auto& p) { (void)p.files().write_file(kHosts, "0.0.0.0 x\r\n"); },
         TargetKind::file, lines_state({"127.0.0.1 localhost"}, {"0.0.0.0 x"}),
         lines_state({"0.0.0.0 x"}, {"127.0.0.1 localhost"})},
        {"file_created",
         [](auto& p) { (void)p.files().write_file(kHosts + std::string(".new"), "a"); },
         TargetKind::file, nullptr, file_state("a")},
    };
}

TEST(ChangeJournal, each_kind_is_recorded_and_undone_exactly) {
    for (const KindCase& c : kind_cases()) {
        SCOPED_TRACE(c.name);
        // A fresh machine for each case, so that no case sees the changes or the journal of
        // another.
        auto machine = make_sandbox(kProfile);
        const auto before = machine_state(*machine);
        // The hosts text is compared on its own, beside the machine state.
        const std::string hosts_before = *machine->files().read_file(kHosts);
        // The id is empty when a run is not kept, so the assert below also proves that the change
        // was noticed.
        const auto id = record_run(*machine, "test", {}, c.change);
        ASSERT_TRUE(id.has_value());
        const auto run = load_run(*machine, *id);
        ASSERT_TRUE(run.has_value());
        ASSERT_FALSE(run->changes.empty());
        // The first change is the one the case is about (a new key comes before its value).
        const Change& first = run->changes.front();
        EXPECT_EQ(first.kind, c.kind);
        EXPECT_EQ(first.before, c.before);
        EXPECT_EQ(first.after, c.after);
        // The file cases are exempt: for them the recorded states and the comparison of the hosts
        // text show the change. For the other kinds this rules out a change that did nothing,
        // after which an undo would pass without doing any work.
        if (c.kind != TargetKind::file) {
            EXPECT_NE(machine_state(*machine), before);
        }

        // False means without force: a value that no longer holds the recorded state after would
        // be left alone.
        const UndoReport undone = undo_run(*machine, *run, false);
        EXPECT_TRUE(undone.ok());
        for (const UndoLine& line : undone.lines)
            EXPECT_EQ(line.outcome, UndoOutcome::restored) << line.message;
        // The whole machine is compared, not only the changed target, so an undo with side effects
        // elsewhere fails.
        EXPECT_EQ(machine_state(*machine), before);
        EXPECT_EQ(*machine->files().read_file(kHosts), hosts_before);
        // The undo is a run of its own.
        ASSERT_TRUE(undone.run_id.has_value());
        // An undo writes through the journal as well and names the run it reversed in its origin.
        EXPECT_EQ(load_run(*machine, *undone.run_id)->origin, "undo " + *id);
    }
}

TEST(ChangeJournal, undo_leaves_a_value_the_user_changed_again) {
    auto machine = make_sandbox(kProfile);
    const auto id = record_run(*machine, "test", {}, [](auto& p) {
        _write_registry(p, {{"HKCU\\Software\\Test", "Old", std::int64_t{0}, {}}});
    });
    // Written to the machine directly, past the recording platform, so the journal knows nothing
    // of the 5.
    _write_registry(*machine, {{"HKCU\\Software\\Test", "Old", std::int64_t{5}, {}}});
    const journal::Run run = *load_run(*machine, *id);

    // The live value 5 is neither the recorded 0 after the run nor the 7 before it. An undo
    // without force must take it as the user's own, leave it and report that it did not succeed.
    const UndoReport kept = undo_run(*machine, run, false);
    ASSERT_EQ(kept.lines.size(), 1u);
    EXPECT_EQ(kept.lines[0].outcome, UndoOutcome::changed_since);
    EXPECT_FALSE(kept.ok());
    // The outcome alone is not enough: the registry has to hold the 5 still.
    EXPECT_EQ(
        machine->registry()
            .open_key(platform::Hive::current_user, "Software\\Test", platform::RegAccess::read)
            .value()
            ->query_value("Old")
            ->number,
        5u);

    // With force the same run is undone over the user's value, and 5 becomes 7. The first attempt
    // did not use the run up.
    const UndoReport forced = undo_run(*machine, run, true);
    EXPECT_EQ(forced.lines[0].outcome, UndoOutcome::restored);
    EXPECT_EQ(
        machine->registry()
            .open_key(platform::Hive::current_user, "Software\\Test", platform::RegAccess::read)
            .value()
            ->query_value("Old")
            ->number,
        7u);
}

TEST(ChangeJournal, undo_reports_a_value_already_as_before) {
    auto machine = make_sandbox(kProfile);
    const auto id = record_run(*machine, "test", {}, [](auto& p) {
        _write_registry(p, {{"HKCU\\Software\\Test", "Old", std::int64_t{0}, {}}});
    });
    // The user has already put back the 7 that the undo would write, so there is nothing left to
    // do. Unlike changed_since, this counts as success.
    _write_registry(*machine, {{"HKCU\\Software\\Test", "Old", std::int64_t{7}, {}}});
    const UndoReport report = undo_run(*machine, *load_run(*machine, *id), false);
    EXPECT_EQ(report.lines[0].outcome, UndoOutcome::already);
    EXPECT_TRUE(report.ok());
}

TEST(ChangeJournal, commands_that_cannot_be_put_back_are_irreversible_with_what_to_do) {
    auto machine = make_sandbox(kProfile);
    const auto id = record_run(*machine, "test", {}, [](auto& p) {
        // The new scheme's id is given in full, which keeps the recorded command line predictable
        // enough to compare below.
        _run(p,
             {"powercfg", "/duplicatescheme", kBalanced, "11111111-2222-4333-8444-555555555555"});
        _run(p, {"ipconfig", "/flushdns"});  // transient: nothing to journal
        (void)p.files().create_folders("C:\\Users\\Player");
        // The export needs its folder to exist, so the folder is created just before. That step
        // must succeed here, or there would be no second change to look at.
        const ActionResult exported = _run(
            p, {"reg", "export", "HKCU\\Software\\Test", "C:\\Users\\Player\\backup.reg", "/y"});
        EXPECT_TRUE(exported.ok) << exported.message;
    });
    const journal::Run run = *load_run(*machine, *id);
    // Only the scheme copy and the export are kept; neither the DNS flush nor the new folder adds
    // a change.
    ASSERT_EQ(run.changes.size(), 2u);
    EXPECT_EQ(run.changes[0].kind, TargetKind::command);
    // For a command that cannot be undone, the target is the command line itself with its
    // arguments joined by spaces.
    EXPECT_EQ(run.changes[0].target, std::string("powercfg /duplicatescheme ") + kBalanced +
                                         " 11111111-2222-4333-8444-555555555555");
    // Each instruction points to where the user can act: the power options for the copied scheme,
    // the registry backup for the exported file.
    EXPECT_NE(run.changes[0].instruction.find("电源选项"), std::string::npos);
    EXPECT_NE(run.changes[1].instruction.find("注册表备份"), std::string::npos);

    const UndoReport report = undo_run(*machine, run, false);
    ASSERT_EQ(report.lines.size(), 2u);
    // Irreversible changes are still listed by the undo, each with a message, so the user learns
    // what stays behind.
    for (const UndoLine& line : report.lines) {
        EXPECT_EQ(line.outcome, UndoOutcome::irreversible);
        EXPECT_FALSE(line.message.empty());
    }
}

TEST(ChangeJournal, a_change_whose_state_before_cannot_be_read_is_irreversible) {
    // No HibernateEnabled value: the state before is unknown, and an undo must not guess it.
    auto machine = make_sandbox(R"({"admin": true, "power": {"hibernate": true}})");
    // The command itself succeeds. Only its state before is unknown, so the change must be kept
    // and not dropped.
    const auto id = record_run(*machine, "test", {}, [](auto& p) {
        EXPECT_TRUE(_run(p, {"powercfg", "/h", "off"}).ok);
    });
    const journal::Run run = *load_run(*machine, *id);
    ASSERT_EQ(run.changes.size(), 1u);
    // With HibernateEnabled present the same command is recorded as kind hibernation, as in
    // kind_cases. Here it falls back to a plain command entry whose target is a readable name
    // instead of the command line.
    EXPECT_EQ(run.changes[0].kind, TargetKind::command);
    EXPECT_EQ(run.changes[0].target, "休眠");
    EXPECT_EQ(undo_run(*machine, run, false).lines[0].outcome, UndoOutcome::irreversible);
}

TEST(ChangeJournal, a_change_to_something_absent_before_and_after_is_not_kept) {
    // The feature script says MISSING and succeeds: nothing changed, nothing to undo.
    auto machine = make_sandbox(kProfile);
    EXPECT_FALSE(record_run(*machine, "test", {}, [](auto& p) {
        // The message is checked inside the run, so the test proves that the script really ran and
        // found no such feature, not merely that nothing was recorded.
        EXPECT_EQ(_powershell(p, platform::scripts::fill(platform::scripts::kDisableOptionalFeature,
                                                         "NoSuchFeature"))
                      .message,
                  "MISSING");
    }));
}

TEST(ChangeJournal, a_write_that_leaves_its_target_as_it_was_is_neither_kept_nor_planned) {
    auto machine = make_sandbox(kProfile);
    // Takes the plain platform interface so that the same writes can go through a recorded run and
    // through a preview.
    const auto write_what_is_there = [](platform::Platform& p) {
        // Old is 7 and DiagTrack is "auto" in kProfile already, and the hosts file gets the text
        // just read from it. The writes all succeed but move nothing.
        _write_registry(p, {{"HKCU\\Software\\Test", "Old", std::int64_t{7}, {}}});
        EXPECT_TRUE(_run(p, {"sc", "config", "DiagTrack", "start=", "auto"}).ok);
        const std::string hosts = p.files().read_file(kHosts).value();
        EXPECT_TRUE(p.files().write_file(kHosts, hosts).ok());
    };
    // The recorder must compare the states before and after, not just note that a write took
    // place; otherwise this would leave a run with nothing to undo.
    EXPECT_FALSE(record_run(*machine, "again", {}, write_what_is_there));
    EXPECT_TRUE(load_runs(*machine).runs.empty());

    // A preview of the same untouched machine has to reach the same verdict and plan nothing.
    PreviewPlatform preview(*machine);
    write_what_is_there(preview);
    EXPECT_TRUE(preview.plan().changes.empty());
}

TEST(ChangeJournal, undo_leaves_a_made_key_the_user_has_put_something_into) {
    auto machine = make_sandbox(kProfile);
    const auto id = record_run(*machine, "test", {}, [](auto& p) {
        // Three keys are missing on this path: Fresh, Deep and Deeper. They share one change, and
        // the value V is the second.
        _write_registry(p, {{"HKCU\\Software\\Fresh\\Deep\\Deeper", "V", std::int64_t{2}, {}}});
    });
    const journal::Run run = *load_run(*machine, *id);
    ASSERT_EQ(run.changes.size(), 2u);
    EXPECT_EQ(run.changes[0].target, "HKCU\\Software\\Fresh");
    // The keys made below the topmost one are named relative to it, parents first.
    EXPECT_EQ(run.changes[0].after["made"], (nlohmann::ordered_json{"Deep", "Deep\\Deeper"}));
    // The user's value goes into the middle key, so Deeper can still be removed while Deep, and
    // Fresh above it, have to stay.
    _write_registry(*machine, {{"HKCU\\Software\\Fresh\\Deep", "Mine", std::int64_t{1}, {}}});

    const UndoReport report = undo_run(*machine, run, false);
    ASSERT_EQ(report.lines.size(), 2u);
    // The undo works backwards through the run, so its first line belongs to the last change, the
    // value. The key has to wait until what the run put into it is gone.
    EXPECT_EQ(report.lines[0].outcome, UndoOutcome::restored);  // the value
    // The key change counts as failed as a whole, even though the empty Deeper was removed,
    // because part of what was made remains.
    EXPECT_EQ(report.lines[1].outcome, UndoOutcome::failed);
    const auto open = [&](const char* subkey) {
        return machine->registry()
            .open_key(platform::Hive::current_user, subkey, platform::RegAccess::read)
            .ok();
    };
    EXPECT_FALSE(open("Software\\Fresh\\Deep\\Deeper"));  // empty: removed
    EXPECT_TRUE(open("Software\\Fresh\\Deep"));           // holds the user's value: kept
}

TEST(ChangeJournal, a_folder_tree_removed_is_one_irreversible_entry_saying_what_went) {
    // Before, each file of the tree was journaled with all its bytes.
    constexpr const char* kTree = R"({"admin": true, "files": {
        "C:\\Windows\\SoftwareDistribution\\Download\\a.cab": 1024,
        "C:\\Windows\\SoftwareDistribution\\Download\\b.cab": 24,
        "C:\\Windows\\SoftwareDistribution\\DataStore\\": 0}})";
    // Used for both the real removal and the preview, so that their entries can be compared.
    const auto removal = [](platform::Platform& p) { EXPECT_TRUE(disable_windows_update(p).ok); };
    auto machine = make_sandbox(kTree);
    std::string note;
    // The last argument receives a text that the assert prints when no run was kept.
    const auto id = record_run(*machine, "test", {}, removal, &note);
    ASSERT_TRUE(id.has_value()) << note;
    const journal::Run run = *load_run(*machine, *id);
    std::vector<Change> commands;
    // Turning Windows Update off may record other changes too. The loop only demands that none is
    // of kind file, and picks out the folder removals by the start of their target.
    for (const Change& change : run.changes) {
        EXPECT_NE(change.kind, TargetKind::file) << change.target;
        if (change.kind == TargetKind::command && change.target.starts_with("删除文件夹"))
            commands.push_back(change);
    }
    ASSERT_EQ(commands.size(), 1u);
    // The totals come from the profile: a.cab and b.cab make 2 files, and 1024 + 24 = 1048 bytes.
    // The empty DataStore folder is part of the tree but not of the file count.
    EXPECT_EQ(commands[0].target,
              "删除文件夹 C:\\Windows\\SoftwareDistribution（2 个文件，1048 字节）");
    EXPECT_FALSE(commands[0].instruction.empty());
    // The removal was really carried out during recording, not just noted.
    EXPECT_EQ(machine->files().kind("C:\\Windows\\SoftwareDistribution"),
              platform::FileKind::missing);

    // A second sandbox is needed because the first has already lost the folder.
    auto fresh = make_sandbox(kTree);
    PreviewPlatform preview(*fresh);
    removal(preview);
    const auto planned = preview.plan().changes;
    // The preview has to announce the removal in the same words, with the same file count and
    // bytes, as the run recorded.
    EXPECT_EQ(std::count_if(planned.begin(), planned.end(),
                            [&](const Change& c) { return c.target == commands[0].target; }),
              1);
    // Planning the removal must leave the folder in place.
    EXPECT_EQ(fresh->files().kind("C:\\Windows\\SoftwareDistribution"), platform::FileKind::folder);
}

TEST(ChangeJournal, command_shapes_decide_what_a_command_does) {
    struct Shape {
        std::vector<std::string> argv;
        Effect effect;
        TargetKind kind;
        // Null when only the effect and the kind matter for the case.
        const char* target;
    };
    // Only a command whose shape is fully understood is tracked. Near misses, such as an index of
    // -1 or /hibernate with "maybe", are irreversible, and so is a program nobody knows: it must
    // not pass for read-only, or its changes would go unreported. A power setting's target is
    // lower-cased, so "A", "b", "c" becomes a\b\c and one setting cannot appear under two
    // spellings.
    const std::vector<Shape> shapes = {
        {{"sc", "config", "DiagTrack", "start=", "disabled"},
         Effect::tracked,
         TargetKind::service,
         "DiagTrack"},
        {{"sc", "qc", "DiagTrack"}, Effect::read_only, TargetKind::command, nullptr},
        {{"sc", "stop", "DiagTrack"}, Effect::tracked, TargetKind::service_running, "DiagTrack"},
        {{"sc", "start", "DiagTrack"}, Effect::tracked, TargetKind::service_running, "DiagTrack"},
        {{"sc", "sdshow", "DiagTrack"}, Effect::read_only, TargetKind::command, nullptr},
        {{"schtasks", "/Change", "/TN", "\\A\\B", "/ENABLE"},
         Effect::tracked,
         TargetKind::task,
         "\\A\\B"},
        {{"bcdedit", "/deletevalue", "useplatformtick"},
         Effect::tracked,
         TargetKind::boot_element,
         "useplatformtick"},
        {{"bcdedit", "/set", "{bootmgr}", "timeout", "3"},
         Effect::irreversible,
         TargetKind::command,
         nullptr},
        {{"bcdedit"}, Effect::read_only, TargetKind::command, nullptr},
        {{"powercfg", "/setactive", kHigh}, Effect::tracked, TargetKind::power_scheme, "active"},
        {{"powercfg", "/list"}, Effect::read_only, TargetKind::command, nullptr},
        {{"powercfg", "/setacvalueindex", "A", "b", "c", "0"},
         Effect::tracked,
         TargetKind::power_setting,
         "a\\b\\c"},
        {{"powercfg", "/setdcvalueindex", "a", "b", "c", "-1"},
         Effect::irreversible,
         TargetKind::command,
         nullptr},
        {{"powercfg", "/q", "a", "b", "c"}, Effect::read_only, TargetKind::command, nullptr},
        {{"powercfg", "/h", "off"}, Effect::tracked, TargetKind::hibernation, "hibernate"},
        {{"powercfg", "/hibernate", "maybe"}, Effect::irreversible, TargetKind::command, nullptr},
        {{"powercfg", "/duplicatescheme", "a", "b"},
         Effect::irreversible,
         TargetKind::command,
         nullptr},
        {{"dism", "/Online", "/Disable-Feature", "/FeatureName:X"},
         Effect::tracked,
         TargetKind::feature,
         "X"},
        {{"dism", "/Online", "/Enable-Feature", "/FeatureName:X", "/All"},
         Effect::tracked,
         TargetKind::feature,
         "X"},
        // An offline image is not this machine.
        {{"dism", "/Image:D:\\mount", "/Disable-Feature", "/FeatureName:X"},
         Effect::irreversible,
         TargetKind::command,
         nullptr},
        {{"dism", "/Online", "/Get-FeatureInfo", "/FeatureName:X"},
         Effect::read_only,
         TargetKind::command,
         nullptr},
        {{"powershell", "-NoProfile", "-Command",
          platform::scripts::fill(platform::scripts::kDisableOptionalFeature,
                                  "Printing-XPSServices-Features")},
         Effect::tracked,
         TargetKind::feature,
         "Printing-XPSServices-Features"},
        {{"powershell", "-Command",
          "Disable-WindowsOptionalFeature -FeatureName 'A' -Online; "
          "Disable-WindowsOptionalFeature -FeatureName 'B' -Online"},
         Effect::irreversible,
         TargetKind::command,
         nullptr},
        {{"powershell.exe", "-Command", "Get-CimInstance Win32_VideoController"},
         Effect::read_only,
         TargetKind::command,
         nullptr},
        {{"powershell", "-Command", "Get-AppxPackage x | Remove-AppxPackage"},
         Effect::irreversible,
         TargetKind::command,
         nullptr},
        {{"C:\\Tools\\unknown.exe", "/go"}, Effect::irreversible, TargetKind::command, nullptr},
    };
    for (const Shape& shape : shapes) {
        // The verdict comes from the arguments alone. No machine is passed in, so the plan says
        // which target is affected but cannot depend on its state.
        const CommandPlan plan = classify_command(shape.argv);
        SCOPED_TRACE(plan.change.target);
        EXPECT_EQ(plan.effect, shape.effect);
        EXPECT_EQ(plan.change.kind, shape.kind);
        // The null test has to come first, as a null pointer must not be compared with the plan's
        // text.
        if (shape.target) {
            EXPECT_EQ(plan.change.target, shape.target);
        }
    }
}

TEST(ChangeJournal, drift_lists_what_changed_behind_the_programs_back_and_reapply_writes_it) {
    auto machine = make_sandbox(kProfile);
    record_run(*machine, "test", {}, [](auto& p) {
        _write_registry(p, {{"HKCU\\Software\\Test", "A", std::int64_t{1}, {}},
                            {"HKCU\\Software\\Test", "B", std::int64_t{2}, {}}});
        _set_service_startup(p, "DiagTrack", "disabled");
    });
    // Straight after the run the live values equal the recorded states after, so there is no drift
    // yet.
    EXPECT_TRUE(check_drift(*machine).items.empty());

    // Deleted on the machine itself, which is what a change behind the program's back looks like
    // to the journal.
    _delete_reg_value(*machine, "HKCU\\Software\\Test", "B");
    const DriftReport drift = check_drift(*machine);
    // Only B is listed; A and the start type of DiagTrack still hold what the run wrote.
    ASSERT_EQ(drift.items.size(), 1u);
    EXPECT_EQ(drift.items[0].change.name, "B");
    // Null stands for a value that is now absent, just as in recorded states.
    EXPECT_TRUE(drift.items[0].live.is_null());

    // Writes the recorded state after, here B = 2, and is journaled as a run of its own so that it
    // can be undone in turn.
    const ReapplyReport again = reapply(*machine, drift.items);
    EXPECT_TRUE(again.ok());
    EXPECT_TRUE(again.run_id.has_value());
    EXPECT_TRUE(check_drift(*machine).items.empty());
}

TEST(ChangeJournal, a_broken_run_file_is_skipped_with_a_note) {
    auto machine = make_sandbox(kProfile);
    const auto first = record_run(*machine, "first", {}, [](auto& p) {
        _write_registry(p, {{"HKCU\\Software\\Test", "A", std::int64_t{1}, {}}});
    });
    const auto second = record_run(*machine, "second", {}, [](auto& p) {
        _write_registry(p, {{"HKCU\\Software\\Test", "B", std::int64_t{1}, {}}});
    });
    // The files are addressed by name here, so this path and the run-id.jsonl pattern below have
    // to match what the journal uses.
    const std::string folder =
        machine->environment().get("LOCALAPPDATA").value() + "\\Pellucor\\journal";
    // A run file damaged in its first line, where no crash can cut it.
    ASSERT_TRUE(
        machine->files().write_file(folder + "\\run-" + *first + ".jsonl", "{\"id\": \"2026"));

    const JournalListing listing = load_runs(*machine);
    // The damaged file costs only its own run: the other one is still listed, and a single note
    // names the id of the file that was skipped.
    ASSERT_EQ(listing.runs.size(), 1u);
    EXPECT_EQ(listing.runs[0].id, *second);
    ASSERT_EQ(listing.notes.size(), 1u);
    EXPECT_NE(listing.notes[0].find(*first), std::string::npos);
    EXPECT_FALSE(load_run(*machine, *first).has_value());
}

TEST(ChangeJournal, keeps_the_newest_runs_only) {
    auto machine = make_sandbox(kProfile);
    std::string oldest;
    // Two runs more than the journal keeps. Each writes a different number, since a run that
    // repeated the value would change nothing and not be kept at all.
    for (std::size_t i = 0; i < kMaxRuns + 2; ++i) {
        const auto id = record_run(*machine, "loop", {}, [i](auto& p) {
            _write_registry(p, {{"HKCU\\Software\\Test", "N", static_cast<std::int64_t>(i), {}}});
        });
        if (i == 0)
            oldest = *id;
    }
    const JournalListing listing = load_runs(*machine);
    EXPECT_EQ(listing.runs.size(), kMaxRuns);
    EXPECT_FALSE(load_run(*machine, oldest).has_value());
    // The list starts with the newest run. The loop counts from 0 to kMaxRuns + 1, so that last
    // number is the state after of the first run listed.
    EXPECT_EQ(listing.runs.front().changes.front().after["data"], kMaxRuns + 1);
}

TEST(ChangeJournal, a_run_that_changed_nothing_is_not_kept) {
    auto machine = make_sandbox(kProfile);
    // Listing the power schemes is read-only, so record_run returns no id and no file is left
    // behind.
    EXPECT_FALSE(record_run(*machine, "none", {}, [](auto& p) { _run(p, {"powercfg", "/list"}); }));
    EXPECT_TRUE(load_runs(*machine).runs.empty());
}

TEST(ChangeJournal, ids_from_outside_never_name_another_file) {
    auto machine = make_sandbox(kProfile);
    // The id becomes part of a run file's name. Text with path parts, like an empty one, therefore
    // gives no run.
    EXPECT_FALSE(load_run(*machine, "..\\..\\secret").has_value());
    EXPECT_FALSE(load_run(*machine, "").has_value());
}

// Tests that lay down run files by hand use this and must create the folder first, as no run has
// been saved yet to make it.
std::string journal_folder_of(platform::Platform& machine) {
    return machine.environment().get("LOCALAPPDATA").value() + "\\Pellucor\\journal";
}

TEST(ChangeJournal, runs_saved_at_once_each_get_a_file_of_their_own) {
    auto machine = make_sandbox(kProfile);
    constexpr int kThreads = 6;
    constexpr int kRunsEach = 4;
    // One list for each thread, sized before the threads start. No two threads touch the same
    // list, so none of them needs a lock.
    std::vector<std::vector<std::string>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // threads run; the rest is shared by reference.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRunsEach; ++i) {
                const auto id =
                    record_run(*machine, "thread " + std::to_string(t), {}, [&](auto& p) {
                        // Each thread writes its own value name with a number that rises from 0 to
                        // 3, so each run makes one real change and is kept.
                        _write_registry(p, {{"HKCU\\Software\\Test",
                                             "T" + std::to_string(t),
                                             std::int64_t{i},
                                             {}}});
                    });
                // A missing id is not reported inside the thread; it shows up later as a list
                // shorter than kRunsEach.
                if (id)
                    ids[static_cast<std::size_t>(t)].push_back(*id);
            }
        });
    }
    // The lists may be read only once all threads have finished.
    for (std::thread& thread : threads)
        thread.join();
    std::set<std::string> distinct;
    for (const auto& mine : ids) {
        EXPECT_EQ(mine.size(), static_cast<std::size_t>(kRunsEach));
        distinct.insert(mine.begin(), mine.end());
    }
    // The set drops repeated ids, so 6 * 4 = 24 distinct ones mean that no two runs shared an id.
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kRunsEach));
    const RunIndex index = list_runs(*machine);
    EXPECT_EQ(index.runs.size(), distinct.size());
    EXPECT_TRUE(index.notes.empty());
    for (const std::string& id : distinct) {
        const auto run = load_run(*machine, id);
        ASSERT_TRUE(run.has_value()) << id;
        // Exactly one change in each run also shows that writes made at the same time by other
        // threads did not slip into it.
        EXPECT_EQ(run->changes.size(), 1u) << id;
    }
}

TEST(ChangeJournal, a_run_cut_short_is_listed_unfinished_and_undoes_what_it_changed) {
    auto machine = make_sandbox(kProfile);
    const auto before = machine_state(*machine);
    // The exception has to come out of record_run unchanged. No id is returned then, so the run is
    // found through the list instead.
    EXPECT_THROW(
        record_run(*machine, "optimize", {},
                   [](auto& p) {
                       _write_registry(p, {{"HKCU\\Software\\Test", "Old", std::int64_t{0}, {}}});
                       _set_service_startup(p, "SysMain", "disabled");
                       throw std::runtime_error("stopped");
                   }),
        std::runtime_error);

    const RunIndex index = list_runs(*machine);
    ASSERT_EQ(index.runs.size(), 1u);
    EXPECT_FALSE(index.runs[0].complete);
    EXPECT_STREQ(run_state_label(index.runs[0].complete), "未完成");
    // Both changes made before the exception are there, which requires them to have been written
    // as they happened and not at the end of the run.
    EXPECT_EQ(index.runs[0].changes, 2u);
    const auto run = load_run(*machine, index.runs[0].id);
    ASSERT_TRUE(run.has_value());
    EXPECT_FALSE(run->complete);
    // An unfinished run is undone like any other, without force.
    EXPECT_TRUE(undo_run(*machine, *run, false).ok());
    EXPECT_EQ(machine_state(*machine), before);
}

TEST(ChangeJournal, a_change_written_ahead_without_its_outcome_is_undone_safely) {
    // The log a run leaves when the program is killed while a change is being made: the change
    // is written ahead, its outcome never. Whether it was made or not, the undo ends at the
    // state before.
    for (const bool made : {true, false}) {
        SCOPED_TRACE(made);
        auto machine = make_sandbox(kProfile);
        const auto before = machine_state(*machine);
        // The two passes differ only here: either the change reached the registry before the
        // program stopped, or Old still holds 7.
        if (made)
            _write_registry(*machine, {{"HKCU\\Software\\Test", "Old", std::int64_t{0}, {}}});
        const std::string id = "20261201-101010-001";
        // The first line of a run file describes the run; each further line is a JSON record of
        // its own.
        const json header = {{"format", "pellucor-journal-run"},
                             {"version", 2},
                             {"id", id},
                             {"time", "2026-12-01 10:10:10"},
                             {"origin", "optimize"},
                             {"selection", json::object()}};
        // Announces change number 0 before it is made, so it carries the state before but has no
        // state after.
        const json intent = {{"intent", 0},
                             {"change",
                              {{"kind", "registry_value"},
                               {"target", "HKCU\\Software\\Test"},
                               {"name", "Old"},
                               {"before", {{"type", "REG_DWORD"}, {"data", 7}}}}}};
        const std::string folder = journal_folder_of(*machine);
        ASSERT_TRUE(machine->files().create_folders(folder));
        // The last line was being written when the program stopped.
        ASSERT_TRUE(machine->files().write_file(folder + "\\run-" + id + ".jsonl",
                                                header.dump() + "\n" + intent.dump() + "\n{\"set"));

        // The torn last line must not cost the run: the lines before it are intact and still load.
        const auto run = load_run(*machine, id);
        ASSERT_TRUE(run.has_value());
        EXPECT_FALSE(run->complete);
        ASSERT_EQ(run->changes.size(), 1u);
        // Marked because no outcome was recorded for it, which is why the undo has no state after
        // to compare the live value with.
        EXPECT_TRUE(run->changes[0].unfinished);
        const UndoReport undone = undo_run(*machine, *run, false);
        ASSERT_EQ(undone.lines.size(), 1u);
        // If the change was made, the live 0 is put back to 7 and counts as restored. If not, the
        // live 7 already equals the state before.
        EXPECT_EQ(undone.lines[0].outcome, made ? UndoOutcome::restored : UndoOutcome::already);
        EXPECT_EQ(machine_state(*machine), before);
        // It says nothing about drift: what it left is unknown.
        EXPECT_TRUE(check_drift(*machine).items.empty());
    }
}

TEST(ChangeJournal, a_run_file_of_the_earlier_format_still_loads_and_undoes) {
    auto machine = make_sandbox(kProfile);
    // Taken before the write below, as this is the state the undo must lead back to.
    const auto before = machine_state(*machine);
    // Brings the machine to the state after that the handwritten run file claims. Any other value
    // would look changed since and be left alone.
    _write_registry(*machine, {{"HKCU\\Software\\Test", "Old", std::int64_t{1}, {}}});
    const std::string folder = journal_folder_of(*machine);
    ASSERT_TRUE(machine->files().create_folders(folder));
    // As the program wrote run files before its runs were written ahead.
    ASSERT_TRUE(machine->files().write_file(folder + "\\run-20261130-080000-001.json", R"({
  "id": "20261130-080000-001",
  "time": "2026-11-30 08:00:00",
  "origin": "optimize",
  "selection": {},
  "changes": [
    {"kind": "registry_value", "target": "HKCU\\Software\\Test", "name": "Old",
     "before": {"type": "REG_DWORD", "data": 7}, "after": {"type": "REG_DWORD", "data": 1}}
  ]
})"));
    const RunIndex index = list_runs(*machine);
    ASSERT_EQ(index.runs.size(), 1u);
    // The earlier format carries no mark of how the run ended, and such a run counts as complete.
    EXPECT_TRUE(index.runs[0].complete);
    EXPECT_EQ(index.runs[0].changes, 1u);
    const auto run = load_run(*machine, "20261130-080000-001");
    ASSERT_TRUE(run.has_value());
    EXPECT_TRUE(undo_run(*machine, *run, false).ok());
    EXPECT_EQ(machine_state(*machine), before);
}

TEST(ChangeJournal, the_journal_stays_within_its_byte_cap) {
    auto machine = make_sandbox(kProfile);
    // The byte count is 3 * 1,048,576 = 3,145,728, and hexadecimal takes two digits for each byte.
    const std::string blob(3u << 20, '\0');  // binary: kept whole, 6 MB of hexadecimal a run
    std::string newest;
    // Each run creates a file of another name, so the state before is null and the whole content
    // is stored each time. Five runs come to more than 31 million digits.
    for (int i = 0; i < 5; ++i) {
        // The id is overwritten on each pass, which leaves the id of the last run.
        newest = *record_run(*machine, "big", {}, [&](auto& p) {
            (void)p.files().write_file(kHosts + std::string(".") + std::to_string(i), blob);
        });
    }
    // Adds up the sizes of the files in the folder itself, so the cap is checked on what is stored
    // and not on what the index says.
    const auto listing = machine->files().list_folder(journal_folder_of(*machine));
    ASSERT_TRUE(listing);
    std::uint64_t bytes = 0;
    for (const platform::FileEntry& entry : *listing)
        bytes += entry.size;
    EXPECT_LE(bytes, kMaxJournalBytes);
    const RunIndex index = list_runs(*machine);
    ASSERT_FALSE(index.runs.empty());
    // Fewer than the five runs saved proves that the cap was reached and old runs were dropped;
    // the newest has to survive.
    EXPECT_LT(index.runs.size(), 5u);
    EXPECT_EQ(index.runs.front().id, newest);
}

// ---- a text file kept as the lines that came and went ----------------------------------

constexpr const char* kHostsText = "127.0.0.1 localhost\r\n";
// Starts with an empty line, so appended to kHostsText it adds four lines: the empty one, the
// heading and two entries.
constexpr const char* kBlock = "\r\n# block\r\n0.0.0.0 a.example\r\n0.0.0.0 b.example\r\n";

struct LinesCase {
    const char* name;
    std::string before;
    std::string after;
    std::string live;   // the file when the state is written
    // Chooses which of the two recorded states is written into the live text.
    bool write_before;  // the undo's state (else the re-apply's)
    std::string expected;
};

TEST(TextLines, writing_a_state_moves_only_its_own_lines) {
    const std::string with_block = std::string(kHostsText) + kBlock;
    // The live text differs from both recorded texts in most cases, as it would after the user
    // edited the file. When the block is undone, one copy of a line that both the user and the
    // block wrote stays. When it is applied again, the lost a.example entry returns between the
    // heading and b.example, not at the end.
    const std::vector<LinesCase> cases = {
        {"undo_keeps_a_line_added_after_the_block", kHostsText, with_block,
         with_block + "10.0.0.5 nas\r\n", true, std::string(kHostsText) + "10.0.0.5 nas\r\n"},
        {"undo_keeps_a_same_line_the_user_added_after_the_block", kHostsText, with_block,
         with_block + "0.0.0.0 a.example\r\n", true,
         std::string(kHostsText) + "0.0.0.0 a.example\r\n"},
        {"undo_keeps_a_same_line_the_user_added_above_the_block", kHostsText, with_block,
         std::string(kHostsText) + "0.0.0.0 b.example\r\n" + kBlock, true,
         std::string(kHostsText) + "0.0.0.0 b.example\r\n"},
        {"undo_gives_back_a_file_without_a_final_line_break", "127.0.0.1 localhost",
         "127.0.0.1 localhost" + std::string(kBlock), "127.0.0.1 localhost" + std::string(kBlock),
         true, "127.0.0.1 localhost"},
        {"reapply_puts_a_lost_line_back_in_its_place_and_keeps_later_ones", kHostsText, with_block,
         std::string(kHostsText) + "\r\n# block\r\n0.0.0.0 b.example\r\n10.0.0.5 nas\r\n", false,
         with_block + "10.0.0.5 nas\r\n"},
        {"undo_puts_a_removed_line_back_after_its_neighbour", "a\r\nb\r\nc\r\n", "a\r\nc\r\n",
         "a\r\nc\r\nd\r\n", true, "a\r\nb\r\nc\r\nd\r\n"},
        {"reapply_of_a_removal_keeps_other_lines", "a\nb\nc\n", "a\nc\n", "a\nb\nc\nd\n", false,
         "a\nc\nd\n"},
    };
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives a pair: first the state before, second the state after.
        const auto states = line_states(c.before, c.after);
        ASSERT_TRUE(states.has_value());
        // With no edits in between, each state must turn one text into the other exactly, down to
        // a missing final line break.
        EXPECT_EQ(with_line_state(c.after, states->first), c.before);
        EXPECT_EQ(with_line_state(c.before, states->second), c.after);
        EXPECT_EQ(with_line_state(c.live, c.write_before ? states->first : states->second),
                  c.expected);
    }
}

TEST(TextLines, changes_lines_cannot_say_are_refused) {
    // The line form says which lines are present and which are absent. Moving, repeating or
    // re-ending a line leaves the same lines present on both sides, so there is nothing it could
    // record.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string("a\0b", 3), std::string("a\0c", 3)},  // binary
        {"a\nb\n", "b\na\n"},                              // only moved
        {"a\n", "a\na\n"},                                 // only repeated
        {"a\n", "a\r\n"},                                  // only the line break
    };
    for (const auto& [before, after] : cases)
        EXPECT_FALSE(line_states(before, after).has_value()) << after;
}

TEST(TextLines, the_state_of_a_file_is_which_recorded_lines_it_holds) {
    const auto states = line_states(kHostsText, std::string(kHostsText) + kBlock);
    ASSERT_TRUE(states.has_value());
    // Reads the live text against the lines that the recorded state names; other lines in the file
    // do not count.
    const json live =
        line_state_in(std::string(kHostsText) + "0.0.0.0 a.example\r\n", states->second);
    // One entry of the block without the rest matches neither state, so such a file would be seen
    // as changed since.
    EXPECT_FALSE(same_line_state(live, states->first));
    EXPECT_FALSE(same_line_state(live, states->second));
    // Three recorded lines are counted although the block has four: the empty line is left out of
    // the total.
    EXPECT_EQ(line_state_text(live), "含所记录的 1/3 行");
    // The additional line x at the end was never recorded, so the file still counts as being in
    // the state after.
    EXPECT_TRUE(same_line_state(
        line_state_in(std::string(kHostsText) + kBlock + "x\r\n", states->second), states->second));
}

}  // namespace
}  // namespace pellucor::journal
