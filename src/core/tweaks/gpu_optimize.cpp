#include "core/tweaks/gpu_optimize.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/text.h"
#include "platform/scripts/script_shape.h"
#include "platform/scripts/video_controllers.h"

namespace pellucor::gpu_optimize {

using platform::Platform;

namespace {

const std::string kVideoControllerScript =
    platform::scripts::fill(platform::scripts::kVideoControllers, "Name, DeviceID, PNPDeviceID");

std::string json_text(const nlohmann::json& object, const char* field) {
    const auto it = object.find(field);
    if (it == object.end() || it->is_null())
        return {};
    return text::trimmed(it->is_string() ? it->get<std::string>() : it->dump());
}

std::string_view vendor_shown(GpuVendor vendor) {
    switch (vendor) {
        case GpuVendor::AMD:
            return "AMD";
        case GpuVendor::NVIDIA:
            return "NVIDIA";
        case GpuVendor::INTEL:
            return "Intel";
        case GpuVendor::UNKNOWN:
            break;
    }
    return "其他";
}

// A tweak: its function name, vendor, label and the values written into each adapter key.
struct GpuTweak {
    std::string_view key;
    GpuVendor vendor;
    std::string_view label;
    std::vector<std::pair<std::string, std::int64_t>> values;
};

ActionResult apply_gpu_values(Platform& platform, const GpuTweak& tweak) {
    return _apply_gpu_registry(platform, tweak.vendor, tweak.label, [&](const std::string& key) {
        std::vector<RegEntry> entries;
        for (const auto& [name, value] : tweak.values)
            entries.push_back({key, name, value, {}});
        return entries;
    });
}

const std::array<GpuTweak, 8> kGpuTweaks{{
    {"optimize_amd_disable_ulps", GpuVendor::AMD, "AMD 禁用 ULPS", {{"EnableULPS", 0}}},
    {"optimize_amd_disable_power_gating",
     GpuVendor::AMD,
     "AMD 禁用 Power Gating",
     {{"DisablePowerGating", 1}, {"PP_GPUPowerDownEnabled", 0}, {"DisableDynamicPstate", 1}}},
    {"optimize_amd_disable_video_clock_gating",
     GpuVendor::AMD,
     "AMD 禁用视频时钟门控",
     {{"DisableVCEPowerGating", 1},
      {"DisableVceClockGating", 1},
      {"EnableUvdClockGating", 0},
      {"EnableVceSwClockGating", 0}}},
    {"optimize_amd_disable_aspm",
     GpuVendor::AMD,
     "AMD 禁用 ASPM",
     {{"EnableAspmL0s", 0}, {"EnableAspmL1", 0}}},
    {"optimize_nvidia_disable_dynamic_pstate",
     GpuVendor::NVIDIA,
     "NVIDIA 禁用 Dynamic P-State",
     {{"DisableDynamicPstate", 1}}},
    {"optimize_nvidia_disable_async_pstates",
     GpuVendor::NVIDIA,
     "NVIDIA 禁用 Async P-States",
     {{"DisableASyncPstates", 1}}},
    {"optimize_intel_disable_async_flips",
     GpuVendor::INTEL,
     "Intel 禁用 Async Flips",
     {{"Display1_DisableAsyncFlips", 1}}},
    {"optimize_intel_disable_adaptive_vsync",
     GpuVendor::INTEL,
     "Intel 禁用 Adaptive VSync",
     {{"AdaptiveVsyncEnable", 0}}},
}};

// The tweak of that function name; every caller names a row of the table above.
ActionResult apply_gpu_tweak(Platform& platform, std::string_view key) {
    const auto it = std::find_if(kGpuTweaks.begin(), kGpuTweaks.end(),
                                 [&](const GpuTweak& tweak) { return tweak.key == key; });
    if (it == kGpuTweaks.end())
        return {false, "未知显卡优化项: " + std::string(key)};
    return apply_gpu_values(platform, *it);
}

}  // namespace

std::string_view gpu_vendor_value(GpuVendor vendor) {
    switch (vendor) {
        case GpuVendor::AMD:
            return "amd";
        case GpuVendor::NVIDIA:
            return "nvidia";
        case GpuVendor::INTEL:
            return "intel";
        case GpuVendor::UNKNOWN:
            break;
    }
    return "unknown";
}

GpuVendor _detect_vendor(const std::string& name, const std::string& pnp_device_id) {
    const std::string text = text::upper_ascii(name + " " + pnp_device_id);
    const auto has = [&](std::initializer_list<const char*> needles) {
        for (const char* needle : needles) {
            if (text.find(needle) != std::string::npos)
                return true;
        }
        return false;
    };
    if (has({"VEN_10DE", "NVIDIA"}))
        return GpuVendor::NVIDIA;
    if (has({"VEN_1002", "VEN_1022", "AMD", "ATI"}))
        return GpuVendor::AMD;
    if (has({"VEN_8086", "INTEL"}))
        return GpuVendor::INTEL;
    return GpuVendor::UNKNOWN;
}

platform::Result<std::vector<GpuInfo>> query_gpus(Platform& platform) {
    auto ran =
        run_command_text(platform, {"powershell", "-NoProfile", "-Command", kVideoControllerScript},
                         std::chrono::seconds(20));
    if (!ran)
        return platform::SysError{ran.error().code, format_win_error(ran.error())};
    if (ran->exit_code != 0) {
        const std::string said = text::trimmed(ran->err.empty() ? ran->out : ran->err);
        return platform::SysError{ran->exit_code,
                                  said.empty() ? "退出码 " + std::to_string(ran->exit_code) : said};
    }
    if (text::trimmed(ran->out).empty())
        return std::vector<GpuInfo>{};
    const nlohmann::json parsed = nlohmann::json::parse(ran->out, nullptr, false);
    if (parsed.is_discarded())
        return platform::SysError{platform::win_error::invalid_parameter, "显卡列表无法解析"};
    const nlohmann::json adapters = parsed.is_array() ? parsed : nlohmann::json::array({parsed});
    std::vector<GpuInfo> gpus;
    for (const nlohmann::json& adapter : adapters) {
        if (!adapter.is_object())
            continue;
        const std::string name = json_text(adapter, "Name");
        const std::string device_id = json_text(adapter, "DeviceID");
        if (name.empty() && device_id.empty())
            continue;
        gpus.push_back({name.empty() ? "未知显卡" : name, device_id,
                        _detect_vendor(name, json_text(adapter, "PNPDeviceID"))});
    }
    return gpus;
}

std::vector<GpuInfo> enumerate_gpus(Platform& platform) {
    auto gpus = query_gpus(platform);
    return gpus ? *gpus : std::vector<GpuInfo>{};
}

std::optional<int> try_parse_device_id_to_index(const std::optional<std::string>& device_id) {
    if (!device_id)
        return std::nullopt;
    const std::string text = text::trimmed(*device_id);
    constexpr std::string_view prefix = "videocontroller";
    if (!text::lower_ascii(text).starts_with(prefix))
        return std::nullopt;
    const std::string digits = text.substr(prefix.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || number <= 0)
        return std::nullopt;
    return number - 1;
}

std::string gpu_detection_summary(Platform& platform) {
    const std::vector<GpuInfo> gpus = enumerate_gpus(platform);
    if (gpus.empty())
        return "未检测到显卡信息（需 Windows 与管理权限）";
    std::string summary = "检测到：";
    for (std::size_t i = 0; i < gpus.size(); ++i) {
        summary +=
            (i ? "；" : "") + std::string(vendor_shown(gpus[i].vendor)) + " · " + gpus[i].name;
    }
    return summary;
}

ActionResult _apply_gpu_registry(
    Platform& platform, GpuVendor vendor, std::string_view label,
    const std::function<std::vector<RegEntry>(const std::string& key_path)>& build) {
    const std::string title(label);
    // A query that failed says nothing about the machine: it is no reason to skip.
    const auto gpus = query_gpus(platform);
    if (!gpus)
        return {false, title + "：无法检测显卡: " + gpus.error().text};
    std::vector<std::pair<GpuInfo, int>> targets;
    for (const GpuInfo& gpu : *gpus) {
        if (gpu.vendor != vendor)
            continue;
        if (const auto index = try_parse_device_id_to_index(gpu.device_id))
            targets.emplace_back(gpu, *index);
    }
    if (targets.empty()) {
        return {true, title + "：未检测到 " + text::upper_ascii(gpu_vendor_value(vendor)) +
                          " 显卡，已跳过。"};
    }
    std::vector<std::string> applied;
    std::vector<std::string> failures;
    for (const auto& [gpu, index] : targets) {
        char subkey[16];
        std::snprintf(subkey, sizeof subkey, "%04d", index);
        const ActionResult written =
            _write_registry(platform, build(std::string(DISPLAY_CLASS) + "\\" + subkey));
        if (written.ok) {
            applied.push_back(gpu.name);
        } else {
            failures.push_back(gpu.name + ": " + written.message);
        }
    }
    if (applied.empty())
        return {false, title + " 失败：" + failures.front()};
    if (!failures.empty()) {
        return {true, title + " 部分完成（" + std::to_string(applied.size()) + " 块显卡），失败：" +
                          failures.front()};
    }
    std::string names;
    for (const std::string& name : applied)
        names += (names.empty() ? "" : ", ") + name;
    return {true,
            title + " 已应用到 " + std::to_string(applied.size()) + " 块显卡（" + names + "）。"};
}

ActionResult optimize_amd_disable_ulps(Platform& platform) {
    return apply_gpu_tweak(platform, "optimize_amd_disable_ulps");
}
ActionResult optimize_amd_disable_power_gating(Platform& platform) {
    return apply_gpu_tweak(platform, "optimize_amd_disable_power_gating");
}
ActionResult optimize_amd_disable_video_clock_gating(Platform& platform) {
    return apply_gpu_tweak(platform, "optimize_amd_disable_video_clock_gating");
}
ActionResult optimize_amd_disable_aspm(Platform& platform) {
    return apply_gpu_tweak(platform, "optimize_amd_disable_aspm");
}
ActionResult optimize_nvidia_disable_dynamic_pstate(Platform& platform) {
    return apply_gpu_tweak(platform, "optimize_nvidia_disable_dynamic_pstate");
}
ActionResult optimize_nvidia_disable_async_pstates(Platform& platform) {
    return apply_gpu_tweak(platform, "optimize_nvidia_disable_async_pstates");
}
ActionResult optimize_intel_disable_async_flips(Platform& platform) {
    return apply_gpu_tweak(platform, "optimize_intel_disable_async_flips");
}
ActionResult optimize_intel_disable_adaptive_vsync(Platform& platform) {
    return apply_gpu_tweak(platform, "optimize_intel_disable_adaptive_vsync");
}

}  // namespace pellucor::gpu_optimize
