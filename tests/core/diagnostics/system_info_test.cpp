// System facts and live figures on a simulated PC whose profile fixes the figures: drive
// selection, Windows name fallbacks, interface filtering, formats, the text report and the
// live snapshot's rates.
#include "core/diagnostics/system_info.h"

#include <gtest/gtest.h>

#include <tuple>

#include "core/diagnostics/hardware.h"
#include "core/diagnostics/system.h"
#include "support/sandbox_fixture.h"

namespace pellucor {
namespace {

using json = nlohmann::ordered_json;
using testing::make_sandbox;

TEST(FormatBytes, steps_by_1024_with_two_decimals_and_whole_bytes) {
    // Values come as JSON because a figure may be missing: null and text, even "12", give the "not
    // available" wording. Bytes are cut to a whole number, so 1023.9 stays below the step to KB.
    // TB is the last unit, so 2^50 bytes read 1024.00 TB and not 1 PB.
    const std::pair<json, const char*> cases[] = {
        {0, "0 字节"},
        {1023, "1023 字节"},
        {1023.9, "1023 字节"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1073741824, "1.00 GB"},
        {1125899906842624ull, "1024.00 TB"},
        {nullptr, "不可用"},
        {"12", "不可用"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(format_bytes(value), text) << value.dump();
}

TEST(WindowsProductName, builds_from_22000_name_windows_11) {
    struct Case {
        const char* product;
        const char* build;
        const char* shown;
    };
    // The registry still says "Windows 10" on Windows 11, so the build decides, with 21999 and
    // 22000 on either side of the border. The text is replaced as a whole word, which leaves
    // "Windows 100" and server names alone. A build that is empty, has a letter in it or is too
    // large for the number type changes nothing.
    const Case cases[] = {
        {"Windows 10 Pro", "19045", "Windows 10 Pro"},
        {"Windows 10 Pro", "21999", "Windows 10 Pro"},
        {"Windows 10 Pro", "22000", "Windows 11 Pro"},
        {"Windows 10 Pro", "22631", "Windows 11 Pro"},
        {"Windows 10 Home China", "26100", "Windows 11 Home China"},
        {"Windows 10", "22631", "Windows 11"},
        {"Windows 11 Pro", "22631", "Windows 11 Pro"},
        {"Windows Server 2022 Datacenter", "22631", "Windows Server 2022 Datacenter"},
        {"Windows 100 Pro", "22631", "Windows 100 Pro"},
        {"Windows 10 Pro", "", "Windows 10 Pro"},
        {"Windows 10 Pro", "22631a", "Windows 10 Pro"},
        {"Windows 10 Pro", "99999999999999", "Windows 10 Pro"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(windows_product_name(c.product, c.build), c.shown) << c.product << " " << c.build;
}

TEST(UptimeText, drops_seconds_and_empty_day_and_hour_parts) {
    // 90061 is 86400 + 3600 + 60 + 1; the last second is dropped, not rounded.
    EXPECT_EQ(uptime_text(90061), "1 天 1 小时 1 分钟");
    // Minutes are printed even when they are 0, so the text cannot end up empty. Days and hours
    // are left out when they are 0, as in the last case, where two minutes follow one day
    // directly.
    EXPECT_EQ(uptime_text(3600), "1 小时 0 分钟");
    EXPECT_EQ(uptime_text(59), "0 分钟");
    // A clock set back can make the uptime negative; it is shown as zero.
    EXPECT_EQ(uptime_text(-5), "0 分钟");
    EXPECT_EQ(uptime_text(86400 + 120), "1 天 2 分钟");
}

TEST(TimeText, gives_the_civil_time_in_the_zone_asked_for) {
    // The offset is added before the date is worked out, so it can change the day: 23:30 UTC on 29
    // February plus 60 minutes is 00:30 on 1 March. The last row is the final second of 2000, a
    // leap year although it divides by 100.
    const std::tuple<double, int, const char*> cases[] = {
        {0, 0, "1970-01-01 00:00:00"},
        {1797336000, 480, "2026-12-15 20:00:00"},
        {1797292800, -300, "2026-12-14 19:00:00"},
        {1709249400, 60, "2024-03-01 00:30:00"},
        {1709249400, 0, "2024-02-29 23:30:00"},
        {978307199, 0, "2000-12-31 23:59:59"},
    };
    for (const auto& [seconds, offset, text] : cases)
        EXPECT_EQ(time_text(seconds, offset), text) << seconds << " " << offset;
    // The third argument replaces the blank between date and time.
    EXPECT_EQ(time_text(0, 0, 'T'), "1970-01-01T00:00:00");
}

TEST(Overview, shows_times_by_the_machines_clock_and_zone) {
    // Noon UTC plus 480 minutes is 20:00. The boot time is 7200 seconds earlier, which gives 18:00
    // and an uptime of two hours. The figures hold because both times come from the simulated
    // clock and zone, not from the computer running the test.
    auto pc = make_sandbox(R"({"clock": {"now": "2026-12-15T12:00:00Z", "utc_offset_minutes": 480},
        "metrics": {"boot_time": 1797328800}})");
    const json overview = get_overview(*pc, false);
    EXPECT_EQ(overview["generated_at"], "2026-12-15 20:00:00");
    EXPECT_EQ(overview["boot_time"], "2026-12-15 18:00:00");
    EXPECT_EQ(overview["uptime"], "2 小时 0 分钟");
}

// Several tests below share this machine, so a changed figure shows up in all of them. What is
// missing matters as much as what is there: no DisplayVersion, no UBR and no processor name in the
// registry, no "up" field on vEthernet, and two drives that must not be listed.
constexpr const char* kFixedMachine = R"({
    "env": {"PROCESSOR_IDENTIFIER": "Intel64 Family 6 Model 151 Stepping 2, GenuineIntel"},
    "registry": {
        "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion": {
            "ProductName": {"type": "REG_SZ", "data": "Windows 10 Pro"},
            "ReleaseId": {"type": "REG_SZ", "data": "2009"},
            "CurrentBuild": {"type": "REG_SZ", "data": "19045"}
        }
    },
    "processes": [{"pid": 10, "name": "a.exe", "rss": 1048576, "cpu_percent": 25.0},
                  {"pid": 11, "name": "b.exe", "rss": 5242880},
                  {"pid": 12, "name": "c.exe", "rss": 3145728}],
    "metrics": {
        "memory_total": 17179869184, "memory_available": 4294967296,
        "physical_cores": 8, "logical_cores": 16, "cpu_percent": 12.5,
        "boot_time": 1700000000,
        "drives": [
            {"mount": "C:\\", "fstype": "NTFS", "total": 1073741824, "free": 268435456},
            {"mount": "D:\\", "fstype": "CDFS", "options": "ro,cdrom", "total": 5, "free": 0},
            {"mount": "E:\\", "options": "rw,removable", "ready": false},
            {"mount": "F:\\", "fstype": "exFAT", "options": "rw,removable",
             "total": 2147483648, "free": 2147483648}
        ],
        "interfaces": [
            {"name": "Loopback Pseudo-Interface 1", "up": true, "ipv4": ["127.0.0.1"]},
            {"name": "以太网", "up": true, "ipv4": ["192.168.1.20", "10.0.0.5"]},
            {"name": "WLAN", "up": false, "ipv4": ["192.168.1.30"]},
            {"name": "vEthernet", "ipv4": ["172.20.0.1"]}
        ]
    }
})";

TEST(Overview, lists_readable_non_optical_drives_and_live_up_interfaces) {
    auto pc = make_sandbox(kFixedMachine);
    const json o = get_overview(*pc);
    // Two of four drives remain: D: is dropped for its "cdrom" option although it reports a size,
    // and E: because it is not ready. F: is removable too, so being removable is no reason to
    // leave a drive out.
    ASSERT_EQ(o["disks"].size(), 2u) << o["disks"].dump();
    EXPECT_EQ(o["disks"][0]["mount"], "C:\\");
    // Used space is derived: 1073741824 - 268435456 = 805306368, which is 75 percent of the total.
    EXPECT_EQ(o["disks"][0]["used"], 805306368u);
    EXPECT_EQ(o["disks"][0]["percent"], 75.0);
    EXPECT_EQ(o["disks"][1]["mount"], "F:\\");
    // All the addresses of an interface are joined here, unlike the adapter list of the network
    // diagnostics, which keeps one. vEthernet does not say whether it is up and is therefore
    // shown; WLAN says it is down and is not.
    EXPECT_EQ(o["network"], json::parse(R"([{"name": "以太网", "ip": "192.168.1.20, 10.0.0.5"},
                              {"name": "vEthernet", "ip": "172.20.0.1"}])"));
    EXPECT_EQ(o["os"]["name"], "Windows 10 Pro (2009)") << "ReleaseId stands in for DisplayVersion";
    EXPECT_EQ(o["os"]["build"], "19045") << "no UBR: the bare build";
    // The processor name falls back to the environment variable.
    EXPECT_EQ(o["cpu"]["name"], "Intel64 Family 6 Model 151 Stepping 2, GenuineIntel");
    EXPECT_EQ(o["cpu"]["percent"], 12.5);
    // The second argument switches off the CPU load reading: the same machine gives 0.0 here and
    // 12.5 above.
    EXPECT_EQ(get_overview(*pc, false)["cpu"]["percent"], 0.0);
    EXPECT_EQ(o["memory"]["used"], 12884901888u);
    EXPECT_EQ(o["memory"]["percent"], 75.0);
}

TEST(Overview, falls_back_to_the_os_version_and_marks_unreadable_parts) {
    // Each name in "unavailable" makes that reading fail, so one overview meets four failures and
    // still has to be complete.
    auto pc = make_sandbox(R"({"metrics": {"unavailable": ["memory_total", "boot_time",
                                                           "interfaces", "drives"]}})");
    const json o = get_overview(*pc);
    const platform::OsVersion os = pc->environment().os_version();
    // The profile has no product name in the registry. The expected text is built from the
    // machine's own version, so the test does not depend on which version the sandbox reports by
    // default.
    EXPECT_EQ(o["os"]["name"], os.system + " " + os.release);
    EXPECT_TRUE(o["memory"]["total"].is_null());
    EXPECT_EQ(o["uptime"], "不可用");
    EXPECT_EQ(o["boot_time"], "不可用");
    EXPECT_TRUE(o["disks"].empty());

    const std::string text = overview_as_text(*pc, o);
    // The pieces run across section borders, so they fix the order of the sections and the blank
    // line between them as well as the single "not available" line under a heading.
    for (const char* line : {"[内存]\n总量: 不可用\n", "[磁盘]\n不可用\n\n[其它]\n开机时长: 不可用",
                             "[网络]\n不可用"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
    }
}

TEST(OverviewText, prints_each_drive_with_its_sizes_and_share) {
    auto pc = make_sandbox(kFixedMachine);
    const std::string text = overview_as_text(*pc);
    // Finding the text at position 0 makes this a prefix check; it stops before the time, which
    // this profile does not fix.
    EXPECT_EQ(text.rfind("=== 系统信息总览 ===\n生成时间: ", 0), 0u);
    for (const char* line :
         {"\n\n[系统]\n系统: Windows 10 Pro (2009)\n内部版本: 19045\n",
          "\n物理/逻辑核心: 8 / 16\n使用率: 12.5%\n\n[内存]\n总量: 16.00 GB\n已用: 12.00 GB\n"
          "可用: 4.00 GB\n使用率: 75.0%\n\n[磁盘]\n",
          "C:\\  768.00 MB / 1.00 GB  (75.0%)  可用 256.00 MB\n",
          "\n[网络]\n以太网: 192.168.1.20, 10.0.0.5\nvEthernet: 172.20.0.1"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
    }
}

TEST(SystemRecords, disks_round_and_processes_sort_by_share_then_memory) {
    auto pc = make_sandbox(kFixedMachine);
    const auto disks = get_disks(*pc);
    ASSERT_EQ(disks.size(), 2u);
    EXPECT_EQ(disks[0].total_gb, 1.0);
    EXPECT_EQ(disks[0].used_gb, 0.75);
    EXPECT_EQ(disks[0].percent, 75.0);
    // The first listing has no earlier one to measure against: memory decides.
    const auto first = get_top_processes(*pc, 2);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].name, "b.exe");
    // 5242880 bytes / 1048576 = 5.0.
    EXPECT_EQ(first[0].memory_mb, 5.0);
    EXPECT_EQ(first[1].name, "c.exe");
    // The machine has to be the same object as before, because this listing measures against the
    // previous one. a.exe now leads with 25 percent although it uses the least memory; the others
    // have no CPU share, so memory puts b.exe next.
    const auto second = get_top_processes(*pc, 2);
    EXPECT_EQ(second[0].name, "a.exe");
    EXPECT_EQ(second[0].cpu_percent, 25.0);
    EXPECT_EQ(second[1].name, "b.exe");
}

// Metrics whose counters the test moves by hand; everything else is the sandbox's.
class ScriptedCounters final : public platform::Metrics {
public:
    explicit ScriptedCounters(platform::Metrics& inner) : inner_(inner) {}
    // These totals count up from zero like the real ones; a test sets them between two readings to
    // produce a known difference.
    platform::DiskCounters disk{};
    platform::NetCounters net{};
    // This affects the disk counters alone; the network counters stay readable.
    bool counters_readable = true;

    platform::Result<double> cpu_percent() override { return inner_.cpu_percent(); }
    platform::Result<double> cpu_freq_mhz() override { return inner_.cpu_freq_mhz(); }
    platform::Result<int> physical_cores() override { return inner_.physical_cores(); }
    platform::Result<int> logical_cores() override { return inner_.logical_cores(); }
    platform::Result<platform::MemoryInfo> memory() override { return inner_.memory(); }
    platform::Result<std::vector<platform::DriveInfo>> drives() override { return inner_.drives(); }
    platform::Result<platform::DriveUsage> drive_usage(const std::string& m) override {
        return inner_.drive_usage(m);
    }
    platform::Result<platform::DiskCounters> disk_counters() override {
        // An unreadable counter is an error value in the result, not an exception, which is the
        // way a real failure reaches the caller.
        if (!counters_readable)
            return platform::SysError{50, "unreadable"};
        return disk;
    }
    platform::Result<platform::NetCounters> net_counters() override { return net; }
    platform::Result<std::vector<platform::NetInterface>> interfaces() override {
        return inner_.interfaces();
    }
    platform::Result<int> socket_count() override { return inner_.socket_count(); }
    platform::Result<double> boot_time() override { return inner_.boot_time(); }
    std::vector<platform::SensorGroup> temperatures() override { return inner_.temperatures(); }

private:
    // This is a reference, so the sandbox that owns the metrics must outlive this object.
    platform::Metrics& inner_;
};

TEST(LiveSnapshot, rates_divide_by_the_elapsed_time_with_a_millisecond_floor) {
    // The order of these objects matters: each refers to the one before it and must be destroyed
    // first. The override has to be set before LiveSnapshot is built, because the constructor
    // takes the first reading, here all zeros, that later ones are measured against.
    auto sandbox = make_sandbox(kFixedMachine);
    ScriptedCounters counters(sandbox->metrics());
    testing::PlatformOverride pc(*sandbox);
    pc.metrics_override = &counters;
    LiveSnapshot live(pc);

    sandbox->advance_clock(2.0);
    // Over the 2 s since construction, 4 MiB read gives 2.0 MB/s and 2 MiB written gives 1.0. The
    // network figures are halved in the same way.
    counters.disk = {4 * 1048576, 2 * 1048576};
    counters.net = {1048576, 3 * 1048576};
    Snapshot s = live.read_snapshot();
    EXPECT_DOUBLE_EQ(s.disk_read_mb_s, 2.0);
    EXPECT_DOUBLE_EQ(s.disk_write_mb_s, 1.0);
    EXPECT_DOUBLE_EQ(s.net_sent_mb_s, 0.5);
    EXPECT_DOUBLE_EQ(s.net_recv_mb_s, 1.5);
    EXPECT_DOUBLE_EQ(s.ram_total_gb, 16.0);
    EXPECT_DOUBLE_EQ(s.ram_percent, 75.0);
    EXPECT_DOUBLE_EQ(s.cpu_percent, 12.5);

    // The virtual clock has not moved: 1 KiB over the 0.001 s floor.
    counters.disk.read_bytes += 1024;
    s = live.read_snapshot();
    // 1024 bytes over 0.001 s is 1024000 bytes per second, about 0.98 MB/s. Without the floor the
    // elapsed time would be 0 and the division would have no usable result.
    EXPECT_DOUBLE_EQ(s.disk_read_mb_s, 1024 / 0.001 / 1048576);

    // Counters that went backwards (a reset) give 0, never a negative rate.
    sandbox->advance_clock(1.0);
    counters.disk = {0, 0};
    counters.net = {0, 0};
    // The difference is negative for both disk and network here, and each has to be cut off at 0.
    s = live.read_snapshot();
    EXPECT_EQ(s.disk_read_mb_s, 0.0);
    EXPECT_EQ(s.net_recv_mb_s, 0.0);

    // Unreadable counters give 0 and become the previous reading.
    counters.counters_readable = false;
    sandbox->advance_clock(1.0);
    EXPECT_EQ(live.read_snapshot().disk_write_mb_s, 0.0);
    counters.counters_readable = true;
    counters.disk = {1048576, 0};
    sandbox->advance_clock(1.0);
    // The last good totals were 0, so measuring against them would give 1 MiB in 1 s, a rate of
    // 1.0. The result is 0 because the unreadable reading replaced them, and a first good reading
    // has nothing to be compared with.
    EXPECT_EQ(live.read_snapshot().disk_read_mb_s, 0.0);
}

TEST(CpuTemperature, prefers_the_processor_groups_and_has_none_without_sensors) {
    EXPECT_EQ(cpu_temperature({}), std::nullopt);
    // k10temp is chosen although another group comes first, and within the group its first reading
    // counts, 63.5.
    EXPECT_EQ(cpu_temperature({{"nvme", {41.0}}, {"k10temp", {63.5, 60.0}}}), 63.5);
    // A group without readings is passed over, and with no processor group any group that has a
    // reading will do.
    EXPECT_EQ(cpu_temperature({{"nvme", {41.0}}, {"acpitz", {}}}), 41.0);
    auto pc = make_sandbox(R"({"metrics": {"temperatures": {}}})");
    // The same rule through the whole snapshot: a machine without sensors has no temperature,
    // rather than one of 0 degrees.
    EXPECT_EQ(LiveSnapshot(*pc).read_snapshot().cpu_temp_c, std::nullopt);
}

}  // namespace
}  // namespace pellucor
