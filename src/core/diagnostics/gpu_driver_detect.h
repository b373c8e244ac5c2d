// The PC's display adapters for the dashboard: vendor, driver version and date, PCI ids, a
// readable model name, and the primary adapter. Reads Win32_VideoController through PowerShell
// and asks nvidia-smi for the NVIDIA name; never fails.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace pellucor {

enum class GpuVendor { NVIDIA, AMD, INTEL, UNKNOWN };

std::string vendor_value(GpuVendor vendor);  // "nvidia", "amd", "intel", "unknown"
std::string vendor_label(GpuVendor vendor);  // "NVIDIA", "AMD", "Intel", "未知"

struct GpuDevice {
    std::string name;
    GpuVendor vendor = GpuVendor::UNKNOWN;
    std::string driver_version;
    std::string driver_date;
    std::string pnp_device_id;
    std::string device_id;
    std::string pci_ven;
    std::string pci_dev;
    std::string nvidia_version;
    std::string model_hint;
};

GpuVendor detect_vendor(const std::string& name, const std::string& pnp_device_id);
bool is_virtual_adapter(const std::string& name, const std::string& pnp_device_id = {});
std::pair<std::string, std::string> parse_pci_ids(const std::string& pnp_device_id);
std::string windows_to_nvidia_version(const std::string& version);
// "YYYY-MM-DD": a WMI date as written, a "/Date(ms)/" time as the local date of the machine's
// zone (`clock`) at that moment; "—" when empty, anything else trimmed as it is.
std::string _format_driver_date(const std::string& raw, platform::Clock& clock);
std::string extract_model_hint(const std::string& name);

std::vector<GpuDevice> enumerate_gpus(platform::Platform& platform);
std::optional<GpuDevice> primary_gpu(platform::Platform& platform,
                                     const std::optional<std::vector<GpuDevice>>& gpus = {});
std::string detected_model_summary(platform::Platform& platform,
                                   const std::optional<std::vector<GpuDevice>>& gpus = {});

}  // namespace pellucor
