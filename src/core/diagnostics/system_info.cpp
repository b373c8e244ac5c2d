/*
 * Collects the machine's facts into one ordered JSON object and renders such an object as text.
 * Section builders turn a failed reading into null, 0, an empty array or UNAVAILABLE, so one
 * missing figure does not cost the rest of the overview. get_overview joins the sections;
 * overview_as_text formats an overview it is given or has one built. The rendering helpers check
 * the JSON types themselves, because a field may be absent or null by then.
 */
#include "core/diagnostics/system_info.h"

#include <cstdio>

#include "core/diagnostics/system.h"
#include "core/text.h"
#include "core/tweaks/registry_query.h"

namespace pellucor {

using json = nlohmann::ordered_json;

namespace {

std::string or_unavailable(const std::string& text) {
    return text.empty() ? UNAVAILABLE : text;
}

// Numbers become decimal text so that callers can join them with strings, as with UBR. An absent
// value gives nullopt, which stays distinct from a value that is present but empty.
std::optional<std::string> reg_text(platform::Platform& platform, const std::string& path,
                                    const std::string& name) {
    auto value = read_registry_value(platform, path, name);
    if (!value)
        return std::nullopt;
    if (value->type == platform::RegType::dword || value->type == platform::RegType::qword)
        return std::to_string(value->number);
    return value->text;
}

}  // namespace

// Windows 11 can still report a "Windows 10" product name in the registry, so the build number
// decides. "Windows 10 Pro" with build "22631" becomes "Windows 11 Pro"; with "19045" it stays
// unchanged.
std::string windows_product_name(const std::string& product, const std::string& build) {
    constexpr int kFirstWindows11Build = 22000;
    const std::string ten = "Windows 10";
    // Nine digits at most always fit an int, so std::stoi below can neither throw nor meet a stray
    // character.
    if (build.empty() || build.size() > 9 ||
        build.find_first_not_of("0123456789") != std::string::npos)
        return product;
    // rfind with position 0 tests only the start of the string, so names such as "Windows Server"
    // come back unchanged.
    if (std::stoi(build) < kFirstWindows11Build || product.rfind(ten, 0) != 0)
        return product;
    if (product.size() > ten.size() && product[ten.size()] != ' ')
        return product;  // "Windows 100…" is not ours to rename
    return "Windows 11" + product.substr(ten.size());
}

namespace {

json os_section(platform::Platform& platform) {
    const std::string key = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    const auto product = reg_text(platform, key, "ProductName");
    auto display = reg_text(platform, key, "DisplayVersion");
    // The older value is read only when DisplayVersion is absent, not when it is present but
    // empty.
    if (!display)
        display = reg_text(platform, key, "ReleaseId");
    const auto build = reg_text(platform, key, "CurrentBuild");
    const auto ubr = reg_text(platform, key, "UBR");
    const platform::OsVersion os = platform.environment().os_version();
    json section;
    // Name and build come from the registry together or not at all, so the two lines never mix
    // sources. UBR alone is optional: "22631" with "3155" gives "22631.3155", and without it just
    // "22631".
    if (product && display && build) {
        section["name"] = windows_product_name(*product, *build) + " (" + *display + ")";
        section["build"] = ubr ? *build + "." + *ubr : *build;
    } else {
        section["name"] = or_unavailable(text::trimmed(os.system + " " + os.release));
        section["build"] = or_unavailable(os.version);
    }
    const std::string machine = text::trimmed(os.machine);
    // A machine name outside the lists below is shown as it stands; a blank one becomes
    // UNAVAILABLE.
    std::string arch = machine;
    if (machine == "AMD64" || machine == "x86_64")
        arch = "64 位 (x64)";
    else if (machine == "ARM64" || machine == "aarch64")
        arch = "64 位 (ARM)";
    else if (machine == "x86" || machine == "i386" || machine == "i686")
        arch = "32 位 (x86)";
    section["architecture"] = or_unavailable(arch);
    section["hostname"] = or_unavailable(platform.environment().host_name());
    section["username"] = or_unavailable(platform.environment().user_name());
    return section;
}

template <class T>
json reading(platform::Result<T> result) {
    return result ? json(*result) : json(nullptr);
}

json cpu_section(platform::Platform& platform, bool include_cpu_sample) {
    const std::string name = processor_name(platform);
    auto& metrics = platform.metrics();
    // A skipped sample is reported as 0.0, while null means that the reading was tried and failed;
    // percent_text prints the two differently.
    json percent = 0.0;
    if (include_cpu_sample)
        percent = reading(metrics.cpu_percent());
    // Unreadable core counts become 0 here instead of throwing as they do in get_system_summary.
    return {{"name", or_unavailable(name)},
            {"physical_cores", metrics.physical_cores() ? *metrics.physical_cores() : 0},
            {"logical_cores", metrics.logical_cores() ? *metrics.logical_cores() : 0},
            {"percent", percent}};
}

json memory_section(platform::Platform& platform) {
    const auto memory = platform.metrics().memory();
    // The four keys stay present with null values, which the text form prints as UNAVAILABLE.
    if (!memory) {
        return {
            {"total", nullptr}, {"used", nullptr}, {"available", nullptr}, {"percent", nullptr}};
    }
    const double percent =
        memory->total == 0 ? 0.0
                           : round_to(static_cast<double>(memory->used) / memory->total * 100.0, 1);
    return {{"total", memory->total},
            {"used", memory->used},
            {"available", memory->available},
            {"percent", percent}};
}

json disks_section(platform::Platform& platform) {
    json disks = json::array();
    // When the drives cannot be listed, the array stays empty and the other sections are still
    // built. Only MetricsError is caught; other exceptions pass through.
    try {
        for (const LocalDrive& d : local_drives(platform)) {
            // The cap keeps the unsigned subtraction from wrapping when free exceeds total; "free"
            // itself is reported uncapped.
            const std::uint64_t used = d.usage.total - std::min(d.usage.free, d.usage.total);
            disks.push_back({{"mount", d.drive.mount},
                             {"fstype", or_unavailable(d.drive.fstype)},
                             {"total", d.usage.total},
                             {"used", used},
                             {"free", d.usage.free},
                             {"percent", d.usage.total == 0 ? 0.0
                                                            : round_to(static_cast<double>(used) /
                                                                           d.usage.total * 100.0,
                                                                       1)}});
        }
    } catch (const MetricsError&) {
    }
    return disks;
}

json network_section(platform::Platform& platform) {
    json network = json::array();
    const auto interfaces = platform.metrics().interfaces();
    if (!interfaces)
        return network;
    for (const platform::NetInterface& i : *interfaces) {
        // Only interfaces known to be down are skipped; an unknown state is kept, whereas
        // get_adapters shows it as down.
        if (i.up && !*i.up)
            continue;
        std::string joined;
        for (const std::string& address : i.ipv4) {
            // Loopback addresses are dropped, and an interface left with no other IPv4 address
            // does not appear at all.
            if (address.rfind("127.", 0) == 0)
                continue;
            joined += (joined.empty() ? "" : ", ") + address;
        }
        if (!joined.empty())
            network.push_back({{"name", i.name}, {"ip", joined}});
    }
    return network;
}

// Null and other non-numbers become UNAVAILABLE; 12.34 becomes "12.3%".
std::string percent_text(const json& value) {
    if (!value.is_number())
        return UNAVAILABLE;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", value.get<double>());
    return text;
}

std::string field(const json& map, const char* section, const char* key) {
    // The checks must come first: operator[] on a const JSON object requires the key to exist.
    if (!map.contains(section) || !map[section].is_object() || !map[section].contains(key))
        return UNAVAILABLE;
    const json& value = map[section][key];
    // dump() would put quotes around a string, so strings are taken out directly and only other
    // types are dumped.
    return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

json get_overview(platform::Platform& platform, bool include_cpu_sample) {
    json overview;
    overview["os"] = os_section(platform);
    overview["cpu"] = cpu_section(platform, include_cpu_sample);
    overview["memory"] = memory_section(platform);
    overview["disks"] = disks_section(platform);
    // Uptime and boot time share this one reading, so they are either both shown or both
    // UNAVAILABLE.
    const auto boot = platform.metrics().boot_time();
    overview["uptime"] = boot ? uptime_text(wall_now(platform) - *boot) : UNAVAILABLE;
    overview["boot_time"] = boot ? local_time_text(platform, *boot) : UNAVAILABLE;
    overview["network"] = network_section(platform);
    overview["generated_at"] = local_time_text(platform, wall_now(platform));
    return overview;
}

std::string format_bytes(const json& value) {
    if (!value.is_number())
        return UNAVAILABLE;
    double amount = value.get<double>();
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
    // -1 stands for plain bytes, which are not in kUnits; the first division moves to index 0, KB.
    int unit = -1;
    // 1536 is divided once and prints "1.50 KB". The limit on unit stops at TB, so 5120 TB is
    // printed as such and the index stays inside the array.
    while (amount >= 1024.0 && unit < 3) {
        amount /= 1024.0;
        ++unit;
    }
    if (unit < 0)
        return std::to_string(static_cast<long long>(amount)) + " 字节";
    char text[48];
    std::snprintf(text, sizeof text, "%.2f %s", amount, kUnits[unit]);
    return text;
}

std::string overview_as_text(platform::Platform& platform, const std::optional<json>& given) {
    // An empty JSON value counts as no overview, and a fresh one is then read from the platform.
    const json o = given && !given->empty() ? *given : get_overview(platform);
    const json cpu = o.value("cpu", json::object());
    // A missing section becomes an empty object, so the memory lookups below yield null and print
    // UNAVAILABLE.
    const json memory = o.value("memory", json::object());
    auto cores = [&](const char* key) {
        return std::to_string(cpu.value(key, json(0)).is_number() ? cpu[key].get<int>() : 0);
    };
    std::string text =
        "=== 系统信息总览 ===\n生成时间: " + o.value("generated_at", UNAVAILABLE) +
        "\n\n[系统]\n系统: " + field(o, "os", "name") + "\n内部版本: " + field(o, "os", "build") +
        "\n架构: " + field(o, "os", "architecture") + "\n计算机名: " + field(o, "os", "hostname") +
        "\n当前用户: " + field(o, "os", "username") +
        "\n\n[处理器]\n名称: " + field(o, "cpu", "name") +
        "\n物理/逻辑核心: " + cores("physical_cores") + " / " + cores("logical_cores") +
        "\n使用率: " + percent_text(cpu.value("percent", json())) +
        "\n\n[内存]\n总量: " + format_bytes(memory.value("total", json())) +
        "\n已用: " + format_bytes(memory.value("used", json())) +
        "\n可用: " + format_bytes(memory.value("available", json())) +
        "\n使用率: " + percent_text(memory.value("percent", json())) + "\n\n[磁盘]\n";
    const json disks = o.value("disks", json::array());
    // Covers an absent key, no drives found and a failed listing alike, since disks_section gives
    // an empty array for the last two.
    if (disks.empty())
        text += std::string(UNAVAILABLE) + "\n";
    for (const json& d : disks) {
        text += d.value("mount", UNAVAILABLE) + "  " + format_bytes(d.value("used", json())) +
                " / " + format_bytes(d.value("total", json())) + "  (" +
                percent_text(d.value("percent", json())) + ")  可用 " +
                format_bytes(d.value("free", json())) + "\n";
    }
    text += "\n[其它]\n开机时长: " + o.value("uptime", UNAVAILABLE) +
            "\n启动时间: " + o.value("boot_time", UNAVAILABLE) + "\n\n[网络]";
    const json network = o.value("network", json::array());
    // The heading is followed by UNAVAILABLE instead of nothing when no interface had an address
    // to show.
    if (network.empty())
        text += "\n" + std::string(UNAVAILABLE);
    for (const json& n : network)
        text += "\n" + n.value("name", UNAVAILABLE) + ": " + n.value("ip", UNAVAILABLE);
    return text;
}

}  // namespace pellucor
