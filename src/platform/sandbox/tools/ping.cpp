// ping and nvidia-smi as the simulated PC answers them: round trips come from the profile's
// "ping" section (host -> milliseconds, null for no answer), the adapter name from
// "nvidia_smi".
#include <string>

#include "platform/sandbox/tools/tools.h"

namespace pellucor::sandbox {

using json = nlohmann::ordered_json;

namespace {

// None stands for a missing section, an unlisted host and a host whose value is not an integer,
// such as null. The caller answers all three with a timeout.
std::optional<int> round_trip(const MachineState& m, const std::string& host) {
    if (!m.extras.contains("ping"))
        return std::nullopt;
    for (const auto& [name, ms] : m.extras["ping"].items()) {
        if (same_name(name, host) && ms.is_number_integer())
            return ms.get<int>();
    }
    return std::nullopt;
}

// The text describes a single packet, so one time serves as reply time, minimum, maximum and
// average: 23 prints "23ms" in all four places.
std::string replied(ToolContext& ctx, const std::string& host, int ms) {
    const std::string t = std::to_string(ms) + "ms";
    if (ctx.chinese()) {
        return "\n正在 Ping " + host + " 具有 32 字节的数据:\n来自 " + host +
               " 的回复: 字节=32 时间=" + t + " TTL=116\n\n" + host +
               " 的 Ping 统计信息:\n    数据包: 已发送 = 1，已接收 = 1，丢失 = 0 (0% 丢失)，\n"
               "往返行程的估计时间(以毫秒为单位):\n    最短 = " +
               t + "，最长 = " + t + "，平均 = " + t + "\n";
    }
    return "\nPinging " + host + " with 32 bytes of data:\nReply from " + host +
           ": bytes=32 time=" + t + " TTL=116\n\nPing statistics for " + host +
           ":\n    Packets: Sent = 1, Received = 1, Lost = 0 (0% loss),\n"
           "Approximate round trip times in milli-seconds:\n    Minimum = " +
           t + ", Maximum = " + t + ", Average = " + t + "\n";
}

std::string timed_out(ToolContext& ctx, const std::string& host) {
    if (ctx.chinese()) {
        return "\n正在 Ping " + host + " 具有 32 字节的数据:\n请求超时。\n\n" + host +
               " 的 Ping 统计信息:\n    数据包: 已发送 = 1，已接收 = 0，丢失 = 1 (100% 丢失)，\n";
    }
    return "\nPinging " + host +
           " with 32 bytes of data:\nRequest timed out.\n\nPing statistics for " + host +
           ":\n    Packets: Sent = 1, Received = 0, Lost = 1 (100% loss),\n";
}

}  // namespace

// ping [-n COUNT] [-w MS] HOST
ToolOutput run_ping(ToolContext& ctx, const std::vector<std::string>& args) {
    // The last argument that is not an option with its value becomes the host.
    std::string host;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The values of -n and -w are skipped so that they are not taken for the host; "-n 4
        // gateway" pings "gateway" and still reports one packet. An -n or -w at the very end has
        // no value, becomes the host itself and is turned away below for its leading "-".
        if ((same_name(args[i], "-n") || same_name(args[i], "-w")) && i + 1 < args.size())
            ++i;
        else
            host = args[i];
    }
    if (host.empty() || host.starts_with("-")) {
        return {1, ctx.say("IP 地址必须指定。\n", "IP address must be specified.\n"), {}};
    }
    // The exit code follows the answer: 0 with a reply, 1 after a timeout.
    if (const auto ms = round_trip(ctx.machine, host))
        return {0, replied(ctx, host, *ms), {}};
    return {1, timed_out(ctx, host), {}};
}

// Only these two arguments in this order are answered; the comparison is exact, with regard to
// case.
ToolOutput run_nvidia_smi(ToolContext& ctx, const std::vector<std::string>& args) {
    const bool name_query =
        args.size() == 2 && args[0] == "--query-gpu=name" && args[1] == "--format=csv,noheader";
    if (!name_query) {
        return {1,
                {},
                ctx.say("沙盒只模拟 nvidia-smi 的名称查询。\n",
                        "The sandbox only simulates the nvidia-smi name query.\n")};
    }
    // The profile's entry must be a string, as get<std::string>() throws on any other JSON kind.
    return {0, ctx.machine.extras.value("nvidia_smi", json("")).get<std::string>() + "\n", {}};
}

}  // namespace pellucor::sandbox
