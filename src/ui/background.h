// Work that must not hold up the window: the feature bridge bound to a machine, and a small
// runner that does one job on a thread of its own and hands its value back on the UI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/bridge/features_api.h"
#include "core/shell/settings.h"
#include "platform/platform.h"

namespace pellucor::ui {

// One feature-bridge call: operation name and named arguments in, FeatureResult out. Pages take
// it as a value so a test can hand them a bridge of its own.
using BridgeCall =
    std::function<FeatureResult(const std::string& operation, const nlohmann::ordered_json& args)>;

// The real bridge on `platform` with the installation settings it reads.
BridgeCall bridge_on(platform::Platform& platform, const core::IniDocument& settings = {});

// The jobs a page has started. Each job runs `work` on a thread of its own; `done` then runs on
// the owner's thread with the value (a default-made value when `work` threw). When the owner
// goes away first, its destructor waits for the jobs still running, so no job outlives the
// machine it works on.
class BackgroundJobs {
public:
    explicit BackgroundJobs(QObject* owner) : owner_(owner) {}
    ~BackgroundJobs();
    BackgroundJobs(const BackgroundJobs&) = delete;
    BackgroundJobs& operator=(const BackgroundJobs&) = delete;

    template <class T>
    QThread* start(std::function<T()> work, std::function<void(T)> done) {
        auto value = std::make_shared<std::optional<T>>();
        QThread* thread = QThread::create([work = std::move(work), value] {
            try {
                *value = work();
            } catch (...) {
                value->reset();
            }
        });
        QObject::connect(thread, &QThread::finished, owner_,
                         [thread, value, done = std::move(done)] {
                             thread->deleteLater();
                             done(value->has_value() ? std::move(**value) : T{});
                         });
        remember(thread);
        thread->start();
        return thread;
    }

    // True while a job started through this runner is still running.
    bool any_running() const;

private:
    void remember(QThread* thread);

    QObject* owner_;
    std::vector<QPointer<QThread>> threads_;
};

// A bridge call as a job: `done` receives the call's FeatureResult (null when it threw).
QThread* start_bridge_call(BackgroundJobs& jobs, const BridgeCall& bridge, std::string operation,
                           nlohmann::ordered_json args, std::function<void(FeatureResult)> done);

// What a memory trim reports to the user: its first message line, else its error, else "完成".
QString memory_clean_message(const FeatureResult& result);

// One piece of work on a thread of its own, its result handed to `done` on `receiver`'s
// thread; dropped when the receiver is gone by then.
template <class Result>
void run_in_background(QObject* receiver, std::function<Result()> work,
                       std::function<void(const Result&)> done) {
    auto result = std::make_shared<std::optional<Result>>();
    QThread* thread = QThread::create([result, work = std::move(work)] { *result = work(); });
    QObject::connect(thread, &QThread::finished, receiver, [result, done = std::move(done)] {
        if (*result)
            done(**result);
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

}  // namespace pellucor::ui
