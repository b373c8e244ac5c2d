/*
 * Downloads over HTTP with a libcurl loaded at run time, and resolves host names through the
 * system resolver. A download first checks the address, then obtains the shared function table,
 * then sets up a handle of its own, so requests share no state but that table. The body is
 * collected by a callback that enforces the size limit, and every failed transfer ends as an error
 * number with a readable text. Name resolution does not touch libcurl, so it works without the
 * library.
 */
#include "platform/host/host_http.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <dlfcn.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

namespace pellucor::host {

using platform::HttpResponse;
using platform::Result;
using platform::SysError;
namespace net_error = platform::net_error;

// The functions of libcurl this client calls, looked up in the library once it is loaded.
struct CurlApi {
    CURLcode (*global_init)(long flags) = nullptr;
    CURL* (*easy_init)() = nullptr;
    void (*easy_cleanup)(CURL* handle) = nullptr;
    // The option setter and easy_getinfo are variadic: the compiler does not check the argument
    // after the option, so callers must pass exactly the type libcurl expects for it.
    CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...) = nullptr;
    CURLcode (*easy_perform)(CURL* handle) = nullptr;
    CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...) = nullptr;
    const char* (*easy_strerror)(CURLcode code) = nullptr;
    curl_slist* (*slist_append)(curl_slist* list, const char* text) = nullptr;
    void (*slist_free_all)(curl_slist* list) = nullptr;
};

namespace {

// Function is deduced from the table's member, so the looked-up address is cast to that member's
// signature. The cast checks nothing; the declarations in CurlApi must match the library's.
template <typename Function>
bool look_up(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

}  // namespace

// libcurl and the libraries it brings (TLS, Kerberos, LDAP, SSH, ...) take megabytes of memory
// and most runs never download anything: the library is loaded on the first request, and its
// global set-up done then, once per process, before any other thread uses it.
Result<const CurlApi*> load_curl(const std::string& library_name) {
    // The lock is held through loading and global set-up, so threads making their first request
    // together wait for one load instead of starting several. Failures are not stored, so a later
    // request tries again.
    static std::mutex guard;
    // Entries are never erased and each table is a separate heap object, so a returned pointer
    // stays valid while the map grows.
    static std::map<std::string, std::unique_ptr<CurlApi>> loaded;
    const std::lock_guard lock(guard);
    if (const auto found = loaded.find(library_name); found != loaded.end())
        return found->second.get();
    // RTLD_NOW makes an unresolvable dependency fail here, where it becomes an error result, and
    // not at some later call. RTLD_LOCAL keeps the library's symbols out of the lookups of others.
    void* library = dlopen(library_name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        return SysError{net_error::connection_error,
                        "无法加载 HTTP 库 " + library_name +
                            "（请安装 libcurl）: " + (reason != nullptr ? reason : "")};
    }
    auto api = std::make_unique<CurlApi>();
    // The chain stops at the first name that is missing; a partly filled table is discarded below
    // and never handed out.
    const bool complete = look_up(library, "curl_global_init", api->global_init) &&
                          look_up(library, "curl_easy_init", api->easy_init) &&
                          look_up(library, "curl_easy_cleanup", api->easy_cleanup) &&
                          look_up(library, "curl_easy_setopt", api->easy_setopt) &&
                          look_up(library, "curl_easy_perform", api->easy_perform) &&
                          look_up(library, "curl_easy_getinfo", api->easy_getinfo) &&
                          look_up(library, "curl_easy_strerror", api->easy_strerror) &&
                          look_up(library, "curl_slist_append", api->slist_append) &&
                          look_up(library, "curl_slist_free_all", api->slist_free_all);
    if (!complete) {
        dlclose(library);
        return SysError{net_error::connection_error,
                        "HTTP 库 " + library_name + " 缺少所需的函数，无法使用"};
    }
    if (api->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        dlclose(library);
        return SysError{net_error::connection_error, "HTTP 库 " + library_name + " 初始化失败"};
    }
    // Kept loaded for the rest of the process: libcurl's global state outlives every request.
    return loaded.emplace(library_name, std::move(api)).first->second.get();
}

namespace {

// Translates libcurl's codes into the platform's error numbers. The size limit and a refused
// redirect from https are handled in get before this is reached; codes without a case count as a
// general connection error.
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

// libcurl's write callback, called once per piece of the body. Returning fewer bytes than offered
// makes libcurl abort the transfer, and too_large tells get that the limit was the cause.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* sink) {
    auto* body = static_cast<Body*>(sink);
    // The stored size never exceeds max_bytes, so the subtraction cannot wrap. With a limit of 10
    // and 8 bytes held, 2 more fit exactly and 3 stop the transfer.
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
    const CurlApi* api;
    void operator()(CURL* handle) const { api->easy_cleanup(handle); }
};
struct SlistDeleter {
    const CurlApi* api;
    void operator()(curl_slist* list) const { api->slist_free_all(list); }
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
    const Result<const CurlApi*> loaded = load_curl(library_);
    if (!loaded)
        return loaded.error();
    // The first star unwraps the Result, the second follows the pointer to the shared table.
    const CurlApi& api = **loaded;
    std::unique_ptr<CURL, CurlDeleter> curl(api.easy_init(), CurlDeleter{&api});
    if (!curl)
        return SysError{net_error::connection_error, "无法初始化 HTTP 客户端"};
    // libcurl keeps only a pointer to this list, so it has to live until the transfer is over.
    std::unique_ptr<curl_slist, SlistDeleter> header_list(nullptr, SlistDeleter{&api});
    for (const auto& [name, value] : headers) {
        curl_slist* grown = api.slist_append(header_list.get(), (name + ": " + value).c_str());
        (void)header_list.release();
        header_list.reset(grown);
    }
    Body body{{}, max_bytes, false};
    char detail[CURL_ERROR_SIZE] = {};
    CURL* h = curl.get();
    const bool secure = is_secure(url);
    api.easy_setopt(h, CURLOPT_URL, url.c_str());
    api.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // What came over https never continues in the clear.
    api.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    // Numeric options are read as long from the variadic arguments, hence the L suffixes.
    api.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    api.easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    api.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Zero would mean no time limit to libcurl, so zero and negative timeouts become 1 ms.
    api.easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long>(timeout.count(), 1)));
    // Refuses a response whose announced length is already too big before its body is read.
    // append_body covers responses that announce no length, and a limit of 0, which switches this
    // check off.
    api.easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
    api.easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
    api.easy_setopt(h, CURLOPT_WRITEFUNCTION, append_body);
    api.easy_setopt(h, CURLOPT_WRITEDATA, &body);
    api.easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
    const CURLcode code = api.easy_perform(h);
    // Tested before the general failure: a transfer stopped by append_body ends with a write
    // error, which would otherwise be reported as a connection error.
    if (body.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        return SysError{net_error::too_large,
                        "响应超过 " + std::to_string(max_bytes) + " 字节，已停止下载"};
    }
    if (code == CURLE_UNSUPPORTED_PROTOCOL && secure)
        return SysError{net_error::redirect_failed, "拒绝从 https 重定向到 http"};
    if (code != CURLE_OK) {
        // libcurl leaves the buffer empty when it has no details; its generic text for the code is
        // used then.
        std::string text = detail[0] != '\0' ? detail : api.easy_strerror(code);
        return SysError{error_number(code), text};
    }
    // Any completed exchange is a success here, so a 404 arrives as a response with that status,
    // not as an error.
    long status = 0;
    api.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return HttpResponse{static_cast<int>(status), std::move(body.bytes)};
}

Result<std::vector<std::string>> HostHttp::resolve(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver would list each address once per type.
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
        // Only IPv4 and IPv6 entries are turned into text, and a repeated address is dropped,
        // which keeps the resolver's order of first appearance.
        if ((a->ai_family == AF_INET || a->ai_family == AF_INET6) &&
            inet_ntop(a->ai_family, raw, text, sizeof text) != nullptr &&
            std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
            addresses.emplace_back(text);
        }
    }
    // The addresses have been copied as text by now, so the resolver's list can go.
    freeaddrinfo(found);
    return addresses;
}

}  // namespace pellucor::host
