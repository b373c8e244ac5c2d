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
    EXPECT_EQ(report.items[0].value_data, "\"C:\\Old\\gone.exe\" --tray");
    EXPECT_EQ(report.scanned_values, 6u + 2u + 3u + 2u);  // NoName is neither examined nor counted
}

TEST(RegistryScan, cleaning_refuses_items_outside_the_scanned_keys) {
    auto pc = testing::make_sandbox(machine().c_str());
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
    EXPECT_EQ(testing::runs_starting_with(*pc, "reg"), 0);
    EXPECT_EQ(core::scan_invalid_registry(*pc).count(), 6u);  // nothing deleted
}

TEST(RegistryScan, cleaning_backs_up_then_deletes_what_is_still_invalid) {
    auto pc = testing::make_sandbox(machine().c_str());
    const json scan = call(*pc, "api_registry_scan", json::object());
    ASSERT_EQ(scan["count"], 6);
    // The program named by "Gone" came back since the scan: that item is refused now.
    ASSERT_TRUE(pc->files().create_folders("C:\\Old").ok());
    ASSERT_TRUE(pc->files().write_file("C:\\Old\\gone.exe", "x").ok());
    const json r = call(*pc, "api_registry_clean", {{"items", scan["items"]}, {"confirm", true}});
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
    EXPECT_EQ(history.records[0].counts[2], 3u);
    EXPECT_EQ(history.records[1].counts[0], 6u);
}

TEST(RegistryScan, a_failed_backup_deletes_nothing) {
    auto pc =
        testing::make_sandbox(machine(R"({"reg export": {"exit": 1, "stderr": "错误"}})").c_str());
    const json scan = call(*pc, "api_registry_scan", json::object());
    const json r = call(*pc, "api_registry_clean", {{"items", scan["items"]}, {"confirm", true}});
    EXPECT_EQ(r["cleaned"], 0);
    EXPECT_EQ(r["errors"].size(), 4u);
    EXPECT_EQ(core::scan_invalid_registry(*pc).count(), 6u);
}

}  // namespace
}  // namespace pellucor
