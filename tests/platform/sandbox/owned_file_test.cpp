// The one routine that writes the program's own files on this machine's disk: a link planted
// at the temporary name or standing at the target never carries the write elsewhere.
#include "platform/owned_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "sandbox_test_support.h"

namespace pellucor::platform {
namespace {

namespace fs = std::filesystem;

std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void put(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

class OwnedFile : public ::testing::Test {
protected:
    void SetUp() override { put(victim(), "precious"); }

    fs::path victim() const { return dir_ / "victim.txt"; }
    fs::path target() const { return dir_ / "settings.ini"; }

    // Only the target and the victim: no temporary file is left behind.
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_))
            found.insert(entry.path().filename().string());
        return found;
    }

    sandbox::testing::TempFolder folder_;
    const fs::path& dir_ = folder_.path();
};

TEST_F(OwnedFile, writes_new_and_replaces_old_content_leaving_nothing_beside_it) {
    ASSERT_EQ(replace_owned_file(target(), "first"), 0);
    ASSERT_EQ(replace_owned_file(target(), "second, longer"), 0);
    EXPECT_EQ(bytes_of(target()), "second, longer");
    EXPECT_EQ(names(), (std::set<std::string>{"settings.ini", "victim.txt"}));
}

TEST_F(OwnedFile, the_mode_asked_for_is_the_new_files) {
    ASSERT_EQ(replace_owned_file(target(), "secret", {.mode = 0600}), 0);
    struct stat info {};
    ASSERT_EQ(::stat(target().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Where a link stands, what it points at keeps its bytes: at the target the link itself is
// replaced by the new file; at the temporary name (the old predictable one, and a forced one)
// the create refuses it and the write goes to another name.
TEST_F(OwnedFile, a_link_at_the_temporary_name_or_the_target_leaves_its_target_unchanged) {
    const fs::path forced = dir_ / "forced.tmp";
    struct Case {
        const char* name;
        fs::path link;
    };
    const Case cases[] = {
        {"target", target()},
        {"old temporary name", dir_ / "settings.ini.tmp"},
        {"forced temporary name", forced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(target());
        fs::create_symlink(victim(), c.link);
        bool forced_once = false;
        OwnedWrite how;
        how.temporary_name = [&](const fs::path& file) {
            if (forced_once)
                return random_temporary_name(file);
            forced_once = true;
            return forced;
        };
        ASSERT_EQ(replace_owned_file(target(), "new bytes", how), 0);
        EXPECT_EQ(bytes_of(victim()), "precious");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target())));
        EXPECT_EQ(bytes_of(target()), "new bytes");
        fs::remove(c.link);
    }
}

TEST_F(OwnedFile, a_name_always_taken_fails_with_its_error_and_writes_nothing) {
    fs::create_symlink(victim(), dir_ / "taken.tmp");
    put(target(), "old");
    OwnedWrite how;
    how.temporary_name = [&](const fs::path&) { return dir_ / "taken.tmp"; };
    EXPECT_EQ(replace_owned_file(target(), "new", how), EEXIST);
    EXPECT_EQ(write_error_text(EEXIST), "临时文件名已被占用");
    EXPECT_EQ(bytes_of(target()), "old");
    EXPECT_EQ(bytes_of(victim()), "precious");
}

TEST_F(OwnedFile, random_names_sit_beside_the_target_and_differ) {
    const fs::path a = random_temporary_name(target());
    const fs::path b = random_temporary_name(target());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), dir_);
    EXPECT_TRUE(a.filename().string().starts_with("settings.ini."));
    EXPECT_EQ(a.extension(), ".tmp");
}

TEST_F(OwnedFile, a_missing_folder_fails_with_its_error) {
    EXPECT_EQ(replace_owned_file(dir_ / "absent" / "file", "x"), ENOENT);
    EXPECT_EQ(write_error_text(ENOENT), "找不到路径");
}

}  // namespace
}  // namespace pellucor::platform
