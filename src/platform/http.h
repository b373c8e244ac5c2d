// An HTTP client for the few downloads the program makes (power-plan file, hosts block list,
// public address).
#pragma once

#include <chrono>
#include <map>
#include <string>

#include "platform/result.h"

namespace pellucor::platform {

struct HttpResponse {
    int status = 0;
    std::string body;
};

class Http {
public:
    virtual ~Http() = default;
    // A transport failure or time-out is an error whose text says what went wrong; any HTTP
    // status, including 4xx and 5xx, is a response.
    virtual Result<HttpResponse> get(const std::string& url,
                                     const std::map<std::string, std::string>& headers,
                                     std::chrono::milliseconds timeout) = 0;
};

}  // namespace pellucor::platform
