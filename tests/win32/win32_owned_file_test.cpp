// Writing files on the real backend: a file the program does not own (the hosts file) keeps
// its attributes when rewritten, and a link at the target or at the temporary name never
// carries a write to the file it points at.
#include <windows.h>

#include <filesystem>
#include <string>

#include "contract_test.h"
#include "links.h"
#include "platform/owned_file.h"
#include "platform/win32/win32_support.h"

namespace pellucor::contract {
namespace {

using platform::win32::to_wide;

using Win32Writes = ContractTest;

TEST_F(Win32Writes, a_rewritten_file_keeps_its_read_only_and_hidden_attributes) {
    write("hosts", "127.0.0.1 localhost\r\n");
    const std::wstring hosts = to_wide(file_path("hosts"));
    const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    ASSERT_TRUE(SetFileAttributesW(hosts.c_str(), kept));
    const auto rewritten = files().rewrite_file(file_path("hosts"), "0.0.0.0 a.example\r\n");
    ASSERT_TRUE(rewritten) << rewritten.error().code;
    EXPECT_EQ(must(files().read_file(file_path("hosts")), "read_file"), "0.0.0.0 a.example\r\n");
    EXPECT_EQ(GetFileAttributesW(hosts.c_str()) & kept, kept);
    SetFileAttributesW(hosts.c_str(), FILE_ATTRIBUTE_NORMAL);
    // A file of the program's own gets a fresh file.
    ASSERT_TRUE(files().write_file(file_path("own"), "x"));
    EXPECT_EQ(GetFileAttributesW(to_wide(file_path("own")).c_str()) & kept, 0u);
}

TEST_F(Win32Writes, a_link_at_the_target_or_the_temporary_name_leaves_its_target_unchanged) {
    write("victim.txt", "precious");
    const std::wstring victim = to_wide(file_path("victim.txt"));
    const std::wstring target = to_wide(file_path("settings.ini"));
    const std::wstring forced = to_wide(file_path("forced.tmp"));
    for (const std::wstring& link : {target, forced}) {
        SCOPED_TRACE(platform::win32::to_utf8(link));
        ASSERT_TRUE(make_file_link(link, victim));
        bool forced_once = false;
        platform::OwnedWrite how;
        how.temporary_name = [&](const std::filesystem::path& file) {
            if (forced_once)
                return platform::random_temporary_name(file);
            forced_once = true;
            return std::filesystem::path(forced);
        };
        ASSERT_EQ(platform::replace_owned_file(target, "new bytes", how), 0);
        EXPECT_EQ(must(files().read_file(file_path("victim.txt")), "read_file"), "precious");
        EXPECT_EQ(files().kind(file_path("settings.ini")), platform::FileKind::file);
        EXPECT_EQ(must(files().read_file(file_path("settings.ini")), "read_file"), "new bytes");
        remove_link_itself(link);
        DeleteFileW(target.c_str());
    }
}

}  // namespace
}  // namespace pellucor::contract
