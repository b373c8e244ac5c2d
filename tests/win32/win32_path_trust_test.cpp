// Who may change a path, as the real backend reads it: a folder's owner and DACL entries, a
// missing file, and a chain of folders whose owner is the signed-in user rather than an
// administrators account, refused. What a real Windows installation grants whom is the rule's
// own table test: Wine gives every file its user as owner, so a trusted chain cannot be shown
// here.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "platform/path_trust.h"
#include "platform/win32/win32_support.h"

namespace pellucor::platform {
namespace {

namespace fs = std::filesystem;

class Win32PathTrust : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
        folder_ = fs::path(temp) / ("pellucor-trust-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    fs::path folder_;
};

// Wine keeps no DACL that is set on a file; it answers one made from the host's mode bits
// (SYSTEM and the user in full, Everyone as the mode allows), which is what is read back here.
TEST_F(Win32PathTrust, reads_the_owner_and_the_entries_of_a_folder) {
    WindowsComponent component;
    const std::optional<std::string> failed = read_windows_component(folder_, component);
    ASSERT_FALSE(failed) << *failed;
    EXPECT_TRUE(component.exists);
    EXPECT_TRUE(component.is_folder);
    EXPECT_FALSE(component.is_link);
    ASSERT_TRUE(component.has_dacl);
    EXPECT_EQ(component.owner_sid.rfind("S-1-5-21-", 0), 0u) << component.owner_sid;
    bool system_full = false;
    for (const AllowedAccess& entry : component.allowed) {
        EXPECT_EQ(entry.sid.rfind("S-1-", 0), 0u) << entry.sid;
        system_full = system_full || (entry.sid == kSystemSid && entry.mask == 0x001F01FF);
    }
    EXPECT_TRUE(system_full);

    // A user's folder is refused for its owner.
    const std::optional<Untrusted> verdict = first_untrusted(std::vector{component});
    ASSERT_TRUE(verdict);
    EXPECT_NE(verdict->reason.find(component.owner_sid), std::string::npos) << verdict->reason;
}

TEST_F(Win32PathTrust, a_chain_owned_by_the_signed_in_user_is_refused) {
    const fs::path missing = folder_ / "pellucor.ini";
    WindowsComponent component;
    ASSERT_FALSE(read_windows_component(missing, component));
    EXPECT_FALSE(component.exists);

    const std::optional<Untrusted> verdict = first_untrusted_path({missing});
    ASSERT_TRUE(verdict);
    // The first component up from the volume root whose owner or entries let the user in.
    const std::string file = win32::to_utf8(missing.wstring());
    EXPECT_EQ(file.rfind(verdict->path, 0), 0u) << verdict->path;
    EXPECT_FALSE(verdict->reason.empty());
}

}  // namespace
}  // namespace pellucor::platform
