// Shared pieces of the fuzz targets: the input as text, and a simulated PC on which every
// console program prints the fuzzer's input, so the engine's readers of tool output meet
// whatever a broken or hostile tool could print.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/commands.h"
#include "platform/http.h"
#include "platform/platform.h"
#include "platform/sandbox/sandbox_platform.h"

namespace pellucor::fuzz {

inline std::string as_text(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Answers every command with exit 0 and `output` on standard output.
class EchoCommands final : public platform::Commands {
public:
    std::string output;
    platform::Result<platform::CommandOutput> run(const std::vector<std::string>&,
                                                  const platform::RunOptions&) override {
        return platform::CommandOutput{0, output, {}};
    }
    platform::Status spawn(const std::vector<std::string>&) override {
        return platform::ok_status();
    }
};

// Answers every request with status 200 and `body`.
class EchoHttp final : public platform::Http {
public:
    std::string body;
    platform::Result<platform::HttpResponse> get(const std::string&,
                                                 const std::map<std::string, std::string>&,
                                                 std::chrono::milliseconds,
                                                 std::size_t max_bytes) override {
        if (body.size() > max_bytes)
            return platform::SysError{platform::net_error::too_large, "too large"};
        platform::HttpResponse response;
        response.status = 200;
        response.body = body;
        return response;
    }
    platform::Result<std::vector<std::string>> resolve(const std::string&) override {
        return std::vector<std::string>{};
    }
};

// A small sandbox PC whose command runner is `EchoCommands` and whose web is `EchoHttp`.
class EchoPlatform final : public platform::Platform {
public:
    EchoPlatform()
        : inner_(sandbox::SandboxPlatform::from_profile(
              nlohmann::ordered_json::parse(R"({"language": "zh-CN"})"), {})) {}

    EchoCommands echo;
    EchoHttp web;

    platform::Registry& registry() override { return inner_->registry(); }
    platform::Commands& commands() override { return echo; }
    platform::Shell& shell() override { return inner_->shell(); }
    platform::Processes& processes() override { return inner_->processes(); }
    platform::Metrics& metrics() override { return inner_->metrics(); }
    platform::Http& http() override { return web; }
    platform::Environment& environment() override { return inner_->environment(); }
    platform::Files& files() override { return inner_->files(); }
    platform::Clock& clock() override { return inner_->clock(); }

private:
    std::unique_ptr<sandbox::SandboxPlatform> inner_;
};

// One machine for the whole fuzzing run: building a sandbox per input would measure the
// sandbox, not the reader.
inline EchoPlatform& echo_platform(const std::uint8_t* data, std::size_t size) {
    static EchoPlatform machine;
    machine.echo.output = as_text(data, size);
    machine.web.body = machine.echo.output;
    return machine;
}

}  // namespace pellucor::fuzz
