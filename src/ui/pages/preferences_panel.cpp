/*
 * Builds the settings page from the preferences catalogue by turning it into specs, section titles
 * and a table of callbacks that the base panel drives. The public constructor adds the journal
 * side: a factory for batch applies and the button that opens the journal dialog.
 * enable_keep_tweaks adds a switch whose state is read and changed in jobs, with the answers
 * coming back to the panel's widgets. An undo or re-apply in the dialog emits
 * machine_changed_by_journal, which refreshes the rows and, once the switch exists, its state too.
 */
#include "ui/pages/preferences_panel.h"

#include <QBoxLayout>
#include <QSignalBlocker>
#include <memory>

#include "core/journal/change_journal.h"
#include "core/settings/preferences_optimize.h"
#include "ui/jobs.h"

namespace pellucor::ui {

namespace {

using preferences::Preferences;

// Specs keep the catalogue's own order; grouping under titles comes from the separate list that
// sections() returns.
QVector<SettingSpec> preference_specs(const Preferences& prefs) {
    QVector<SettingSpec> specs;
    for (const preferences::PreferenceSettingDef& setting : prefs.PREFERENCES_SETTINGS())
        specs.append(SettingSpec::from(setting));
    return specs;
}

QStringList sections() {
    QStringList titles;
    for (const std::string& title : preferences::SECTION_ORDER())
        titles.append(QString::fromStdString(title));
    return titles;
}

// The operations share the catalogue with the panel's workers, so it lives as long as the
// last of them.
PanelOperations preference_operations(std::shared_ptr<const Preferences> prefs) {
    PanelOperations ops;
    // Each lambda holds its own shared_ptr copy, so a callback copied into a worker keeps the
    // catalogue alive even after the panel is gone.
    ops.get_state = [prefs](const std::string& id) { return prefs->get_setting_state(id); };
    ops.apply_toggle = [prefs](const std::string& id, bool enabled) {
        return prefs->apply_setting(id, enabled);
    };
    ops.recommendation_label_fn = recommendation_label;
    ops.default_checked_fn = [prefs](const std::string& id) { return prefs->default_checked(id); };
    ops.get_dropdown_index = [prefs](const std::string& id) {
        return prefs->get_dropdown_index(id);
    };
    ops.apply_dropdown = [prefs](const std::string& id, int index) {
        return prefs->apply_dropdown(id, index);
    };
    return ops;
}

}  // namespace

// The delegated constructor gets a catalogue on the live platform, used for reading and showing
// states. Platform and restarter are kept by pointer or reference in callbacks and jobs, so both
// must outlive the panel and its running work.
PreferencesPanel::PreferencesPanel(platform::Platform& platform, ExplorerRestarter& restarter,
                                   QWidget* parent)
    : PreferencesPanel(std::make_shared<const Preferences>(platform, restarter), parent) {
    // Each batch applies through a catalogue on the journaling view of the machine; Explorer is
    // still restarted through the program's own restarter.
    set_journal({&platform, "设置", [&restarter](platform::Platform& machine) {
                     // A new catalogue is built for whichever machine is passed in, because a
                     // Preferences object is bound to its platform at construction. Reusing the
                     // panel's own catalogue here would write past the journaling view.
                     return preference_operations(
                         std::make_shared<const Preferences>(machine, restarter));
                 }});
    platform_ = &platform;
    add_journal_button(platform);
    connect(this, &PreferencesPanel::machine_changed_by_journal, this,
            &PreferencesPanel::refresh_states);
}

void PreferencesPanel::add_journal_button(platform::Platform& platform) {
    journal_button_ = new QPushButton(QStringLiteral("变更记录…"));
    journal_button_->setObjectName(QStringLiteral("prefsJournal"));
    journal_button_->setProperty("class", "secondary");
    journal_button_->setToolTip(QStringLiteral("查看、撤销每次优化所做的变更，检查哪些已被改回"));
    connect(journal_button_, &QPushButton::clicked, this, [this, &platform] {
        // The dialog is a single instance. Closing it deletes it, which makes the QPointer null,
        // so the next click builds a new one instead of raising a dangling pointer.
        if (journal_dialog_) {
            journal_dialog_->raise();
            return;
        }
        journal_dialog_ = new ChangeJournalDialog(platform, this);
        journal_dialog_->setAttribute(Qt::WA_DeleteOnClose);
        // Both signals are forwarded as one, so listeners need not know whether an undo or a
        // re-apply changed the machine.
        for (auto finished :
             {&ChangeJournalDialog::undo_finished, &ChangeJournalDialog::reapply_finished})
            connect(journal_dialog_, finished, this, &PreferencesPanel::machine_changed_by_journal);
        journal_dialog_->show();
    });
    if (auto* box = qobject_cast<QBoxLayout*>(layout())) {
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(journal_button_);
        box->insertLayout(0, row);
    }
}

void PreferencesPanel::enable_keep_tweaks(KeepTweaksSetup setup) {
    // A second call changes nothing: the first setup stays in force and no second switch or
    // duplicate connection appears.
    if (keep_switch_ != nullptr)
        return;
    keep_setup_ = std::move(setup);
    keep_switch_ = new QCheckBox(QStringLiteral("保持优化"));
    keep_switch_->setObjectName(QStringLiteral("keepTweaks"));
    keep_switch_->setToolTip(
        QStringLiteral("Windows 更新可能会改回部分设置。开启后，登录时、Windows "
                       "更新安装后和每周自动重新应用最近一次“系统优化”的选择（需要管理员权限）"));
    // Stays disabled until the first read answers, so the user can't toggle from a position that
    // does not yet reflect the machine.
    keep_switch_->setEnabled(false);
    keep_status_ = new QLabel;
    keep_status_->setObjectName(QStringLiteral("keepStatus"));
    keep_status_->setProperty("class", "hint");
    keep_status_->setWordWrap(true);
    connect(keep_switch_, &QCheckBox::toggled, this, &PreferencesPanel::switch_keep);
    // An undo in 变更记录 may have registered or removed the task.
    connect(this, &PreferencesPanel::machine_changed_by_journal, this,
            &PreferencesPanel::read_keep_state);
    if (auto* box = qobject_cast<QBoxLayout*>(layout())) {
        auto* row = new QHBoxLayout;
        row->addWidget(keep_switch_);
        row->addWidget(keep_status_, 1);
        box->insertLayout(1, row);
    }
    // Runs last, since the answer writes to the switch and the label created above.
    read_keep_state();
}

// Asks the machine in a job whether the task is registered, and lets the answer set the switch. It
// runs once at setup and again after each journal change.
void PreferencesPanel::read_keep_state() {
    platform::Platform* machine = platform_;
    start_job<platform::Result<bool>>(
        this, [machine] { return journal::keep_task_registered(*machine); },
        [this](platform::Result<bool> registered) {
            // Enabled before the result is checked, so a failed read leaves the switch usable in
            // its previous position, with the reason beside it.
            keep_switch_->setEnabled(true);
            if (!registered) {
                keep_status_->setText(QStringLiteral("无法读取保持优化的状态：%1")
                                          .arg(QString::fromStdString(registered.error().text)));
                return;
            }
            // Without the blocker, moving the switch from off to on here would emit toggled and
            // run switch_keep(true), registering the task again just because its state was read.
            const QSignalBlocker quiet(keep_switch_);
            keep_switch_->setChecked(*registered);
            keep_status_->setText(
                *registered ? QStringLiteral("已开启：登录时、Windows 更新安装后和每周重新应用")
                            : QStringLiteral("开启后，登录时、Windows 更新安装后和每周自动重新应用"
                                             "最近一次“系统优化”的选择"));
        },
        [this](const QString& error) {
            keep_switch_->setEnabled(true);
            keep_status_->setText(QStringLiteral("无法读取保持优化的状态：%1").arg(error));
        });
}

// Runs on a user's toggle, when the switch already shows the wanted position. It stays disabled
// until show_keep_outcome, so two changes can't overlap through it.
void PreferencesPanel::switch_keep(bool on) {
    keep_switch_->setEnabled(false);
    keep_status_->setText(on ? QStringLiteral("正在开启保持优化…")
                             : QStringLiteral("正在关闭保持优化…"));
    platform::Platform* machine = platform_;
    start_job<journal::KeepOutcome>(
        this,
        [machine, setup = *keep_setup_, on]() -> journal::KeepOutcome {
            // Switching off needs no selection, so it works even when no optimization run has been
            // recorded.
            if (!on)
                return journal::keep_off(*machine);
            const auto selection = journal::newest_optimize_selection(*machine);
            // With nothing to keep, the job returns an ordinary failed outcome. It takes the same
            // path as other failures, so the switch goes back to off and the message is shown.
            if (!selection)
                return {{false, "还没有可保持的选择：请先在“系统优化”页运行一次优化"}, {}, {}};
            return journal::keep_on(
                *machine, *selection,
                journal::keep_task_action(setup.program, setup.launch, setup.kept_file), setup.kept,
                setup.untrusted);
        },
        [this, on](journal::KeepOutcome outcome) { show_keep_outcome(outcome, on); },
        [this, on](const QString& error) {
            // An error from the job itself is wrapped as a failed outcome, so the switch is
            // re-enabled and put back here as well.
            show_keep_outcome({{false, error.toStdString()}, {}, {}}, on);
        });
}

void PreferencesPanel::show_keep_outcome(const journal::KeepOutcome& outcome, bool on) {
    keep_switch_->setEnabled(true);
    if (!outcome.result.ok) {
        // Puts the switch back to where it was before the click: a failed switch-on (on = true)
        // returns to unchecked. The blocker keeps this correction from starting the opposite
        // operation.
        const QSignalBlocker quiet(keep_switch_);
        keep_switch_->setChecked(!on);
    }
    const QString done =
        on ? QStringLiteral("保持优化已开启：登录时、Windows 更新安装后和每周重新应用")
           : QStringLiteral("保持优化已关闭");
    keep_status_->setText(
        outcome.result.ok
            ? done
            : QStringLiteral("操作失败：%1").arg(QString::fromStdString(outcome.result.message)));
    // The offer is told about successes as well as failures, and is skipped when the panel has
    // none.
    if (elevation_offer() != nullptr)
        elevation_offer()->offer_for(outcome.result.ok,
                                     QString::fromStdString(outcome.result.message));
}

// prefs is copied rather than moved into the operations, because the order in which arguments are
// evaluated is unspecified and a move could empty the pointer before *prefs is read for the specs.
PreferencesPanel::PreferencesPanel(std::shared_ptr<const Preferences> prefs, QWidget* parent)
    : CustomizePanel(preference_specs(*prefs), sections(),
                     QStringLiteral("调整 Windows 任务栏、外观与资源管理器相关选项。按分类浏览，"
                                    "勾选或选择后自动保存；部分改动会刷新桌面后生效。"),
                     preference_operations(prefs), true, parent) {}

}  // namespace pellucor::ui
