// The 设置 page: the preferences catalogue in the settings panel, compact, with its two
// dropdowns. Explorer restarts go through the restarter the program holds.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <memory>

#include "core/tweaks/shell_refresh.h"
#include "platform/platform.h"
#include "ui/pages/customize_panel.h"
#include "ui/pages/journal_dialog.h"

namespace pellucor::preferences {
class Preferences;
}

namespace pellucor::ui {

class PreferencesPanel : public CustomizePanel {
    Q_OBJECT
public:
    PreferencesPanel(platform::Platform& platform, ExplorerRestarter& restarter,
                     QWidget* parent = nullptr);

    // "变更记录…" opens the change journal's dialog.
    QPushButton* journal_button() const { return journal_button_; }
    ChangeJournalDialog* journal_dialog() const { return journal_dialog_; }

signals:
    // An undo or a re-apply from 变更记录 has changed the machine: pages that show its state
    // read it again (this page does so itself).
    void machine_changed_by_journal();

private:
    PreferencesPanel(std::shared_ptr<const preferences::Preferences> prefs, QWidget* parent);
    void add_journal_button(platform::Platform& platform);

    QPushButton* journal_button_ = nullptr;
    QPointer<ChangeJournalDialog> journal_dialog_;
};

}  // namespace pellucor::ui
