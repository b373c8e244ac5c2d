// reg export and slow command overrides on the simulated PC: the real tool's texts and exit
// codes, and a delay that leaves the tool's own answer in place.
#include <string>
#include <vector>

#include "platform/sandbox/profile.h"
#include "sandbox_test_support.h"

namespace pellucor::sandbox::testing {
namespace {

using ::testing::HasSubstr;

// Runs console commands on simulated machines and compares the exit code, the output texts and the
// files left behind with fixed expectations. kDelays serves the override tests and
// export_profile_in the reg export tests, which read kKey and write kFile. The table test builds a
// new machine for each language and case, so a file exported by one case cannot satisfy the check
// of another. The last test runs no command and checks where a bad system_restore section is
// reported.
constexpr const char* kDelays = R"({
    "commands": {
        "ipconfig": {"delay_ms": 1},
        "sc query": {"delay_ms": 1, "exit": 3, "stdout": "slow and overridden\n"}
    }
})";

TEST(SlowOverrides, a_delay_alone_lets_the_tool_answer) {
    auto pc = machine(kDelays);
    // The override is keyed by "ipconfig" alone and still covers a call with arguments. It gives
    // no output or exit code, so the simulated tool supplies both.
    const Printed ran = run_decoded(*pc, {"ipconfig", "/flushdns"});
    EXPECT_EQ(ran.exit_code, 0);
    EXPECT_THAT(ran.out, HasSubstr("已成功刷新 DNS 解析缓存。"));
}

TEST(SlowOverrides, a_delay_with_an_answer_replaces_the_tool) {
    auto pc = machine(kDelays);
    const Printed ran = run_decoded(*pc, {"sc", "query", "Fax"});
    EXPECT_EQ(ran.exit_code, 3);
    // The profile's text ends in a bare line feed, and the command prints it with a Windows line
    // ending.
    EXPECT_EQ(ran.out, "slow and overridden\r\n");
}

constexpr const char* kKey = "HKLM\\SOFTWARE\\Policies\\Microsoft\\Biometrics";
constexpr const char* kFile = "C:\\Users\\Public\\b.reg";

// Builds the profile by joining strings, so the language must be a plain tag that needs no JSON
// escaping. Only Inner is denied, not its parent Locked, so an export of Locked meets the refusal
// inside the branch. The Public folder is laid out empty to give the export somewhere to write.
std::string export_profile_in(const char* language) {
    return std::string(R"({"language": ")") + language + R"(",
        "registry": {"HKLM\\SOFTWARE\\Policies\\Microsoft\\Biometrics": {
            "Enabled": {"type": "REG_DWORD", "data": 0}},
            "HKLM\\SOFTWARE\\Locked\\Inner": {"X": {"type": "REG_DWORD", "data": 1}}},
        "deny": ["HKLM\\SOFTWARE\\Locked\\Inner"],
        "files": {"C:\\Users\\Public\\": 0}})";
}

// One command line with its exit code and the texts for both languages. Success is reported on the
// output stream and errors on the error stream, so the other one stays empty.
struct ExportCase {
    const char* label;
    std::vector<std::string> argv;
    int exit_code;
    std::string zh_out, en_out, zh_err, en_err;
};

const ExportCase kExportCases[] = {
    {"exports_for_a_standard_user",
     {"reg", "export", kKey, kFile, "/y"},
     0,
     "操作成功完成。\r\n",
     "The operation completed successfully.\r\n",
     "",
     ""},
    {"missing_key",
     {"reg", "export", "HKLM\\SOFTWARE\\Nope", kFile, "/y"},
     1,
     "",
     "",
     "错误: 系统找不到指定的注册表项或值。\r\n",
     "ERROR: The system was unable to find the specified registry key or value.\r\n"},
    {"denied_inside_the_branch",
     {"reg", "export", "HKLM\\SOFTWARE\\Locked", kFile, "/y"},
     1,
     "",
     "",
     "错误: 拒绝访问。\r\n",
     "ERROR: Access is denied.\r\n"},
    {"one_operand",
     {"reg", "export", kKey},
     1,
     "",
     "",
     "错误: 无效语法。\r\n键入 \"REG EXPORT /?\" 了解用法。\r\n",
     "ERROR: Invalid syntax.\r\nType \"REG EXPORT /?\" for usage.\r\n"},
};

TEST(RegExport, answers_like_reg_exe_in_both_languages) {
    for (const char* language : {"zh-CN", "en-US"}) {
        const bool zh = std::string(language) == "zh-CN";
        for (const ExportCase& c : kExportCases) {
            // Exporting only reads HKLM and writes to the Public folder, so it has to work without
            // administrator rights.
            auto pc = machine(export_profile_in(language), /*standard_user=*/true);
            const Printed ran = run_decoded(*pc, c.argv);
            EXPECT_EQ(ran.exit_code, c.exit_code) << c.label;
            EXPECT_EQ(ran.out, zh ? c.zh_out : c.en_out) << c.label;
            EXPECT_EQ(ran.err, zh ? c.zh_err : c.en_err) << c.label;
            // The file must exist exactly when the exit code is 0. For the denied branch this
            // means that an export which fails partway leaves no file behind.
            EXPECT_EQ(pc->files().kind(kFile) == platform::FileKind::file, c.exit_code == 0)
                << c.label;
        }
    }
}

TEST(RegExport, an_existing_file_is_kept_without_slash_y) {
    auto pc = machine(export_profile_in("zh-CN"));
    ASSERT_TRUE(succeeded(pc->files().write_file(kFile, "old")));
    const auto ran = pc->commands().run({"reg", "export", kKey, kFile});
    // The call succeeds because the command ran; the tool's own refusal is in the exit code
    // checked next.
    ASSERT_TRUE(succeeded(ran));
    EXPECT_EQ(ran->exit_code, 1);
    EXPECT_EQ(*pc->files().read_file(kFile), "old");
    ASSERT_TRUE(succeeded(pc->commands().run({"reg", "export", kKey, kFile, "/y"})));
    // The bytes FF FE are the byte order mark of little-endian UTF-16, the encoding reg.exe uses
    // for its exports. They also show that the old text was replaced.
    EXPECT_TRUE(pc->files().read_file(kFile)->starts_with("\xFF\xFE"));
}

TEST(RegExport, a_file_in_a_missing_folder_is_an_error) {
    auto pc = machine(export_profile_in("en-US"));
    const Printed ran = run_decoded(*pc, {"reg", "export", kKey, "C:\\Nope\\b.reg", "/y"});
    EXPECT_EQ(ran.exit_code, 1);
    EXPECT_EQ(ran.err, "ERROR: The system cannot find the path specified.\r\n");
}

TEST(SystemRestoreProfile, wrong_values_are_named_with_their_place) {
    // The three mistakes are a number for a switch, text that is not a time, and an unknown key.
    for (const char* bad : {R"({"system_restore": {"enabled": 1}})",
                            R"({"system_restore": {"last_point": "yesterday"}})",
                            R"({"system_restore": {"when": 1}})"}) {
        try {
            machine(bad);
            ADD_FAILURE() << bad;
        } catch (const ProfileError& e) {
            // The dot at the end matters: the message has to name a field inside the section, not
            // just the section.
            EXPECT_THAT(e.what(), HasSubstr("system_restore.")) << bad;
        }
    }
}

}  // namespace
}  // namespace pellucor::sandbox::testing
