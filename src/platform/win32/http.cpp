// HTTP through WinHTTP and name lookups through Winsock.
#include <windows.h>
#include <winhttp.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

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

class InternetHandle {
public:
    explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    ~InternetHandle() {
        if (handle_ != nullptr)
            WinHttpCloseHandle(handle_);
    }
    HINTERNET get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HINTERNET handle_;
};

Result<std::string> read_body(HINTERNET request) {
    std::string body;
    for (;;) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request, &available))
            return last_winhttp_error();
        if (available == 0)
            return body;
        const std::size_t at = body.size();
        body.resize(at + available);
        DWORD read = 0;
        if (!WinHttpReadData(request, body.data() + at, available, &read))
            return last_winhttp_error();
        body.resize(at + read);
    }
}

// Holds the whole request to its time-out. WinHTTP's own time-outs apply to each step and not
// every WinHTTP honours the receive one, so the request runs on a worker of its own; when time
// runs out the caller gets the time-out error and the worker ends by itself later.
template <class Work>
Result<HttpResponse> within(std::chrono::milliseconds timeout, Work work) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Result<HttpResponse>> result;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, work = std::move(work)] {
        Result<HttpResponse> result = work();
        std::lock_guard lock(shared->mutex);
        shared->result.emplace(std::move(result));
        shared->done.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    if (!shared->done.wait_for(lock, timeout, [&] { return shared->result.has_value(); }))
        return winhttp_error(ERROR_WINHTTP_TIMEOUT);
    return std::move(*shared->result);
}

class WinHttp final : public Http {
public:
    Result<HttpResponse> get(const std::string& url,
                             const std::map<std::string, std::string>& headers,
                             std::chrono::milliseconds timeout) override {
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
        return within(timeout, [host, port = parts.nPort,
                                secure = parts.nScheme == INTERNET_SCHEME_HTTPS, path, headers,
                                ms] { return perform(host, port, secure, path, headers, ms); });
    }

private:
    static Result<HttpResponse> perform(const std::wstring& host, INTERNET_PORT port, bool secure,
                                        const std::wstring& path,
                                        const std::map<std::string, std::string>& headers, int ms) {
        InternetHandle session(WinHttpOpen(L"Pellucor", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                           WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
        if (!session)
            return last_winhttp_error();
        WinHttpSetTimeouts(session.get(), ms, ms, ms, ms);
        InternetHandle connection(WinHttpConnect(session.get(), host.c_str(), port, 0));
        if (!connection)
            return last_winhttp_error();
        const DWORD flags = secure ? WINHTTP_FLAG_SECURE : 0;
        InternetHandle request(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                                  WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                  flags));
        if (!request)
            return last_winhttp_error();
        std::wstring header_text;
        for (const auto& [name, value] : headers)
            header_text += to_wide(name + ": " + value + "\r\n");
        if (!WinHttpSendRequest(
                request.get(),
                header_text.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : header_text.c_str(),
                header_text.empty() ? 0 : static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0,
                0) ||
            !WinHttpReceiveResponse(request.get(), nullptr)) {
            return last_winhttp_error();
        }
        DWORD status = 0;
        DWORD size = sizeof status;
        if (!WinHttpQueryHeaders(
                request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
            return last_winhttp_error();
        }
        auto body = read_body(request.get());
        if (!body)
            return body.error();
        return HttpResponse{static_cast<int>(status), std::move(*body)};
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
