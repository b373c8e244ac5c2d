// The power plan engine: the four plans of the catalogue, their status, switching, installing
// (import of the community file, duplication and tuning of the studio plans, the built-in High
// performance scheme under the studio name), and the power-saving tweaks. Everything goes
// through powercfg, two PowerShell scripts and two registry values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/action_result.h"
#include "platform/platform.h"

namespace pellucor {

inline constexpr const char* POWER_PLAN_GUID = "946c0ca5-6ee0-4f2a-9dd7-7addbb8e60f5";
inline constexpr const char* POWER_PLAN_NAME = "VARNO × TARSK超频工作室";
inline constexpr const char* POWER_PLAN_DESCRIPTION =
    "面向游戏与低延迟场景的高性能电源方案，优先保证响应速度与 CPU 性能。";
inline constexpr const char* VARNO_OC_INTEL_GUID = "7c4e2f91-3b8a-4d6e-9f12-8a3c5d7e9b01";
inline constexpr const char* VARNO_OC_AMD_GUID = "b3e8c4a2-6f1d-4e9a-8c7b-2d5f6a1e9034";
inline constexpr const char* VARNO_OC_GUID = VARNO_OC_INTEL_GUID;
inline constexpr const char* VARNO_OC_PLAN_INTEL = "VARNO × TARSK超频工作室 Intel专用电源计划";
inline constexpr const char* VARNO_OC_PLAN_AMD = "VARNO × TARSK超频工作室 AMD专用电源计划";
inline constexpr const char* VARNO_OC_PLAN_DESC_INTEL =
    "英特尔 CPU 专用高性能方案：锁定高主频与激进 Boost，关闭核心休眠、PCIe/USB "
    "省电，适合游戏与低延迟场景。";
inline constexpr const char* VARNO_OC_PLAN_DESC_AMD =
    "AMD 处理器专用高性能方案：锁定高 P-State 与激进 Boost，关闭核心休眠、PCIe/USB "
    "省电，适合游戏与低延迟场景。";
inline constexpr const char* HIGH_PERFORMANCE_GUID = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
inline constexpr const char* HIGH_PERFORMANCE_NAME = POWER_PLAN_NAME;
inline constexpr const char* HIGH_PERFORMANCE_DESCRIPTION =
    "基于 Windows 系统内置高性能方案，重命名为工作室品牌；在插电使用时提升 CPU "
    "与显卡响应，无需额外导入 .pow 文件。";
inline constexpr const char* ULTIMATE_PERFORMANCE_GUID = "e0e40cb0-5030-4c0e-baf4-587e73201c47";

// One power setting written into a studio plan: subgroup, setting, AC and DC values.
struct PowerTuning {
    const char* subgroup;
    const char* setting;
    int ac;
    int dc;
};

const std::vector<PowerTuning>& kCommonOcTunings();
const std::vector<PowerTuning>& kIntelOcTunings();
const std::vector<PowerTuning>& kAmdOcTunings();

struct PowerPlanInfo {
    std::string key;
    std::string title;
    std::string description;
    std::string guid;
    std::string risk;
    std::string cpu_hint;
    std::vector<std::string> features;
};

// The four plans in catalogue order: "varno", "varno_intel", "varno_amd", "high_perf".
const std::vector<PowerPlanInfo>& POWER_PLAN_CATALOG();

// Where the community plan file comes from: the installation's asset (a Windows path), else a
// download from the configured address.
struct PowerPlanSources {
    std::optional<std::string> asset_file;
    std::string download_url;
};

std::optional<PowerPlanInfo> get_power_plan_info(const std::string& key);
std::string plan_status(platform::Platform& platform, const std::string& guid);
std::string plan_status_label(const std::string& status);
std::string plan_status_text(platform::Platform& platform, const std::string& guid);
std::string get_active_power_plan_name(platform::Platform& platform);
ActionResult activate_power_plan(platform::Platform& platform, const std::string& guid,
                                 const std::string& title);
ActionResult apply_power_plan(platform::Platform& platform, const std::string& key,
                              const PowerPlanSources& sources);
ActionResult install_varno_power_plan(platform::Platform& platform,
                                      const PowerPlanSources& sources);
ActionResult install_varno_oc_intel_power_plan(platform::Platform& platform);
ActionResult install_varno_oc_amd_power_plan(platform::Platform& platform);
ActionResult disable_hibernate_and_fast_startup(platform::Platform& platform);
ActionResult disable_usb_power_saving(platform::Platform& platform);
ActionResult disable_power_saving(platform::Platform& platform);
std::string get_cpu_model(platform::Platform& platform);
std::string cpu_power_summary(platform::Platform& platform);
std::string detect_cpu_vendor(platform::Platform& platform);
std::string varno_oc_plan_label();

// The GUID of the active scheme as powercfg /getactivescheme prints it, if it can be read.
std::optional<std::string> _get_active_power_plan_guid(platform::Platform& platform);

}  // namespace pellucor
