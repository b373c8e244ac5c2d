// The feature bridge's settings operations: the preferences catalogue listed with every live
// state and applied by id, and the same two forms for the game catalogue (used by the CLI).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "core/bridge/features_api.h"
#include "core/settings/preferences_optimize.h"

namespace pellucor {

// {"ok": true, "items": [...]}: one map per setting in catalogue order.
nlohmann::ordered_json prefs_list(const preferences::Preferences& prefs);
nlohmann::ordered_json game_list(platform::Platform& platform);

// {"ok", "message"} of the apply, or {"ok": false, "error"} for an unknown id or a dropdown
// without an index. `enabled` and `index` are JSON values (null when not given).
nlohmann::ordered_json prefs_apply(const preferences::Preferences& prefs, const std::string& id,
                                   const nlohmann::ordered_json& enabled,
                                   const nlohmann::ordered_json& index);
nlohmann::ordered_json game_apply(platform::Platform& platform, const std::string& id,
                                  bool enabled);

nlohmann::ordered_json api_prefs_list(FeatureCall& c);
nlohmann::ordered_json api_prefs_apply(FeatureCall& c);

}  // namespace pellucor
