// Rights on the simulated PC: a process without administrator rights may change only the
// current user's hive; denied keys and protected services refuse even an administrator.
#include <string>

#include "sandbox_test_support.h"

namespace pellucor::sandbox::testing {
namespace {

using platform::Hive;
using platform::RegAccess;
using platform::RegValue;
namespace win_error = platform::win_error;

// Makes registry, file, service and cmd requests as a standard user and as an administrator, and
// checks which are refused. Passing true as the second argument of machine gives the standard
// user; without it the process is an administrator. Many tests also read the key, service or file
// afterwards, because a refusal must leave it as it was. kRightsProfile serves the registry and
// service tests. kHostsProfile serves the file and redirection tests, which all turn on who can
// reach the hosts file or the user's own folder.
constexpr const char* kRightsProfile = R"({
    "registry": {
        "HKLM\\SOFTWARE\\Vendor": {"Mode": {"type": "REG_DWORD", "data": 1}},
        "HKLM\\SOFTWARE\\Locked\\Inner": {"Mode": {"type": "REG_DWORD", "data": 1}},
        "HKCU\\Software\\Vendor": {}
    },
    "deny": ["HKLM\\SOFTWARE\\Locked"],
    "services": {"WaaSMedicSvc": {"start": "demand", "protected": true}}
})";

TEST(StandardUser, cannot_create_keys_under_hklm) {
    const auto pc = machine(kRightsProfile, true);
    EXPECT_EQ(
        error_code(pc->registry().create_key(Hive::local_machine, "SOFTWARE\\New", RegAccess::all)),
        win_error::access_denied);
    // The answer is "not found" and not "access denied", so the refused call did not leave a key
    // behind.
    EXPECT_EQ(error_code(query(*pc, Hive::local_machine, "SOFTWARE\\New", "x")),
              win_error::file_not_found);
}

TEST(StandardUser, cannot_open_hklm_for_writing) {
    const auto pc = machine(kRightsProfile, true);
    // Each of these asks for a right to write, so the refusal comes when the key is opened, before
    // any value is touched.
    for (RegAccess access : {RegAccess::set_value, RegAccess::read_write, RegAccess::all}) {
        EXPECT_EQ(
            error_code(pc->registry().open_key(Hive::local_machine, "SOFTWARE\\Vendor", access)),
            win_error::access_denied);
    }
}

TEST(StandardUser, opens_hklm_with_maximum_allowed_and_fails_only_when_setting) {
    const auto pc = machine(kRightsProfile, true);
    // maximum_allowed asks for whatever the caller may have. For a standard user on HKLM that is
    // reading, so opening succeeds and the refusal only comes from set_value. Callers that open
    // keys this way must check the result of each write.
    auto key = pc->registry().open_key(Hive::local_machine, "SOFTWARE\\Vendor",
                                       RegAccess::maximum_allowed);
    ASSERT_TRUE(succeeded(key));
    EXPECT_EQ((*key)->query_value("Mode")->number, 1u);
    EXPECT_EQ(error_code((*key)->set_value("Mode", RegValue::dword(0))), win_error::access_denied);
    // Read again through the same handle: the refused write left the value at 1.
    EXPECT_EQ((*key)->query_value("Mode")->number, 1u);
}

TEST(StandardUser, may_write_hkcu) {
    const auto pc = machine(kRightsProfile, true);
    auto key =
        pc->registry().create_key(Hive::current_user, "Software\\Vendor\\Child", RegAccess::all);
    ASSERT_TRUE(succeeded(key));
    EXPECT_TRUE(succeeded((*key)->set_value("Mode", RegValue::dword(7))));
    // Reads the value back by a separate query, not through the handle that wrote it.
    EXPECT_EQ(query(*pc, Hive::current_user, "Software\\Vendor\\Child", "Mode")->number, 7u);
}

TEST(Administrator, writes_hklm) {
    const auto pc = machine(kRightsProfile);
    // The key is already in the profile, so create_key opens the existing one, with the full
    // access a standard user is refused.
    auto key = pc->registry().create_key(Hive::local_machine, "SOFTWARE\\Vendor", RegAccess::all);
    ASSERT_TRUE(succeeded(key));
    EXPECT_TRUE(succeeded((*key)->set_value("Mode", RegValue::dword(0))));
}

TEST(DeniedKeys, refuse_an_administrator_at_every_depth) {
    const auto pc = machine(kRightsProfile);
    auto& reg = pc->registry();
    // The profile denies only SOFTWARE\Locked. The second path shows that the denial covers keys
    // below it and ignores case.
    for (const char* subkey : {"SOFTWARE\\Locked", "software\\LOCKED\\inner"}) {
        SCOPED_TRACE(subkey);
        EXPECT_EQ(error_code(reg.open_key(Hive::local_machine, subkey, RegAccess::read)),
                  win_error::access_denied);
        // Here maximum_allowed fails too, unlike for a standard user on an ordinary HKLM key,
        // because a denied key leaves no right to grant.
        EXPECT_EQ(error_code(reg.open_key(Hive::local_machine, subkey, RegAccess::maximum_allowed)),
                  win_error::access_denied);
        EXPECT_EQ(error_code(reg.create_key(Hive::local_machine, subkey, RegAccess::all)),
                  win_error::access_denied);
    }
    EXPECT_EQ(
        error_code(reg.create_key(Hive::local_machine, "SOFTWARE\\Locked\\New", RegAccess::all)),
        win_error::access_denied);
    // A key that does not exist is reported as missing even below a denied one, so this shows that
    // the refused call created nothing.
    EXPECT_EQ(error_code(query(*pc, Hive::local_machine, "SOFTWARE\\Locked\\New", "x")),
              win_error::file_not_found);
}

TEST(ProtectedServices, refuse_sc_config_even_from_an_administrator) {
    const auto pc = machine(kRightsProfile);
    // sc expects "start=" and its value as two separate arguments.
    const Printed printed =
        run_decoded(*pc, {"sc", "config", "WaaSMedicSvc", "start=", "disabled"});
    // The exit code is the system error itself, 5 for access denied, and the message goes to the
    // output stream, not the error stream.
    EXPECT_EQ(printed.exit_code, win_error::access_denied);
    EXPECT_EQ(printed.out, "[SC] OpenService 失败 5:\r\n\r\n拒绝访问。\r\n\r\n");
    EXPECT_EQ(pc->machine().find_service("WaaSMedicSvc")->start, "demand");
}

// The link in the user's folder leads into the system folder. It gives a path that begins where a
// standard user may write and ends where he may not.
constexpr const char* kHostsProfile = R"({"files": {
    "C:\\Windows\\System32\\drivers\\etc\\hosts": {"text": "127.0.0.1 localhost\r\n"},
    "C:\\Users\\xiaoming\\Documents\\": 0,
    "C:\\Users\\xiaoming\\etc": {"link_to": "C:\\Windows\\System32\\drivers\\etc"}
}})";
constexpr const char* kHosts = "C:\\Windows\\System32\\drivers\\etc\\hosts";

// Every spelling that reaches the system folder is judged as the folder itself.
TEST(StandardUser, cannot_write_the_system_folder_by_any_spelling) {
    const auto pc = machine(kHostsProfile, true);
    // The spellings vary the case, the slashes and the dot and dot-dot parts, and the last one
    // passes through the link. Comparing the text of the path with the system folder would miss
    // several of them.
    for (const char* path :
         {"C:\\Windows\\System32\\drivers\\etc\\hosts",
          "c:\\windows\\system32\\DRIVERS\\etc\\hosts",
          "C:\\Users\\xiaoming\\..\\..\\Windows\\System32\\drivers\\etc\\hosts",
          "C:/Windows/System32/drivers/etc/hosts", "C:\\Windows\\.\\System32\\drivers\\etc\\hosts",
          "C:\\Users\\xiaoming\\etc\\hosts"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(error_code(pc->files().write_file(path, "0.0.0.0 x\r\n")),
                  win_error::access_denied);
        EXPECT_EQ(error_code(pc->files().remove_file(path)), win_error::access_denied);
    }
    EXPECT_EQ(pc->files().read_file(kHosts).value(), "127.0.0.1 localhost\r\n");
}

TEST(StandardUser, may_remove_a_link_in_the_users_folder_but_not_what_it_leads_to) {
    const auto pc = machine(kHostsProfile, true);
    // Here the link is the last part of the path, so the link itself is removed and the folder
    // holding it decides the rights. In the test above it stood in the middle of the path and was
    // followed.
    EXPECT_TRUE(succeeded(pc->files().remove_file("C:\\Users\\xiaoming\\etc")));
    EXPECT_EQ(pc->files().read_file(kHosts).value(), "127.0.0.1 localhost\r\n");
}

TEST(StandardUser, may_write_the_users_own_folder) {
    const auto pc = machine(kHostsProfile, true);
    // Dot-dot parts and mixed slashes are no reason to refuse. This path leaves Documents and
    // comes back, and what counts is the folder where it ends.
    EXPECT_TRUE(succeeded(
        pc->files().write_file("C:\\Users\\xiaoming\\Documents\\..\\Documents/note.txt", "mine")));
    EXPECT_EQ(pc->files().read_file("C:\\Users\\xiaoming\\Documents\\note.txt").value(), "mine");
}

// A cmd command line, who runs it, and what must come of it. The label becomes the test's name.
struct RedirectCase {
    const char* label;
    bool standard_user;
    const char* command;
    int exit_code;
    const char* err;
    const char* hosts;  // the file's bytes afterwards
};

// cmd passes on the blank before the redirection sign, so "echo x > file" writes "x " and a line
// ending, while "echo x>> file" writes no blank. One sign replaces the old text and two add to it.
const RedirectCase kRedirectCases[] = {
    {"standard_user_dot_dot", true,
     "echo x > C:\\Users\\xiaoming\\..\\..\\Windows\\System32\\drivers\\etc\\hosts", 1,
     "拒绝访问。\r\n", "127.0.0.1 localhost\r\n"},
    {"standard_user_append", true, "echo x >> C:\\Windows\\System32\\drivers\\etc\\hosts", 1,
     "拒绝访问。\r\n", "127.0.0.1 localhost\r\n"},
    {"administrator_replaces", false,
     "echo x > C:\\Users\\xiaoming\\..\\..\\Windows\\System32\\drivers\\etc\\hosts", 0, "",
     "x \r\n"},
    {"administrator_appends", false, "echo x>> C:\\Windows\\System32\\drivers\\etc\\hosts", 0, "",
     "127.0.0.1 localhost\r\nx\r\n"},
};

class CmdRedirect : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(CmdRedirect, writes_only_where_the_rights_reach) {
    const RedirectCase& c = GetParam();
    const auto pc = machine(kHostsProfile, c.standard_user);
    // The whole command line is a single argument, so it is the simulated cmd that has to find the
    // redirection and open the file.
    const Printed printed = run_decoded(*pc, {"cmd", "/c", c.command});
    EXPECT_EQ(printed.exit_code, c.exit_code);
    // Empty in each case: the echoed text goes to the file, or is dropped when the file is
    // refused, and the refusal goes to the error stream.
    EXPECT_EQ(printed.out, "");
    EXPECT_EQ(printed.err, c.err);
    EXPECT_EQ(pc->files().read_file(kHosts).value(), c.hosts);
}

INSTANTIATE_TEST_SUITE_P(Sandbox, CmdRedirect, ::testing::ValuesIn(kRedirectCases),
                         [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace pellucor::sandbox::testing
