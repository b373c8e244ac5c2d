// The host's network client: HTTP through libcurl and the host's name resolver. The sandbox
// lends it, so downloads and look-ups are real even on a simulated PC. libcurl is loaded on the
// first request (the programs do not link it): a machine without it gets an error in Chinese
// from that request, and everything else works.
#pragma once

#include <string>

#include "platform/http.h"

namespace pellucor::host {

// The shared-library name of libcurl that `HostHttp` loads by default.
inline constexpr const char* kCurlLibrary = "libcurl.so.4";

struct CurlApi;

// Loads the library (once per name and process) and looks up the functions the client calls.
platform::Result<const CurlApi*> load_curl(const std::string& library_name);

class HostHttp final : public platform::Http {
public:
    explicit HostHttp(std::string library = kCurlLibrary) : library_(std::move(library)) {}

    platform::Result<platform::HttpResponse> get(
        const std::string& url, const std::map<std::string, std::string>& headers,
        std::chrono::milliseconds timeout,
        std::size_t max_bytes = platform::kDefaultMaxBodyBytes) override;
    platform::Result<std::vector<std::string>> resolve(const std::string& host) override;

private:
    std::string library_;
};

}  // namespace pellucor::host
