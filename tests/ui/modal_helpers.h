// Acting on a modal dialog from a test: the dialog's own event loop runs while the test waits
// in exec(), so the action is queued to run once the dialog is the active modal widget.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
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

// Notes whether a widget of type T has been painted yet, from its construction on.
template <class T>
class PaintSpy : public QObject {
public:
    PaintSpy() { qApp->installEventFilter(this); }
    bool painted() const { return painted_; }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && qobject_cast<T*>(watched))
            painted_ = true;
        return false;
    }

private:
    bool painted_ = false;
};

}  // namespace pellucor::testing
