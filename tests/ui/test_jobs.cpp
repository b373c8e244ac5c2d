// The job facility: answers reach the owner on the UI thread, exceptions and time-outs arrive as
// errors, a closing owner never waits, and the runner's finish waits for or abandons jobs.
#include <QElapsedTimer>
#include <QThread>
#include <QtTest>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/jobs.h"

using namespace pellucor::ui;
using namespace std::chrono_literals;

// Named: the unity build compiles this file inside a batch.
namespace jobs_test {

// Holds a job's work until the test opens it; shared so an abandoned job keeps it alive.
class Gate {
public:
    // The flag is set under the lock and never cleared, so a `pass` that starts after this returns
    // at once.
    void open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Waits until opened, or until `scope` is cancelled when `stop_on_cancel`.
    template <class Scope>
    void pass(const Scope& scope, bool stop_on_cancel) {
        // The wait runs in 5 ms slices because cancelling a scope does not notify `changed_`; a
        // plain wait would sleep through it. With `stop_on_cancel` false the loop ignores
        // cancellation and plays a job that will not stop.
        std::unique_lock lock(mutex_);
        while (!open_ && !(stop_on_cancel && scope.cancelled()))
            changed_.wait_for(lock, 5ms);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// What an owner received.
struct Received {
    std::vector<int> progress;
    std::vector<int> values;
    QStringList errors;
    // Starts true and can only drop to false: one callback on a wrong thread marks the whole run,
    // whatever comes later.
    bool on_ui_thread = true;

    void note_thread() {
        on_ui_thread = on_ui_thread && QThread::currentThread() == qApp->thread();
    }
};

// The three callbacks keep a reference to `received`, so it must still exist whenever one of them
// runs. No time limit is set here; a test that needs one assigns it to the returned job before
// starting it.
Job<int, int> recording_job(Received& received, std::function<int(JobScope<int>&)> work) {
    return {.work = std::move(work),
            .done =
                [&received](int value) {
                    received.note_thread();
                    received.values.push_back(value);
                },
            .failed =
                [&received](const QString& error) {
                    received.note_thread();
                    received.errors << error;
                },
            .progress =
                [&received](int step) {
                    received.note_thread();
                    received.progress.push_back(step);
                }};
}

}  // namespace jobs_test

using namespace jobs_test;

// Slots ending in `_data` supply the rows for the slot of the same name, which then runs once per
// row. Each test makes its own runner, so thread counts do not mix.
class JobsTest : public QObject {
    Q_OBJECT
private slots:
    // `kind` chooses how the work ends: 0 returns 42, 1 throws a std::runtime_error whose text
    // must reach the owner, 2 throws an int, which has no text and must give the general message.
    void outcome_reaches_the_owner_on_the_ui_thread_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<std::vector<int>>("values");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("value after its progress") << 0 << std::vector<int>{42} << QStringList{};
        QTest::newRow("std exception is an error")
            << 1 << std::vector<int>{} << QStringList{QStringLiteral("注册表不可用")};
        QTest::newRow("any other throw is an error")
            << 2 << std::vector<int>{} << QStringList{QStringLiteral("未知错误")};
    }
    void outcome_reaches_the_owner_on_the_ui_thread() {
        QFETCH(int, kind);
        QFETCH(std::vector<int>, values);
        QFETCH(QStringList, errors);
        JobRunner runner;
        QObject owner;
        Received received;
        const JobHandle handle =
            runner.start(&owner, recording_job(received, [kind](JobScope<int>& scope) {
                // Both steps are reported before any throw, so all three rows expect progress 1,
                // 2.
                scope.report(1);
                scope.report(2);
                if (kind == 1)
                    throw std::runtime_error("注册表不可用");
                if (kind == 2)
                    throw 7;
                return 42;
            }));
        // Spins the event loop until the handle stops running. The lists are compared straight
        // afterwards without more waiting, so `running()` may turn false only once the outcome has
        // been delivered.
        QTRY_VERIFY(!handle.running());
        QCOMPARE(received.values, values);
        QCOMPARE(received.errors, errors);
        QCOMPARE(received.progress, (std::vector<int>{1, 2}));
        QVERIFY(received.on_ui_thread);
    }

    void time_limit_reports_an_error_and_drops_the_late_value() {
        JobRunner runner;
        QObject owner;
        Received received;
        auto gate = std::make_shared<Gate>();
        auto job = recording_job(received, [gate](JobScope<int>& scope) {
            // The work ignores cancellation, so while the gate is shut only the time limit can
            // produce an answer.
            gate->pass(scope, false);
            return 1;
        });
        job.time_limit = 50ms;
        const JobHandle handle = runner.start(&owner, std::move(job));
        QTRY_COMPARE(received.errors.size(), 1);
        // The limit is shown in seconds: 50 ms reads as 0.05.
        QCOMPARE(received.errors.front(), QStringLiteral("操作超时：0.05 秒内没有完成"));
        QVERIFY(!handle.running());
        // The work is still blocked after the time-out. Opening the gate lets it return 1, and the
        // zero thread count shows that it ended; processing events then gives a wrongly queued
        // value its chance to arrive before the lists are checked.
        gate->open();
        QTRY_COMPARE(runner.threads_running(), 0);
        QCoreApplication::processEvents();
        QVERIFY(received.values.empty());
        QCOMPARE(received.errors.size(), 1);
    }

    void closing_the_owner_cancels_without_waiting() {
        JobRunner runner;
        auto owner = std::make_unique<QObject>();
        Received received;
        auto gate = std::make_shared<Gate>();
        runner.start(owner.get(), recording_job(received, [gate](JobScope<int>& scope) {
                         // The gate is never opened in this test, so the thread can end only if
                         // destroying the owner cancels the scope.
                         gate->pass(scope, true);
                         return scope.cancelled() ? -1 : 1;
                     }));
        QElapsedTimer clock;
        clock.start();
        owner.reset();
        QVERIFY(clock.elapsed() < 100);
        QTRY_COMPARE(runner.threads_running(), 0);
        QCoreApplication::processEvents();
        QVERIFY(received.values.empty());
        QVERIFY(received.errors.empty());
    }

    void cancel_reaches_the_work_and_its_answer_still_comes() {
        JobRunner runner;
        QObject owner;
        Received received;
        auto gate = std::make_shared<Gate>();
        const JobHandle handle =
            runner.start(&owner, recording_job(received, [gate](JobScope<int>& scope) {
                gate->pass(scope, true);
                return scope.cancelled() ? -1 : 1;
            }));
        // Whether this comes before or after the work reaches the gate, `pass` returns with the
        // scope cancelled, so the value is -1 either way. The owner is still alive, so it is
        // delivered as an ordinary value.
        handle.cancel();
        QTRY_VERIFY(!handle.running());
        QCOMPARE(received.values, std::vector<int>{-1});
    }

    void finish_waits_for_a_job_that_stops_when_asked() {
        JobRunner runner;
        QObject owner;
        Received received;
        auto gate = std::make_shared<Gate>();
        runner.start(&owner, recording_job(received, [gate](JobScope<int>& scope) {
            // Nobody opens the gate or cancels the handle: `finish` itself has to cancel the
            // scope. The 30 ms sleep that follows makes it really wait for the thread, and the
            // returned 1 must still not be delivered.
            gate->pass(scope, true);
            QThread::msleep(30);
            return 1;
        }));
        QVERIFY(runner.finish(5s));
        QCOMPARE(runner.threads_running(), 0);
        QCoreApplication::processEvents();
        QVERIFY(received.values.empty());
    }

    void finish_abandons_a_job_past_the_grace_and_delivers_nothing() {
        Received received;
        auto gate = std::make_shared<Gate>();
        QObject owner;
        {
            // The inner block destroys the runner while its thread is still held at the gate;
            // `received`, `gate` and `owner` sit outside so that they outlive it.
            JobRunner runner;
            runner.start(&owner, recording_job(received, [gate](JobScope<int>& scope) {
                gate->pass(scope, false);
                return 1;
            }));
            QElapsedTimer clock;
            clock.start();
            // False means that the 50 ms grace ran out with a job still working, which the thread
            // count of 1 confirms. The 2000 ms bound leaves room for a slow machine.
            QVERIFY(!runner.finish(50ms));
            QVERIFY(clock.elapsed() < 2000);
            QCOMPARE(runner.threads_running(), 1);
        }
        // The abandoned thread outlives its runner and ends on its own without a word.
        gate->open();
        QTest::qWait(50);
        QVERIFY(received.values.empty());
        QVERIFY(received.errors.empty());
    }

    void a_finished_runner_refuses_new_jobs_with_an_error() {
        JobRunner runner;
        // With no jobs there is nothing to wait for, so `finish` succeeds, and the runner stays
        // closed from then on.
        QVERIFY(runner.finish(1s));
        QObject owner;
        Received received;
        bool ran = false;
        runner.start(&owner, recording_job(received, [&ran](JobScope<int>&) {
            ran = true;
            return 1;
        }));
        // The refusal arrives through the job's own `failed` callback, possibly only once events
        // run, hence the retrying compare. `ran` shows that the work was never entered.
        QTRY_COMPARE(received.errors, QStringList{QStringLiteral("程序正在退出，未执行该操作")});
        QVERIFY(!ran);
    }
};

QTEST_MAIN(JobsTest)
#include "test_jobs.moc"
