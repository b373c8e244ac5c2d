// The feature bridge's diagnostics operations: the shortcut catalogue and its launcher, and
// the event log query.
#pragma once

#include "core/bridge/features_api.h"

namespace pellucor {

nlohmann::ordered_json api_shortcuts_list(FeatureCall& c);
nlohmann::ordered_json api_shortcut_open(FeatureCall& c);
nlohmann::ordered_json api_system_logs(FeatureCall& c);

}  // namespace pellucor
