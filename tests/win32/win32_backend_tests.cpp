// What only the real Windows backend can show: command-line quoting as a real child parses it,
// pipes under load, killing a whole tree of children, registry views and access rights, the
// ANSI code page and the system's error texts.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "contract_test.h"
#include "platform/win32/win32_support.h"

namespace pellucor::contract {
namespace {

using namespace std::chrono_literals;
using platform::FileKind;
using platform::Hive;
using platform::RegAccess;
using platform::RegValue;
using platform::RegView;

// The folder of the test program, where the helper children are built.
std::string helper(const std::string& name) {
    wchar_t path[MAX_PATH] = {};
    // GetModuleFileNameW returns the length without the terminator, and that length bounds the
    // view, so the unused rest of the buffer stays out of it.
    const std::wstring_view program(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
    // The + 1 keeps the last backslash, so the name can be appended directly: for C:\t\tests.exe
    // the backslash is at index 4 and the first five characters, C:\t\, are kept.
    return platform::win32::to_utf8(program.substr(0, program.find_last_of(L'\\') + 1)) + name;
}

// Waits up to ten seconds for something a detached child does.
template <class Condition>
bool eventually(Condition condition) {
    // 200 rounds of 50 ms make up the ten seconds; a condition that already holds ends the loop
    // without a sleep.
    for (int i = 0; i < 200 && !condition(); ++i)
        std::this_thread::sleep_for(50ms);
    // Asked once more so that a change during the last sleep still counts. A condition that holds
    // is therefore evaluated at least twice, so it must be repeatable and stay true once it is.
    return condition();
}

// One parameter is a whole argument list, without the program's name.
class ArgvQuoting : public ContractTest,
                    public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(ArgvQuoting, child_receives_each_argument_unchanged) {
    const std::vector<std::string>& args = GetParam();
    // The child's path comes first as its own name. argv_echo skips that entry, so the expected
    // text is built from args alone.
    std::vector<std::string> argv = {helper("argv_echo.exe")};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string expected;
    for (const std::string& arg : args)
        expected += arg + "\n";

    const auto output = must(pc().commands().run(argv), "run argv_echo");
    EXPECT_EQ(output.exit_code, 0);
    // With one line per argument, an empty one shows as a bare line break: {"", "after empty"}
    // gives "\nafter empty\n". A dropped, merged or split argument changes the text. An argument
    // that held a line break itself would blur this, so none of the cases has one.
    EXPECT_EQ(output.out, expected);
    // The same lists must also survive joining and splitting inside this process, program path
    // included.
    EXPECT_EQ(platform::split_command_line(platform::join_command_line(argv)), argv);
}

INSTANTIATE_TEST_SUITE_P(
    Win32, ArgvQuoting,
    ::testing::Values(std::vector<std::string>{"plain", "two words", "tab\there"},
                      std::vector<std::string>{"", "after empty"},
                      std::vector<std::string>{"say \"hi\"", "\"", "\"\""},
                      std::vector<std::string>{"C:\\Program Files\\", "trailing\\", "x\\\\"},
                      std::vector<std::string>{"a\\\"b", "a\\\\\"b c", "\\\\server\\share\\"},
                      std::vector<std::string>{"\\MicrosoftWindows\\Maps\\Maps Update Task"},
                      std::vector<std::string>{"中文 参数", "start=", "disabled"}));

using Win32Backend = ContractTest;

TEST_F(Win32Backend, both_pipes_drain_while_the_child_writes_megabytes) {
    // 1,048,576 bytes for each stream, which output_flood writes as 1048 pieces of 1000 bytes and
    // a last one of 576.
    constexpr std::size_t kBytes = 1 << 20;
    // The same load runs with the default options and with a sixty-second limit, so setting a
    // limit must not cost output.
    for (const platform::RunOptions& options : {platform::RunOptions{}, {60s}}) {
        const auto output =
            must(pc().commands().run({helper("output_flood.exe"), std::to_string(kBytes)}, options),
                 "run output_flood");
        EXPECT_EQ(output.exit_code, 0);
        // Comparing whole strings catches lost bytes as well as bytes that ended up in the other
        // stream.
        EXPECT_EQ(output.out, std::string(kBytes, 'o'));
        EXPECT_EQ(output.err, std::string(kBytes, 'e'));
    }
}

TEST_F(Win32Backend, time_out_also_ends_the_children_of_the_child) {
    // The inner cmd inherits the output pipes; unless it dies too, the run never sees their end.
    const auto started = std::chrono::steady_clock::now();
    // A step of 0 from 0 to 1 never reaches the end, so the inner loop runs until it is killed.
    // The single % is the form for a command line; a batch file would need two.
    const auto result =
        pc().commands().run({"cmd", "/c", "cmd /c for /l %i in (0,0,1) do @rem"}, {300ms});
    EXPECT_EQ(error_code(result), platform::win_error::timeout);
    // Far above the 300 ms limit to allow for a slow machine, yet low enough to fail if the run
    // hangs on the inherited pipes.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
}

TEST_F(Win32Backend, spawn_starts_the_child_without_waiting) {
    const std::string folder = file_path("spawned");
    // The new folder is the evidence that the child ran. It may appear after spawn has returned,
    // hence the polling below.
    ASSERT_TRUE(succeeded(pc().commands().spawn({"cmd", "/c", "mkdir", folder})));
    EXPECT_TRUE(eventually([&] { return files().kind(folder) == FileKind::folder; }));
}

TEST_F(Win32Backend, start_detached_runs_in_the_given_working_folder) {
    // The folder's name is relative, so it lands in the scratch folder only if the working folder
    // reached the child. Its space matters too: unquoted, mkdir would make two folders, "made" and
    // "here".
    ASSERT_TRUE(succeeded(pc().shell().start_detached({"cmd", "/c", "mkdir", "made here"},
                                                      backend_.scratch_folder, CREATE_NO_WINDOW)));
    EXPECT_TRUE(
        eventually([&] { return files().kind(file_path("made here")) == FileKind::folder; }));
    // A program that does not exist is reported by the call itself.
    EXPECT_EQ(error_code(pc().shell().start_detached({"pellucor-no-such-program"}, {}, 0)),
              platform::win_error::file_not_found);
}

// Whether the process token has `privilege` enabled now.
bool privilege_enabled(const wchar_t* privilege) {
    platform::win32::UniqueHandle token;
    LUID luid{};
    // A privilege is known to the token by a LUID, which is looked up by name because the value is
    // local to the running system.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out()) ||
        !LookupPrivilegeValueW(nullptr, privilege, &luid))
        return false;
    DWORD size = 0;
    // This call has no buffer and is expected to fail; it is made for the size it stores, since
    // the list of privileges varies in length.
    GetTokenInformation(token.get(), TokenPrivileges, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token.get(), TokenPrivileges, buffer.data(), size, &size))
        return false;
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    for (DWORD at = 0; at < privileges->PrivilegeCount; ++at) {
        const LUID_AND_ATTRIBUTES& held = privileges->Privileges[at];
        // Holding a privilege is not enough: one that is listed but switched off gives false.
        if (held.Luid.LowPart == luid.LowPart && held.Luid.HighPart == luid.HighPart)
            return (held.Attributes & SE_PRIVILEGE_ENABLED) != 0;
    }
    return false;
}

// The backup and restore privileges let whoever holds them read and replace any file; they are
// on only for the load or unload of a hive, whether it succeeds or not.
TEST_F(Win32Backend, hive_privileges_are_off_again_after_a_load_or_unload) {
    const std::string mount = "Pellucor_PrivilegeTest";
    // Neither the hive file nor the mount exists, so both calls take their failure path, where the
    // privileges must be dropped as well.
    EXPECT_EQ(error_code(registry().load_hive(mount, file_path("NTUSER.DAT"))),
              platform::win_error::file_not_found);
    EXPECT_EQ(error_code(registry().unload_hive(mount)), platform::win_error::file_not_found);
    for (const wchar_t* privilege : {L"SeBackupPrivilege", L"SeRestorePrivilege"})
        EXPECT_FALSE(privilege_enabled(privilege));
}

// What a handle opened with the given access is expected to allow.
struct AccessCase {
    RegAccess access;
    bool can_query;
    bool can_set;
};

TEST_F(Win32Backend, key_access_decides_what_a_handle_may_do) {
    const AccessCase cases[] = {
        {RegAccess::read, true, false},           {RegAccess::set_value, false, true},
        {RegAccess::read_write, true, true},      {RegAccess::all, true, true},
        {RegAccess::maximum_allowed, true, true},
    };
    // The value exists before the cases run, so a refused query can be told from a missing value.
    ASSERT_TRUE(succeeded(create_key()->set_value("Probe", RegValue::dword(1))));
    for (const AccessCase& c : cases) {
        // Rights are fixed when a key is opened, so each case needs a handle of its own.
        auto key = must(open_key("", c.access), "open_key");
        // 5 is the Windows error code for access denied, 0 means success.
        const auto denied = [](bool allowed) { return allowed ? 0 : 5; };
        EXPECT_EQ(error_code(key->query_value("Probe")), denied(c.can_query));
        EXPECT_EQ(error_code(key->set_value("Probe", RegValue::dword(2))), denied(c.can_set));
    }
}

TEST_F(Win32Backend, wow64_32_view_lands_under_wow6432node) {
    const std::string name = "Software\\PellucorViewTest";
    auto redirected =
        registry().create_key(Hive::local_machine, name, RegAccess::all, RegView::wow64_32);
    ASSERT_TRUE(succeeded(redirected));
    ASSERT_TRUE(succeeded((*redirected)->set_value("View", RegValue::sz("32-bit"))));

    // Reads the key back by its real path in the default view, which shows where the redirected
    // creation put it.
    auto native =
        must(registry().open_key(Hive::local_machine, "Software\\WOW6432Node\\PellucorViewTest",
                                 RegAccess::read),
             "open through WOW6432Node");
    EXPECT_EQ(must(native->query_value("View"), "query"), RegValue::sz("32-bit"));
    // The plain name must not exist in the default view; otherwise the key was not redirected.
    EXPECT_EQ(error_code(registry().open_key(Hive::local_machine, name, RegAccess::read)),
              platform::win_error::file_not_found);

    // Clean-up has to go through the 32-bit view again, because the default view has no such key
    // under Software.
    auto software = must(
        registry().open_key(Hive::local_machine, "Software", RegAccess::all, RegView::wow64_32),
        "open 32-bit Software");
    EXPECT_TRUE(succeeded(software->delete_subkey("PellucorViewTest")));
}

TEST_F(Win32Backend, this_process_is_listed_with_its_working_set_and_a_measured_share) {
    // Taken as the starting point for the second listing's CPU share; its entries are not looked
    // at.
    auto first = must(pc().processes().list(), "first listing");
    // Spend 100 ms of this process's own CPU time, not of the wall clock: on a busy machine the
    // scheduler may give a wall-clock spin too little time for the second listing to measure.
    const auto cpu_time_100ns = [] {
        FILETIME created, exited, kernel, user;
        GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
        // A FILETIME comes as two 32-bit halves that must be joined before adding. User and kernel
        // time both count as CPU time spent.
        return (ULARGE_INTEGER{{user.dwLowDateTime, user.dwHighDateTime}}).QuadPart +
               (ULARGE_INTEGER{{kernel.dwLowDateTime, kernel.dwHighDateTime}}).QuadPart;
    };
    // volatile keeps the compiler from removing a loop whose result nobody uses.
    volatile unsigned long long spin = 0;
    const auto spent_before = cpu_time_100ns();
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    // 1,000,000 units of 100 ns are the 100 ms. The 20-second deadline ends the loop if the
    // process hardly gets to run.
    while (cpu_time_100ns() - spent_before < 1'000'000 &&
           std::chrono::steady_clock::now() < give_up)
        spin = spin + 1;
    auto second = must(pc().processes().list(), "second listing");
    const auto self = std::find_if(second.begin(), second.end(),
                                   [](const auto& p) { return p.pid == GetCurrentProcessId(); });
    ASSERT_NE(self, second.end());
    // Tied to the file name of the test program, so renaming the program means changing this too.
    EXPECT_EQ(self->name, "win32_contract_tests.exe");
    EXPECT_GT(self->rss, 1u << 20);
    EXPECT_GT(self->cpu_percent, 0.0);
    EXPECT_EQ(error_code(pc().processes().terminate(0xFFFFFFF0u, 10ms)),
              platform::win_error::invalid_parameter);
}

TEST_F(Win32Backend, error_texts_are_the_system_messages_without_line_breaks) {
    // Both set-ups make a later removal fail: Parent has a subkey and full has a folder inside.
    // They must come first, because the list below reads the error of each call.
    create_key("Parent\\Child");
    ASSERT_TRUE(succeeded(files().create_folders(file_path("full\\inside"))));
    const std::vector<platform::SysError> errors = {
        create_key()->query_value("Missing").error(),
        create_key()->delete_subkey("Parent").error(),
        files().remove_empty_folder(file_path("full")).error(),
        pc().commands().run(backend_.hang_command, {100ms}).error(),
    };
    for (const platform::SysError& error : errors) {
        EXPECT_FALSE(error.text.empty()) << error.code;
        // Searches the whole text, so breaks inside a message count as well as the one Windows
        // puts at its end.
        EXPECT_EQ(error.text.find_last_of("\r\n"), std::string::npos) << error.text;
        EXPECT_NE(error.text.back(), ' ') << error.text;
    }
}

// A text in the ANSI code page decodes back to the UTF-8 it came from. Which texts the code
// page can hold depends on the system's locale, so each candidate is tried where it fits.
TEST_F(Win32Backend, ansi_code_page_text_decodes_to_utf8) {
    EXPECT_EQ(pc().environment().ansi_code_page(), static_cast<int>(GetACP()));
    int representable = 0;
    for (const std::wstring& text : {std::wstring(L"\u4f60\u597d"), std::wstring(L"caf\u00e9"),
                                     std::wstring(L"\u041f\u0440\u0438")}) {
        BOOL lossy = FALSE;
        char bytes[32] = {};
        // Without WC_NO_BEST_FIT_CHARS a letter could be swapped for a lookalike, such as e for é,
        // without counting as lossy, and the text would then not decode back to the original.
        const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(),
                                             static_cast<int>(text.size()), bytes, sizeof bytes,
                                             nullptr, &lossy);
        if (lossy || size == 0)
            continue;
        ++representable;
        // With an explicit length no terminator is written, so the zero fill is what ends the
        // string. The longest candidate takes 6 bytes in UTF-8.
        char utf8[32] = {};
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8,
                            sizeof utf8, nullptr, nullptr);
        EXPECT_EQ(pc().environment().decode_ansi(std::string(bytes, size)), std::string(utf8));
    }
    // Fails if every candidate was skipped, since the loop would then have checked nothing.
    EXPECT_GT(representable, 0);
}

// Only the query: emptying would throw away the files of whoever runs the tests on Windows.
TEST_F(Win32Backend, recycle_bin_can_be_measured) {
    EXPECT_TRUE(succeeded(pc().shell().recycle_bin()));
}

TEST_F(Win32Backend, machine_is_named_as_windows_names_it) {
    const std::string machine = pc().environment().os_version().machine;
    EXPECT_TRUE(machine == "AMD64" || machine == "ARM64") << machine;
}

}  // namespace
}  // namespace pellucor::contract
