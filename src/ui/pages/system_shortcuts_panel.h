// The "系统快捷" page: the Windows tool shortcuts as cards in their sections, each opened with
// one click.
#pragma once

#include <QMap>
#include <QPushButton>
#include <QWidget>

#include "core/action_result.h"
#include "platform/platform.h"

namespace pellucor::ui {

class SystemShortcutsPanel : public QWidget {
    Q_OBJECT
public:
    explicit SystemShortcutsPanel(platform::Platform& platform, QWidget* parent = nullptr);

    // The "打开" button of the card with that shortcut id, or nullptr.
    QPushButton* open_button(const QString& shortcut_id) const {
        return open_buttons_.value(shortcut_id);
    }
    // Opens the shortcut on a worker; its button stays disabled until the launch reports.
    void open_shortcut(const QString& shortcut_id);

signals:
    // The launcher's message after every click.
    void status_message(const QString& text);
    // The launch of `shortcut_id` has reported (after any warning box was closed).
    void launch_finished(const QString& shortcut_id, bool ok);

private:
    void report(const QString& shortcut_id, const ActionResult& result);

    platform::Platform& platform_;
    QMap<QString, QPushButton*> open_buttons_;
};

}  // namespace pellucor::ui
