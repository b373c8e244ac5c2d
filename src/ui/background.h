// The feature bridge bound to a machine, and its calls as jobs that do not hold up the window.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "core/action_result.h"
#include "core/bridge/features_api.h"
#include "core/shell/settings.h"
#include "platform/platform.h"
#include "ui/jobs.h"

namespace pellucor::ui {

// One feature-bridge call: operation name and named arguments in, FeatureResult out. Pages take
// it as a value so a test can hand them a bridge of its own.
using BridgeCall =
    std::function<FeatureResult(const std::string& operation, const nlohmann::ordered_json& args)>;

// The real bridge on `platform` with the installation settings it reads.
BridgeCall bridge_on(platform::Platform& platform, const core::IniDocument& settings = {});

// A bridge call as a job for `owner`: `done` receives the call's FeatureResult; a call that
// throws or runs past `time_limit` (zero: none) arrives as {"ok": false, "error": ...}.
JobHandle start_bridge_call(QObject* owner, const BridgeCall& bridge, std::string operation,
                            nlohmann::ordered_json args, std::function<void(FeatureResult)> done,
                            std::chrono::milliseconds time_limit = {});

// The FeatureResult that carries `error` the way the bridge reports its own failures.
FeatureResult error_result(const QString& error);
// The ActionResult that carries a job's error.
ActionResult action_failure(const QString& error);

// What a memory trim reports to the user: its first message line, else its error, else "完成".
QString memory_clean_message(const FeatureResult& result);

}  // namespace pellucor::ui
