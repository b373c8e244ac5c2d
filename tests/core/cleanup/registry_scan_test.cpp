// The invalid registry scan: which values it judges missing, what cleaning deletes (only what a
// fresh check still finds invalid, after a .reg backup) and its history.
#include "core/cleanup/registry_scan.h"

#include <gtest/gtest.h>

#include "cleanup_fixture.h"
#include "core/bridge/features_api.h"

namespace pellucor {
namespace {

using json = nlohmann::ordered_json;

constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// A machine with six invalid values among valid ones. Run holds six values and two are findings:
// Gone and the unnamed default. The others pass for different reasons: a web address, a variable
// that does not resolve, an unquoted path with spaces followed by an argument, and a bare
// MsiExec.exe that exists in System32. The parameter is pasted in as JSON text, so it must be a
// whole object; the default lets reg export succeed.
std::string machine(const std::string& commands = R"({"reg export": {"exit": 0}})") {
    return std::string(R"({"admin": true, "env": {)") + testing::kBobEnv + R"(},
    "files": {
        "C:\\Windows\\System32\\msiexec.exe": 1,
        "C:\\Program Files\\App\\app.exe": 1,
        "C:\\Program Files\\Kept\\": 0},
    "registry": {
        "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run": {
            "Gone": {"type": "REG_SZ", "data": "\"C:\\Old\\gone.exe\" --tray"},
            "Web": {"type": "REG_SZ", "data": "https://example.com/x.exe"},
            "Unset": {"type": "REG_SZ", "data": "%NO_SUCH_VAR%\\x.exe"},
            "Spaces": {"type": "REG_SZ", "data": "C:\\Program Files\\App\\app.exe -min"},
            "Msi": {"type": "REG_SZ", "data": "MsiExec.exe /X{1234}"},
            "": {"type": "REG_SZ", "data": "C:\\Old\\default.exe"}},
        "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Present": {
            "DisplayName": {"type": "REG_SZ", "data": "Present"},
            "DisplayIcon": {"type": "REG_SZ", "data": "C:\\Program Files\\App\\app.exe,0"},
            "InstallLocation": {"type": "REG_SZ", "data": "C:\\Program Files\\Kept"}},
        "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Stale": {
            "DisplayName": {"type": "REG_SZ", "data": "旧程序"},
            "InstallLocation": {"type": "REG_SZ", "data": "C:\\Program Files\\Stale"},
            "DisplayIcon": {"type": "REG_SZ", "data": "C:\\Program Files\\Stale\\s.exe,0"},
            "UninstallString": {"type": "REG_SZ", "data": "\"C:\\Program Files\\Stale\\u.exe\""}},
        "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\NoName": {
            "UninstallString": {"type": "REG_SZ", "data": "C:\\nothing.exe"}},
        "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\ghost.exe": {
            "": {"type": "REG_SZ", "data": "C:\\Ghost\\ghost.exe"}},
        "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\app.exe": {
            "": {"type": "REG_SZ", "data": "C:\\Program Files\\App\\app.exe"}}},
    "commands": )" +
           commands + "}";
}

TEST(RegistryScan, reports_only_values_whose_targets_are_missing) {
    auto pc = testing::make_sandbox(machine().c_str());
    const core::InvalidRegistryReport report = core::scan_invalid_registry(*pc);
    std::vector<std::string> found;
    for (const auto& item : report.items)
        found.push_back(item.category + "|" + item.location() + "|" + item.value_name + "|" +
                        item.reason);
    // Findings come in scan order: Run, then Uninstall, then App Paths. An empty value name is
    // shown as (默认), and an uninstall reason carries the entry's DisplayName in brackets.
    const std::vector<std::string> expected = {
        std::string("开机启动|HKCU\\") + kRun + "|Gone|启动项指向的文件不存在",
        std::string("开机启动|HKCU\\") + kRun + "|(默认)|启动项指向的文件不存在",
        std::string("卸载残留|HKLM\\") + kUninstall +
            "\\Stale|InstallLocation|安装目录不存在（旧程序）",
        std::string("卸载残留|HKLM\\") + kUninstall +
            "\\Stale|DisplayIcon|图标文件不存在（旧程序）",
        std::string("卸载残留|HKLM\\") + kUninstall +
            "\\Stale|UninstallString|卸载程序不存在（旧程序）",
        "应用路径|HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\ghost.exe|(默认)|"
        "应用路径指向的文件不存在",
    };
    EXPECT_EQ(found, expected);
    // The raw data is reported, with its quotes and argument, not the path taken from it.
    EXPECT_EQ(report.items[0].value_data, "\"C:\\Old\\gone.exe\" --tray");
    // Six in Run, two in Present, three in Stale and two App Paths defaults make 13; DisplayName
    // supplies the text for the reason but is not counted.
    EXPECT_EQ(report.scanned_values, 6u + 2u + 3u + 2u);  // NoName is neither examined nor counted
}

TEST(RegistryScan, cleaning_refuses_items_outside_the_scanned_keys) {
    auto pc = testing::make_sandbox(machine().c_str());
    // The first two keys lie outside what the scan reads, and the third is one level too deep
    // under Uninstall. The fourth names a scanned key, but the hive must match in case. The last
    // two have no hive and differ only in "path", which does not tell them apart, so they collapse
    // into one and six items give five errors.
    const json items = json::array({
        {{"category", "卸载残留"}, {"hive", "HKLM"}, {"key_path", "SOFTWARE\\Microsoft"}},
        {{"category", "开机启动"},
         {"hive", "HKLM"},
         {"key_path", "SOFTWARE\\Microsoft"},
         {"value_name", "x"}},
        {{"category", "卸载残留"},
         {"hive", "HKLM"},
         {"key_path", std::string(kUninstall) + "\\Stale\\Deeper"}},
        {{"category", "开机启动"}, {"hive", "hkcu"}, {"key_path", kRun}, {"value_name", "Gone"}},
        {{"path", "HKCU\\x"}},
        {{"path", "HKCU\\y"}},
    });
    const json r = call(*pc, "api_registry_clean", {{"items", items}, {"confirm", true}});
    EXPECT_EQ(r["ok"], false);
    EXPECT_EQ(r["cleaned"], 0);
    ASSERT_EQ(r["errors"].size(), 5u) << r.dump();
    EXPECT_EQ(r["errors"][3], "未知根键: hkcu");
    EXPECT_EQ(r["errors"][4], "未知根键: ");
    // Refusal comes before the backup, so reg is not even started.
    EXPECT_EQ(testing::runs_starting_with(*pc, "reg"), 0);
    EXPECT_EQ(core::scan_invalid_registry(*pc).count(), 6u);  // nothing deleted
}

TEST(RegistryScan, cleaning_backs_up_then_deletes_what_is_still_invalid) {
    auto pc = testing::make_sandbox(machine().c_str());
    const json scan = call(*pc, "api_registry_scan", json::object());
    ASSERT_EQ(scan["count"], 6);
    // The program named by "Gone" came back since the scan: that item is refused now.
    ASSERT_TRUE(pc->files().create_folders("C:\\Old").ok());
    // Recreating the file makes one reported finding out of date, while the default value in the
    // same Run key stays invalid; cleaning must judge the two apart.
    ASSERT_TRUE(pc->files().write_file("C:\\Old\\gone.exe", "x").ok());
    const json r = call(*pc, "api_registry_clean", {{"items", scan["items"]}, {"confirm", true}});
    // Six items go in: Gone is refused, the three Stale values lead to one deletion of their
    // shared subkey, and the default value and the ghost.exe item make up the rest, 1 + 1 + 1 = 3.
    EXPECT_EQ(r["cleaned"], 3) << r.dump();  // default value, the Stale subkey once, ghost.exe
    ASSERT_EQ(r["errors"].size(), 1u);
    EXPECT_TRUE(r["errors"][0].get<std::string>().starts_with("HKCU\\" + std::string(kRun)));
    EXPECT_EQ(testing::runs_starting_with(*pc, "reg export"), 3);
    const auto left = core::scan_invalid_registry(*pc);
    EXPECT_EQ(left.count(), 0u);
    const auto history = core::load_registry_scan_history(*pc);
    ASSERT_EQ(history.records.size(), 2u);  // the scan, then the cleaning on top
    EXPECT_EQ(history.totals[0], 1u);
    EXPECT_EQ(history.totals[3], 3u);
    // Records run newest first, so index 0 is the cleaning with its 3 deletions and index 1 the
    // scan with its 6 findings.
    EXPECT_EQ(history.records[0].counts[2], 3u);
    EXPECT_EQ(history.records[1].counts[0], 6u);
}

TEST(RegistryScan, a_failed_backup_deletes_nothing) {
    auto pc =
        testing::make_sandbox(machine(R"({"reg export": {"exit": 1, "stderr": "错误"}})").c_str());
    const json scan = call(*pc, "api_registry_scan", json::object());
    const json r = call(*pc, "api_registry_clean", {{"items", scan["items"]}, {"confirm", true}});
    EXPECT_EQ(r["cleaned"], 0);
    // Six items give four errors: Gone, the default value, ghost.exe and one for the Stale subkey
    // that three items share. An item whose backup fails is not deleted, so the rescan finds all
    // six again.
    EXPECT_EQ(r["errors"].size(), 4u);
    EXPECT_EQ(core::scan_invalid_registry(*pc).count(), 6u);
}

// One uninstall entry "App" beside the files and volumes of a case.
std::string uninstall_machine(const std::string& values, const std::string& files,
                              const std::string& volumes = "{}") {
    // The three strings are pasted in as JSON text. The values follow a comma after DisplayName,
    // so they must hold at least one member and no outer braces, which is the form values()
    // returns; files and volumes must be whole objects.
    return std::string(R"({"admin": true, "env": {)") + testing::kBobEnv + R"(},
    "commands": {"reg export": {"exit": 0}},
    "volumes": )" +
           volumes + R"(,
    "files": )" +
           files + R"(,
    "registry": {"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App": {
        "DisplayName": {"type": "REG_SZ", "data": "App"}, )" +
           values + "}}}";
}

// Registry values as JSON members (without the braces), each a REG_SZ.
std::string values(std::initializer_list<std::pair<const char*, const char*>> named) {
    json members = json::object();
    for (const auto& [name, data] : named)
        members[name] = {{"type", "REG_SZ"}, {"data", data}};
    // dump() escapes the backslashes of the paths, so the text can be pasted into a profile as it
    // is; cutting the first and last character drops the braces. The pair DisplayIcon, a.ico
    // becomes "DisplayIcon":{"type":"REG_SZ","data":"a.ico"}.
    const std::string text = members.dump();
    return text.substr(1, text.size() - 2);
}

// The three links tell three outcomes apart: App leads to a folder that exists, Dangling to one
// that does not, and OnCard to drive E:, where the answer depends on the volume state the case
// sets.
constexpr const char* kAppFiles = R"({
    "C:\\Program Files\\App\\unins000.exe": 1,
    "C:\\Program Files\\App\\app.exe": 1,
    "D:\\Games\\App\\": 0,
    "C:\\Games\\App": {"link_to": "D:\\Games\\App"},
    "C:\\Games\\Dangling": {"link_to": "D:\\Games\\Removed"},
    "C:\\Games\\OnCard": {"link_to": "E:\\App"},
    "E:\\App\\unins000.exe": 1})";

struct UninstallCase {
    // Becomes part of the test name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::string values;
    // A JSON object from drive to state; an empty one leaves the drives readable.
    std::string volumes;
    std::vector<std::string> findings;  // value names, in scan order
};

class UninstallEntries : public ::testing::TestWithParam<UninstallCase> {};

TEST_P(UninstallEntries, are_leftovers_only_when_the_program_is_gone) {
    const UninstallCase& c = GetParam();
    auto pc = testing::make_sandbox(uninstall_machine(c.values, kAppFiles, c.volumes).c_str());
    std::vector<std::string> found;
    // items is a member of the returned temporary, so the loop's reference keeps the whole report
    // alive; going through a function that returns a reference would not do so before C++23.
    for (const auto& item : core::scan_invalid_registry(*pc).items)
        found.push_back(item.value_name);
    EXPECT_EQ(found, c.findings);
}

const char* const kUninstaller = "\"C:\\Program Files\\App\\unins000.exe\"";
// This file is absent from kAppFiles, so the uninstaller is missing on a readable drive; the one
// above exists there.
const char* const kGoneUninstaller = "\"C:\\Program Files\\Old\\unins000.exe\" /SILENT";

// An existing uninstaller, plain or quiet, clears the whole entry, whatever its icon or location
// say. An existing InstallLocation does not: in uninstaller_gone the folder is there, yet the icon
// and the uninstaller are reported. A missing icon alone proves nothing, while a missing location
// alone does. Links are followed, so a junction counts by its target. A target on a drive that is
// not ready or denies access gives no finding, even when a junction leads there.
INSTANTIATE_TEST_SUITE_P(
    RegistryScan, UninstallEntries,
    ::testing::Values(
        UninstallCase{"stale_icon_beside_its_uninstaller",
                      values({{"DisplayIcon", "C:\\Program Files\\App\\gone.ico"},
                              {"UninstallString", kUninstaller}}),
                      "{}",
                      {}},
        UninstallCase{"stale_location_beside_its_uninstaller",
                      values({{"InstallLocation", "C:\\Program Files\\Moved"},
                              {"UninstallString", kUninstaller}}),
                      "{}",
                      {}},
        UninstallCase{
            "location_a_junction_to_an_existing_folder",
            values({{"InstallLocation", "C:\\Games\\App"}, {"UninstallString", kUninstaller}}),
            "{}",
            {}},
        UninstallCase{"location_alone_a_junction_to_an_existing_folder",
                      values({{"InstallLocation", "C:\\Games\\App"}}),
                      "{}",
                      {}},
        UninstallCase{"location_alone_a_dangling_junction",
                      values({{"InstallLocation", "C:\\Games\\Dangling"}}),
                      "{}",
                      {"InstallLocation"}},
        UninstallCase{
            "quiet_uninstaller_still_there",
            values({{"UninstallString", kGoneUninstaller}, {"QuietUninstallString", kUninstaller}}),
            "{}",
            {}},
        UninstallCase{"stale_icon_alone", values({{"DisplayIcon", "C:\\Old\\a.ico"}}), "{}", {}},
        UninstallCase{"uninstaller_gone",
                      values({{"InstallLocation", "C:\\Program Files\\App"},
                              {"DisplayIcon", "C:\\Program Files\\Old\\a.exe,0"},
                              {"UninstallString", kGoneUninstaller}}),
                      "{}",
                      {"DisplayIcon", "UninstallString"}},
        UninstallCase{"uninstaller_on_a_ready_card",
                      values({{"UninstallString", "E:\\App\\unins000.exe"}}),
                      "{}",
                      {}},
        UninstallCase{"uninstaller_on_a_card_not_ready",
                      values({{"UninstallString", "E:\\App\\gone.exe"}}),
                      R"({"E:": "not_ready"})",
                      {}},
        UninstallCase{"location_on_a_volume_denying_access",
                      values({{"InstallLocation", "E:\\Other"}}),
                      R"({"e:": "access_denied"})",
                      {}},
        UninstallCase{"location_a_junction_onto_a_card_not_ready",
                      values({{"InstallLocation", "C:\\Games\\OnCard"}}),
                      R"({"E:": "not_ready"})",
                      {}}),
    [](const auto& test) { return std::string(test.param.name); });

// Values naming targets on drive E:, in every place the scan looks; none of the targets exists.
constexpr const char* kOnDriveE = R"(
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run": {
        "Tool": {"type": "REG_SZ", "data": "\"E:\\Tools\\tool.exe\" --tray"},
        "Bare": {"type": "REG_SZ", "data": "ontool.exe -min"}},
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OnE": {
        "DisplayName": {"type": "REG_SZ", "data": "OnE"},
        "InstallLocation": {"type": "REG_SZ", "data": "E:\\OnE"},
        "UninstallString": {"type": "REG_SZ", "data": "E:\\OnE\\uninstall.exe"}},
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\one.exe": {
        "": {"type": "REG_SZ", "data": "E:\\OnE\\one.exe"}})";

TEST(RegistryScan, targets_that_cannot_be_checked_are_never_findings) {
    // The five are Tool, Bare, InstallLocation, UninstallString and the App Paths default. With E:
    // unreadable the same targets give none, since failing to look is not proof that a file is
    // gone.
    const std::vector<std::pair<const char*, std::size_t>> cases = {
        {"{}", 5u},  // drive E: readable: every target is missing (the uninstall entry twice)
        {R"({"E:": "not_ready"})", 0u},
        {R"({"E:": "access_denied"})", 0u},
    };
    for (const auto& [volumes, findings] : cases) {
        // PATH names a folder on E: so that the bare ontool.exe depends on that drive too: a
        // search that cannot look there must not end in a finding.
        const std::string profile = std::string(R"({"admin": true, "env": {)") + testing::kBobEnv +
                                    R"(, "PATH": "E:\\Tools"},
            "volumes": )" + volumes +
                                    R"(, "registry": {)" + kOnDriveE + "}}";
        auto pc = testing::make_sandbox(profile.c_str());
        EXPECT_EQ(core::scan_invalid_registry(*pc).count(), findings) << volumes;
    }
}

// The icon really is missing, so a check of that value alone would delete the entry; the refusal
// rests on the uninstaller found beside it.
TEST(RegistryScan, cleaning_keeps_the_entry_of_a_program_still_installed) {
    // Items as an older scan reported them: the entries of programs still installed are refused.
    auto pc = testing::make_sandbox(
        uninstall_machine(values({{"DisplayIcon", "C:\\Program Files\\App\\gone.ico"},
                                  {"InstallLocation", "C:\\Games\\App"},
                                  {"UninstallString", kUninstaller}}),
                          kAppFiles)
            .c_str());
    const std::string key = std::string(kUninstall) + "\\App";
    const json items = json::array({{{"category", "卸载残留"},
                                     {"hive", "HKLM"},
                                     {"key_path", key},
                                     {"value_name", "DisplayIcon"}}});
    const json r = call(*pc, "api_registry_clean", {{"items", items}, {"confirm", true}});
    EXPECT_EQ(r["cleaned"], 0);
    // The message names the key, not the value, as an uninstall entry is deleted as a whole.
    EXPECT_EQ(r["errors"], json::array({"HKLM\\" + key + ": 目标已存在或条目已不在，未删除"}));
    EXPECT_TRUE(
        pc->registry().open_key(platform::Hive::local_machine, key, platform::RegAccess::read));
    EXPECT_EQ(testing::runs_starting_with(*pc, "reg export"), 0);
}

}  // namespace
}  // namespace pellucor
