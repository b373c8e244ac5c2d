// Network diagnostics on a simulated PC: ping in Chinese and English, adapters, the public
// address with its fallback (served from loopback), and the bridge's network operations.
#include "core/diagnostics/network.h"

#include <gtest/gtest.h>

#include "core/bridge/features_api.h"
#include "support/loopback_http_server.h"
#include "support/sandbox_fixture.h"

namespace pellucor {
namespace {

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using testing::make_sandbox;

// The sandbox prints ping's output in the profile's language, so the average has to be found under
// two different labels and, for Chinese, after decoding GBK. The blanks around the address must be
// gone before ping runs and from the host that is reported.
TEST(Ping, reads_the_average_in_chinese_gbk_and_english_output) {
    for (const char* language : {"zh-CN", "en-US"}) {
        auto pc = make_sandbox(
            json({{"language", language}, {"ping", {{"223.5.5.5", 8}}}}).dump().c_str());
        const PingResult r = ping_host(*pc, " 223.5.5.5 ");
        EXPECT_TRUE(r.success) << language;
        EXPECT_EQ(r.host, "223.5.5.5");
        EXPECT_EQ(r.message, "连通");
        EXPECT_EQ(r.latency_ms, 8.0) << language;
    }
    // The average is taken although the minimum and maximum come first in the line and have the
    // same form.
    EXPECT_EQ(parse_ping_latency("Minimum = 11ms, Maximum = 13ms, Average = 12ms"), 12.0);
    // Without a summary line the time of a single reply is used, and "<1ms" counts as 1, not 0.
    EXPECT_EQ(parse_ping_latency("Reply from 1.1.1.1: bytes=32 time<1ms TTL=64"), 1.0);
    // The Chinese label of a single reply is not read, so this text gives no latency at all.
    EXPECT_EQ(parse_ping_latency("来自 1.1.1.1 的回复: 时间=3ms"), std::nullopt);
    // An absurd figure from a misbehaving tool is a number, not an exception.
    EXPECT_TRUE(parse_ping_latency("time=" + std::string(400, '9') + "ms").has_value());
}

TEST(Ping, blank_or_option_hosts_run_nothing_and_silence_is_no_connection) {
    auto pc = make_sandbox();
    // "-t" would reach ping as an option, not as an address, so a leading dash is treated like a
    // blank host. The rejected text is not echoed either: the host comes back empty.
    for (const char* host : {"   ", "-t"}) {
        const PingResult r = ping_host(*pc, host);
        EXPECT_EQ(r.message, "请输入主机地址");
        EXPECT_EQ(r.host, "");
    }
    // The journal records the commands the sandbox ran, so an empty one proves the refusal came
    // before ping was started.
    EXPECT_TRUE(pc->journal().empty());
    // The profile lists no answer for this address, which is how the sandbox plays a host that
    // stays silent.
    const PingResult silent = ping_host(*pc, "10.255.0.1");
    EXPECT_FALSE(silent.success);
    EXPECT_EQ(silent.message, "无法连通");
    EXPECT_EQ(silent.latency_ms, std::nullopt);
    // One echo request with a wait of 3000 ms, and no second attempt after silence.
    EXPECT_EQ(testing::runs_starting_with(*pc, "ping -n 1 -w 3000 10.255.0.1"), 1);
}

TEST(Adapters, skip_loopback_keep_the_last_address_and_put_live_ones_first) {
    auto pc = make_sandbox(R"({"metrics": {"interfaces": [
        {"name": "Loopback Pseudo-Interface 1", "up": true, "ipv4": ["127.0.0.1"]},
        {"name": "WLAN", "up": false, "ipv4": ["192.168.1.30"], "ipv6": ["fe80::1"]},
        {"name": "以太网", "up": true, "ipv4": ["10.0.0.5", "192.168.1.20"],
         "ipv6": ["2001:db8::5", "fe80::2"], "mac": "00-1A-2B-3C-4D-5E", "speed_mbps": 1000},
        {"name": "Bluetooth", "ipv4": []}
    ]}})");
    // Bluetooth has no "up" field and still sorts before WLAN, which is marked down: an adapter of
    // unknown state counts as live. It also keeps its place with no address, showing a dash.
    const auto adapters = get_adapters(*pc);
    ASSERT_EQ(adapters.size(), 3u);
    // Of two IPv4 addresses the last one wins. For IPv6 the last one is fe80::2, but link-local
    // addresses are skipped first, which leaves 2001:db8::5.
    EXPECT_EQ(to_json(adapters[0]), json({{"name", "以太网"},
                                          {"is_up", true},
                                          {"ipv4", "192.168.1.20"},
                                          {"ipv6", "2001:db8::5"},
                                          {"mac", "00-1A-2B-3C-4D-5E"},
                                          {"speed_mbps", "1000 Mbps"}}));
    EXPECT_EQ(adapters[1].name, "Bluetooth");
    EXPECT_EQ(adapters[1].ipv4, "—");
    EXPECT_EQ(adapters[2].name, "WLAN");
    EXPECT_EQ(adapters[2].ipv6, "—") << "a link-local address does not count";
}

TEST(PublicAddress, falls_back_to_the_second_service_and_reports_the_last_error) {
    // The first service holds its answer for 2 s against a time-out of 0.3 s, so the second one is
    // asked. Each service has its own path, and the blank and line break around the second answer
    // are trimmed.
    testing::LoopbackHttpServer first({{"/?format=text", {200, "", 2s}}});
    testing::LoopbackHttpServer second({{"/ip", {200, " 203.0.113.7\n", {}}}});
    auto pc = make_sandbox();
    const PublicAddressServices services{first.url(""), second.url("")};
    EXPECT_EQ(get_public_ip(*pc, services, 0.3), (ActionResult{true, "203.0.113.7"}));

    // A server without routes answers 404 to both requests. With no service left to ask, the error
    // text takes the place of the address in the result.
    testing::LoopbackHttpServer down({});
    const ActionResult failed = get_public_ip(*pc, {down.url(""), down.url("")}, 1.0);
    EXPECT_EQ(failed, (ActionResult{false, "HTTP 404"}));
}

TEST(NetworkBridge, a_host_of_only_blanks_is_refused_without_running_ping) {
    auto pc = make_sandbox(R"({"ping": {"223.5.5.5": 5}})");
    // Blanks are not the same as an empty host: an empty one is replaced by the default target, as
    // the next test shows, while blanks are refused. The ping answer in the profile would make a
    // mistaken fallback succeed, so it would be noticed here.
    const json pinged = call(*pc, "api_ping", {{"host", "   "}});
    EXPECT_EQ(pinged["result"]["success"], false);
    EXPECT_EQ(pinged["result"]["message"], "请输入主机地址");
    EXPECT_TRUE(pc->journal().empty()) << pc->journal().dump();
}

TEST(NetworkBridge, ping_uses_the_default_target_and_the_report_holds_every_part) {
    testing::LoopbackHttpServer service({{"/?format=text", {200, "198.51.100.2", {}}}});
    auto pc = make_sandbox(R"({"ping": {"223.5.5.5": 5}, "metrics": {
        "net_counters": {"bytes_sent": 10, "bytes_recv": 20, "packets_sent": 3, "packets_recv": 4},
        "socket_count": 42, "interfaces": []}})");
    BridgeSettings settings;
    // Both services point at the loopback server, so the report and the lookup below need no
    // outside network.
    settings.public_address = {service.url(""), service.url("")};
    const json pinged = call(*pc, "api_ping", {{"host", ""}}, ensure_paths, settings);
    EXPECT_EQ(
        pinged["result"],
        json({{"host", "223.5.5.5"}, {"success", true}, {"latency_ms", 5.0}, {"message", "连通"}}));

    const json report = call(*pc, "api_network_report", json::object(), ensure_paths, settings);
    EXPECT_EQ(report["report"]["public_ip"], "198.51.100.2");
    // The two byte fields are rates, and the sandbox's counters do not move between readings, so
    // they are 0.0 although the totals are 10 and 20. The packet fields are the totals themselves.
    EXPECT_EQ(report["report"]["snapshot"], json({{"bytes_sent_mb_s", 0.0},
                                                  {"bytes_recv_mb_s", 0.0},
                                                  {"packets_sent", 3},
                                                  {"packets_recv", 4},
                                                  {"active_connections", 42}}));
    // Nineteen characters is the length of "YYYY-MM-DD HH:MM:SS"; the profile sets no clock, so
    // the time itself is not compared.
    EXPECT_EQ(report["report"]["generated_at"].get<std::string>().size(), 19u);

    // "localhost" resolves on the machine itself. The answer carries the public address as well as
    // the resolved one.
    const json looked_up =
        call(*pc, "api_dns_lookup", {{"host", "localhost"}}, ensure_paths, settings);
    EXPECT_EQ(looked_up["ok"], true);
    EXPECT_NE(looked_up["message"].get<std::string>().find("127.0.0.1"), std::string::npos);
    EXPECT_EQ(looked_up["public_ip"], "198.51.100.2");
    EXPECT_EQ(call(*pc, "api_dns_lookup", {{"host", " "}})["message"], "请输入域名");
}

}  // namespace
}  // namespace pellucor
