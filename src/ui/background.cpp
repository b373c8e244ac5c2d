#include "ui/background.h"

#include <algorithm>

namespace pellucor::ui {

BridgeCall bridge_on(platform::Platform& platform, const core::IniDocument& settings) {
    return [&platform, bridge_settings = pellucor::bridge_settings(settings)](
               const std::string& operation, const nlohmann::ordered_json& args) {
        return pellucor::call(platform, operation, args, ensure_paths, bridge_settings);
    };
}

BackgroundJobs::~BackgroundJobs() {
    for (const QPointer<QThread>& thread : threads_) {
        if (!thread)
            continue;
        thread->wait();
        delete thread.data();
    }
}

bool BackgroundJobs::any_running() const {
    return std::any_of(threads_.begin(), threads_.end(), [](const QPointer<QThread>& thread) {
        return thread && !thread->isFinished();
    });
}

void BackgroundJobs::remember(QThread* thread) {
    std::erase_if(threads_, [](const QPointer<QThread>& t) { return t.isNull(); });
    threads_.emplace_back(thread);
}

QThread* start_bridge_call(BackgroundJobs& jobs, const BridgeCall& bridge, std::string operation,
                           nlohmann::ordered_json args, std::function<void(FeatureResult)> done) {
    return jobs.start<FeatureResult>([bridge, operation = std::move(operation),
                                      args = std::move(args)] { return bridge(operation, args); },
                                     std::move(done));
}

QString memory_clean_message(const FeatureResult& result) {
    if (result.is_object()) {
        const auto messages = result.find("messages");
        if (messages != result.end() && messages->is_array() && !messages->empty()) {
            const nlohmann::ordered_json& first = messages->front();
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
