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
// A small sandbox PC for the fuzz targets that change a machine.
inline std::unique_ptr<sandbox::SandboxPlatform> small_machine() {
    return sandbox::SandboxPlatform::from_profile(
        nlohmann::ordered_json::parse(R"({"language": "zh-CN"})"), {});
}

// Every change copies the sandbox's journal, which grows with each one, so a machine that
// lived for a whole fuzzing run would make each input slower than the last: machines are
// renewed after this many inputs.
inline constexpr int kInputsPerMachine = 200;

// True on the first call and then every kInputsPerMachine calls.
inline bool time_for_a_new_machine() {
    static int inputs = 0;
    return inputs++ % kInputsPerMachine == 0;
}

class EchoPlatform final : public platform::Platform {
public:
    EchoPlatform() : inner_(small_machine()) {}
    void renew() { inner_ = small_machine(); }

    EchoCommands echo;
    EchoHttp web;

    platform::Registry& registry() override { return inner_->registry(); }
    platform::Commands& commands() override { return echo; }
    platform::Shell& shell() override { return inner_->shell(); }
    platform::Processes& processes() override { return inner_->processes(); }
    platform::Metrics& metrics() override { return inner_->metrics(); }
    platform::Probe& probe() override { return inner_->probe(); }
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
    if (time_for_a_new_machine())
        machine.renew();
    machine.echo.output = as_text(data, size);
    machine.web.body = machine.echo.output;
    return machine;
}

}  // namespace pellucor::fuzz
