// The change journal from the command line on the admin sandbox: an undo leaves the machine as
// it was before the run, a preview changes nothing and plans exactly the registry changes the
// real run then makes, drift finds a value deleted behind the program's back and re-apply
// writes it again; selections travel in a file.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <regex>
#include <thread>

#include "cli/cli_fixture.h"
#include "core/tweaks/optimize_run.h"

namespace pellucor::cli {
namespace {

class JournalCliTest : public CliTest {
protected:
    // Every file of the machine folder with its bytes. The sandbox's own log of the commands it
    // ran (queries included) and its lock file are left out: they describe the simulator, not
    // the simulated PC; so are the change journal's own folder and the key it seals runs with.
    std::map<std::string, std::string> machine_files() {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root_ / "machine")) {
            if (!entry.is_regular_file() || entry.path().filename() == "machine.lock" ||
                entry.path().filename() == "journal.key" ||
                entry.path().parent_path().filename() == "journal")
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), {});
            if (entry.path().filename() == "machine.json") {
                json state = json::parse(bytes);
                state.erase("journal");
                bytes = state.dump();
            }
            files[fs::relative(entry.path(), root_ / "machine").string()] = bytes;
        }
        return files;
    }

    static std::vector<std::string> all_runner_flags() {
        std::vector<std::string> flags;
        for (const OptimizeStep& step : OPTIMIZE_STEPS) {
            std::string flag = "--" + std::string(step.flag);
            std::replace(flag.begin(), flag.end(), '_', '-');
            flags.push_back(flag);
        }
        return flags;
    }

    // The changes of a plan or a run, as comparable lines; `kinds` picks them by kind.
    static std::vector<std::string> changes_of(const json& changes,
                                               const std::vector<std::string>& kinds) {
        std::vector<std::string> lines;
        for (const json& change : changes) {
            const std::string kind = change["kind"];
            if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
                continue;
            lines.push_back(kind + " " + change["target"].get<std::string>() + " " +
                            change.value("name", "") + " " + change.value("before", json()).dump() +
                            " -> " + change.value("after", json()).dump());
        }
        return lines;
    }

    // The bytes of the first file below the machine folder that is named `name` and whose path
    // holds `inside`, and its path.
    std::pair<fs::path, std::string> machine_file(const std::string& name,
                                                  const std::string& inside = "") {
        for (const auto& entry : fs::recursive_directory_iterator(root_ / "machine")) {
            if (!entry.is_regular_file() || entry.path().filename().string() != name ||
                entry.path().string().find(inside) == std::string::npos)
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            return {entry.path(), std::string((std::istreambuf_iterator<char>(in)), {})};
        }
        return {};
    }

    // The text of every run log of the journal.
    std::string journal_logs() {
        std::string text;
        for (const auto& entry : fs::recursive_directory_iterator(root_ / "machine")) {
            if (entry.path().extension() != ".jsonl")
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            text += std::string((std::istreambuf_iterator<char>(in)), {});
        }
        return text;
    }

    // What a read-only call answers on the sandbox.
    std::string probe(const std::vector<std::string>& args) {
        const CliRun ran = cli(args);
        EXPECT_EQ(ran.exit_code, 0) << ran.result.dump(2);
        return ran.result.dump();
    }
};

TEST_F(JournalCliTest, undo_of_a_run_leaves_the_machine_exactly_as_before) {
    ASSERT_EQ(cli({"journal", "list"}).exit_code, 0);  // seeds the machine
    const auto before = machine_files();

    const CliRun ran = cli({"optimize", "--disable-telemetry", "--ux-disable-visual"});
    ASSERT_EQ(ran.exit_code, 0) << ran.result.dump(2);
    const std::string id = ran.result["journal_run"];
    EXPECT_FALSE(machine_files() == before);

    const CliRun listed = cli({"journal", "list"});
    ASSERT_EQ(listed.result["runs"].size(), 1u);
    EXPECT_EQ(listed.result["runs"][0]["id"], id);
    EXPECT_EQ(listed.result["runs"][0]["origin"], "optimize");

    const CliRun undone = cli({"undo", id});
    EXPECT_EQ(undone.exit_code, 0) << undone.result.dump(2);
    for (const json& line : undone.result["results"])
        EXPECT_EQ(line["outcome"], "restored") << line.dump();
    EXPECT_TRUE(machine_files() == before);
    // The undo is a run of its own.
    EXPECT_EQ(cli({"journal", "list"}).result["runs"].size(), 2u);
}

TEST_F(JournalCliTest, preview_of_every_step_changes_nothing_and_plans_what_the_run_does) {
    ASSERT_EQ(cli({"journal", "list"}).exit_code, 0);
    const auto before = machine_files();
    std::vector<std::string> args = {"optimize"};
    const std::vector<std::string> flags = all_runner_flags();
    ASSERT_EQ(flags.size(), 69u);
    args.insert(args.end(), flags.begin(), flags.end());

    std::vector<std::string> preview_args = args;
    preview_args.push_back("--preview");
    const CliRun previewed = cli(preview_args);
    EXPECT_TRUE(machine_files() == before);
    EXPECT_TRUE(cli({"journal", "list"}).result["runs"].empty());
    const json plan = previewed.result["preview"];
    EXPECT_FALSE(plan["commands"].empty());

    const CliRun ran = cli(args);
    const CliRun shown = cli({"journal", "show", ran.result["journal_run"]});
    // Every kind the run journals, the commands that cannot be undone included, and each one
    // the preview plans: a service the machine lacks or refuses is neither.
    for (const std::vector<std::string>& kinds :
         std::vector<std::vector<std::string>>{{"registry_value", "registry_key"},
                                               {"service", "service_running"},
                                               {"task"},
                                               {"power_scheme", "power_setting", "hibernation"},
                                               {"feature"},
                                               {"file", "command"}}) {
        SCOPED_TRACE(kinds.front());
        const auto planned = changes_of(plan["changes"], kinds);
        EXPECT_FALSE(planned.empty());
        EXPECT_EQ(planned, changes_of(shown.result["changes"], kinds));
    }
}

// The guard's backup is not made in a preview: its lines say what the run will do, none of them
// a failure, and the plan lists the commands it will run.
TEST_F(JournalCliTest, a_guarded_preview_says_what_the_backup_will_do) {
    ASSERT_EQ(cli({"journal", "list"}).exit_code, 0);
    const auto before = machine_files();
    const CliRun previewed =
        cli({"optimize", "--guard", "--preview", "--ws-disable-windows-update"});
    EXPECT_EQ(previewed.exit_code, 0) << previewed.result.dump(2);
    EXPECT_TRUE(machine_files() == before);
    EXPECT_EQ(previewed.result["errors"], json::array());
    EXPECT_EQ(previewed.err.find("✗"), std::string::npos) << previewed.err;
    const json& messages = previewed.result["messages"];
    ASSERT_EQ(messages.size(), 3u) << messages.dump(1);
    EXPECT_EQ(messages[0], "将创建系统还原点：Pellucor-高危优化前");
    EXPECT_TRUE(std::regex_match(
        messages[1].get<std::string>(),
        std::regex(R"(将导出注册表备份（7 个分支）到 C:\\Users\\[^\\]+\\AppData\\Local\\)"
                   R"(Pellucor\\restore_backups 下以运行时间命名的文件夹)")))
        << messages[1];
    EXPECT_TRUE(
        std::regex_search(messages[2].get<std::string>(), std::regex("计划任务处理约 [0-9]+ 项；")))
        << messages[2];
    const std::string commands = previewed.result["preview"]["commands"].dump();
    EXPECT_NE(commands.find("Checkpoint-Computer"), std::string::npos);
    EXPECT_NE(commands.find("reg export HKLM\\\\SOFTWARE\\\\Microsoft\\\\WindowsUpdate"),
              std::string::npos)
        << commands;
}

TEST_F(JournalCliTest, undo_puts_back_power_settings_hibernation_and_features) {
    constexpr const char* kPlan = "7c4e2f91-3b8a-4d6e-9f12-8a3c5d7e9b01";  // the Intel studio plan
    constexpr const char* kSub = "54533251-82be-4824-96c1-47b60b740d00";
    constexpr const char* kMinState = "893dee8e-2bef-4690-94cd-1dcd666452a7";
    struct Case {
        const char* flag;
        std::vector<std::vector<std::string>> setup;
        std::vector<std::string> probe;
    };
    const std::vector<Case> cases = {
        {"--power-install-varno-intel",
         {{"optimize", "--power-install-varno-intel"},
          {"exec", "powercfg", "/setacvalueindex", kPlan, kSub, kMinState, "42"}},
         {"exec", "powercfg", "/q", kPlan, kSub, kMinState}},
        {"--power-disable-hibernate",
         {},
         {"reg-query", "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Power", "HibernateEnabled"}},
        {"--ws-disable-fax",
         {},
         {"exec", "dism", "/online", "/get-featureinfo", "/featurename:FaxServicesClientPackage"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        TearDown();
        SetUp();
        ASSERT_EQ(cli({"journal", "list"}).exit_code, 0);
        for (const auto& step : c.setup)
            ASSERT_EQ(cli(step).exit_code, 0) << cli(step).result.dump(2);
        const std::string before = probe(c.probe);

        const CliRun ran = cli({"optimize", c.flag});
        ASSERT_EQ(ran.exit_code, 0) << ran.result.dump(2);
        EXPECT_NE(probe(c.probe), before);

        const CliRun undone = cli({"undo", ran.result["journal_run"]});
        std::size_t restored = 0;
        for (const json& line : undone.result["results"]) {
            EXPECT_NE(line["outcome"], "failed") << line.dump();
            restored += line["outcome"] == "restored";
        }
        EXPECT_GT(restored, 0u);
        EXPECT_EQ(probe(c.probe), before);
    }
}

TEST_F(JournalCliTest, drift_lists_a_deleted_value_and_reapply_writes_it_back) {
    const CliRun ran = cli({"optimize", "--disable-telemetry"});
    ASSERT_EQ(ran.exit_code, 0);
    EXPECT_TRUE(cli({"drift"}).result["drifted"].empty());

    const std::string key = "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection";
    ASSERT_EQ(cli({"reg-delete", key, "AllowTelemetry"}).exit_code, 0);
    const CliRun drift = cli({"drift"});
    ASSERT_EQ(drift.result["drifted"].size(), 1u) << drift.result.dump(2);
    EXPECT_EQ(drift.result["drifted"][0]["target"], key);
    EXPECT_EQ(drift.result["drifted"][0]["name"], "AllowTelemetry");
    EXPECT_TRUE(drift.result["drifted"][0]["live"].is_null());

    const CliRun again = cli({"drift", "--reapply"});
    EXPECT_EQ(again.exit_code, 0) << again.result.dump(2);
    EXPECT_EQ(cli({"reg-query", key, "AllowTelemetry"}).exit_code, 0);
    EXPECT_TRUE(cli({"drift"}).result["drifted"].empty());
}

TEST_F(JournalCliTest, undo_leaves_a_value_changed_since_unless_forced) {
    const CliRun ran = cli({"optimize", "--ux-disable-visual"});
    const std::string id = ran.result["journal_run"];
    const std::string key = "HKCU\\Software\\Microsoft\\Windows\\DWM";
    ASSERT_EQ(cli({"reg-write", key, "EnableAeroPeek", "5"}).exit_code, 0);

    const CliRun kept = cli({"undo", id});
    EXPECT_EQ(kept.exit_code, 1);
    bool reported = false;
    for (const json& line : kept.result["results"]) {
        if (line.value("name", "") == "EnableAeroPeek") {
            EXPECT_EQ(line["outcome"], "changed_since");
            reported = true;
        }
    }
    EXPECT_TRUE(reported);
    EXPECT_EQ(
        cli({"reg-query", key, "EnableAeroPeek"}).result.dump().find("5") != std::string::npos,
        true);

    EXPECT_EQ(cli({"undo", id, "--force"}).exit_code, 0);
    EXPECT_EQ(cli({"reg-query", key, "EnableAeroPeek"}).exit_code, 1);
}

TEST_F(JournalCliTest, a_saved_selection_runs_the_same_set) {
    const fs::path file = root_ / "selection.json";
    const CliRun first = cli({"optimize", "--disable-telemetry", "--ux-disable-visual",
                              "--save-selection", file.string(), "--preview"});
    ASSERT_TRUE(fs::exists(file));
    const CliRun second = cli({"optimize", "--selection", file.string(), "--preview"});
    EXPECT_EQ(first.result["preview"], second.result["preview"]);

    const fs::path broken = write_file("broken.json", R"({"format": "pellucor-selection",
        "version": 1, "optimize": {"flags": ["format_disk"]}})");
    const CliRun refused = cli({"optimize", "--selection", broken.string()});
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.result["error"].get<std::string>().find("format_disk"), std::string::npos);
}

// A selection of all three parts, as a user would carry it to another PC.
constexpr const char* kFullSelection = R"({"format": "pellucor-selection", "version": 1,
    "optimize": {"flags": ["disable_telemetry", "ux_disable_visual"]},
    "latency": ["mmcss_resp", "dynamic_tick", "nagle"],
    "settings": {"show_file_extensions": true, "dark_mode": true, "game_mode": false}})";

TEST_F(JournalCliTest, a_selection_applies_runner_latency_and_settings_as_one_run) {
    const fs::path file = write_file("full.json", kFullSelection);
    const auto run_on = [&](const fs::path& folder, std::vector<std::string> args) {
        args.insert(args.begin(), {"--sandbox", folder.string(), "--profile", "default",
                                   "--settings", (root_ / "pellucor.ini").string()});
        return cli(args, false);
    };
    // The machine's own state, without the simulator's log.
    const auto state_of = [](const fs::path& folder) {
        std::ifstream in(folder / "machine.json");
        json state = json::parse(in);
        return json{{"registry", state["registry"]},
                    {"services", state["services"]},
                    {"tasks", state["tasks"]},
                    {"boot", state["boot"]}};
    };

    const fs::path by_file = root_ / "by-file";
    const CliRun previewed =
        run_on(by_file, {"optimize", "--selection", file.string(), "--preview"});
    ASSERT_EQ(previewed.exit_code, 0) << previewed.err;
    const json untouched = state_of(by_file);
    const CliRun applied = run_on(by_file, {"optimize", "--selection", file.string()});
    ASSERT_EQ(applied.exit_code, 0) << applied.result.dump(2) << applied.err;
    ASSERT_TRUE(applied.result["journal_run"].is_string());

    const fs::path by_flags = root_ / "by-flags";
    ASSERT_EQ(
        run_on(by_flags, {"optimize", "--disable-telemetry", "--ux-disable-visual"}).exit_code, 0);
    ASSERT_EQ(
        run_on(by_flags, {"latency", "apply", "mmcss_resp", "dynamic_tick", "nagle"}).exit_code, 0);
    ASSERT_EQ(run_on(by_flags, {"prefs", "apply", "dark_mode", "on"}).exit_code, 0);
    ASSERT_EQ(run_on(by_flags, {"game", "apply", "game_mode", "off"}).exit_code, 0);
    ASSERT_EQ(run_on(by_flags, {"prefs", "apply", "show_file_extensions", "on"}).exit_code, 0);
    EXPECT_EQ(state_of(by_file), state_of(by_flags));
    EXPECT_NE(state_of(by_file), untouched);

    // One run holds all three parts, and the preview planned exactly its registry changes.
    const json runs = run_on(by_file, {"journal", "list"}).result["runs"];
    ASSERT_EQ(runs.size(), 1u);
    const json shown =
        run_on(by_file, {"journal", "show", applied.result["journal_run"].get<std::string>()})
            .result;
    const std::vector<std::string> registry_kinds{"registry_value", "registry_key"};
    const auto recorded = changes_of(shown["changes"], registry_kinds);
    EXPECT_EQ(changes_of(previewed.result["preview"]["changes"], registry_kinds), recorded);
    const auto holds = [&](const std::string& text) {
        return std::any_of(recorded.begin(), recorded.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    };
    EXPECT_TRUE(holds("AllowTelemetry"));        // runner
    EXPECT_TRUE(holds("SystemResponsiveness"));  // latency
    EXPECT_TRUE(holds("HideFileExt"));           // preferences
    EXPECT_TRUE(holds("AutoGameModeEnabled"));   // game settings
    EXPECT_EQ(shown["selection"]["settings"]["dark_mode"], true);
}

TEST_F(JournalCliTest, applying_a_selection_twice_changes_nothing_the_second_time) {
    const fs::path file = write_file("full.json", kFullSelection);
    const CliRun first = cli({"optimize", "--selection", file.string()});
    ASSERT_EQ(first.exit_code, 0) << first.result.dump(2) << first.err;
    EXPECT_GT(first.result["changed"].get<int>(), 0);
    ASSERT_TRUE(first.result["journal_run"].is_string());
    const auto applied = machine_files();

    const CliRun second = cli({"optimize", "--selection", file.string()});
    EXPECT_EQ(second.exit_code, 0) << second.result.dump(2) << second.err;
    EXPECT_EQ(second.result["changed"], 0) << second.result.dump(2);
    EXPECT_TRUE(second.result["journal_run"].is_null()) << second.result.dump(2);
    EXPECT_EQ(cli({"journal", "list"}).result["runs"].size(), 1u);
    EXPECT_TRUE(machine_files() == applied);
    EXPECT_TRUE(cli({"optimize", "--selection", file.string(), "--preview"})
                    .result["preview"]["changes"]
                    .empty());
}

TEST_F(JournalCliTest, check_answers_whether_the_machine_holds_a_selection) {
    // Calls name the selection files by these words; each case writes them into its own folder.
    const std::map<std::string, std::string> files = {
        {"telemetry.json", R"({"format": "pellucor-selection", "version": 1,
                               "optimize": {"flags": ["disable_telemetry"]}})"},
        {"full.json", kFullSelection},
        {"other.json", R"({"flags": []})"},
    };
    const std::string telemetry = "telemetry.json";
    const std::string full = "full.json";
    const std::string not_a_selection = "other.json";
    const std::string missing = "missing.json";
    const auto in_folder = [&](std::vector<std::string> call) {
        for (std::string& arg : call) {
            if (arg.ends_with(".json"))
                arg = (root_ / arg).string();
        }
        return call;
    };
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> before;  // calls that set the machine up
        std::vector<std::string> check;
        int exit_code;
        std::string headline;  // the start of the verdict line
        std::string differs;   // a target the differences name, if any
    };
    const std::vector<Case> cases = {
        {"a fresh machine differs",
         {},
         {"check", "--selection", telemetry},
         1,
         "不符合：",
         "AllowTelemetry"},
        {"applied, it holds",
         {{"optimize", "--selection", telemetry}},
         {"check", "--selection", telemetry},
         0,
         "符合：所选的 1 项优化均已生效",
         ""},
        {"all three parts applied",
         {{"optimize", "--selection", full}},
         {"check", "--selection", full},
         0,
         "符合：所选的 8 项优化均已生效",
         ""},
        {"a value changed behind the program's back",
         {{"optimize", "--selection", telemetry},
          {"reg-write", "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection",
           "AllowTelemetry", "3"}},
         {"check", "--selection", telemetry},
         1,
         "不符合：1 项与所选设置不同",
         "AllowTelemetry"},
        {"a standard user cannot apply it",
         {},
         {"--standard-user", "check", "--selection", telemetry},
         1,
         "不符合：",
         ""},
        {"a missing file",
         {},
         {"check", "--selection", missing},
         2,
         "无法核对：无法读取选择文件",
         ""},
        {"not a selection file",
         {},
         {"check", "--selection", not_a_selection},
         2,
         "无法核对：不是 Pellucor 的选择文件",
         ""},
        {"nothing selected", {}, {"check"}, 2, "无法核对：check 需要 --selection 文件", ""},
        {"an option only optimize takes",
         {},
         {"check", "--selection", telemetry, "--preview"},
         2,
         "无法核对：",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        for (const auto& [name, text] : files)
            write_file(name, text);
        ASSERT_EQ(cli({"journal", "list"}).exit_code, 0);
        for (const auto& call : c.before)
            ASSERT_EQ(cli(in_folder(call)).exit_code, 0) << cli(in_folder(call)).result.dump(2);
        const auto before = machine_files();
        const auto runs = cli({"journal", "list"}).result["runs"].size();

        const CliRun checked = cli(in_folder(c.check));
        EXPECT_EQ(checked.exit_code, c.exit_code) << checked.result.dump(2);
        EXPECT_TRUE(checked.headline.starts_with(c.headline)) << checked.headline;
        EXPECT_EQ(checked.result["headline"], checked.headline);
        EXPECT_EQ(checked.result["ok"], c.exit_code == 0);
        if (c.exit_code == 2) {
            EXPECT_TRUE(checked.result["error"].is_string()) << checked.result.dump(2);
        } else {
            EXPECT_EQ(checked.result["compliant"], c.exit_code == 0);
        }
        if (!c.differs.empty()) {
            EXPECT_NE(checked.result["differences"].dump().find(c.differs), std::string::npos)
                << checked.result.dump(2);
        }
        EXPECT_TRUE(machine_files() == before);
        EXPECT_EQ(cli({"journal", "list"}).result["runs"].size(), runs);
    }
}

TEST_F(JournalCliTest, a_selection_with_an_unknown_part_applies_nothing) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("latency": ["warp_drive"])", "未知的延迟优化项: warp_drive"},
        {R"("settings": {"no_such_setting": true})", "未知的设置项: no_such_setting"},
        // A dropdown has no on/off state.
        {R"("settings": {"taskbar_alignment": true})", "未知的设置项: taskbar_alignment"},
        {R"("settings": {"dark_mode": "yes"})", "不是 true 或 false"},
    };
    ASSERT_EQ(cli({"journal", "list"}).exit_code, 0);
    const auto before = machine_files();
    for (const auto& [part, error] : cases) {
        const fs::path file =
            write_file("bad.json", R"({"format": "pellucor-selection", "version": 1, "optimize": )"
                                   R"({"flags": ["disable_telemetry"]}, )" +
                                       part + "}");
        const CliRun refused = cli({"optimize", "--selection", file.string()});
        EXPECT_EQ(refused.exit_code, 2) << part;
        EXPECT_NE(refused.result["error"].get<std::string>().find(error), std::string::npos)
            << refused.result.dump();
        EXPECT_TRUE(machine_files() == before) << part;
    }
}

TEST_F(JournalCliTest, latency_preview_plans_a_boot_element_without_setting_it) {
    ASSERT_EQ(cli({"journal", "list"}).exit_code, 0);
    const auto before = machine_files();
    const CliRun previewed = cli({"latency", "apply", "dynamic_tick", "--preview"});
    EXPECT_TRUE(machine_files() == before);
    const json changes = previewed.result["preview"]["changes"];
    ASSERT_EQ(changes.size(), 1u) << previewed.result.dump(2);
    EXPECT_EQ(changes[0]["kind"], "boot_element");
    EXPECT_EQ(changes[0]["target"], "disabledynamictick");

    ASSERT_EQ(cli({"latency", "apply", "dynamic_tick"}).exit_code, 0);
    const json runs = cli({"journal", "list"}).result["runs"];
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["origin"], "latency apply");
}

TEST_F(JournalCliTest, unknown_runs_are_refused) {
    EXPECT_EQ(cli({"journal", "show", "19990101-000000-001"}).exit_code, 1);
    EXPECT_EQ(cli({"undo", "..\\machine"}).exit_code, 1);
    EXPECT_EQ(cli({"undo"}).exit_code, 2);
}

TEST_F(JournalCliTest, a_run_killed_midway_is_unfinished_and_undo_restores_what_it_changed) {
    // The second service's start type takes a minute to change: the run is killed while it waits.
    const fs::path profile = write_file("slow.json", R"({"admin": true,
        "services": {"DiagTrack": {"start": "auto", "running": true},
                     "dmwappushservice": {"start": "demand", "running": false}},
        "commands": {"sc config dmwappushservice": {"delay_ms": 60000}}})");
    ASSERT_EQ(cli({"--profile", profile.string(), "journal", "list"}).exit_code, 0);
    const auto before = machine_files();

    // Killed once the slow change is written ahead, the earlier ones made.
    ASSERT_TRUE(kill_cli_when({"optimize", "--disable-telemetry"}, [&] {
        return journal_logs().find("dmwappushservice") != std::string::npos;
    }));
    ASSERT_NE(journal_logs().find("dmwappushservice"), std::string::npos);
    EXPECT_FALSE(machine_files() == before);

    const json runs = cli({"journal", "list"}).result["runs"];
    ASSERT_EQ(runs.size(), 1u) << runs.dump(2);
    EXPECT_EQ(runs[0]["complete"], false);
    EXPECT_EQ(runs[0]["state"], "未完成");
    const CliRun undone = cli({"undo", runs[0]["id"]});
    EXPECT_EQ(undone.exit_code, 0) << undone.result.dump(2);
    std::size_t restored = 0;
    for (const json& line : undone.result["results"]) {
        restored += line["outcome"] == "restored";
        if (line["target"] == "dmwappushservice") {
            EXPECT_EQ(line["outcome"], "already") << line.dump();
        }
    }
    EXPECT_GT(restored, 0u);
    EXPECT_TRUE(machine_files() == before);
}

TEST_F(JournalCliTest, hosts_lines_added_later_survive_reapply_and_undo) {
    write_file("pellucor.ini",
               "[privacy]\nhosts_block_list_server=http://127.0.0.1:9\n"
               "adobe_telemetry_hosts=a.adobe.io,b.adobe.io\n");
    ASSERT_EQ(cli({"journal", "list"}).exit_code, 0);
    const auto [hosts, original] = machine_file("hosts", "etc");
    ASSERT_FALSE(hosts.empty());
    ASSERT_EQ(cli({"tweak", "disable_adobe_telemetry"}).exit_code, 0);
    const std::string blocked = machine_file("hosts", "etc").second;
    const std::string blocked_line = "0.0.0.0 a.adobe.io\r\n";
    const std::size_t at = blocked.find(blocked_line);
    ASSERT_NE(at, std::string::npos) << blocked;

    // Another program takes a block line out; the user adds a line of their own after the block.
    const std::string mine = "10.0.0.5 nas.local\r\n";
    std::string edited = blocked;
    edited.erase(at, blocked_line.size());
    std::ofstream(hosts, std::ios::binary | std::ios::trunc) << edited + mine;

    const json drifted = cli({"drift"}).result["drifted"];
    ASSERT_EQ(drifted.size(), 1u) << drifted.dump(2);
    EXPECT_EQ(drifted[0]["kind"], "file");
    EXPECT_NE(drifted[0]["lines_added"].dump().find("0.0.0.0 a.adobe.io"), std::string::npos);
    const CliRun again = cli({"drift", "--reapply"});
    EXPECT_EQ(again.exit_code, 0) << again.result.dump(2);
    EXPECT_EQ(machine_file("hosts", "etc").second, blocked + mine);

    const json runs = cli({"journal", "list"}).result["runs"];
    const CliRun undone = cli({"undo", runs[runs.size() - 1]["id"]});
    EXPECT_EQ(undone.exit_code, 0) << undone.result.dump(2);
    EXPECT_EQ(machine_file("hosts", "etc").second, original + mine);
}

TEST_F(JournalCliTest, a_run_whose_journal_cannot_be_written_changes_nothing) {
    const std::vector<std::vector<std::string>> runs = {
        {"optimize", "--disable-telemetry"},
        {"tweak", "disable_telemetry"},
        {"latency", "apply", "dynamic_tick", "mouse_accel"},
        {"prefs", "apply", "dark_mode", "on"},
    };
    ASSERT_EQ(cli({"journal", "list"}).exit_code, 0);
    // A file stands where the journal folder goes.
    const fs::path folder = root_ / "machine/drives/C/Users/xiaoming/AppData/Local/Pellucor";
    fs::create_directories(folder);
    std::ofstream(folder / "journal") << "not a folder";
    const auto before = machine_files();
    for (const auto& args : runs) {
        const CliRun ran = cli(args);
        EXPECT_EQ(ran.exit_code, 1) << args[0] << ' ' << ran.result.dump(2);
        EXPECT_EQ(ran.result["ok"], false) << args[0];
        EXPECT_TRUE(ran.result.value("error", "").starts_with("无法写入变更记录，未做任何修改："))
            << args[0] << ' ' << ran.result.dump(2);
        EXPECT_TRUE(machine_files() == before) << args[0];
    }
}

// The machine key seals what elevated runs did: taken from a place that others may change, it
// could be one they made, so while its folder or the key itself is open to them no elevated run
// is journaled (and so none is made) and no sealed run is undone.
TEST_F(JournalCliTest, the_machine_key_is_used_only_where_administrators_alone_can_change_it) {
    const CliRun first = cli({"tweak", "disable_telemetry"});
    ASSERT_EQ(first.exit_code, 0) << first.result.dump(2);
    const std::string run_id = cli({"journal", "list"}).result["runs"][0]["id"];
    const fs::path folder =
        root_ / "machine/drives/C/Windows/System32/config/systemprofile/AppData/Local/Pellucor";
    ASSERT_TRUE(fs::exists(folder / "journal.key"));
    const fs::perms folder_mode = fs::status(folder).permissions();
    const fs::perms key_mode = fs::status(folder / "journal.key").permissions();
    for (const fs::path& opened : {folder, folder / "journal.key"}) {
        SCOPED_TRACE(opened.filename().string());
        const fs::perms mode = fs::status(opened).permissions();
        fs::permissions(opened, fs::perms::all);
        const auto before = machine_files();
        const CliRun ran = cli({"prefs", "apply", "dark_mode", "on"});
        EXPECT_EQ(ran.exit_code, 1) << ran.result.dump(2);
        EXPECT_THAT(ran.result.value("error", ""),
                    ::testing::HasSubstr("无法写入变更记录，未做任何修改："));
        EXPECT_THAT(ran.result.value("error", ""),
                    ::testing::HasSubstr("可被管理员以外的账户更改"));
        const CliRun undone = cli({"undo", run_id});
        EXPECT_EQ(undone.exit_code, 1) << undone.result.dump(2);
        EXPECT_TRUE(machine_files() == before);
        fs::permissions(opened, mode);
    }
    EXPECT_EQ(fs::status(folder).permissions(), folder_mode);
    EXPECT_EQ(fs::status(folder / "journal.key").permissions(), key_mode);
    const CliRun undone = cli({"undo", run_id});
    EXPECT_EQ(undone.exit_code, 0) << undone.result.dump(2);
}

// The journal acts only on run files the program wrote: a run planted in its folder, in any of
// the shapes the program reads, or a genuine run edited afterwards, is refused by undo and by
// re-apply, and the value it names never appears; the genuine run as written still undoes.
TEST_F(JournalCliTest, a_planted_or_edited_run_is_refused_and_changes_nothing) {
    const std::string ifeo =
        R"(HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\sethc.exe)";
    const std::string change = R"({"kind":"registry_value","target":")" + ifeo +
                               R"(","name":"Debugger","before":{"type":"REG_SZ","data":"cmd.exe"},)"
                               R"("after":{"type":"REG_SZ","data":"taskmgr.exe"}})";
    const std::string forged_seal = R"(,"seal":")" + std::string(64, '0') + R"("})";
    const auto sealed = [&](std::string line) {
        return line.substr(0, line.size() - 1) + forged_seal;
    };
    const std::string header = R"({"format":"pellucor-journal-run","id":"20261201-120000-001",)"
                               R"("time":"2026-12-01 12:00:00","origin":"optimize","selection":{})";
    const std::vector<std::pair<std::string, std::string>> planted = {
        {"run-20261201-120000-001.jsonl",
         sealed(header + R"(,"version":3,"sequence":90,"sealed_by":"machine"})") + "\n" +
             sealed(R"({"settled":0,"change":)" + change + "}") + "\n" +
             sealed(R"({"complete":true,"changes":1})") + "\n"},
        {"run-20261201-120000-001.jsonl", header + R"(,"version":2})" + "\n" +
                                              R"({"settled":0,"change":)" + change + "}\n" +
                                              R"({"complete":true,"changes":1})" + "\n"},
        {"run-20261201-120000-001.json",
         R"({"id":"20261201-120000-001","time":"2026-12-01 12:00:00","origin":"optimize",)"
         R"("changes":[)" +
             change + "]}"},
    };
    const CliRun genuine = cli({"optimize", "--disable-telemetry"});
    ASSERT_EQ(genuine.exit_code, 0) << genuine.result.dump(2);
    const std::string id = genuine.result["journal_run"];
    const fs::path journal =
        root_ / "machine/drives/C/Users/xiaoming/AppData/Local/Pellucor/journal";
    const fs::path genuine_log = journal / ("run-" + id + ".jsonl");
    std::string written;
    {
        std::ifstream in(genuine_log, std::ios::binary);
        written.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string made =
        R"("target":"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\DataCollection","name":"AllowTelemetry","before":null,"after":{"type":"REG_DWORD","data":0})";
    const std::size_t at = written.find(made);
    ASSERT_NE(at, std::string::npos) << written;
    std::string edited = written;
    edited.replace(at, made.size(), change.substr(1, change.size() - 2));

    const auto sethc_absent = [&] {
        return machine_files()["machine.json"].find("sethc.exe") == std::string::npos;
    };
    ASSERT_TRUE(sethc_absent());
    const auto refused_everywhere = [&](const std::string& run, const std::string& what) {
        const CliRun undone = cli({"undo", run, "--force"});
        EXPECT_EQ(undone.exit_code, 1) << what << undone.result.dump(2);
        // Re-apply writes nothing of it and says why: a run the program did not write fails the
        // command; an unsealed one of an earlier version is a note.
        const CliRun again = cli({"drift", "--reapply"});
        EXPECT_TRUE(again.result["reapplied"].empty()) << what << again.result.dump(2);
        EXPECT_NE(
            (again.result.value("refused", json()).dump() + again.result["notes"].dump()).find(run),
            std::string::npos)
            << what << again.result.dump(2);
        EXPECT_TRUE(sethc_absent()) << what;
        return undone;
    };
    for (const auto& [name, bytes] : planted) {
        std::ofstream(journal / name, std::ios::binary) << bytes;
        const CliRun undone = refused_everywhere("20261201-120000-001", name);
        // Still listed and shown.
        EXPECT_EQ(cli({"journal", "show", "20261201-120000-001"}).exit_code, 0) << name;
        fs::remove(journal / name);
        (void)undone;
    }
    std::ofstream(genuine_log, std::ios::binary | std::ios::trunc) << edited;
    const CliRun tampered = refused_everywhere(id, "edited");
    EXPECT_NE(tampered.result.value("error", "").find("签名不符"), std::string::npos)
        << tampered.result.dump(2);
    std::ofstream(genuine_log, std::ios::binary | std::ios::trunc) << written;
    const CliRun undone = cli({"undo", id});
    EXPECT_EQ(undone.exit_code, 0) << undone.result.dump(2);
}

// A run of an earlier version is listed and shown; its undo puts back the user's own HKCU
// values and refuses the machine-wide ones, saying why.
TEST_F(JournalCliTest, an_unsealed_older_run_undoes_only_the_users_own_values) {
    ASSERT_EQ(cli({"journal", "list"}).exit_code, 0);
    const fs::path journal =
        root_ / "machine/drives/C/Users/xiaoming/AppData/Local/Pellucor/journal";
    fs::create_directories(journal);
    std::ofstream(journal / "run-20261201-120000-001.json") << R"({"id":"20261201-120000-001",
        "time":"2026-12-01 12:00:00","origin":"optimize","changes":[
        {"kind":"registry_value","target":"HKCU\\Software\\Pellucor Test","name":"Mine",
         "before":{"type":"REG_DWORD","data":1},"after":null},
        {"kind":"registry_value","target":"HKLM\\SOFTWARE\\Pellucor Test","name":"Machine",
         "before":{"type":"REG_DWORD","data":1},"after":null}]})";
    EXPECT_EQ(cli({"journal", "show", "20261201-120000-001"}).result["seal"], "unsealed");
    const CliRun undone = cli({"undo", "20261201-120000-001"});
    EXPECT_EQ(undone.exit_code, 1) << undone.result.dump(2);
    std::map<std::string, std::string> outcomes;
    for (const json& line : undone.result["results"])
        outcomes[line["target"]] = line["outcome"];
    EXPECT_EQ(outcomes["HKCU\\Software\\Pellucor Test"], "restored");
    EXPECT_EQ(outcomes["HKLM\\SOFTWARE\\Pellucor Test"], "refused");
    const std::string state = machine_files()["machine.json"];
    EXPECT_NE(state.find("Mine"), std::string::npos);
    EXPECT_EQ(state.find("\"Machine\""), std::string::npos);
}

// Runs are ordered by the journal's own numbers: after the clock moves back 8 hours between two
// choices, drift keeps the newer one (and re-apply leaves it); a run of an earlier version, which
// has no number, counts as older than every numbered run whatever its time.
TEST_F(JournalCliTest, runs_are_ordered_by_sequence_not_by_the_clock) {
    const fs::path profile = write_file("clock.json", R"({"admin": true,
        "clock": {"now": "2026-12-15T12:00:00Z", "utc_offset_minutes": 480}})");
    ASSERT_EQ(cli({"--profile", profile.string(), "prefs", "apply", "dark_mode", "on"}).exit_code,
              0);
    {
        std::ifstream in(root_ / "machine/machine.json");
        json state = json::parse(in);
        state["clock"]["now"] = "2026-12-15T04:00:00Z";
        std::ofstream(root_ / "machine/machine.json", std::ios::trunc) << state.dump();
    }
    const CliRun later = cli({"prefs", "apply", "dark_mode", "off"});
    ASSERT_EQ(later.exit_code, 0) << later.result.dump(2);
    const json runs = cli({"journal", "list"}).result["runs"];
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_LT(runs[0]["time"].get<std::string>(), runs[1]["time"].get<std::string>());

    // An older version's run, stamped after both, choosing dark mode again.
    const json shown = cli({"journal", "show", "20261215-200000-001"}).result;  // the first choice
    json older = {{"id", "20991231-000000-001"},
                  {"time", "2099-12-31 00:00:00"},
                  {"origin", "设置"},
                  {"changes", shown["changes"]}};
    for (json& item : older["changes"]) {
        for (const char* shown_only : {"title", "before_text", "after_text"})
            item.erase(shown_only);
    }
    std::ofstream(root_ /
                  "machine/drives/C/Users/Player/AppData/Local/Pellucor/journal/"
                  "run-20991231-000000-001.json")
        << older.dump();
    const json listed = cli({"journal", "list"}).result;
    ASSERT_EQ(listed["runs"].size(), 3u) << listed.dump(2);
    EXPECT_EQ(listed["runs"][2]["id"], "20991231-000000-001");

    const auto before = machine_files();
    const CliRun drift = cli({"drift"});
    EXPECT_TRUE(drift.result["drifted"].empty()) << drift.result.dump(2);
    EXPECT_EQ(cli({"drift", "--reapply"}).exit_code, 0);
    EXPECT_TRUE(machine_files() == before);
}

// The machine key is out of a standard user's reach: such a process cannot check an elevated
// run's seal (and so acts on none of it), seals its own runs with the user's key, and undoes
// those.
TEST_F(JournalCliTest, a_standard_user_seals_with_its_own_key_and_cannot_check_the_machines) {
    const CliRun elevated = cli({"optimize", "--disable-telemetry"});
    ASSERT_EQ(elevated.exit_code, 0) << elevated.result.dump(2);
    const std::string machine_run = elevated.result["journal_run"];
    EXPECT_EQ(cli({"journal", "show", machine_run}).result["seal"], "machine");
    EXPECT_EQ(cli({"--standard-user", "journal", "show", machine_run}).result["seal"],
              "unverifiable");
    const CliRun refused = cli({"--standard-user", "undo", machine_run});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.result.value("error", "").find("需以管理员身份运行才能核验"),
              std::string::npos)
        << refused.result.dump(2);

    ASSERT_EQ(cli({"--standard-user", "prefs", "apply", "dark_mode", "on"}).exit_code, 0);
    const std::string user_run = cli({"journal", "list"}).result["runs"][0]["id"];
    EXPECT_EQ(cli({"--standard-user", "journal", "show", user_run}).result["seal"], "user");
    const CliRun undone = cli({"--standard-user", "undo", user_run});
    EXPECT_EQ(undone.exit_code, 0) << undone.result.dump(2);
    ASSERT_FALSE(undone.result["results"].empty());
    for (const json& line : undone.result["results"])
        EXPECT_EQ(line["outcome"], "restored") << line.dump();
}

}  // namespace
}  // namespace pellucor::cli
