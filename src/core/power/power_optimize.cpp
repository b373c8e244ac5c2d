/*
 * Switches, installs and reports Windows power plans by running powercfg and reading its text
 * output. apply_power_plan is the entry by key: it looks the key up in the catalogue, asks for the
 * plan's status, then either switches to the plan or runs its installer. Plans are recognised by
 * fixed GUIDs, so an installer has to create its scheme under the GUID that the catalogue and the
 * status check use. No state is cached; each status query asks powercfg again. The remaining
 * functions turn off power-saving features and sort the processor by vendor.
 */
#include "core/power/power_optimize.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>

#include "core/diagnostics/system.h"
#include "core/text.h"
#include "core/tweaks/optimize.h"
#include "core/tweaks/registry_query.h"
#include "platform/scripts/power_scheme_file.h"
#include "platform/scripts/usb_power.h"

namespace pellucor {

namespace {

using json = nlohmann::ordered_json;

// These are passed to powercfg ahead of the setting GUID, so a tuning row must pair a setting with
// the subgroup that owns it.
constexpr const char* kSubgroupProcessor = "54533251-82be-4824-96c1-47b60b740d00";
constexpr const char* kSubgroupPciExpress = "501a4d13-42af-4429-9fd1-a8218c637e04";
constexpr const char* kSubgroupUsb = "2a737441-1930-4402-8d77-b2bebba308a3";
constexpr const char* kSubgroupDisk = "0012ee47-9041-4b5d-9b77-535fba8b1442";
constexpr const char* kSubgroupSleep = "238c9fa8-0aad-41ed-83f7-5be7dcff1dc6";

constexpr const char* kCpuNote = "（提示：部分系统任务管理器可能误显示 100% CPU，实际负载正常。）";
constexpr const char* kPlanFileName = "optimizerDuck.pow";
// A scheme file is a registry hive; nothing else is handed to powercfg /import.
constexpr std::size_t kMaxPlanFileBytes = 4u << 20;

// Puts the program name in front, so callers pass the arguments alone. On success the callers read
// the command's output from the result's message, on failure the reason.
ActionResult powercfg(platform::Platform& platform, std::vector<std::string> args) {
    args.insert(args.begin(), "powercfg");
    return _run(platform, args);
}

// Looks for the GUID anywhere in the /list output, with both sides in lower case because the
// spelling may differ. A failed /list also gives false, so "not found" can mean "could not ask".
// The GUID must not be empty, since an empty string is found in any text.
bool plan_exists(platform::Platform& platform, const std::string& guid) {
    const ActionResult listed = powercfg(platform, {"/list"});
    return listed.ok &&
           text::lower_ascii(listed.message).find(text::lower_ascii(guid)) != std::string::npos;
}

// The community file: the asset when it is a file, else a checked download written to the
// temporary copy. Empty when neither gives a scheme file.
std::optional<std::string> community_plan_file(platform::Platform& platform,
                                               const PowerPlanSources& sources) {
    auto& files = platform.files();
    if (sources.asset_file && files.kind(*sources.asset_file) == platform::FileKind::file)
        return sources.asset_file;
    if (sources.download_url.empty())
        return std::nullopt;
    // The size limit caps the body at 4 MiB. A 2xx status alone is not enough, because a server
    // can answer 200 with an HTML page; the hive check keeps such a body from being written out as
    // a plan.
    auto got =
        platform.http().get(sources.download_url, {}, std::chrono::seconds(30), kMaxPlanFileBytes);
    if (!got || got->status < 200 || got->status >= 300 ||
        !platform::scripts::is_registry_hive(got->body)) {
        return std::nullopt;
    }
    const std::string folder = platform.environment().temp_folder() + "\\Pellucor";
    const std::string file = folder + "\\" + kPlanFileName;
    // The folder has to exist before the file is written; if either step fails there is no path to
    // hand to /import.
    if (!files.create_folders(folder) || !files.write_file(file, got->body))
        return std::nullopt;
    return file;
}

// Creates the scheme if it is absent, then names, tunes and activates it in that order. It can be
// run again: an existing scheme skips the duplication but still gets its name and values written
// anew. A failure part way leaves the scheme in place, and the next run picks it up through
// plan_exists.
ActionResult install_studio_plan(platform::Platform& platform, const char* guid, const char* name,
                                 const char* description, const std::vector<PowerTuning>& tunings) {
    const std::string failed = std::string("安装「") + name + "」失败: ";
    if (!plan_exists(platform, guid)) {
        const ActionResult listed = powercfg(platform, {"/list"});
        // Ultimate Performance is the preferred base but is not listed on every system; High
        // performance is the fallback, also when /list itself fails. The constant must stay in
        // lower case, because it is searched for in lower-cased text.
        const char* source =
            listed.ok && text::lower_ascii(listed.message).find(ULTIMATE_PERFORMANCE_GUID) !=
                             std::string::npos
                ? ULTIMATE_PERFORMANCE_GUID
                : HIGH_PERFORMANCE_GUID;
        // The last argument gives the copy a GUID of our choosing. Without it powercfg would make
        // up a random one, and plan_exists could not recognise the plan later.
        const ActionResult duplicated = powercfg(platform, {"/duplicatescheme", source, guid});
        if (!duplicated.ok)
            return {false, failed + duplicated.message};
    }
    // A fresh duplicate still carries the name of its source scheme.
    const ActionResult renamed = powercfg(platform, {"/changename", guid, name, description});
    if (!renamed.ok)
        return {false, failed + renamed.message};
    int skipped = 0;
    // Mains and battery values take one powercfg call each, and both run even if the first fails.
    // A tuning counts once as skipped when either call fails: if one row fails on both and another
    // on battery alone, skipped is 2, not 3.
    for (const PowerTuning& t : tunings) {
        const bool ac = powercfg(platform, {"/setacvalueindex", guid, t.subgroup, t.setting,
                                            std::to_string(t.ac)})
                            .ok;
        const bool dc = powercfg(platform, {"/setdcvalueindex", guid, t.subgroup, t.setting,
                                            std::to_string(t.dc)})
                            .ok;
        if (!ac || !dc)
            ++skipped;
    }
    // Activation comes after the tuning because powercfg applies changed values when the scheme is
    // set active, which matters when this plan was already the active one.
    const ActionResult activated = powercfg(platform, {"/setactive", guid});
    if (!activated.ok)
        return {false, std::string("「") + name + "」已写入，但激活失败: " + activated.message};
    // Skipped tunings do not make the installation fail; the count is just added to the success
    // message.
    std::string message = std::string("已安装并激活「") + name + "」。";
    if (skipped > 0)
        message += "（本系统有 " + std::to_string(skipped) + " 项高级参数不可用，已跳过。）";
    return {true, message + kCpuNote};
}

// The scripts' output: an array gives its objects, one object gives a list of one.
std::vector<json> captured_entries(const std::string& output) {
    // With exceptions turned off, text that is not JSON gives a discarded value, which is neither
    // object nor array, so the result is an empty list. Empty output ends the same way.
    const json parsed = json::parse(text::trimmed(output), nullptr, false);
    std::vector<json> entries;
    if (parsed.is_object())
        entries.push_back(parsed);
    if (parsed.is_array()) {
        for (const json& item : parsed) {
            if (item.is_object())
                entries.push_back(item);
        }
    }
    return entries;
}

// The outcome of one PowerShell run. ok means that it started and exited with 0; if it could not
// be run, out is empty and err holds the Windows error text.
struct ScriptRun {
    bool ok = false;
    std::string out;
    std::string err;
};

ScriptRun run_script(platform::Platform& platform, std::string_view script) {
    auto ran =
        run_command_text(platform, {"powershell", "-NoProfile", "-Command", std::string(script)},
                         std::chrono::seconds(60));
    if (!ran)
        return {false, {}, format_win_error(ran.error())};
    return {ran->exit_code == 0, text::trimmed(ran->out), text::trimmed(ran->err)};
}

}  // namespace

// Rows hold subgroup, setting, mains value and battery value. The two values are equal in each
// row, so the studio plans tune a laptop the same way on battery as on mains. The table is built
// on the first call and lives until the program ends, so the returned reference stays valid.
const std::vector<PowerTuning>& kCommonOcTunings() {
    static const std::vector<PowerTuning> rows = {
        {kSubgroupProcessor, "893dee8e-2bef-4690-94cd-1dcd666452a7", 100, 100},
        {kSubgroupProcessor, "bc5038f7-23e0-4960-96da-33abaf5935ec", 100, 100},
        {kSubgroupProcessor, "45bcc044-d885-43e2-8605-ee0ec6e96b59", 2, 2},
        {kSubgroupProcessor, "0cc5b647-c1df-4637-891a-dec35c318583", 100, 100},
        {kSubgroupProcessor, "3b04d4fd-1cc7-4f23-ab1c-d133781a33f0", 0, 0},
        {kSubgroupProcessor, "94d3a615-a899-4ac5-ae2b-42188698fc6f", 0, 0},
        {kSubgroupProcessor, "94ac6d53-4ce0-4e9f-874b-561414527894", 0, 0},
        {kSubgroupPciExpress, "ee12f906-d277-404b-b6da-e5fa171544b0", 0, 0},
        {kSubgroupUsb, "48e6b7a6-50f5-4782-a5d4-53bb8f07e226", 0, 0},
        {kSubgroupDisk, "6738e2c4-e8a5-4a42-b16a-e040e769756e", 0, 0},
        {kSubgroupSleep, "29f6c1db-86da-48c5-9fdb-f2b67b1f44da", 0, 0},
        // Hibernate after: never.
        {kSubgroupSleep, "9d7815a6-7ee4-497e-8888-515a05f02364", 0, 0},
    };
    return rows;
}

const std::vector<PowerTuning>& kIntelOcTunings() {
    static const std::vector<PowerTuning> rows = [] {
        // auto drops the reference and makes a copy, so the extra row does not end up in the
        // shared table and from there in the AMD plan.
        auto r = kCommonOcTunings();
        // Energy performance preference 0: the processor favours performance over saving.
        r.push_back({kSubgroupProcessor, "36687f9e-e3a5-4dbf-b1dc-15eb381c6863", 0, 0});
        return r;
    }();
    return rows;
}

const std::vector<PowerTuning>& kAmdOcTunings() {
    static const std::vector<PowerTuning> rows = [] {
        // A copy again: the 12 common rows plus the two below make 14, which install_studio_plan
        // writes with 28 powercfg calls.
        auto r = kCommonOcTunings();
        r.push_back({kSubgroupProcessor, "429aed42-8168-12c1-243e-7809370111a0", 100, 100});
        // Performance boost mode 2 (aggressive; the setting takes 0 to 6): the processor boosts
        // as far as it can whenever there is load.
        r.push_back({kSubgroupProcessor, "be337238-0d82-4146-a960-4f3749d470c7", 2, 2});
        return r;
    }();
    return rows;
}

// The values follow the field order of PowerPlanInfo. apply_power_plan branches on these keys, so
// a new plan needs an entry here and an installer branch there; with the entry alone it could be
// switched to once present, but not installed.
const std::vector<PowerPlanInfo>& POWER_PLAN_CATALOG() {
    static const std::vector<PowerPlanInfo> plans = {
        {"varno",
         std::string(POWER_PLAN_NAME) + " 高性能",
         POWER_PLAN_DESCRIPTION,
         POWER_PLAN_GUID,
         "低风险",
         "Intel / AMD 通用，适合游戏与低延迟场景。",
         {"导入 optimizerDuck 社区高性能 .pow 方案", "安装后自动设为当前活动计划",
          "优先保证 CPU 响应与系统低延迟", "部分系统任务管理器可能误显示 100% CPU，实际负载正常"}},
        {"varno_intel",
         VARNO_OC_PLAN_INTEL,
         VARNO_OC_PLAN_DESC_INTEL,
         VARNO_OC_INTEL_GUID,
         "低风险",
         "推荐 Intel 处理器；可与 AMD 方案并存（独立 GUID）。",
         {"最小/最大处理器状态锁定 100%", "禁用 CPU 核心 Parking 与深度 C-State",
          "关闭 PCIe / USB / 磁盘链路省电", "Intel 专属 Turbo Boost 激进策略",
          "禁用系统空闲与休眠超时"}},
        {"varno_amd",
         VARNO_OC_PLAN_AMD,
         VARNO_OC_PLAN_DESC_AMD,
         VARNO_OC_AMD_GUID,
         "低风险",
         "推荐 AMD Ryzen / Threadripper；可与 Intel 方案并存（独立 GUID）。",
         {"最小/最大处理器状态锁定 100%", "禁用 CPU 核心 Parking 与深度 C-State",
          "关闭 PCIe / USB / 磁盘链路省电", "AMD P-State 与 Boost 激进策略",
          "禁用系统空闲与休眠超时"}},
        {"high_perf",
         HIGH_PERFORMANCE_NAME,
         HIGH_PERFORMANCE_DESCRIPTION,
         HIGH_PERFORMANCE_GUID,
         "低风险",
         "所有平台通用；安装/切换时会将系统高性能方案重命名为工作室品牌。",
         {"基于 Windows 内置高性能计划", std::string("写入名称「") + HIGH_PERFORMANCE_NAME + "」",
          "无需下载或导入外部 .pow 文件", "适合快速验证性能差异或临时提速"}},
    };
    return plans;
}

// Gives a copy of the entry, or nullopt for an unknown key. The comparison is exact, including
// case.
std::optional<PowerPlanInfo> get_power_plan_info(const std::string& key) {
    for (const PowerPlanInfo& plan : POWER_PLAN_CATALOG()) {
        if (plan.key == key)
            return plan;
    }
    return std::nullopt;
}

std::optional<std::string> _get_active_power_plan_guid(platform::Platform& platform) {
    const ActionResult active = powercfg(platform, {"/getactivescheme"});
    if (!active.ok)
        return std::nullopt;
    // Relies on the colon and the 36 characters after it, not on the words before them, because
    // powercfg prints its label in the system's language. The GUID keeps the case it was printed
    // in, so callers that compare it have to fold case.
    static const std::regex guid(R"(.*:\s*([a-fA-F0-9\-]{36}))");
    std::smatch match;
    if (!std::regex_search(active.message, match, guid))
        return std::nullopt;
    return match[1].str();
}

// The active scheme is checked first, which saves the /list call when it matches. If the active
// scheme cannot be read, a plan in use shows as "installed"; if /list fails as well, it shows as
// "missing".
std::string plan_status(platform::Platform& platform, const std::string& guid) {
    const auto active = _get_active_power_plan_guid(platform);
    if (active && text::lower_ascii(*active) == text::lower_ascii(guid))
        return "active";
    return plan_exists(platform, guid) ? "installed" : "missing";
}

// Expects one of the three words that plan_status returns; other text gives the "unknown" label.
std::string plan_status_label(const std::string& status) {
    if (status == "active")
        return "● 当前使用中";
    if (status == "installed")
        return "○ 已安装（未激活）";
    if (status == "missing")
        return "○ 未安装";
    return "○ 未知";
}

std::string plan_status_text(platform::Platform& platform, const std::string& guid) {
    return plan_status_label(plan_status(platform, guid));
}

std::string get_active_power_plan_name(platform::Platform& platform) {
    const ActionResult active = powercfg(platform, {"/getactivescheme"});
    if (!active.ok || text::trimmed(active.message).empty())
        return "未知";
    const std::string text = text::trimmed(active.message);
    // Takes the last line of the output. With a single line find_last_of gives npos, and npos + 1
    // wraps to 0, so the whole text is used. The trim above matters here: a trailing line break
    // would otherwise leave an empty last line.
    const std::string line = text::trimmed(text.substr(text.find_last_of('\n') + 1));
    // The name sits between the first opening parenthesis and the closing one that ends the
    // line, so a name with parentheses of its own keeps them.
    static const std::regex named(R"(\((.+)\)\s*$)");
    std::smatch match;
    if (std::regex_search(line, match, named))
        return text::trimmed(match[1].str());
    return line.empty() ? "未知" : line;
}

// The title is used in messages only, and the GUID stands in when it is empty. Checking for the
// plan first lets the user read that it is not installed instead of powercfg's own error.
ActionResult activate_power_plan(platform::Platform& platform, const std::string& guid,
                                 const std::string& title) {
    const std::string name = title.empty() ? guid : title;
    if (!plan_exists(platform, guid))
        return {false, "方案「" + name + "」尚未安装，请先安装。"};
    const ActionResult switched = powercfg(platform, {"/setactive", guid});
    if (!switched.ok)
        return {false, "切换到「" + name + "」失败: " + switched.message};
    return {true, "已切换到「" + name + "」。"};
}

ActionResult install_varno_power_plan(platform::Platform& platform,
                                      const PowerPlanSources& sources) {
    // A probe made before anything changes: if powercfg cannot even report the active scheme, the
    // installation stops here.
    if (!_get_active_power_plan_guid(platform))
        return {false, "无法检测当前活动电源计划。"};
    // A plan that is already present is just switched to, with no file lookup, download or second
    // import under the same GUID.
    if (plan_exists(platform, POWER_PLAN_GUID))
        return activate_power_plan(platform, POWER_PLAN_GUID, POWER_PLAN_NAME);
    const auto file = community_plan_file(platform, sources);
    if (!file) {
        return {false, "无法获取 VARNO × TARSK超频工作室 电源计划文件（本地与下载均失败）。"};
    }
    // Importing under the fixed GUID is what lets plan_status and later calls find this plan
    // again.
    const ActionResult imported = powercfg(platform, {"/import", *file, POWER_PLAN_GUID});
    if (!imported.ok)
        return {false, "导入电源计划失败: " + imported.message};
    const ActionResult renamed = powercfg(
        platform, {"/changename", POWER_PLAN_GUID, POWER_PLAN_NAME, POWER_PLAN_DESCRIPTION});
    if (!renamed.ok)
        return {false, "设置电源计划名称失败: " + renamed.message};
    const ActionResult activated = powercfg(platform, {"/setactive", POWER_PLAN_GUID});
    if (!activated.ok)
        return {false, "激活电源计划失败: " + activated.message};
    return {true, std::string("已安装并激活「VARNO × TARSK超频工作室」电源计划。") + kCpuNote};
}

ActionResult install_varno_oc_intel_power_plan(platform::Platform& platform) {
    return install_studio_plan(platform, VARNO_OC_INTEL_GUID, VARNO_OC_PLAN_INTEL,
                               VARNO_OC_PLAN_DESC_INTEL, kIntelOcTunings());
}

ActionResult install_varno_oc_amd_power_plan(platform::Platform& platform) {
    return install_studio_plan(platform, VARNO_OC_AMD_GUID, VARNO_OC_PLAN_AMD,
                               VARNO_OC_PLAN_DESC_AMD, kAmdOcTunings());
}

// Failures come back as a result, including standard exceptions thrown by the steps inside the try
// block, whose text becomes the message.
ActionResult apply_power_plan(platform::Platform& platform, const std::string& key,
                              const PowerPlanSources& sources) {
    const auto plan = get_power_plan_info(key);
    if (!plan)
        return {false, "未知电源方案: " + key};
    try {
        const std::string status = plan_status(platform, plan->guid);
        // This has to come before the status test. The scheme is built into Windows and would
        // often count as installed, and then it would just be switched to without going through
        // set_high_performance_power.
        if (key == "high_perf")
            return set_high_performance_power(platform);
        // An installed plan is switched to as it is. The studio plans' tunings are not rewritten
        // on this path; that takes a direct call to their installer.
        if (status == "active" || status == "installed")
            return activate_power_plan(platform, plan->guid, plan->title);
        if (key == "varno")
            return install_varno_power_plan(platform, sources);
        if (key == "varno_intel")
            return install_varno_oc_intel_power_plan(platform);
        if (key == "varno_amd")
            return install_varno_oc_amd_power_plan(platform);
        return {false, "未知电源方案: " + key};
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
}

// Fast startup saves the kernel session in the hibernation file, so turning hibernation off
// disables both.
ActionResult disable_hibernate_and_fast_startup(platform::Platform& platform) {
    const ActionResult off = powercfg(platform, {"/h", "off"});
    if (!off.ok)
        return {false, "禁用休眠失败: " + off.message};
    return {true, "已禁用休眠与快速启动（powercfg /h off）。"};
}

// Reads the USB power entries first and disables them second. The first run decides whether there
// is anything to do and supplies the count for the final message.
ActionResult disable_usb_power_saving(platform::Platform& platform) {
    const ScriptRun captured = run_script(platform, platform::scripts::kCaptureUsbPower);
    if (!captured.ok) {
        const std::string reason = !captured.err.empty()   ? captured.err
                                   : !captured.out.empty() ? captured.out
                                                           : "未知错误";
        return {false, "读取 USB 电源状态失败: " + reason};
    }
    const std::vector<json> entries = captured_entries(captured.out);
    // An empty list has two readings: without administrator rights it is reported as access
    // denied, with them as nothing to do, which counts as success.
    if (entries.empty()) {
        // root\wmi answers only administrators, and the script silences the refusal.
        if (!platform.shell().is_admin())
            return {false, std::string("读取 USB 电源状态失败: ") + kAccessDeniedText};
        return {true, "未检测到 USB 根集线器省电项，已跳过。"};
    }
    const ScriptRun disabled = run_script(platform, platform::scripts::kDisableUsbPower);
    if (!disabled.ok) {
        return {false, "禁用 USB 省电失败: " + (disabled.err.empty() ? "未知错误" : disabled.err)};
    }
    return {true, "已禁用 " + std::to_string(entries.size()) + " 个 USB 设备的省电模式。"};
}

// The two values have opposite senses: 0 switches the USB recovery feature off, while 1 sets the
// "off" switch for power throttling. Both lie under HKLM, where writing normally needs
// administrator rights.
ActionResult disable_power_saving(platform::Platform& platform) {
    const ActionResult written = _write_registry(
        platform, {{"HKLM\\SYSTEM\\CurrentControlSet\\Control\\USB\\AutomaticSurpriseRemoval",
                    "AttemptRecoveryFromUsbPowerDrain", std::int64_t{0}, RegKind::dword},
                   {"HKLM\\SYSTEM\\CurrentControlSet\\Control\\Power\\PowerThrottling",
                    "PowerThrottlingOff", std::int64_t{1}, RegKind::dword}});
    if (!written.ok)
        return {false, "禁用系统省电项失败: " + written.message};
    return {true, "已禁用 USB 意外断电恢复与系统 Power Throttling。"};
}

std::string get_cpu_model(platform::Platform& platform) {
    return cpu_model(platform);
}

std::string cpu_power_summary(platform::Platform& platform) {
    return "当前 CPU：" + get_cpu_model(platform) +
           "。按平台选择工作室 Intel / AMD 方案，或使用通用高性能。";
}

// Searches the upper-cased model name for vendor words, which therefore have to be in upper case
// here. "Intel(R) Core(TM) i7" matches through "INTEL", as the "(TM)" keeps "CORE I7" from
// matching.
std::string detect_cpu_vendor(platform::Platform& platform) {
    const std::string model = text::upper_ascii(get_cpu_model(platform));
    auto any = [&](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(),
                           [&](const char* w) { return model.find(w) != std::string::npos; });
    };
    // A clear AMD word rules Intel out, so a name with words of both vendors ends as "amd".
    if (!any({"AMD", "RYZEN", "THREADRIPPER"}) &&
        any({"INTEL", "XEON", "PENTIUM", "CELERON", "CORE I3", "CORE I5", "CORE I7", "CORE I9",
             "CORE ULTRA"})) {
        return "intel";
    }
    // Short series marks such as "A4-" could turn up inside other names, so they are tried after
    // the Intel test has had its chance.
    if (any({"AMD", "RYZEN", "THREADRIPPER", "EPYC", "ATHLON", "FX-", "A4-", "A6-", "A8-", "A10-",
             "A12-"})) {
        return "amd";
    }
    return "unknown";
}

std::string varno_oc_plan_label() {
    return std::string(VARNO_OC_PLAN_INTEL) + " / " + VARNO_OC_PLAN_AMD;
}

}  // namespace pellucor
