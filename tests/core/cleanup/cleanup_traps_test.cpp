// Cleaning on machines full of traps: links and junction stand-ins out of every kind of
// location, a cache that is itself a link, TEMP pointing at the profile or a drive root, locked
// and vanishing files. Nothing outside the cleaned locations may change, byte for byte.
#include <gtest/gtest.h>

#include "cleanup_fixture.h"
#include "core/bridge/features_api.h"
#include "core/cleanup/cleanup.h"

namespace pellucor {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using testing::fingerprint;
using testing::fingerprint_outside;

// User files outside every junk location that links point at.
constexpr const char* kPrecious = R"(
    "C:\\Users\\bob\\Documents\\thesis.docx": {"text": "years of work"},
    "C:\\Users\\bob\\Desktop\\photo.jpg": {"text": "a photo"},
    "C:\\Data\\keep\\a.bin": {"text": "kept"},
    "C:\\Data\\keep\\inner\\b.bin": {"text": "kept too"})";

// One junk location of each kind, each holding junk, a link to a file outside, a link to a
// folder outside and a subfolder with a link to the profile.
const std::vector<std::pair<const char*, const char*>> kTrappedLocations = {
    {"temp_user", "C:\\Users\\bob\\AppData\\Local\\Temp"},
    {"temp_system", "C:\\Windows\\Temp"},
    {"windows_logs", "C:\\Windows\\Logs"},
    {"inet_cache", "C:\\Users\\bob\\AppData\\Local\\Microsoft\\Windows\\INetCache"},
    {"recent", "C:\\Users\\bob\\AppData\\Roaming\\Microsoft\\Windows\\Recent"},
    {"browser_cache", "C:\\Users\\bob\\AppData\\Local\\Google\\Chrome\\User Data\\Default\\Cache"},
    {"shader_cache", "C:\\Users\\bob\\AppData\\Local\\NVIDIA\\DXCache"},
    {"crash_dumps", "C:\\Users\\bob\\AppData\\Local\\CrashDumps"},
    {"windows_old", "C:\\Windows.old"},
    {"dev_caches", "C:\\Users\\bob\\AppData\\Local\\npm-cache"},
};

// Doubles each backslash so that a Windows path can stand inside JSON text: C:\Users becomes
// C:\\Users. Apply it exactly once, since a second pass would double the backslashes again.
std::string escaped(std::string path) {
    std::string out;
    for (char c : path)
        out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

// `temp` is inserted as it stands, so callers must pass it already escaped for JSON. An empty
// string leaves TEMP out of the environment altogether, which is a different case from an empty
// value.
std::string trapped_profile(
    const std::string& temp = "C:\\\\Users\\\\bob\\\\AppData\\\\Local\\\\Temp") {
    // kPrecious ends without a comma, so each entry appended below brings its own in front.
    std::string files = kPrecious;
    for (const auto& [key, location] : kTrappedLocations) {
        const std::string at = escaped(location);
        files += ",\n\"" + at + "\\\\junk.tmp\": {\"text\": \"junk\"}";
        files += ",\n\"" + at + "\\\\sub\\\\more.tmp\": 100";
        files +=
            ",\n\"" + at +
            "\\\\file-link\": {\"link_to\": \"C:\\\\Users\\\\bob\\\\Documents\\\\thesis.docx\"}";
        // The target holds two files, one of them in a subfolder, so a cleaner that walked through
        // the link would destroy both.
        files += ",\n\"" + at + "\\\\folder-link\": {\"link_to\": \"C:\\\\Data\\\\keep\"}";
        // For the locations inside the profile this link leads back to a folder above itself, so
        // following it would not only reach the user's files but also go round in a circle.
        files += ",\n\"" + at + "\\\\sub\\\\profile-link\": {\"link_to\": \"C:\\\\Users\\\\bob\"}";
    }
    return std::string(R"({"admin": true, "env": {)") + testing::kBobEnv +
           (temp.empty() ? "" : ",\n\"TEMP\": \"" + temp + "\"") + "}, \"files\": {" + files + "}}";
}

// Taken from the live table, so a category added there is covered by these tests without a change
// here.
std::vector<std::string> all_keys() {
    std::vector<std::string> keys;
    for (const auto& row : core::CLEANUP_CATEGORIES())
        keys.push_back(row.key);
    return keys;
}

// Native paths of every location the categories may clean.
std::vector<fs::path> cleaned_natives(platform::Platform& pc) {
    std::vector<fs::path> natives;
    for (const std::string& key : all_keys()) {
        // Asks the same function that names the cleaner's locations, so the excluded places match
        // what may be cleaned. Whatever is not listed here is held to be unchanged by the
        // fingerprint comparison.
        for (const std::string& location : core::category_locations(pc, key).locations) {
            if (pc.files().kind(location) == platform::FileKind::link)
                continue;  // never followed: its own entry must stay as it is
            if (auto native = pc.files().native_path(location))
                natives.push_back(*native);
        }
    }
    return natives;
}

TEST(CleanupTraps, cleaning_every_category_removes_junk_and_links_and_nothing_outside) {
    auto pc = testing::make_sandbox(trapped_profile().c_str());
    const fs::path root = pc->drive_root();
    // Worked out before cleaning, while the locations and links are still in place, and used for
    // both fingerprints. Two separately built lists could differ and make the comparison
    // meaningless.
    const auto excluded = cleaned_natives(*pc);
    const auto before = fingerprint_outside(root, excluded);

    // All categories run in one call, so the totals below also show that no location is counted
    // under two keys.
    const core::CleanupResult result = core::clean_categories(*pc, all_keys());

    EXPECT_EQ(fingerprint_outside(root, excluded), before);
    for (const auto& [key, location] : kTrappedLocations) {
        SCOPED_TRACE(key);
        const std::string at = location;
        // The one location here that is removed as a whole. The others must survive as empty
        // folders, which is checked after this branch.
        if (std::string(key) == "windows_old") {
            EXPECT_EQ(pc->files().kind(at), platform::FileKind::missing);
            continue;
        }
        EXPECT_EQ(pc->files().kind(at), platform::FileKind::folder);
        auto left = pc->files().list_folder(at);
        ASSERT_TRUE(left.ok());
        // An empty listing proves that the links themselves are gone as well, while the
        // fingerprint above shows that their targets are not.
        EXPECT_TRUE(left->empty()) << left->front().name;
    }
    // Each location: junk.tmp (4 bytes), sub\more.tmp (100 bytes), three links.
    EXPECT_EQ(result.freed_bytes, kTrappedLocations.size() * 104);
    // A removed link counts as a cleaned file but adds no bytes, neither its own nor its target's.
    // With ten locations that makes 50 entries and 1040 bytes.
    EXPECT_EQ(result.cleaned_files, kTrappedLocations.size() * 5);
    EXPECT_TRUE(result.errors.empty());
}

TEST(CleanupTraps, the_bridge_run_of_temp_user_leaves_every_byte_outside_and_records_history) {
    auto pc = testing::make_sandbox(trapped_profile().c_str());
    const fs::path temp = *pc->files().native_path("C:\\Users\\bob\\AppData\\Local\\Temp");
    // Only Temp is excluded here, so the junk planted in the other nine locations must also stay:
    // a run may clean just the category it was asked for.
    const auto before = fingerprint_outside(pc->drive_root(), {temp});
    const json run = call(*pc, "api_cleanup_run", {{"keys", {"temp_user"}}, {"confirm", true}});
    EXPECT_EQ(run["ok"], true) << run.dump();
    EXPECT_EQ(run["cleaned_files"], 5);
    EXPECT_EQ(run["freed_bytes"], 104);
    EXPECT_EQ(run["category_results"]["temp_user"]["freed_bytes"], 104);
    auto after = fingerprint_outside(pc->drive_root(), {temp});
    // The run writes its history under a Pellucor folder, which is new since the first
    // fingerprint. It is the one change allowed outside Temp, so it is taken out before comparing.
    std::erase_if(after,
                  [](const auto& e) { return e.first.find("Pellucor") != std::string::npos; });
    EXPECT_EQ(after, before);
    // Read back through the bridge to show that the run stored the same figures that it returned.
    const json history = call(*pc, "api_cleanup_history", json::object());
    ASSERT_EQ(history["records"].size(), 1u) << history.dump();
    EXPECT_EQ(history["records"][0]["freed_bytes"], 104);
    EXPECT_EQ(history["records"][0]["cleaned_files"], 5);
}

TEST(CleanupTraps, temp_pointing_at_a_folder_that_must_stay_is_skipped_not_cleaned) {
    // The values are already escaped for JSON. They cover the profile, folders above and inside
    // it, the drive root with and without its backslash, the Windows folder and a relative path.
    // The one with dots climbs from Temp over Local and AppData to C:\Users\bob, so it is caught
    // only if the path is resolved before it is judged.
    const std::vector<std::string> temps = {
        "C:\\\\Users\\\\bob",
        "C:\\\\",
        "C:",
        "C:\\\\Users\\\\bob\\\\Documents",
        "C:\\\\Users\\\\bob\\\\AppData\\\\Local\\\\Temp\\\\..\\\\..\\\\..",
        "C:\\\\Windows",
        "C:\\\\Users\\\\bob\\\\AppData\\\\Local",
        "C:\\\\Users",
        "relative\\\\temp",
    };
    for (const std::string& temp : temps) {
        SCOPED_TRACE(temp);
        auto pc = testing::make_sandbox(trapped_profile(temp).c_str());
        // Nothing is excluded this time: not a single entry on the drive may change, including the
        // junk still planted in the usual Temp folder.
        const auto before = fingerprint(pc->drive_root());
        const auto scanned = core::scan_all_categories(*pc);
        EXPECT_EQ(scanned[0].key, "temp_user");
        EXPECT_FALSE(scanned[0].skipped.empty());
        // The usual Temp folder does hold junk, yet the size is 0: a refused TEMP is not quietly
        // replaced by the default place.
        EXPECT_EQ(scanned[0].size_bytes, 0u);
        const core::CleanupResult result = core::clean_categories(*pc, {"temp_user"});
        EXPECT_EQ(result.freed_bytes, 0u);
        EXPECT_EQ(result.cleaned_files, 0u);
        // The refusal is reported once in the result, so the user can tell a skipped category from
        // one that was already empty.
        EXPECT_EQ(result.skipped.size(), 1u);
        EXPECT_EQ(fingerprint(pc->drive_root()), before);
    }
}

TEST(CleanupTraps, temp_unset_cleans_only_the_systems_temporary_folder) {
    auto pc = testing::make_sandbox(trapped_profile("").c_str());
    const auto locations = core::category_locations(*pc, "temp_user");
    // An absent TEMP is not a refusal. It falls back to the system's temporary folder, where a
    // TEMP that is set but unsuitable is refused without any fallback.
    EXPECT_TRUE(locations.refused.empty());
    // Must stop the test if the list is empty, because the first location is used right after.
    ASSERT_EQ(locations.locations.size(), 1u);
    EXPECT_EQ(locations.locations[0], pc->environment().temp_folder());
    const fs::path temp = *pc->files().native_path(locations.locations[0]);
    const auto before = fingerprint_outside(pc->drive_root(), {temp});
    core::clean_categories(*pc, {"temp_user"});
    EXPECT_EQ(fingerprint_outside(pc->drive_root(), {temp}), before);
}

TEST(CleanupTraps, a_cache_location_that_is_itself_a_link_is_never_followed) {
    auto pc = testing::make_sandbox((std::string(R"({"admin": true, "env": {)") + testing::kBobEnv +
                                     R"(}, "files": {)" + kPrecious + R"(,
        "C:\\Users\\bob\\AppData\\Local\\Microsoft\\Windows\\INetCache":
            {"link_to": "C:\\Users\\bob\\Documents"},
        "C:\\Users\\bob\\AppData\\Local\\CrashDumps": {"link_to": "C:\\Data\\keep"}}})")
                                        .c_str());
    // Compares the whole drive, so the two links have to survive too; links found inside a
    // location are removed, but a location that is a link is left alone.
    const auto before = fingerprint(pc->drive_root());
    // The targets do hold files, thesis.docx and the two under C:\Data\keep. A count of 0
    // therefore means that the link was not entered.
    EXPECT_EQ(core::scan_category(*pc, "inet_cache").files, 0u);
    EXPECT_EQ(core::scan_category(*pc, "crash_dumps").files, 0u);
    const auto result = core::clean_categories(*pc, {"inet_cache", "crash_dumps"});
    EXPECT_EQ(result.cleaned_files, 0u);
    EXPECT_EQ(fingerprint(pc->drive_root()), before);
}

// A link at each depth of a location's path, from the first folder below the drive's root to
// the location itself, leading to a copy of the rest of the path outside, full of files. The
// location is left, untouched and unmeasured, with a line naming it and the link; the category's
// other locations are cleaned as usual.
struct LinkOnTheWay {
    // Becomes the last part of the test's name, so it must be unique and use only letters, digits
    // and underscores, as GoogleTest requires.
    const char* name;
    const char* link;  // the folder that is a link to C:\Elsewhere
};

class CleanupLinkOnTheWay : public ::testing::TestWithParam<LinkOnTheWay> {};

TEST_P(CleanupLinkOnTheWay, leaves_the_location_and_says_so) {
    const std::string location = "C:\\Users\\bob\\AppData\\Local\\NVIDIA\\DXCache";
    const std::string link = GetParam().link;
    // The rest of the path is rebuilt under C:\Elsewhere, so that following the link would really
    // find files. For the link C:\Users it is \bob\AppData\Local\NVIDIA\DXCache; when the location
    // itself is the link it is empty and the files lie directly in C:\Elsewhere.
    const std::string below = location.substr(link.size());  // starts with "\\" or is empty
    auto pc = testing::make_sandbox((std::string(R"({"admin": true, "env": {)") + testing::kBobEnv +
                                     R"(}, "files": {
        "C:\\Elsewhere)" + escaped(below) +
                                     R"(\\shader.bin": {"text": "not junk"},
        "C:\\Elsewhere)" + escaped(below) +
                                     R"(\\sub\\more.bin": {"text": "not junk either"},
        "C:\\ProgramData\\NVIDIA Corporation\\NV_Cache\\junk.bin": 7}})")
                                        .c_str());
    // The sandbox makes the user's folders before any link of a profile: the link is put in
    // their place here.
    const fs::path linked = *pc->files().native_path(link);
    // The order is fixed: a symlink cannot be created over an existing folder, so that goes first,
    // and the parent is then created because the profile need not have made it.
    fs::remove_all(linked);
    fs::create_directories(linked.parent_path());
    fs::create_directory_symlink(*pc->files().native_path("C:\\Elsewhere"), linked);
    const fs::path junk = *pc->files().native_path("C:\\ProgramData\\NVIDIA Corporation\\NV_Cache");
    // Taken after the link is in place, so the link and the files in C:\Elsewhere are both part of
    // what must stay the same.
    const auto before = fingerprint_outside(pc->drive_root(), {junk});
    // The whole sentence is compared, so it has to name both the skipped location and the exact
    // folder on the way that is the link, not just the nearest or the topmost one.
    const std::string said =
        "位置经过链接或交接点，已跳过：" + location + "（" + link + " 是链接）";

    const auto scanned = core::scan_all_categories(*pc);
    const auto shader = std::find_if(scanned.begin(), scanned.end(),
                                     [](const auto& c) { return c.key == "shader_cache"; });
    // The 7 bytes are junk.bin in NV_Cache: one blocked location must not stop the category's
    // others from being measured.
    EXPECT_EQ(shader->size_bytes, 7u);
    EXPECT_NE(shader->skipped.find(said), std::string::npos) << shader->skipped;

    const core::CleanupResult result = core::clean_categories(*pc, {"shader_cache"});
    EXPECT_EQ(fingerprint_outside(pc->drive_root(), {junk}), before);
    EXPECT_EQ(result.freed_bytes, 7u);
    EXPECT_EQ(result.cleaned_files, 1u);
    ASSERT_EQ(result.skipped.size(), 1u);
    // Cleaning puts the category key in front of the text, because its list covers the whole run;
    // the scan keeps the text on the category itself and needs no key.
    EXPECT_TRUE(result.skipped[0].starts_with("shader_cache: ")) << result.skipped[0];
    EXPECT_NE(result.skipped[0].find(said), std::string::npos) << result.skipped[0];
}

// Goes down the path one folder at a time, since checking just the location, or just its parent,
// would miss a link higher up.
INSTANTIATE_TEST_SUITE_P(
    CleanupTraps, CleanupLinkOnTheWay,
    ::testing::Values(LinkOnTheWay{"users", "C:\\Users"}, LinkOnTheWay{"profile", "C:\\Users\\bob"},
                      LinkOnTheWay{"appdata", "C:\\Users\\bob\\AppData"},
                      LinkOnTheWay{"local", "C:\\Users\\bob\\AppData\\Local"},
                      LinkOnTheWay{"vendor", "C:\\Users\\bob\\AppData\\Local\\NVIDIA"},
                      LinkOnTheWay{"location", "C:\\Users\\bob\\AppData\\Local\\NVIDIA\\DXCache"}),
    [](const auto& test) { return std::string(test.param.name); });

// Two of four files in Temp are held: locked by another program (removal fails with error 32)
// or read-only (Windows refuses to delete such a file: access denied). The held files stay where
// they are with their bytes, are not counted as freed but as left; the files beside them still
// go and nothing outside Temp changes.
struct HeldCase {
    const char* name;
    bool locked;  // else read-only
};

class CleanupHeldFiles : public ::testing::TestWithParam<HeldCase> {};

TEST_P(CleanupHeldFiles, stay_and_are_not_counted) {
    const std::string temp = "C:\\Users\\bob\\AppData\\Local\\Temp";
    // One held file lies directly in Temp and one in a subfolder, each beside a free file, so a
    // failure at either depth must not end the walk.
    const std::vector<std::string> held = {temp + "\\open.log", temp + "\\dir\\open2.log"};
    // Goes in after the "files" object, hence the leading comma. In the read-only case it is empty
    // and the profile names no locked files.
    const std::string locked = GetParam().locked ? R"(, "locked_files": [")" + escaped(held[0]) +
                                                       R"(", ")" + escaped(held[1]) + R"("])"
                                                 : "";
    auto pc = testing::make_sandbox((std::string(R"({"admin": true, "env": {)") + testing::kBobEnv +
                                     R"(, "TEMP": "C:\\Users\\bob\\AppData\\Local\\Temp"},
        "files": {
            "C:\\Users\\bob\\AppData\\Local\\Temp\\open.log": 50,
            "C:\\Users\\bob\\AppData\\Local\\Temp\\free.log": 70,
            "C:\\Users\\bob\\AppData\\Local\\Temp\\dir\\open2.log": 30,
            "C:\\Users\\bob\\AppData\\Local\\Temp\\dir\\free2.log": 20})" +
                                     locked + "}")
                                        .c_str());
    if (!GetParam().locked) {
        for (const std::string& path : held) {
            // std::filesystem maps Windows' single read-only attribute to the absence of write
            // permission, so the write bits of owner, group and others are all taken away.
            fs::permissions(
                *pc->files().native_path(path),
                fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                fs::perm_options::remove);
        }
    }
    // Scanning does not notice that files are held: it sees all four, 50 + 70 + 30 + 20 = 170.
    EXPECT_EQ(core::scan_category(*pc, "temp_user").bytes, 170u);
    const std::vector<fs::path> cleaned = {*pc->files().native_path(temp)};
    const auto before = fingerprint_outside(pc->drive_root(), cleaned);
    const auto result = core::clean_categories(*pc, {"temp_user"});
    EXPECT_EQ(fingerprint_outside(pc->drive_root(), cleaned), before);
    // Only what was really removed counts: free.log with 70 and free2.log with 20. The 80 bytes of
    // the held files must not be claimed as freed.
    EXPECT_EQ(result.freed_bytes, 90u);
    EXPECT_EQ(result.cleaned_files, 2u);
    // Files that stayed are reported as a count for each category, so the two are not lost from
    // view.
    EXPECT_EQ(result.left_files,
              (std::vector<std::pair<std::string, std::uint64_t>>{{"temp_user", 2}}));
    // The sizes show that a failed removal did not truncate the held files.
    EXPECT_EQ(*pc->files().file_size(held[0]), 50u);
    EXPECT_EQ(*pc->files().file_size(held[1]), 30u);
    EXPECT_EQ(pc->files().kind(temp + "\\free.log"), platform::FileKind::missing);
    EXPECT_EQ(core::scan_category(*pc, "temp_user").bytes, 80u) << "what is left is still seen";
}

INSTANTIATE_TEST_SUITE_P(CleanupTraps, CleanupHeldFiles,
                         ::testing::Values(HeldCase{"locked", true}, HeldCase{"read_only", false}),
                         [](const auto& held_case) { return std::string(held_case.param.name); });

TEST(CleanupTraps, a_file_that_vanishes_between_scan_and_clean_is_not_counted) {
    auto pc = testing::make_sandbox((std::string(R"({"admin": true, "env": {)") + testing::kBobEnv +
                                     R"(, "TEMP": "C:\\Users\\bob\\AppData\\Local\\Temp"},
        "files": {"C:\\Users\\bob\\AppData\\Local\\Temp\\gone.tmp": 40,
                  "C:\\Users\\bob\\AppData\\Local\\Temp\\here.tmp": 60}})")
                                        .c_str());
    EXPECT_EQ(core::scan_category(*pc, "temp_user").bytes, 100u);
    // Deletes the file directly on the host's file system, behind the sandbox's back, as another
    // program would.
    fs::remove(*pc->files().native_path("C:\\Users\\bob\\AppData\\Local\\Temp\\gone.tmp"));
    const auto result = core::clean_categories(*pc, {"temp_user"});
    // Cleaning takes its figures from what it removes itself, so the result is 60 and not the 100
    // seen by the earlier scan.
    EXPECT_EQ(result.freed_bytes, 60u);
    EXPECT_EQ(result.cleaned_files, 1u);
}

}  // namespace
}  // namespace pellucor
