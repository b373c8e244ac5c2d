// The 设置 page: the preferences catalogue in the settings panel, compact, with its two
// dropdowns. Explorer restarts go through the restarter the program holds.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <memory>
#include <optional>

#include "core/journal/keep_task.h"
#include "core/tweaks/shell_refresh.h"
#include "platform/host_file_access.h"
#include "platform/platform.h"
#include "ui/pages/customize_panel.h"
#include "ui/pages/journal_dialog.h"

namespace pellucor::preferences {
class Preferences;
}

namespace pellucor::ui {

// What the 保持优化 switch needs from the installation: the command-line program the task starts
// (with the options that choose this machine), the file the kept selection goes to, and why
// the task may not run from here (empty when it may; it reads the disk, so a job calls it).
struct KeepTweaksSetup {
    std::string program;
    std::vector<std::string> launch;
    std::string kept_file;
    platform::HostFileAccess kept;
    std::function<std::string()> untrusted;
};

class PreferencesPanel : public CustomizePanel {
    Q_OBJECT
public:
    PreferencesPanel(platform::Platform& platform, ExplorerRestarter& restarter,
                     QWidget* parent = nullptr);

    // "变更记录…" opens the change journal's dialog.
    QPushButton* journal_button() const { return journal_button_; }
    ChangeJournalDialog* journal_dialog() const { return journal_dialog_; }

    // Adds the 保持优化 switch, which registers the task that re-applies the newest optimization
    // run's selection after Windows Update, at logon and weekly.
    void enable_keep_tweaks(KeepTweaksSetup setup);
    QCheckBox* keep_switch() const { return keep_switch_; }
    QLabel* keep_status() const { return keep_status_; }

signals:
    // An undo or a re-apply from 变更记录 has changed the machine: pages that show its state
    // read it again (this page does so itself).
    void machine_changed_by_journal();

private:
    PreferencesPanel(std::shared_ptr<const preferences::Preferences> prefs, QWidget* parent);
    void add_journal_button(platform::Platform& platform);
    void read_keep_state();
    void switch_keep(bool on);
    void show_keep_outcome(const journal::KeepOutcome& outcome, bool on);

    platform::Platform* platform_ = nullptr;
    std::optional<KeepTweaksSetup> keep_setup_;
    QCheckBox* keep_switch_ = nullptr;
    QLabel* keep_status_ = nullptr;

    QPushButton* journal_button_ = nullptr;
    QPointer<ChangeJournalDialog> journal_dialog_;
};

}  // namespace pellucor::ui
