// Small network checks: adapters with their addresses, traffic and connection counts, a
// one-shot ping, a name lookup, the public address and a report joining them.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/action_result.h"
#include "core/shell/settings.h"
#include "platform/platform.h"

namespace pellucor {

struct AdapterInfo {
    std::string name;
    bool is_up = false;
    std::string ipv4 = "—";
    std::string ipv6 = "—";
    std::string mac = "—";
    std::string speed_mbps = "—";
};

struct NetworkSnapshot {
    double bytes_sent_mb_s = 0.0;
    double bytes_recv_mb_s = 0.0;
    std::uint64_t packets_sent = 0;
    std::uint64_t packets_recv = 0;
    int active_connections = -1;
};

// Bytes sent, bytes received and the time in seconds of one reading.
using NetCounterTriple = std::tuple<std::uint64_t, std::uint64_t, double>;

struct PingResult {
    std::string host;
    bool success = false;
    std::optional<double> latency_ms;
    std::string message;
};

// The two public services that answer with the caller's address as plain text: the first is
// asked with "?format=text", the second at "/ip".
struct PublicAddressServices {
    std::string first{core::DEFAULT_PUBLIC_IP_SERVICE_1};
    std::string second{core::DEFAULT_PUBLIC_IP_SERVICE_2};
};

std::vector<AdapterInfo> get_adapters(platform::Platform& platform);
std::pair<NetworkSnapshot, NetCounterTriple> get_network_snapshot(
    platform::Platform& platform, const std::optional<NetCounterTriple>& prev = std::nullopt);
PingResult ping_host(platform::Platform& platform, const std::string& host, int timeout_sec = 3);
// The latency in a ping's output ("平均 = 8ms", "Average = 12ms", else "time=3ms").
std::optional<double> parse_ping_latency(const std::string& output);
ActionResult dns_lookup(platform::Platform& platform, const std::string& host);
ActionResult get_public_ip(platform::Platform& platform, const PublicAddressServices& services,
                           double timeout = 5.0);
nlohmann::ordered_json build_network_report(platform::Platform& platform,
                                            const PublicAddressServices& services);

nlohmann::ordered_json to_json(const AdapterInfo& adapter);
nlohmann::ordered_json to_json(const PingResult& result);

}  // namespace pellucor
