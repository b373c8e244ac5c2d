// Live figures from the Win32 API: system times, memory status, drives, disk performance,
// interface table and adapter addresses, socket tables and the tick count.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>
#include <winioctl.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/win32/facilities.h"
#include "platform/win32/win32_support.h"

namespace pellucor::platform::win32 {

namespace {

std::string address_text(const SOCKADDR* address, int length) {
    wchar_t text[INET6_ADDRSTRLEN] = {};
    DWORD size = INET6_ADDRSTRLEN;
    if (WSAAddressToStringW(const_cast<SOCKADDR*>(address), static_cast<DWORD>(length), nullptr,
                            text, &size) != 0) {
        return {};
    }
    return to_utf8(text);
}

// Rows of one socket table (TCP or UDP, IPv4 or IPv6).
template <class Fetch>
Result<int> table_rows(Fetch fetch) {
    DWORD size = 0;
    std::vector<unsigned char> buffer;
    DWORD status = ERROR_INSUFFICIENT_BUFFER;
    while (status == ERROR_INSUFFICIENT_BUFFER) {
        buffer.resize(size + 1024);
        size = static_cast<DWORD>(buffer.size());
        status = fetch(buffer.data(), &size);
    }
    if (status != NO_ERROR)
        return sys_error(status);
    return static_cast<int>(*reinterpret_cast<const DWORD*>(buffer.data()));
}

class Win32Metrics final : public Metrics {
public:
    Result<double> cpu_percent() override {
        FILETIME idle, kernel, user;
        if (!GetSystemTimes(&idle, &kernel, &user))
            return last_error();
        // Kernel time includes idle time.
        const std::uint64_t total = filetime_ticks(kernel) + filetime_ticks(user);
        const std::uint64_t busy = total - filetime_ticks(idle);
        std::lock_guard lock(mutex_);
        // The first reading measures from boot, when every counter was zero.
        const auto before = std::exchange(previous_, std::pair{busy, total})
                                .value_or(std::pair<std::uint64_t, std::uint64_t>{0, 0});
        if (total <= before.second || busy < before.first)
            return 0.0;
        const double share = static_cast<double>(busy - before.first) /
                             static_cast<double>(total - before.second) * 100.0;
        return std::clamp(share, 0.0, 100.0);
    }

    Result<double> cpu_freq_mhz() override {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                          0, KEY_READ, &key) != ERROR_SUCCESS) {
            return 0.0;
        }
        DWORD mhz = 0;
        DWORD size = sizeof mhz;
        const LSTATUS read =
            RegQueryValueExW(key, L"~MHz", nullptr, nullptr, reinterpret_cast<BYTE*>(&mhz), &size);
        RegCloseKey(key);
        return read == ERROR_SUCCESS ? static_cast<double>(mhz) : 0.0;
    }

    Result<int> physical_cores() override {
        DWORD size = 0;
        GetLogicalProcessorInformationEx(RelationProcessorCore, nullptr, &size);
        std::vector<unsigned char> buffer(size);
        auto* info = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data());
        if (size == 0 || !GetLogicalProcessorInformationEx(RelationProcessorCore, info, &size))
            return last_error();
        int cores = 0;
        for (DWORD at = 0; at < size;) {
            const auto* entry = reinterpret_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(
                buffer.data() + at);
            ++cores;
            at += entry->Size;
        }
        return cores;
    }

    Result<int> logical_cores() override {
        const DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
        if (count == 0)
            return last_error();
        return static_cast<int>(count);
    }

    Result<MemoryInfo> memory() override {
        MEMORYSTATUSEX status{};
        status.dwLength = sizeof status;
        if (!GlobalMemoryStatusEx(&status))
            return last_error();
        return MemoryInfo{status.ullTotalPhys, status.ullAvailPhys,
                          status.ullTotalPhys - status.ullAvailPhys};
    }

    Result<std::vector<DriveInfo>> drives() override {
        wchar_t roots[512] = {};
        const DWORD length = GetLogicalDriveStringsW(511, roots);
        if (length == 0 || length > 511)
            return last_error();
        std::vector<DriveInfo> found;
        // A failed volume query must not pop up "insert a disk" boxes.
        const UINT previous_mode = SetErrorMode(SEM_FAILCRITICALERRORS);
        for (const wchar_t* root = roots; *root != L'\0'; root += wcslen(root) + 1) {
            const UINT type = GetDriveTypeW(root);
            const std::string mount = to_utf8(root);
            if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR || type == DRIVE_REMOTE ||
                type == DRIVE_RAMDISK || (type == DRIVE_REMOVABLE && mount == "A:\\")) {
                continue;
            }
            wchar_t fs_name[MAX_PATH + 1] = {};
            DWORD flags = 0;
            const bool readable = GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags,
                                                        fs_name, MAX_PATH + 1) != FALSE;
            std::string options = readable && (flags & FILE_READ_ONLY_VOLUME) ? "ro" : "rw";
            options += type == DRIVE_CDROM       ? ",cdrom"
                       : type == DRIVE_REMOVABLE ? ",removable"
                                                 : ",fixed";
            found.push_back({mount, readable ? to_utf8(fs_name) : std::string(), options});
        }
        SetErrorMode(previous_mode);
        return found;
    }

    Result<DriveUsage> drive_usage(const std::string& mount) override {
        ULARGE_INTEGER free_to_caller, total, free_total;
        const UINT previous_mode = SetErrorMode(SEM_FAILCRITICALERRORS);
        const BOOL ok =
            GetDiskFreeSpaceExW(to_wide(mount).c_str(), &free_to_caller, &total, &free_total);
        SetErrorMode(previous_mode);
        if (!ok)
            return last_error();
        return DriveUsage{total.QuadPart, total.QuadPart - free_total.QuadPart,
                          free_to_caller.QuadPart};
    }

    Result<DiskCounters> disk_counters() override {
        DiskCounters counters;
        bool any = false;
        for (int n = 0; n < 32; ++n) {
            const std::wstring device = L"\\\\.\\PhysicalDrive" + std::to_wstring(n);
            UniqueHandle disk(CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
            if (disk.get() == INVALID_HANDLE_VALUE)
                continue;
            DISK_PERFORMANCE performance{};
            DWORD returned = 0;
            if (DeviceIoControl(disk.get(), IOCTL_DISK_PERFORMANCE, nullptr, 0, &performance,
                                sizeof performance, &returned, nullptr)) {
                counters.read_bytes += static_cast<std::uint64_t>(performance.BytesRead.QuadPart);
                counters.write_bytes +=
                    static_cast<std::uint64_t>(performance.BytesWritten.QuadPart);
                any = true;
            }
        }
        if (!any)
            return sys_error(ERROR_NOT_SUPPORTED);
        return counters;
    }

    Result<NetCounters> net_counters() override {
        MIB_IF_TABLE2* table = nullptr;
        if (const DWORD status = GetIfTable2(&table); status != NO_ERROR)
            return sys_error(status);
        NetCounters counters;
        for (ULONG i = 0; i < table->NumEntries; ++i) {
            counters.bytes_sent += table->Table[i].OutOctets;
            counters.bytes_recv += table->Table[i].InOctets;
            counters.packets_sent += table->Table[i].OutUcastPkts + table->Table[i].OutNUcastPkts;
            counters.packets_recv += table->Table[i].InUcastPkts + table->Table[i].InNUcastPkts;
        }
        FreeMibTable(table);
        return counters;
    }

    Result<std::vector<NetInterface>> interfaces() override {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        ULONG size = 16 * 1024;
        std::vector<unsigned char> buffer;
        ULONG status = ERROR_BUFFER_OVERFLOW;
        for (int attempt = 0; attempt < 4 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
            buffer.resize(size);
            status = GetAdaptersAddresses(
                AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST, nullptr,
                reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
        }
        std::vector<NetInterface> found;
        if (status == NO_ERROR) {
            for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a != nullptr;
                 a = a->Next) {
                NetInterface i;
                i.name = to_utf8(a->FriendlyName);
                i.up = a->OperStatus == IfOperStatusUp;
                i.speed_mbps = a->TransmitLinkSpeed == ~0ull ? 0 : a->TransmitLinkSpeed / 1000000;
                for (auto* u = a->FirstUnicastAddress; u != nullptr; u = u->Next) {
                    const std::string text =
                        address_text(u->Address.lpSockaddr, u->Address.iSockaddrLength);
                    (u->Address.lpSockaddr->sa_family == AF_INET ? i.ipv4 : i.ipv6).push_back(text);
                }
                for (ULONG b = 0; b < a->PhysicalAddressLength; ++b) {
                    char part[4];
                    std::snprintf(part, sizeof part, b == 0 ? "%02X" : "-%02X",
                                  a->PhysicalAddress[b]);
                    i.mac += part;
                }
                found.push_back(std::move(i));
            }
        }
        WSACleanup();
        if (status != NO_ERROR)
            return sys_error(status);
        return found;
    }

    Result<int> socket_count() override {
        int count = 0;
        for (const ULONG family : {AF_INET, AF_INET6}) {
            auto tcp = table_rows([family](void* table, DWORD* size) {
                return GetExtendedTcpTable(table, size, FALSE, family, TCP_TABLE_OWNER_PID_ALL, 0);
            });
            auto udp = table_rows([family](void* table, DWORD* size) {
                return GetExtendedUdpTable(table, size, FALSE, family, UDP_TABLE_OWNER_PID, 0);
            });
            if (!tcp)
                return tcp.error();
            if (!udp)
                return udp.error();
            count += *tcp + *udp;
        }
        return count;
    }

    Result<double> boot_time() override {
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        // FILETIME counts 100 ns steps since 1601; the Unix epoch is 11644473600 s later.
        const double now_unix = static_cast<double>(filetime_ticks(now)) / 1e7 - 11644473600.0;
        return now_unix - static_cast<double>(GetTickCount64()) / 1000.0;
    }

    std::vector<SensorGroup> temperatures() override { return {}; }

private:
    std::mutex mutex_;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> previous_;  // busy, total
};

}  // namespace

std::unique_ptr<Metrics> make_metrics() {
    return std::make_unique<Win32Metrics>();
}

}  // namespace pellucor::platform::win32
