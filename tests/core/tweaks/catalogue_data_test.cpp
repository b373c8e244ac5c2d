// The catalogue data itself: every registry value (key, name, kind, data) and every command of
// each tweak, written out here as the product's tables give them, and compared step by step
// with what the tweak does on an empty simulated PC. Any changed value, name, kind, order or
// command fails one of these tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/tweaks/shell_refresh.h"
#include "core/tweaks/tweak_catalogue.h"
#include "core/tweaks/win32_priority.h"
#include "support/sandbox_fixture.h"
#include "support/tweak_checks.h"

namespace pellucor {
namespace {

using testing::catalogue_steps;
using testing::expect_steps;
using testing::make_sandbox;
using namespace testing::op;

// One tweak and the steps it must take, in order. The profile comes last so that a row can leave
// it out and run on an empty machine; a row names one only where the tweak's steps depend on what
// it finds there, such as the memory size, a value to delete or the graphics adapters.
struct CatalogueCase {
    const char* tweak;
    std::vector<std::string> steps;
    // The pointer is not owned. Rows pass string literals, or a pointer to one, which live as long
    // as the program; a pointer into a local std::string would hold only as long as that string.
    const char* profile = "{}";
};

// Runs one tweak by its id and returns what it did to the machine as text steps. The machine is
// new on each call, so the steps hold nothing from an earlier tweak, and values one tweak leaves
// behind cannot change what the next one does.
std::vector<std::string> steps_of(const char* tweak, const char* profile) {
    auto machine = make_sandbox(profile);
    // The restarter and the context are both built on the machine, so it is declared first and
    // destroyed last. The steps are read before the restarter is destroyed; the Explorer restarts
    // that some rows expect must therefore have been carried out by the run itself.
    ExplorerRestarter restarter(*machine);
    TweakContext ctx{*machine, restarter, {}};
    const TweakOperation* operation = find_tweak(tweak);
    // ADD_FAILURE records the failure and goes on, which a function returning a value needs: the
    // fatal FAIL and ASSERT macros expand to a bare return and would not compile here. Without
    // this check an unknown or renamed id would mean a call through a null pointer below.
    if (operation == nullptr) {
        ADD_FAILURE() << "no tweak " << tweak;
        return {};
    }
    // Only the recorded steps count in these tests; nothing the run may report is looked at.
    operation->run(ctx);
    return catalogue_steps(*machine);
}

// Each row gets its own run on its own machine, so rows are independent and their order is free,
// and the tweak's id is handed on to name the row in the comparison. The loop has no early exit,
// so a failed row does not hide those after it.
void expect_catalogue(const std::vector<CatalogueCase>& cases) {
    for (const CatalogueCase& c : cases)
        expect_steps(steps_of(c.tweak, c.profile), c.steps, c.tweak);
}

// Several values under one key, in order.
std::vector<std::string> dwords(
    const std::string& key, std::initializer_list<std::pair<const char*, std::uint32_t>> values) {
    // The pairs are a list and not a map, because a map would sort the names and the comparison
    // goes step by step. dwords(key, {{"A", 0}, {"B", 1}}) gives the two steps dword(key, "A", 0)
    // and dword(key, "B", 1).
    std::vector<std::string> steps;
    for (const auto& [name, data] : values)
        steps.push_back(dword(key, name, data));
    return steps;
}

// Joins step lists end to end, so that a row can be one expression made of several groups. A group
// written in place has to name its vector type, since a bare braced list cannot be the operand of
// an operator. The left side is a copy that gets extended and the right side is only read, so
// restart_explorer can be joined to two rows.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// kGames is built from this string when the program starts, so the two must stay in this order.
// The scheduler, latency and restore expectations share it, and a typing slip here would show up
// as a mismatch in all three.
const std::string kMmcss =
    "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile";
const std::string kGames = kMmcss + "\\Tasks\\Games";

// Numbers and texts are different kinds here: the keyboard, menu and mouse settings are stored as
// texts such as "0", so a dword step with 0 would not describe them. 0xFFFFFFFF needs all 32 bits,
// which is why the data of a number is unsigned.
TEST(CatalogueData, core_performance_tweaks) {
    // optimize_svchost_split takes its number from the machine, so its row sets the memory:
    // 17179869184 bytes divided by 1024 gives the expected 16777216 KB. optimize_system_latency is
    // a sum of parts: two texts of its own, then the eight steps of optimize_multimedia_scheduler
    // and the two of optimize_keyboard_latency in the same order. A change to either of those has
    // to be made in this row as well. 38 and 2 for Win32PrioritySeparation are also the presets
    // hex_26_biusito and hex_2 tested at the end.
    expect_catalogue({
        {"flush_dns", {run({"ipconfig", "/flushdns"})}},
        {"optimize_multimedia_scheduler",
         {dword(kMmcss, "NoLazyMode", 1), dword(kMmcss, "AlwaysOn", 1),
          dword(kMmcss, "NetworkThrottlingIndex", 0xFFFFFFFF),
          dword(kMmcss, "SystemResponsiveness", 10), dword(kGames, "Priority", 2),
          text(kGames, "Scheduling Category", "High"), text(kGames, "SFIO Priority", "High"),
          dword(kGames, "GPU Priority", 8)}},
        {"optimize_keyboard_latency",
         {text("HKCU\\Control Panel\\Keyboard", "KeyboardDelay", "0"),
          text("HKCU\\Control Panel\\Keyboard", "KeyboardSpeed", "31")}},
        {"disable_background_apps",
         {dword("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications",
                "GlobalUserDisabled", 1),
          dword("HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Search",
                "BackgroundAppGlobalToggle", 0)}},
        {"optimize_svchost_split",
         {dword("HKLM\\SYSTEM\\CurrentControlSet\\Control", "SvcHostSplitThresholdInKB", 16777216)},
         R"({"metrics": {"memory_total": 17179869184}})"},
        {"disable_accessibility_hotkeys",
         {text("HKCU\\Control Panel\\Accessibility\\StickyKeys", "Flags", "26"),
          text("HKCU\\Control Panel\\Accessibility\\Keyboard Response", "Flags", "2"),
          text("HKCU\\Control Panel\\Accessibility\\ToggleKeys", "Flags", "34")}},
        {"optimize_foreground_cpu_priority",
         {dword("HKLM\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl",
                "Win32PrioritySeparation", 38)}},
        {"restore_win32_priority_default",
         {dword("HKLM\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl",
                "Win32PrioritySeparation", 2)}},
        {"optimize_system_latency",
         {text("HKCU\\Control Panel\\Desktop", "MenuShowDelay", "0"),
          text("HKCU\\Control Panel\\Mouse", "MouseHoverTime", "10"),
          dword(kMmcss, "NoLazyMode", 1), dword(kMmcss, "AlwaysOn", 1),
          dword(kMmcss, "NetworkThrottlingIndex", 0xFFFFFFFF),
          dword(kMmcss, "SystemResponsiveness", 10), dword(kGames, "Priority", 2),
          text(kGames, "Scheduling Category", "High"), text(kGames, "SFIO Priority", "High"),
          dword(kGames, "GPU Priority", 8),
          text("HKCU\\Control Panel\\Keyboard", "KeyboardDelay", "0"),
          text("HKCU\\Control Panel\\Keyboard", "KeyboardSpeed", "31")}},
    });
}

// The order is left open here, unlike in the catalogue rows, so this test does not go through
// expect_catalogue.
TEST(CatalogueData, restore_of_system_latency_writes_the_windows_defaults) {
    const std::vector<std::string> steps = steps_of("restore_system_latency_defaults", "{}");
    // Menu delay, hover time and keyboard settings are texts, the scheduler ones numbers.
    // KeyboardSpeed is "31" both here and in the latency tweak, so of the two keyboard texts only
    // the delay differs, "1" against "0".
    const std::vector<std::string> defaults = {
        text("HKCU\\Control Panel\\Keyboard", "KeyboardDelay", "1"),
        text("HKCU\\Control Panel\\Keyboard", "KeyboardSpeed", "31"),
        text("HKCU\\Control Panel\\Desktop", "MenuShowDelay", "400"),
        text("HKCU\\Control Panel\\Mouse", "MouseHoverTime", "400"),
        dword(kMmcss, "SystemResponsiveness", 20),
        dword(kMmcss, "NetworkThrottlingIndex", 10),
        dword(kMmcss, "NoLazyMode", 0),
        dword(kMmcss, "AlwaysOn", 0),
    };
    // The order of these defaults is not part of the table; each is written once.
    std::vector<std::string> got = steps, want = defaults;
    // Sorting both sides takes the order out and still keeps repeats: a default written twice
    // leaves nine entries against eight and fails, which a set would hide.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

// Ends in a backslash so that a task's folder and name can follow directly: adding Autochk\Proxy
// gives \Microsoft\Windows\Autochk\Proxy.
const std::string kTasks = "\\Microsoft\\Windows\\";

// The short names below hold keys or name parts that would make the rows hard to read. Steps are
// compared in order, so within a row the registry writes, deletions, services and tasks must stay
// in the sequence the tweak uses: disable_telemetry writes its numbers, deletes one value, then
// turns to services and last to scheduled tasks.
TEST(CatalogueData, privacy_tweaks) {
    const std::string dc = "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection";
    const std::string cloud = "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\CloudContent";
    const std::string ink = "HKCU\\SOFTWARE\\Microsoft\\InputPersonalization";
    // The two literals are joined by the compiler, so the key ends in StoragePolicy.
    const std::string storage =
        "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\StorageSense\\Parameters\\StoragePolic"
        "y";
    const std::string search = "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\Windows Search";
    const std::string copilot = "HKLM\\SOFTWARE\\Microsoft\\Windows\\Shell\\Copilot";
    const std::string fts = "HKLM\\SOFTWARE\\NVIDIA Corporation\\Global\\FTS";
    const std::string vs_feedback = "HKLM\\SOFTWARE\\Policies\\Microsoft\\VisualStudio\\Feedback";
    const std::string wmp = "HKCU\\Software\\Policies\\Microsoft\\WindowsMediaPlayer";
    // Ends in a backslash, unlike the keys above, because a session name is appended to it
    // straight away.
    const std::string autologger = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\WMI\\Autologger\\";
    // The three task names of the NVIDIA row share this ending, so only \NvTmMon, \NvTmRep and
    // \NvTmRepOnLogon have to be written in front of it.
    const std::string nv_tasks = "_{B2FE1952-0186-46C3-BAEC-A80AA35AC5B8}";

    std::vector<std::string> autologgers;
    // Each session has a key of its own, and the value Start in it is set to 0; AppModel gives a
    // key ending in Autologger\AppModel. The order of this list is the order expected of
    // disable_autologger, so a new session goes where the tweak writes it.
    for (const char* session :
         {"AppModel", "Cellcore", "CloudExperienceHostOobe", "DataMarket", "DiagLog",
          "Diagtrack-Listener", "LwtNetLog", "SQMLogger", "WdiContextLog", "WiFiSession"})
        autologgers.push_back(dword(autologger + session, "Start", 0));

    // Two rows come with a profile because they expect a deletion: PeriodInNanoSeconds for
    // disable_telemetry and LogLevel for disable_visual_studio_telemetry must exist before the
    // run, or there would be nothing to delete. The other rows need nothing on the machine. Some
    // values are also written by tweaks in other tests, such as DisableWindowsConsumerFeatures and
    // EnableActivityFeed, so a changed value may have to be followed in more than one row.
    expect_catalogue({
        {"disable_telemetry",
         {dword("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\DataCollection",
                "AllowTelemetry", 0),
          dword(dc, "AllowTelemetry", 0),
          dword(dc, "DoNotShowFeedbackNotifications", 1),
          dword(dc, "AllowCommercialDataPipeline", 0),
          dword(dc, "AllowDeviceNameInTelemetry", 0),
          dword(dc, "MicrosoftEdgeDataOptIn", 0),
          dword("HKCU\\SOFTWARE\\Microsoft\\Siuf\\Rules", "NumberOfSIUFInPeriod", 0),
          dword("HKCU\\Software\\Policies\\Microsoft\\Windows\\EdgeUI", "DisableMFUTracking", 1),
          dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\AppCompat", "DisableInventory", 1),
          dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\AppCompat", "AITEnable", 0),
          dword("HKCU\\SOFTWARE\\Policies\\Microsoft\\Assistance\\Client\\1.0",
                "NoExplicitFeedback", 1),
          dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Assistance\\Client\\1.0", "NoActiveHelp", 1),
          deleted("HKCU\\SOFTWARE\\Microsoft\\Siuf\\Rules", "PeriodInNanoSeconds"),
          service_disabled("DiagTrack"),
          service_disabled("dmwappushservice"),
          service_disabled("DcpSvc"),
          service_disabled("diagnosticshub.standardcollector.service"),
          service_disabled("DusmSvc"),
          task_disabled(kTasks + "Application Experience\\Microsoft Compatibility Appraiser"),
          task_disabled(kTasks + "Application Experience\\ProgramDataUpdater"),
          task_disabled(kTasks + "Application Experience\\MareBackup"),
          task_disabled(kTasks + "Application Experience\\StartupAppTask"),
          task_disabled(kTasks + "Application Experience\\PcaPatchDbTask"),
          task_disabled(kTasks + "Autochk\\Proxy"),
          task_disabled(kTasks + "Customer Experience Improvement Program\\Consolidator"),
          task_disabled(kTasks + "Customer Experience Improvement Program\\UsbCeip"),
          task_disabled(kTasks + "Feedback\\Siuf\\DmClient"),
          task_disabled(kTasks + "Feedback\\Siuf\\DmClientOnScenarioDownload")},
         R"({"registry": {"HKCU\\SOFTWARE\\Microsoft\\Siuf\\Rules":
             {"PeriodInNanoSeconds": {"type": "REG_DWORD", "data": 1}}}})"},
        {"disable_error_reporting",
         {dword("HKLM\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting", "Disabled", 1),
          dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\HandwritingErrorReports",
                "PreventHandwritingErrorReports", 1),
          service_disabled("WerSvc"), service_disabled("PcaSvc"),
          task_disabled(kTasks + "Windows Error Reporting\\QueueReporting"),
          task_disabled(kTasks + "DiskDiagnostic\\Microsoft-Windows-DiskDiagnosticDataCollector"),
          task_disabled(kTasks + "DiskDiagnostic\\Microsoft-Windows-DiskDiagnosticResolver"),
          task_disabled(kTasks + "Diagnosis\\Scheduled")}},
        {"disable_advertising_and_suggestions",
         {dword("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\AdvertisingInfo", "Enabled",
                0),
          dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\AdvertisingInfo",
                "DisabledByGroupPolicy", 1),
          dword("HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Privacy",
                "TailoredExperiencesWithDiagnosticDataEnabled", 0),
          dword(cloud, "DisableTailoredExperiencesWithDiagnosticData", 1),
          dword(cloud, "DisableWindowsConsumerFeatures", 1), dword(cloud, "DisableSoftLanding", 1),
          dword(cloud, "DisableThirdPartySuggestions", 1),
          dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Dsh", "AllowNewsAndInterests", 0),
          dword("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer",
                "HideSCAMeetNow", 1),
          dword("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\UserProfileEngagement",
                "ScoobeSystemSettingEnabled", 0),
          dword(ink, "RestrictImplicitInkCollection", 1),
          dword(ink, "RestrictImplicitTextCollection", 1),
          dword(ink + "\\TrainedDataStore", "HarvestContacts", 0),
          dword("HKCU\\Control Panel\\International\\User Profile", "HttpAcceptLanguageOptOut", 1),
          dword(storage, "01", 0), dword(storage, "02", 0)}},
        {"disable_activity_history", dwords("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\System",
                                            {{"PublishUserActivities", 0},
                                             {"EnableActivityFeed", 0},
                                             {"PublishUserActivitiesOnUserConsent", 0},
                                             {"UploadUserActivities", 0}})},
        {"disable_location_and_sensors",
         {dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\LocationAndSensors",
                "DisableLocation", 1),
          dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\LocationAndSensors",
                "DisableSensors", 1),
          dword("HKLM\\SYSTEM\\Maps", "AutoUpdateEnabled", 0),
          dword("HKCU\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Sensor\\Permissions\\"
                "{BFA794E4-F964-4FDB-90F6-51056BFE4B44}",
                "SensorPermissionState", 0),
          text("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\"
               "ConsentStore\\location",
               "Value", "Deny"),
          text("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\"
               "ConsentStore\\location",
               "Value", "Deny"),
          dword("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Geolocation", "Status", 0),
          dword("HKLM\\SYSTEM\\CurrentControlSet\\Services\\lfsvc\\Service\\Configuration",
                "Status", 0),
          dword(
              "HKLM\\Software\\Microsoft\\PolicyManager\\default\\WiFi\\AllowWiFiHotSpotReporting",
              "Value", 0),
          dword("HKLM\\Software\\Microsoft\\PolicyManager\\default\\WiFi\\"
                "AllowAutoConnectToWiFiSenseHotspots",
                "Value", 0),
          task_disabled("\\Microsoft\\Windows\\Maps\\MapsUpdateTask")}},
        {"disable_autologger", autologgers},
        {"disable_cortana", dwords(search, {{"AllowCortana", 0},
                                            {"AllowCloudSearch", 0},
                                            {"AllowCortanaAboveLock", 0},
                                            {"AllowSearchToUseLocation", 0},
                                            {"ConnectedSearchUseWeb", 0},
                                            {"DisableWebSearch", 1}}) +
                                dwords("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Search",
                                       {{"CortanaConsent", 0}, {"CortanaConsent2", 0}})},
        {"disable_copilot",
         {dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsCopilot",
                "TurnOffWindowsCopilot", 1),
          dword("HKCU\\Software\\Policies\\Microsoft\\Windows\\WindowsCopilot",
                "TurnOffWindowsCopilot", 1),
          dword("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced",
                "ShowCopilotButton", 0),
          dword(copilot, "IsCopilotAvailable", 0),
          text(copilot, "CopilotDisabledReason", "IsEnabledForGeographicRegionFailed"),
          dword("HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsCopilot",
                "AllowCopilotRuntime", 0),
          text("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Blocked",
               "{CB3B0003-8088-4EDE-8769-8B354AB2FF8C}", ""),
          dword(copilot + "\\BingChat", "IsUserEligible", 0)}},
        {"disable_content_delivery_manager",
         dwords("HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager",
                {{"ContentDeliveryAllowed", 0},
                 {"SubscribedContent-338387Enabled", 0},
                 {"SubscribedContent-338388Enabled", 0},
                 {"SubscribedContent-338389Enabled", 0},
                 {"SubscribedContent-353698Enabled", 0},
                 {"SystemPaneSuggestionsEnabled", 0}})},
        {"disable_nvidia_telemetry",
         {dword("HKLM\\SOFTWARE\\NVIDIA Corporation\\NvControlPanel2\\Client",
                "OptInOrOutPreference", 0),
          dword(fts, "EnableRID44231", 0), dword(fts, "EnableRID64640", 0),
          dword(fts, "EnableRID66610", 0),
          dword("HKLM\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Global\\Startup",
                "SendTelemetryData", 0),
          dword("HKLM\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Parameters\\Global\\Startup\\"
                "SendTelemetryData",
                "", 0),
          service_disabled("NvTelemetryContainer"), task_disabled("\\NvTmMon" + nv_tasks),
          task_disabled("\\NvTmRep" + nv_tasks), task_disabled("\\NvTmRepOnLogon" + nv_tasks)}},
        {"disable_visual_studio_telemetry",
         {dword("HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\VSCommon\\14.0\\SQM", "OptIn", 0),
          dword("HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\VSCommon\\15.0\\SQM", "OptIn", 0),
          dword("HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\VSCommon\\16.0\\SQM", "OptIn", 0),
          dword("HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\VSCommon\\17.0\\SQM", "OptIn", 0),
          dword("HKLM\\Software\\Policies\\Microsoft\\VisualStudio\\SQM", "OptIn", 0),
          dword("HKCU\\Software\\Microsoft\\VisualStudio\\Telemetry", "TurnOffSwitch", 1),
          dword(vs_feedback, "DisableFeedbackDialog", 1),
          dword(vs_feedback, "DisableEmailInput", 1),
          dword(vs_feedback, "DisableScreenshotCapture", 1),
          dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\VisualStudio\\IntelliCode",
                "DisableRemoteAnalysis", 1),
          dword("HKCU\\SOFTWARE\\Microsoft\\VSCommon\\16.0\\IntelliCode", "DisableRemoteAnalysis",
                1),
          dword("HKCU\\SOFTWARE\\Microsoft\\VSCommon\\17.0\\IntelliCode", "DisableRemoteAnalysis",
                1),
          deleted("HKLM\\Software\\Microsoft\\VisualStudio\\DiagnosticsHub", "LogLevel")},
         R"({"registry": {"HKLM\\Software\\Microsoft\\VisualStudio\\DiagnosticsHub":
             {"LogLevel": {"type": "REG_SZ", "data": "All"}}}})"},
        {"disable_media_player_telemetry",
         {dword("HKCU\\SOFTWARE\\Microsoft\\MediaPlayer\\Preferences", "UsageTracking", 0),
          dword(wmp, "PreventCDDVDMetadataRetrieval", 1),
          dword(wmp, "PreventMusicFileMetadataRetrieval", 1),
          dword(wmp, "PreventRadioPresetsRetrieval", 1),
          dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\WMDRM", "DisableOnline", 1)}},
        {"disable_ccleaner_telemetry",
         dwords("HKCU\\Software\\Piriform\\CCleaner", {{"Monitoring", 0},
                                                       {"HelpImproveCCleaner", 0},
                                                       {"SystemMonitoring", 0},
                                                       {"UpdateAuto", 0},
                                                       {"UpdateCheck", 0},
                                                       {"CheckTrialOffer", 0}}) +
             dwords("HKLM\\Software\\Piriform\\CCleaner", {{"(Cfg)HealthCheck", 0},
                                                           {"(Cfg)QuickClean", 0},
                                                           {"(Cfg)QuickCleanIpm", 0},
                                                           {"(Cfg)GetIpmForTrial", 0},
                                                           {"(Cfg)SoftwareUpdater", 0},
                                                           {"(Cfg)SoftwareUpdaterIpm", 0}})},
        {"disable_powershell_telemetry",
         {text("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
               "POWERSHELL_TELEMETRY_OPTOUT", "1"),
          text("HKCU\\Environment", "POWERSHELL_TELEMETRY_OPTOUT", "1")}},
    });
}

// Service names grouped by the start type the service table gives them.
const std::vector<std::pair<const char*, std::vector<std::string>>> kServiceStartTypes = {
    {"disabled",
     {"AJRouter", "AppVClient", "AssignedAccessManagerSvc", "DiagTrack", "DialogBlockingService",
      "Fax", "HomeGroupListener", "HomeGroupProvider", "NetTcpPortSharing", "RemoteAccess",
      "RemoteRegistry", "RetailDemo", "UevAgentService", "shpamsvc", "ssh-agent", "tzautoupdate"}},
    {"delayed-auto", {"BITS", "MapsBroker", "sppsvc", "wscsvc"}},
    {"auto",
     {"AudioEndpointBuilder",
      "Audiosrv",
      "BFE",
      "BrokerInfrastructure",
      "BthAvctpSvc",
      "BthHFSrv",
      "CoreMessagingRegistrar",
      "CryptSvc",
      "DPS",
      "DcomLaunch",
      "Dhcp",
      "DispBrokerDesktopSvc",
      "Dnscache",
      "EventLog",
      "EventSystem",
      "FontCache",
      "KeyIso",
      "LSM",
      "LanmanWorkstation",
      "MpsSvc",
      "Netman",
      "NlaSvc",
      "PlugPlay",
      "Power",
      "ProfSvc",
      "RpcEptMapper",
      "RpcSs",
      "SENS",
      "SamSs",
      "Schedule",
      "ShellHWDetection",
      "SystemEventsBroker",
      "Themes",
      "TrkWks",
      "UserManager",
      "VaultSvc",
      "Wcmsvc",
      "Winmgmt",
      "WlanSvc",
      "iphlpsvc",
      "nsi",
      "tiledatamodelsvc"}},
    {"demand",
     {"ALG",
      "AppIDSvc",
      "AppMgmt",
      "AppReadiness",
      "AppXSvc",
      "Appinfo",
      "AxInstSV",
      "BDESVC",
      "BTAGService",
      "Browser",
      "CDPSvc",
      "COMSysApp",
      "CertPropSvc",
      "ClipSVC",
      "CscService",
      "DcpSvc",
      "DevQueryBroker",
      "DeviceAssociationService",
      "DeviceInstall",
      "DisplayEnhancementService",
      "DmEnrollmentSvc",
      "EFS",
      "EapHost",
      "EntAppSvc",
      "FDResPub",
      "FrameServer",
      "FrameServerMonitor",
      "GraphicsPerfSvc",
      "HvHost",
      "IEEtwCollectorService",
      "IKEEXT",
      "InstallService",
      "InventorySvc",
      "IpxlatCfgSvc",
      "KtmRm",
      "LanmanServer",
      "LicenseManager",
      "LxpSvc",
      "MSDTC",
      "MSiSCSI",
      "McpManagementService",
      "MicrosoftEdgeElevationService",
      "MixedRealityOpenXRSvc",
      "MsKeyboardFilter",
      "NaturalAuthentication",
      "NcaSvc",
      "NcbService",
      "NcdAutoSetup",
      "NetSetupSvc",
      "NgcCtnrSvc",
      "NgcSvc",
      "PNRPAutoReg",
      "PNRPsvc",
      "PcaSvc",
      "PeerDistSvc",
      "PerfHost",
      "PhoneSvc",
      "PolicyAgent",
      "PrintNotify",
      "PushToInstall",
      "QWAVE",
      "RasAuto",
      "RasMan",
      "RmSvc",
      "RpcLocator",
      "SCPolicySvc",
      "SCardSvr",
      "SDRSVC",
      "SEMgrSvc",
      "SNMPTRAP",
      "SSDPSRV",
      "ScDeviceEnum",
      "SensorDataService",
      "SensorService",
      "SensrSvc",
      "SessionEnv",
      "SharedAccess",
      "SharedRealitySvc",
      "SmsRouter",
      "Spooler",
      "SstpSvc",
      "StiSvc",
      "StorSvc",
      "TabletInputService",
      "TapiSrv",
      "TermService",
      "TieringEngineService",
      "TimeBroker",
      "TimeBrokerSvc",
      "TokenBroker",
      "TroubleshootingSvc",
      "UI0Detect",
      "UmRdpService",
      "UsoSvc",
      "VGAuthService",
      "VMTools",
      "VSS",
      "VacSvc",
      "W32Time",
      "WEPHOSTSVC",
      "WFDSConMgrSvc",
      "WMPNetworkSvc",
      "WManSvc",
      "WPDBusEnum",
      "WSearch",
      "WaaSMedicSvc",
      "WalletService",
      "WarpJITSvc",
      "WbioSrvc",
      "WcsPlugInService",
      "WdiServiceHost",
      "WdiSystemHost",
      "WebClient",
      "Wecsvc",
      "WerSvc",
      "WiaRpc",
      "WinHttpAutoProxySvc",
      "WinRM",
      "WpcMonSvc",
      "WpnService",
      "XblAuthManager",
      "XblGameSave",
      "XboxGipSvc",
      "XboxNetApiSvc",
      "autotimesvc",
      "bthserv",
      "camsvc",
      "cloudidsvc",
      "dcsvc",
      "defragsvc",
      "diagnosticshub.standardcollector.service",
      "diagsvc",
      "dmwappushservice",
      "dot3svc",
      "edgeupdate",
      "edgeupdatem",
      "embeddedmode",
      "fdPHost",
      "fhsvc",
      "hidserv",
      "icssvc",
      "lfsvc",
      "lltdsvc",
      "lmhosts",
      "msiserver",
      "netprofm",
      "p2pimsvc",
      "p2psvc",
      "perceptionsimulation",
      "pla",
      "seclogon",
      "smphost",
      "spectrum",
      "svsvc",
      "swprv",
      "upnphost",
      "vds",
      "vm3dservice",
      "vmicguestinterface",
      "vmicheartbeat",
      "vmickvpexchange",
      "vmicrdv",
      "vmicshutdown",
      "vmictimesync",
      "vmicvmsession",
      "vmicvss",
      "vmvss",
      "wbengine",
      "wcncsvc",
      "webthreatdefsvc",
      "wercplsupport",
      "wisvc",
      "wlidsvc",
      "wlpasvc",
      "wmiApSrv",
      "workfolderssvc",
      "wuauserv"}},
};

// These rows need no profile. MenuShowDelay is the text "0" here as in optimize_system_latency,
// while restoring the defaults writes "400". disable_preinstalled_apps writes to the same
// ContentDeliveryManager key as disable_content_delivery_manager in the privacy test, but under
// four other value names, so the two rows do not overlap.
TEST(CatalogueData, experience_tweaks) {
    const std::string advanced =
        "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
    expect_catalogue({
        {"speed_up_explorer_and_menus",
         {dword("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Serialize",
                "StartupDelayInMSec", 0),
          text("HKCU\\Control Panel\\Desktop", "MenuShowDelay", "0")}},
        {"disable_visual_effects",
         {dword(advanced, "TaskbarAnimations", 0), dword(advanced, "ListviewShadow", 0),
          dword("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                "EnableTransparency", 0),
          dword("HKCU\\Software\\Microsoft\\Windows\\DWM", "EnableAeroPeek", 0)}},
        {"disable_start_menu_web_search",
         {dword("HKCU\\Software\\Policies\\Microsoft\\Windows\\Explorer",
                "DisableSearchBoxSuggestions", 1)}},
        {"disable_preinstalled_apps",
         dwords("HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager",
                {{"PreInstalledAppsEnabled", 0},
                 {"PreInstalledAppsEverEnabled", 0},
                 {"OemPreInstalledAppsEnabled", 0},
                 {"SilentInstalledAppsEnabled", 0}})},
    });
}

// The table is grouped by start type, while the tweak is expected to work through the services by
// name. The test turns the groups into pairs of name and start type, sorts them, and expects one
// sc command for each: the first are AJRouter as disabled, then ALG and AppIDSvc as demand, and
// the last is wuauserv as demand.
TEST(CatalogueData, service_table_sets_239_start_types_in_ordinal_name_order) {
    // The name comes first in the pair so that sorting goes by name; the start type would decide
    // only between equal names.
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& [start, names] : kServiceStartTypes) {
        for (const std::string& name : names)
            rows.emplace_back(name, start);
    }
    // A lost or repeated name changes the count, and ASSERT stops here with that one number
    // instead of a long comparison in which the later steps are out of place. Adding a service
    // means changing this number and the test's name.
    ASSERT_EQ(rows.size(), 239u);
    std::sort(rows.begin(), rows.end());  // byte order: upper-case names first
    std::vector<std::string> expected;
    // The option start= and its value are two separate arguments, since sc expects a blank after
    // the equals sign: sc config AJRouter start= disabled.
    for (const auto& [name, start] : rows)
        expected.push_back(run({"sc", "config", name, "start=", start}));
    expect_steps(steps_of("configure_windows_services", "{}"), expected,
                 "configure_windows_services");
}

// All three adapters are present in each row, so a tweak that picked the wrong one, or wrote to
// more than one, would give other steps. The subkey follows from DeviceID: the number at its end
// less one, as four digits, so VideoController2 becomes 0001. The vendor also shows in
// PNPDeviceID, as VEN_1002 for AMD, VEN_10DE for NVIDIA and VEN_8086 for Intel.
TEST(CatalogueData, gpu_tweaks_write_their_values_into_the_adapter_of_their_vendor) {
    // One adapter of each vendor: AMD is VideoController1 (0000), NVIDIA 2 (0001), Intel 3 (0002).
    const char* machine = R"({"gpus": [
        {"Name": "AMD Radeon RX 7800 XT", "DeviceID": "VideoController1",
         "PNPDeviceID": "PCI\\VEN_1002&DEV_747E"},
        {"Name": "NVIDIA GeForce RTX 4070", "DeviceID": "VideoController2",
         "PNPDeviceID": "PCI\\VEN_10DE&DEV_2786"},
        {"Name": "Intel(R) UHD Graphics 770", "DeviceID": "VideoController3",
         "PNPDeviceID": "PCI\\VEN_8086&DEV_A780"}]})";
    // The adapter query is a step of its own, recorded before the registry writes. Its text is
    // compared too, so a changed property list or pipe in the tweak has to be copied here. It is
    // built with run because it has no -ExecutionPolicy pair, unlike the scripts made by the
    // powershell helper further down.
    const std::string enumerate =
        run({"powershell", "-NoProfile", "-Command",
             "Get-CimInstance Win32_VideoController | Select-Object Name, DeviceID, PNPDeviceID | "
             "ConvertTo-Json -Compress"});
    // Ends in a backslash; the four-digit adapter number follows.
    const std::string display =
        "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}\\";
    // Builds the steps of one GPU tweak: first the query, then the values under the adapter's own
    // key. into("0001", {{"DisableDynamicPstate", 1}}) gives two steps, the query and one number
    // under the key ending in 0001. It captures by reference, so it must not outlive this test's
    // local strings.
    auto into = [&](const char* adapter,
                    std::initializer_list<std::pair<const char*, std::uint32_t>> values) {
        return std::vector<std::string>{enumerate} + dwords(display + adapter, values);
    };
    // DisableDynamicPstate is written by an AMD tweak and by an NVIDIA one; in these rows the
    // subkey, 0000 or 0001, shows which adapter it went to.
    expect_catalogue({
        {"optimize_amd_disable_ulps", into("0000", {{"EnableULPS", 0}}), machine},
        {"optimize_amd_disable_power_gating",
         into("0000", {{"DisablePowerGating", 1},
                       {"PP_GPUPowerDownEnabled", 0},
                       {"DisableDynamicPstate", 1}}),
         machine},
        {"optimize_amd_disable_video_clock_gating",
         into("0000", {{"DisableVCEPowerGating", 1},
                       {"DisableVceClockGating", 1},
                       {"EnableUvdClockGating", 0},
                       {"EnableVceSwClockGating", 0}}),
         machine},
        {"optimize_amd_disable_aspm", into("0000", {{"EnableAspmL0s", 0}, {"EnableAspmL1", 0}}),
         machine},
        {"optimize_nvidia_disable_dynamic_pstate", into("0001", {{"DisableDynamicPstate", 1}}),
         machine},
        {"optimize_nvidia_disable_async_pstates", into("0001", {{"DisableASyncPstates", 1}}),
         machine},
        {"optimize_intel_disable_async_flips", into("0002", {{"Display1_DisableAsyncFlips", 1}}),
         machine},
        {"optimize_intel_disable_adaptive_vsync", into("0002", {{"AdaptiveVsyncEnable", 0}}),
         machine},
    });
}

// The script is one single argument, however many blanks and quotes it holds; splitting it would
// describe a different command. The switches before it are the same for each script built here, so
// a tweak that changes them for one script needs its own run call.
std::string powershell(const std::string& script) {
    return run({"powershell", "-NoProfile", "-ExecutionPolicy", "Bypass", "-Command", script});
}

// The script prints OK when the feature was turned off and MISSING when the error says that there
// is no such feature, known by the code 0x800f080c or by an English or Chinese message; other
// errors are thrown again. -ErrorAction Stop is what makes an error reach the catch block. The
// feature's name is placed between single quotes, so it must hold none itself.
std::string optional_feature_script(const std::string& feature) {
    // The runs of blanks belong to the expected text; tidying them up here would make it differ
    // from the recorded command.
    return "try {   Disable-WindowsOptionalFeature -FeatureName '" + feature +
           "'     -Online -NoRestart -ErrorAction Stop | Out-Null;   'OK' } catch {   if "
           "($_.Exception.Message -match '0x800f080c|not (present|found)|找不到') {     "
           "'MISSING'   } else {     throw $_   } }";
}

// Expected step for marking one package family as deprovisioned: a key named after the family,
// made through PowerShell and not as a registry write, so it shows up as a command. A family is
// the package name with its publisher part, as in Microsoft.XboxApp_8wekyb3d8bbwe. -Force lets
// New-Item go through when the key is already there, and Out-Null drops its output.
std::string deprovision(const std::string& family) {
    return powershell(
        "New-Item -Path "
        "'HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Appx\\AppxAllUserStore\\"
        "Deprovisioned\\" +
        family + "' -Force | Out-Null");
}

// Gives two steps for each service, stop and then disable, before the next service follows:
// gupdate and gupdatem make stop gupdate, disable gupdate, stop gupdatem, disable gupdatem. Both
// steps are needed because the start type only decides about later starts and leaves a running
// service running. disable_prefetch is written out by hand, since it disables under two spellings
// and stops only one.
std::vector<std::string> stop_and_disable(std::initializer_list<const char*> services) {
    std::vector<std::string> steps;
    for (const char* name : services) {
        steps.push_back(run({"sc", "stop", name}));
        steps.push_back(service_disabled(name));
    }
    return steps;
}

// Policy values, services, packages, Windows features and Explorer restarts come together in these
// rows, so the helpers above build the longer commands and the rows keep mostly what differs.
TEST(CatalogueData, system_slimming_tweaks) {
    // Ends in a backslash, while ux_settings is a complete key.
    const std::string policies = "HKLM\\SOFTWARE\\Policies\\Microsoft\\";
    const std::string ux_settings = "HKLM\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings";
    // Explorer is ended and then started again, in that order. The two rows that use this put it
    // after their registry values, so the new Explorer starts with them already written.
    const std::vector<std::string> restart_explorer = {
        run({"taskkill", "/F", "/IM", "explorer.exe"}), run({"cmd", "/c", "explorer.exe"})};

    // The Edge policies share one key and are listed as name and number. HideFirstRunExperience
    // and ConfigureDoNotTrack are the two set to 1, the rest are 0. The list's type is written out
    // because a range-for cannot work out pairs from nested braces.
    std::vector<std::string> edge;
    for (const auto& [name, data] : std::initializer_list<std::pair<const char*, std::uint32_t>>{
             {"EdgeEnhanceImagesEnabled", 0},
             {"PersonalizationReportingEnabled", 0},
             {"ShowRecommendationsEnabled", 0},
             {"HideFirstRunExperience", 1},
             {"UserFeedbackAllowed", 0},
             {"ConfigureDoNotTrack", 1},
             {"AlternateErrorPagesEnabled", 0},
             {"EdgeCollectionsEnabled", 0},
             {"EdgeFollowEnabled", 0},
             {"EdgeShoppingAssistantEnabled", 0},
             {"MicrosoftEdgeInsiderPromotionEnabled", 0},
             {"RelatedMatchesCloudServiceEnabled", 0},
             {"ShowMicrosoftRewards", 0},
             {"WebWidgetAllowed", 0},
             {"MetricsReportingEnabled", 0},
             {"StartupBoostEnabled", 0},
             {"BingAdsSuppression", 0},
             {"NewTabPageHideDefaultTopSites", 0},
             {"PromotionalTabsEnabled", 0},
             {"SendSiteInfoToImproveServices", 0},
             {"SpotlightExperiencesAndRecommendationsEnabled", 0},
             {"DiagnosticData", 0},
             {"EdgeAssetDeliveryServiceEnabled", 0},
             {"CryptoWalletEnabled", 0},
             {"WalletDonationEnabled", 0},
             {"HubsSidebarEnabled", 0},
             {"CopilotPageAction", 0}})
        edge.push_back(dword(policies + "Edge", name, data));

    // disable_windows_update expects twelve steps: three policy values, two steps for each of four
    // services, then a script. That script is given only up to the start of its loop and ends in
    // an ellipsis character, while the other scripts are spelled out to the end. uninstall_xbox
    // first removes the packages, then marks five families as deprovisioned and last sets four
    // services to demand. DODownloadMode is 99 both in the first row and in
    // disable_delivery_optimization, so a change to it touches two rows.
    expect_catalogue({
        {"disable_windows_update",
         std::vector<std::string>{
             dword(policies + "Windows\\WindowsUpdate\\AU", "NoAutoUpdate", 1),
             dword(policies + "Windows\\WindowsUpdate\\AU", "AUOptions", 1),
             dword(policies + "Windows\\DeliveryOptimization", "DODownloadMode", 99)} +
             stop_and_disable({"BITS", "wuauserv", "UsoSvc", "WaaSMedicSvc"}) +
             std::vector<std::string>{powershell(
                 "$paths = @('\\Microsoft\\Windows\\InstallService\\',"
                 "'\\Microsoft\\Windows\\UpdateOrchestrator\\','"
                 "\\Microsoft\\Windows\\UpdateAssistant\\',"
                 "'\\Microsoft\\Windows\\WaaSMedic\\','\\Microsoft\\Windows\\WindowsUpdate\\',"
                 "'\\Microsoft\\WindowsUpdate\\'); $n = 0; foreach ($path in $paths) {\u2026")}},
        {"debloat_edge", edge},
        {"disable_store_app_updates", {dword(policies + "WindowsStore", "AutoDownload", 2)}},
        {"uninstall_widgets",
         {powershell("$pkgs = @(Get-AppxPackage *WebExperience* -ErrorAction SilentlyContinue); "
                     "if ($pkgs.Count -eq 0) { 'NONE'; exit 0 }; foreach ($p in $pkgs) { try { $p "
                     "| Remove-AppxPackage -ErrorAction Stop; 'REMOVED ' + $p.Name } catch { "
                     "'FAILED ' + $p.Name + ': ' + ($_.Exception.Message -replace '\\s+', ' ') "
                     "} }"),
          deprovision("MicrosoftWindows.Client.WebExperience_cw5n1h2txyewy")}},
        {"disable_taskbar_widgets",
         std::vector<std::string>{
             dword("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced",
                   "ShowTaskViewButton", 0),
             dword("HKLM\\SOFTWARE\\Microsoft\\PolicyManager\\default\\NewsAndInterests\\"
                   "AllowNewsAndInterests",
                   "value", 0),
             dword(policies + "Windows\\Windows Feeds", "EnableFeeds", 0)} +
             restart_explorer},
        {"disable_consumer_features",
         {dword(policies + "Windows\\CloudContent", "DisableWindowsConsumerFeatures", 1)}},
        {"disable_hyper_v", {powershell(optional_feature_script("Microsoft-Hyper-V-All"))}},
        {"disable_internet_explorer",
         {run({"dism", "/online", "/Disable-Feature",
               "/FeatureName:Internet-Explorer-Optional-amd64", "/NoRestart"})}},
        {"disable_fax_and_scan",
         {run({"dism", "/Online", "/Disable-Feature", "/FeatureName:FaxServicesClientPackage",
               "/NoRestart"})}},
        {"disable_windows_media_player",
         {powershell(optional_feature_script("WindowsMediaPlayer"))}},
        {"uninstall_xbox",
         {powershell("$names = @('Microsoft.XboxApp','Microsoft.Xbox.TCUI','Microsoft."
                     "XboxGamingOverlay','Microsoft.XboxGameOverlay','Microsoft."
                     "XboxIdentityProvider','Microsoft.XboxSpeechToTextOverlay','Microsoft."
                     "GamingApp'); $found = 0; foreach ($n in $names) { foreach ($p in "
                     "@(Get-AppxPackage -Name $n -AllUsers -ErrorAction SilentlyContinue)) { "
                     "$found++; try { $p | Remove-AppxPackage -AllUsers -ErrorAction Stop; "
                     "'REMOVED ' + $n } catch { 'FAILED ' + $n + ': ' + ($_.Exception.Message "
                     "-replace '\\s+', ' ') } } }; if ($found -eq 0) { 'NONE' }"),
          deprovision("Microsoft.XboxSpeechToTextOverlay_8wekyb3d8bbwe"),
          deprovision("Microsoft.Xbox.TCUI_8wekyb3d8bbwe"),
          deprovision("Microsoft.XboxApp_8wekyb3d8bbwe"),
          deprovision("Microsoft.XboxGamingOverlay_8wekyb3d8bbwe"),
          deprovision("Microsoft.XboxGameOverlay_8wekyb3d8bbwe"),
          run({"sc", "config", "XblAuthManager", "start=", "demand"}),
          run({"sc", "config", "XblGameSave", "start=", "demand"}),
          run({"sc", "config", "XboxGipSvc", "start=", "demand"}),
          run({"sc", "config", "XboxNetApiSvc", "start=", "demand"})}},
        {"disable_core_isolation",
         {dword("HKLM\\System\\CurrentControlSet\\Control\\DeviceGuard\\Scenarios\\"
                "HypervisorEnforcedCodeIntegrity",
                "Enabled", 0)}},
        {"limit_defender_cpu_usage",
         dwords(policies + "Windows Defender\\Scan",
                {{"AvgCPULoadFactor", 25}, {"ScanAvgCPULoadFactor", 25}})},
        {"set_ipv4_priority",
         {dword("HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip6\\Parameters",
                "DisabledComponents", 32)}},
        {"disable_hags",
         {dword("HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers", "HwSchMode", 1)}},
        {"disable_hibernation", {run({"powercfg", "/h", "off"})}},
        // Neither form of the name exists on an empty machine, so both are tried.
        {"disable_prefetch",
         {run({"sc", "stop", "sysmain"}), service_disabled("sysmain"),
          service_disabled("SysMain")}},
        {"extend_update_pause_limit", {dword(ux_settings, "FlightSettingsMaxPauseDays", 7300)}},
        {"disable_activity_feed", {dword(policies + "Windows\\System", "EnableActivityFeed", 0)}},
        {"disable_biometrics",
         {dword(policies + "Biometrics", "Enabled", 0),
          dword(policies + "Biometrics\\Credential Provider", "Enabled", 0)}},
        {"disable_auto_map_downloads",
         dwords(policies + "Windows\\Maps", {{"AllowUntriggeredNetworkTrafficOnSettingsPage", 0},
                                             {"AutoDownloadAndUpdateMapData", 0}})},
        {"disable_notification_center",
         std::vector<std::string>{dword("HKCU\\Software\\Policies\\Microsoft\\Windows\\Explorer",
                                        "DisableNotificationCenter", 1)} +
             restart_explorer},
        {"disable_lock_screen_camera",
         {dword(policies + "Windows\\Personalization", "NoLockScreenCamera", 1)}},
        {"disable_adobe_updates",
         std::vector<std::string>{task_disabled("\\Adobe Acrobat Update Task")} +
             stop_and_disable({"AdobeARMservice", "adobeupdateservice"})},
        {"disable_google_updates", stop_and_disable({"gupdate", "gupdatem"})},
        {"disable_hardware_driver_updates",
         {dword(policies + "Windows\\WindowsUpdate", "ExcludeWUDriversInQualityUpdate", 1),
          dword("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\DriverSearching",
                "SearchOrderConfig", 0)}},
        {"disable_updates_over_metered",
         {dword(ux_settings, "AllowAutoWindowsUpdateDownloadOverMeteredNetwork", 0)}},
        {"disable_delivery_optimization",
         {dword(policies + "Windows\\DeliveryOptimization", "DODownloadMode", 99)}},
    });
}

// The presets are checked in two ways: first the texts and number of each entry against a row
// written out here, then the registry step that comes from applying it. Rows and presets are
// matched by position, so a new preset needs its row in the same place.
TEST(CatalogueData, win32_priority_presets_row_by_row) {
    struct Row {
        // An identifier, not a number to be read: hex_7777ffff9887 has the value 0xFFFF9887, as
        // its note and file name say.
        const char* key;
        const char* label;
        // Written in decimal in the rows, while the notes give hex, so the two can be checked
        // against each other: 269 is 0x10D and 30583 is 0x7777. It is unsigned because values such
        // as 4294963985 lie above the signed 32-bit range.
        std::uint32_t value;
        const char* risk;
        const char* note;
        const char* reg_file;
    };
    const Row rows[] = {
        {"hex_2", "系统默认调度", 2u, "低风险",
         "注册表值 0x02。接近 Windows 默认 CPU 调度，前台提升最保守。", "2 hex.reg"},
        {"hex_14", "游戏低延迟 · 轻度", 20u, "低风险",
         "注册表值 0x14。轻微提高前台程序响应，适合日常轻度游戏。", "14 hex.reg"},
        {"hex_16", "游戏低延迟 · 中度", 22u, "低风险", "注册表值 0x16。比轻度方案更强调前台响应。",
         "16 hex.reg"},
        {"hex_1a", "游戏低延迟 · 标准", 26u, "低风险",
         "注册表值 0x1A。社区常用标准低延迟方案，适合多数游戏场景。", "1a hex.reg"},
        {"hex_26_biusito", "前台程序优先（推荐）", 38u, "低风险",
         "注册表值 0x26。Biusito OS 推荐方案，兼顾前台响应与系统稳定。", "26 hex (Biusito OS).reg"},
        {"hex_28", "前台加速 · 均衡", 40u, "低风险",
         "注册表值 0x28。在前台加速与后台稳定之间取均衡。", "28 hex.reg"},
        {"hex_2a", "前台加速 · 强力", 42u, "低风险",
         "注册表值 0x2A。进一步把 CPU 时间片让给前台程序，适合追求响应速度的场景。", "2a hex.reg"},
        {"hex_10d", "前台时间片最大化", 269u, "中等风险",
         "注册表值 0x10D。强化前台量化参数，请观察系统稳定性。", "10d hex.reg"},
        {"hex_7777", "竞技模式 · 高优先级", 30583u, "中等风险",
         "注册表值 0x7777。调度偏激进，不稳定请改回「前台程序优先」。", "7777 hex.reg"},
        {"hex_666666", "竞技模式 · 极限优先级", 6710886u, "中等风险",
         "注册表值 0x666666。比高优先级更激进，建议测试后再日常使用。", "666666 hex.reg"},
        {"hex_fff3891", "实验室调度 · 方案 A", 268384401u, "实验性",
         "注册表值 0x0FFF3891。高位掩码组合，仅建议在测试环境使用。", "fff3891 hex.reg"},
        {"hex_fff9887", "实验室调度 · 方案 B", 268408967u, "实验性",
         "注册表值 0x0FFF9887。高位掩码组合，仅建议在测试环境使用。", "fff9887 hex.reg"},
        {"hex_fff55555", "实验室调度 · 方案 C", 4294268245u, "实验性",
         "注册表值 0xFFF55555。高位掩码组合，仅建议在测试环境使用。", "fff55555 hex.reg"},
        {"hex_7777ffff9887", "实验室调度 · 方案 D", 4294940807u, "实验性",
         "注册表值 0xFFFF9887。高位掩码组合，仅建议在测试环境使用。", "ffff9887 hex.reg"},
        {"hex_ffff3f91", "实验室调度 · 方案 E", 4294918033u, "实验性",
         "注册表值 0xFFFF3F91。高位掩码组合，仅建议在测试环境使用。", "ffff3f91 hex.reg"},
        {"hex_fffff311", "实验室调度 · 方案 F", 4294963985u, "实验性",
         "注册表值 0xFFFFF311。原 reg 写 ControlSet001，程序统一写 CurrentControlSet。",
         "fffff311 hex.reg"},
    };
    // ASSERT, because the loop uses one index for both lists: with a preset missing, it would go
    // on to read past the end of WIN32_PRIORITY_PRESETS, and with one too many, the extra preset
    // would go unchecked.
    ASSERT_EQ(std::size(rows), WIN32_PRIORITY_PRESETS.size());
    // The index is added to each message, since an unequal text alone does not tell which row it
    // came from.
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Win32PriorityPreset& preset = WIN32_PRIORITY_PRESETS[i];
        EXPECT_EQ(preset.key, rows[i].key) << i;
        EXPECT_EQ(preset.label, rows[i].label) << i;
        EXPECT_EQ(preset.value, rows[i].value) << i;
        EXPECT_EQ(preset.risk, rows[i].risk) << i;
        EXPECT_EQ(preset.note, rows[i].note) << i;
        EXPECT_EQ(preset.reg_file, rows[i].reg_file) << i;

        // What applying the preset writes.
        auto machine = make_sandbox();
        // Applies the preset's own number and expects the row's, so the value is followed from the
        // table to the registry. The machine is new for each row, so the record holds this one
        // write and nothing from the preset before.
        apply_win32_priority_separation(*machine, preset.value);
        expect_steps(catalogue_steps(*machine),
                     {dword("HKLM\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl",
                            "Win32PrioritySeparation", rows[i].value)},
                     rows[i].key);
    }
}

}  // namespace
}  // namespace pellucor
