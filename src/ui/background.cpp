/*
 * Turns feature-bridge calls into background jobs and their outcomes into values a page can show.
 * A job's exception or time-out passes through error_result(), so a page handles one FeatureResult
 * shape in one callback.
 */
#include "ui/background.h"

namespace pellucor::ui {

BridgeCall bridge_on(platform::Platform& platform, const core::IniDocument& settings) {
    // The platform is held by reference and must outlive every copy of this callable. The bridge
    // settings are worked out once here, not at each call.
    return [&platform, bridge_settings = pellucor::bridge_settings(settings)](
               const std::string& operation, const nlohmann::ordered_json& args) {
        return pellucor::call(platform, operation, args, ensure_paths, bridge_settings);
    };
}

JobHandle start_bridge_call(QObject* owner, const BridgeCall& bridge, std::string operation,
                            nlohmann::ordered_json args, std::function<void(FeatureResult)> done,
                            std::chrono::milliseconds time_limit) {
    // The work owns copies of the bridge, operation and arguments, because it runs on another
    // thread after this function has returned.
    return start_job_with_fallback<FeatureResult>(
        owner,
        [bridge, operation = std::move(operation), args = std::move(args)] {
            return bridge(operation, args);
        },
        std::move(done), error_result, time_limit);
}

FeatureResult error_result(const QString& error) {
    return {{"ok", false}, {"error", error.toStdString()}};
}

ActionResult action_failure(const QString& error) {
    return {false, error.toStdString()};
}

QString memory_clean_message(const FeatureResult& result) {
    if (result.is_object()) {
        const auto messages = result.find("messages");
        if (messages != result.end() && messages->is_array() && !messages->empty()) {
            const nlohmann::ordered_json& first = messages->front();
            // A first entry that is not a string is shown as its JSON text, so 5 appears as "5".
            return QString::fromStdString(first.is_string() ? first.get<std::string>()
                                                            : first.dump());
        }
        const auto error = result.find("error");
        if (error != result.end() && error->is_string() && !error->get<std::string>().empty())
            return QString::fromStdString(error->get<std::string>());
    }
    return QStringLiteral("完成");
}

}  // namespace pellucor::ui
