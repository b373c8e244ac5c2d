// The optimization run: the chosen tweaks in one fixed order, every outcome passed on the
// moment it is known and gathered into an OptimizeResult. The run never stops early and never
// asks anything.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/power/power_optimize.h"
#include "core/tweaks/optimize.h"
#include "core/tweaks/risk_guard.h"
#include "core/tweaks/tweak_catalogue.h"

namespace pellucor {

// What the steps need beside the machine.
struct OptimizeContext {
    TweakContext& tweak;
    PowerPlanSources power_plan;
};

struct OptimizeStep {
    std::string_view flag;
    std::string_view operation;  // the tweak's function name
    ActionResult (*run)(OptimizeContext&);
};

// The steps in run order.
extern const std::array<OptimizeStep, 69> OPTIMIZE_STEPS;

// Runner flags beside the step table.
inline constexpr std::string_view kFlagCheckStartup = "check_startup";
inline constexpr std::string_view kFlagCheckVisual = "check_visual";
inline constexpr std::string_view kFlagForegroundCpu = "foreground_cpu";
inline constexpr std::string_view kNothingSelectedText = "请至少勾选一项优化。";

// True for every name `run_optimizations` understands as a flag.
bool is_runner_flag(std::string_view flag);

// Runs the steps whose flags are set. With `foreground_cpu`, the Win32 priority step (the
// value's low 32 bits, 38 by default) runs third, after the DNS step; the start-up and visual
// hints come last.
OptimizeResult run_optimizations(OptimizeContext& ctx, const OptionMap& flags,
                                 std::optional<std::int64_t> win32_priority_value = std::nullopt,
                                 const ProgressCallback& on_progress = {});

}  // namespace pellucor
