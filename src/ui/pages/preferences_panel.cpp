#include "ui/pages/preferences_panel.h"

#include <QBoxLayout>
#include <memory>

#include "core/settings/preferences_optimize.h"

namespace pellucor::ui {

namespace {

using preferences::Preferences;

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

PreferencesPanel::PreferencesPanel(platform::Platform& platform, ExplorerRestarter& restarter,
                                   QWidget* parent)
    : PreferencesPanel(std::make_shared<const Preferences>(platform, restarter), parent) {
    // Each batch applies through a catalogue on the journaling view of the machine; Explorer is
    // still restarted through the program's own restarter.
    set_journal({&platform, "设置", [&restarter](platform::Platform& machine) {
                     return preference_operations(
                         std::make_shared<const Preferences>(machine, restarter));
                 }});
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
        if (journal_dialog_) {
            journal_dialog_->raise();
            return;
        }
        journal_dialog_ = new ChangeJournalDialog(platform, this);
        journal_dialog_->setAttribute(Qt::WA_DeleteOnClose);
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

PreferencesPanel::PreferencesPanel(std::shared_ptr<const Preferences> prefs, QWidget* parent)
    : CustomizePanel(preference_specs(*prefs), sections(),
                     QStringLiteral("调整 Windows 任务栏、外观与资源管理器相关选项。按分类浏览，"
                                    "勾选或选择后自动保存；部分改动会刷新桌面后生效。"),
                     preference_operations(prefs), true, parent) {}

}  // namespace pellucor::ui
