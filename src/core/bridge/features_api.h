// The feature bridge: the one road by which the power, cleanup, security and home pages reach
// the engine. `call` runs an operation by name on the caller's thread and turns whatever it
// returns, or any failure, into a FeatureResult.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/diagnostics/network.h"
#include "core/power/power_optimize.h"
#include "core/shell/settings.h"
#include "platform/platform.h"

namespace pellucor {

using FeatureResult = nlohmann::ordered_json;

// Prepares the lookup of the operations; they are part of the program, so it only answers its
// flag map {"assistant": true, "bios": false}.
FeatureResult ensure_paths();

using Hook = std::function<FeatureResult()>;

// The installation settings the operations read.
struct BridgeSettings {
    PowerPlanSources power_plan;
    PublicAddressServices public_address;
    std::string ping_target{core::DEFAULT_PING_TARGET};
};

// The bridge's settings as the installation settings file gives them.
BridgeSettings bridge_settings(const core::IniDocument& settings);

// What an operation works with: the machine, the caller's hook, the named arguments and the
// installation settings.
struct FeatureCall {
    platform::Platform& platform;
    Hook hook;
    const nlohmann::ordered_json& args;  // an object: name -> value
    const BridgeSettings& settings;
};

// An operation returns any JSON value; `call` converts it.
using Operation = nlohmann::ordered_json (*)(FeatureCall&);

struct OperationRow {
    const char* name;
    Operation run;
};

// The twenty-two operations, in the bridge's order.
const std::vector<OperationRow>& FEATURE_OPERATIONS();

// Runs `operation` with `args` (an object of named arguments) and converts its result: a
// failure gives {"ok": false, "error": text}; a map is returned unchanged; a sequence of two
// or more gives {"ok", "message"}; a boolean gives "完成" or "失败"; anything else
// {"ok": true, "data": it}. An unknown operation is a failure.
FeatureResult call(platform::Platform& platform, const std::string& operation,
                   const nlohmann::ordered_json& args, Hook hook = ensure_paths,
                   const BridgeSettings& settings = {});

// Exposed for the bridge's tests: the conversion of an operation's raw result.
FeatureResult convert_result(const nlohmann::ordered_json& raw);

}  // namespace pellucor
