// Runs for every user of the PC from the command line, on the bundled family PC (王磊 at the
// console, 李娜 logged on too, 小明 not logged on, and the Default profile): each per-user value
// lands in every profile's hive and the machine-wide steps run once; an undo puts all of it
// back; a hive that cannot be loaded is a line with the reason; a run as SYSTEM without
// --all-users is refused before it changes anything.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"

namespace pellucor::cli {
namespace {

const fs::path kFamilyPc = fs::path(PELLUCOR_MACHINES_DIR) / "family-pc.json";
constexpr const char* kWangSid = "S-1-5-21-2718281828-3141592653-1618033988-1001";  // console
constexpr const char* kLiSid = "S-1-5-21-2718281828-3141592653-1618033988-1002";
constexpr const char* kMingSid = "S-1-5-21-2718281828-3141592653-1618033988-1003";  // not loaded
constexpr const char* kDefaultProfile = "";  // the Default profile has no SID
const std::vector<std::string> kEveryProfile = {kWangSid, kLiSid, kMingSid, kDefaultProfile};

constexpr const char* kSiufRules = "Software\\Microsoft\\Siuf\\Rules";
constexpr const char* kNoOwnProfile =
    "当前账户（SYSTEM）没有自己的用户配置，按用户的设置不会生效：请加上 --all-users "
    "为每个用户配置。";

std::string folded_name(const std::string& text) {
    std::string folded = text;
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// The member of `object` whose name matches without regard to case, as registry names do.
json member_ignoring_case(const json& object, const std::string& name) {
    for (const auto& [key, value] : object.items()) {
        if (folded_name(key) == folded_name(name))
            return value;
    }
    return nullptr;
}

json reg_data(const char* type, const json& data) {
    return {{"type", type}, {"data", data}};
}

class EveryUserCliTest : public CliTest {
protected:
    fs::path state_file() const { return root_ / "machine" / "machine.json"; }

    json state() const {
        std::ifstream in(state_file());
        return json::parse(in);
    }

    // The machine as saved, without the sandbox's own log of what ran.
    json machine_now() const {
        json now = state();
        now.erase("journal");
        return now;
    }

    // How many commands that start with `prefix` the machine ran.
    long commands_run(const std::string& prefix) const {
        long count = 0;
        const json st = state();  // kept: the loop walks a part of it
        for (const json& entry : st["journal"]) {
            if (entry.value("op", "") == "run" && entry.value("command", "").starts_with(prefix))
                ++count;
        }
        return count;
    }

    // The user's entry in the machine's "users" (sid "" for the Default profile).
    json user_entry(const std::string& sid) const {
        const json st = state();
        for (const json& user : st["users"]) {
            if (user.value("sid", "") == sid)
                return user;
        }
        return nullptr;
    }

    // The keys of a user's hive where the machine keeps it: the console user's as HKCU, another
    // logged-on user's under HKU\<SID>, a profile that is not loaded in its "users" entry.
    json hive_keys(const std::string& sid) const {
        const json st = state();
        const json user = user_entry(sid);
        if (user.contains("registry"))
            return user["registry"];
        const std::string prefix = user.value("current", false) ? "HKCU\\" : "HKU\\" + sid + "\\";
        json keys = json::object();
        for (const auto& [path, values] : st["registry"].items()) {
            if (path.starts_with(prefix))
                keys[path.substr(prefix.size())] = values;
        }
        return keys;
    }

    json hive_value(const std::string& sid, const std::string& key, const std::string& name) const {
        const json values = member_ignoring_case(hive_keys(sid), key);
        return values.is_null() ? values : member_ignoring_case(values, name);
    }

    // The family PC with a change to its profile, seeded afresh for the next call.
    std::vector<std::string> family_pc_where(const std::function<void(json&)>& edit) {
        std::ifstream in(kFamilyPc);
        json profile = json::parse(in);
        edit(profile);
        const fs::path file = write_file("family-variant.json", profile.dump());
        return {"--reset-sandbox", "--profile", file.string()};
    }

    static std::vector<std::string> with(std::vector<std::string> front,
                                         const std::vector<std::string>& rest) {
        front.insert(front.end(), rest.begin(), rest.end());
        return front;
    }

    void seed_family_pc() {
        ASSERT_EQ(cli({"--profile", kFamilyPc.string(), "journal", "list"}).exit_code, 0);
    }
};

TEST_F(EveryUserCliTest, optimize_reaches_every_profiles_hive_and_undo_restores_them_all) {
    seed_family_pc();
    const json before = machine_now();

    const CliRun ran = cli({"optimize", "--disable-telemetry", "--all-users"});
    ASSERT_EQ(ran.exit_code, 0) << ran.result.dump(2) << ran.err;
    for (const std::string& sid : kEveryProfile) {
        SCOPED_TRACE(sid);
        EXPECT_EQ(hive_value(sid, kSiufRules, "NumberOfSIUFInPeriod"), reg_data("REG_DWORD", 0));
        EXPECT_TRUE(hive_value(sid, kSiufRules, "PeriodInNanoSeconds").is_null());
    }
    const json& lines = ran.result["profiles"];
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["hive"], std::string("HKU\\") + kWangSid);
    EXPECT_EQ(lines[2]["hive"], std::string("HKU\\Pellucor_") + kMingSid);
    EXPECT_EQ(lines[3]["hive"], "HKU\\Pellucor_Default");
    for (const json& line : lines)
        EXPECT_TRUE(line["ok"]) << line.dump();
    // 小明's hive went back into his profile: nothing of it is left under HKEY_USERS.
    EXPECT_FALSE(user_entry(kMingSid).contains("mounted_at"));
    EXPECT_FALSE(user_entry(kDefaultProfile).contains("mounted_at"));
    // The machine-wide steps ran once.
    EXPECT_EQ(commands_run("sc config DiagTrack"), 1);
    EXPECT_EQ(
        member_ignoring_case(
            member_ignoring_case(state()["registry"],
                                 "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection"),
            "AllowTelemetry"),
        reg_data("REG_DWORD", 0));

    const std::string run_id = ran.result["journal_run"];
    const CliRun undone = cli({"undo", run_id});
    EXPECT_EQ(undone.exit_code, 0) << undone.result.dump(2);
    for (const json& line : undone.result["results"])
        EXPECT_NE(line["outcome"], "failed") << line.dump();
    EXPECT_EQ(machine_now(), before);
}

TEST_F(EveryUserCliTest, a_preview_for_every_user_plans_each_hive_and_changes_nothing) {
    seed_family_pc();
    const json before = machine_now();
    const CliRun planned = cli({"optimize", "--disable-telemetry", "--all-users", "--preview"});
    ASSERT_EQ(planned.exit_code, 0) << planned.result.dump(2);
    EXPECT_EQ(machine_now(), before);
    for (const std::string& hive :
         {std::string("HKU\\") + kWangSid, std::string("HKU\\") + kLiSid,
          std::string("HKU\\Pellucor_") + kMingSid, std::string("HKU\\Pellucor_Default")}) {
        const json& changes = planned.result["preview"]["changes"];
        EXPECT_TRUE(std::any_of(changes.begin(), changes.end(), [&](const json& change) {
            return change["target"] == hive + "\\SOFTWARE\\Microsoft\\Siuf\\Rules" &&
                   change["name"] == "NumberOfSIUFInPeriod";
        })) << hive;
    }
}

struct UnloadableHiveCase {
    const char* fault;
    int error;
};

TEST_F(EveryUserCliTest, a_hive_that_cannot_be_loaded_is_a_line_with_the_reason) {
    const UnloadableHiveCase cases[] = {{"in_use", 32}, {"damaged", 1009}, {"missing", 2}};
    for (const UnloadableHiveCase& hive : cases) {
        SCOPED_TRACE(hive.fault);
        const auto seed = family_pc_where([&](json& pc) { pc["users"][2]["hive"] = hive.fault; });
        const CliRun ran = cli(with(seed, {"optimize", "--disable-telemetry", "--all-users"}));
        EXPECT_EQ(ran.exit_code, 0) << ran.result.dump(2);
        const json& ming = ran.result["profiles"][2];
        EXPECT_FALSE(ming["ok"]);
        EXPECT_TRUE(ming["skipped"]);
        const std::string reason = ming["message"];
        EXPECT_TRUE(reason.starts_with("已跳过：无法加载 C:\\Users\\小明\\NTUSER.DAT：[WinError " +
                                       std::to_string(hive.error) + "] "))
            << reason;
        EXPECT_EQ(hive_value(kMingSid, kSiufRules, "PeriodInNanoSeconds"),
                  reg_data("REG_DWORD", 0));
        for (const char* sid : {kWangSid, kLiSid, kDefaultProfile}) {
            EXPECT_EQ(hive_value(sid, kSiufRules, "NumberOfSIUFInPeriod"), reg_data("REG_DWORD", 0))
                << sid;
        }
    }
}

// Each per-user command of the CLI, and a value of the current user's hive it writes.
struct PerUserCommand {
    const char* label;
    std::vector<std::string> args;
    const char* key;
    const char* name;
    json written;
};

const std::vector<PerUserCommand>& per_user_commands() {
    static const std::vector<PerUserCommand> commands = {
        {"optimize",
         {"optimize", "--disable-telemetry"},
         kSiufRules,
         "NumberOfSIUFInPeriod",
         reg_data("REG_DWORD", 0)},
        {"latency",
         {"latency", "apply", "mouse_accel"},
         "Control Panel\\Mouse",
         "MouseSpeed",
         reg_data("REG_SZ", "0")},
        {"prefs",
         {"prefs", "apply", "dark_mode", "on"},
         "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
         "AppsUseLightTheme",
         reg_data("REG_DWORD", 0)},
        {"game",
         {"game", "apply", "background_recording", "off"},
         "System\\GameConfigStore",
         "GameDVR_Enabled",
         reg_data("REG_DWORD", 0)},
    };
    return commands;
}

TEST_F(EveryUserCliTest, each_per_user_command_reaches_every_profile) {
    for (const PerUserCommand& command : per_user_commands()) {
        SCOPED_TRACE(command.label);
        const auto seed = family_pc_where([](json&) {});
        const CliRun ran = cli(with(with(seed, command.args), {"--all-users"}));
        ASSERT_EQ(ran.exit_code, 0) << ran.result.dump(2);
        for (const std::string& sid : kEveryProfile)
            EXPECT_EQ(hive_value(sid, command.key, command.name), command.written) << sid;
        EXPECT_EQ(ran.result["profiles"].size(), 4u);
    }
}

TEST_F(EveryUserCliTest, as_system_without_all_users_a_per_user_command_changes_nothing) {
    for (const PerUserCommand& command : per_user_commands()) {
        SCOPED_TRACE(command.label);
        const auto seed = family_pc_where([](json&) {});
        ASSERT_EQ(cli(with(seed, {"journal", "list"})).exit_code, 0);
        const json before = machine_now();
        const CliRun ran = cli(with({"--as-system"}, command.args));
        EXPECT_EQ(ran.exit_code, 1);
        EXPECT_EQ(ran.result["error"], kNoOwnProfile);
        EXPECT_EQ(machine_now(), before);
        EXPECT_EQ(cli({"--as-system", "journal", "list"}).result["runs"].size(), 0u);
    }
}

TEST_F(EveryUserCliTest, as_system_a_run_of_machine_wide_steps_only_goes_ahead) {
    seed_family_pc();
    const CliRun ran =
        cli({"--as-system", "optimize", "--foreground-cpu", "--win32-priority", "40"});
    EXPECT_EQ(ran.exit_code, 0) << ran.result.dump(2);
    EXPECT_EQ(member_ignoring_case(
                  member_ignoring_case(state()["registry"],
                                       "HKLM\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl"),
                  "Win32PrioritySeparation"),
              reg_data("REG_DWORD", 40));
}

TEST_F(EveryUserCliTest, as_system_with_all_users_reaches_the_users_and_not_systems_own_hive) {
    seed_family_pc();
    const CliRun ran = cli({"--as-system", "optimize", "--disable-telemetry", "--all-users"});
    ASSERT_EQ(ran.exit_code, 0) << ran.result.dump(2);
    for (const std::string& sid : kEveryProfile)
        EXPECT_EQ(hive_value(sid, kSiufRules, "NumberOfSIUFInPeriod"), reg_data("REG_DWORD", 0))
            << sid;
    const json st = state();
    for (const auto& [path, values] : st["registry"].items())
        EXPECT_FALSE(folded_name(path).starts_with("hku\\s-1-5-18\\")) << path;
    // SYSTEM keeps its own journal; the run is in it.
    EXPECT_EQ(cli({"--as-system", "journal", "list"}).result["runs"].size(), 1u);
}

// A restore for every user puts back each profile's own earlier value, not the running
// account's nor the catalogue's default.
TEST_F(EveryUserCliTest, latency_restore_for_every_user_puts_back_each_profiles_own_value) {
    const auto seed = family_pc_where([](json& pc) {
        pc["users"][1]["registry"]["Control Panel\\Mouse"]["MouseSpeed"]["data"] = "2";
    });
    ASSERT_EQ(cli(with(seed, {"latency", "apply", "mouse_accel", "--all-users"})).exit_code, 0);
    EXPECT_EQ(hive_value(kLiSid, "Control Panel\\Mouse", "MouseSpeed"), reg_data("REG_SZ", "0"));

    const CliRun restored = cli({"latency", "restore", "mouse_accel", "--all-users"});
    ASSERT_EQ(restored.exit_code, 0) << restored.result.dump(2);
    EXPECT_EQ(hive_value(kLiSid, "Control Panel\\Mouse", "MouseSpeed"), reg_data("REG_SZ", "2"));
    EXPECT_EQ(hive_value(kWangSid, "Control Panel\\Mouse", "MouseSpeed"), reg_data("REG_SZ", "1"));
}

TEST_F(EveryUserCliTest, drift_for_every_user_sees_a_change_in_a_hive_that_is_not_loaded) {
    seed_family_pc();
    ASSERT_EQ(cli({"optimize", "--disable-telemetry", "--all-users"}).exit_code, 0);
    // Someone changes 小明's setting while his hive is not loaded.
    json changed = state();
    for (json& user : changed["users"]) {
        if (user.value("sid", "") != kMingSid)
            continue;
        for (auto& [key, values] : user["registry"].items()) {
            if (folded_name(key) == folded_name(kSiufRules))
                values["NumberOfSIUFInPeriod"]["data"] = 5;
        }
    }
    std::ofstream(state_file()) << changed.dump(2);

    const CliRun loaded_only = cli({"drift"});
    ASSERT_EQ(loaded_only.exit_code, 0) << loaded_only.result.dump(2);
    EXPECT_TRUE(loaded_only.result["drifted"].empty()) << loaded_only.result.dump(2);
    EXPECT_NE(loaded_only.result["notes"].dump().find("小明"), std::string::npos);

    const CliRun every_user = cli({"drift", "--all-users"});
    ASSERT_EQ(every_user.exit_code, 0) << every_user.result.dump(2);
    ASSERT_EQ(every_user.result["drifted"].size(), 1u) << every_user.result.dump(2);
    const json& item = every_user.result["drifted"][0];
    EXPECT_NE(item["target"].get<std::string>().find(kMingSid), std::string::npos);
    EXPECT_EQ(item["name"], "NumberOfSIUFInPeriod");
    EXPECT_EQ(item["live"], reg_data("REG_DWORD", 5));
    EXPECT_FALSE(user_entry(kMingSid).contains("mounted_at"));
}

// What the task of 保持优化 runs, as SYSTEM: the kept selection's drift in every user's hive, put
// back as one run, and nothing to do once it holds. Without --all-users SYSTEM may not re-apply
// per-user values.
TEST_F(EveryUserCliTest, the_kept_selection_task_puts_back_every_users_values_as_system) {
    seed_family_pc();
    const fs::path selection = write_file(
        "selection.json",
        R"({"format": "pellucor-selection", "version": 1, "optimize": {"flags": ["disable_telemetry"]}})");
    const std::vector<std::string> task = {"--as-system", "drift", "--reapply", "--selection",
                                           selection.string()};
    const CliRun refused = cli(task);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.result["journal_run"], nullptr);

    const CliRun ran = cli(with(task, {"--all-users"}));
    ASSERT_EQ(ran.exit_code, 0) << ran.result.dump(2);
    EXPECT_FALSE(ran.result["journal_run"].is_null());
    for (const std::string& sid : kEveryProfile)
        EXPECT_EQ(hive_value(sid, kSiufRules, "NumberOfSIUFInPeriod"), reg_data("REG_DWORD", 0))
            << sid;
    const CliRun idle = cli(with(task, {"--all-users"}));
    EXPECT_TRUE(idle.result["drifted"].empty()) << idle.result.dump(2);
    EXPECT_TRUE(idle.result["journal_run"].is_null());
}

// The detection of a management tool run as SYSTEM: with --all-users, every user's hive is part
// of the verdict; without, a selection with per-user values gets none.
TEST_F(EveryUserCliTest, check_for_every_user_judges_each_profiles_hive) {
    seed_family_pc();
    const fs::path selection = write_file(
        "selection.json",
        R"({"format": "pellucor-selection", "version": 1, "optimize": {"flags": ["disable_telemetry"]}})");
    const std::vector<std::string> check = {"--as-system", "check", "--selection",
                                            selection.string()};
    const CliRun unknown = cli(check);
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_EQ(unknown.result["headline"], std::string("无法核对：") + kNoOwnProfile);

    const CliRun before = cli(with(check, {"--all-users"}));
    EXPECT_EQ(before.exit_code, 1) << before.result.dump(2);
    const std::string differences = before.result["differences"].dump();
    EXPECT_NE(differences.find(std::string("HKU\\\\Pellucor_") + kMingSid), std::string::npos);
    EXPECT_NE(differences.find("HKU\\\\Pellucor_Default"), std::string::npos);

    ASSERT_EQ(cli({"--as-system", "optimize", "--selection", selection.string(), "--all-users"})
                  .exit_code,
              0);
    const CliRun after = cli(with(check, {"--all-users"}));
    EXPECT_EQ(after.exit_code, 0) << after.result.dump(2);
    EXPECT_EQ(after.result["profiles"].size(), 4u);
}

// A run killed while a profile's hive is loaded leaves it loaded; whatever command comes next
// unloads it first and says so.
TEST_F(EveryUserCliTest, a_hive_left_loaded_by_a_killed_run_is_unloaded_by_the_next_command) {
    // The only profile's pass asks the service manager, which takes a minute to answer.
    const fs::path slow = write_file("slow.json", std::string(R"({"admin": true,
        "users": [{"name": "小明", "sid": ")") + kMingSid +
                                                      R"(", "profile": "C:\\Users\\小明",
                   "registry": {"Control Panel\\Mouse":
                                {"MouseSpeed": {"type": "REG_SZ", "data": "1"}}}}],
        "commands": {"sc qc DiagTrack": {"delay_ms": 60000}}})");
    ASSERT_EQ(cli({"--profile", slow.string(), "journal", "list"}).exit_code, 0);
    const json before = machine_now();

    ASSERT_TRUE(kill_cli_when({"optimize", "--disable-telemetry", "--all-users"},
                              [&] { return user_entry(kMingSid).contains("mounted_at"); }));
    ASSERT_EQ(user_entry(kMingSid).value("mounted_at", ""), std::string("Pellucor_") + kMingSid);

    const CliRun next = cli({"journal", "list"});
    EXPECT_EQ(next.exit_code, 0) << next.result.dump(2);
    EXPECT_FALSE(user_entry(kMingSid).contains("mounted_at"));
    EXPECT_EQ(hive_value(kMingSid, "Control Panel\\Mouse", "MouseSpeed"), reg_data("REG_SZ", "1"));
    const std::string notes = next.result["notes"].dump();
    EXPECT_NE(
        notes.find(std::string("已卸载上次中断的运行留下的配置单元 HKU\\\\Pellucor_") + kMingSid),
        std::string::npos)
        << notes;
    EXPECT_EQ(cli({"journal", "list"}).result["notes"].dump().find("Pellucor_"), std::string::npos);
}

// A profile's line says what its pass did: what a preview would write, what a run wrote, or that
// nothing needed changing.
TEST_F(EveryUserCliTest, each_profiles_line_says_what_was_written_or_would_be) {
    seed_family_pc();
    struct Case {
        const char* label;
        bool preview;
        const char* message;  // the start of each profile's line
    };
    const Case cases[] = {
        {"a preview before the run", true, "将写入 "},
        {"the run", false, "已写入 "},
        {"the same run again", false, "无需修改"},
        {"a preview after the run", true, "无需修改"},
    };
    for (const Case& step : cases) {
        SCOPED_TRACE(step.label);
        std::vector<std::string> args = {"optimize", "--disable-telemetry", "--all-users"};
        if (step.preview)
            args.push_back("--preview");
        const CliRun ran = cli(args);
        ASSERT_EQ(ran.exit_code, 0) << ran.result.dump(2);
        ASSERT_EQ(ran.result["profiles"].size(), 4u);
        for (const json& line : ran.result["profiles"]) {
            const std::string message = line["message"];
            EXPECT_TRUE(message.starts_with(step.message)) << line.dump();
            EXPECT_EQ(line["written"] == 0, std::string(step.message) == "无需修改") << line.dump();
        }
    }
}

// HKCU\Software\Classes of a profile is its UsrClass.dat: HKU\<SID>_Classes for a user who is
// logged on, else that file loaded for the pass; never the Software\Classes of its NTUSER.DAT.
constexpr const char* kClassicMenuKey =
    "CLSID\\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}\\InprocServer32";

TEST_F(EveryUserCliTest, per_user_classes_land_in_each_profiles_classes_hive_and_undo_finds_them) {
    seed_family_pc();
    const json before = machine_now();
    const CliRun ran = cli({"prefs", "apply", "classic_context_menu", "on", "--all-users"});
    ASSERT_EQ(ran.exit_code, 0) << ran.result.dump(2);
    for (const json& line : ran.result["profiles"])
        EXPECT_EQ(line["message"], "已写入 1 项") << line.dump();
    for (const char* sid : {kMingSid, kDefaultProfile}) {
        SCOPED_TRACE(sid);
        const json user = user_entry(sid);
        EXPECT_FALSE(
            member_ignoring_case(user.value("classes_registry", json::object()), kClassicMenuKey)
                .is_null())
            << user.dump();
        EXPECT_TRUE(member_ignoring_case(user["registry"],
                                         std::string("Software\\Classes\\") + kClassicMenuKey)
                        .is_null());
        EXPECT_FALSE(user.contains("classes_mounted_at"));
    }
    EXPECT_FALSE(
        hive_value(kLiSid, std::string("Software\\Classes\\") + kClassicMenuKey, "").is_null());

    const std::string run_id = cli({"journal", "list"}).result["runs"][0]["id"];
    const std::string targets = cli({"journal", "show", run_id}).result.dump();
    for (const std::string& hive :
         {std::string("HKU\\\\") + kLiSid + "_Classes\\\\CLSID",
          std::string("HKU\\\\Pellucor_") + kMingSid + "_Classes\\\\CLSID",
          std::string("HKU\\\\Pellucor_Default_Classes\\\\CLSID")})
        EXPECT_NE(targets.find(hive), std::string::npos) << hive;

    const CliRun undone = cli({"undo", run_id});
    EXPECT_EQ(undone.exit_code, 0) << undone.result.dump(2);
    // The shell was restarted for the menu: the processes are new, the rest as it was.
    json after = machine_now();
    after.erase("processes");
    json was = before;
    was.erase("processes");
    EXPECT_EQ(after, was);
}

TEST_F(EveryUserCliTest, classes_whose_hive_cannot_be_loaded_are_left_with_a_note) {
    const auto seed = family_pc_where([](json& pc) { pc["users"][2]["classes_hive"] = "damaged"; });
    const CliRun ran =
        cli(with(seed, {"prefs", "apply", "classic_context_menu", "on", "--all-users"}));
    ASSERT_EQ(ran.exit_code, 0) << ran.result.dump(2);
    const json& ming = ran.result["profiles"][2];
    EXPECT_TRUE(ming["ok"]);
    const std::string message = ming["message"];
    // Nothing else in his hive was to change: the line does not claim there was nothing to do.
    EXPECT_TRUE(
        message.starts_with("未写入任何项；HKCU\\Software\\Classes 下的设置已跳过（无法加载 "
                            "C:\\Users\\小明\\AppData\\Local\\Microsoft\\Windows\\UsrClass."
                            "dat：[WinError 1009]"))
        << message;
    const json user = user_entry(kMingSid);
    EXPECT_FALSE(user.contains("classes_registry")) << user.dump();
    EXPECT_EQ(user["registry"].dump().find("CLSID"), std::string::npos) << user.dump();
}

}  // namespace
}  // namespace pellucor::cli
