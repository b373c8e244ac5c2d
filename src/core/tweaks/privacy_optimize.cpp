#include "core/tweaks/privacy_optimize.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>

#include "core/text.h"

namespace pellucor {

using platform::Platform;

namespace {

RegEntry dword(std::string path, std::string name, std::int64_t value) {
    return {std::move(path), std::move(name), value, {}};
}

RegEntry text(std::string path, std::string name, std::string value) {
    return {std::move(path), std::move(name), std::move(value), {}};
}

// Several values of one key, in order.
void add_values(std::vector<RegEntry>& entries, const std::string& path,
                std::initializer_list<std::pair<const char*, std::int64_t>> values) {
    for (const auto& [name, value] : values)
        entries.push_back(dword(path, name, value));
}

std::vector<RegEntry> values_of(
    const std::string& path, std::initializer_list<std::pair<const char*, std::int64_t>> values) {
    std::vector<RegEntry> entries;
    add_values(entries, path, values);
    return entries;
}

std::vector<std::string> under(const std::string& folder,
                               std::initializer_list<const char*> names) {
    std::vector<std::string> paths;
    for (const char* name : names)
        paths.push_back(folder + name);
    return paths;
}

const std::string kWindowsTasks = "\\Microsoft\\Windows\\";
const std::string kDataCollectionPolicy =
    "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection";

const ComboTweak kTelemetry{
    "遥测与反馈",
    {
        dword("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\DataCollection",
              "AllowTelemetry", 0),
        dword(kDataCollectionPolicy, "AllowTelemetry", 0),
        dword(kDataCollectionPolicy, "DoNotShowFeedbackNotifications", 1),
        dword(kDataCollectionPolicy, "AllowCommercialDataPipeline", 0),
        dword(kDataCollectionPolicy, "AllowDeviceNameInTelemetry", 0),
        dword(kDataCollectionPolicy, "MicrosoftEdgeDataOptIn", 0),
        dword("HKCU\\SOFTWARE\\Microsoft\\Siuf\\Rules", "NumberOfSIUFInPeriod", 0),
        dword("HKCU\\Software\\Policies\\Microsoft\\Windows\\EdgeUI", "DisableMFUTracking", 1),
        dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\AppCompat", "DisableInventory", 1),
        dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\AppCompat", "AITEnable", 0),
        dword("HKCU\\SOFTWARE\\Policies\\Microsoft\\Assistance\\Client\\1.0", "NoExplicitFeedback",
              1),
        dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Assistance\\Client\\1.0", "NoActiveHelp", 1),
    },
    {{"HKCU\\SOFTWARE\\Microsoft\\Siuf\\Rules", "PeriodInNanoSeconds"}},
    {"DiagTrack", "dmwappushservice", "DcpSvc", "diagnosticshub.standardcollector.service",
     "DusmSvc"},
    under(kWindowsTasks,
          {"Application Experience\\Microsoft Compatibility Appraiser",
           "Application Experience\\ProgramDataUpdater", "Application Experience\\MareBackup",
           "Application Experience\\StartupAppTask", "Application Experience\\PcaPatchDbTask",
           "Autochk\\Proxy", "Customer Experience Improvement Program\\Consolidator",
           "Customer Experience Improvement Program\\UsbCeip", "Feedback\\Siuf\\DmClient",
           "Feedback\\Siuf\\DmClientOnScenarioDownload"}),
};

const ComboTweak kErrorReporting{
    "Windows 错误报告",
    {
        dword("HKLM\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting", "Disabled", 1),
        dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\HandwritingErrorReports",
              "PreventHandwritingErrorReports", 1),
    },
    {},
    {"WerSvc", "PcaSvc"},
    under(kWindowsTasks,
          {"Windows Error Reporting\\QueueReporting",
           "DiskDiagnostic\\Microsoft-Windows-DiskDiagnosticDataCollector",
           "DiskDiagnostic\\Microsoft-Windows-DiskDiagnosticResolver", "Diagnosis\\Scheduled"}),
};

const std::string kCloudContentPolicy =
    "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\CloudContent";
const std::string kInputPersonalization = "HKCU\\SOFTWARE\\Microsoft\\InputPersonalization";
const std::string kStoragePolicy =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\StorageSense\\Parameters\\StoragePolicy";

const ComboTweak kAdvertising{
    "广告与系统建议",
    {
        dword("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\AdvertisingInfo", "Enabled", 0),
        dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\AdvertisingInfo",
              "DisabledByGroupPolicy", 1),
        dword("HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Privacy",
              "TailoredExperiencesWithDiagnosticDataEnabled", 0),
        dword(kCloudContentPolicy, "DisableTailoredExperiencesWithDiagnosticData", 1),
        dword(kCloudContentPolicy, "DisableWindowsConsumerFeatures", 1),
        dword(kCloudContentPolicy, "DisableSoftLanding", 1),
        dword(kCloudContentPolicy, "DisableThirdPartySuggestions", 1),
        dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Dsh", "AllowNewsAndInterests", 0),
        dword("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer",
              "HideSCAMeetNow", 1),
        dword("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\UserProfileEngagement",
              "ScoobeSystemSettingEnabled", 0),
        dword(kInputPersonalization, "RestrictImplicitInkCollection", 1),
        dword(kInputPersonalization, "RestrictImplicitTextCollection", 1),
        dword(kInputPersonalization + "\\TrainedDataStore", "HarvestContacts", 0),
        dword("HKCU\\Control Panel\\International\\User Profile", "HttpAcceptLanguageOptOut", 1),
        dword(kStoragePolicy, "01", 0),
        dword(kStoragePolicy, "02", 0),
    },
};

const ComboTweak kActivityHistory{
    "活动历史记录",
    values_of("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\System",
              {{"PublishUserActivities", 0},
               {"EnableActivityFeed", 0},
               {"PublishUserActivitiesOnUserConsent", 0},
               {"UploadUserActivities", 0}}),
};

const std::string kLocationPolicy =
    "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\LocationAndSensors";
const std::string kLocationConsent =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\locatio"
    "n";

const ComboTweak kLocationAndSensors{
    "位置与传感器",
    {
        dword(kLocationPolicy, "DisableLocation", 1),
        dword(kLocationPolicy, "DisableSensors", 1),
        dword("HKLM\\SYSTEM\\Maps", "AutoUpdateEnabled", 0),
        dword("HKCU\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Sensor\\Permissions\\"
              "{BFA794E4-F964-4FDB-90F6-51056BFE4B44}",
              "SensorPermissionState", 0),
        text("HKCU" + kLocationConsent, "Value", "Deny"),
        text("HKLM" + kLocationConsent, "Value", "Deny"),
        dword("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Geolocation", "Status", 0),
        dword("HKLM\\SYSTEM\\CurrentControlSet\\Services\\lfsvc\\Service\\Configuration", "Status",
              0),
        dword("HKLM\\Software\\Microsoft\\PolicyManager\\default\\WiFi\\AllowWiFiHotSpotReporting",
              "Value", 0),
        dword("HKLM\\Software\\Microsoft\\PolicyManager\\default\\WiFi\\"
              "AllowAutoConnectToWiFiSenseHotspots",
              "Value", 0),
    },
    {},
    {},
    {"\\Microsoft\\Windows\\Maps\\MapsUpdateTask"},
};

std::vector<RegEntry> autologger_entries() {
    std::vector<RegEntry> entries;
    for (const char* session :
         {"AppModel", "Cellcore", "CloudExperienceHostOobe", "DataMarket", "DiagLog",
          "Diagtrack-Listener", "LwtNetLog", "SQMLogger", "WdiContextLog", "WiFiSession"}) {
        entries.push_back(dword(
            std::string("HKLM\\SYSTEM\\CurrentControlSet\\Control\\WMI\\Autologger\\") + session,
            "Start", 0));
    }
    return entries;
}

const ComboTweak kAutologger{"WMI AutoLogger", autologger_entries()};

const std::string kSearchPolicy = "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\Windows Search";
const std::string kUserSearch = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Search";

const ComboTweak kCortana{
    "Cortana 与 Web 搜索",
    {
        dword(kSearchPolicy, "AllowCortana", 0),
        dword(kSearchPolicy, "AllowCloudSearch", 0),
        dword(kSearchPolicy, "AllowCortanaAboveLock", 0),
        dword(kSearchPolicy, "AllowSearchToUseLocation", 0),
        dword(kSearchPolicy, "ConnectedSearchUseWeb", 0),
        dword(kSearchPolicy, "DisableWebSearch", 1),
        dword(kUserSearch, "CortanaConsent", 0),
        dword(kUserSearch, "CortanaConsent2", 0),
    },
};

const std::string kShellCopilot = "HKLM\\SOFTWARE\\Microsoft\\Windows\\Shell\\Copilot";

const ComboTweak kCopilot{
    "Windows Copilot",
    {
        dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsCopilot",
              "TurnOffWindowsCopilot", 1),
        dword("HKCU\\Software\\Policies\\Microsoft\\Windows\\WindowsCopilot",
              "TurnOffWindowsCopilot", 1),
        dword("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced",
              "ShowCopilotButton", 0),
        dword(kShellCopilot, "IsCopilotAvailable", 0),
        text(kShellCopilot, "CopilotDisabledReason", "IsEnabledForGeographicRegionFailed"),
        dword("HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsCopilot",
              "AllowCopilotRuntime", 0),
        text("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Blocked",
             "{CB3B0003-8088-4EDE-8769-8B354AB2FF8C}", ""),
        dword(kShellCopilot + "\\BingChat", "IsUserEligible", 0),
    },
};

const ComboTweak kContentDelivery{
    "内容推送（CDM）",
    values_of("HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager",
              {{"ContentDeliveryAllowed", 0},
               {"SubscribedContent-338387Enabled", 0},
               {"SubscribedContent-338388Enabled", 0},
               {"SubscribedContent-338389Enabled", 0},
               {"SubscribedContent-353698Enabled", 0},
               {"SystemPaneSuggestionsEnabled", 0}}),
};

const std::string kNvidiaFts = "HKLM\\SOFTWARE\\NVIDIA Corporation\\Global\\FTS";
const std::string kNvidiaTaskSuffix = "_{B2FE1952-0186-46C3-BAEC-A80AA35AC5B8}";

const ComboTweak kNvidiaTelemetry{
    "NVIDIA 遥测",
    {
        dword("HKLM\\SOFTWARE\\NVIDIA Corporation\\NvControlPanel2\\Client", "OptInOrOutPreference",
              0),
        dword(kNvidiaFts, "EnableRID44231", 0),
        dword(kNvidiaFts, "EnableRID64640", 0),
        dword(kNvidiaFts, "EnableRID66610", 0),
        dword("HKLM\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Global\\Startup",
              "SendTelemetryData", 0),
        dword("HKLM\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Parameters\\Global\\Startup\\"
              "SendTelemetryData",
              "", 0),
    },
    {},
    {"NvTelemetryContainer"},
    {"\\NvTmMon" + kNvidiaTaskSuffix, "\\NvTmRep" + kNvidiaTaskSuffix,
     "\\NvTmRepOnLogon" + kNvidiaTaskSuffix},
};

const std::string kVsFeedbackPolicy = "HKLM\\SOFTWARE\\Policies\\Microsoft\\VisualStudio\\Feedback";

const ComboTweak kVisualStudioTelemetry{
    "Visual Studio 遥测",
    {
        dword("HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\VSCommon\\14.0\\SQM", "OptIn", 0),
        dword("HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\VSCommon\\15.0\\SQM", "OptIn", 0),
        dword("HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\VSCommon\\16.0\\SQM", "OptIn", 0),
        dword("HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\VSCommon\\17.0\\SQM", "OptIn", 0),
        dword("HKLM\\Software\\Policies\\Microsoft\\VisualStudio\\SQM", "OptIn", 0),
        dword("HKCU\\Software\\Microsoft\\VisualStudio\\Telemetry", "TurnOffSwitch", 1),
        dword(kVsFeedbackPolicy, "DisableFeedbackDialog", 1),
        dword(kVsFeedbackPolicy, "DisableEmailInput", 1),
        dword(kVsFeedbackPolicy, "DisableScreenshotCapture", 1),
        dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\VisualStudio\\IntelliCode",
              "DisableRemoteAnalysis", 1),
        dword("HKCU\\SOFTWARE\\Microsoft\\VSCommon\\16.0\\IntelliCode", "DisableRemoteAnalysis", 1),
        dword("HKCU\\SOFTWARE\\Microsoft\\VSCommon\\17.0\\IntelliCode", "DisableRemoteAnalysis", 1),
    },
    {{"HKLM\\Software\\Microsoft\\VisualStudio\\DiagnosticsHub", "LogLevel"}},
};

const std::string kMediaPlayerPolicy = "HKCU\\Software\\Policies\\Microsoft\\WindowsMediaPlayer";

const ComboTweak kMediaPlayerTelemetry{
    "Windows Media Player 遥测",
    {
        dword("HKCU\\SOFTWARE\\Microsoft\\MediaPlayer\\Preferences", "UsageTracking", 0),
        dword(kMediaPlayerPolicy, "PreventCDDVDMetadataRetrieval", 1),
        dword(kMediaPlayerPolicy, "PreventMusicFileMetadataRetrieval", 1),
        dword(kMediaPlayerPolicy, "PreventRadioPresetsRetrieval", 1),
        dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\WMDRM", "DisableOnline", 1),
    },
};

std::vector<RegEntry> ccleaner_entries() {
    std::vector<RegEntry> entries =
        values_of("HKCU\\Software\\Piriform\\CCleaner", {{"Monitoring", 0},
                                                         {"HelpImproveCCleaner", 0},
                                                         {"SystemMonitoring", 0},
                                                         {"UpdateAuto", 0},
                                                         {"UpdateCheck", 0},
                                                         {"CheckTrialOffer", 0}});
    add_values(entries, "HKLM\\Software\\Piriform\\CCleaner",
               {{"(Cfg)HealthCheck", 0},
                {"(Cfg)QuickClean", 0},
                {"(Cfg)QuickCleanIpm", 0},
                {"(Cfg)GetIpmForTrial", 0},
                {"(Cfg)SoftwareUpdater", 0},
                {"(Cfg)SoftwareUpdaterIpm", 0}});
    return entries;
}

const ComboTweak kCcleanerTelemetry{"CCleaner 遥测与推广", ccleaner_entries()};

const RegistryTweak kPowershellTelemetry{
    {
        text("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
             "POWERSHELL_TELEMETRY_OPTOUT", "1"),
        text("HKCU\\Environment", "POWERSHELL_TELEMETRY_OPTOUT", "1"),
    },
    "已禁用 PowerShell 遥测（POWERSHELL_TELEMETRY_OPTOUT=1，新开终端生效）。",
    "禁用 PowerShell 遥测失败: ",
};

}  // namespace

ActionResult _apply_combo(Platform& platform, const ComboTweak& tweak) {
    const std::string label(tweak.label);
    const ActionResult written = _write_registry(platform, tweak.entries);
    if (!written.ok)
        return {false, label + " 失败: " + written.message};
    _delete_registry(platform, tweak.deletes);

    std::vector<std::string> failed_services;
    for (const std::string& service : tweak.services) {
        if (!_disable_service(platform, service).ok)
            failed_services.push_back(service);
    }
    std::size_t tasks_done = 0;
    for (const std::string& task : tweak.tasks) {
        if (_disable_scheduled_task(platform, task).ok)
            ++tasks_done;
    }

    std::vector<std::string> extras;
    if (!tweak.services.empty()) {
        extras.push_back("服务 " + std::to_string(tweak.services.size() - failed_services.size()) +
                         "/" + std::to_string(tweak.services.size()));
    }
    if (tasks_done > 0) {
        extras.push_back("计划任务 " + std::to_string(tasks_done) + "/" +
                         std::to_string(tweak.tasks.size()));
    }
    if (!failed_services.empty()) {
        failed_services.resize(std::min<std::size_t>(failed_services.size(), 3));
        extras.push_back("部分服务需管理员: " + text::joined(failed_services, ", "));
    }
    std::string message = label + " 完成";
    if (!extras.empty())
        message += "（" + text::joined(extras, "，") + "）";
    return {true, message};
}

ActionResult disable_telemetry(Platform& platform) {
    return _apply_combo(platform, kTelemetry);
}
ActionResult disable_error_reporting(Platform& platform) {
    return _apply_combo(platform, kErrorReporting);
}
ActionResult disable_advertising_and_suggestions(Platform& platform) {
    return _apply_combo(platform, kAdvertising);
}
ActionResult disable_activity_history(Platform& platform) {
    return _apply_combo(platform, kActivityHistory);
}
ActionResult disable_location_and_sensors(Platform& platform) {
    return _apply_combo(platform, kLocationAndSensors);
}
ActionResult disable_autologger(Platform& platform) {
    return _apply_combo(platform, kAutologger);
}
ActionResult disable_cortana(Platform& platform) {
    return _apply_combo(platform, kCortana);
}
ActionResult disable_copilot(Platform& platform) {
    return _apply_combo(platform, kCopilot);
}
ActionResult disable_content_delivery_manager(Platform& platform) {
    return _apply_combo(platform, kContentDelivery);
}
ActionResult disable_nvidia_telemetry(Platform& platform) {
    return _apply_combo(platform, kNvidiaTelemetry);
}
ActionResult disable_visual_studio_telemetry(Platform& platform) {
    return _apply_combo(platform, kVisualStudioTelemetry);
}
ActionResult disable_media_player_telemetry(Platform& platform) {
    return _apply_combo(platform, kMediaPlayerTelemetry);
}
ActionResult disable_powershell_telemetry(Platform& platform) {
    return _apply_registry_tweak(platform, kPowershellTelemetry);
}
ActionResult disable_ccleaner_telemetry(Platform& platform) {
    return _apply_combo(platform, kCcleanerTelemetry);
}

// ---- Adobe telemetry in the hosts file ------------------------------------------------------

HostsBlockSettings HostsBlockSettings::from(const core::IniDocument& settings) {
    return {core::hosts_block_list_server(settings), core::adobe_telemetry_hosts(settings)};
}

std::vector<std::string> _adobe_telemetry_hosts(const HostsBlockSettings& settings) {
    std::vector<std::string> lines;
    for (const std::string& host : settings.adobe_hosts)
        lines.push_back("0.0.0.0 " + host);
    return lines;
}

namespace {

constexpr const char* kHostsMarker = "# --- VARNO Adobe telemetry block ---";
// The online list is outside input: only this much of it is looked at.
constexpr std::size_t kMaxListBytes = 4u << 20;
constexpr std::size_t kMaxListLines = 20000;

// Lines of a text, split at CRLF, LF or a lone CR.
std::vector<std::string_view> text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// The block list of the server, or nothing when it cannot be had.
std::optional<BlockList> fetch_block_list(Platform& platform, const std::string& server) {
    std::string url = server;
    while (url.ends_with('/'))
        url.pop_back();
    auto response = platform.http().get(url + "/list.txt", {{"User-Agent", "VARNO-OC/1.0"}},
                                        std::chrono::seconds(8), kMaxListBytes);
    if (!response || response->status < 200 || response->status >= 300)
        return std::nullopt;
    return block_list_lines(response->body);
}

}  // namespace

BlockList block_list_lines(std::string_view body) {
    constexpr std::string_view kBlanks = " \t";
    BlockList list;
    const std::string text = text::valid_utf8(body);
    for (std::string_view line : text_lines(text)) {
        line = line.substr(0, line.find('#'));
        const std::size_t start = line.find_first_not_of(kBlanks);
        if (start == std::string_view::npos)
            continue;
        line.remove_prefix(start);
        const std::size_t address_end = line.find_first_of(kBlanks);
        const std::string_view address = line.substr(0, address_end);
        if (address_end == std::string_view::npos ||
            (address != "0.0.0.0" && address != "127.0.0.1"))
            continue;
        for (std::size_t at = line.find_first_not_of(kBlanks, address_end);
             at != std::string_view::npos; at = line.find_first_not_of(kBlanks, at)) {
            const std::size_t end = std::min(line.find_first_of(kBlanks, at), line.size());
            const std::string_view name = line.substr(at, end - at);
            at = end;
            if (!core::is_host_name(name)) {
                ++list.left_out;
            } else if (list.lines.size() < kMaxListLines) {
                list.lines.push_back(std::string(address) + " " + std::string(name));
            }
        }
    }
    return list;
}

ActionResult disable_adobe_telemetry(Platform& platform, const HostsBlockSettings& settings) {
    const std::string hosts_path =
        platform.environment().get("SystemRoot").value_or("C:\\Windows") +
        "\\System32\\drivers\\etc\\hosts";

    std::vector<std::string> candidates = _adobe_telemetry_hosts(settings);
    std::string note = "在线列表不可用，已使用内置域名";
    if (auto online = fetch_block_list(platform, settings.server)) {
        candidates.insert(candidates.end(), online->lines.begin(), online->lines.end());
        note = "已合并在线列表";
        if (online->left_out > 0)
            note += "，略过 " + std::to_string(online->left_out) + " 个无效域名";
    }

    auto current = platform.files().read_file(hosts_path);
    if (!current)
        return {false, "读取 hosts 失败: " + format_win_error(current.error())};
    std::set<std::string> present;
    const std::string current_text = text::valid_utf8(*current);
    for (std::string_view line : text_lines(current_text)) {
        std::string folded = text::lower_ascii(text::trimmed(line));
        if (!folded.empty())
            present.insert(std::move(folded));
    }
    std::vector<std::string> added;
    for (const std::string& candidate : candidates) {
        const std::string line = text::trimmed(candidate);
        if (present.insert(text::lower_ascii(line)).second)
            added.push_back(line);
    }
    if (added.empty())
        return {true, "Adobe 遥测屏蔽已就绪（hosts 无需新增；" + note + "）。"};

    // The file's own bytes stay as they are; the block is appended after them.
    std::string appended;
    if (!current->ends_with('\n') && !current->ends_with('\r'))
        appended += "\r\n";
    appended += "\r\n" + std::string(kHostsMarker) + "\r\n";
    for (const std::string& line : added)
        appended += line + "\r\n";
    // The hosts file is the system's: it keeps its permissions, owner and attributes.
    auto written = platform.files().rewrite_file(hosts_path, *current + appended);
    if (!written)
        return {false, "写入 hosts 失败（需管理员）: " + format_win_error(written.error())};
    return {true, "已禁用 Adobe 遥测（hosts 新增 " + std::to_string(added.size()) + " 条；" + note +
                      "）。"};
}

}  // namespace pellucor
