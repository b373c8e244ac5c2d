// Profiles and state files: the bundled machines load, and a malformed file is refused with a
// message that names the file and the place where it broke.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/launch.h"
#include "platform/sandbox/profile.h"
#include "sandbox_test_support.h"

namespace pellucor::sandbox::testing {
namespace {

namespace fs = std::filesystem;
using platform::Hive;
using ::testing::HasSubstr;

// Loads machine profiles and state folders and checks both outcomes: good JSON becomes a usable
// machine, and bad JSON throws a ProfileError whose text names the file and the place. The refusal
// helper turns that exception into its message for single profile files; the state file test
// catches it itself, because it goes through open_folder and must also compare the file's bytes
// afterwards. The two tables feed parameterised tests, where the label becomes the test's name and
// the last field is text the message must contain. Tests that write files do so in a TempFolder of
// their own. The bundled profiles are read from the folder that the build passes in as a macro.
const fs::path kMachinesDir = PELLUCOR_MACHINES_DIR;

TEST(BundledProfiles, default_profile_is_a_chinese_windows_11_gaming_pc) {
    const auto pc = SandboxPlatform::from_profile_file(kMachinesDir / "default.json");
    const platform::OsVersion os = pc->environment().os_version();
    EXPECT_EQ(os.release, "11");
    EXPECT_EQ(os.version, "10.0.22631");
    EXPECT_EQ(pc->environment().ansi_code_page(), 936);
    EXPECT_TRUE(pc->shell().is_admin());
    // Windows 11 itself keeps "Windows 10 Pro" in this registry value, so it disagrees with the
    // release checked above on purpose. Code that tells the versions apart has to go by the build
    // number.
    EXPECT_EQ(query(*pc, Hive::local_machine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                    "ProductName")
                  ->text,
              "Windows 10 Pro");
    EXPECT_EQ(query(*pc, Hive::local_machine, "SYSTEM\\CurrentControlSet\\Control\\PriorityControl",
                    "Win32PrioritySeparation")
                  ->number,
              2u);
    const std::string hosts =
        pc->files().read_file("C:\\Windows\\System32\\drivers\\etc\\hosts").value();
    // The line ends with a carriage return and a line feed, so this also shows that the file's
    // Windows line endings survive loading.
    EXPECT_TRUE(hosts.starts_with("# Copyright (c) 1993-2009 Microsoft Corp.\r\n"));
    // The state is held in a local variable because find_service returns pointers, which must stay
    // valid while they are read below.
    MachineState m = pc->machine();
    ASSERT_NE(m.find_service("WaaSMedicSvc"), nullptr);
    EXPECT_TRUE(m.find_service("WaaSMedicSvc")->protected_service);
    // A service that the machine does not have gives a null pointer.
    EXPECT_EQ(m.find_service("DcpSvc"), nullptr);
    EXPECT_NE(m.find_service("DusmSvc"), nullptr);
}

TEST(BundledProfiles, every_bundled_profile_loads) {
    std::vector<fs::path> profiles;
    for (const auto& entry : fs::directory_iterator(kMachinesDir)) {
        if (entry.path().extension() == ".json")
            profiles.push_back(entry.path());
    }
    // Without this check an empty folder would let the loop below pass without loading anything.
    ASSERT_FALSE(profiles.empty());
    for (const fs::path& file : profiles) {
        SCOPED_TRACE(file.string());
        EXPECT_NO_THROW(SandboxPlatform::from_profile_file(file));
    }
}

// A bundled profile is one coherent machine: the processor it names comes with its own cores,
// threads and memory size, not the host's.
TEST(BundledProfiles, every_bundled_profile_states_its_own_cores_and_memory) {
    for (const auto& entry : fs::directory_iterator(kMachinesDir)) {
        if (entry.path().extension() != ".json")
            continue;
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path());
        // The figures are taken straight from the JSON text, so the values from the loaded machine
        // are compared with an independent reading. A profile without metrics gives an empty
        // object and fails the next check instead of throwing.
        const json figures = json::parse(in).value("metrics", json::object());
        // All three keys must be present before they are used, since reading a missing key from a
        // const json object is undefined. The assertion ends the test at the first profile that
        // lacks one.
        ASSERT_TRUE(figures.contains("physical_cores") && figures.contains("logical_cores") &&
                    figures.contains("memory_total"));
        const auto pc = SandboxPlatform::from_profile_file(entry.path());
        EXPECT_EQ(pc->metrics().physical_cores().value(), figures["physical_cores"].get<int>());
        EXPECT_EQ(pc->metrics().logical_cores().value(), figures["logical_cores"].get<int>());
        EXPECT_EQ(pc->metrics().memory().value().total,
                  figures["memory_total"].get<std::uint64_t>());
    }
}

// Without a fixed free figure the host's share in use carries over: a profile smaller than the
// host's free memory still shows memory in use, and never more free than it has.
TEST(SandboxMetrics, a_profile_memory_size_keeps_the_host_share_in_use) {
    const std::uint64_t gib = 1073741824;
    // The size is 1 GiB, the same number as gib, and no free figure is given, so the split between
    // used and available depends on the host running the test.
    const auto pc = machine(R"({"metrics": {"memory_total": 1073741824}})");
    const platform::MemoryInfo memory = pc->metrics().memory().value();
    EXPECT_EQ(memory.total, gib);
    EXPECT_GT(memory.used, 0u);
    EXPECT_GT(memory.available, 0u);
    // The exact split is not known here, only its limits: both parts are above zero and add up to
    // the total to the byte. A host with a quarter of its memory in use would show about 256 MiB
    // used and 768 MiB available.
    EXPECT_EQ(memory.used + memory.available, gib);
}

TEST(BundledProfiles, default_profile_survives_a_round_trip_through_a_state_folder) {
    TempFolder dir;
    std::vector<std::string> warnings;
    const fs::path profile = kMachinesDir / "default.json";
    // The state folder does not exist yet, so this first call fills it from the profile.
    const auto seeded =
        SandboxPlatform::open_folder(dir / "state", std::nullopt, profile, {}, warnings);
    // The second call finds the state written by the first, so this machine has been through the
    // disk once.
    const auto reopened =
        SandboxPlatform::open_folder(dir / "state", std::nullopt, profile, {}, warnings);
    // Loading the profile directly gives the reference. A field lost in seeding shows up in the
    // first comparison, and one lost in writing or reading back in the second.
    const json in_memory =
        machine_to_json(SandboxPlatform::from_profile_file(profile)->machine(), json::array());
    EXPECT_EQ(machine_to_json(seeded->machine(), json::array()), in_memory);
    EXPECT_EQ(machine_to_json(reopened->machine(), json::array()), in_memory);
    // Both open_folder calls add to the same list, so neither may have warned.
    EXPECT_TRUE(warnings.empty());
}

// The message a malformed profile file is refused with.
std::string refusal(const fs::path& file) {
    // Only ProfileError counts as a refusal; an exception of another type leaves the helper and
    // fails the calling test.
    try {
        SandboxPlatform::from_profile_file(file);
    } catch (const ProfileError& e) {
        return e.what();
    }
    // An accepted file is recorded as a failure here, and the empty message returned next makes
    // the caller's text checks fail as well.
    ADD_FAILURE() << file << " was accepted";
    return {};
}

TEST(BundledProfiles, are_found_beside_the_program_or_where_the_build_tree_keeps_them) {
    TempFolder dir;
    fs::create_directories(dir / "installed/machines");
    fs::create_directories(dir / "build/src/cli");
    fs::create_directories(dir / "build/machines");
    fs::create_directories(dir / "build/src/app/machines");
    // Each pair holds the program's folder and the profiles folder that must be found from it.
    // From build/src/cli the search ends two levels up, in build/machines. build/src/app could
    // reach that one too, but has a folder of its own.
    const std::pair<fs::path, fs::path> cases[] = {
        {dir / "installed", dir / "installed/machines"},
        {dir / "build/src/cli", dir / "build/src/cli/../../machines"},
        {dir / "build/src/app", dir / "build/src/app/machines"},  // beside the program wins
    };
    for (const auto& [program, expected] : cases) {
        // Both sides are normalised, so a result that still contains dot-dot parts equals the
        // plain spelling of the same folder.
        EXPECT_EQ(platform::bundled_profiles_dir(program).lexically_normal(),
                  expected.lexically_normal());
    }
    // This test program sits in the build tree too: the default profile is found from it.
    EXPECT_TRUE(fs::is_regular_file(platform::resolve_profile("default")));
}

TEST(ProfileClock, sets_the_wall_clock_and_the_zone_and_sleeping_moves_it_on) {
    const auto pc =
        machine(R"({"clock": {"now": "2026-12-15T12:00:00Z", "utc_offset_minutes": 480}})");
    // Noon UTC on 15 December 2026 is 1797336000 seconds after the epoch. The offset of 480
    // minutes, eight hours ahead of UTC, is reported separately and does not shift this number.
    EXPECT_EQ(pc->clock().unix_time_seconds(), 1797336000);
    EXPECT_EQ(pc->clock().local_utc_offset_minutes(), 480);
    pc->clock().sleep_for(std::chrono::seconds(90));
    // The comparison is exact: the clock has moved by the 90 seconds slept, from 1797336000 to
    // 1797336090, and by nothing else.
    EXPECT_EQ(pc->clock().unix_time_seconds(), 1797336090);
}

TEST(MalformedProfiles, syntax_error_names_the_file_line_and_column) {
    TempFolder dir;
    // The unfinished word "tru" stands on the third line of the text, which is the line the
    // message has to give.
    const fs::path file = dir.write("broken.json", "{\n  \"name\": \"x\",\n  \"admin\": tru\n}\n");
    const std::string message = refusal(file);
    EXPECT_THAT(message, HasSubstr(file.string()));
    EXPECT_THAT(message, HasSubstr("第 3 行"));
    EXPECT_THAT(message, HasSubstr("列"));
}

// One broken profile and the place its message must name. Places are written as a path: fixed
// names are joined by dots, names chosen by the profile stand quoted in brackets, and list entries
// have an index from 0. Backslashes appear single there, so the JSON key HKLM\\X is reported as
// registry["HKLM\X"]. Labels become test names, so they must be unique and use only letters,
// digits and underscores.
struct SemanticCase {
    const char* label;
    const char* profile;
    const char* where;  // the place the message must name
};

// When a required field is absent the place is its parent, as with drives[0] for a drive without a
// mount. The large numbers sit where narrowing would hide them: 4294967296 is one more than a
// DWORD holds, 4294967356 cut to 32 bits becomes the acceptable offset 60, 4294967396 becomes a
// delay of 100, and 18446744073709551615 read as a signed 64-bit number becomes -1.
const SemanticCase kSemanticCases[] = {
    {"unknown_registry_type", R"({"registry": {"HKLM\\X": {"Y": {"type": "REG_FOO", "data": 1}}}})",
     R"(registry["HKLM\X"]["Y"].type)"},
    {"dword_out_of_range",
     R"({"registry": {"HKLM\\X": {"Y": {"type": "REG_DWORD", "data": 4294967296}}}})",
     R"(registry["HKLM\X"]["Y"].data)"},
    {"unknown_start_type", R"({"services": {"X": {"start": "sometimes"}}})",
     R"(services["X"].start)"},
    {"unknown_top_level_key", R"({"name": "x", "colour": "blue"})", "colour"},
    {"journal_in_a_profile", R"({"journal": []})", "journal"},
    {"file_path_without_drive", R"({"files": {"relative\\junk.tmp": 10}})",
     R"(files["relative\junk.tmp"])"},
    {"files_that_cannot_coexist", R"({"files": {"C:\\a": 1, "C:\\a\\b": 2}})", "files"},
    {"link_to_without_drive", R"({"files": {"C:\\link": {"link_to": "\\\\server\\share"}}})",
     R"(files["C:\link"].link_to)"},
    // Every section a facility reads is checked on load, down to each figure.
    {"metric_of_the_wrong_type", R"({"metrics": {"cpu_percent": "abc"}})", "metrics.cpu_percent"},
    {"unknown_metric", R"({"metrics": {"fan_speed": 1}})", "metrics.fan_speed"},
    {"unavailable_unknown_metric", R"({"metrics": {"unavailable": ["drives", "fans"]}})",
     "metrics.unavailable[1]"},
    {"drive_without_mount", R"({"metrics": {"drives": [{"total": 1}]}})", "metrics.drives[0]"},
    {"drive_size_as_text", R"({"metrics": {"drives": [{"mount": "C:\\", "free": "1"}]}})",
     "metrics.drives[0].free"},
    {"interface_up_as_text", R"({"metrics": {"interfaces": [{"name": "e", "up": "yes"}]}})",
     "metrics.interfaces[0].up"},
    {"negative_core_count", R"({"metrics": {"logical_cores": -4}})", "metrics.logical_cores"},
    {"temperature_as_text", R"({"metrics": {"temperatures": {"cpu": ["hot"]}}})",
     R"(metrics.temperatures["cpu"][0])"},
    {"package_not_text", R"({"packages": ["Microsoft.Todos", 7]})", "packages[1]"},
    {"package_removable_as_text", R"({"packages": [{"name": "A", "removable": "no"}]})",
     "packages[0].removable"},
    {"package_without_name", R"({"packages": [{"removable": false}]})", "packages[0]"},
    {"feature_state_unknown", R"({"features": {"SMB1Protocol": "Off"}})",
     R"(features["SMB1Protocol"])"},
    {"gpu_field_nested", R"({"gpus": [{"Name": {"x": 1}}]})", "gpus[0].Name"},
    {"nvidia_smi_number", R"({"nvidia_smi": 4070})", "nvidia_smi"},
    {"event_id_as_text", R"({"events": {"System": [{"id": "41"}]}})", R"(events["System"][0].id)"},
    {"usb_hub_without_name", R"({"usb_root_hubs": [{"Enable": true}]})", "usb_root_hubs[0]"},
    {"recycle_item_size_negative", R"({"recycle_bin": [{"name": "a", "size": -1}]})",
     "recycle_bin[0].size"},
    {"recycle_item_locked_as_text", R"({"recycle_bin": [{"name": "a", "locked": "yes"}]})",
     "recycle_bin[0].locked"},
    {"ping_as_text", R"({"ping": {"223.5.5.5": "8ms"}})", R"(ping["223.5.5.5"])"},
    {"power_active_not_a_guid", R"({"power": {"active": "balanced"}})", "power.active"},
    {"power_setting_value_as_text",
     R"({"power": {"schemes": {"381b4222-f694-41f0-9685-ff5bb260df2e": {"settings": {
        "54533251-82be-4824-96c1-47b60b740d00/893dee8e-2bef-4690-94cd-1dcd666452a7":
        {"ac": "100"}}}}}})",
     ".ac"},
    {"power_subgroup_setting_not_a_guid",
     R"({"power": {"subgroups": {"54533251-82be-4824-96c1-47b60b740d00": ["min"]}}})",
     R"(power.subgroups["54533251-82be-4824-96c1-47b60b740d00"][0])"},
    {"boot_value_nested", R"({"boot": {"nx": ["OptIn"]}})", R"(boot["nx"])"},
    {"command_exit_as_text", R"({"commands": {"sc": {"exit": "1"}}})", R"(commands["sc"].exit)"},
    {"clock_now_not_utc", R"({"clock": {"now": "2026-12-15 12:00"}})", "clock.now"},
    {"clock_offset_too_far", R"({"clock": {"utc_offset_minutes": 900}})",
     "clock.utc_offset_minutes"},
    {"boot_value_not_text", R"({"boot": {"nx": 1}})", R"(boot["nx"])"},
    {"boot_element_with_a_blank", R"({"boot": {"use platform": "Yes"}})",
     R"(boot["use platform"])"},
    {"boot_not_an_object", R"({"boot": ["nx"]})", "boot"},
    {"event_time_not_iso", R"({"events": {"System": [{"time": "2026/12/15 10:00", "level": 2}]}})",
     R"(events["System"][0].time)"},
    {"event_without_level", R"({"events": {"System": [{"time": "2026-12-15T10:00:00Z"}]}})",
     R"(events["System"][0])"},
    {"event_level_not_a_number",
     R"({"events": {"System": [{"time": "2026-12-15T10:00:00Z", "level": "Error"}]}})",
     R"(events["System"][0].level)"},
    {"log_marked_with_unknown_key", R"({"events": {"Setup": {"denied": true}}})",
     R"(events["Setup"].denied)"},
    {"clock_now_without_zone", R"({"clock": {"now": "2026-12-15T12:00:00"}})", "clock.now"},
    {"clock_offset_out_of_range", R"({"clock": {"utc_offset_minutes": 2000}})",
     "clock.utc_offset_minutes"},
    // Whole numbers past 32 bits are refused, not narrowed into the accepted range.
    {"clock_offset_past_32_bits", R"({"clock": {"utc_offset_minutes": 4294967356}})",
     "clock.utc_offset_minutes"},
    {"command_delay_past_32_bits", R"({"commands": {"sc": {"delay_ms": 4294967396}}})",
     R"(commands["sc"].delay_ms)"},
    {"command_exit_past_64_bits", R"({"commands": {"sc": {"exit": 18446744073709551615}}})",
     R"(commands["sc"].exit)"},
    {"volume_not_a_drive", R"({"volumes": {"E:\\Data": "not_ready"}})", R"(volumes["E:\Data"])"},
    {"volume_state_unknown", R"({"volumes": {"E:": "ejected"}})", R"(volumes["E:"])"},
    {"volume_state_not_text", R"({"volumes": {"E:": false}})", R"(volumes["E:"])"},
    {"user_without_profile_folder", R"({"users": [{"sid": "S-1-5-21-1-2-3-1001"}]})", "users[0]"},
    {"user_sid_not_a_sid", R"({"users": [{"profile": "C:\\Users\\a", "sid": "alice"}]})",
     "users[0].sid"},
    {"user_hive_fault_unknown",
     R"({"users": [{"profile": "C:\\Users\\a", "sid": "S-1-5-21-1-2-3-1001", "hive": "gone"}]})",
     "users[0].hive"},
    {"default_profile_logged_on",
     R"({"users": [{"profile": "C:\\Users\\Default", "loaded": true}]})", "users[0]"},
    {"current_user_not_logged_on",
     R"({"users": [{"profile": "C:\\Users\\a", "sid": "S-1-5-21-1-2-3-1001", "current": true}]})",
     "users[0].current"},
    {"two_profiles_with_one_sid",
     R"({"users": [{"profile": "C:\\Users\\a", "sid": "S-1-5-21-1-2-3-1001"},
                   {"profile": "C:\\Users\\b", "sid": "S-1-5-21-1-2-3-1001"}]})",
     "users[1]"},
    {"user_hive_value_of_unknown_type",
     R"({"users": [{"profile": "C:\\Users\\a", "registry": {"K": {"V": {"type": "REG_X"}}}}]})",
     R"(users[0].registry["K"]["V"].type)"},
};

// Adds nothing to the base class; it exists so that TEST_P and the table can be tied together by
// name.
class MalformedProfile : public ::testing::TestWithParam<SemanticCase> {};

// Runs once for each row: the profile text goes into a fresh file and refusal loads it. Only the
// file's path and the place are looked for, so the wording around them can change without touching
// the table.
TEST_P(MalformedProfile, is_refused_naming_the_file_and_the_path) {
    TempFolder dir;
    const fs::path file = dir.write("profile.json", GetParam().profile);
    const std::string message = refusal(file);
    EXPECT_THAT(message, HasSubstr(file.string()));
    EXPECT_THAT(message, HasSubstr(GetParam().where));
}

// Names each test after its row's label, so a failure points to the case instead of to a number.
INSTANTIATE_TEST_SUITE_P(Sandbox, MalformedProfile, ::testing::ValuesIn(kSemanticCases),
                         [](const auto& test) { return std::string(test.param.label); });

// Content that replaces a state file, and text that must appear in the refusal. As above, the
// label becomes the test's name.
struct StateCase {
    const char* label;
    const char* content;
    const char* where;
};

// The second row repeats a mistake from the profile table, which shows that state files get the
// same checks of meaning. In the third, 36e968 is far beyond the largest double, about 1.8e308, so
// the JSON is refused while it is being parsed and the message quotes the number.
const StateCase kStateCases[] = {
    {"syntax_error", "{\n\"name\": \"x\",\n\"admin\": ,\n}", "第 3 行"},
    {"semantic_error", R"({"services": {"X": {"start": "sometimes"}}})", R"(services["X"].start)"},
    {"number_beyond_a_double", R"({"name": "x", "admin": 36e968})",
     "不是有效的 JSON：number overflow parsing '36e968'"},
};

class MalformedStateFile : public ::testing::TestWithParam<StateCase> {};

TEST_P(MalformedStateFile, is_refused_and_left_as_it_is) {
    TempFolder dir;
    const fs::path profile = dir.write("profile.json", R"({"name": "seed"})");
    const fs::path state_dir = dir / "state";
    std::vector<std::string> warnings;
    // The first call creates the state folder with a valid machine.json. The returned platform is
    // not kept, so it is gone before the file is overwritten.
    SandboxPlatform::open_folder(state_dir, std::nullopt, profile, {}, warnings);
    const fs::path state_file = state_dir / "machine.json";
    // This is the same file as state_file, written by its path relative to the temporary folder.
    dir.write("state/machine.json", GetParam().content);

    try {
        SandboxPlatform::open_folder(state_dir, std::nullopt, profile, {}, warnings);
        // Reached only when open_folder did not throw. The profile passed along is valid, so
        // falling back to it without a word would end up here.
        ADD_FAILURE() << "the malformed state file was accepted";
    } catch (const ProfileError& e) {
        EXPECT_THAT(e.what(), HasSubstr(state_file.string()));
        EXPECT_THAT(e.what(), HasSubstr(GetParam().where));
    }
    // A refused state file must keep its bytes: it is neither repaired nor seeded again from the
    // profile, so its owner can still mend it by hand.
    EXPECT_EQ(read_bytes(state_file), GetParam().content);
}

INSTANTIATE_TEST_SUITE_P(Sandbox, MalformedStateFile, ::testing::ValuesIn(kStateCases),
                         [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace pellucor::sandbox::testing
