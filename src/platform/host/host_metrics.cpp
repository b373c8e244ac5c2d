/*
 * Turns the kernel's text files under /proc and /sys, and a few system calls, into the figures of
 * the metrics interface. Small helpers read a file whole and cut it into lines, words and numbers;
 * the methods pick columns by position and convert units. Nothing is cached, so each call reads
 * the current values. The one exception is processor load, which needs two readings: it keeps the
 * last one under a mutex, and all callers share that reference point.
 */
#include "platform/host/host_metrics.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace pellucor::host {

namespace fs = std::filesystem;
using platform::Result;
using platform::SysError;
namespace win_error = platform::win_error;

namespace {

SysError unreadable(const std::string& what) {
    return SysError{win_error::not_supported, "无法读取 " + what};
}

// Nullopt means the file could not be opened. The text is streamed to its end because files under
// /proc usually report a size of 0.
std::optional<std::string> read_text(const fs::path& file) {
    std::ifstream in(file);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A final newline adds no empty line at the end, which socket_count relies on when it counts
// lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Parsing stops at the first character that is not a digit, so the newline ending a /sys value
// does no harm; text without digits gives 0.
std::uint64_t number(const std::string& text) {
    return std::strtoull(text.c_str(), nullptr, 10);
}

// "key : value" lines of /proc/cpuinfo, one map per processor.
std::vector<std::map<std::string, std::string>> cpuinfo() {
    // Starts with one empty map to fill. A line without a colon opens the next map only when the
    // current one has content, so repeated blank lines add none, and the empty map left at the end
    // is removed. A file that cannot be read gives an empty list.
    std::vector<std::map<std::string, std::string>> processors(1);
    for (const std::string& line : lines_of(read_text("/proc/cpuinfo").value_or(""))) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            if (!processors.back().empty())
                processors.emplace_back();
            continue;
        }
        std::string key = line.substr(0, colon);
        // Keys are padded with tabs before the colon: "cpu MHz\t\t: 2400.000" is stored as "cpu
        // MHz" with the value "2400.000".
        key.erase(key.find_last_not_of(" \t") + 1);
        const std::size_t value = line.find_first_not_of(" \t", colon + 1);
        processors.back()[key] = value == std::string::npos ? "" : line.substr(value);
    }
    if (processors.back().empty())
        processors.pop_back();
    return processors;
}

}  // namespace

Result<platform::DriveUsage> file_system_usage(const fs::path& path) {
    struct statvfs info {};
    if (statvfs(path.c_str(), &info) != 0)
        return SysError{win_error::path_not_found, "无法读取 " + path.string() + " 的磁盘空间"};
    // Block counts are in units of f_frsize and are widened to 64 bits before multiplying.
    const std::uint64_t total = std::uint64_t{info.f_blocks} * info.f_frsize;
    // Free space is what ordinary users may take, while used space is counted from all free
    // blocks, including reserved ones. With 100 blocks of 4096 bytes, 30 free and 25 available,
    // total is 409600, used 286720 and free 102400, so used and free need not add up to total.
    const std::uint64_t free = std::uint64_t{info.f_bavail} * info.f_frsize;
    const std::uint64_t used = total - std::uint64_t{info.f_bfree} * info.f_frsize;
    return platform::DriveUsage{total, used, free};
}

// Load is the busy share of the time that passed since the previous call, whoever made it. Going
// from 200 busy of 1000 ticks to 300 of 1400 gives 100 / 400, or 25 percent.
Result<double> HostMetrics::cpu_percent() {
    const auto stat = read_text("/proc/stat");
    if (!stat)
        return unreadable("/proc/stat");
    // The first line of /proc/stat sums all processors; its first word is the label, so the
    // counters start at index 1.
    const std::vector<std::string> words = words_of(lines_of(*stat).at(0));
    CpuTimes now;
    // Stops after the eighth counter, since the guest times that follow are already contained in
    // user and nice.
    for (std::size_t i = 1; i < words.size() && i <= 8; ++i) {
        now.total += number(words[i]);
        if (i != 4 && i != 5)  // idle and iowait are not load
            now.busy += number(words[i]);
    }
    std::lock_guard lock(mutex_);
    // The first reading measures from boot, when every counter was zero.
    const CpuTimes before = std::exchange(previous_, now).value_or(CpuTimes{});
    // Without a new tick, or with counters that went back, the result is 0; this avoids dividing
    // by zero and wrapping the unsigned differences.
    if (now.total <= before.total || now.busy < before.busy)
        return 0.0;
    const double share = static_cast<double>(now.busy - before.busy) /
                         static_cast<double>(now.total - before.total) * 100.0;
    return std::clamp(share, 0.0, 100.0);
}

// Averages the current frequency over the processors, numbered from 0 until one has no cpufreq
// file. The files hold kHz, so 2400000 counts as 2400 MHz. Where there are none, the values in
// /proc/cpuinfo are averaged, and with neither source the answer is 0, not an error.
Result<double> HostMetrics::cpu_freq_mhz() {
    double sum = 0.0;
    int count = 0;
    for (int cpu = 0;; ++cpu) {
        const fs::path file =
            "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/scaling_cur_freq";
        const auto khz = read_text(file);
        if (!khz)
            break;
        sum += static_cast<double>(number(*khz)) / 1000.0;
        ++count;
    }
    if (count == 0) {
        for (const auto& processor : cpuinfo()) {
            if (const auto mhz = processor.find("cpu MHz"); mhz != processor.end()) {
                sum += std::strtod(mhz->second.c_str(), nullptr);
                ++count;
            }
        }
    }
    return count == 0 ? 0.0 : sum / count;
}

Result<int> HostMetrics::physical_cores() {
    // Hardware threads of one core share the same pair of ids, so the set keeps one entry per
    // core. The package belongs in the pair because core ids repeat between packages: two packages
    // of 4 cores with 2 threads each give 16 processors but 8 pairs.
    std::set<std::pair<std::string, std::string>> cores;
    for (const auto& processor : cpuinfo()) {
        const auto package = processor.find("physical id");
        const auto core = processor.find("core id");
        if (package != processor.end() && core != processor.end())
            cores.emplace(package->second, core->second);
    }
    if (cores.empty())
        return unreadable("处理器核心数");
    return static_cast<int>(cores.size());
}

Result<int> HostMetrics::logical_cores() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    if (count <= 0)
        return unreadable("逻辑处理器数");
    return static_cast<int>(count);
}

Result<platform::MemoryInfo> HostMetrics::memory() {
    std::map<std::string, std::uint64_t> kib;
    for (const std::string& line : lines_of(read_text("/proc/meminfo").value_or(""))) {
        const auto words = words_of(line);
        // Splitting at blanks leaves the colon on the name, hence keys such as "MemTotal:".
        if (words.size() >= 2)
            kib[words[0]] = number(words[1]);
    }
    if (!kib.contains("MemTotal:") || !kib.contains("MemAvailable:"))
        return unreadable("/proc/meminfo");
    // The file counts in units of 1024 bytes.
    const std::uint64_t total = kib["MemTotal:"] * 1024;
    // Capped at the total so that the subtraction below cannot wrap.
    const std::uint64_t available = std::min(kib["MemAvailable:"] * 1024, total);
    return platform::MemoryInfo{total, available, total - available};
}

Result<std::vector<platform::DriveInfo>> HostMetrics::drives() {
    return std::vector<platform::DriveInfo>{{"C:\\", "NTFS", "rw,fixed"}};
}

Result<platform::DriveUsage> HostMetrics::drive_usage(const std::string& mount) {
    // Must match the mount name returned by drives exactly; the figures are those of the file
    // system holding root_.
    if (mount != "C:\\")
        return SysError{win_error::path_not_found, "驱动器未就绪: " + mount};
    return file_system_usage(root_);
}

Result<platform::DiskCounters> HostMetrics::disk_counters() {
    const auto stats = read_text("/proc/diskstats");
    if (!stats)
        return unreadable("/proc/diskstats");
    platform::DiskCounters counters;
    for (const std::string& line : lines_of(*stats)) {
        const auto words = words_of(line);
        // Whole disks only (those /sys/block lists), so partitions are not counted twice.
        if (words.size() < 10 || !fs::exists("/sys/block/" + words[2]))
            continue;
        // Words 5 and 9 are the sectors read and written. The kernel counts these in units of 512
        // bytes whatever the disk's own sector size.
        counters.read_bytes += number(words[5]) * 512;
        counters.write_bytes += number(words[9]) * 512;
    }
    return counters;
}

Result<platform::NetCounters> HostMetrics::net_counters() {
    const auto dev = read_text("/proc/net/dev");
    if (!dev)
        return unreadable("/proc/net/dev");
    platform::NetCounters counters;
    for (std::string line : lines_of(*dev)) {
        const std::size_t colon = line.find(':');
        // The two heading lines have no colon and drop out here.
        if (colon == std::string::npos)
            continue;
        // Cut at the colon because the first number may follow it without a blank. Eight receive
        // columns come first, so the sent bytes and packets are words 8 and 9.
        const auto words = words_of(line.substr(colon + 1));
        if (words.size() < 10)
            continue;
        counters.bytes_recv += number(words[0]);
        counters.packets_recv += number(words[1]);
        counters.bytes_sent += number(words[8]);
        counters.packets_sent += number(words[9]);
    }
    return counters;
}

Result<std::vector<platform::NetInterface>> HostMetrics::interfaces() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return unreadable("网络接口");
    std::vector<platform::NetInterface> found;
    // getifaddrs lists an interface once per address, so this finds the record for the name or
    // adds it. The returned reference is good only until the next call, which may grow the vector
    // and move its elements.
    auto entry = [&found](const std::string& name) -> platform::NetInterface& {
        for (auto& i : found) {
            if (i.name == name)
                return i;
        }
        platform::NetInterface added;
        added.name = name;
        if (const auto speed = read_text("/sys/class/net/" + name + "/speed")) {
            const long mbps = std::strtol(speed->c_str(), nullptr, 10);
            // The kernel can report -1 for an unknown speed; that and an unreadable value become
            // 0.
            added.speed_mbps = mbps > 0 ? static_cast<std::uint64_t>(mbps) : 0;
        }
        return found.emplace_back(std::move(added));
    };
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        platform::NetInterface& i = entry(a->ifa_name);
        // Up means both switched on and operational.
        i.up = (a->ifa_flags & IFF_UP) != 0 && (a->ifa_flags & IFF_RUNNING) != 0;
        // An entry may carry no address; the interface is still listed, with its state.
        if (a->ifa_addr == nullptr)
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (a->ifa_addr->sa_family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text,
                      sizeof text);
            i.ipv4.emplace_back(text);
        } else if (a->ifa_addr->sa_family == AF_INET6) {
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a->ifa_addr)->sin6_addr,
                      text, sizeof text);
            i.ipv6.emplace_back(text);
        } else if (a->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
            std::string mac;
            for (int b = 0; b < link->sll_halen; ++b) {
                // Holds a hyphen, two digits and the terminating zero.
                char part[4];
                std::snprintf(part, sizeof part, b == 0 ? "%02x" : "-%02x", link->sll_addr[b]);
                mac += part;
            }
            i.mac = mac;
        }
    }
    freeifaddrs(list);
    return found;
}

Result<int> HostMetrics::socket_count() {
    int count = 0;
    for (const char* table :
         {"/proc/net/tcp", "/proc/net/tcp6", "/proc/net/udp", "/proc/net/udp6"}) {
        const auto text = read_text(table);
        // A table can be absent, for example those of IPv6 when it is disabled; the others still
        // count.
        if (!text)
            continue;
        const auto lines = lines_of(*text);
        count += lines.empty() ? 0 : static_cast<int>(lines.size()) - 1;  // minus the heading
    }
    return count;
}

Result<double> HostMetrics::boot_time() {
    for (const std::string& line : lines_of(read_text("/proc/stat").value_or(""))) {
        // The line holds the boot moment in seconds since the Unix epoch; the number begins after
        // the 6 characters of "btime ".
        if (line.rfind("btime ", 0) == 0)
            return static_cast<double>(number(line.substr(6)));
    }
    return unreadable("启动时间");
}

std::vector<platform::SensorGroup> HostMetrics::temperatures() {
    std::vector<platform::SensorGroup> groups;
    std::error_code ignored;
    std::vector<fs::path> monitors;
    // With the error code supplied, a missing directory gives no monitors instead of an exception.
    for (const auto& e : fs::directory_iterator("/sys/class/hwmon", ignored))
        monitors.push_back(e.path());
    // Directory order is unspecified, so sorting keeps the groups in a stable order. Paths compare
    // as text: hwmon10 comes before hwmon2.
    std::sort(monitors.begin(), monitors.end());
    for (const fs::path& monitor : monitors) {
        const auto name = read_text(monitor / "name");
        if (!name)
            continue;
        platform::SensorGroup group{name->substr(0, name->find('\n')), {}};
        // Sensor numbers may have gaps, so a missing one does not end the search. Values are in
        // thousandths of a degree: 45500 becomes 45.5.
        for (int n = 1; n <= 64; ++n) {
            if (const auto milli = read_text(monitor / ("temp" + std::to_string(n) + "_input")))
                group.celsius.push_back(std::strtod(milli->c_str(), nullptr) / 1000.0);
        }
        // A monitor without any temperature, such as one that only reports fans, is left out.
        if (!group.celsius.empty())
            groups.push_back(std::move(group));
    }
    return groups;
}

}  // namespace pellucor::host
