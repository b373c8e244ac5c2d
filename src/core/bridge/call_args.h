// What every group of bridge operations shares: the refusal answer and the confirm=true check
// of the operations that change the machine.
#pragma once

#include <string>

#include "core/bridge/features_api.h"

namespace pellucor {

inline constexpr const char* kNeedConfirm = "需要 confirm=true";

inline nlohmann::ordered_json refusal(const std::string& error) {
    return {{"ok", false}, {"error", error}};
}

inline bool confirmed(const FeatureCall& c) {
    const auto it = c.args.find("confirm");
    return it != c.args.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace pellucor
