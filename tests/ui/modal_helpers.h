// Acting on a modal dialog from a test: the dialog's own event loop runs while the test waits
// in exec(), so the action is queued to run once the dialog is the active modal widget.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace pellucor::testing {

// Runs `action` on the first modal widget of type T that shows within five seconds.
template <class T>
void when_modal(std::function<void(T*)> action) {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [action, clock, poll] {
        if (auto* widget = qobject_cast<T*>(QApplication::activeModalWidget())) {
            action(widget);
            *poll = nullptr;  // break the self-reference
            return;
        }
        if (clock->elapsed() < 5000)
            QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
}

}  // namespace pellucor::testing
