// The power page's quick-switch entries, in their fixed order.
#pragma once

#include <string>
#include <vector>

namespace pellucor {

struct QuickPlan {
    std::string title;
    std::string key;
    std::string hint;
};

const std::vector<QuickPlan>& POWER_QUICK_PLANS();

}  // namespace pellucor
