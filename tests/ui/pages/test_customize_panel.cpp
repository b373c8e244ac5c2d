// The settings panel framework with a catalogue of its own: debounced saving, one pending job
// per setting, the build and refresh guards, and failures shown as the registry's state again.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QtTest>
#include <map>
#include <mutex>

#include "ui/design_tokens.h"
#include "ui/pages/customize_panel.h"
#include "ui/theme.h"

using namespace pellucor;
using namespace pellucor::ui;

namespace {

// A catalogue whose states live in a map and whose applies are recorded; any thread may use it.
struct FakeCatalogue {
    // Taken by both operations and by written(), since the panel may call the operations off the
    // test's thread. Test bodies touch states and failing without it, but at points where no read
    // or write is under way.
    std::mutex lock;
    // Looked up with operator[], so an id that was not stored gains a default SettingState. The
    // panel shows that as 未知, which the unknown-state test relies on.
    std::map<std::string, SettingState> states;
    std::map<std::string, std::string> failing;  // id -> failure text
    // Each attempt in call order, with failed ones included.
    std::vector<std::pair<std::string, bool>> writes;

    // The lambdas hold this, so the catalogue has to stay at its address and outlive the panel
    // that receives them.
    PanelOperations operations() {
        PanelOperations ops;
        ops.get_state = [this](const std::string& id) {
            std::lock_guard guard(lock);
            return states[id];
        };
        ops.apply_toggle = [this](const std::string& id, bool on) {
            std::lock_guard guard(lock);
            // Recorded before the failure check, so a refused write still counts: nine failing
            // settings leave nine entries here.
            writes.emplace_back(id, on);
            if (failing.contains(id))
                return ActionResult{false, failing[id]};
            // Reached on success only. After a failure the map keeps its old value, and that is
            // what the panel reads back.
            states[id] = on;
            return ActionResult{true, ""};
        };
        ops.recommendation_label_fn = recommendation_label;
        // Makes "unknown_on" the one id checked by default, so the test can tell this fallback
        // from a plain unchecked box.
        ops.default_checked_fn = [](const std::string& id) { return id == "unknown_on"; };
        return ops;
    }
    // Returns a copy taken under the lock, so callers can compare or sort it freely.
    std::vector<std::pair<std::string, bool>> written() {
        std::lock_guard guard(lock);
        return writes;
    }
};

// Rows s0 to s(count-1), named 设置0 onwards, all in the section 分组 and all recommended "on".
// Fixture stores the same ids as off, so recommendation and stored state differ in every row.
QVector<SettingSpec> specs(int count) {
    QVector<SettingSpec> rows;
    for (int i = 0; i < count; ++i) {
        rows.append({QStringLiteral("s%1").arg(i),
                     QStringLiteral("设置%1").arg(i),
                     QStringLiteral("分组"),
                     QStringLiteral("说明"),
                     QStringLiteral("on"),
                     QStringLiteral("toggle"),
                     {}});
    }
    return rows;
}

struct Fixture {
    explicit Fixture(int count = 3) {
        // Stored before the panel exists, because building the panel already starts a read of the
        // states.
        for (int i = 0; i < count; ++i)
            catalogue.states["s" + std::to_string(i)] = false;
        panel = std::make_unique<CustomizePanel>(specs(count), QStringList{"分组"},
                                                 QStringLiteral("介绍"), catalogue.operations());
        settle();
    }
    // Waits until nothing is read, written or waiting.
    void settle() {
        // Three conditions because a change passes through stages: it waits as a pending job, is
        // applied, and states may be read again. Checking one alone could return between two
        // stages. The macro runs the event loop while polling, and a timeout marks the test failed
        // but returns from settle() only.
        QTRY_VERIFY_WITH_TIMEOUT(
            !panel->is_refreshing() && !panel->is_applying() && panel->pending_jobs().isEmpty(),
            5000);
    }
    // Declared before panel so that it is destroyed after it; the panel's operations point into
    // this object.
    FakeCatalogue catalogue;
    std::unique_ptr<CustomizePanel> panel;
};

}  // namespace

class TestCustomizePanel : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, so every panel here is built under the application theme.
    void initTestCase() { configure_app_theme(*qApp); }

    void build_reads_states_without_writing() {
        Fixture f;
        QCOMPARE(f.catalogue.written().size(), 0u);
        QVERIFY(f.panel->is_ui_ready());
        // Recommended on, stored off: the registry wins.
        QCOMPARE(f.panel->check_box("s0")->isChecked(), false);
        // The label follows the stored state while the recommendation text follows the spec, so
        // the two may disagree in one row.
        QCOMPARE(f.panel->state_label("s0")->text(), QStringLiteral("已关闭"));
        QCOMPARE(f.panel->recommendation_text("s0")->text(), QStringLiteral("推荐开启"));
    }

    void three_quick_clicks_write_once_with_the_last_state() {
        Fixture f;
        QCheckBox* box = f.panel->check_box("s1");
        // From off, three clicks give on, off, on, so the single write expected below is true.
        box->click();
        box->click();
        box->click();
        // The clicks run back to back with no event loop in between, so the debounce cannot have
        // fired yet and the merged job is still waiting.
        QCOMPARE(f.panel->pending_jobs().size(), 1);
        f.settle();
        const std::vector<std::pair<std::string, bool>> expected{{"s1", true}};
        QCOMPARE(f.catalogue.written(), expected);
        QCOMPARE(f.panel->state_label("s1")->text(), QStringLiteral("已开启"));
    }

    void the_state_is_green_and_heavier_when_on_and_muted_when_off() {
        Fixture f;
        QLabel* state = f.panel->state_label("s1");
        // Qt applies style sheets lazily. Without this call the palette and font could still be
        // those from before the last change.
        const auto shown = [state] {
            state->ensurePolished();
            return std::pair{state->palette().color(QPalette::WindowText).name(),
                             static_cast<int>(state->font().weight())};
        };
        QCOMPARE(shown(), std::pair(QString::fromUtf8(TOKENS.text_3), int(QFont::Normal)));
        f.panel->check_box("s1")->click();
        f.settle();
        QCOMPARE(state->text(), QStringLiteral("已开启"));
        QCOMPARE(shown(), std::pair(QString::fromUtf8(TOKENS.ok), int(QFont::DemiBold)));
        f.panel->check_box("s1")->click();
        f.settle();
        QCOMPARE(state->text(), QStringLiteral("已关闭"));
        QCOMPARE(shown(), std::pair(QString::fromUtf8(TOKENS.text_3), int(QFont::Normal)));
    }

    void a_newer_job_replaces_the_older_one_in_its_place() {
        Fixture f;
        f.panel->check_box("s0")->click();
        f.panel->check_box("s2")->click();
        // The second click on s0 brings it back to off. Its job takes value 0 but keeps its place
        // ahead of s2.
        f.panel->check_box("s0")->click();
        const QVector<ApplyJob>& pending = f.panel->pending_jobs();
        QCOMPARE(pending.size(), 2);
        QCOMPARE(pending[0].id, QStringLiteral("s0"));
        QCOMPARE(pending[0].value, 0);
        QCOMPARE(pending[1].id, QStringLiteral("s2"));
        QCOMPARE(pending[1].value, 1);
        f.settle();
        std::vector<std::pair<std::string, bool>> written = f.catalogue.written();
        // Sorted because the order in which a batch is written is not part of what this test
        // checks. The s0 entry shows that a job is written even when its value equals the stored
        // state.
        std::sort(written.begin(), written.end());
        const std::vector<std::pair<std::string, bool>> expected{{"s0", false}, {"s2", true}};
        QCOMPARE(written, expected);
    }

    void changes_while_refreshing_are_not_taken() {
        Fixture f;
        f.panel->refresh_states();
        QVERIFY(f.panel->is_refreshing());
        // setChecked() emits the same toggled signal as a click, so the guard is really put to
        // work: no job may appear while states are being read.
        f.panel->check_box("s0")->setChecked(true);
        QVERIFY(f.panel->pending_jobs().isEmpty());
        f.settle();
        QCOMPARE(f.catalogue.written().size(), 0u);
        QCOMPARE(f.panel->check_box("s0")->isChecked(), false);  // the registry's state again
    }

    void a_failed_write_shows_the_old_state_and_the_failure_text() {
        Fixture f;
        // Set before the click, so the write it causes finds the failure text. The text has a
        // colon of its own, which must survive behind the "设置1：" prefix.
        f.catalogue.failing["s1"] = "HwSchMode: 权限不足";
        QSignalSpy reported(f.panel.get(), &CustomizePanel::batch_reported);
        QSignalSpy status(f.panel.get(), &CustomizePanel::status_message);
        f.panel->check_box("s1")->click();
        // This wait can only end while the box is still open if the box is shown without a
        // blocking exec() in the event loop. The box is then found as a child of the panel.
        QTRY_COMPARE_WITH_TIMEOUT(reported.count(), 1, 5000);
        auto* box = f.panel->findChild<QMessageBox*>();
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("应用失败"));
        QCOMPARE(box->text(), QStringLiteral("设置1：HwSchMode: 权限不足"));
        QVERIFY(status.contains(QVariantList{QStringLiteral("部分设置应用失败")}));
        box->accept();
        f.settle();
        QCOMPARE(f.panel->check_box("s1")->isChecked(), false);
        QCOMPARE(f.panel->state_label("s1")->text(), QStringLiteral("已关闭"));
    }

    void a_batch_with_nine_failures_lists_eight() {
        Fixture f(9);
        // An empty failure text still marks the write as failed; the panel then puts 写入失败 in its
        // place.
        for (int i = 0; i < 9; ++i)
            f.catalogue.failing["s" + std::to_string(i)] = "";
        QSignalSpy reported(f.panel.get(), &CustomizePanel::batch_reported);
        // Every setting is stored off and recommended on, so one click gives nine writes. An early
        // failure must not stop the later ones.
        f.panel->apply_all_button()->click();
        QTRY_COMPARE_WITH_TIMEOUT(reported.count(), 1, 5000);
        QCOMPARE(f.catalogue.written().size(), 9u);
        auto* box = f.panel->findChild<QMessageBox*>();
        QVERIFY(box);
        const QStringList lines = box->text().split(QLatin1Char('\n'));
        // The ninth failure is dropped without a closing line such as a count.
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines.front(), QStringLiteral("设置0：写入失败"));
        box->accept();
        f.settle();
    }

    void unknown_state_shows_unknown_and_the_default_check() {
        // Left empty on purpose: neither id has a stored state, so the check marks come from
        // default_checked_fn alone.
        FakeCatalogue catalogue;
        QVector<SettingSpec> rows{{"unknown_on", "甲", "分组", "", "depends", "toggle", {}},
                                  {"unknown_off", "乙", "分组", "", "depends", "toggle", {}}};
        CustomizePanel panel(rows, {"分组"}, "介绍", catalogue.operations(), true);
        QTRY_VERIFY(!panel.is_refreshing());
        QCOMPARE(panel.state_label("unknown_on")->text(), QStringLiteral("未知"));
        QCOMPARE(panel.check_box("unknown_on")->isChecked(), true);
        QCOMPARE(panel.check_box("unknown_off")->isChecked(), false);
        QVERIFY(!panel.recommendation_text("unknown_on"));  // compact layout
    }

    void sections_outside_the_order_are_not_shown() {
        FakeCatalogue catalogue;
        QVector<SettingSpec> rows{{"a", "甲", "显示", "", "on", "toggle", {}},
                                  {"b", "乙", "其他", "", "on", "toggle", {}}};
        // Only 显示 is in the section order, so row b gets no widgets and its lookup returns null.
        CustomizePanel panel(rows, {"显示"}, "介绍", catalogue.operations());
        QVERIFY(panel.check_box("a"));
        QVERIFY(!panel.check_box("b"));
        // Lets the read started by the constructor end before the panel and the catalogue go out
        // of scope.
        QTRY_VERIFY(!panel.is_refreshing());
    }
};

QTEST_MAIN(TestCustomizePanel)
#include "test_customize_panel.moc"
