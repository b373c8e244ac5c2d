// Running one piece of engine work off the UI thread: the work runs on a thread of its own and
// its result comes back to the page's thread through the thread's queued `finished` signal.
#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>
#include <functional>
#include <memory>

namespace pellucor::ui {

// Starts `work` on a new thread and calls `done` with its result on `context`'s thread. The
// thread deletes itself after reporting; the caller keeps the pointer to wait for it when it is
// destroyed first.
template <class T>
QPointer<QThread> run_on_worker(QObject* context, std::function<T()> work,
                                std::function<void(T)> done) {
    auto result = std::make_shared<T>();
    QThread* thread = QThread::create([work = std::move(work), result] { *result = work(); });
    QObject::connect(thread, &QThread::finished, context,
                     [result, done = std::move(done)] { done(std::move(*result)); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return thread;
}

// For a page's destructor: lets a still running worker end before the page's data goes.
inline void wait_for(const QPointer<QThread>& thread) {
    if (thread)
        thread->wait();
}

}  // namespace pellucor::ui
