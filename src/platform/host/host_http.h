// The host's network client: HTTP through libcurl and the host's name resolver. The sandbox
// lends it, so downloads and look-ups are real even on a simulated PC.
#pragma once

#include "platform/http.h"

namespace pellucor::host {

class HostHttp final : public platform::Http {
public:
    platform::Result<platform::HttpResponse> get(
        const std::string& url, const std::map<std::string, std::string>& headers,
        std::chrono::milliseconds timeout,
        std::size_t max_bytes = platform::kDefaultMaxBodyBytes) override;
    platform::Result<std::vector<std::string>> resolve(const std::string& host) override;
};

}  // namespace pellucor::host
