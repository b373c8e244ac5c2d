// Graphics-driver tweaks written into the class key of every display adapter of a vendor, the
// adapters found through WMI, and a one-line summary of them for the optimization page.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/action_result.h"
#include "core/tweaks/optimize.h"
#include "platform/platform.h"

// The unit keeps its own names: the dashboard's GPU detection has an enumeration and vendor
// type of the same names with other fields.
namespace pellucor::gpu_optimize {

inline constexpr std::string_view DISPLAY_CLASS =
    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}";

enum class GpuVendor { AMD, NVIDIA, INTEL, UNKNOWN };

// "amd", "nvidia", "intel", "unknown".
std::string_view gpu_vendor_value(GpuVendor vendor);

struct GpuInfo {
    std::string name;
    std::string device_id;  // "VideoController1"
    GpuVendor vendor = GpuVendor::UNKNOWN;

    bool operator==(const GpuInfo&) const = default;
};

// The adapters WMI lists, in its order; empty when they cannot be had.
std::vector<GpuInfo> enumerate_gpus(platform::Platform& platform);

// The same list, or why it could not be read (the query failed or printed no JSON); an empty
// list is a machine without display adapters.
platform::Result<std::vector<GpuInfo>> query_gpus(platform::Platform& platform);

// "VideoController1" -> 0 (the class subkey "0000"); nothing for any other form.
std::optional<int> try_parse_device_id_to_index(const std::optional<std::string>& device_id);

GpuVendor _detect_vendor(const std::string& name, const std::string& pnp_device_id);

// "检测到：NVIDIA · …；Intel · …", or the words for no adapter.
std::string gpu_detection_summary(platform::Platform& platform);

// Writes the entries `build` gives for each adapter key of the vendor; an absent vendor is
// skipped with a true result, a failing adapter does not stop the others.
ActionResult _apply_gpu_registry(
    platform::Platform& platform, GpuVendor vendor, std::string_view label,
    const std::function<std::vector<RegEntry>(const std::string& key_path)>& build);

ActionResult optimize_amd_disable_ulps(platform::Platform& platform);
ActionResult optimize_amd_disable_power_gating(platform::Platform& platform);
ActionResult optimize_amd_disable_video_clock_gating(platform::Platform& platform);
ActionResult optimize_amd_disable_aspm(platform::Platform& platform);
ActionResult optimize_nvidia_disable_dynamic_pstate(platform::Platform& platform);
ActionResult optimize_nvidia_disable_async_pstates(platform::Platform& platform);
ActionResult optimize_intel_disable_async_flips(platform::Platform& platform);
ActionResult optimize_intel_disable_adaptive_vsync(platform::Platform& platform);

}  // namespace pellucor::gpu_optimize
