#include "core/diagnostics/gpu_driver_detect.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>
#include <regex>
#include <tuple>

#include "core/diagnostics/system.h"
#include "core/text.h"
#include "core/tweaks/optimize.h"
#include "platform/scripts/script_shape.h"
#include "platform/scripts/video_controllers.h"

namespace pellucor {

using json = nlohmann::ordered_json;

namespace {

constexpr const char* kVirtualHints[] = {"VMWARE",          "VIRTUAL", "HYPER-V", "BASIC DISPLAY",
                                         "BASIC RENDER",    "REMOTE",  "MIRROR",  "TEAMVIEWER",
                                         "PARSEC",          "ORAY",    "IDD_",    "CITRIX",
                                         "MICROSOFT REMOTE"};

const std::string kCimScript =
    platform::scripts::fill(platform::scripts::kVideoControllers,
                            "Name, DeviceID, PNPDeviceID, DriverVersion, DriverDate, AdapterRAM");

bool contains(const std::string& text, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](const char* w) { return text.find(w) != std::string::npos; });
}

bool all_digits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string field_text(const json& item, const char* key) {
    const auto it = item.find(key);
    if (it == item.end() || it->is_null())
        return {};
    return text::trimmed(it->is_string() ? it->get<std::string>() : it->dump());
}

int vendor_rank(GpuVendor v) {
    return static_cast<int>(v);
}

std::string nvidia_smi_name(platform::Platform& platform) {
    auto ran =
        run_command_text(platform, {"nvidia-smi", "--query-gpu=name", "--format=csv,noheader"},
                         std::chrono::seconds(8));
    if (!ran || ran->exit_code != 0)
        return {};
    std::size_t start = 0;
    while (start <= ran->out.size()) {
        const std::size_t end = ran->out.find('\n', start);
        const std::string line = text::trimmed(ran->out.substr(start, end - start));
        if (!line.empty())
            return line;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

GpuDevice device_from(platform::Platform& platform, const std::string& name, const json& item) {
    GpuDevice d;
    d.name = name.empty() ? "未知显卡" : name;
    d.pnp_device_id = field_text(item, "PNPDeviceID");
    d.device_id = field_text(item, "DeviceID");
    d.vendor = detect_vendor(d.name, d.pnp_device_id);
    const std::string version = field_text(item, "DriverVersion");
    d.driver_version = version.empty() ? "—" : version;
    d.driver_date = _format_driver_date(field_text(item, "DriverDate"), platform.clock());
    std::tie(d.pci_ven, d.pci_dev) = parse_pci_ids(d.pnp_device_id);
    if (d.vendor == GpuVendor::NVIDIA)
        d.nvidia_version = windows_to_nvidia_version(version);
    d.model_hint = extract_model_hint(d.name);
    return d;
}

std::vector<GpuDevice> enumerate_via_wmi(platform::Platform& platform) {
    auto ran = run_command_text(platform, {"powershell", "-NoProfile", "-Command", kCimScript},
                                std::chrono::seconds(25));
    if (!ran || ran->exit_code != 0 || text::trimmed(ran->out).empty())
        return {};
    const json parsed = json::parse(ran->out, nullptr, false);
    const json items = parsed.is_object() ? json::array({parsed}) : parsed;
    std::vector<GpuDevice> found;
    if (!items.is_array())
        return found;
    for (const json& item : items) {
        if (!item.is_object())
            continue;
        const std::string name = field_text(item, "Name");
        if (name.empty() && field_text(item, "DeviceID").empty())
            continue;
        found.push_back(device_from(platform, name, item));
    }
    return found;
}

// Removes every occurrence of `word`, ignoring case, putting a blank in its place.
std::string remove_word(std::string text, const std::string& word) {
    const std::string needle = text::lower_ascii(word);
    for (std::size_t at = text::lower_ascii(text).find(needle); at != std::string::npos;
         at = text::lower_ascii(text).find(needle, at + 1)) {
        text.replace(at, word.size(), " ");
    }
    return text;
}

}  // namespace

std::string vendor_value(GpuVendor vendor) {
    static const char* const values[] = {"nvidia", "amd", "intel", "unknown"};
    return values[vendor_rank(vendor)];
}

std::string vendor_label(GpuVendor vendor) {
    static const char* const labels[] = {"NVIDIA", "AMD", "Intel", "未知"};
    return labels[vendor_rank(vendor)];
}

GpuVendor detect_vendor(const std::string& name, const std::string& pnp_device_id) {
    const std::string t = text::upper_ascii(name + " " + pnp_device_id);
    if (contains(t, {"VEN_10DE", "NVIDIA"}))
        return GpuVendor::NVIDIA;
    if (contains(t, {"VEN_1002", "VEN_1022", "AMD", "ATI"}))
        return GpuVendor::AMD;
    if (contains(t, {"VEN_8086", "INTEL"}))
        return GpuVendor::INTEL;
    return GpuVendor::UNKNOWN;
}

bool is_virtual_adapter(const std::string& name, const std::string& pnp_device_id) {
    const std::string t = text::upper_ascii(name + " " + pnp_device_id);
    return std::any_of(std::begin(kVirtualHints), std::end(kVirtualHints),
                       [&](const char* hint) { return t.find(hint) != std::string::npos; });
}

std::pair<std::string, std::string> parse_pci_ids(const std::string& pnp_device_id) {
    const std::string id = text::upper_ascii(pnp_device_id);
    auto after = [&](const char* marker) {
        const std::size_t at = id.find(marker);
        return at == std::string::npos ? std::string() : id.substr(at + 4, 4);
    };
    return {after("VEN_"), after("DEV_")};
}

std::string windows_to_nvidia_version(const std::string& version) {
    const std::string v = text::trimmed(version);
    if (v.empty() || v == "—")
        return {};
    static const std::regex nvidia_form(R"(\d{3,4}\.\d{2})");
    if (std::regex_match(v, nvidia_form))
        return v;
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dot = v.find('.', start);
        parts.push_back(v.substr(start, dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    if (parts.size() < 4 || !all_digits(parts[2]) || !all_digits(parts[3]))
        return {};
    std::string fourth = parts[3];
    if (fourth.size() < 4)
        fourth.insert(0, 4 - fourth.size(), '0');
    return parts[2].substr(parts[2].size() - 1) + fourth.substr(0, 2) + "." + fourth.substr(2);
}

std::string _format_driver_date(const std::string& raw, platform::Clock& clock) {
    if (raw.empty())
        return "—";
    std::string digits;
    for (char c : raw) {
        if (std::isdigit(static_cast<unsigned char>(c)))
            digits += c;
    }
    if (digits.size() >= 8) {
        const int y = std::stoi(digits.substr(0, 4));
        const int m = std::stoi(digits.substr(4, 2));
        const int d = std::stoi(digits.substr(6, 2));
        const std::chrono::year_month_day date{std::chrono::year(y), std::chrono::month(m),
                                               std::chrono::day(d)};
        if (date.ok())
            return digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2);
    }
    if (raw.starts_with("/Date(") && raw.find(")/") != std::string::npos) {
        std::string number = raw.substr(6, raw.find(')') - 6);
        number = number.substr(0, number.find_first_of("+-", 1));
        long long ms = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), ms);
        // The local date at that moment; a number too long for a time is shown as it is.
        if (all_digits(number) && error == std::errc() && end == number.data() + number.size()) {
            const long long seconds = ms / 1000;
            return time_text(static_cast<double>(seconds),
                             clock.local_utc_offset_minutes_at(seconds))
                .substr(0, 10);
        }
    }
    return text::trimmed(raw);
}

std::string extract_model_hint(const std::string& raw) {
    std::string name = text::trimmed(raw);
    if (name.empty())
        return {};
    for (const char* word :
         {"NVIDIA Corporation", "NVIDIA", "Advanced Micro Devices, Inc.", "Advanced Micro Devices",
          "AMD", "ATI Technologies Inc.", "ATI", "Intel(R) Corporation", "Intel Corporation",
          "Intel(R)", "Intel", "Microsoft", "(R)", "®", "™"}) {
        name = remove_word(name, word);
    }
    name = std::regex_replace(name, std::regex(R"(\s+)"), " ");
    const std::string strip = " -_/\\";
    const std::size_t first = name.find_first_not_of(strip);
    name = first == std::string::npos
               ? std::string()
               : name.substr(first, name.find_last_not_of(strip) - first + 1);
    static const std::regex family(R"((GeForce|Radeon|Arc|Quadro|RTX|GTX|GT|RX)\s.+)",
                                   std::regex::icase);
    std::smatch match;
    if (std::regex_search(name, match, family))
        name = text::trimmed(match[0].str());
    static const std::regex mobile(R"(\b(Laptop\s*GPU|Notebook\s*GPU|Mobile)\b)",
                                   std::regex::icase);
    return std::regex_replace(name, mobile, "Laptop GPU");
}

std::vector<GpuDevice> enumerate_gpus(platform::Platform& platform) {
    std::vector<GpuDevice> gpus = enumerate_via_wmi(platform);
    if (const std::string smi = nvidia_smi_name(platform); !smi.empty()) {
        const auto nvidia = std::find_if(gpus.begin(), gpus.end(), [](const GpuDevice& g) {
            return g.vendor == GpuVendor::NVIDIA;
        });
        if (nvidia != gpus.end()) {
            nvidia->name = smi;
            nvidia->model_hint = extract_model_hint(smi);
        } else {
            GpuDevice added;
            added.name = smi;
            added.vendor = GpuVendor::NVIDIA;
            added.driver_version = "—";
            added.driver_date = "—";
            added.pnp_device_id = "VEN_10DE";
            added.device_id = "nvidia-smi";
            added.pci_ven = "10DE";
            added.model_hint = extract_model_hint(smi);
            gpus.insert(gpus.begin(), added);
        }
    }
    std::stable_sort(gpus.begin(), gpus.end(), [](const GpuDevice& a, const GpuDevice& b) {
        return std::make_tuple(is_virtual_adapter(a.name, a.pnp_device_id), vendor_rank(a.vendor),
                               text::lower_ascii(a.name)) <
               std::make_tuple(is_virtual_adapter(b.name, b.pnp_device_id), vendor_rank(b.vendor),
                               text::lower_ascii(b.name));
    });
    return gpus;
}

std::optional<GpuDevice> primary_gpu(platform::Platform& platform,
                                     const std::optional<std::vector<GpuDevice>>& given) {
    const std::vector<GpuDevice> gpus = given ? *given : enumerate_gpus(platform);
    if (gpus.empty())
        return std::nullopt;
    std::vector<GpuDevice> pool;
    std::copy_if(gpus.begin(), gpus.end(), std::back_inserter(pool),
                 [](const GpuDevice& g) { return !is_virtual_adapter(g.name, g.pnp_device_id); });
    if (pool.empty())
        pool = gpus;
    for (GpuVendor v : {GpuVendor::NVIDIA, GpuVendor::AMD, GpuVendor::INTEL}) {
        for (const GpuDevice& g : pool) {
            if (g.vendor == v)
                return g;
        }
    }
    return pool.front();
}

std::string detected_model_summary(platform::Platform& platform,
                                   const std::optional<std::vector<GpuDevice>>& gpus) {
    const auto primary = primary_gpu(platform, gpus);
    if (!primary)
        return "未检测到显卡";
    std::string hint = primary->model_hint;
    if (hint.empty())
        hint = extract_model_hint(primary->name);
    if (hint.empty())
        hint = primary->name;
    return "已识别：" + vendor_label(primary->vendor) + " · " + hint;
}

}  // namespace pellucor
