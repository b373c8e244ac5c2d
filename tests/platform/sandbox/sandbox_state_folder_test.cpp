// The state folder: a machine outlives the process that changed it, a folder is seeded only
// while it is new, and a save that fails half-way loses nothing and changes nothing.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sandbox_test_support.h"

namespace pellucor::sandbox::testing {
namespace {

namespace fs = std::filesystem;
using platform::Hive;
using platform::RegAccess;
using platform::RegValue;
using ::testing::HasSubstr;

constexpr const char* kDesktopKey = "Control Panel\\Desktop";

// Each test gets a fixture object of its own and with it a new temporary folder, so no state
// passes from one test to the next.
class StateFolder : public ::testing::Test {
protected:
    // Each call builds a new machine object on the same folder, which is how these tests imitate a
    // second process. The state folder does not exist before the first call. Warnings gather in
    // warnings_ over all calls of a test.
    std::unique_ptr<SandboxPlatform> open(std::optional<fs::path> profile = std::nullopt) {
        return SandboxPlatform::open_folder(state_dir_, profile, default_profile_, {}, warnings_);
    }

    // ASSERT_TRUE returns from the function it stands in and so needs a void one. It ends this
    // helper only; the calling test goes on with the failure recorded.
    static void set_delay(platform::Platform& pc, const std::string& delay) {
        auto key = pc.registry().open_key(Hive::current_user, kDesktopKey, RegAccess::set_value);
        ASSERT_TRUE(succeeded(key));
        ASSERT_TRUE(succeeded((*key)->set_value("MenuShowDelay", RegValue::sz(delay))));
    }

    // An error is turned into text, so a comparison with an expected delay fails and shows the
    // error number.
    static std::string delay(platform::Platform& pc) {
        auto value = query(pc, Hive::current_user, kDesktopKey, "MenuShowDelay");
        return value ? value->text : "error " + std::to_string(value.error().code);
    }

    // Has to be declared before the paths below: members are initialised in this order, and the
    // profiles are written into this folder.
    TempFolder dir_;
    // The stock delay of 400 differs from the values the tests write, so a machine that was seeded
    // again by mistake is noticed.
    const fs::path default_profile_ =
        dir_.write("default.json",
                   R"({"name": "stock", "registry": {"HKCU\\Control Panel\\Desktop": {
              "MenuShowDelay": {"type": "REG_SZ", "data": "400"}}}})");
    const fs::path other_profile_ = dir_.write("other.json", R"({"name": "other"})");
    const fs::path state_dir_ = dir_ / "state";
    std::vector<std::string> warnings_;
};

TEST_F(StateFolder, a_change_is_seen_by_the_next_machine_opened_on_the_folder) {
    // The machine is a temporary that is gone at the end of this statement, so the next one can
    // know the change only from the folder.
    set_delay(*open(), "0");
    const auto reopened = open();
    EXPECT_EQ(delay(*reopened), "0");
    EXPECT_EQ(reopened->journal().back()["op"], "reg.set_value");
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(StateFolder, two_processes_on_one_folder_see_and_keep_each_others_changes) {
    // As the program and pellucor-cli sharing a machine: neither overwrites the other.
    const auto program = open();
    // Both machines are open before either changes anything. The first therefore has to notice a
    // change made after it was opened.
    const auto cli = open();
    set_delay(*cli, "0");
    EXPECT_EQ(delay(*program), "0");
    auto key =
        program->registry().create_key(Hive::current_user, "Software\\Other", RegAccess::all);
    ASSERT_TRUE(succeeded(key));
    ASSERT_TRUE(succeeded((*key)->set_value("X", RegValue::dword(1))));
    // A third machine finds both changes, so the first one's save did not put back the delay it
    // had started with.
    const auto later = open();
    EXPECT_EQ(delay(*later), "0");
    EXPECT_TRUE(succeeded(query(*later, Hive::current_user, "Software\\Other", "X")));
}

TEST_F(StateFolder, a_new_folder_is_seeded_from_the_profile_given) {
    EXPECT_EQ(open(other_profile_)->machine().name, "other");
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(StateFolder, a_profile_for_a_folder_that_holds_a_machine_is_ignored_with_one_warning) {
    set_delay(*open(), "0");
    const auto reopened = open(other_profile_);
    EXPECT_EQ(reopened->machine().name, "stock");
    EXPECT_EQ(delay(*reopened), "0");
    // Two opens, one warning: opening without a profile adds none.
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_THAT(warnings_[0], HasSubstr(other_profile_.string()));
}

TEST_F(StateFolder, reset_forgets_the_machine_and_the_next_open_seeds_again) {
    set_delay(*open(), "0");
    SandboxPlatform::reset_folder(state_dir_);
    const auto reseeded = open(other_profile_);
    EXPECT_EQ(reseeded->machine().name, "other");
    EXPECT_TRUE(warnings_.empty());
    // The journal starts afresh as well; the earlier set_value entry is gone.
    ASSERT_EQ(reseeded->journal().size(), 1u);
    EXPECT_EQ(reseeded->journal()[0]["op"], "seed");
}

TEST_F(StateFolder, a_non_empty_folder_without_a_machine_is_refused) {
    fs::create_directories(state_dir_);
    // One file is enough to make the folder non-empty, and with no machine.json it cannot be taken
    // for a machine.
    dir_.write("state/notes.txt", "mine");
    try {
        open();
        ADD_FAILURE() << "a foreign folder was taken for a machine";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr(state_dir_.string()));
    }
    // A machine.json left by the refused call would make the next open take the folder for a
    // machine.
    EXPECT_FALSE(fs::exists(state_dir_ / "machine.json"));
}

TEST_F(StateFolder, reset_of_a_folder_without_a_machine_deletes_nothing) {
    fs::create_directories(state_dir_ / "drives" / "photos");
    const fs::path photo = dir_.write("state/drives/photos/a.jpg", "jpeg");
    SandboxPlatform::reset_folder(state_dir_);
    EXPECT_EQ(read_bytes(photo), "jpeg");
    // The reset did not empty the folder, so opening it is refused as before, and that refusal
    // must not touch the photo either.
    EXPECT_ANY_THROW(open());
    EXPECT_EQ(read_bytes(photo), "jpeg");
}

TEST_F(StateFolder, a_seed_that_fails_leaves_the_folder_new) {
    // A file and a folder of the same name cannot both be laid out.
    const fs::path clash =
        dir_.write("clash.json", R"({"files": {"C:\\junk": 1, "C:\\junk\\inner.tmp": 1}})");
    EXPECT_ANY_THROW(open(clash));
    // Opening the same folder again has to work. Remains of the failed seed would make it a
    // non-empty folder without a machine, which is refused.
    EXPECT_EQ(open()->machine().name, "stock");
}

TEST_F(StateFolder, a_save_that_fails_changes_nothing) {
    const auto pc = open();
    set_delay(*pc, "200");
    const json journal_before = pc->journal();
    const std::string file_before = read_bytes(state_dir_ / "machine.json");
    // The new state cannot take the old one's place while a folder stands at its name.
    fs::rename(state_dir_ / "machine.json", state_dir_ / "machine.json.kept");
    fs::create_directory(state_dir_ / "machine.json");

    auto key = pc->registry().open_key(Hive::current_user, kDesktopKey, RegAccess::set_value);
    ASSERT_TRUE(succeeded(key));
    const auto written = (*key)->set_value("MenuShowDelay", RegValue::sz("0"));
    EXPECT_EQ(error_code(written), platform::win_error::write_fault);
    // A command fails with the same error, since running even this one has to be saved.
    EXPECT_EQ(error_code(pc->commands().run({"ipconfig", "/flushdns"})),
              platform::win_error::write_fault);

    // Read while the folder still blocks the file's name: the failed write must not show in the
    // running machine.
    EXPECT_EQ(delay(*pc), "200");
    EXPECT_EQ(pc->journal(), journal_before);
    // Removes the folder only if it is empty and throws otherwise, so the failed save cannot have
    // put anything into it.
    fs::remove(state_dir_ / "machine.json");
    fs::rename(state_dir_ / "machine.json.kept", state_dir_ / "machine.json");
    EXPECT_EQ(read_bytes(state_dir_ / "machine.json"), file_before);
    // Nothing of the failed save is left beside the state.
    for (const auto& entry : fs::directory_iterator(state_dir_))
        EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();

    // The same machine object has to be able to save again once the obstacle is gone.
    set_delay(*pc, "0");
    EXPECT_EQ(delay(*open()), "0");
}

}  // namespace
}  // namespace pellucor::sandbox::testing
