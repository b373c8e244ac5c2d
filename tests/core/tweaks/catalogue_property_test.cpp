// Every catalogue operation on machines where nothing can change: state-changing commands
// fail, registry writes are refused, the user has no administrator rights, or every command
// hangs past its time-out. An operation that changed nothing must not say it succeeded.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "core/tweaks/tweak_catalogue.h"
#include "support/sandbox_fixture.h"

namespace pellucor {
namespace {

using json = nlohmann::ordered_json;

// Operations whose job is to read, so a true answer with no change is right.
const std::set<std::string, std::less<>> kReadOnly = {
    "count_startup_items",    // a count of the start-up entries
    "startup_hint",           // advice text
    "visual_effects_hint",    // advice text
    "gpu_detection_summary",  // what the machine has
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

// The default PC plus everything the catalogue can act on, so that no operation is skipped for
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
    return profile;
}

json faulty_profile(Fault fault) {
    json profile = machine_with_everything();
    if (fault == Fault::commands_fail || fault == Fault::commands_hang) {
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

// Gives every command a time-out, so a hanging tool answers "timed out" the way a caller
// with a time-out sees it, instead of holding the test forever.
class TimedCommands final : public platform::Commands {
public:
    explicit TimedCommands(platform::Commands& inner) : inner_(inner) {}
    platform::Result<platform::CommandOutput> run(const std::vector<std::string>& argv,
                                                  const platform::RunOptions& options) override {
        platform::RunOptions timed = options;
        if (!timed.timeout)
            timed.timeout = std::chrono::seconds(30);
        return inner_.run(argv, timed);
    }
    platform::Status spawn(const std::vector<std::string>& argv) override {
        return inner_.spawn(argv);
    }

private:
    platform::Commands& inner_;
};

// Journal entries that are changes of the machine (a tool's run is recorded separately from
// what it changed).
long changes_in(const json& journal, std::size_t from) {
    long changes = 0;
    for (std::size_t i = from; i < journal.size(); ++i)
        changes += journal[i].value("op", "") != "run";
    return changes;
}

TEST(CatalogueProperty, NoOperationClaimsSuccessForNothingChanged) {
    std::set<std::string> ran;
    for (const FaultCase& fault : kFaults) {
        for (const TweakOperation& op : tweak_operations()) {
            const std::string name(op.name);
            auto machine = sandbox::SandboxPlatform::from_profile(
                faulty_profile(fault.fault),
                sandbox::SandboxOptions{fault.fault == Fault::standard_user});
            testing::PlatformOverride timed(*machine);
            TimedCommands commands(machine->commands());
            timed.commands_override = &commands;
            ExplorerRestarter restarter(timed);
            TweakContext ctx{timed, restarter, {}};
            const std::size_t before = machine->journal().size();
            const TweakOutcome outcome = op.run(ctx);
            ran.insert(name);
            const auto* result = std::get_if<ActionResult>(&outcome);
            if (result == nullptr || kReadOnly.contains(name))
                continue;
            const long changed = changes_in(machine->journal(), before);
            EXPECT_FALSE(result->ok && changed == 0)
                << name << " answered ok on a machine where " << fault.name
                << " and changed nothing: " << result->message;
        }
    }
    // Every operation of the catalogue ran, and every exception names one of them.
    EXPECT_EQ(ran.size(), tweak_operations().size());
    for (const auto& name : kReadOnly)
        EXPECT_TRUE(ran.contains(name)) << "the exception list names no operation: " << name;
}

}  // namespace
}  // namespace pellucor
