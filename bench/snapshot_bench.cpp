// How long the dashboard's live readings take on the sandbox lending the host's figures: a
// live snapshot and an overview never wait for a sampling interval.
#include <benchmark/benchmark.h>

#include "core/diagnostics/hardware.h"
#include "core/diagnostics/system_info.h"
#include "platform/sandbox/sandbox_platform.h"

namespace {

std::unique_ptr<pellucor::sandbox::SandboxPlatform> machine() {
    return pellucor::sandbox::SandboxPlatform::from_profile(nlohmann::ordered_json::parse(R"({
        "registry": {"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion": {
            "ProductName": {"type": "REG_SZ", "data": "Windows 10 Pro"},
            "DisplayVersion": {"type": "REG_SZ", "data": "23H2"},
            "CurrentBuild": {"type": "REG_SZ", "data": "22631"}}}
    })"));
}

void read_snapshot(benchmark::State& state) {
    auto pc = machine();
    pellucor::LiveSnapshot live(*pc);
    for (auto _ : state)
        benchmark::DoNotOptimize(live.read_snapshot());
}
BENCHMARK(read_snapshot)->Unit(benchmark::kMicrosecond);

void get_overview(benchmark::State& state) {
    auto pc = machine();
    for (auto _ : state)
        benchmark::DoNotOptimize(pellucor::get_overview(*pc, state.range(0) != 0));
}
BENCHMARK(get_overview)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
