// The 电源计划 page on a sandbox PC: the cards and quick buttons from a real listing, an install
// confirmed and shown as active after the page reloads, a declined question, and a switch kept
// in the change journal so that it undoes and never shows as drift.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "../../support/sandbox_fixture.h"
#include "core/journal/change_journal.h"
#include "core/power/power_optimize.h"
#include "core/tweaks/optimize.h"
#include "modal_helpers.h"
#include "ui/jobs.h"
#include "ui/pages/power_page.h"
#include "ui/theme.h"

using namespace pellucor;
using namespace pellucor::ui;

namespace {

// Balanced and the built-in High performance scheme, the latter active; no studio plan.
constexpr const char* kHighPerformanceActive = R"({
    "power": {"active": "8C5E7FDA-E8BF-4A96-9A85-A6E23A8C635C", "schemes": {
        "381b4222-f694-41f0-9685-ff5bb260df2e": {"name": "平衡"},
        "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c": {"name": "高性能"}}}
})";

struct CardView {
    QString pill;    // the status pill's text
    QString button;  // the action button's text
    bool enabled;
};

// The cards in page order, each as the texts a user reads.
QList<CardView> cards(const PowerPage& page) {
    QList<CardView> views;
    for (QFrame* card : page.content()->findChildren<QFrame*>(QStringLiteral("powerPlanCard"))) {
        CardView view{};
        for (QLabel* label : card->findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("○")) ||
                label->text().startsWith(QStringLiteral("●")) ||
                label->text().startsWith(QStringLiteral("◐")))
                view.pill = label->text();
        }
        const auto buttons = card->findChildren<QPushButton*>();
        if (!buttons.isEmpty()) {
            view.button = buttons.front()->text();
            view.enabled = buttons.front()->isEnabled();
        }
        views.append(view);
    }
    return views;
}

QPushButton* quick(const PowerPage& page, const QString& key) {
    for (QPushButton* button : page.quick_buttons()) {
        if (button->property("plan_key").toString() == key)
            return button;
    }
    return nullptr;
}

void load_and_wait(PowerPage& page) {
    QSignalSpy shown(&page, &PowerPage::plans_shown);
    page.load();
    QVERIFY(page.is_busy());
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 10000);
    QVERIFY(!page.is_busy());
}

// Balanced active and the studio AMD plan installed.
constexpr const char* kBalancedAndAmdPlan = R"({
    "power": {"active": "381b4222-f694-41f0-9685-ff5bb260df2e", "schemes": {
        "381b4222-f694-41f0-9685-ff5bb260df2e": {"name": "平衡"},
        "b3e8c4a2-6f1d-4e9a-8c7b-2d5f6a1e9034": {"name": "VARNO OC AMD"}}}
})";

std::string active_scheme(platform::Platform& machine) {
    return _get_active_power_plan_guid(machine).value_or("(unreadable)");
}

// Confirms the question and waits until the plan's apply has answered and the page reloaded.
void apply_and_wait(PowerPage& page, const QString& key) {
    testing::when_modal<QMessageBox>(
        [](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    QSignalSpy applied(&page, &PowerPage::plan_applied);
    QSignalSpy shown(&page, &PowerPage::plans_shown);
    quick(page, key)->click();
    QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 10000);
    if (auto* notice = page.findChild<QMessageBox*>())
        notice->accept();
}

}  // namespace

class TestPowerPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { configure_app_theme(*qApp); }

    void built_in_scheme_active_and_no_studio_plan() {
        auto machine = testing::make_sandbox(kHighPerformanceActive);
        JobRunner jobs;  // made after the machine: its jobs end first
        PowerPage page(*machine);
        load_and_wait(page);
        const QList<CardView> shown = cards(page);
        QCOMPARE(shown.size(), 4);  // high_perf, varno, varno_intel, varno_amd
        QCOMPARE(shown[0].button, QStringLiteral("当前使用中"));
        QVERIFY(!shown[0].enabled);
        for (int i = 1; i < 4; ++i) {
            QCOMPARE(shown[i].button, QStringLiteral("安装并启用"));
            QCOMPARE(shown[i].pill, QStringLiteral("○ 未安装"));
        }
        QVERIFY(quick(page, "high_perf")->isChecked());
        QVERIFY(!quick(page, "high_perf")->isEnabled());
        QCOMPARE(quick(page, "high_perf")->text(), QStringLiteral("系统方案"));
        QVERIFY(quick(page, "varno_intel")->isEnabled());
        QCOMPARE(quick(page, "varno")->text(), QStringLiteral("通用高性能"));
        QStringList texts;
        for (QLabel* label : page.content()->findChildren<QLabel*>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("活动中")));
        QVERIFY(texts.contains(QStringLiteral("需确认切换")));
        QVERIFY(!texts.contains(QStringLiteral("其他方案")));
    }

    void confirmed_install_shows_the_plan_active_after_the_reload() {
        auto machine = testing::make_sandbox(kHighPerformanceActive);
        JobRunner jobs;  // made after the machine: its jobs end first
        PowerPage page(*machine);
        load_and_wait(page);
        QString question;
        testing::when_modal<QMessageBox>([&](QMessageBox* box) {
            question = box->text();
            box->button(QMessageBox::Yes)->click();
        });
        QSignalSpy applied(&page, &PowerPage::plan_applied);
        QSignalSpy shown(&page, &PowerPage::plans_shown);
        quick(page, "varno_intel")->click();
        QCOMPARE(question, QStringLiteral("安装电源计划「%1」？")
                               .arg(QStringLiteral("VARNO × TARSK超频工作室 Intel专用电源计划")));
        QVERIFY(page.is_busy());
        QVERIFY(!page.content()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 1, 10000);
        QCOMPARE(applied.front().at(1).toBool(), true);
        auto* notice = page.findChild<QMessageBox*>();
        QVERIFY(notice);
        QCOMPARE(notice->windowTitle(), QStringLiteral("电源计划"));
        QCOMPARE(notice->text(), applied.front().at(2).toString());
        notice->accept();
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 10000);
        const QList<CardView> after = cards(page);
        QCOMPARE(after[2].button, QStringLiteral("当前使用中"));  // varno_intel
        QCOMPARE(after[0].button, QStringLiteral("切换至此方案"));
        QVERIFY(quick(page, "varno_intel")->isChecked());
        QVERIFY(!quick(page, "varno_intel")->isEnabled());
    }

    void declining_the_question_changes_nothing() {
        auto machine = testing::make_sandbox(kHighPerformanceActive);
        JobRunner jobs;  // made after the machine: its jobs end first
        PowerPage page(*machine);
        load_and_wait(page);
        const auto journal = machine->journal().size();
        QSignalSpy requested(&page, &PowerPage::load_requested);
        testing::when_modal<QMessageBox>(
            [](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
        quick(page, "varno_amd")->click();
        QVERIFY(!page.is_busy());
        QCOMPARE(requested.count(), 0);
        QCOMPARE(machine->journal().size(), journal);
        QCOMPARE(cards(page)[3].button, QStringLiteral("安装并启用"));
    }

    void a_visit_during_an_apply_loads_once_afterwards() {
        auto machine = testing::make_sandbox(kHighPerformanceActive);
        JobRunner jobs;  // made after the machine: its jobs end first
        PowerPage page(*machine);
        load_and_wait(page);
        testing::when_modal<QMessageBox>(
            [](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        QSignalSpy shown(&page, &PowerPage::plans_shown);
        quick(page, "varno_amd")->click();
        page.load();  // the window shows the page again while the install runs
        QTRY_VERIFY_WITH_TIMEOUT(shown.count() == 1 && !page.is_busy(), 10000);
        QTest::qWait(50);
        QCOMPARE(shown.count(), 1);
        QCOMPARE(cards(page)[3].button, QStringLiteral("当前使用中"));
    }

    // A switch on this page is a run of its own: an earlier run's scheme is not reported as
    // drift afterwards, and undoing the switch brings that scheme back with nothing drifted.
    void a_plan_choice_is_journaled_undone_and_never_drift() {
        auto machine = testing::make_sandbox(kBalancedAndAmdPlan);
        const std::string balanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
        // An earlier run that left the balanced scheme active (setting only the scheme that is
        // already active would be no change, and no run).
        QVERIFY(journal::record_run(*machine, "optimize", {}, [&](platform::Platform& journaled) {
            run_command_text(journaled, {"powercfg", "/setactive", VARNO_OC_AMD_GUID});
            run_command_text(journaled, {"powercfg", "/setactive", balanced});
        }));
        PowerPage page(*machine);
        load_and_wait(page);
        apply_and_wait(page, QStringLiteral("varno_amd"));
        QCOMPARE(active_scheme(*machine), std::string(VARNO_OC_AMD_GUID));
        QVERIFY(!page.last_run_id().isEmpty());
        const auto run = journal::load_run(*machine, page.last_run_id().toStdString());
        QVERIFY(run.has_value());
        QCOMPARE(run->origin, std::string("电源计划"));
        QVERIFY(journal::check_drift(*machine).items.empty());

        const journal::UndoReport undone = journal::undo_run(*machine, *run, false);
        QVERIFY(undone.ok());
        QCOMPARE(active_scheme(*machine), balanced);
        QVERIFY(journal::check_drift(*machine).items.empty());
    }
};

QTEST_MAIN(TestPowerPage)
#include "test_power_page.moc"
