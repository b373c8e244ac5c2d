// The latency page on a simulated PC: what it shows when built, the questions it asks, the
// batches it runs on its workers, the summary and boxes it ends with, and its busy state.
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>
#include <future>

#include "../../support/sandbox_fixture.h"
#include "core/tweaks/latency_tweaks.h"
#include "ui/jobs.h"
#include "ui/pages/latency_panel.h"
#include "ui/theme.h"

using namespace pellucor;
using namespace pellucor::ui;

// Named: the unity build compiles this file inside a batch.
namespace latency_panel_test {

struct SeenBox {
    QString title;
    QString text;
};

// Answers every message box the page shows: a question with `answer`, any other box with OK;
// records each one.
class BoxAnswerer : public QObject {
public:
    // A modal box blocks the code that opened it but runs its own event loop, so a 5 ms timer can
    // still fire and press a button. Create the answerer before the call that asks the question,
    // or that call would not return.
    explicit BoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Yes) : answer_(answer) {
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start(5);
    }
    // Boxes in the order they appeared. In a run that is confirmed, index 0 is the question and
    // index 1 the closing result.
    QList<SeenBox> seen;

private:
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A clicked box can still be the active modal widget at the next tick, so the property
        // keeps it from being recorded and clicked twice.
        if (box == nullptr || !box->isVisible() || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        // Recorded before the click, since the click closes the box and its owner may then destroy
        // it.
        seen.append({box->windowTitle(), box->text()});
        // button() returns null when the box lacks that standard button. A box with just OK
        // therefore falls through to OK, even when the answer is No.
        QAbstractButton* choice = box->button(answer_);
        if (choice == nullptr)
            choice = box->button(QMessageBox::Ok);
        choice->click();
    }
    QMessageBox::StandardButton answer_;
    QTimer timer_;
};

// Commands that wait until the test opens the gate, so a batch stays running for as long as
// the test needs.
class GatedCommands : public platform::Commands {
public:
    // Keeps a reference to inner, which must outlive this object. The shared_future is held by
    // value and refers to the same state as the test's gate.
    GatedCommands(platform::Commands& inner, std::shared_future<void> gate)
        : inner_(inner), gate_(std::move(gate)) {}
    platform::Result<platform::CommandOutput> run(const std::vector<std::string>& argv,
                                                  const platform::RunOptions& options) override {
        // Blocks the calling thread until the promise is set. The future stays ready afterwards,
        // so later commands pass straight through.
        gate_.wait();
        return inner_.run(argv, options);
    }
    // Not gated: spawned commands go ahead even while the gate is shut.
    platform::Status spawn(const std::vector<std::string>& argv) override {
        return inner_.spawn(argv);
    }

private:
    platform::Commands& inner_;
    std::shared_future<void> gate_;
};

struct Gate {
    std::promise<void> promise;
    // Its initializer uses promise, so promise must stay declared above it.
    std::shared_future<void> future = promise.get_future().share();
    bool opened = false;
    // A promise accepts one value and throws on a second. The exchange makes repeated calls
    // harmless, which the locking test needs: it opens the gate itself and again from a guard's
    // destructor.
    void open() {
        if (!std::exchange(opened, true))
            promise.set_value();
    }
};

// Leaves the tweak with this id as the one ticked box. An unknown id leaves everything unticked,
// because each box is set by comparison.
void clear_and_tick(LatencyPanel& panel, const char* id) {
    panel.clear_checks();
    for (const auto& [tweak, box] : panel.tweak_boxes())
        box->setChecked(tweak == QString::fromUtf8(id));
}

// Ids come back in the order of tweak_boxes(), so comparing with a list checks the order as well
// as the selection.
QStringList checked_ids(const LatencyPanel& panel) {
    QStringList ids;
    for (const auto& [id, box] : panel.tweak_boxes()) {
        if (box->isChecked())
            ids << id;
    }
    return ids;
}

// Sets both states, so no clearing is needed first. Ids that match no box are ignored.
void check_only(LatencyPanel& panel, const QStringList& ids) {
    for (const auto& [id, box] : panel.tweak_boxes())
        box->setChecked(ids.contains(id));
}

// Item texts are the label, a dot between double spaces, then the risk. Matching through that
// separator keeps a label from matching a longer one that starts the same way. "实验室调度 · 方案 C" has
// a dot of its own, but with single spaces. When nothing matches, the current choice stays.
void select_preset(LatencyPanel& panel, const QString& label) {
    QComboBox* combo = panel.preset_combo();
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).startsWith(label + QStringLiteral("  ·  ")))
            combo->setCurrentIndex(i);
    }
}

// Listed in page order, because checked_ids() is compared with it element by element.
const QStringList kDefaults{"mmcss_full", "keyboard", "mouse_accel", "ui_menu_hover",
                            "net_throttle"};

}  // namespace latency_panel_test

using namespace latency_panel_test;

// Each test that builds a page makes the sandbox first, then the job runner, then the panel.
// Destruction runs in reverse, so the page goes first and the machine last.
class LatencyPanelTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so the pages below are built with the theme
    // in place.
    void initTestCase() { configure_app_theme(*qApp); }

    void preview_plans_the_ticked_tweaks_and_undo_puts_a_batch_back() {
        auto machine = testing::make_sandbox(R"({"admin": true})");
        JobRunner jobs;  // made after the machine: its jobs end first
        LatencyPanel panel(*machine);
        clear_and_tick(panel, "dynamic_tick");
        // Attached before the click so that no emission can be missed.
        QSignalSpy shown(&panel, &LatencyPanel::preview_shown);
        panel.button(QStringLiteral("预览"))->click();
        // The plan is made by a job, so the page is busy as soon as the click returns.
        QVERIFY(panel.busy());
        QVERIFY(shown.wait(20000));
        auto* view = panel.preview_dialog()->findChild<QTextBrowser*>(QStringLiteral("planView"));
        QVERIFY(view->toPlainText().contains(QStringLiteral("启动配置 disabledynamictick")));
        // A preview must not write. value() supplies an empty object when there is no "boot"
        // entry, so an untouched machine passes.
        QVERIFY(machine->machine().extras.value("boot", nlohmann::ordered_json::object()).empty());
        QCOMPARE(machine->machine().extras.value("boot", nlohmann::ordered_json::object()).size(),
                 std::size_t{0});
        panel.preview_dialog()->close();
        // A preview is not a batch, so there is nothing to undo yet.
        QVERIFY(!panel.button(QStringLiteral("撤销本次"))->isEnabled());

        // Says Yes to the question and OK to the result. It keeps polling through the undo below,
        // so a question there would be answered too.
        BoxAnswerer answerer;
        panel.apply_tweaks();
        QVERIFY(QTest::qWaitFor([&] { return !panel.busy(); }, 20000));
        QVERIFY(!panel.last_run_id().isEmpty());
        // operator[] inserts null for a missing key, and null counts as empty, so this passes only
        // if the batch really stored a boot setting.
        QVERIFY(!machine->machine().extras["boot"].empty());
        QVERIFY(panel.button(QStringLiteral("撤销本次"))->isEnabled());

        QSignalSpy undone(&panel, &LatencyPanel::undo_finished);
        panel.button(QStringLiteral("撤销本次"))->click();
        QVERIFY(undone.wait(20000));
        QVERIFY(machine->machine().extras["boot"].empty());
        QVERIFY(panel.log()->toPlainText().contains(QStringLiteral("已还原")));
        // The same batch cannot be undone twice: the button goes back to disabled.
        QVERIFY(!panel.button(QStringLiteral("撤销本次"))->isEnabled());
    }

    void builds_with_the_recommended_preset_and_the_default_tweaks() {
        auto machine = testing::make_sandbox();
        JobRunner jobs;  // made after the machine: its jobs end first
        LatencyPanel panel(*machine);
        QComboBox* combo = panel.preset_combo();
        QCOMPARE(combo->count(), 16);
        QCOMPARE(combo->currentText(), QStringLiteral("前台程序优先（推荐）  ·  低风险"));
        // Item 0 is the 0x02 preset, not the one selected at the start, so this also pins down the
        // list order.
        QCOMPARE(combo->itemData(0, Qt::ToolTipRole).toString(),
                 QStringLiteral("对应文件：2 hex.reg\n注册表值 0x02。接近 Windows 默认 CPU "
                                "调度，前台提升最保守。"));
        QCOMPARE(checked_ids(panel), kDefaults);
        QCOMPARE(panel.tweak_boxes().size(), 17);
        QCOMPARE(panel.tweak_boxes().front().second->text(),
                 QStringLiteral("MMCSS 综合优化  ·  低风险"));
        // The frames are found by object name, "latencyCat_" plus the category id, so changing
        // either part of that name breaks this lookup.
        for (const LatencyCategory& category : CATEGORY_META) {
            const QString name = QStringLiteral("latencyCat_") + QString::fromUtf8(category.id);
            QVERIFY2(panel.findChild<QFrame*>(name) != nullptr, qPrintable(name));
        }
        // This sandbox holds no Win32PrioritySeparation value, and the label reports that as
        // unreadable instead of showing a number.
        QCOMPARE(panel.current_label()->text(),
                 QStringLiteral("当前：无法读取（可能需要管理员权限）"));
        const QString log = panel.log()->toPlainText();
        QVERIFY(log.contains(QStringLiteral("成功 0")));
        // The placeholder appears twice in the log of a page that has run nothing.
        QCOMPARE(log.count(QStringLiteral("等待执行…")), 2);
    }

    // The stored value is 38, which is 2 × 16 + 6 and so 0x26. The label must name the preset with
    // that value and show both notations.
    void shows_the_current_priority_value() {
        auto machine = testing::make_sandbox(
            R"({"registry": {"HKLM\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl":
                {"Win32PrioritySeparation": {"type": "REG_DWORD", "data": 38}}}})");
        JobRunner jobs;  // made after the machine: its jobs end first
        LatencyPanel panel(*machine);
        QCOMPARE(panel.current_label()->text(),
                 QStringLiteral("当前：前台程序优先（推荐），十六进制 0x26（十进制 38）"));
    }

    // One preset that must bring the warning and one that must not, so a note shown for everything
    // fails as well.
    void experimental_presets_add_a_note_to_the_question_data() {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<bool>("noted");
        QTest::newRow("experimental") << QStringLiteral("实验室调度 · 方案 C") << true;
        QTest::newRow("medium") << QStringLiteral("竞技模式 · 高优先级") << false;
    }
    void experimental_presets_add_a_note_to_the_question() {
        QFETCH(QString, preset);
        QFETCH(bool, noted);
        auto machine = testing::make_sandbox();
        JobRunner jobs;  // made after the machine: its jobs end first
        LatencyPanel panel(*machine);
        QSignalSpy status(&panel, &LatencyPanel::status_message);
        select_preset(panel, preset);
        BoxAnswerer answerer(QMessageBox::No);
        // Returns after the question has been answered, because the modal box blocks it. The
        // checks below therefore need no waiting.
        panel.apply_preset();
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen[0].title, QStringLiteral("应用调度方案"));
        QVERIFY(answerer.seen[0].text.startsWith(QStringLiteral("将写入：\n") + preset + "\n"));
        // Compared with noted in both directions: the note must be there for the experimental
        // preset and absent for the other.
        QCOMPARE(answerer.seen[0].text.contains(QStringLiteral(
                     "\n\n注意：当前为实验性方案，不稳定请改回「前台程序优先」或系统默认。")),
                 noted);
        QVERIFY(answerer.seen[0].text.endsWith(QStringLiteral("\n\n确定继续？")));
        // Declined: nothing runs and nothing is announced.
        QVERIFY(!panel.busy());
        QCOMPARE(status.count(), 0);
    }

    void applying_a_preset_writes_it_and_reads_it_back() {
        auto machine = testing::make_sandbox();
        JobRunner jobs;  // made after the machine: its jobs end first
        LatencyPanel panel(*machine);
        BoxAnswerer answerer;
        panel.apply_preset();
        // The second box comes when the job ends, so this polls, unlike the checks on a question.
        QTRY_COMPARE(answerer.seen.size(), 2);
        QCOMPARE(answerer.seen[1].title, QStringLiteral("应用成功"));
        // Without a stored value the label began as unreadable. Showing 0x26 now means the page
        // refreshed it after the write.
        QCOMPARE(panel.current_label()->text(),
                 QStringLiteral("当前：前台程序优先（推荐），十六进制 0x26（十进制 38）"));
        QVERIFY(panel.log()->toPlainText().contains(QStringLiteral("调度方案")));
    }

    void restore_selects_the_default_preset_even_when_it_fails() {
        // The second argument makes a standard user, whose write to the priority value is refused.
        auto machine = testing::make_sandbox("{}", true);
        JobRunner jobs;  // made after the machine: its jobs end first
        LatencyPanel panel(*machine);
        BoxAnswerer answerer;
        panel.restore_preset();
        QTRY_COMPARE(answerer.seen.size(), 2);
        QCOMPARE(answerer.seen[0].text,
                 QStringLiteral("将 Win32PrioritySeparation 恢复为 0x02（系统默认调度）。确定？"));
        QCOMPARE(answerer.seen[1].title, QStringLiteral("恢复失败"));
        QVERIFY(answerer.seen[1].text.startsWith(QStringLiteral("Win32 优先级写入失败：")));
        // The list moves to the default preset although the write failed, so it shows what was
        // asked for and not what the machine holds.
        QCOMPARE(panel.preset_combo()->currentText(), QStringLiteral("系统默认调度  ·  低风险"));
        QVERIFY(panel.log()->toPlainText().contains(QStringLiteral("失败 1")));
    }

    void nothing_checked_asks_for_a_selection() {
        auto machine = testing::make_sandbox();
        JobRunner jobs;  // made after the machine: its jobs end first
        LatencyPanel panel(*machine);
        panel.clear_checks();
        QVERIFY(checked_ids(panel).isEmpty());
        BoxAnswerer answerer;
        panel.apply_tweaks();
        panel.restore_tweaks();
        // Both calls end at a plain notice, so two boxes are recorded by the time they return and
        // no job has started.
        QCOMPARE(answerer.seen.size(), 2);
        QCOMPARE(answerer.seen[0].title, QStringLiteral("未选择"));
        QCOMPARE(answerer.seen[0].text, QStringLiteral("请先勾选要应用的延迟优化项。"));
        QCOMPARE(answerer.seen[1].text, QStringLiteral("请先勾选要恢复的项。"));
        QVERIFY(!panel.busy());
        panel.check_defaults();
        QCOMPARE(checked_ids(panel), kDefaults);
    }

    // The five default tweaks run in both rows. With full rights all 5 succeed; as a standard user
    // 3 succeed and 2 fail, which changes the title of the closing box.
    void batch_outcome_data() {
        QTest::addColumn<bool>("standard_user");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("box");
        QTest::newRow("all succeed")
            << false << QStringLiteral("执行完毕：成功 5 项") << QStringLiteral("完成");
        QTest::newRow("two fail for lack of rights")
            << true << QStringLiteral("执行完毕：成功 3 项，失败 2 项")
            << QStringLiteral("部分失败");
    }
    void batch_outcome() {
        QFETCH(bool, standard_user);
        QFETCH(QString, summary);
        QFETCH(QString, box);
        auto machine = testing::make_sandbox("{}", standard_user);
        JobRunner jobs;  // made after the machine: its jobs end first
        LatencyPanel panel(*machine);
        int restarts = 0;
        // Stands in for the elevated restart. It counts the requests and returns false, which the
        // offer treats as a restart that did not happen.
        panel.elevation_offer()->bind([&] {
            ++restarts;
            return false;  // declined
        });
        QSignalSpy status(&panel, &LatencyPanel::status_message);
        BoxAnswerer answerer;
        panel.apply_tweaks();
        QTRY_COMPARE(answerer.seen.size(), 2);
        QCOMPARE(
            answerer.seen[0].text,
            QStringLiteral("将应用以下项目：\n· MMCSS 综合优化\n· 键盘响应优化\n· "
                           "关闭鼠标加速\n· 菜单与悬停延迟\n· 关闭多媒体网络节流\n\n确定继续？"));
        QCOMPARE(answerer.seen[1].title, box);
        QCOMPARE(answerer.seen[1].text, summary);
        // Exactly two messages: one at the start and the summary at the end. Progress on single
        // tweaks must not be announced here.
        QCOMPARE(status.count(), 2);
        QCOMPARE(status[0][0].toString(), QStringLiteral("正在应用延迟优化…"));
        QCOMPARE(status[1][0].toString(), summary);
        // One line per tweak whether it worked or not, so the count is 5 in both rows.
        QCOMPARE(panel.result_lines().size(), std::size_t{5});
        const QString log = panel.log()->toPlainText();
        QVERIFY(log.contains(QStringLiteral("延迟优化")));
        QVERIFY(log.contains(summary));
        QVERIFY(log.contains(QStringLiteral("键盘响应优化：已优化键盘重复延迟与速度。")));
        QVERIFY(!panel.busy());
        // Failures for lack of rights offer the elevated restart; a declined one says so.
        ElevationOffer* offer = panel.elevation_offer();
        // isHidden() looks at the widget's own flag. The panel is not shown in this test, so
        // isVisible() would be false in both rows.
        QCOMPARE(!offer->isHidden(), standard_user);
        if (standard_user) {
            QCOMPARE(offer->button()->text(), QStringLiteral("以管理员身份重新运行"));
            // The callback runs inside click(), so the count and the note can be checked straight
            // away.
            offer->button()->click();
            QCOMPARE(restarts, 1);
            QCOMPARE(offer->note()->text(),
                     QStringLiteral("未能以管理员身份重新启动（提示被取消或不可用）。"));
        }
    }

    void a_running_batch_locks_exactly_the_named_controls() {
        auto machine = testing::make_sandbox();
        JobRunner jobs;  // made after the machine: its jobs end first
        Gate gate;
        GatedCommands gated(machine->commands(), gate.future);
        // Passes the machine through but swaps in the gated commands, so the page's jobs stop at
        // the gate.
        testing::PlatformOverride slow(*machine);
        slow.commands_override = &gated;
        LatencyPanel panel(slow);
        // Whatever happens below, the worker is let go before the page waits for it.
        struct Release {
            // The guard is declared after the panel and so is destroyed before it. A failed check
            // returns early, and the destructor still opens the gate.
            Gate& gate;
            ~Release() { gate.open(); }
        } release{gate};
        // The chosen tweak has to run a command; one that did not would finish without stopping at
        // the gate.
        check_only(panel, {QStringLiteral("dynamic_tick")});
        BoxAnswerer answerer;
        panel.apply_tweaks();
        // Just the question so far: the result box cannot come while the command is held.
        QCOMPARE(answerer.seen.size(), 1);
        QVERIFY(panel.busy());
        QVERIFY(panel.log()->toPlainText().contains(QStringLiteral("正在执行…")));
        for (const char* locked : {"应用调度方案", "恢复调度默认", "应用所选优化", "恢复所选默认"})
            QVERIFY2(!panel.button(QString::fromUtf8(locked))->isEnabled(), locked);
        // These two stay usable during a batch, although the tick boxes themselves are locked.
        for (const char* free : {"勾选默认项", "清空勾选"})
            QVERIFY2(panel.button(QString::fromUtf8(free))->isEnabled(), free);
        QVERIFY(!panel.preset_combo()->isEnabled());
        for (const auto& [id, box] : panel.tweak_boxes())
            QVERIFY(!box->isEnabled());
        // A second run is refused without a question while the first one works.
        panel.apply_tweaks();
        panel.restore_preset();
        // Still one box, so neither refused call asked anything or put up a notice.
        QCOMPARE(answerer.seen.size(), 1);

        gate.open();
        // Opening the gate lets the held command finish, and the result box follows. The page must
        // then be idle with its controls unlocked.
        QTRY_COMPARE(answerer.seen.size(), 2);
        QCOMPARE(answerer.seen[1].title, QStringLiteral("完成"));
        QVERIFY(!panel.busy());
        QVERIFY(panel.preset_combo()->isEnabled());
        QVERIFY(panel.button(QStringLiteral("应用所选优化"))->isEnabled());
    }

    // Sends text through digest_html and a real HTML view and back to plain text. Angle brackets,
    // ampersands and quotes must survive as typed, and "{text}" must not be taken for a
    // placeholder. One failed and one successful message give a count of 1 for each.
    void messages_are_shown_literally() {
        QTextBrowser view;
        view.setHtml(digest_html({{false, "a<b & \"c\" {text}"}, {true, "ok"}},
                                 QStringLiteral("<head>"), QStringLiteral("x & y")));
        const QString shown = view.toPlainText();
        QVERIFY2(shown.contains(QStringLiteral("a<b & \"c\" {text}")), qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("<head>")));
        QVERIFY(shown.contains(QStringLiteral("x & y")));
        QVERIFY(shown.contains(QStringLiteral("成功 1")));
        QVERIFY(shown.contains(QStringLiteral("失败 1")));
    }
};

QTEST_MAIN(LatencyPanelTest)
#include "test_latency_panel.moc"
