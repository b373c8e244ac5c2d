// The sandbox's HTTP client, lent by the host.
#pragma once

#include "platform/host/host_http.h"
#include "platform/http.h"

namespace pellucor::sandbox {

// The simulated PC reaches the real network: requests and look-ups go through the host.
class SandboxHttp final : public platform::Http {
public:
    platform::Result<platform::HttpResponse> get(
        const std::string& url, const std::map<std::string, std::string>& headers,
        std::chrono::milliseconds timeout,
        std::size_t max_bytes = platform::kDefaultMaxBodyBytes) override {
        return host_.get(url, headers, timeout, max_bytes);
    }
    platform::Result<std::vector<std::string>> resolve(const std::string& host) override {
        return host_.resolve(host);
    }

private:
    host::HostHttp host_;
};

}  // namespace pellucor::sandbox
