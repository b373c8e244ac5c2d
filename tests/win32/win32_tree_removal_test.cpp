// Removing a folder tree cannot be redirected: a folder swapped for a link, or for another
// folder, while the removal is under way leads it nowhere else. The walk pauses at a chosen entry
// and the test changes the tree right then, as someone racing an elevated cleaning would.
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "contract_test.h"
#include "links.h"
#include "platform/win32/tree_removal.h"
#include "platform/win32/win32_support.h"

namespace pellucor::contract {
namespace {

using namespace std::chrono_literals;
using platform::win32::to_utf8;
using platform::win32::to_wide;

enum class Swap { link, other_folder };

struct SwapCase {
    const char* name;
    const wchar_t* pause_at;  // the entry at which the walk pauses for the swap
    Swap swap;
};

class TreeRemoval : public ContractTest, public ::testing::WithParamInterface<SwapCase> {
protected:
    void TearDown() override {
        platform::win32::set_tree_removal_pause(nullptr);
        remove_link_itself(to_wide(file_path("walk\\sub")));
        ContractTest::TearDown();
    }

    // Every file below a folder with its content, by path relative to it.
    std::map<std::string, std::string> contents(const std::string& folder) {
        std::map<std::string, std::string> found;
        for (const char* name : {"a.txt", "deeper\\b.txt", "keep.txt"}) {
            auto bytes = files().read_file(folder + "\\" + name);
            if (bytes)
                found[name] = *bytes;
        }
        return found;
    }
};

TEST_P(TreeRemoval, a_folder_swapped_during_the_walk_leads_it_nowhere_else) {
    for (const char* folder : {"walk\\sub\\deeper", "outside\\deeper"})
        ASSERT_TRUE(succeeded(files().create_folders(file_path(folder))));
    write("walk\\sub\\a.txt", "junk");
    write("walk\\sub\\deeper\\b.txt", "junk");
    write("outside\\a.txt", "precious");
    write("outside\\deeper\\b.txt", "precious too");
    write("outside\\keep.txt", "keep");
    const auto outside_before = contents(file_path("outside"));

    const std::wstring sub = to_wide(file_path("walk\\sub"));
    const std::wstring outside = to_wide(file_path("outside"));
    const SwapCase swap = GetParam();
    bool swapped = false;
    platform::win32::set_tree_removal_pause([&](const std::wstring& entry) {
        if (swapped || entry != swap.pause_at)
            return;
        swapped = true;
        ASSERT_TRUE(MoveFileW(sub.c_str(), (sub + L"-moved").c_str()));
        if (swap.swap == Swap::link) {
            ASSERT_TRUE(make_folder_link(sub, outside));
        } else {
            ASSERT_TRUE(MoveFileW(outside.c_str(), sub.c_str()));
        }
    });
    const auto removed = files().remove_tree(file_path("walk"));
    ASSERT_TRUE(swapped);
    ASSERT_TRUE(succeeded(removed));
    // Whatever now stands where the folder was, what it leads to is as it was.
    const std::string outside_now = swap.swap == Swap::link ? "outside" : "walk\\sub";
    EXPECT_EQ(contents(file_path(outside_now)), outside_before);
    EXPECT_LE(removed->files, 2u);  // at most the junk it was given
}

INSTANTIATE_TEST_SUITE_P(
    Win32Backend, TreeRemoval,
    ::testing::Values(
        // The listing showed a folder; what now stands there is something else: left alone.
        SwapCase{"link_before_the_folder_is_opened", L"sub", Swap::link},
        // The walk never follows the name again: it acts on the folder it opened, or, where
        // the system resolves a relative open by name (Wine), on nothing that is not the very
        // entry it listed.
        SwapCase{"link_while_the_walk_is_inside", L"a.txt", Swap::link},
        SwapCase{"other_folder_while_the_walk_is_inside", L"a.txt", Swap::other_folder}),
    [](const auto& test) { return std::string(test.param.name); });

// A link at each depth of a path: walk_path names the first link on the way, whatever it leads
// to, and a path without one comes back as the file system spells it, its missing end as given.
class WalkPath : public ContractTest, public ::testing::WithParamInterface<const char*> {
protected:
    void TearDown() override {
        remove_link_itself(to_wide(file_path(GetParam())));
        ContractTest::TearDown();
    }
};

TEST_P(WalkPath, names_the_link_at_any_depth_of_the_path) {
    const std::string link = GetParam();
    ASSERT_TRUE(succeeded(files().create_folders(file_path("outside\\a\\b\\c"))));
    write("outside\\a\\b\\c\\keep.txt", "precious");
    const std::size_t cut = link.find_last_of('\\');
    if (cut != std::string::npos) {
        ASSERT_TRUE(succeeded(files().create_folders(file_path(link.substr(0, cut)))));
    }
    ASSERT_TRUE(make_folder_link(to_wide(file_path(link)), to_wide(file_path("outside"))));

    const auto walked = files().walk_path(file_path("walk\\a\\b\\c\\gone"));
    ASSERT_TRUE(succeeded(walked));
    EXPECT_EQ(_wcsicmp(to_wide(walked->link).c_str(), to_wide(file_path(link)).c_str()), 0)
        << walked->link;
    EXPECT_EQ(*files().read_file(file_path("outside\\a\\b\\c\\keep.txt")), "precious");
}

INSTANTIATE_TEST_SUITE_P(
    Win32Backend, WalkPath, ::testing::Values("walk", "walk\\a", "walk\\a\\b", "walk\\a\\b\\c"),
    [](const auto& test) {
        return "depth_" +
               std::to_string(std::count(test.param, test.param + std::strlen(test.param), '\\') +
                              1);
    });

class WalkPathSpelling : public ContractTest {};

TEST_F(WalkPathSpelling, a_path_without_links_comes_back_as_the_disk_spells_it) {
    ASSERT_TRUE(succeeded(files().create_folders(file_path("Spelled\\Inner"))));
    const auto walked = files().walk_path(file_path("spelled\\INNER\\not-there\\x"));
    ASSERT_TRUE(succeeded(walked));
    EXPECT_EQ(walked->link, "");
    const std::string expected = file_path("Spelled\\Inner\\not-there\\x");
    EXPECT_EQ(_wcsicmp(to_wide(walked->path).c_str(), to_wide(expected).c_str()), 0)
        << walked->path;
    EXPECT_NE(walked->path.find("Spelled\\Inner\\not-there\\x"), std::string::npos) << walked->path;
}

}  // namespace
}  // namespace pellucor::contract
