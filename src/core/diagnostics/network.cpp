/*
 * Gathers adapter, traffic, ping, name lookup and public address results, and joins some of them
 * into one JSON report. Nothing is kept between calls: get_network_snapshot hands its counters
 * back, and the caller passes them in again to get rates. Failed interface or counter readings
 * throw MetricsError, whereas ping, lookup and public address failures come back as ordinary
 * results with a message to show.
 */
#include "core/diagnostics/network.h"

#include <algorithm>
#include <cstdlib>
#include <regex>

#include "core/diagnostics/system.h"
#include "core/text.h"
#include "core/tweaks/optimize.h"

namespace pellucor {

using json = nlohmann::ordered_json;

std::vector<AdapterInfo> get_adapters(platform::Platform& platform) {
    std::vector<AdapterInfo> adapters;
    for (const platform::NetInterface& i : metric(platform.metrics().interfaces())) {
        if (i.name.find("Loopback") != std::string::npos)
            continue;
        AdapterInfo a;
        a.name = i.name;
        // An unknown link state counts as down.
        a.is_up = i.up.value_or(false);
        // With several IPv4 addresses the last one is shown; with none the dash from AdapterInfo
        // stays.
        if (!i.ipv4.empty())
            a.ipv4 = i.ipv4.back();
        for (const std::string& v6 : i.ipv6) {
            // Link-local addresses (fe80) are passed over; of the others the last one wins.
            if (!v6.starts_with("fe80"))
                a.ipv6 = v6;
        }
        if (!i.mac.empty())
            a.mac = i.mac;
        if (i.speed_mbps > 0)
            a.speed_mbps = std::to_string(i.speed_mbps) + " Mbps";
        adapters.push_back(std::move(a));
    }
    std::stable_sort(adapters.begin(), adapters.end(), [](const auto& x, const auto& y) {
        // false sorts before true, so negating is_up puts the connected adapters first, by name
        // within each group.
        return std::make_tuple(!x.is_up, x.name) < std::make_tuple(!y.is_up, y.name);
    });
    return adapters;
}

std::pair<NetworkSnapshot, NetCounterTriple> get_network_snapshot(
    platform::Platform& platform, const std::optional<NetCounterTriple>& prev) {
    const platform::NetCounters counters = metric(platform.metrics().net_counters());
    const double now = unix_now();
    NetworkSnapshot s;
    // Without a previous triple both rates stay 0.0, and the returned triple serves as the
    // starting point for the next call.
    if (prev) {
        const auto& [sent, recv, then] = *prev;
        const double elapsed = now - then;
        // unix_now() reads the system clock, which can be set back; the rates then stay 0.0
        // instead of turning negative or dividing by zero.
        if (elapsed > 0) {
            auto rate = [&](std::uint64_t current, std::uint64_t before) {
                // The comparison must come before the unsigned subtraction, which would wrap to a
                // huge number after a counter reset. 3145728 bytes more in 2 s give 1.5.
                return current < before
                           ? 0.0
                           : round_to(static_cast<double>(current - before) / elapsed / 1048576.0,
                                      2);
            };
            s.bytes_sent_mb_s = rate(counters.bytes_sent, sent);
            s.bytes_recv_mb_s = rate(counters.bytes_recv, recv);
        }
    }
    s.packets_sent = counters.packets_sent;
    s.packets_recv = counters.packets_recv;
    const auto sockets = platform.metrics().socket_count();
    // -1 tells an unreadable socket count from a real count of zero.
    s.active_connections = sockets ? *sockets : -1;
    return {s, {counters.bytes_sent, counters.bytes_recv, now}};
}

std::optional<double> parse_ping_latency(const std::string& output) {
    static const std::regex average("(?:平均|Average)\\s*=\\s*(\\d+)ms", std::regex::icase);
    static const std::regex time("time[=<](\\d+)ms", std::regex::icase);
    std::smatch match;
    // The average is tried first because one output can hold both forms: "time=3ms" followed by
    // "Average = 12ms" yields 12. The second pattern also accepts "time<1ms", which yields 1.
    if (std::regex_search(output, match, average) || std::regex_search(output, match, time))
        return std::strtod(match[1].str().c_str(), nullptr);  // never throws, even for 400 digits
    return std::nullopt;
}

PingResult ping_host(platform::Platform& platform, const std::string& host, int timeout_sec) {
    const std::string target = text::trimmed(host);
    // ping would take a target with a leading dash as an option, so it is refused along with a
    // blank one.
    if (target.empty() || target.starts_with("-"))
        return {"", false, std::nullopt, "请输入主机地址"};
    // One echo request; -w takes milliseconds, so 3 seconds become "3000".
    auto ran = run_command_text(
        platform, {"ping", "-n", "1", "-w", std::to_string(timeout_sec * 1000), target});
    // An error here means the command gave no result at all; a ping that ran without success is
    // told by its exit code below.
    if (!ran)
        return {target, false, std::nullopt, format_win_error(ran.error())};
    if (ran->exit_code != 0)
        return {target, false, std::nullopt, "无法连通"};
    // Success rests on the exit code alone, so latency_ms can be empty here when the text matches
    // neither pattern.
    return {target, true, parse_ping_latency(ran->out + "\n" + ran->err), "连通"};
}

ActionResult dns_lookup(platform::Platform& platform, const std::string& host) {
    const std::string name = text::trimmed(host);
    if (name.empty())
        return {false, "请输入域名"};
    auto found = platform.http().resolve(name);
    if (!found)
        return {false, "解析失败: " + found.error().text};
    std::vector<std::string> addresses = *found;
    // unique() removes only neighbouring duplicates, hence the sort before it; it also makes the
    // order of the answer stable.
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    return {true, text::joined(addresses, ", ")};
}

ActionResult get_public_ip(platform::Platform& platform, const PublicAddressServices& services,
                           double timeout) {
    std::string last_error = "未知错误";
    // Fractions of a second survive down to the millisecond: 2.5 becomes 2500. Both requests get
    // this same wait.
    const auto wait = std::chrono::milliseconds(static_cast<long long>(timeout * 1000));
    // The second service is asked only when the first fails, answers outside 200 to 299 or sends a
    // blank body. A blank body leaves last_error as it was, so the message returned at the end
    // comes from the latest request error or bad status, if there was one.
    for (const std::string& url : {services.first + "?format=text", services.second + "/ip"}) {
        // An address is a line of text; anything much longer is not an answer.
        auto got = platform.http().get(url, {}, wait, 4096);
        if (!got) {
            last_error = got.error().text;
            continue;
        }
        if (got->status < 200 || got->status >= 300) {
            last_error = "HTTP " + std::to_string(got->status);
            continue;
        }
        const std::string body = text::trimmed(got->body);
        if (!body.empty())
            return {true, body};
    }
    return {false, last_error};
}

json to_json(const AdapterInfo& a) {
    return {{"name", a.name}, {"is_up", a.is_up}, {"ipv4", a.ipv4},
            {"ipv6", a.ipv6}, {"mac", a.mac},     {"speed_mbps", a.speed_mbps}};
}

// A missing latency is written as null, so the key is present in the result either way.
json to_json(const PingResult& r) {
    return {{"host", r.host},
            {"success", r.success},
            {"latency_ms", r.latency_ms ? json(*r.latency_ms) : json(nullptr)},
            {"message", r.message}};
}

json build_network_report(platform::Platform& platform, const PublicAddressServices& services) {
    json adapters = json::array();
    for (const AdapterInfo& a : get_adapters(platform))
        adapters.push_back(to_json(a));
    // There is no earlier reading to pass here, so both transfer rates in the report are 0.0; the
    // packet counts are the counters' own totals.
    const NetworkSnapshot s = get_network_snapshot(platform).first;
    // The message goes into "public_ip" whether or not the request succeeded, so that field holds
    // either the address or the error text.
    const ActionResult address = get_public_ip(platform, services);
    return {{"adapters", adapters},
            {"snapshot",
             {{"bytes_sent_mb_s", s.bytes_sent_mb_s},
              {"bytes_recv_mb_s", s.bytes_recv_mb_s},
              {"packets_sent", s.packets_sent},
              {"packets_recv", s.packets_recv},
              {"active_connections", s.active_connections}}},
            {"public_ip", address.message},
            {"generated_at", local_time_text(platform, wall_now(platform), 'T')}};
}

}  // namespace pellucor
