/*
 * Offers the catalogue's four plans as shortcuts in an order of their own; each middle value must
 * equal a catalogue key for get_power_plan_info to find it.
 */
#include "core/power/quick_actions.h"

#include "core/power/power_optimize.h"

namespace pellucor {

const std::vector<QuickPlan>& POWER_QUICK_PLANS() {
    static const std::vector<QuickPlan> plans = {
        {POWER_PLAN_NAME, "high_perf", "系统内置高性能 · 命名为工作室品牌 · 快速切换"},
        {VARNO_OC_PLAN_INTEL, "varno_intel", "Intel 专用 · 激进 Boost · 关闭核心休眠"},
        {VARNO_OC_PLAN_AMD, "varno_amd", "AMD 专用 · 高 P-State · 低延迟场景"},
        {std::string(POWER_PLAN_NAME) + " 高性能", "varno", "游戏与低延迟 · 综合性能调优"},
    };
    return plans;
}

}  // namespace pellucor
