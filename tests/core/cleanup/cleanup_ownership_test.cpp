// Which category a file belongs to: a location that lies inside another category's location
// belongs to its own category alone, so every file in a junk location is measured and cleaned by
// exactly one category. Steam's client folders exist only under its install folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "cleanup_fixture.h"
#include "core/cleanup/cleanup.h"

namespace pellucor {
namespace {

using json = nlohmann::ordered_json;

// The user's own files beside a Steam library at a drive root and in a library folder.
const std::vector<std::string> kUserFiles = {"D:\\logs\\mine.txt", "D:\\dumps\\notes.txt",
                                             "D:\\SteamLibrary\\logs\\keep.txt",
                                             "D:\\SteamLibrary\\depotcache\\keep.bin"};

// A machine on which every category finds its locations: browser and chat profiles, a
// WebView2 app, and a Steam install whose library list names a drive root and a folder.
json machine(json files) {
    for (const char* folder : {
             "C:\\Users\\bob\\AppData\\Local\\Google\\Chrome\\User Data\\Default\\",
             "C:\\Users\\bob\\AppData\\Roaming\\Mozilla\\Firefox\\Profiles\\x.default\\",
             "C:\\Users\\bob\\AppData\\Roaming\\discord\\Default\\",
             "C:\\Users\\bob\\AppData\\Roaming\\Microsoft\\Teams\\Default\\",
             "C:\\Users\\bob\\AppData\\Local\\Chat\\EBWebView\\Default\\Cache\\",
             "C:\\Users\\bob\\Documents\\WeChat Files\\wxid_1\\",
             "C:\\Users\\bob\\Documents\\Tencent Files\\12345\\",
         }) {
        files[folder] = 0;
    }
    files["C:\\Games\\Steam\\steamapps\\libraryfolders.vdf"] = {{"text", R"("libraryfolders"
{
 "0"
 {
  "path"  "D:\\"
 }
 "1"
 {
  "path"  "D:\\SteamLibrary"
 }
}
)"}};
    for (const std::string& mine : kUserFiles)
        files[mine] = {{"text", "the user's"}};
    return {{"admin", true},
            {"env",
             {{"USERPROFILE", "C:\\Users\\bob"},
              {"LOCALAPPDATA", "C:\\Users\\bob\\AppData\\Local"},
              {"APPDATA", "C:\\Users\\bob\\AppData\\Roaming"},
              {"TEMP", "C:\\Users\\bob\\AppData\\Local\\Temp"}}},
            {"registry",
             {{"HKCU\\Software\\Valve\\Steam",
               {{"SteamPath", {{"type", "REG_SZ"}, {"data", "C:\\Games\\Steam"}}}}}}},
            {"files", std::move(files)}};
}

std::unique_ptr<sandbox::SandboxPlatform> make(const json& profile) {
    return testing::make_sandbox(profile.dump().c_str());
}

// One file planted in every location of every category, each file mapped to the category
// whose location it was planted in.
struct Planted {
    json profile;
    std::map<std::string, std::string> owner;  // Windows path -> category key
};

Planted plant_in_every_location() {
    auto bare = make(machine(json::object()));
    json files = json::object();
    Planted planted;
    for (const core::CleanupCategoryRow& row : core::CLEANUP_CATEGORIES()) {
        const auto where = core::category_locations(*bare, row.key);
        for (std::size_t i = 0; i < where.locations.size(); ++i) {
            const std::string& location = where.locations[i];
            std::string path = location.ends_with("MEMORY.DMP") ? location
                               : std::string(row.key) == "thumbnail"
                                   ? location + "\\thumbcache_" + std::to_string(i) + ".db"
                                   : location + "\\" + row.key + "-" + std::to_string(i) + ".bin";
            EXPECT_TRUE(planted.owner.emplace(path, row.key).second) << path;
            files[path] = 1;
        }
    }
    planted.profile = machine(files);
    return planted;
}

TEST(CleanupOwnership, every_planted_file_is_measured_by_its_own_category_only) {
    const Planted planted = plant_in_every_location();
    auto pc = make(planted.profile);
    std::map<std::string, std::uint64_t> owned;
    for (const auto& [path, key] : planted.owner)
        ++owned[key];
    for (const core::CleanupCategory& category : core::scan_all_categories(*pc))
        EXPECT_EQ(category.file_count, owned[category.key]) << category.key;
}

// The categories are cleaned one after another, in table order and in reverse, so that every
// outer category is cleaned once while the files of the category inside it are still there.
TEST(CleanupOwnership, cleaning_a_category_removes_its_own_files_and_no_other_categorys) {
    const Planted planted = plant_in_every_location();
    std::vector<std::string> keys;
    for (const core::CleanupCategoryRow& row : core::CLEANUP_CATEGORIES())
        keys.push_back(row.key);
    for (const bool reversed : {false, true}) {
        if (reversed)
            std::reverse(keys.begin(), keys.end());
        auto pc = make(planted.profile);
        std::set<std::string> cleaned;
        for (const std::string& key : keys) {
            SCOPED_TRACE(key);
            EXPECT_TRUE(core::clean_categories(*pc, {key}).left_files.empty());
            cleaned.insert(key);
            for (const auto& [path, owner] : planted.owner) {
                EXPECT_EQ(pc->files().kind(path), cleaned.contains(owner)
                                                      ? platform::FileKind::missing
                                                      : platform::FileKind::file)
                    << path;
            }
        }
        for (const std::string& mine : kUserFiles)
            EXPECT_EQ(pc->files().kind(mine), platform::FileKind::file) << mine;
    }
}

TEST(CleanupOwnership, steam_libraries_give_only_their_shader_caches) {
    auto pc = make(machine(json::object()));
    for (const std::string& location : core::category_locations(*pc, "steam_html").locations)
        EXPECT_TRUE(location.starts_with("C:\\Games\\Steam\\")) << location;
    const auto shaders = core::category_locations(*pc, "shader_cache").locations;
    const std::vector<std::string> steam(shaders.end() - 3, shaders.end());
    EXPECT_EQ(steam, (std::vector<std::string>{"C:\\Games\\Steam\\steamapps\\shadercache",
                                               "D:\\steamapps\\shadercache",
                                               "D:\\SteamLibrary\\steamapps\\shadercache"}));
}

}  // namespace
}  // namespace pellucor
