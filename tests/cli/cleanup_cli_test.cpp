// The cleanup commands of pellucor-cli on a sandbox folder: the scan lists every category, a run
// removes junk and links but nothing they point at, and the history shows it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/cli.h"

namespace pellucor::cli {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Builds small throwaway machines from profile JSON, runs pellucor-cli commands on them inside the
// test process through `run_cli`, and checks both the JSON answer and the files left on disk. A
// test's calls share state only through its temporary folder: the sandbox in `machine`, the
// settings file and the profile. The first call seeds the sandbox, so a later `history`, `scan` or
// `reg-query` sees what an earlier run changed. Simulated drives lie under
// `machine/drives/<letter>`, which is how a test checks files without asking the program.
class CleanupCli : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "pellucor-clean-cli-XXXXXX").string();
        // mkdtemp writes the unique name over the XXXXXX in the buffer itself, so it needs the
        // mutable `pattern.data()`, and `root_` may be set only after it has succeeded.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    // remove_all deletes a symbolic link itself and does not follow it, so the links that profiles
    // create are removed without a detour through their targets.
    void TearDown() override { fs::remove_all(root_); }

    // Rewrites the profile, puts the global options ahead of `args` and parses the whole of stdout
    // as one JSON value, so stray text there makes the parse throw and the test fail. The exit
    // code is dropped; tests judge by `ok` and the counts.
    json cli(const std::string& profile, std::vector<std::string> args,
             std::string* err = nullptr) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before `run_cli` opens it.
        std::ofstream(root_ / "profile.json") << profile;
        // Global options have to precede the command. The settings path keeps each run on a file
        // of the test's own.
        args.insert(args.begin(), {"--sandbox", (root_ / "machine").string(), "--profile",
                                   (root_ / "profile.json").string(), "--settings",
                                   (root_ / "pellucor.ini").string()});
        std::ostringstream out;
        std::ostringstream errors;
        run_cli(args, out, errors);
        if (err)
            *err = errors.str();
        return json::parse(out.str());
    }

    fs::path root_;
};

// `temp` is spliced unescaped into a JSON string, so callers must pass it already escaped for
// JSON: the C++ literal "C:\\\\Users" holds C:\\Users, which the JSON parser reads as C:\Users.
std::string machine(const std::string& temp) {
    return R"({"admin": true, "env": {
        "USERPROFILE": "C:\\Users\\bob", "LOCALAPPDATA": "C:\\Users\\bob\\AppData\\Local",
        "APPDATA": "C:\\Users\\bob\\AppData\\Roaming", "TEMP": ")" +
           temp + R"("},
      "files": {
        "C:\\Users\\bob\\Documents\\thesis.docx": {"text": "years"},
        "C:\\Data\\keep\\a.bin": {"text": "kept"},
        "C:\\Users\\bob\\AppData\\Local\\Temp\\junk.tmp": 10,
        "C:\\Users\\bob\\AppData\\Local\\Temp\\to-file": {"link_to": "C:\\Users\\bob\\Documents\\thesis.docx"},
        "C:\\Users\\bob\\AppData\\Local\\Temp\\to-folder": {"link_to": "C:\\Data\\keep"}}})";
}

TEST_F(CleanupCli, scan_lists_the_categories_in_order_with_progress_on_stderr) {
    std::string err;
    const json scan =
        cli(machine("C:\\\\Users\\\\bob\\\\AppData\\\\Local\\\\Temp"), {"clean", "scan"}, &err);
    ASSERT_EQ(scan["categories"].size(), 36u);
    EXPECT_EQ(scan["categories"][0]["key"], "temp_user");
    // The Temp folder holds junk.tmp and two links, yet the scan counts only the real file. The
    // run in the next test counts the removed links too and so reports 3.
    EXPECT_EQ(scan["categories"][0]["file_count"], 1);
    EXPECT_EQ(scan["categories"][35]["key"], "im_cache");
    // The progress counter ends at the same 36 as the category list, with the last category's key
    // behind it.
    EXPECT_NE(err.find("[36/36] im_cache"), std::string::npos);
}

TEST_F(CleanupCli, run_removes_junk_and_links_and_keeps_their_targets) {
    const std::string profile = machine("C:\\\\Users\\\\bob\\\\AppData\\\\Local\\\\Temp");
    const json run = cli(profile, {"clean", "run", "temp_user"});
    EXPECT_EQ(run["ok"], true) << run.dump();
    // junk.tmp plus the two links themselves. Following `to-file` or `to-folder` would have
    // deleted the document or the kept folder's content instead.
    EXPECT_EQ(run["cleaned_files"], 3);
    const fs::path drive = root_ / "machine";
    std::size_t left = 0;
    // The iterator does not descend into directory links by default, so each target is met only at
    // its real location and `left` cannot count it twice.
    for (const auto& e : fs::recursive_directory_iterator(drive)) {
        const std::string p = e.path().generic_string();
        if (p.ends_with("Documents/thesis.docx") || p.ends_with("Data/keep/a.bin"))
            ++left;
        // The trailing slash lets the emptied Temp folder remain while failing for anything still
        // inside it, dangling links included.
        EXPECT_EQ(p.find("AppData/Local/Temp/"), std::string::npos) << p;
    }
    EXPECT_EQ(left, 2u);
    // A separate call, so the record must have been saved in the sandbox by the run before it.
    const json history = cli(profile, {"clean", "history"});
    ASSERT_EQ(history["records"].size(), 1u);
    EXPECT_EQ(history["records"][0]["cleaned_files"], 3);
}

// With TEMP pointing at the whole user profile, cleaning it would take the Documents folder along.
// The location is skipped with one reason, and even junk.tmp deeper in the profile stays.
TEST_F(CleanupCli, temp_set_to_the_profile_removes_nothing) {
    const json run = cli(machine("C:\\\\Users\\\\bob"), {"clean", "run", "temp_user"});
    EXPECT_EQ(run["freed_bytes"], 0);
    EXPECT_EQ(run["cleaned_files"], 0);
    EXPECT_EQ(run["skipped"].size(), 1u);
}

// A shortcut in Recent, and the jump lists (the Quick Access pins among them) in its two
// subfolders, which belong to 跳转列表 alone.
constexpr const char* kRecentMachine = R"({"admin": true, "env": {
    "USERPROFILE": "C:\\Users\\bob", "APPDATA": "C:\\Users\\bob\\AppData\\Roaming"},
  "files": {
    "C:\\Users\\bob\\AppData\\Roaming\\Microsoft\\Windows\\Recent\\report.docx.lnk": 11,
    "C:\\Users\\bob\\AppData\\Roaming\\Microsoft\\Windows\\Recent\\AutomaticDestinations\\f01b4d95cf55d32a.automaticDestinations-ms": 200,
    "C:\\Users\\bob\\AppData\\Roaming\\Microsoft\\Windows\\Recent\\CustomDestinations\\7e4dca80246863e3.customDestinations-ms": 300}})";

// A key that is not in the scan yields JSON null, which equals none of the expected numbers, so
// the caller's comparison fails instead of passing by accident.
json category(const json& scan, const std::string& key) {
    for (const json& c : scan["categories"]) {
        if (c["key"] == key)
            return c;
    }
    return nullptr;
}

// NVIDIA's folder under ProgramData is a link to the public documents, which hold an NV_Cache
// folder of the user's own: the run leaves that location and says so.
TEST_F(CleanupCli, run_leaves_a_location_reached_through_a_linked_folder_and_says_so) {
    const std::string profile = R"({"admin": true, "env": {
        "USERPROFILE": "C:\\Users\\bob", "LOCALAPPDATA": "C:\\Users\\bob\\AppData\\Local",
        "ProgramData": "C:\\ProgramData"},
      "files": {
        "C:\\Users\\Public\\Documents\\NV_Cache\\notes.txt": {"text": "mine"},
        "C:\\Users\\Public\\Documents\\NV_Cache\\old\\plan.txt": {"text": "mine too"},
        "C:\\ProgramData\\NVIDIA Corporation": {"link_to": "C:\\Users\\Public\\Documents"},
        "C:\\Users\\bob\\AppData\\Local\\D3DSCache\\junk.bin": 5}})";
    const json run = cli(profile, {"clean", "run", "shader_cache"});
    // Only the 5 bytes of D3DSCache\junk.bin are freed. The two notes reached through the link add
    // nothing, so one skipped location does not stop the rest of its category.
    EXPECT_EQ(run["freed_bytes"], 5) << run.dump();
    EXPECT_EQ(run["skipped"],
              json({"shader_cache: 位置经过链接或交接点，已跳过：C:\\ProgramData\\NVIDIA "
                    "Corporation\\NV_Cache（C:\\ProgramData\\NVIDIA Corporation 是链接）"}));
    // The files are looked up at their real place, not through the link, so the check holds
    // whatever became of the link.
    const fs::path cache = root_ / "machine/drives/C/Users/Public/Documents/NV_Cache";
    EXPECT_TRUE(fs::exists(cache / "notes.txt"));
    EXPECT_TRUE(fs::exists(cache / "old/plan.txt"));
    const json scan = cli(profile, {"clean", "scan"});
    // The run has already removed junk.bin, so nothing countable is left, while the linked
    // location still gives the category a skip reason.
    EXPECT_EQ(category(scan, "shader_cache")["size_bytes"], 0);
    EXPECT_NE(category(scan, "shader_cache")["skip_reason"].get<std::string>().find("NV_Cache"),
              std::string::npos);
}

TEST_F(CleanupCli, recent_leaves_the_jump_lists_to_their_own_category) {
    const json scan = cli(kRecentMachine, {"clean", "scan"});
    EXPECT_EQ(category(scan, "recent")["size_bytes"], 11);
    EXPECT_EQ(category(scan, "recent")["file_count"], 1);
    // 200 + 300 from the two subfolders. The 11 bytes of the shortcut belong to `recent`, so no
    // file is counted in both categories.
    EXPECT_EQ(category(scan, "jumplists")["size_bytes"], 500);
    EXPECT_EQ(category(scan, "jumplists")["file_count"], 2);

    const json run = cli(kRecentMachine, {"clean", "run", "recent"});
    EXPECT_EQ(run["ok"], true) << run.dump();
    EXPECT_EQ(run["freed_bytes"], 11);
    const fs::path recent =
        root_ / "machine/drives/C/Users/bob/AppData/Roaming/Microsoft/Windows/Recent";
    // Proves the path is right before the absence check below, which a mistyped folder would
    // satisfy as well.
    ASSERT_TRUE(fs::is_directory(recent)) << recent;
    EXPECT_FALSE(fs::exists(recent / "report.docx.lnk"));
    EXPECT_TRUE(
        fs::exists(recent / "AutomaticDestinations/f01b4d95cf55d32a.automaticDestinations-ms"));
    EXPECT_TRUE(fs::exists(recent / "CustomDestinations/7e4dca80246863e3.customDestinations-ms"));
}

// A file held open by another program, and a recycle bin holding an item in use.
TEST_F(CleanupCli, held_files_and_a_bin_left_full_are_reported_and_not_a_success) {
    const std::string profile = R"({"admin": true, "env": {
        "USERPROFILE": "C:\\Users\\bob", "TEMP": "C:\\Users\\bob\\AppData\\Local\\Temp"},
      "files": {"C:\\Users\\bob\\AppData\\Local\\Temp\\junk.tmp": 10,
                "C:\\Users\\bob\\AppData\\Local\\Temp\\open.log": 40},
      "locked_files": ["C:\\Users\\bob\\AppData\\Local\\Temp\\open.log"],
      "recycle_bin": [{"name": "a", "size": 300}, {"name": "b", "size": 200, "locked": true}]})";
    const json run = cli(profile, {"clean", "run", "temp_user", "recycle"});
    EXPECT_EQ(run["ok"], false) << run.dump();
    // 10 from junk.tmp plus 300 from recycle item "a". The held log (40) and the locked item (200)
    // stay and must not be counted as freed.
    EXPECT_EQ(run["freed_bytes"], 310);
    // A file in use is listed under `left`, whereas a bin that could not be emptied goes to
    // `errors`; the run as a whole is then not ok.
    EXPECT_EQ(run["left"], json({"temp_user: 1 个文件正在使用或无权限，已跳过"}));
    EXPECT_EQ(run["category_results"]["temp_user"]["left_files"], 1);
    EXPECT_EQ(run["category_results"]["recycle"]["freed_bytes"], 300);
    ASSERT_EQ(run["errors"].size(), 1u);
    // Only the fixed beginning is compared, because the cause that follows it is not part of what
    // this test pins.
    EXPECT_TRUE(run["errors"][0].get<std::string>().starts_with("recycle: 回收站未能清空："))
        << run["errors"][0];
}

// The items come from the caller and not from a scan, so the command has to check each key itself.
// Accepting this one would delete the whole Microsoft branch under the label of an uninstall
// leftover.
TEST_F(CleanupCli, registry_clean_of_a_key_the_scan_never_walks_is_refused) {
    const json r =
        cli(machine("C:\\\\Users\\\\bob\\\\AppData\\\\Local\\\\Temp"),
            {"call", "api_registry_clean", "--confirm", "true", "--items",
             R"([{"category": "卸载残留", "hive": "HKLM", "key_path": "SOFTWARE\\Microsoft"}])"});
    EXPECT_EQ(r["ok"], false);
    EXPECT_EQ(r["cleaned"], 0);
    ASSERT_EQ(r["errors"].size(), 1u);
    EXPECT_EQ(r["errors"][0], "HKLM\\SOFTWARE\\Microsoft: 不在扫描范围内，已拒绝");
}

// Three uninstall entries: a program still installed whose icon is gone, one whose install
// folder is a junction to where it now lives, and one whose uninstaller is gone.
constexpr const char* kUninstallEntries = R"({"admin": true, "env": {
    "USERPROFILE": "C:\\Users\\bob", "LOCALAPPDATA": "C:\\Users\\bob\\AppData\\Local"},
  "files": {
    "C:\\Program Files\\Kept\\unins000.exe": 1,
    "D:\\Games\\Moved\\moved.exe": 1,
    "C:\\Games\\Moved": {"link_to": "D:\\Games\\Moved"}},
  "registry": {
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kept": {
        "DisplayName": {"type": "REG_SZ", "data": "Kept"},
        "DisplayIcon": {"type": "REG_SZ", "data": "C:\\Program Files\\Kept\\kept.ico"},
        "UninstallString": {"type": "REG_SZ", "data": "\"C:\\Program Files\\Kept\\unins000.exe\""}},
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Moved": {
        "DisplayName": {"type": "REG_SZ", "data": "Moved"},
        "InstallLocation": {"type": "REG_SZ", "data": "C:\\Games\\Moved"}},
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gone": {
        "DisplayName": {"type": "REG_SZ", "data": "Gone"},
        "UninstallString": {"type": "REG_SZ", "data": "\"C:\\Program Files\\Gone\\unins000.exe\""}}}})";

TEST_F(CleanupCli, registry_clean_keeps_installed_programs_and_removes_a_gone_one_after_backup) {
    const json r = cli(kUninstallEntries, {"registry-scan", "--clean"});
    EXPECT_EQ(r["ok"], true) << r.dump();
    EXPECT_EQ(r["cleaned"], 1);
    // Kept survives because its uninstaller exists even though its icon does not, and Moved
    // because its install folder resolves through the link. That leaves Gone as the only item.
    ASSERT_EQ(r["scan"]["items"].size(), 1u) << r.dump();
    EXPECT_EQ(r["scan"]["items"][0]["key_path"],
              "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gone");
    const std::string uninstall = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    // The first element spells out std::pair to fix the element type, which lets the other two be
    // plain braces.
    for (const auto& [entry, kept] : {std::pair{"Kept", true}, {"Moved", true}, {"Gone", false}}) {
        const json query = cli(kUninstallEntries, {"reg-query", uninstall + entry});
        EXPECT_EQ(query["ok"], kept) << entry;
    }
    std::vector<std::string> backups;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "machine"))
        if (e.path().extension() == ".reg")
            backups.push_back(e.path().generic_string());
    // One key removed means one .reg file anywhere in the sandbox, so the kept entries were not
    // exported either.
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_NE(backups[0].find("restore_backups/"), std::string::npos) << backups[0];
}

// A sandbox named by a relative folder, as `--sandbox sb` from a terminal: the profile's links
// lead to their targets from wherever the machine is used later.
TEST_F(CleanupCli, links_of_a_sandbox_named_by_a_relative_folder_resolve_from_anywhere) {
    std::ofstream(root_ / "profile.json") << R"({"files": {
        "C:\\Data\\keep\\a.bin": {"text": "kept"},
        "C:\\Users\\bob\\to-folder": {"link_to": "C:\\Data\\keep"}}})";
    const fs::path before = fs::current_path();
    // The working directory belongs to the whole process. Inside `root_`, the relative names "sb",
    // "profile.json" and "pellucor.ini" all resolve to this test's files.
    fs::current_path(root_);
    std::ostringstream out;
    std::ostringstream err;
    const int code = run_cli({"--sandbox", "sb", "--profile", "profile.json", "--settings",
                              "pellucor.ini", "sandbox", "journal"},
                             out, err);
    // Restored before the first ASSERT, since a failing one returns at once and would leave later
    // tests in a folder that TearDown deletes.
    fs::current_path(before);
    ASSERT_EQ(code, 0) << out.str() << err.str();
    fs::path link;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "sb"))
        if (e.path().filename() == "to-folder")
            link = e.path();
    ASSERT_FALSE(link.empty());
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    // Looking up a.bin follows the link, unlike the `symlink_status` check above. A target stored
    // as "sb/..." would be resolved from the link's own folder and lead nowhere.
    EXPECT_TRUE(fs::exists(link / "a.bin")) << fs::read_symlink(link);
}

}  // namespace
}  // namespace pellucor::cli
