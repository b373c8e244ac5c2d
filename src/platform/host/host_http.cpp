#include "platform/host/host_http.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <string>

namespace pellucor::host {

using platform::HttpResponse;
using platform::Result;
using platform::SysError;
namespace net_error = platform::net_error;

namespace {

// libcurl wants its global set-up once per process, before any other thread uses it.
void init_curl_once() {
    static const bool ready = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)ready;
}

int error_number(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return net_error::timeout;
        case CURLE_URL_MALFORMAT:
            return net_error::bad_url;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return net_error::unknown_scheme;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return net_error::name_not_resolved;
        case CURLE_COULDNT_CONNECT:
            return net_error::cannot_connect;
        default:
            return net_error::connection_error;
    }
}

// The body as it arrives; the transfer stops at the first bytes past the limit.
struct Body {
    std::string bytes;
    std::size_t max_bytes = 0;
    bool too_large = false;
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* sink) {
    auto* body = static_cast<Body*>(sink);
    if (size * count > body->max_bytes - body->bytes.size()) {
        body->too_large = true;
        return 0;
    }
    body->bytes.append(data, size * count);
    return size * count;
}

bool is_secure(const std::string& url) {
    return url.size() >= 6 && (url[4] == 's' || url[4] == 'S') && url[5] == ':';
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool is_web_address(const std::string& url) {
    std::string scheme = url.substr(0, url.find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return url.find("://") == scheme.size() && (scheme == "http" || scheme == "https");
}

}  // namespace

Result<HttpResponse> HostHttp::get(const std::string& url,
                                   const std::map<std::string, std::string>& headers,
                                   std::chrono::milliseconds timeout, std::size_t max_bytes) {
    if (!is_web_address(url))
        return SysError{net_error::unknown_scheme, "只支持 http:// 与 https:// 地址: " + url};
    init_curl_once();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return SysError{net_error::connection_error, "无法初始化 HTTP 客户端"};
    std::unique_ptr<curl_slist, SlistDeleter> header_list;
    for (const auto& [name, value] : headers) {
        curl_slist* grown = curl_slist_append(header_list.get(), (name + ": " + value).c_str());
        (void)header_list.release();
        header_list.reset(grown);
    }
    Body body{{}, max_bytes, false};
    char detail[CURL_ERROR_SIZE] = {};
    CURL* h = curl.get();
    const bool secure = is_secure(url);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // What came over https never continues in the clear.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long>(timeout.count(), 1)));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
    const CURLcode code = curl_easy_perform(h);
    if (body.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        return SysError{net_error::too_large,
                        "响应超过 " + std::to_string(max_bytes) + " 字节，已停止下载"};
    }
    if (code == CURLE_UNSUPPORTED_PROTOCOL && secure)
        return SysError{net_error::redirect_failed, "拒绝从 https 重定向到 http"};
    if (code != CURLE_OK) {
        std::string text = detail[0] != '\0' ? detail : curl_easy_strerror(code);
        return SysError{error_number(code), text};
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return HttpResponse{static_cast<int>(status), std::move(body.bytes)};
}

Result<std::vector<std::string>> HostHttp::resolve(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int failed = getaddrinfo(host.c_str(), nullptr, &hints, &found); failed != 0)
        return SysError{net_error::host_not_found, gai_strerror(failed)};
    std::vector<std::string> addresses;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* raw =
            a->ai_family == AF_INET
                ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr)
                : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr);
        if ((a->ai_family == AF_INET || a->ai_family == AF_INET6) &&
            inet_ntop(a->ai_family, raw, text, sizeof text) != nullptr &&
            std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
            addresses.emplace_back(text);
        }
    }
    freeaddrinfo(found);
    return addresses;
}

}  // namespace pellucor::host
