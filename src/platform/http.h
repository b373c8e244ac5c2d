// The network client for the few requests the program makes: HTTP downloads (power-plan file,
// hosts block list, public address) and name lookups (network diagnostics).
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/result.h"

namespace pellucor::platform {

struct HttpResponse {
    int status = 0;
    std::string body;  // the bytes as received
};

// Windows error numbers of the network client (WinHTTP and Winsock), shared by every backend.
namespace net_error {
inline constexpr int timeout = 12002;            // ERROR_WINHTTP_TIMEOUT
inline constexpr int bad_url = 12005;            // ERROR_WINHTTP_INVALID_URL
inline constexpr int unknown_scheme = 12006;     // ERROR_WINHTTP_UNRECOGNIZED_SCHEME
inline constexpr int name_not_resolved = 12007;  // ERROR_WINHTTP_NAME_NOT_RESOLVED
inline constexpr int cannot_connect = 12029;     // ERROR_WINHTTP_CANNOT_CONNECT
inline constexpr int connection_error = 12030;   // ERROR_WINHTTP_CONNECTION_ERROR
inline constexpr int host_not_found = 11001;     // WSAHOST_NOT_FOUND
inline constexpr int redirect_failed = 12156;    // ERROR_WINHTTP_REDIRECT_FAILED
inline constexpr int too_large = 223;            // ERROR_FILE_TOO_LARGE
}  // namespace net_error

// The most a response body may hold unless the caller asks for less.
inline constexpr std::size_t kDefaultMaxBodyBytes = 16u << 20;

class Http {
public:
    virtual ~Http() = default;
    // Only http:// and https:// addresses. Redirects are followed, but never from https to
    // http (error 12156). A body longer than `max_bytes` stops the transfer (error 223). The
    // time-out holds for the whole request, which is closed when it runs out (error 12002).
    // A transport failure is an error whose text says what went wrong; any HTTP status,
    // including 4xx and 5xx, is a response.
    virtual Result<HttpResponse> get(const std::string& url,
                                     const std::map<std::string, std::string>& headers,
                                     std::chrono::milliseconds timeout,
                                     std::size_t max_bytes = kDefaultMaxBodyBytes) = 0;

    // The addresses the system resolver gives for `host`, every family, as text ("1.2.3.4",
    // "2001:db8::1"), each once, in the resolver's order.
    virtual Result<std::vector<std::string>> resolve(const std::string& host) = 0;
};

}  // namespace pellucor::platform
