// Who may change a path a run with rights reads: the rule on the facts of each component (the
// host's owner and mode bits; Windows' owner and DACL, with the SIDs and masks a real PC has),
// and the host's reading of real folders, links and missing files.
#include "platform/path_trust.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "sandbox_test_support.h"

namespace pellucor::platform {
namespace {

namespace fs = std::filesystem;

// The account the POSIX table judges for: it is the second argument of first_untrusted, so
// components owned by 1000 or by root (0) pass on ownership, while those owned by 1001 do not.
constexpr std::uint32_t kMe = 1000;
constexpr std::uint32_t kOther = 1001;

// The three flags are positional: present, folder, link. Swapping them still compiles and would
// quietly turn a row into a different case.
PosixComponent posix_folder(const char* path, std::uint32_t owner, std::uint32_t mode) {
    return {path, true, true, false, owner, mode};
}
PosixComponent posix_file(const char* path, std::uint32_t owner, std::uint32_t mode) {
    return {path, true, false, false, owner, mode};
}
// Owner and mode are placeholders, because nothing exists to read them from. Whether a missing
// entry is acceptable depends on the folder above it: the table expects /opt (0755) to pass and
// /tmp (01777) to be blamed.
PosixComponent posix_missing(const char* path) {
    return {path, false, false, false, 0, 0};
}

// The verdict names `untrusted` first and says why; an empty `untrusted` means all are trusted.
void expect_verdict(const std::optional<Untrusted>& verdict, const std::string& untrusted) {
    // The streamed text is evaluated only when the expectation fails, so the empty optional is not
    // dereferenced in the passing case.
    if (untrusted.empty()) {
        EXPECT_FALSE(verdict) << verdict->path << ": " << verdict->reason;
        return;
    }
    // A failed ASSERT returns from this helper only, not from the test that called it. Callers
    // that go on to use the verdict have to check it again themselves.
    ASSERT_TRUE(verdict);
    EXPECT_EQ(verdict->path, untrusted);
    EXPECT_FALSE(verdict->reason.empty());
}

// Each chain runs from the root down to the path in question, and the verdict is the first
// component that fails. A row with several components therefore also pins which one gets the
// blame.
TEST(PathTrustRule, posix_owner_and_mode_of_every_component) {
    const PosixComponent root = posix_folder("/", 0, 0755);
    // The sticky bit lets only an entry's owner, the folder's owner or root rename or delete that
    // entry. So /tmp passes when the next component exists, and a foreign /tmp/pc is blamed
    // itself. When the next component is missing, or /tmp ends the chain, /tmp is blamed.
    const PosixComponent tmp = posix_folder("/tmp", 0, 01777);
    // The write bits for group and others decide the mode rows: 0775 has 0020 set and 0646 has
    // 0002 set, so both fail, while 0755 and 0644 have neither. A link's 0777 does not count
    // against it, but its owner does.
    const struct {
        const char* name;
        std::vector<PosixComponent> chain;
        const char* untrusted;  // nullptr: trusted
    } cases[] = {
        {"root's folders, my file",
         {root, posix_folder("/opt", 0, 0755), posix_file("/opt/pellucor.ini", kMe, 0600)},
         nullptr},
        {"a folder of another account",
         {root, posix_folder("/home", 0, 0755), posix_folder("/home/li", kOther, 0700),
          posix_file("/home/li/pellucor.ini", kMe, 0600)},
         "/home/li"},
        {"a folder others may write",
         {root, posix_folder("/srv", 0, 0777), posix_folder("/srv/pc", kMe, 0700)},
         "/srv"},
        {"a folder its group may write",
         {root, posix_folder("/srv", 0, 0775), posix_file("/srv/keep.json", 0, 0644)},
         "/srv"},
        {"a file others may write", {root, posix_file("/keep.json", 0, 0646)}, "/keep.json"},
        {"my folder in /tmp", {root, tmp, posix_folder("/tmp/pc", kMe, 0700)}, nullptr},
        {"another account's folder in /tmp",
         {root, tmp, posix_folder("/tmp/pc", kOther, 0700),
          posix_file("/tmp/pc/keep.json", kMe, 0600)},
         "/tmp/pc"},
        {"a file anyone may still create in /tmp",
         {root, tmp, posix_missing("/tmp/pellucor.ini")},
         "/tmp"},
        {"a sticky folder as the program's own", {root, tmp}, "/tmp"},
        {"a file not there yet in my folder",
         {root, posix_folder("/opt", 0, 0755), posix_missing("/opt/pellucor.ini")},
         nullptr},
        {"a link's own mode bits",
         {root,
          {"/opt", true, false, true, 0, 0777},
          posix_folder("/usr", 0, 0755),
          posix_file("/usr/pellucor-cli", 0, 0755)},
         nullptr},
        {"another account's link", {root, {"/opt", true, false, true, kOther, 0777}}, "/opt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null pointer must not reach the std::string parameter, so it becomes the empty string
        // that expect_verdict reads as trusted.
        expect_verdict(first_untrusted(c.chain, kMe), c.untrusted ? c.untrusted : "");
    }
}

// Windows as it is installed: the volume root lets every signed-in user create folders (this
// folder only) and gives them Modify on what they create (inherit-only, so not read here);
// Program Files belongs to TrustedInstaller. Masks are the ones icacls shows.
constexpr const char* kUsers = "S-1-5-32-545";
constexpr const char* kAuthenticatedUsers = "S-1-5-11";
constexpr const char* kEveryone = "S-1-1-0";
constexpr const char* kAlice = "S-1-5-21-1004336348-1177238915-682003330-1001";
constexpr std::uint32_t kFull = 0x001F01FF;
// Differs from kFull by 0x000C0040: changing permissions, taking ownership and deleting children.
// It still includes writing, appending and deleting, so granting it to ordinary users makes a
// folder untrusted.
constexpr std::uint32_t kModify = 0x001301BF;
// Contains no bit for writing, appending, deleting or changing permissions, which is why kUsers
// and kEveryone can hold it in chains that are trusted.
constexpr std::uint32_t kReadExecute = 0x001200A9;

// Builds a folder that is present, is not a link and has a DACL. The rows for a missing DACL or a
// junction start from such a component and flip the one field they are about.
WindowsComponent win_folder(const char* path, const char* owner,
                            std::vector<AllowedAccess> allowed) {
    return {path, true, true, false, owner, true, std::move(allowed)};
}

TEST(PathTrustRule, windows_owner_and_dacl_of_every_component) {
    const std::vector<AllowedAccess> admins_only = {
        {kAdministratorsSid, kFull}, {kSystemSid, kFull}, {kUsers, kReadExecute}};
    // On a folder, 0x00000004 is the right to add subfolders. It cannot replace a child that
    // already exists, so the volume passes above Program Files, but it is blamed when the next
    // component is not there yet.
    const WindowsComponent volume = win_folder("C:\\", kTrustedInstallerSid,
                                               {{kAdministratorsSid, kFull},
                                                {kSystemSid, kFull},
                                                {kUsers, kReadExecute},
                                                {kAuthenticatedUsers, 0x00000004}});
    // The system accounts hold Modify or more here without spoiling the verdict; the remaining
    // entries only read and execute. This component has to pass for the rows below it to reach
    // Pellucor.
    const WindowsComponent program_files = win_folder("C:\\Program Files", kTrustedInstallerSid,
                                                      {{kTrustedInstallerSid, kFull},
                                                       {kSystemSid, kModify},
                                                       {kAdministratorsSid, kModify},
                                                       {kUsers, kReadExecute},
                                                       {"S-1-15-2-1", kReadExecute},
                                                       {"S-1-15-2-2", kReadExecute}});
    const WindowsComponent installed =
        win_folder("C:\\Program Files\\Pellucor", kAdministratorsSid, admins_only);
    // A copy, so it keeps the owner and access list of the installed folder; only the path and the
    // folder flag change.
    WindowsComponent program = installed;
    program.path = "C:\\Program Files\\Pellucor\\pellucor-cli.exe";
    program.is_folder = false;
    // Takes the component by value, so the extra entry lands in a copy and the shared components
    // stay unchanged for the other rows.
    const auto granting = [](WindowsComponent component, const char* sid, std::uint32_t mask) {
        component.allowed.push_back({sid, mask});
        return component;
    };
    // Applies one change to a copy, for facts other than an added access entry, such as the owner,
    // the DACL flag or the link flag.
    const auto with = [](WindowsComponent component, auto change) {
        change(component);
        return component;
    };
    // Most rows start from the trusted chain and spoil one fact. Delete-children on Program Files
    // blames that folder, since its holder could remove Pellucor whatever Pellucor's own list
    // says. Without a DACL Windows grants everyone full access, so there is no single SID to name.
    // A junction is refused even with a trusted owner and list, unlike a root-owned link in the
    // POSIX table.
    const struct {
        const char* name;
        std::vector<WindowsComponent> chain;
        const char* untrusted;
        const char* account;  // the SID the reason names, if any
    } cases[] = {
        {"installed into Program Files",
         {volume, program_files, installed, program},
         nullptr,
         nullptr},
        {"installed at the volume root (/D=C:\\Pellucor)",
         {volume,
          win_folder(
              "C:\\Pellucor", kAdministratorsSid,
              {{kAdministratorsSid, kFull}, {kSystemSid, kFull}, {kAuthenticatedUsers, kModify}})},
         "C:\\Pellucor",
         kAuthenticatedUsers},
        {"unpacked in Downloads",
         {volume,
          win_folder("C:\\Users", kSystemSid, {{kSystemSid, kFull}, {kEveryone, kReadExecute}}),
          win_folder("C:\\Users\\alice", kAlice, {{kAlice, kFull}, {kSystemSid, kFull}})},
         "C:\\Users\\alice",
         kAlice},
        {"a file not there yet at the volume root",
         {volume, {"C:\\pellucor.ini", false, false, false, "", true, {}}},
         "C:\\",
         kAuthenticatedUsers},
        {"generic write for Users",
         {volume, program_files, granting(installed, kUsers, 0x40000000)},
         "C:\\Program Files\\Pellucor",
         kUsers},
        {"change permissions for Everyone",
         {volume, program_files, installed, granting(program, kEveryone, 0x00040000)},
         "C:\\Program Files\\Pellucor\\pellucor-cli.exe",
         kEveryone},
        {"delete children in a folder above",
         {volume, granting(program_files, kUsers, 0x00000040), installed},
         "C:\\Program Files",
         kUsers},
        {"an owner who is a user",
         {volume, program_files,
          with(installed, [](WindowsComponent& c) { c.owner_sid = kUsers; })},
         "C:\\Program Files\\Pellucor",
         kUsers},
        {"no DACL",
         {volume, program_files, with(installed, [](WindowsComponent& c) { c.has_dacl = false; })},
         "C:\\Program Files\\Pellucor",
         nullptr},
        {"a junction",
         {volume, program_files, with(installed, [](WindowsComponent& c) { c.is_link = true; })},
         "C:\\Program Files\\Pellucor",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No account is passed here, unlike in the POSIX call: a folder that belongs to the user,
        // such as C:\Users\alice, is untrusted even though nobody else can write to it.
        const std::optional<Untrusted> verdict = first_untrusted(c.chain);
        expect_verdict(verdict, c.untrusted ? c.untrusted : "");
        // The verdict is tested again because a failed assertion in expect_verdict does not end
        // this loop. Rows whose reason involves no particular account leave the SID null and skip
        // the check.
        if (verdict && c.account != nullptr) {
            EXPECT_NE(verdict->reason.find(c.account), std::string::npos) << verdict->reason;
        }
    }
}

// The host's reading, on folders of this test's own under the temporary folder (sticky, and
// the next component is this account's, so it is trusted as /tmp is).
class HostPathTrustTest : public ::testing::Test {
protected:
    // Runs before each test on a fresh fixture, so modes loosened by one test do not reach
    // another.
    void SetUp() override {
        fs::create_directory(root_ / "pc");
        fs::create_directory(root_ / "shared");
        // Set explicitly because the umask would trim the mode given at creation. The result is
        // 0777 without the sticky bit, so anyone could replace the files inside.
        fs::permissions(root_ / "shared", fs::perms::all);
        std::ofstream(root_ / "pc" / "keep.json") << "{}";
        // Fixes the file at 0600 whatever the umask is, so the trusted rows do not depend on the
        // environment.
        fs::permissions(root_ / "pc" / "keep.json", fs::perms::owner_read | fs::perms::owner_write);
        std::ofstream(root_ / "shared" / "keep.json") << "{}";
    }
    sandbox::testing::TempFolder folder_;
    // Bound to the path held by folder_, so folder_ has to stay declared before it: members are
    // initialised in declaration order.
    const fs::path& root_ = folder_.path();
};

TEST_F(HostPathTrustTest, reads_every_component_and_follows_links) {
    fs::create_symlink(root_ / "shared" / "keep.json", root_ / "pc" / "to-shared.json");
    // The target is relative and resolves against the folder holding the link, so it means
    // pc/keep.json and not a file in the working directory.
    fs::create_symlink("keep.json", root_ / "pc" / "to-own.json");
    // The rows share one tree and run in order, and what a setup changes stays changed. The rows
    // that loosen keep.json and then pc come last; a new row that relies on the tight modes
    // belongs before them.
    const struct {
        const char* name;
        fs::path path;
        std::function<void()> setup;
        fs::path untrusted;  // empty: trusted
    } cases[] = {
        {"my file in my folder", root_ / "pc" / "keep.json", [] {}, {}},
        {"a file not there yet in my folder", root_ / "pc" / "none" / "pellucor.ini", [] {}, {}},
        {"through .. and a relative link", root_ / "pc" / ".." / "pc" / "to-own.json", [] {}, {}},
        {"a folder others may write", root_ / "shared" / "keep.json", [] {}, root_ / "shared"},
        {"a link into a folder others may write", root_ / "pc" / "to-shared.json", [] {},
         root_ / "shared"},
        {"a file others may write", root_ / "pc" / "keep.json",
         [this] { fs::permissions(root_ / "pc" / "keep.json", fs::perms::all); },
         root_ / "pc" / "keep.json"},
        {"a file anyone may create in a sticky folder", root_ / "pc" / "pellucor.ini",
         [this] { fs::permissions(root_ / "pc", fs::perms::all | fs::perms::sticky_bit); },
         root_ / "pc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        // An empty path becomes an empty string, meaning trusted. For a link the blame falls where
        // it leads: pc/to-shared.json is expected to report the folder shared, not the link or pc.
        expect_verdict(first_untrusted_path({c.path}), c.untrusted.string());
    }
}

// Only root can give a folder to another account; an ordinary account sees this case in the
// rule's table above.
TEST_F(HostPathTrustTest, a_folder_of_another_account_is_untrusted) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand a folder to another account";
    // The test runs as root here, so 65534 is neither root nor the caller. keep.json keeps its
    // owner and its 0600 mode, which leaves the folder as the only component at fault.
    ASSERT_EQ(::chown((root_ / "pc").c_str(), 65534, 65534), 0);
    const std::optional<Untrusted> verdict = first_untrusted_path({root_ / "pc" / "keep.json"});
    ASSERT_TRUE(verdict);
    EXPECT_EQ(verdict->path, (root_ / "pc").string());
}

}  // namespace
}  // namespace pellucor::platform
