// HTTP through WinHTTP and name lookups through Winsock.
#include <windows.h>
#include <winhttp.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cwctype>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/win32/facilities.h"
#include "platform/win32/win32_support.h"

namespace pellucor::platform::win32 {

namespace {

// WinHTTP keeps its message texts in its own module, not in the system's table.
SysError winhttp_error(DWORD code) {
    SysError error = sys_error(code);
    if (!error.text.empty())
        return error;
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
            FORMAT_MESSAGE_IGNORE_INSERTS,
        GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer != nullptr ? buffer : L"", length);
    LocalFree(buffer);
    const std::size_t end = text.find_last_not_of(L" \t\r\n");
    text.erase(end == std::wstring::npos ? 0 : end + 1);
    error.text = text.empty() ? "WinHTTP 错误 " + std::to_string(code) : to_utf8(text);
    return error;
}

SysError last_winhttp_error() {
    return winhttp_error(GetLastError());
}

// Reads the body, stopping at the first bytes past `max_bytes`.
Result<std::string> read_body(HINTERNET request, std::size_t max_bytes) {
    std::string body;
    for (;;) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request, &available))
            return last_winhttp_error();
        if (available == 0)
            return body;
        if (available > max_bytes - body.size()) {
            return SysError{net_error::too_large,
                            "响应超过 " + std::to_string(max_bytes) + " 字节，已停止下载"};
        }
        const std::size_t at = body.size();
        body.resize(at + available);
        DWORD read = 0;
        if (!WinHttpReadData(request, body.data() + at, available, &read))
            return last_winhttp_error();
        body.resize(at + read);
    }
}

// One request's handles, shared by the worker that performs it and the caller that waits for
// it. When time runs out the caller closes the handles, which cancels whatever WinHTTP call
// the worker is in, so nothing keeps downloading after the caller has given up.
struct Transfer {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Result<HttpResponse>> result;
    bool abandoned = false;
    std::vector<HINTERNET> handles;  // session, connection, request, in the order opened

    // Keeps a new handle open for the worker; false (and closed) once the caller has gone.
    bool adopt(HINTERNET handle) {
        std::lock_guard lock(mutex);
        if (abandoned) {
            WinHttpCloseHandle(handle);
            return false;
        }
        handles.push_back(handle);
        return true;
    }
    // Closes every handle still open, the request first.
    void close_all() {
        for (auto it = handles.rbegin(); it != handles.rend(); ++it)
            WinHttpCloseHandle(*it);
        handles.clear();
    }
};

class WinHttp final : public Http {
public:
    Result<HttpResponse> get(const std::string& url,
                             const std::map<std::string, std::string>& headers,
                             std::chrono::milliseconds timeout, std::size_t max_bytes) override {
        const std::wstring wide_url = to_wide(url);
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof parts;
        parts.dwHostNameLength = static_cast<DWORD>(-1);
        parts.dwUrlPathLength = static_cast<DWORD>(-1);
        parts.dwExtraInfoLength = static_cast<DWORD>(-1);
        if (!WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts))
            return last_winhttp_error();
        if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
            return winhttp_error(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
        const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
        path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        if (path.empty())
            path = L"/";

        const int ms = static_cast<int>(std::clamp<long long>(timeout.count(), 1, INT_MAX));
        auto transfer = std::make_shared<Transfer>();
        std::thread([transfer, host, port = parts.nPort,
                     secure = parts.nScheme == INTERNET_SCHEME_HTTPS, path, headers, ms,
                     max_bytes] {
            Result<HttpResponse> result =
                perform(*transfer, host, port, secure, path, headers, ms, max_bytes);
            std::lock_guard lock(transfer->mutex);
            transfer->close_all();
            transfer->result.emplace(std::move(result));
            transfer->done.notify_all();
        }).detach();
        std::unique_lock lock(transfer->mutex);
        if (!transfer->done.wait_for(lock, timeout, [&] { return transfer->result.has_value(); })) {
            transfer->abandoned = true;
            transfer->close_all();
            return winhttp_error(ERROR_WINHTTP_TIMEOUT);
        }
        return std::move(*transfer->result);
    }

private:
    static Result<HttpResponse> perform(Transfer& transfer, const std::wstring& host,
                                        INTERNET_PORT port, bool secure, const std::wstring& path,
                                        const std::map<std::string, std::string>& headers, int ms,
                                        std::size_t max_bytes) {
        const HINTERNET session = WinHttpOpen(L"Pellucor", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                              WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
        if (session == nullptr)
            return last_winhttp_error();
        if (!transfer.adopt(session))
            return winhttp_error(ERROR_WINHTTP_TIMEOUT);
        WinHttpSetTimeouts(session, ms, ms, ms, ms);
        // What came over https never continues in the clear.
        DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
        WinHttpSetOption(session, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
        const HINTERNET connection = WinHttpConnect(session, host.c_str(), port, 0);
        if (connection == nullptr)
            return last_winhttp_error();
        if (!transfer.adopt(connection))
            return winhttp_error(ERROR_WINHTTP_TIMEOUT);
        const DWORD flags = secure ? WINHTTP_FLAG_SECURE : 0;
        const HINTERNET request =
            WinHttpOpenRequest(connection, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                               WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
        if (request == nullptr)
            return last_winhttp_error();
        if (!transfer.adopt(request))
            return winhttp_error(ERROR_WINHTTP_TIMEOUT);
        std::wstring header_text;
        for (const auto& [name, value] : headers)
            header_text += to_wide(name + ": " + value + "\r\n");
        if (!WinHttpSendRequest(
                request, header_text.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : header_text.c_str(),
                header_text.empty() ? 0 : static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0,
                0) ||
            !WinHttpReceiveResponse(request, nullptr)) {
            return last_winhttp_error();
        }
        DWORD status = 0;
        DWORD size = sizeof status;
        if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                                 WINHTTP_NO_HEADER_INDEX)) {
            return last_winhttp_error();
        }
        // A redirect the policy would not follow (https to http) ends here as a failure.
        if (secure && status >= 300 && status < 400 && redirects_to_plain_http(request))
            return SysError{net_error::redirect_failed, "拒绝从 https 重定向到 http"};
        auto body = read_body(request, max_bytes);
        if (!body)
            return body.error();
        return HttpResponse{static_cast<int>(status), std::move(*body)};
    }

    static bool redirects_to_plain_http(HINTERNET request) {
        wchar_t location[2048] = {};
        DWORD size = sizeof location;
        if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                                 location, &size, WINHTTP_NO_HEADER_INDEX)) {
            return false;
        }
        std::wstring scheme(location, std::min<std::size_t>(5, size / sizeof(wchar_t)));
        for (wchar_t& c : scheme)
            c = static_cast<wchar_t>(towlower(c));
        return scheme == L"http:";
    }

public:
    Result<std::vector<std::string>> resolve(const std::string& host) override {
        WSADATA data;
        if (const int failed = WSAStartup(MAKEWORD(2, 2), &data); failed != 0)
            return sys_error(static_cast<DWORD>(failed));
        ADDRINFOW hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        ADDRINFOW* found = nullptr;
        if (GetAddrInfoW(to_wide(host).c_str(), nullptr, &hints, &found) != 0) {
            const SysError error = sys_error(static_cast<DWORD>(WSAGetLastError()));
            WSACleanup();
            return error;
        }
        std::vector<std::string> addresses;
        for (const ADDRINFOW* a = found; a != nullptr; a = a->ai_next) {
            wchar_t text[INET6_ADDRSTRLEN] = {};
            DWORD length = INET6_ADDRSTRLEN;
            if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) ||
                WSAAddressToStringW(a->ai_addr, static_cast<DWORD>(a->ai_addrlen), nullptr, text,
                                    &length) != 0) {
                continue;
            }
            const std::string address = to_utf8(text);
            if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
                addresses.push_back(address);
        }
        FreeAddrInfoW(found);
        WSACleanup();
        return addresses;
    }
};

}  // namespace

std::unique_ptr<Http> make_http() {
    return std::make_unique<WinHttp>();
}

}  // namespace pellucor::platform::win32
