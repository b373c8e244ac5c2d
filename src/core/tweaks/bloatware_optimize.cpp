#include "core/tweaks/bloatware_optimize.h"

#include "core/text.h"
#include "core/tweaks/optimize.h"

namespace pellucor {

const std::array<ServiceStartRow, 239> kServiceTuning{{
    {"AJRouter", "disabled"},
    {"ALG", "demand"},
    {"AppIDSvc", "demand"},
    {"AppMgmt", "demand"},
    {"AppReadiness", "demand"},
    {"AppVClient", "disabled"},
    {"AppXSvc", "demand"},
    {"Appinfo", "demand"},
    {"AssignedAccessManagerSvc", "disabled"},
    {"AudioEndpointBuilder", "auto"},
    {"Audiosrv", "auto"},
    {"AxInstSV", "demand"},
    {"BDESVC", "demand"},
    {"BFE", "auto"},
    {"BITS", "delayed-auto"},
    {"BTAGService", "demand"},
    {"BrokerInfrastructure", "auto"},
    {"Browser", "demand"},
    {"BthAvctpSvc", "auto"},
    {"BthHFSrv", "auto"},
    {"CDPSvc", "demand"},
    {"COMSysApp", "demand"},
    {"CertPropSvc", "demand"},
    {"ClipSVC", "demand"},
    {"CoreMessagingRegistrar", "auto"},
    {"CryptSvc", "auto"},
    {"CscService", "demand"},
    {"DPS", "auto"},
    {"DcomLaunch", "auto"},
    {"DcpSvc", "demand"},
    {"DevQueryBroker", "demand"},
    {"DeviceAssociationService", "demand"},
    {"DeviceInstall", "demand"},
    {"Dhcp", "auto"},
    {"DiagTrack", "disabled"},
    {"DialogBlockingService", "disabled"},
    {"DispBrokerDesktopSvc", "auto"},
    {"DisplayEnhancementService", "demand"},
    {"DmEnrollmentSvc", "demand"},
    {"Dnscache", "auto"},
    {"EFS", "demand"},
    {"EapHost", "demand"},
    {"EntAppSvc", "demand"},
    {"EventLog", "auto"},
    {"EventSystem", "auto"},
    {"FDResPub", "demand"},
    {"Fax", "disabled"},
    {"FontCache", "auto"},
    {"FrameServer", "demand"},
    {"FrameServerMonitor", "demand"},
    {"GraphicsPerfSvc", "demand"},
    {"HomeGroupListener", "disabled"},
    {"HomeGroupProvider", "disabled"},
    {"HvHost", "demand"},
    {"IEEtwCollectorService", "demand"},
    {"IKEEXT", "demand"},
    {"InstallService", "demand"},
    {"InventorySvc", "demand"},
    {"IpxlatCfgSvc", "demand"},
    {"KeyIso", "auto"},
    {"KtmRm", "demand"},
    {"LSM", "auto"},
    {"LanmanServer", "demand"},
    {"LanmanWorkstation", "auto"},
    {"LicenseManager", "demand"},
    {"LxpSvc", "demand"},
    {"MSDTC", "demand"},
    {"MSiSCSI", "demand"},
    {"MapsBroker", "delayed-auto"},
    {"McpManagementService", "demand"},
    {"MicrosoftEdgeElevationService", "demand"},
    {"MixedRealityOpenXRSvc", "demand"},
    {"MpsSvc", "auto"},
    {"MsKeyboardFilter", "demand"},
    {"NaturalAuthentication", "demand"},
    {"NcaSvc", "demand"},
    {"NcbService", "demand"},
    {"NcdAutoSetup", "demand"},
    {"NetSetupSvc", "demand"},
    {"NetTcpPortSharing", "disabled"},
    {"Netman", "auto"},
    {"NgcCtnrSvc", "demand"},
    {"NgcSvc", "demand"},
    {"NlaSvc", "auto"},
    {"PNRPAutoReg", "demand"},
    {"PNRPsvc", "demand"},
    {"PcaSvc", "demand"},
    {"PeerDistSvc", "demand"},
    {"PerfHost", "demand"},
    {"PhoneSvc", "demand"},
    {"PlugPlay", "auto"},
    {"PolicyAgent", "demand"},
    {"Power", "auto"},
    {"PrintNotify", "demand"},
    {"ProfSvc", "auto"},
    {"PushToInstall", "demand"},
    {"QWAVE", "demand"},
    {"RasAuto", "demand"},
    {"RasMan", "demand"},
    {"RemoteAccess", "disabled"},
    {"RemoteRegistry", "disabled"},
    {"RetailDemo", "disabled"},
    {"RmSvc", "demand"},
    {"RpcEptMapper", "auto"},
    {"RpcLocator", "demand"},
    {"RpcSs", "auto"},
    {"SCPolicySvc", "demand"},
    {"SCardSvr", "demand"},
    {"SDRSVC", "demand"},
    {"SEMgrSvc", "demand"},
    {"SENS", "auto"},
    {"SNMPTRAP", "demand"},
    {"SSDPSRV", "demand"},
    {"SamSs", "auto"},
    {"ScDeviceEnum", "demand"},
    {"Schedule", "auto"},
    {"SensorDataService", "demand"},
    {"SensorService", "demand"},
    {"SensrSvc", "demand"},
    {"SessionEnv", "demand"},
    {"SharedAccess", "demand"},
    {"SharedRealitySvc", "demand"},
    {"ShellHWDetection", "auto"},
    {"SmsRouter", "demand"},
    {"Spooler", "demand"},
    {"SstpSvc", "demand"},
    {"StiSvc", "demand"},
    {"StorSvc", "demand"},
    {"SystemEventsBroker", "auto"},
    {"TabletInputService", "demand"},
    {"TapiSrv", "demand"},
    {"TermService", "demand"},
    {"Themes", "auto"},
    {"TieringEngineService", "demand"},
    {"TimeBroker", "demand"},
    {"TimeBrokerSvc", "demand"},
    {"TokenBroker", "demand"},
    {"TrkWks", "auto"},
    {"TroubleshootingSvc", "demand"},
    {"UI0Detect", "demand"},
    {"UevAgentService", "disabled"},
    {"UmRdpService", "demand"},
    {"UserManager", "auto"},
    {"UsoSvc", "demand"},
    {"VGAuthService", "demand"},
    {"VMTools", "demand"},
    {"VSS", "demand"},
    {"VacSvc", "demand"},
    {"VaultSvc", "auto"},
    {"W32Time", "demand"},
    {"WEPHOSTSVC", "demand"},
    {"WFDSConMgrSvc", "demand"},
    {"WMPNetworkSvc", "demand"},
    {"WManSvc", "demand"},
    {"WPDBusEnum", "demand"},
    {"WSearch", "demand"},
    {"WaaSMedicSvc", "demand"},
    {"WalletService", "demand"},
    {"WarpJITSvc", "demand"},
    {"WbioSrvc", "demand"},
    {"Wcmsvc", "auto"},
    {"WcsPlugInService", "demand"},
    {"WdiServiceHost", "demand"},
    {"WdiSystemHost", "demand"},
    {"WebClient", "demand"},
    {"Wecsvc", "demand"},
    {"WerSvc", "demand"},
    {"WiaRpc", "demand"},
    {"WinHttpAutoProxySvc", "demand"},
    {"WinRM", "demand"},
    {"Winmgmt", "auto"},
    {"WlanSvc", "auto"},
    {"WpcMonSvc", "demand"},
    {"WpnService", "demand"},
    {"XblAuthManager", "demand"},
    {"XblGameSave", "demand"},
    {"XboxGipSvc", "demand"},
    {"XboxNetApiSvc", "demand"},
    {"autotimesvc", "demand"},
    {"bthserv", "demand"},
    {"camsvc", "demand"},
    {"cloudidsvc", "demand"},
    {"dcsvc", "demand"},
    {"defragsvc", "demand"},
    {"diagnosticshub.standardcollector.service", "demand"},
    {"diagsvc", "demand"},
    {"dmwappushservice", "demand"},
    {"dot3svc", "demand"},
    {"edgeupdate", "demand"},
    {"edgeupdatem", "demand"},
    {"embeddedmode", "demand"},
    {"fdPHost", "demand"},
    {"fhsvc", "demand"},
    {"hidserv", "demand"},
    {"icssvc", "demand"},
    {"iphlpsvc", "auto"},
    {"lfsvc", "demand"},
    {"lltdsvc", "demand"},
    {"lmhosts", "demand"},
    {"msiserver", "demand"},
    {"netprofm", "demand"},
    {"nsi", "auto"},
    {"p2pimsvc", "demand"},
    {"p2psvc", "demand"},
    {"perceptionsimulation", "demand"},
    {"pla", "demand"},
    {"seclogon", "demand"},
    {"shpamsvc", "disabled"},
    {"smphost", "demand"},
    {"spectrum", "demand"},
    {"sppsvc", "delayed-auto"},
    {"ssh-agent", "disabled"},
    {"svsvc", "demand"},
    {"swprv", "demand"},
    {"tiledatamodelsvc", "auto"},
    {"tzautoupdate", "disabled"},
    {"upnphost", "demand"},
    {"vds", "demand"},
    {"vm3dservice", "demand"},
    {"vmicguestinterface", "demand"},
    {"vmicheartbeat", "demand"},
    {"vmickvpexchange", "demand"},
    {"vmicrdv", "demand"},
    {"vmicshutdown", "demand"},
    {"vmictimesync", "demand"},
    {"vmicvmsession", "demand"},
    {"vmicvss", "demand"},
    {"vmvss", "demand"},
    {"wbengine", "demand"},
    {"wcncsvc", "demand"},
    {"webthreatdefsvc", "demand"},
    {"wercplsupport", "demand"},
    {"wisvc", "demand"},
    {"wlidsvc", "demand"},
    {"wlpasvc", "demand"},
    {"wmiApSrv", "demand"},
    {"workfolderssvc", "demand"},
    {"wscsvc", "delayed-auto"},
    {"wuauserv", "demand"},
}};

namespace {

const std::string kContentDeliveryKey =
    "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager";

const RegistryTweak kPreinstalledApps{
    {
        {kContentDeliveryKey, "PreInstalledAppsEnabled", std::int64_t{0}, {}},
        {kContentDeliveryKey, "PreInstalledAppsEverEnabled", std::int64_t{0}, {}},
        {kContentDeliveryKey, "OemPreInstalledAppsEnabled", std::int64_t{0}, {}},
        {kContentDeliveryKey, "SilentInstalledAppsEnabled", std::int64_t{0}, {}},
    },
    "已阻止 OEM / 预装应用自动安装。",
    "阻止预装应用失败: ",
};

// The first `count` characters (code points) of a UTF-8 text.
std::string first_characters(const std::string& text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size() && seen < count; ++seen) {
        do {
            ++at;
        } while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
    }
    return text.substr(0, at);
}

}  // namespace

ActionResult disable_preinstalled_apps(platform::Platform& platform) {
    return _apply_registry_tweak(platform, kPreinstalledApps);
}

ActionResult configure_windows_services(platform::Platform& platform) {
    std::size_t succeeded = 0;
    std::size_t skipped = 0;
    std::string last_error;
    for (const ServiceStartRow& row : kServiceTuning) {
        const ActionResult set =
            _set_service_startup(platform, std::string(row.service), std::string(row.start));
        if (set.ok) {
            ++succeeded;
        } else if (names_missing_service(set.message)) {
            ++skipped;
        } else {
            last_error = set.message;
        }
    }
    if (succeeded == 0) {
        return {false,
                "未能调整服务启动类型（需管理员）: " +
                    (last_error.empty() ? std::string("权限不足或服务均不可用") : last_error)};
    }
    std::string message = "已调整 " + std::to_string(succeeded) + "/" +
                          std::to_string(kServiceTuning.size()) + " 个 Windows 服务启动类型";
    if (skipped > 0)
        message += "，" + std::to_string(skipped) + " 个在本系统不存在已跳过";
    if (!last_error.empty())
        message += "；部分失败: " + first_characters(last_error, 120);
    message += "（高风险：可能影响打印、远程、Xbox 等功能）。";
    return {true, message};
}

}  // namespace pellucor
