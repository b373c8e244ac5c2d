// Every operation that pellucor-cli's `tweak`, `optimize` and `latency` commands and the game and
// preferences pages can run, on machines where nothing can change: state-changing commands fail,
// registry writes are refused, the user has no administrator rights, or every command hangs past
// its time-out. An operation that changed nothing must not say it succeeded.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "core/settings/gaming_optimize.h"
#include "core/settings/preferences_optimize.h"
#include "core/tweaks/latency_tweaks.h"
#include "core/tweaks/optimize_run.h"
#include "core/tweaks/tweak_catalogue.h"
#include "core/tweaks/win32_priority.h"
#include "support/sandbox_fixture.h"

namespace pellucor {
namespace {

using json = nlohmann::ordered_json;

// Operations whose job is to read, so a true answer with no change is right.
const std::map<std::string, std::string, std::less<>> kReadOnly = {
    {"tweak/count_startup_items", "a count of the start-up entries"},
    {"tweak/startup_hint", "advice text"},
    {"tweak/visual_effects_hint", "advice text"},
    {"tweak/gpu_detection_summary", "what the machine has"},
    {"optimize/check_startup", "the runner's start-up hint: advice text"},
    {"optimize/check_visual", "the runner's visual effects hint: advice text"},
};

// Programs the catalogues start; the faults are applied to each of them.
const char* const kPrograms[] = {"sc",       "schtasks", "powercfg", "powershell", "dism",
                                 "bcdedit",  "reg",      "cmd",      "taskkill",   "ipconfig",
                                 "explorer", "netsh",    "msiexec",  "rundll32"};

// Registry roots the catalogues write under; denying them refuses every write.
const char* const kRegistryRoots[] = {
    "HKLM\\SOFTWARE", "HKLM\\SYSTEM",          "HKCU\\Software", "HKCU\\Control Panel",
    "HKCU\\System",   "HKCU\\Keyboard Layout", "HKLM\\HARDWARE", "HKCU\\Environment"};

enum class Fault { commands_fail, registry_denied, standard_user, commands_hang };

struct FaultCase {
    Fault fault;
    const char* name;
};

const FaultCase kFaults[] = {{Fault::commands_fail, "commands_fail"},
                             {Fault::registry_denied, "registry_denied"},
                             {Fault::standard_user, "standard_user"},
                             {Fault::commands_hang, "commands_hang"}};

json default_machine() {
    std::ifstream in(std::string(PELLUCOR_MACHINES_DIR) + "/default.json");
    return json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
}

// The default PC plus everything the catalogues can act on, so that no operation is skipped for
// a missing component: the third-party update services, every optional feature enabled and an
// Intel adapter beside the AMD and NVIDIA ones.
json machine_with_everything() {
    json profile = default_machine();
    for (const char* service : {"AdobeARMservice", "adobeupdateservice", "gupdate", "gupdatem"})
        profile["services"][service] = {{"start", "auto"}, {"running", true}};
    for (auto& [name, state] : profile["features"].items())
        state = "Enabled";
    json intel = profile["gpus"][0];
    intel["Name"] = "Intel(R) UHD Graphics 770";
    intel["DeviceID"] = "VideoController" + std::to_string(profile["gpus"].size() + 1);
    intel["PNPDeviceID"] = "PCI\\VEN_8086&DEV_4680&SUBSYS_00000000&REV_0C\\3&11583659&0&10";
    intel["AdapterCompatibility"] = "Intel Corporation";
    profile["gpus"].push_back(intel);
    // Boot options the latency tweaks restore are set, so restoring them has work to do.
    profile["boot"]["useplatformtick"] = "Yes";
    profile["boot"]["disabledynamictick"] = "Yes";
    // No choice of the preferences page is stored, so every option has something to write
    // (an option already stored is rightly answered with success and no write).
    for (const auto& def : preferences::build_preferences_settings(true)) {
        if (def.control_type == "dropdown" && profile["registry"].contains(def.dropdown_path))
            profile["registry"][def.dropdown_path].erase(def.dropdown_name);
    }
    return profile;
}

json faulty_profile(Fault fault) {
    json profile = machine_with_everything();
    if (fault == Fault::commands_fail || fault == Fault::commands_hang) {
        // A hanging tool never answers; the sandbox gives a caller with a time-out its
        // "timed out" at once (advancing the machine's clock), so the suite stays fast.
        json& commands = profile["commands"];
        for (const char* program : kPrograms) {
            commands[program] = fault == Fault::commands_fail
                                    ? json{{"exit", 1}, {"stderr", "拒绝访问。"}}
                                    : json{{"hang", true}};
        }
    }
    if (fault == Fault::registry_denied) {
        for (const char* root : kRegistryRoots)
            profile["deny"].push_back(root);
    }
    return profile;
}

const json& cached_profile(Fault fault) {
    static const std::map<Fault, json> profiles = [] {
        std::map<Fault, json> made;
        for (const FaultCase& f : kFaults)
            made[f.fault] = faulty_profile(f.fault);
        return made;
    }();
    return profiles.at(fault);
}

// Gives every command that has none a short time-out, so a hanging tool answers "timed out"
// the way a caller with a time-out sees it, instead of holding the test forever.
class TimedCommands final : public platform::Commands {
public:
    explicit TimedCommands(platform::Commands& inner) : inner_(inner) {}
    platform::Result<platform::CommandOutput> run(const std::vector<std::string>& argv,
                                                  const platform::RunOptions& options) override {
        platform::RunOptions timed = options;
        if (!timed.timeout)
            timed.timeout = std::chrono::seconds(5);
        return inner_.run(argv, timed);
    }
    platform::Status spawn(const std::vector<std::string>& argv) override {
        return inner_.spawn(argv);
    }

private:
    platform::Commands& inner_;
};

// What an operation is given: the faulty machine and the pieces the engines take beside it.
struct Machine {
    platform::Platform& platform;
    TweakContext& tweak;
};

// An operation's answer: a pass/fail result, or nothing for operations that answer a value.
using Answer = std::optional<ActionResult>;

struct Operation {
    std::string name;  // "<catalogue>/<id>"
    std::function<Answer(Machine&)> run;
};

ActionResult all_of(const std::vector<ActionResult>& results) {
    ActionResult joined{!results.empty(), {}};
    for (const ActionResult& r : results) {
        joined.ok = joined.ok && r.ok;
        joined.message += r.message + "；";
    }
    return joined;
}

std::vector<Operation> tweak_catalogue() {
    std::vector<Operation> ops;
    for (const TweakOperation& op : tweak_operations()) {
        ops.push_back({"tweak/" + std::string(op.name), [&op](Machine& m) -> Answer {
                           const TweakOutcome outcome = op.run(m.tweak);
                           if (const auto* result = std::get_if<ActionResult>(&outcome))
                               return *result;
                           return std::nullopt;
                       }});
    }
    return ops;
}

// `optimize --FLAG` for every flag of the runner: its steps and the three flags beside them.
std::vector<Operation> optimize_catalogue() {
    std::vector<std::string> flags;
    for (const OptimizeStep& step : OPTIMIZE_STEPS)
        flags.emplace_back(step.flag);
    for (std::string_view flag : {kFlagForegroundCpu, kFlagCheckStartup, kFlagCheckVisual})
        flags.emplace_back(flag);
    std::vector<Operation> ops;
    for (const std::string& flag : flags) {
        ops.push_back({"optimize/" + flag, [flag](Machine& m) -> Answer {
                           OptimizeContext ctx{m.tweak, {}};
                           const OptimizeResult result = run_optimizations(ctx, {{flag, true}});
                           std::string said;
                           for (const auto& line : result.messages)
                               said += line + "；";
                           for (const auto& line : result.errors)
                               said += line + "；";
                           return ActionResult{result.ok() && !result.messages.empty(), said};
                       }});
    }
    return ops;
}

// `latency apply ID` and `latency restore ID`, and the latency page's priority presets.
std::vector<Operation> latency_catalogue() {
    std::vector<Operation> ops;
    for (const LatencyTweak& tweak : LATENCY_TWEAKS) {
        const std::string id(tweak.id);
        ops.push_back({"latency_apply/" + id, [id](Machine& m) -> Answer {
                           return all_of(apply_latency_tweaks(m.platform, {id}));
                       }});
        ops.push_back({"latency_restore/" + id, [id](Machine& m) -> Answer {
                           return all_of(restore_latency_tweaks(m.platform, {id}));
                       }});
    }
    for (const Win32PriorityPreset& preset : WIN32_PRIORITY_PRESETS) {
        const std::uint32_t value = preset.value;
        ops.push_back({"win32_priority/" + std::string(preset.key), [value](Machine& m) -> Answer {
                           return apply_win32_priority_separation(m.platform, value);
                       }});
    }
    ops.push_back({"win32_priority/restore_default", [](Machine& m) -> Answer {
                       return restore_win32_priority_default(m.platform);
                   }});
    ops.push_back({"win32_priority/foreground_cpu", [](Machine& m) -> Answer {
                       return optimize_foreground_cpu_priority(m.platform);
                   }});
    return ops;
}

// The game page: every setting switched on and off.
std::vector<Operation> game_catalogue() {
    std::vector<Operation> ops;
    for (const gaming::GamingSettingDef& def : gaming::GAMING_SETTINGS()) {
        for (const bool on : {true, false}) {
            const std::string id = def.id;
            ops.push_back({"game/" + id + (on ? "/on" : "/off"), [id, on](Machine& m) -> Answer {
                               return gaming::apply_setting(m.platform, id, on);
                           }});
        }
    }
    return ops;
}

// The preferences page: every switch on and off, every option of every choice, as the default
// PC (Windows 11) shows the catalogue.
std::vector<Operation> prefs_catalogue() {
    std::vector<Operation> ops;
    for (const preferences::PreferenceSettingDef& def :
         preferences::build_preferences_settings(true)) {
        const std::string id = def.id;
        if (def.control_type == "dropdown") {
            for (std::size_t i = 0; i < def.dropdown_options.size(); ++i) {
                const int index = static_cast<int>(i);
                ops.push_back(
                    {"prefs/" + id + "/" + std::to_string(i), [id, index](Machine& m) -> Answer {
                         return preferences::Preferences(m.platform, m.tweak.restarter)
                             .apply_dropdown(id, index);
                     }});
            }
            continue;
        }
        for (const bool on : {true, false}) {
            ops.push_back({"prefs/" + id + (on ? "/on" : "/off"), [id, on](Machine& m) -> Answer {
                               return preferences::Preferences(m.platform, m.tweak.restarter)
                                   .apply_setting(id, on);
                           }});
        }
    }
    return ops;
}

// Every catalogue the test walks, with the number of operations it had when the expectations
// above were last reviewed. A catalogue that gains (or loses) an operation fails the
// `EveryCatalogueIsCovered` case until its new rows have been looked at: does the new operation
// only read, so that it belongs in kReadOnly?
struct Catalogue {
    const char* name;
    std::size_t reviewed_count;
    std::vector<Operation> (*operations)();
};

const Catalogue kCatalogues[] = {
    {"tweak", 70, tweak_catalogue},     {"optimize", 72, optimize_catalogue},
    {"latency", 52, latency_catalogue}, {"game", 12, game_catalogue},
    {"prefs", 44, prefs_catalogue},
};

const std::vector<Operation>& all_operations() {
    static const std::vector<Operation> ops = [] {
        std::vector<Operation> all;
        for (const Catalogue& catalogue : kCatalogues) {
            for (Operation& op : catalogue.operations())
                all.push_back(std::move(op));
        }
        return all;
    }();
    return ops;
}

// Journal entries that are changes of the machine (a tool's run is recorded separately from
// what it changed).
long changes_in(const json& journal, std::size_t from) {
    long changes = 0;
    for (std::size_t i = from; i < journal.size(); ++i)
        changes += journal[i].value("op", "") != "run";
    return changes;
}

class CatalogueProperty : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CatalogueProperty, ClaimsNoSuccessForNothingChanged) {
    const Operation& op = all_operations()[GetParam()];
    const bool read_only = kReadOnly.contains(op.name);
    for (const FaultCase& fault : kFaults) {
        auto machine = sandbox::SandboxPlatform::from_profile(
            cached_profile(fault.fault),
            sandbox::SandboxOptions{fault.fault == Fault::standard_user});
        testing::PlatformOverride timed(*machine);
        TimedCommands commands(machine->commands());
        timed.commands_override = &commands;
        ExplorerRestarter restarter(timed);
        TweakContext tweak{timed, restarter, {}};
        Machine m{timed, tweak};
        const std::size_t before = machine->journal().size();
        const Answer answer = op.run(m);
        if (!answer || read_only)
            continue;
        const long changed = changes_in(machine->journal(), before);
        EXPECT_FALSE(answer->ok && changed == 0)
            << op.name << " answered ok on a machine where " << fault.name
            << " and changed nothing: " << answer->message;
    }
}

std::string case_name(const ::testing::TestParamInfo<std::size_t>& info) {
    std::string name = all_operations()[info.param].name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Every, CatalogueProperty,
                         ::testing::Range<std::size_t>(0, all_operations().size()), case_name);

TEST(CatalogueCoverage, EveryCatalogueIsCovered) {
    for (const Catalogue& catalogue : kCatalogues) {
        EXPECT_EQ(catalogue.operations().size(), catalogue.reviewed_count)
            << "the " << catalogue.name
            << " catalogue changed: check whether its new operations only read (kReadOnly), "
               "then update its reviewed count";
    }
    // The walks reach every row of the catalogues' own id lists.
    std::set<std::string> names;
    for (const Operation& op : all_operations())
        EXPECT_TRUE(names.insert(op.name).second) << "two operations named " << op.name;
    for (const TweakOperation& op : tweak_operations())
        EXPECT_TRUE(names.contains("tweak/" + std::string(op.name))) << op.name;
    for (const OptimizeStep& step : OPTIMIZE_STEPS)
        EXPECT_TRUE(names.contains("optimize/" + std::string(step.flag))) << step.flag;
    for (const LatencyTweak& tweak : LATENCY_TWEAKS) {
        EXPECT_TRUE(names.contains("latency_apply/" + std::string(tweak.id))) << tweak.id;
        EXPECT_TRUE(names.contains("latency_restore/" + std::string(tweak.id))) << tweak.id;
    }
    for (const auto& def : gaming::GAMING_SETTINGS())
        EXPECT_TRUE(names.contains("game/" + def.id + "/on")) << def.id;
    for (const auto& def : preferences::build_preferences_settings(true)) {
        EXPECT_TRUE(names.contains("prefs/" + def.id + "/on") ||
                    names.contains("prefs/" + def.id + "/0"))
            << def.id;
    }
    // Every exception names an operation that exists.
    for (const auto& [name, reason] : kReadOnly)
        EXPECT_TRUE(names.contains(name)) << "the exception list names no operation: " << name;
}

}  // namespace
}  // namespace pellucor
