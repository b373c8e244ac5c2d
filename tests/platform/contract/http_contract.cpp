// The network client: GET against a loopback server, statuses as responses, failures as errors
// with a text, and name lookups.
#include <algorithm>
#include <chrono>
#include <set>

#include "contract_test.h"
#include "support/loopback_http_server.h"

namespace pellucor::contract {
namespace {

using namespace std::chrono_literals;
using HttpContract = ContractTest;
using testing::LoopbackAnswer;
using testing::LoopbackHttpServer;

TEST_F(HttpContract, get_returns_status_and_body_bytes_and_sends_the_headers) {
    // The body holds a NUL and a byte above 0x7f. A client that handled it as C text would cut it
    // after "regf", so the comparison below covers binary downloads.
    const std::string hive("regf\0\x01\xff tail", 11);
    LoopbackHttpServer server({{"/plan.pow", {200, hive, {}}}, {"/gone", {404, "nope", {}}}});

    auto got = pc().http().get(server.url("/plan.pow"), {{"X-Pellucor", "contract"}}, 5s);
    ASSERT_TRUE(succeeded(got));
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, hive);
    // Exactly one request may arrive, so a hidden retry or a probe before the GET would fail here.
    // It also guards requests()[0].
    ASSERT_EQ(server.requests().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a "begins with"
    // test. The blank after the path rules out a longer path.
    EXPECT_EQ(server.requests()[0].rfind("GET /plan.pow ", 0), 0u) << server.requests()[0];
    EXPECT_NE(server.requests()[0].find("X-Pellucor: contract"), std::string::npos);

    auto missing = pc().http().get(server.url("/gone"), {}, 5s);
    ASSERT_TRUE(succeeded(missing)) << "an HTTP error status is still a response";
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->body, "nope");
}

TEST_F(HttpContract, transport_failures_and_time_outs_are_errors_with_a_text) {
    // The answer is held back for 3 s while the client may wait 300 ms. The 2500 ms bound lies
    // between them: a client that sat out the answer fails, and a slow machine still has about 2 s
    // to spare.
    LoopbackHttpServer server({{"/slow", {200, "late", 3s}}});
    const auto started = std::chrono::steady_clock::now();
    auto slow = pc().http().get(server.url("/slow"), {}, 300ms);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);
    ASSERT_FALSE(slow);
    EXPECT_FALSE(slow.error().text.empty());

    // Nothing listens on this port, so the connection itself fails and no status exists to report.
    const std::string closed =
        "http://127.0.0.1:" + std::to_string(testing::closed_loopback_port()) + "/";
    auto refused = pc().http().get(closed, {}, 2s);
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().text.empty());

    // An unsupported scheme comes back as an error result like the others, not as an exception.
    auto other_scheme = pc().http().get("ftp://127.0.0.1/file", {}, 1s);
    ASSERT_FALSE(other_scheme);
    EXPECT_FALSE(other_scheme.error().text.empty());
}

TEST_F(HttpContract, a_body_past_the_limit_stops_the_transfer_with_error_223) {
    LoopbackHttpServer server(
        {{"/big", {200, std::string(300000, 'b'), {}}}, {"/small", {200, "fits", {}}}});
    // The last argument is the limit in bytes: 300000 against 1000 must fail, not return a
    // shortened body.
    auto big = pc().http().get(server.url("/big"), {}, 5s, 1000);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().code, platform::net_error::too_large);
    EXPECT_FALSE(big.error().text.empty());
    // The limit is inclusive: a body of 4 bytes passes with a limit of 4.
    auto small = pc().http().get(server.url("/small"), {}, 5s, 4);
    ASSERT_TRUE(succeeded(small));
    EXPECT_EQ(small->body, "fits");
}

TEST_F(HttpContract, resolving_localhost_gives_a_loopback_address) {
    auto found = pc().http().resolve("localhost");
    ASSERT_TRUE(succeeded(found));
    // Either address family will do, as machines differ in what localhost gives first. An empty
    // list fails too, since any_of is false for it.
    EXPECT_TRUE(std::any_of(found->begin(), found->end(), [](const std::string& a) {
        return a == "127.0.0.1" || a == "::1";
    })) << ::testing::PrintToString(*found);
    // A set drops repeats, so equal sizes mean that no address is listed twice. System lookups can
    // return the same address once per socket type.
    EXPECT_EQ(std::set<std::string>(found->begin(), found->end()).size(), found->size());
}

}  // namespace
}  // namespace pellucor::contract
