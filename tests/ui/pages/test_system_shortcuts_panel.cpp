// The shortcuts page on a sandbox: its sections and cards, a launch from a card, and the
// warning box when Windows cannot open a tool.
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QtTest>
#include <algorithm>

#include "core/diagnostics/system_shortcuts.h"
#include "modal_helpers.h"
#include "support/sandbox_fixture.h"
#include "ui/jobs.h"
#include "ui/pages/system_shortcuts_panel.h"
#include "ui/theme.h"

using namespace pellucor;
using namespace pellucor::ui;
using json = nlohmann::ordered_json;

// Checks the shortcuts panel against the catalogue it is built from and against a sandbox that
// journals what gets opened. The layout test walks sections, grids and buttons to recover the
// shortcut ids in display order. The launch tests click a card's button, wait for launch_finished,
// then compare the status message with the journal entry or the warning box.
class SystemShortcutsPanelTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { configure_app_theme(*qApp); }

    void sections_hold_their_cards_two_to_a_row_in_catalogue_order() {
        auto pc = testing::make_sandbox();
        JobRunner jobs;  // made after the machine: its jobs end first
        SystemShortcutsPanel panel(*pc);
        QStringList heads;
        QStringList order;
        // Sections are found by object name, so renaming shortcutSection in the panel leaves both
        // lists empty and fails the comparisons below.
        for (QFrame* section : panel.findChildren<QFrame*>(QStringLiteral("shortcutSection"))) {
            heads << section->findChild<QLabel*>()->text();
            auto* grid = section->findChild<QGridLayout*>();
            QVERIFY(grid != nullptr);
            for (int n = 0; n < grid->count(); ++n) {
                // Index n maps to row n / 2 and column n % 2, so n = 3 is the second row's right
                // cell. This relies on the cells being filled without gaps, since itemAtPosition
                // returns null for an empty one.
                QWidget* card = grid->itemAtPosition(n / 2, n % 2)->widget();
                // Dropping the first five characters of the button's object name leaves the
                // shortcut's id, the same id open_button takes.
                order << card->findChild<QPushButton*>()->objectName().mid(5);
            }
        }
        QCOMPARE(heads, (QStringList{QStringLiteral("系统"), QStringLiteral("硬件"),
                                     QStringLiteral("网络"), QStringLiteral("维护"),
                                     QStringLiteral("安全")}));
        QStringList catalogue;
        for (const SystemShortcut& s : SYSTEM_SHORTCUTS())
            catalogue << QString::fromStdString(s.id);
        // The ids are gathered section by section, so this also requires the catalogue to keep
        // each section's entries together, in the order of the headings above.
        QCOMPARE(order, catalogue);
        QCOMPARE(panel.open_button(QStringLiteral("regedit"))->text(), QStringLiteral("打开"));
        QStringList texts;
        for (QLabel* label : panel.findChildren<QLabel*>())
            texts << label->text();
        for (const char* text :
             {"系统快捷入口", "一键打开常用 Windows 设置与管理工具，无需在开始菜单里翻找。",
              "部分工具可能需要管理员权限；注册表等操作请谨慎。", "设备管理器",
              "查看与管理硬件设备"}) {
            QVERIFY2(texts.contains(QString::fromUtf8(text)), text);
        }
    }

    void opening_a_card_reports_the_launchers_message() {
        auto pc = testing::make_sandbox();
        JobRunner jobs;  // made after the machine: its jobs end first
        SystemShortcutsPanel panel(*pc);
        QSignalSpy messages(&panel, &SystemShortcutsPanel::status_message);
        QSignalSpy finished(&panel, &SystemShortcutsPanel::launch_finished);
        QPushButton* open = panel.open_button(QStringLiteral("device_manager"));
        open->click();
        // Checked before the event loop runs again, so it sees the button while the launch is
        // pending. It must be enabled again once launch_finished has arrived.
        QVERIFY(!open->isEnabled());
        QVERIFY(finished.wait(10000));
        QVERIFY(open->isEnabled());
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("已打开：设备管理器"));
        const json journal = pc->journal();
        // Searches for one matching entry instead of comparing the whole journal, so other
        // recorded operations do not matter. The defaults given to value() let entries without
        // these keys pass by.
        QVERIFY(std::any_of(journal.begin(), journal.end(), [](const json& e) {
            return e.value("op", "") == "shell.open" && e.value("target", "") == "devmgmt.msc";
        }));
    }

    void a_tool_windows_cannot_find_is_shown_in_a_warning_box() {
        auto pc = testing::make_sandbox(R"({"commands": {"regedit": {"missing": true}}})");
        JobRunner jobs;  // made after the machine: its jobs end first
        SystemShortcutsPanel panel(*pc);
        QSignalSpy messages(&panel, &SystemShortcutsPanel::status_message);
        QSignalSpy finished(&panel, &SystemShortcutsPanel::launch_finished);
        QString warned;
        // Must be in place before the click, since the box is modal and something has to accept it
        // for the launch to finish.
        testing::when_modal<QMessageBox>([&warned](QMessageBox* box) {
            warned = box->windowTitle() + QLatin1Char('|') + box->text();
            box->accept();
        });
        panel.open_button(QStringLiteral("regedit"))->click();
        QVERIFY(finished.wait(10000));
        // The signal's second argument tells whether the launch succeeded.
        QCOMPARE(finished.at(0).at(1).toBool(), false);
        const QString message = messages.at(0).at(0).toString();
        QVERIFY2(message.startsWith(QStringLiteral("无法打开 注册表编辑器：Windows 找不到文件")),
                 qPrintable(message));
        // The box must repeat the status message word for word under the title 无法打开, so the two
        // reports cannot drift apart. The ending of that message is not fixed by the check above.
        QCOMPARE(warned, QStringLiteral("无法打开|") + message);
    }
};

QTEST_MAIN(SystemShortcutsPanelTest)
#include "test_system_shortcuts_panel.moc"
