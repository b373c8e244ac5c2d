// The host's HTTP client loads libcurl on the first request: a library that cannot be loaded
// is an error of that request, in Chinese and naming the library, and nothing is sent.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/host/host_http.h"
#include "support/loopback_http_server.h"

namespace pellucor::host {
namespace {

using namespace std::chrono_literals;
using pellucor::testing::LoopbackHttpServer;

constexpr const char* kMissingLibrary = "libpellucor-no-such-curl.so.4";

TEST(HostHttpLoading, a_missing_library_fails_the_request_with_a_chinese_text) {
    LoopbackHttpServer server({{"/plan.pow", {200, "plan", {}}}});
    HostHttp http(kMissingLibrary);

    const auto got = http.get(server.url("/plan.pow"), {}, 2s);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().code, platform::net_error::connection_error);
    EXPECT_NE(got.error().text.find("无法加载 HTTP 库"), std::string::npos) << got.error().text;
    EXPECT_NE(got.error().text.find(kMissingLibrary), std::string::npos) << got.error().text;
    EXPECT_TRUE(server.requests().empty());

    // Asked again, it fails the same way rather than using a half-loaded library.
    const auto again = http.get(server.url("/plan.pow"), {}, 2s);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text, got.error().text);
}

TEST(HostHttpLoading, the_default_library_is_loaded_once_and_serves_requests) {
    const auto first = load_curl(kCurlLibrary);
    ASSERT_TRUE(first) << first.error().text;
    const auto second = load_curl(kCurlLibrary);
    ASSERT_TRUE(second);
    EXPECT_EQ(*first, *second);

    LoopbackHttpServer server({{"/plan.pow", {200, "plan", {}}}});
    const auto got = HostHttp().get(server.url("/plan.pow"), {}, 5s);
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, "plan");
}

TEST(HostHttpLoading, a_library_without_the_functions_is_refused) {
    // libm loads fine but has none of libcurl's functions.
    const auto got = HostHttp("libm.so.6").get("http://127.0.0.1:9/", {}, 1s);
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().text.find("缺少所需的函数"), std::string::npos) << got.error().text;
}

}  // namespace
}  // namespace pellucor::host
