// The empty folder scan: the recursive emptiness rule, skipped names, the depth limit, deletion
// longest-first, the refusal of anything outside the roots or through a link, and its history.
#include "core/cleanup/empty_folders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cleanup_fixture.h"
#include "core/bridge/features_api.h"

namespace pellucor {
namespace {

using json = nlohmann::ordered_json;

constexpr const char* kDl = "C:\\Users\\bob\\Downloads";

std::unique_ptr<sandbox::SandboxPlatform> bob_with_downloads(const std::string& files) {
    return testing::make_sandbox((std::string(R"({"admin": true, "env": {)") + testing::kBobEnv +
                                  R"(}, "files": {"C:\\Users\\bob\\Downloads\\": 0)" + files + "}}")
                                     .c_str());
}

std::vector<std::string> paths_of(const core::EmptyFolderReport& r) {
    std::vector<std::string> out;
    for (const auto& f : r.folders)
        out.push_back(f.path);
    return out;
}

TEST(EmptyFolders, a_chain_is_reported_innermost_first_and_deleted_whole) {
    auto pc = bob_with_downloads(
        R"(, "C:\\Users\\bob\\Downloads\\A\\B\\C\\": 0, "C:\\Users\\bob\\Downloads\\full\\f.txt": 1)");
    const auto report = core::scan_empty_folders(*pc, {kDl});
    const std::vector<std::string> expected = {
        std::string(kDl) + "\\A\\B\\C", std::string(kDl) + "\\A\\B", std::string(kDl) + "\\A"};
    EXPECT_EQ(paths_of(report), expected);
    EXPECT_EQ(report.scanned_dirs, 5u);
    const auto [deleted, errors] =
        core::delete_empty_folders(*pc, {expected[2], expected[0], expected[1]}, {kDl});
    EXPECT_EQ(deleted, 3u);
    EXPECT_TRUE(errors.empty());
}

TEST(EmptyFolders, skipped_names_links_and_depth_follow_the_rules) {
    auto pc = bob_with_downloads(R"(,
        "C:\\Data\\keep\\k.txt": {"text": "k"},
        "C:\\Users\\bob\\Downloads\\git\\.git\\": 0,
        "C:\\Users\\bob\\Downloads\\NODE_MODULES\\x\\": 0,
        "C:\\Users\\bob\\Downloads\\linky\\l": {"link_to": "C:\\Data\\keep"},
        "C:\\Users\\bob\\Downloads\\d1\\d2\\d3\\d4\\d5\\d6\\d7\\d8\\d9\\d10\\": 0)");
    const auto before = testing::fingerprint(pc->drive_root());
    const auto report = core::scan_empty_folders(*pc, {kDl});
    std::vector<std::string> found = paths_of(report);
    EXPECT_EQ(std::count_if(found.begin(), found.end(),
                            [](const std::string& p) {
                                return p.find(".git") != p.npos || p.find("NODE_MODULES") != p.npos;
                            }),
              0);
    EXPECT_NE(std::find(found.begin(), found.end(), std::string(kDl) + "\\git"), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), std::string(kDl) + "\\linky"), found.end());
    EXPECT_EQ(std::count_if(found.begin(), found.end(),
                            [](const std::string& p) { return p.find("\\d") != p.npos; }),
              8);
    const auto [deleted, errors] = core::delete_empty_folders(*pc, found, {kDl});
    EXPECT_EQ(deleted, 0u);  // each holds a link, a skipped folder or the unreported deep end
    EXPECT_EQ(errors.size(), found.size());
    EXPECT_EQ(testing::fingerprint(pc->drive_root()), before);
}

TEST(EmptyFolders, deletion_refuses_roots_outside_paths_and_paths_through_links) {
    auto pc = bob_with_downloads(R"(,
        "C:\\Data\\empty\\inner\\": 0,
        "C:\\Users\\bob\\Downloads\\via": {"link_to": "C:\\Data\\empty"},
        "C:\\Users\\bob\\Downloads\\grew\\": 0)");
    const std::string grew = std::string(kDl) + "\\grew";
    ASSERT_TRUE(pc->files().write_file(grew + "\\new.txt", "x").ok());
    const auto before = testing::fingerprint(pc->drive_root());
    const std::vector<std::string> asked = {kDl,
                                            "C:\\Data\\empty\\inner",
                                            std::string(kDl) + "\\via\\inner",
                                            std::string(kDl) + "\\..\\Documents",
                                            "C:\\",
                                            grew};
    const auto [deleted, errors] = core::delete_empty_folders(*pc, asked, {kDl});
    EXPECT_EQ(deleted, 0u);
    EXPECT_EQ(errors.size(), 5u);  // all but the one that received a file, passed over silently
    EXPECT_EQ(testing::fingerprint(pc->drive_root()), before);
}

// A chain of `depth` folders named "a" in `folder`, built and taken down one level at a time at
// its top, so that no path the test uses grows longer than a few names: the chain itself is far
// deeper than the host's PATH_MAX allows a path to be. Below the first hundred levels every
// seventh folder of the chain also holds an empty folder "b" beside the next "a", so the walk
// goes down, up and down again far below the top.
void build_chain(const std::filesystem::path& folder, int depth, bool file_at_bottom) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    ASSERT_EQ(::mkdirat(dir, "a", 0755), 0);
    if (file_at_bottom)
        ::close(::openat(dir, "a/f", O_CREAT | O_WRONLY, 0644));
    for (int i = 1; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(dir, "n", 0755), 0);
        if (i < depth - 100 && i % 7 == 0) {
            ASSERT_EQ(::mkdirat(dir, "n/b", 0755), 0);
        }
        ASSERT_EQ(::renameat(dir, "a", dir, "n/a"), 0);
        ASSERT_EQ(::renameat(dir, "n", dir, "a"), 0);
    }
    ::close(dir);
}

void take_down_chain(const std::filesystem::path& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    while (::unlinkat(dir, "a/b", AT_REMOVEDIR), ::renameat(dir, "a/a", dir, "n") == 0) {
        ::unlinkat(dir, "a", AT_REMOVEDIR);
        ::renameat(dir, "n", dir, "a");
    }
    ::close(dir);
    std::filesystem::remove_all(folder / "a");
}

TEST(EmptyFolders, a_chain_ten_thousand_deep_is_walked_to_its_end) {
    for (const bool file_at_bottom : {false, true}) {
        SCOPED_TRACE(file_at_bottom);
        auto pc = bob_with_downloads("");
        const auto downloads = *pc->files().native_path(kDl);
        build_chain(downloads, 10000, file_at_bottom);
        const auto report = core::scan_empty_folders(*pc, {kDl});
        std::vector<std::string> expected;
        if (!file_at_bottom) {
            std::string path = kDl;
            for (int depth = 1; depth <= core::MAX_SCAN_DEPTH; ++depth)
                expected.insert(expected.begin(), path += "\\a");
        }
        EXPECT_EQ(paths_of(report), expected);
        EXPECT_EQ(report.scanned_dirs, 1u + core::MAX_SCAN_DEPTH + 1);
        const auto [deleted, errors] = core::delete_empty_folders(*pc, paths_of(report), {kDl});
        EXPECT_EQ(deleted, 0u);  // the unreported deep end stays inside each
        EXPECT_EQ(errors.size(), expected.size());
        take_down_chain(downloads);
    }
}

TEST(EmptyFolders, a_full_report_ends_the_scan_in_the_order_found) {
    auto pc = bob_with_downloads("");
    const auto downloads = *pc->files().native_path(kDl);
    for (std::size_t i = 0; i <= core::MAX_EMPTY_FOLDERS; ++i)
        std::filesystem::create_directory(downloads /
                                          ("e" + std::string(i % 7, 'x') + std::to_string(i)));
    std::vector<std::string> listed;
    const auto entries = pc->files().list_folder(kDl);
    for (const auto& entry : *entries)
        listed.push_back(std::string(kDl) + "\\" + entry.name);
    listed.pop_back();
    // A second root, never reached.
    std::filesystem::create_directories(downloads.parent_path() / "Desktop" / "empty");
    const auto report = core::scan_empty_folders(*pc, {kDl, "C:\\Users\\bob\\Desktop"});
    EXPECT_EQ(paths_of(report), listed);  // not ordered by length
    EXPECT_EQ(report.scanned_dirs, core::MAX_EMPTY_FOLDERS + 1);
}

TEST(EmptyFolders, the_bridge_scans_default_roots_and_records_history) {
    auto pc = bob_with_downloads(
        R"(, "C:\\Users\\bob\\Downloads\\e\\": 0, "C:\\Users\\bob\\Desktop\\": 0)");
    const json scan = call(*pc, "api_empty_folders_scan", json::object());
    EXPECT_EQ(scan["count"], 1) << scan.dump();
    EXPECT_EQ(scan["roots"],
              json({std::string(kDl), "C:\\Users\\bob\\Desktop",
                    "C:\\Users\\bob\\AppData\\Local\\Temp", "C:\\Users\\bob\\AppData\\Roaming"}));
    const json del =
        call(*pc, "api_empty_folders_delete", {{"paths", scan["folders"]}, {"confirm", true}});
    EXPECT_EQ(del, json({{"ok", true}, {"deleted", 1}, {"errors", json::array()}}));
    const auto h = core::load_empty_folder_scan_history(*pc);
    ASSERT_EQ(h.records.size(), 2u);
    EXPECT_EQ(h.totals, (std::array<std::uint64_t, 4>{1, 1, h.records[1].counts[1], 1}));
}

}  // namespace
}  // namespace pellucor
