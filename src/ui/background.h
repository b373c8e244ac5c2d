// Running slow engine work off the UI thread: the work runs on a thread of its own and its
// result comes back to `receiver` through the event loop, so the window keeps painting. When
// the receiver is gone by then, the result is dropped.
#pragma once

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>

namespace pellucor::ui {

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
