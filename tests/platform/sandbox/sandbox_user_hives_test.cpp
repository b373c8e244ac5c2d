// The users of the simulated PC: ProfileList names every profile, HKEY_USERS holds the
// logged-on users' hives (the interactive user's is HKCU itself), a profile's NTUSER.DAT loads
// and unloads as on Windows, and a process of the SYSTEM account has SYSTEM's own HKCU.
#include <string>
#include <vector>

#include "sandbox_test_support.h"

namespace pellucor::sandbox::testing {
namespace {

using platform::Hive;
using platform::RegAccess;
using platform::RegValue;
namespace win_error = platform::win_error;

// Users a and b are loaded at start and a is the current one; c is a profile on disk, and d, e and
// f each have an NTUSER.DAT that cannot be loaded for a different reason. MouseSpeed is "1" for a
// and "2" for c, so the value read back tells which hive answered. The last entry has no SID.
constexpr const char* kHouseholdProfile = R"({
  "users": [
    {"name": "a", "sid": "S-1-5-21-7-7-7-1001", "profile": "C:\\Users\\a", "loaded": true,
     "current": true,
     "registry": {"Control Panel\\Mouse": {"MouseSpeed": {"type": "REG_SZ", "data": "1"}}}},
    {"name": "b", "sid": "S-1-5-21-7-7-7-1002", "profile": "C:\\Users\\b", "loaded": true},
    {"name": "c", "sid": "S-1-5-21-7-7-7-1003", "profile": "C:\\Users\\c",
     "registry": {"Control Panel\\Mouse": {"MouseSpeed": {"type": "REG_SZ", "data": "2"}}}},
    {"name": "d", "sid": "S-1-5-21-7-7-7-1004", "profile": "C:\\Users\\d", "hive": "in_use"},
    {"name": "e", "sid": "S-1-5-21-7-7-7-1005", "profile": "C:\\Users\\e", "hive": "damaged"},
    {"name": "f", "sid": "S-1-5-21-7-7-7-1006", "profile": "C:\\Users\\f", "hive": "missing"},
    {"profile": "C:\\Users\\Default"}
  ]})";

constexpr const char* kInteractiveSid = "S-1-5-21-7-7-7-1001";

// Returns the error code in parentheses when the read fails, so a failure cannot pass for a real
// speed: code 2 gives "(2)", not "2". An empty root reads from the top of the hive, without a
// leading backslash.
std::string mouse_speed(platform::Platform& pc, Hive hive, const std::string& root) {
    const auto value =
        query(pc, hive, root.empty() ? "Control Panel\\Mouse" : root + "\\Control Panel\\Mouse",
              "MouseSpeed");
    return value ? value->text : "(" + std::to_string(value.error().code) + ")";
}

// The label becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores.
struct HiveLoadCase {
    const char* label;
    const char* file;
    int error;
};

// The same kind of file gives different answers according to who holds it: c's loads because c is
// not logged on, while a's and b's are already in use by their sessions. The second row differs
// from the first only in letter case and slashes and must find the same file.
const HiveLoadCase kHiveLoadCases[] = {
    {"unloaded_profile", "C:\\Users\\c\\NTUSER.DAT", win_error::success},
    {"spelled_otherwise", "c:/users/C/ntuser.dat", win_error::success},
    {"default_profile", "C:\\Users\\Default\\NTUSER.DAT", win_error::success},
    {"logged_on_user", "C:\\Users\\b\\NTUSER.DAT", win_error::sharing_violation},
    {"interactive_user", "C:\\Users\\a\\NTUSER.DAT", win_error::sharing_violation},
    {"held_by_another_program", "C:\\Users\\d\\NTUSER.DAT", win_error::sharing_violation},
    {"damaged", "C:\\Users\\e\\NTUSER.DAT", win_error::bad_registry_file},
    {"missing", "C:\\Users\\f\\NTUSER.DAT", win_error::file_not_found},
    {"no_profile_there", "C:\\Users\\nobody\\NTUSER.DAT", win_error::file_not_found},
    {"classes_of_unloaded_profile",
     "C:\\Users\\c\\AppData\\Local\\Microsoft\\Windows\\UsrClass.dat", win_error::success},
    {"classes_of_logged_on_user", "C:\\Users\\b\\AppData\\Local\\Microsoft\\Windows\\UsrClass.dat",
     win_error::sharing_violation},
};

class HiveLoad : public ::testing::TestWithParam<HiveLoadCase> {};

TEST_P(HiveLoad, answers_as_windows) {
    // Each case builds its own machine, so a hive loaded by one row cannot make the next one's
    // name or file busy.
    const auto pc = machine(kHouseholdProfile);
    EXPECT_EQ(error_code(pc->registry().load_hive("Pellucor_Test", GetParam().file)),
              GetParam().error);
    // The mount must exist exactly when the load succeeded: a refused load may not leave an empty
    // Pellucor_Test key behind.
    EXPECT_EQ(pc->registry().open_key(Hive::users, "Pellucor_Test", RegAccess::read).ok(),
              GetParam().error == win_error::success);
}

INSTANTIATE_TEST_SUITE_P(Sandbox, HiveLoad, ::testing::ValuesIn(kHiveLoadCases),
                         [](const auto& test) { return std::string(test.param.label); });

TEST(UserHives, a_loaded_hive_keeps_what_was_written_in_it_once_unloaded) {
    const auto pc = machine(kHouseholdProfile);
    const std::string file = "C:\\Users\\c\\NTUSER.DAT";
    ASSERT_TRUE(succeeded(pc->registry().load_hive("Pellucor_c", file)));
    EXPECT_EQ(mouse_speed(*pc, Hive::users, "Pellucor_c"), "2");
    // It is the file that is held, not the name: a second load under an unused name is still
    // refused while Pellucor_c has it.
    EXPECT_EQ(error_code(pc->registry().load_hive("Pellucor_again", file)),
              win_error::sharing_violation);
    auto key = pc->registry().open_key(Hive::users, "Pellucor_c\\Control Panel\\Mouse",
                                       RegAccess::set_value);
    ASSERT_TRUE(succeeded(key));
    // "0" differs from the "2" in the profile, so the last check of this test can tell a kept
    // write from a hive filled from the profile again.
    ASSERT_TRUE(succeeded((*key)->set_value("MouseSpeed", RegValue::sz("0"))));
    (*key).reset();  // closed, as Windows needs before a hive is unloaded

    ASSERT_TRUE(succeeded(pc->registry().unload_hive("Pellucor_c")));
    EXPECT_EQ(error_code(pc->registry().open_key(Hive::users, "Pellucor_c", RegAccess::read)),
              win_error::file_not_found);
    // Unloading a name that is no longer mounted is "not found", unlike a logged-on user's hive,
    // which is there but refused with access_denied.
    EXPECT_EQ(error_code(pc->registry().unload_hive("Pellucor_c")), win_error::file_not_found);
    // Loading under another name shows that the value went back with the file and was not merely
    // remembered for the mount Pellucor_c.
    ASSERT_TRUE(succeeded(pc->registry().load_hive("Pellucor_c2", file)));
    EXPECT_EQ(mouse_speed(*pc, Hive::users, "Pellucor_c2"), "0");
}

TEST(UserHives, a_logged_on_users_hive_stays_loaded) {
    const auto pc = machine(kHouseholdProfile);
    EXPECT_EQ(error_code(pc->registry().unload_hive("S-1-5-21-7-7-7-1002")),
              win_error::access_denied);
    EXPECT_TRUE(pc->registry().open_key(Hive::users, "S-1-5-21-7-7-7-1002", RegAccess::read).ok());
}

TEST(UserHives, loading_and_unloading_need_administrator_rights) {
    // The second argument takes administrator rights away from the process.
    const auto pc = machine(kHouseholdProfile, true);
    EXPECT_EQ(error_code(pc->registry().load_hive("Pellucor_c", "C:\\Users\\c\\NTUSER.DAT")),
              win_error::privilege_not_held);
    // Nothing is mounted here, since the load above was refused. With rights the answer would be
    // file_not_found, so this also fixes the order: the privilege is checked before the name is
    // looked up.
    EXPECT_EQ(error_code(pc->registry().unload_hive("Pellucor_c")), win_error::privilege_not_held);
}

TEST(UserHives, hkey_users_holds_the_interactive_users_hkcu_and_no_loose_keys) {
    const auto pc = machine(kHouseholdProfile);
    EXPECT_EQ(mouse_speed(*pc, Hive::users, kInteractiveSid), "1");
    // Written through HKEY_USERS and read back through HKCU: both must reach one store, so a copy
    // made at start would fail here.
    auto key = pc->registry().create_key(
        Hive::users, std::string(kInteractiveSid) + "\\Software\\X", RegAccess::all);
    ASSERT_TRUE(succeeded(key));
    ASSERT_TRUE(succeeded((*key)->set_value("V", RegValue::dword(3))));
    EXPECT_EQ(query(*pc, Hive::current_user, "Software\\X", "V")->number, 3u);

    std::vector<std::string> loaded;
    auto users = pc->registry().open_key(Hive::users, "", RegAccess::read);
    ASSERT_TRUE(succeeded(users));
    // Indexes run from 0 until enum_subkey fails, which ends the loop after the last subkey.
    for (std::uint32_t i = 0; auto name = (*users)->enum_subkey(i); ++i)
        loaded.push_back(*name);
    // Users c to f are missing because their hives are not loaded. The vectors are compared whole,
    // so an extra name or another order fails too.
    EXPECT_EQ(loaded, (std::vector<std::string>{kInteractiveSid, "S-1-5-21-7-7-7-1002"}));

    // The top level of HKEY_USERS takes loaded hives only. The key made above was allowed because
    // its path starts with a loaded user's SID; "Loose" names no hive.
    EXPECT_EQ(error_code(pc->registry().create_key(Hive::users, "Loose\\Key", RegAccess::all)),
              win_error::access_denied);
}

TEST(UserHives, profile_list_names_every_profile_and_the_service_accounts) {
    const auto pc = machine(kHouseholdProfile);
    const std::string list = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
    // User c is not loaded, yet is listed: ProfileList goes by profiles, not by logged-on users.
    EXPECT_EQ(
        query(*pc, Hive::local_machine, list + "\\S-1-5-21-7-7-7-1003", "ProfileImagePath")->text,
        "C:\\Users\\c");
    // Only the type is compared for the service account, so its path text may change without
    // breaking this test.
    EXPECT_EQ(query(*pc, Hive::local_machine, list + "\\S-1-5-18", "ProfileImagePath")->type,
              platform::RegType::expand_sz);
    // The Default profile has no SID to be listed under, so its folder is a value of ProfileList
    // itself.
    EXPECT_EQ(query(*pc, Hive::local_machine, list, "Default")->text, "C:\\Users\\Default");
    EXPECT_EQ(pc->environment().user_name(), "a");
    EXPECT_EQ(pc->environment().account_sid(), kInteractiveSid);
}

TEST(SystemAccount, has_systems_own_hkcu_and_profile_folders) {
    // The second option runs the process as SYSTEM, even though the profile marks a as the current
    // user.
    const auto pc =
        SandboxPlatform::from_profile(json::parse(kHouseholdProfile), SandboxOptions{false, true});
    auto key = pc->registry().create_key(Hive::current_user, "Software\\X", RegAccess::all);
    ASSERT_TRUE(succeeded(key));
    ASSERT_TRUE(succeeded((*key)->set_value("V", RegValue::dword(1))));
    EXPECT_EQ(query(*pc, Hive::users, "S-1-5-18\\Software\\X", "V")->number, 1u);
    // The write to HKCU must land in SYSTEM's hive alone; finding it under a's SID would mean HKCU
    // still pointed at the interactive user.
    EXPECT_EQ(
        error_code(query(*pc, Hive::users, std::string(kInteractiveSid) + "\\Software\\X", "V")),
        win_error::file_not_found);
    // User a stays logged on beside the SYSTEM process, so the hive is still reachable under its
    // SID.
    EXPECT_EQ(mouse_speed(*pc, Hive::users, kInteractiveSid), "1");
    EXPECT_EQ(pc->environment().account_sid(), "S-1-5-18");
    EXPECT_EQ(pc->environment().user_name(), "SYSTEM");
    EXPECT_EQ(pc->environment().get("LOCALAPPDATA").value_or(""),
              "C:\\Windows\\system32\\config\\systemprofile\\AppData\\Local");
    EXPECT_TRUE(pc->shell().is_admin());
}

// A hive loaded when the machine was saved is still loaded, with what was written in it, when
// the state folder is opened again; unloading it then puts it back into its profile.
TEST(UserHives, a_loaded_hive_survives_a_round_trip_through_the_state_folder) {
    TempFolder dir;
    const std::filesystem::path profile = dir.write("profile.json", kHouseholdProfile);
    std::vector<std::string> warnings;
    {
        // The inner block ends this machine before the folder is opened again. The key is declared
        // after pc and so is released before it.
        const auto pc = SandboxPlatform::open_folder(dir / "state", profile, profile, {}, warnings);
        ASSERT_TRUE(succeeded(pc->registry().load_hive("Pellucor_c", "C:\\Users\\c\\NTUSER.DAT")));
        auto key = pc->registry().open_key(Hive::users, "Pellucor_c\\Control Panel\\Mouse",
                                           RegAccess::set_value);
        ASSERT_TRUE(succeeded(key));
        ASSERT_TRUE(succeeded((*key)->set_value("MouseSpeed", RegValue::sz("0"))));
    }
    // This time nullopt stands where the profile was passed before, so "0" below has to come from
    // the state folder; "2" would mean the hive was filled from the profile again.
    const auto reopened =
        SandboxPlatform::open_folder(dir / "state", std::nullopt, profile, {}, warnings);
    EXPECT_EQ(mouse_speed(*reopened, Hive::users, "Pellucor_c"), "0");
    ASSERT_TRUE(succeeded(reopened->registry().unload_hive("Pellucor_c")));
    // The name is the same as before, but the content now comes from c's file, which the unload
    // must have updated.
    ASSERT_TRUE(
        succeeded(reopened->registry().load_hive("Pellucor_c", "C:\\Users\\c\\NTUSER.DAT")));
    EXPECT_EQ(mouse_speed(*reopened, Hive::users, "Pellucor_c"), "0");
}

// A profile's UsrClass.dat is a hive apart from its NTUSER.DAT, and stays one through the state
// folder; a logged-on user's, HKU\<SID>_Classes, is what its hive shows as Software\Classes.
TEST(UserHives, the_classes_hive_is_its_own_file_and_a_logged_on_users_shows_in_its_hive) {
    TempFolder dir;
    const std::filesystem::path profile = dir.write("profile.json", kHouseholdProfile);
    const std::string classes_file =
        "C:\\Users\\c\\AppData\\Local\\Microsoft\\Windows\\UsrClass.dat";
    std::vector<std::string> warnings;
    // Creates the key and writes one value in it, giving false if either step fails. The key is
    // closed on return, so no handle outlives the machine.
    const auto set_in = [](platform::Platform& pc, const std::string& key) {
        auto made = pc.registry().create_key(Hive::users, key, RegAccess::set_value);
        return made && (*made)->set_value("", RegValue::sz("x"));
    };
    {
        const auto pc = SandboxPlatform::open_folder(dir / "state", profile, profile, {}, warnings);
        ASSERT_TRUE(succeeded(pc->registry().load_hive("Pellucor_c_Classes", classes_file)));
        ASSERT_TRUE(set_in(*pc, "Pellucor_c_Classes\\CLSID\\{1}"));
        // No load is needed for b: the classes hive of a logged-on user is already mounted. {1}
        // and {2} keep the two users' writes apart.
        ASSERT_TRUE(set_in(*pc, "S-1-5-21-7-7-7-1002_Classes\\CLSID\\{2}"));
        EXPECT_TRUE(
            query(*pc, Hive::users, "S-1-5-21-7-7-7-1002\\Software\\Classes\\CLSID\\{2}", "").ok());
    }
    const auto reopened =
        SandboxPlatform::open_folder(dir / "state", std::nullopt, profile, {}, warnings);
    EXPECT_TRUE(query(*reopened, Hive::users, "Pellucor_c_Classes\\CLSID\\{1}", "").ok());
    ASSERT_TRUE(succeeded(reopened->registry().unload_hive("Pellucor_c_Classes")));
    // With the classes hive unloaded, c's NTUSER.DAT must not contain {1}; finding it would mean
    // the two files had been merged on saving or unloading.
    ASSERT_TRUE(
        succeeded(reopened->registry().load_hive("Pellucor_c", "C:\\Users\\c\\NTUSER.DAT")));
    EXPECT_EQ(
        error_code(query(*reopened, Hive::users, "Pellucor_c\\Software\\Classes\\CLSID\\{1}", "")),
        win_error::file_not_found);
    // {1} is found again through the classes file under a new name, so the unload put it back
    // there and it was not lost.
    ASSERT_TRUE(succeeded(reopened->registry().load_hive("Pellucor_again", classes_file)));
    EXPECT_TRUE(query(*reopened, Hive::users, "Pellucor_again\\CLSID\\{1}", "").ok());
}

}  // namespace
}  // namespace pellucor::sandbox::testing
