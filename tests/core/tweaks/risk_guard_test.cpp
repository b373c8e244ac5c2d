// The risk guard's engine half: which options are high-risk, the restore point as the
// simulated Windows answers it, and the .reg exports with their README in the data folder.
#include "core/tweaks/risk_guard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <regex>

#include "core/tweaks/registry_query.h"
#include "platform/scripts/restore_point.h"
#include "platform/utf16.h"
#include "support/sandbox_fixture.h"

namespace pellucor {
namespace {

using json = nlohmann::ordered_json;
using testing::make_sandbox;

TEST(RiskGuard, selected_options_follow_the_table_order_not_the_map) {
    EXPECT_TRUE(selected_high_risk({{"ws_debloat_edge", true}, {"flush_dns_cache", true}}).empty());
    const auto selected = selected_high_risk({{"ws_disable_biometrics", true},
                                              {"ws_disable_windows_update", true},
                                              {"ws_disable_hyper_v", false}});
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0].flag, "ws_disable_windows_update");
    EXPECT_EQ(selected[0].description, "禁用 Windows 更新（可能长期缺少安全补丁）");
    EXPECT_EQ(selected[1].flag, "ws_disable_biometrics");
    EXPECT_EQ(selected[1].description, "禁用生物识别（Windows Hello 指纹/人脸将不可用）");
}

TEST(RiskGuard, backup_keys_keep_their_order) {
    const char* keys[] = {"HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate",
                          "HKLM\\SOFTWARE\\Policies\\Microsoft\\WindowsStore",
                          "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\Windows Feeds",
                          "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\CloudContent",
                          "HKLM\\System\\CurrentControlSet\\Control\\DeviceGuard",
                          "HKLM\\SOFTWARE\\Policies\\Microsoft\\Biometrics",
                          "HKLM\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings"};
    ASSERT_EQ(kRegBackupKeys.size(), std::size(keys));
    for (std::size_t i = 0; i < std::size(keys); ++i)
        EXPECT_EQ(kRegBackupKeys[i], keys[i]) << i;
}

TEST(RiskGuard, description_is_escaped_then_cut_to_sixty_characters) {
    const std::string sixty_five(65, 'a');
    const std::string fifty_nine(59, 'b');
    const std::pair<std::string, std::string> cases[] = {
        {"Pellucor-高危优化前", "Pellucor-高危优化前"},
        {"It's mine", "It''s mine"},
        {sixty_five, std::string(60, 'a')},
        {"中文" + std::string(70, 'x'), "中文" + std::string(58, 'x')},
        // The cut would fall between a quote and its double: the lone quote goes too.
        {fifty_nine + "'z", fifty_nine},
        {std::string(58, 'c') + "'z", std::string(58, 'c') + "''"},
        // PowerShell also ends a single-quoted string at typographic single quotes.
        {"a\u2019b", "a\u2019\u2019b"},
    };
    for (const auto& [description, escaped] : cases)
        EXPECT_EQ(_escape_restore_point_description(description), escaped) << description;
}

struct RestoreCase {
    const char* name;
    const char* language;
    bool standard_user;
    json system_restore;  // null: the profile has no section
    bool ok;
    std::string message;  // the whole message, or its start for a failure
};

json hours_ago(double hours) {
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return {{"enabled", true}, {"last_point", static_cast<std::int64_t>(now - hours * 3600)}};
}

TEST(RiskGuard, restore_point_outcomes_follow_the_machine) {
    const std::string failed = "系统还原点创建失败（可稍后在「系统还原」中手动创建）：";
    const RestoreCase cases[] = {
        {"fresh", "zh-CN", false, nullptr, true, "已创建系统还原点：Pellucor-高危优化前"},
        {"a day ago", "zh-CN", false, hours_ago(25), true, "已创建系统还原点：Pellucor-高危优化前"},
        {"an hour ago", "zh-CN", false, hours_ago(1), true, "近期已有还原点，跳过重复创建。"},
        {"an hour ago, English", "en-US", false, hours_ago(1), true,
         "近期已有还原点，跳过重复创建。"},
        {"switched off",
         "zh-CN",
         false,
         {{"enabled", false}},
         false,
         failed + "由于出现以下错误，无法运行此命令: 0x80070422。"},
        {"standard user", "en-US", true, nullptr, false,
         failed + "This command cannot be run due to the error: Access is denied."},
    };
    for (const RestoreCase& c : cases) {
        json profile = {{"language", c.language}};
        if (!c.system_restore.is_null())
            profile["system_restore"] = c.system_restore;
        auto machine = make_sandbox(profile.dump().c_str(), c.standard_user);
        EXPECT_EQ(create_system_restore_point(*machine), (ActionResult{c.ok, c.message})) << c.name;
    }
}

TEST(RiskGuard, restore_point_script_carries_the_escaped_description) {
    auto machine = make_sandbox();
    const ActionResult made =
        create_system_restore_point(*machine, "Bob's " + std::string(70, 'x'));
    EXPECT_EQ(made.message, "已创建系统还原点：Bob's " + std::string(70, 'x'));
    bool recorded = false;
    for (const auto& entry : machine->journal()) {
        if (entry.value("op", "") == "run" &&
            entry.value("command", "").starts_with("powershell")) {
            EXPECT_NE(entry["command"].get<std::string>().find("Bob''s xxx"), std::string::npos);
        }
        if (entry.value("op", "") == "restore_point.create") {
            recorded = true;
            EXPECT_EQ(entry["description"], "Bob's " + std::string(53, 'x'));
        }
    }
    EXPECT_TRUE(recorded);
    // A second point the same day is refused, and that is no failure.
    EXPECT_EQ(create_system_restore_point(*machine),
              (ActionResult{true, "近期已有还原点，跳过重复创建。"}));
}

TEST(RiskGuard, a_powershell_that_hangs_is_a_failed_line) {
    auto machine = make_sandbox(R"({"commands": {"powershell": {"hang": true}}})");
    const ActionResult made = create_system_restore_point(*machine);
    EXPECT_FALSE(made.ok);
    EXPECT_TRUE(made.message.starts_with("创建还原点异常: ")) << made.message;
}

// ---- the registry export -------------------------------------------------------------------

// A .reg file read back: key -> value name -> data as written after "=".
using RegFile = std::map<std::string, std::map<std::string, std::string>>;

using platform::utf8_from_utf16le;

// Reads a quoted reg string at `at`, undoing \\ and \"; leaves `at` after the closing quote.
std::string read_quoted(const std::string& line, std::size_t& at) {
    std::string text;
    for (++at; at < line.size() && line[at] != '"'; ++at) {
        if (line[at] == '\\')
            ++at;
        text += line[at];
    }
    ++at;
    return text;
}

RegFile parse_reg_file(const std::string& bytes) {
    EXPECT_TRUE(bytes.starts_with("\xFF\xFE"));
    std::string text = utf8_from_utf16le(bytes.substr(2));
    EXPECT_TRUE(text.starts_with("Windows Registry Editor Version 5.00\r\n\r\n"));
    EXPECT_TRUE(text.ends_with("\r\n\r\n"));
    // Continued hex lines end in a backslash and go on after two blanks.
    for (std::size_t at; (at = text.find("\\\r\n  ")) != std::string::npos;)
        text.erase(at, 5);
    RegFile file;
    std::string key;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = text.substr(start, end - start);
        if (line.empty() || line.starts_with("Windows Registry Editor"))
            continue;
        if (line.front() == '[') {
            key = line.substr(1, line.size() - 2);
            file[key];
            continue;
        }
        std::size_t at = 0;
        const std::string name = line[0] == '@' ? (at = 1, "") : read_quoted(line, at);
        EXPECT_EQ(line[at], '=') << line;
        std::string data = line.substr(at + 1);
        if (data.starts_with("\"")) {
            std::size_t q = 0;
            data = "sz:" + read_quoted(data, q);
        }
        file[key][name] = data;
    }
    return file;
}

std::string stamp_folder(platform::Platform& machine) {
    auto root = backup_dir(machine);
    EXPECT_TRUE(root);
    auto listed = machine.files().list_folder(*root);
    EXPECT_TRUE(listed);
    EXPECT_EQ(listed->size(), 1u);
    if (!listed || listed->empty())
        return {};
    EXPECT_TRUE(std::regex_match(listed->front().name, std::regex("\\d{8}_\\d{6}")))
        << listed->front().name;
    return *root + "\\" + listed->front().name;
}

std::vector<std::string> names_in(platform::Platform& machine, const std::string& folder) {
    std::vector<std::string> names;
    const auto listed = machine.files().list_folder(folder);
    EXPECT_TRUE(listed) << folder;
    if (!listed)
        return names;
    for (const auto& entry : *listed)
        names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RiskGuard, export_without_any_key_makes_the_folder_with_its_readme) {
    auto machine = make_sandbox("{}", /*standard_user=*/true);
    const ActionResult exported = export_registry_backup(*machine);
    const std::string folder = stamp_folder(*machine);
    EXPECT_EQ(exported, (ActionResult{true, "相关注册表键当前不存在；已建立备份目录：" + folder}));
    EXPECT_TRUE(folder.starts_with(*machine->environment().get("LOCALAPPDATA") +
                                   "\\Pellucor\\restore_backups\\"));
    EXPECT_EQ(names_in(*machine, folder), std::vector<std::string>{"README.txt"});
    const std::string stamp = folder.substr(folder.size() - 15);
    EXPECT_EQ(*machine->files().read_file(folder + "\\README.txt"),
              "Pellucor高危优化前注册表备份\r\n时间: " + stamp +
                  "\r\n还原方法: 双击对应 .reg 合并，或使用系统还原点回退。\r\n");
}

TEST(RiskGuard, export_writes_one_file_per_existing_key_and_they_read_back) {
    auto machine = make_sandbox(R"({"registry": {
        "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate": {
            "NoAutoUpdate": {"type": "REG_DWORD", "data": 1},
            "Server": {"type": "REG_SZ", "data": "C:\\wsus \"main\""}},
        "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate\\AU": {
            "": {"type": "REG_SZ", "data": "默认"},
            "Big": {"type": "REG_QWORD", "data": 4294967296}},
        "HKLM\\System\\CurrentControlSet\\Control\\DeviceGuard": {
            "Path": {"type": "REG_EXPAND_SZ", "data": "%SystemRoot%"},
            "List": {"type": "REG_MULTI_SZ", "data": ["a", "b"]},
            "Blob": {"type": "REG_BINARY", "data": "00ff10"}}
    }})",
                                /*standard_user=*/true);
    const ActionResult exported = export_registry_backup(*machine);
    const std::string folder = stamp_folder(*machine);
    EXPECT_EQ(exported, (ActionResult{true, "注册表已备份到：" + folder + "（2 个文件）"}));
    EXPECT_EQ(names_in(*machine, folder),
              (std::vector<std::string>{"00.reg", "04.reg", "README.txt"}));

    const RegFile update = parse_reg_file(*machine->files().read_file(folder + "\\00.reg"));
    const std::string wu =
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate";
    const RegFile update_expected = {
        {wu, {{"NoAutoUpdate", "dword:00000001"}, {"Server", "sz:C:\\wsus \"main\""}}},
        {wu + "\\AU", {{"", "sz:默认"}, {"Big", "hex(b):00,00,00,00,01,00,00,00"}}},
    };
    EXPECT_EQ(update, update_expected);

    const RegFile guard = parse_reg_file(*machine->files().read_file(folder + "\\04.reg"));
    const RegFile guard_expected = {
        {"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\DeviceGuard",
         {{"Path",
           "hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,00,25,"
           "00,00,00"},
          {"List", "hex(7):61,00,00,00,62,00,00,00,00,00"},
          {"Blob", "hex:00,ff,10"}}},
    };
    EXPECT_EQ(guard, guard_expected);
}

TEST(RiskGuard, export_of_all_seven_keys) {
    json registry = json::object();
    for (std::string_view key : kRegBackupKeys)
        registry[std::string(key)] = {{"Marker", {{"type", "REG_DWORD"}, {"data", 7}}}};
    auto machine = make_sandbox(json{{"registry", registry}}.dump().c_str());
    const ActionResult exported = export_registry_backup(*machine);
    const std::string folder = stamp_folder(*machine);
    EXPECT_EQ(exported, (ActionResult{true, "注册表已备份到：" + folder + "（7 个文件）"}));
    for (std::size_t i = 0; i < kRegBackupKeys.size(); ++i) {
        const RegFile file = parse_reg_file(
            *machine->files().read_file(folder + "\\0" + std::to_string(i) + ".reg"));
        ASSERT_EQ(file.size(), 1u) << i;
        EXPECT_EQ(file.begin()->second.at("Marker"), "dword:00000007") << i;
    }
}

TEST(RiskGuard, a_folder_that_cannot_be_made_is_a_failed_line_and_the_backup_goes_on) {
    auto machine = make_sandbox(R"({"env": {"LOCALAPPDATA": ""}})", true);
    std::vector<std::pair<bool, std::string>> reported;
    const auto results = prepare_high_risk_backup(
        *machine, [&](bool ok, const std::string& m) { reported.emplace_back(ok, m); });
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[1].ok);
    EXPECT_TRUE(results[1].message.starts_with("注册表备份失败：无法创建备份目录"))
        << results[1].message;
    ASSERT_EQ(reported.size(), 4u);
    EXPECT_EQ(reported[0], std::make_pair(true, std::string("正在创建系统还原点…")));
    EXPECT_EQ(reported[1], std::make_pair(results[0].ok, results[0].message));
    EXPECT_EQ(reported[2], std::make_pair(true, std::string("正在导出注册表备份…")));
    EXPECT_EQ(reported[3], std::make_pair(results[1].ok, results[1].message));
}

}  // namespace
}  // namespace pellucor
