// The privacy catalogue on a simulated PC: what each combined tweak writes, deletes, disables
// and reports, and the Adobe hosts block offline and with an online list.
#include "core/tweaks/privacy_optimize.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/journal/change_journal.h"
#include "core/text.h"
#include "support/loopback_http_server.h"
#include "support/sandbox_fixture.h"
#include "support/tweak_checks.h"

namespace pellucor {
namespace {

using testing::commands_run;
using testing::make_sandbox;
using testing::values_set;

struct ComboCase {
    ActionResult (*tweak)(platform::Platform&);
    const char* label;
    std::size_t writes;
    const char* first_write;  // "{key}|{name}"
    const char* last_write;
    std::vector<std::string> services;
    std::size_t tasks;
};

const std::vector<ComboCase>& combos() {
    static const std::vector<ComboCase> cases = {
        {disable_telemetry,
         "遥测与反馈",
         12,
         "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\DataCollection|"
         "AllowTelemetry",
         "HKLM\\SOFTWARE\\Policies\\Microsoft\\Assistance\\Client\\1.0|NoActiveHelp",
         {"DiagTrack", "dmwappushservice", "DcpSvc", "diagnosticshub.standardcollector.service",
          "DusmSvc"},
         10},
        {disable_error_reporting,
         "Windows 错误报告",
         2,
         "HKLM\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting|Disabled",
         "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\HandwritingErrorReports|"
         "PreventHandwritingErrorReports",
         {"WerSvc", "PcaSvc"},
         4},
        {disable_advertising_and_suggestions,
         "广告与系统建议",
         16,
         "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\AdvertisingInfo|Enabled",
         "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\StorageSense\\Parameters\\"
         "StoragePolicy|02",
         {},
         0},
        {disable_activity_history,
         "活动历史记录",
         4,
         "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\System|PublishUserActivities",
         "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\System|UploadUserActivities",
         {},
         0},
        {disable_location_and_sensors,
         "位置与传感器",
         10,
         "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\LocationAndSensors|DisableLocation",
         "HKLM\\Software\\Microsoft\\PolicyManager\\default\\WiFi\\"
         "AllowAutoConnectToWiFiSenseHotspots|Value",
         {},
         1},
        {disable_autologger,
         "WMI AutoLogger",
         10,
         "HKLM\\SYSTEM\\CurrentControlSet\\Control\\WMI\\Autologger\\AppModel|Start",
         "HKLM\\SYSTEM\\CurrentControlSet\\Control\\WMI\\Autologger\\WiFiSession|Start",
         {},
         0},
        {disable_cortana,
         "Cortana 与 Web 搜索",
         8,
         "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\Windows Search|AllowCortana",
         "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Search|CortanaConsent2",
         {},
         0},
        {disable_copilot,
         "Windows Copilot",
         8,
         "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsCopilot|TurnOffWindowsCopilot",
         "HKLM\\SOFTWARE\\Microsoft\\Windows\\Shell\\Copilot\\BingChat|IsUserEligible",
         {},
         0},
        {disable_content_delivery_manager,
         "内容推送（CDM）",
         6,
         "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager|"
         "ContentDeliveryAllowed",
         "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager|"
         "SystemPaneSuggestionsEnabled",
         {},
         0},
        {disable_nvidia_telemetry,
         "NVIDIA 遥测",
         6,
         "HKLM\\SOFTWARE\\NVIDIA Corporation\\NvControlPanel2\\Client|OptInOrOutPreference",
         "HKLM\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Parameters\\Global\\Startup\\"
         "SendTelemetryData|",
         {"NvTelemetryContainer"},
         3},
        {disable_visual_studio_telemetry,
         "Visual Studio 遥测",
         12,
         "HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\VSCommon\\14.0\\SQM|OptIn",
         "HKCU\\SOFTWARE\\Microsoft\\VSCommon\\17.0\\IntelliCode|DisableRemoteAnalysis",
         {},
         0},
        {disable_media_player_telemetry,
         "Windows Media Player 遥测",
         5,
         "HKCU\\SOFTWARE\\Microsoft\\MediaPlayer\\Preferences|UsageTracking",
         "HKLM\\SOFTWARE\\Policies\\Microsoft\\WMDRM|DisableOnline",
         {},
         0},
        {disable_ccleaner_telemetry,
         "CCleaner 遥测与推广",
         12,
         "HKCU\\Software\\Piriform\\CCleaner|Monitoring",
         "HKLM\\Software\\Piriform\\CCleaner|(Cfg)SoftwareUpdaterIpm",
         {},
         0},
    };
    return cases;
}

std::vector<std::string> folded(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    for (const std::string& text : texts)
        out.push_back(text::lower_ascii(text));
    return out;
}

TEST(PrivacyCombos, write_their_values_and_count_missing_services_and_tasks) {
    for (const ComboCase& c : combos()) {
        auto machine = make_sandbox();
        const ActionResult result = c.tweak(*machine);
        // A bare machine has none of the services or tasks: every service is named (three at
        // most) and the task count is left out.
        std::string expected = std::string(c.label) + " 完成";
        if (!c.services.empty()) {
            expected += "（服务 0/" + std::to_string(c.services.size()) + "，部分服务需管理员: ";
            for (std::size_t i = 0; i < std::min<std::size_t>(3, c.services.size()); ++i)
                expected += (i ? ", " : "") + c.services[i];
            expected += "）";
        }
        EXPECT_EQ(result, (ActionResult{true, expected})) << c.label;
        const auto set = folded(values_set(*machine));
        ASSERT_EQ(set.size(), c.writes) << c.label;
        EXPECT_EQ(set.front(), text::lower_ascii(c.first_write)) << c.label;
        EXPECT_EQ(set.back(), text::lower_ascii(c.last_write)) << c.label;
        std::vector<std::string> expected_runs;
        for (const std::string& service : c.services)
            expected_runs.push_back("sc config " + service + " start= disabled");
        const auto runs = commands_run(*machine);
        ASSERT_EQ(runs.size(), c.services.size() + c.tasks) << c.label;
        EXPECT_EQ(std::vector<std::string>(runs.begin(), runs.begin() + c.services.size()),
                  expected_runs)
            << c.label;
    }
}

TEST(PrivacyCombos, values_keep_their_kinds_including_texts_and_default_values) {
    auto machine = make_sandbox();
    ASSERT_TRUE(disable_location_and_sensors(*machine).ok);
    ASSERT_TRUE(disable_copilot(*machine).ok);
    ASSERT_TRUE(disable_nvidia_telemetry(*machine).ok);
    ASSERT_TRUE(disable_powershell_telemetry(*machine).ok);
    testing::expect_written(
        *machine,
        {{"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\"
          "ConsentStore\\location",
          "Value",
          std::string("Deny"),
          {}},
         {"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\"
          "ConsentStore\\location",
          "Value",
          std::string("Deny"),
          {}},
         {"HKLM\\SOFTWARE\\Microsoft\\Windows\\Shell\\Copilot",
          "CopilotDisabledReason",
          std::string("IsEnabledForGeographicRegionFailed"),
          {}},
         {"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Blocked",
          "{CB3B0003-8088-4EDE-8769-8B354AB2FF8C}",
          std::string(""),
          {}},
         {"HKLM\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Parameters\\Global\\Startup\\"
          "SendTelemetryData",
          "",
          std::int64_t{0},
          {}},
         {"HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
          "POWERSHELL_TELEMETRY_OPTOUT",
          std::string("1"),
          {}},
         {"HKCU\\Environment", "POWERSHELL_TELEMETRY_OPTOUT", std::string("1"), {}}});
}

TEST(PrivacyCombos, disable_services_without_stopping_them_and_delete_the_deletes) {
    auto machine = make_sandbox(R"({
        "registry": {"HKCU\\SOFTWARE\\Microsoft\\Siuf\\Rules":
            {"PeriodInNanoSeconds": {"type": "REG_DWORD", "data": 5}}},
        "services": {"DiagTrack": {"start": "auto", "running": true},
                     "dmwappushservice": {"start": "demand"}},
        "tasks": {"\\Microsoft\\Windows\\Autochk\\Proxy": {"enabled": true}}})");
    EXPECT_EQ(disable_telemetry(*machine).message,
              "遥测与反馈 完成（服务 2/5，计划任务 1/10，部分服务需管理员: DcpSvc, "
              "diagnosticshub.standardcollector.service, DusmSvc）");
    const auto state = machine->machine();
    EXPECT_EQ(state.services[0].start, "disabled");
    EXPECT_TRUE(state.services[0].running);
    EXPECT_EQ(state.services[1].start, "disabled");
    EXPECT_FALSE(state.tasks[0].enabled);
    EXPECT_FALSE(read_registry_value(*machine, "HKCU\\SOFTWARE\\Microsoft\\Siuf\\Rules",
                                     "PeriodInNanoSeconds"));
}

TEST(PrivacyCombos, a_standard_user_fails_at_the_first_machine_value_keeping_earlier_ones) {
    const std::string denied = " 失败: 权限不足，请以管理员身份运行后重试。";
    struct Case {
        ActionResult (*tweak)(platform::Platform&);
        ActionResult result;
        std::size_t kept;  // current-user values written before the failure
    };
    const Case cases[] = {
        {disable_telemetry, {false, "遥测与反馈" + denied}, 0},
        {disable_content_delivery_manager, {true, "内容推送（CDM） 完成"}, 6},
        {disable_media_player_telemetry, {false, "Windows Media Player 遥测" + denied}, 4},
        {disable_ccleaner_telemetry, {false, "CCleaner 遥测与推广" + denied}, 6},
        {disable_powershell_telemetry,
         {false, "禁用 PowerShell 遥测失败: 权限不足，请以管理员身份运行后重试。"},
         0},
    };
    for (const Case& c : cases) {
        auto machine = make_sandbox("{}", true);
        EXPECT_EQ(c.tweak(*machine), c.result);
        EXPECT_EQ(values_set(*machine).size(), c.kept) << c.result.message;
        if (!c.result.ok) {
            EXPECT_TRUE(commands_run(*machine).empty()) << c.result.message;
        }
    }
}

// ---- Adobe hosts block -----------------------------------------------------------------------

const char* kHostsPath = "C:\\Windows\\System32\\drivers\\etc\\hosts";

std::unique_ptr<sandbox::SandboxPlatform> machine_with_hosts(const std::string& text) {
    nlohmann::ordered_json profile = {{"files", {{kHostsPath, {{"text", text}}}}}};
    return make_sandbox(profile.dump().c_str());
}

HostsBlockSettings offline_settings() {
    HostsBlockSettings settings;
    settings.server = "http://127.0.0.1:" + std::to_string(testing::closed_loopback_port());
    return settings;
}

std::string hosts_text(platform::Platform& machine) {
    return *machine.files().read_file(kHostsPath);
}

TEST(AdobeHosts, offline_appends_the_built_in_lines_after_a_line_break_once) {
    auto machine = machine_with_hosts("127.0.0.1 localhost");
    const HostsBlockSettings settings = offline_settings();
    EXPECT_EQ(
        disable_adobe_telemetry(*machine, settings),
        (ActionResult{true,
                      "已禁用 Adobe 遥测（hosts 新增 12 条；在线列表不可用，已使用内置域名）。"}));
    std::string expected = "127.0.0.1 localhost\r\n\r\n# --- VARNO Adobe telemetry block ---\r\n";
    for (const std::string& host : core::default_adobe_telemetry_hosts())
        expected += "0.0.0.0 " + host + "\r\n";
    EXPECT_EQ(hosts_text(*machine), expected);

    EXPECT_EQ(
        disable_adobe_telemetry(*machine, settings),
        (ActionResult{true,
                      "Adobe 遥测屏蔽已就绪（hosts 无需新增；在线列表不可用，已使用内置域名）。"}));
    EXPECT_EQ(hosts_text(*machine), expected);
}

TEST(AdobeHosts, lines_already_present_in_any_case_are_not_added_again) {
    auto machine =
        machine_with_hosts("  0.0.0.0 CC-API-DATA.adobe.io  \r\n0.0.0.0  ic.adobe.io\r\n");
    HostsBlockSettings settings = offline_settings();
    settings.adobe_hosts = {"cc-api-data.adobe.io", "ic.adobe.io", "ic.adobe.io"};
    EXPECT_EQ(disable_adobe_telemetry(*machine, settings).message,
              "已禁用 Adobe 遥测（hosts 新增 1 条；在线列表不可用，已使用内置域名）。");
    EXPECT_EQ(hosts_text(*machine),
              "  0.0.0.0 CC-API-DATA.adobe.io  \r\n0.0.0.0  ic.adobe.io\r\n\r\n"
              "# --- VARNO Adobe telemetry block ---\r\n0.0.0.0 ic.adobe.io\r\n");
}

TEST(AdobeHosts, the_online_list_is_merged_once_and_only_block_lines_are_taken) {
    testing::LoopbackHttpServer server(
        {{"/list.txt",
          {200,
           "# Adobe\n0.0.0.0 ic.adobe.io\r\n127.0.0.1 a.example.com\n\n0.0.0.0 a.example.com\n"
           "127.0.0.1 A.EXAMPLE.COM\n1.2.3.4 bank.example.com\n0.0.0.0 x.example.com "
           "-bad-.example.com\n"
           "0.0.0.0 b.example.com\xff\n   0.0.0.0 c.example.com   \n",
           {}}}});
    auto machine = machine_with_hosts("");
    HostsBlockSettings settings;
    settings.server = server.url("");
    settings.adobe_hosts = {"ic.adobe.io"};
    EXPECT_EQ(disable_adobe_telemetry(*machine, settings).message,
              "已禁用 Adobe 遥测（hosts 新增 6 条；已合并在线列表，略过 1 个无效域名）。");
    EXPECT_EQ(hosts_text(*machine),
              "\r\n\r\n# --- VARNO Adobe telemetry block ---\r\n0.0.0.0 ic.adobe.io\r\n"
              "127.0.0.1 a.example.com\r\n0.0.0.0 a.example.com\r\n0.0.0.0 x.example.com\r\n"
              "0.0.0.0 b.example.com\r\n0.0.0.0 c.example.com\r\n");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].rfind("GET /list.txt ", 0), 0u);
    EXPECT_NE(server.requests()[0].find("User-Agent: VARNO-OC/1.0"), std::string::npos);

    // An HTTP error is the offline path.
    testing::LoopbackHttpServer failing({{"/list.txt", {503, "0.0.0.0 d.example.com\n", {}}}});
    settings.server = failing.url("");
    EXPECT_EQ(disable_adobe_telemetry(*machine, settings).message,
              "Adobe 遥测屏蔽已就绪（hosts 无需新增；在线列表不可用，已使用内置域名）。");
}

// Every line that begins with a block address is kept, written as one plain line per name.
TEST(AdobeHosts, block_list_lines_are_normalised_one_name_per_line) {
    struct Case {
        const char* body;
        std::vector<std::string> lines;
        std::size_t left_out;
    };
    const Case cases[] = {
        {"0.0.0.0 a.example.com", {"0.0.0.0 a.example.com"}, 0},
        {"0.0.0.0  a.example.com\n127.0.0.1\t\tb.example.com\t",
         {"0.0.0.0 a.example.com", "127.0.0.1 b.example.com"},
         0},
        {"0.0.0.0 a.example.com # tracker\n0.0.0.0 b.example.com#x",
         {"0.0.0.0 a.example.com", "0.0.0.0 b.example.com"},
         0},
        {"0.0.0.0 a.example.com b.example.com\t c.example.com",
         {"0.0.0.0 a.example.com", "0.0.0.0 b.example.com", "0.0.0.0 c.example.com"},
         0},
        {"0.0.0.0 a.example.com bad_name -x.example.com\r\n127.0.0.1 a..b",
         {"0.0.0.0 a.example.com"},
         3},
        // Not block lines at all: another address, no blank after the address, no name.
        {"1.2.3.4 bank.example.com\n0.0.0.0.evil.com\n0.0.0.0\n0.0.0.0 # only a comment\n"
         "# 0.0.0.0 commented.example.com\n::1 a.example.com",
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const BlockList list = block_list_lines(c.body);
        EXPECT_EQ(list.lines, c.lines);
        EXPECT_EQ(list.left_out, c.left_out);
    }
}

// The mode and owner of the file behind a sandbox path.
std::pair<unsigned, std::pair<unsigned, unsigned>> security_of(const std::filesystem::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0);
    return {info.st_mode & 07777, {info.st_uid, info.st_gid}};
}

// The hosts file is the system's: the block and its undo keep the file's mode and owner, and the
// undo takes out only the lines the block added, so the same line added by the user stays.
TEST(AdobeHosts, the_block_and_its_undo_keep_the_files_security_and_the_users_own_lines) {
    auto machine = machine_with_hosts("127.0.0.1 localhost\r\n");
    const std::filesystem::path native = *machine->files().native_path(kHostsPath);
    ASSERT_EQ(::chmod(native.c_str(), 0640), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(native.c_str(), 4321, 4322), 0);
    }
    const auto security = security_of(native);
    HostsBlockSettings settings = offline_settings();
    settings.adobe_hosts = {"ic.adobe.io"};
    const auto id = journal::record_run(*machine, "test", {}, [&](platform::Platform& p) {
        EXPECT_TRUE(disable_adobe_telemetry(p, settings).ok);
    });
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(security_of(native), security);

    std::ofstream(native, std::ios::binary | std::ios::app) << "0.0.0.0 ic.adobe.io\r\n";
    const auto run = journal::load_run(*machine, *id);
    ASSERT_TRUE(run.has_value());
    const journal::UndoReport undone = journal::undo_run(*machine, *run, false);
    ASSERT_TRUE(undone.ok());
    EXPECT_EQ(hosts_text(*machine), "127.0.0.1 localhost\r\n0.0.0.0 ic.adobe.io\r\n");
    EXPECT_EQ(security_of(native), security);
}

TEST(AdobeHosts, a_standard_user_cannot_write_the_hosts_file) {
    nlohmann::ordered_json profile = {{"files", {{kHostsPath, {{"text", "# hosts\r\n"}}}}}};
    auto machine = make_sandbox(profile.dump().c_str(), true);
    EXPECT_EQ(disable_adobe_telemetry(*machine, offline_settings()),
              (ActionResult{false, "写入 hosts 失败（需管理员）: [WinError 5] 拒绝访问。"}));
    EXPECT_EQ(hosts_text(*machine), "# hosts\r\n");
}

TEST(AdobeHosts, a_missing_hosts_file_is_reported_and_not_created) {
    auto machine = make_sandbox();
    EXPECT_EQ(disable_adobe_telemetry(*machine, offline_settings()),
              (ActionResult{false, "读取 hosts 失败: [WinError 2] 系统找不到指定的文件。"}));
    EXPECT_EQ(machine->files().kind(kHostsPath), platform::FileKind::missing);
}

TEST(AdobeHosts, settings_come_from_the_installation_file_with_built_in_defaults) {
    std::string error;
    const auto empty = core::IniDocument::parse("", &error);
    EXPECT_EQ(HostsBlockSettings::from(empty).server, "https://pellucor.app");
    EXPECT_EQ(HostsBlockSettings::from(empty).adobe_hosts.size(), 12u);
    const auto configured = core::IniDocument::parse(
        "[privacy]\nhosts_block_list_server=https://lists.example.org\n"
        "adobe_telemetry_hosts= a.adobe.io, bad host ,b.adobe.io,-x.io\n",
        &error);
    const HostsBlockSettings settings = HostsBlockSettings::from(configured);
    EXPECT_EQ(settings.server, "https://lists.example.org");
    EXPECT_EQ(settings.adobe_hosts, (std::vector<std::string>{"a.adobe.io", "b.adobe.io"}));
}

}  // namespace
}  // namespace pellucor
