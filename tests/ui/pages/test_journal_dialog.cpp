// The 变更记录 dialog when the machine misbehaves: an undo or drift check that throws shows its
// error (never a success line), and closing the dialog during a slow drift check returns at once.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "../../support/sandbox_fixture.h"
#include "core/journal/change_journal.h"
#include "core/tweaks/optimize.h"
#include "fake_platform.h"
#include "ui/jobs.h"
#include "ui/pages/journal_dialog.h"

using namespace pellucor;
using namespace pellucor::ui;

// Named: the unity build compiles this file inside a batch.
namespace journal_dialog_test {

// A machine with one recorded run that wrote HKCU\Software\Test\A.
std::unique_ptr<sandbox::SandboxPlatform> machine_with_one_run() {
    auto machine = testing::make_sandbox(R"({"admin": true})");
    journal::record_run(*machine, "系统优化", {}, [](platform::Platform& p) {
        _write_registry(p, {{"HKCU\\Software\\Test", "A", std::int64_t{1}, {}}});
    });
    return machine;
}

// The list fills after the dialog is built, so this polls for its one row. Row 0 is selected once
// busy() clears, which leaves the dialog idle for the click that follows.
void wait_for_runs(ChangeJournalDialog& dialog) {
    QTRY_COMPARE_WITH_TIMEOUT(dialog.run_list()->count(), 1, 20000);
    QTRY_VERIFY(!dialog.busy());
    dialog.run_list()->setCurrentRow(0);
}

// Holds registry reads until opened, or for at most a few seconds.
class Gate {
public:
    // The flag changes under the lock, so a thread between testing the predicate and going to
    // sleep cannot miss the notification.
    void open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // The predicate covers a gate opened beforehand and spurious wakeups. After three seconds the
    // read goes ahead anyway, so a blocked job still ends.
    void pass() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(3), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_ and not reset, so passes after open() return at once.
    bool open_ = false;
};

}  // namespace journal_dialog_test

using namespace journal_dialog_test;

class JournalDialogTest : public QObject {
    Q_OBJECT
private slots:
    // Each row picks the button through undo and gives the title that must appear and the success
    // line that must not.
    void an_action_that_throws_shows_its_error_data() {
        QTest::addColumn<bool>("undo");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("success");
        QTest::newRow("撤销") << true << "撤销失败"
                              << "撤销完成";
        QTest::newRow("检查偏离") << false << "检查偏离失败"
                                  << "所有已记录的优化仍然有效";
    }
    void an_action_that_throws_shows_its_error() {
        QFETCH(bool, undo);
        QFETCH(QString, title);
        QFETCH(QString, success);
        auto machine = machine_with_one_run();
        testing::HookedPlatform troubled(*machine);
        // Atomic because the test thread sets it while a job may be reading it in the hook. It
        // starts false so the run list can load first.
        std::atomic<bool> failing{false};
        troubled.before_registry = [&failing] {
            if (failing)
                throw std::runtime_error("注册表服务没有响应");
        };
        JobRunner runner;
        ChangeJournalDialog dialog(troubled);
        wait_for_runs(dialog);
        failing = true;
        QSignalSpy undone(&dialog, &ChangeJournalDialog::undo_finished);
        QSignalSpy checked(&dialog, &ChangeJournalDialog::drift_checked);
        (undo ? dialog.undo_button() : dialog.drift_button())->click();
        // wait() counts only signals emitted after it starts, so this relies on the result
        // arriving through the event loop and not inside click().
        QVERIFY((undo ? undone : checked).wait(20000));
        const QString shown = dialog.detail()->toPlainText();
        QVERIFY2(shown.contains(title), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("注册表服务没有响应")), qPrintable(shown));
        QVERIFY2(!shown.contains(success), qPrintable(shown));
        QVERIFY(!dialog.busy());
    }

    void closing_during_a_slow_drift_check_returns_at_once() {
        auto machine = machine_with_one_run();
        testing::HookedPlatform slow(*machine);
        Gate gate;
        // Stays off while the list loads; otherwise those registry reads would wait at the gate
        // too.
        std::atomic<bool> slowed{false};
        slow.before_registry = [&] {
            if (slowed)
                gate.pass();
        };
        JobRunner runner;  // made after the machine: ends every job before the machine goes
        auto* dialog = new ChangeJournalDialog(slow);
        dialog->show();
        wait_for_runs(*dialog);
        slowed = true;
        dialog->drift_button()->click();
        QVERIFY(dialog->busy());
        QElapsedTimer clock;
        clock.start();
        dialog->reject();
        // Deletion is inside the timed span: a destructor that waited for the held job would take
        // up to the gate's three seconds and break the 500 ms limit.
        delete dialog;
        const auto closing_ms = clock.elapsed();
        // Opened before the assertion, because a failing QVERIFY2 returns from the test and would
        // leave the job to run out its wait.
        gate.open();
        QVERIFY2(closing_ms < 500, qPrintable(QString::number(closing_ms)));
        // The job outlives its dialog here, so this checks that it still finishes while the
        // machine exists.
        QTRY_COMPARE(runner.threads_running(), 0);
    }
};

QTEST_MAIN(JournalDialogTest)
#include "test_journal_dialog.moc"
