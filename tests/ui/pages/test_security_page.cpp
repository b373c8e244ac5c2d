// The security page on a sandbox: its hero and tiles, loading the events on a worker, the list
// and pill it shows, failures, and the two Windows tools it opens.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QtTest>

#include "modal_helpers.h"
#include "support/sandbox_fixture.h"
#include "ui/jobs.h"
#include "ui/pages/security_page.h"
#include "ui/theme.h"

using namespace pellucor;
using namespace pellucor::ui;
using json = nlohmann::ordered_json;

namespace {

// Drives a SecurityPage against sandbox machines described in JSON and checks what its labels,
// pill and text panel show. Each test with a page builds the machine, then the JobRunner, then the
// page, and C++ destroys them in reverse. Work starts from a click or a direct call and ends in a
// signal, events_shown or tool_start_finished, so those tests wait for the signal before reading
// results. The conversion from a query's answer to text, pill and tone is also tested alone, by
// passing JSON straight to event_list_view.
const char* const kMachine = R"({
  "language": "zh-CN",
  "clock": {"now": "2026-12-15T12:00:00Z", "utc_offset_minutes": 480},
  "events": {"System": [
    {"time": "2026-12-15T11:00:00Z", "id": 41, "level": 1, "source": "Kernel-Power",
     "message": "系统已重新启动。\r\n请检查电源。"},
    {"time": "2026-12-15T09:00:00Z", "id": 0, "level": 3, "source": "", "message": ""}
  ]}
})";

// findChildren searches the whole tree below root, so labels nested in tiles and cards are found
// as well, and the page need not be shown first.
QStringList label_texts(QWidget* root) {
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

}  // namespace

class SecurityPageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { configure_app_theme(*qApp); }

    void shows_hero_tiles_and_an_unloaded_list() {
        auto pc = testing::make_sandbox(kMachine);
        JobRunner jobs;  // made after the machine: its jobs end first
        SecurityPage page(*pc);
        const QStringList texts = label_texts(&page);
        for (const char* text :
             {"操作日志 · 开机启动项 · 系统事件（警告/错误）。", "系统事件与启动项检查",
              "只读检查，不会修改系统策略。高危操作请在系统优化页执行。", "只读", "LOG", "SYS",
              "BOOT", "系统事件", "系统信息", "启动项", "事件列表"}) {
            // The list's contains matches a whole label, not a part of it, so a text that gains
            // even one character fails here. The second argument puts the absent text into the
            // failure output.
            QVERIFY2(texts.contains(QString::fromUtf8(text)), text);
        }
        QCOMPARE(page.load_button()->text(), QStringLiteral("加载日志"));
        QCOMPARE(page.system_information_button()->text(), QStringLiteral("打开 msinfo32"));
        QCOMPARE(page.startup_button()->text(), QStringLiteral("打开启动项"));
        QCOMPARE(page.pill()->text(), QStringLiteral("未加载"));
        QCOMPARE(page.panel()->placeholderText(),
                 QStringLiteral("点击「加载日志」查看最近系统事件。"));
    }

    void loading_lists_the_events_and_counts_them() {
        auto pc = testing::make_sandbox(kMachine);
        JobRunner jobs;  // made after the machine: its jobs end first
        SecurityPage page(*pc);
        QSignalSpy shown(&page, &SecurityPage::events_shown);
        page.load_button()->click();
        // These two checks must come before the wait: they look at the state click() leaves
        // behind, while the test has not yet returned to the event loop that brings the result.
        QVERIFY(page.is_loading());
        QVERIFY(!page.load_button()->isEnabled());
        QVERIFY(shown.wait(10000));
        QVERIFY(!page.is_loading());
        QVERIFY(page.load_button()->isEnabled());
        QCOMPARE(page.pill()->text(), QStringLiteral("2 条"));
        // The machine's clock is 480 minutes ahead of UTC, so 11:00Z is listed as 19:00 and 09:00Z
        // as 17:00. Level 1 reads 关键 and level 3 reads 警告. The line break inside the first message
        // becomes one space. The second event has id 0, no source and no message, so its entry
        // ends after the level, with no ID part and no indented line.
        QCOMPARE(
            page.panel()->toPlainText(),
            QStringLiteral("已读取「系统」日志最近 72 小时内的 关键/错误、警告 事件，共 2 条。\n\n"
                           "2026-12-15 19:00:00  [关键]  ID 41  · Kernel-Power\n"
                           "  系统已重新启动。 请检查电源。\n\n"
                           "2026-12-15 17:00:00  [警告]"));
    }

    void a_second_press_while_loading_runs_no_second_query() {
        // The 300 ms delay keeps the first query running while the second call arrives. This
        // machine lists no events, which leads to the 干净 pill below.
        auto pc = testing::make_sandbox(R"({"commands": {"powershell": {"delay_ms": 300}}})");
        JobRunner jobs;  // made after the machine: its jobs end first
        SecurityPage page(*pc);
        QSignalSpy shown(&page, &SecurityPage::events_shown);
        // Calls the method instead of clicking: the button is disabled during a load and would
        // swallow a second click, so the guard inside load_events would go untested.
        page.load_events();
        page.load_events();
        QVERIFY(shown.wait(10000));
        // Runs the event loop a little longer, so that a second events_shown arriving just after
        // the first would be counted.
        QTest::qWait(50);
        QCOMPARE(shown.count(), 1);
        QCOMPARE(testing::runs_starting_with(*pc, "powershell"), 1L);
        QCOMPARE(page.pill()->text(), QStringLiteral("干净"));
        QCOMPARE(page.panel()->toPlainText(),
                 QStringLiteral("「系统」日志在最近 72 小时内未找到 关键/错误、警告 级别事件。"));
    }

    void a_failed_query_shows_its_error_and_a_danger_pill() {
        auto pc = testing::make_sandbox(
            R"({"commands": {"powershell": {"exit": 1, "stderr": "Get-WinEvent : 拒绝访问。"}}})");
        JobRunner jobs;  // made after the machine: its jobs end first
        SecurityPage page(*pc);
        QSignalSpy shown(&page, &SecurityPage::events_shown);
        page.load_events();
        QVERIFY(shown.wait(10000));
        QCOMPARE(page.pill()->text(), QStringLiteral("失败"));
        // The panel wraps the command's stderr between a fixed prefix and a hint about
        // administrator rights.
        QCOMPARE(page.panel()->toPlainText(),
                 QStringLiteral(
                     "读取排查日志失败：Get-WinEvent : 拒绝访问。（部分日志可能需要管理员权限）"));
    }

    // Qt Test pairs this function with the test of the same name without _data and runs that test
    // once for each row, so the names must stay in step.
    void event_list_view_covers_every_answer_form_data() {
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QString>("tone");
        // An answer that is not an object is reported by its JSON type name, here array.
        QTest::newRow("not_a_map") << "[1]"
                                   << "返回异常: array"
                                   << "失败"
                                   << "danger";
        QTest::newRow("error_first") << R"({"ok": false, "error": "E", "message": "M"})"
                                     << "E"
                                     << "失败"
                                     << "danger";
        // A null error counts as absent, so the message is used; in the row above a real error
        // wins over the message.
        QTest::newRow("message_when_no_error") << R"({"ok": false, "error": null, "message": "M"})"
                                               << "M"
                                               << "失败"
                                               << "danger";
        QTest::newRow("neither") << R"({"ok": false})"
                                 << "读取失败"
                                 << "失败"
                                 << "danger";
        QTest::newRow("clean_without_summary") << R"({"ok": true, "items": []})"
                                               << "暂无警告 / 错误级系统事件。"
                                               << "干净"
                                               << "active";
        // An empty time becomes a dash, an unlisted level name such as Error passes through
        // unchanged, and "  m  " is trimmed before the two-space indent is added. Here missing is
        // the tone's name, not a sign of absent data.
        QTest::newRow("items_without_summary")
            << R"({"ok": true, "items": [{"time": "", "event_id": 7, "level": "Error",
                  "source": "S", "message": "  m  "}]})"
            << "—  [Error]  ID 7  · S\n  m"
            << "1 条"
            << "missing";
    }
    void event_list_view_covers_every_answer_form() {
        QFETCH(QString, result);
        QFETCH(QString, text);
        QFETCH(QString, pill);
        QFETCH(QString, tone);
        // parse throws on malformed text, so each row's result must be valid JSON, even the row
        // that stands for a bad answer.
        const EventListView view = event_list_view(json::parse(result.toStdString()));
        QCOMPARE(view.text, text);
        QCOMPARE(view.pill, pill);
        QCOMPARE(view.tone, tone);
    }

    void opens_system_information_and_the_startup_page() {
        auto pc = testing::make_sandbox();
        JobRunner jobs;  // made after the machine: its jobs end first
        SecurityPage page(*pc);
        QSignalSpy started(&page, &SecurityPage::tool_start_finished);
        page.system_information_button()->click();
        // Waiting before the second click fixes the order of both the signals and the journal
        // entries compared below.
        QVERIFY(started.wait(10000));
        page.startup_button()->click();
        QVERIFY(started.wait(10000));
        QCOMPARE(started.at(0).at(0).toBool(), true);
        QCOMPARE(started.at(1).at(0).toBool(), true);
        const json journal = pc->journal();
        QStringList programs;
        for (const json& e : journal) {
            // The journal can hold other operations, so entries are filtered by op. Absent args
            // count as empty, which is why the msinfo32.exe entry below ends in a space.
            if (e.value("op", "") == "process.start")
                programs << QString::fromStdString(e["name"].get<std::string>() + " " +
                                                   e.value("args", ""));
        }
        QCOMPARE(programs, (QStringList{QStringLiteral("msinfo32.exe "),
                                        QStringLiteral("taskmgr.exe /0 /startup")}));
    }

    void a_tool_that_cannot_start_is_reported_in_a_warning_box() {
        auto pc = testing::make_sandbox(R"({"commands": {"taskmgr": {"missing": true}}})");
        JobRunner jobs;  // made after the machine: its jobs end first
        SecurityPage page(*pc);
        QSignalSpy started(&page, &SecurityPage::tool_start_finished);
        QString warned;
        // The handler is set up before the launch because a modal box holds up the code that
        // opened it; accept() closes the box so the test can go on. Title and text are joined with
        // a bar so one comparison covers both.
        testing::when_modal<QMessageBox>([&warned](QMessageBox* box) {
            warned = box->windowTitle() + QLatin1Char('|') + box->text();
            box->accept();
        });
        page.open_startup_page();
        QVERIFY(started.wait(10000));
        // Just the start is compared, up to Windows error 2, file not found; the system's wording
        // after it is left open. If no box appeared, warned would be empty and this would fail.
        QVERIFY2(warned.startsWith(QStringLiteral("无法打开|无法打开 taskmgr.exe：[WinError 2]")),
                 qPrintable(warned));
    }
};

// Supplies main with a QApplication, which the widgets and qApp need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(SecurityPageTest)
#include "test_security_page.moc"
