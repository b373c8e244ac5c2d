// The change journal from the command line on the admin sandbox: an undo leaves the machine as
// it was before the run, a preview changes nothing and plans exactly the registry changes the
// real run then makes, drift finds a value deleted behind the program's back and re-apply
// writes it again; selections travel in a file.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

#include "cli/cli_fixture.h"
#include "core/tweaks/optimize_run.h"

namespace pellucor::cli {
namespace {

class JournalCliTest : public CliTest {
protected:
    // Every file of the machine folder with its bytes. The sandbox's own log of the commands it
    // ran (queries included) and its lock file are left out: they describe the simulator, not
    // the simulated PC; so is the change journal's own folder.
    std::map<std::string, std::string> machine_files() {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root_ / "machine")) {
            if (!entry.is_regular_file() || entry.path().filename() == "machine.lock" ||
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

}  // namespace
}  // namespace pellucor::cli
