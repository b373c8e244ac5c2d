/*
 * Runs each job on a detached thread and brings its answers back through the event queue of the
 * runner's mailbox object. The runner and the job threads share a JobTracker, whose mutex guards
 * the count, the closed flag and the mailbox pointer. The value, the error and the time limit
 * compete through settle(), and the first to arrive is the one the page gets. Closing the tracker
 * ends delivery for good, even for answers already queued.
 */
#include "ui/jobs.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace pellucor::ui {

namespace detail {

// Shared by the runner and every job thread, so a thread that outlives its runner (abandoned at
// exit) still finds it when it ends.
struct JobTracker {
    mutable std::mutex mutex;
    std::condition_variable all_ended;
    int running = 0;
    bool closed = false;
    QObject* mailbox = nullptr;  // valid while !closed
    // Weak, so that this list does not keep a job's state alive; it serves finish() in asking the
    // jobs to stop.
    std::vector<std::weak_ptr<JobState>> jobs;
};

void post(const std::shared_ptr<JobTracker>& tracker, std::function<void()> deliver) {
    // Held while queuing, so finish() cannot close the runner and let the mailbox be destroyed
    // between the check and the call.
    const std::lock_guard lock(tracker->mutex);
    if (tracker->closed)
        return;
    QMetaObject::invokeMethod(
        tracker->mailbox,
        [tracker, deliver = std::move(deliver)] {
            // A runner closed after this was queued delivers nothing more.
            {
                // The lock is released before deliver() runs, because a page's handler may start
                // another job and launch() takes the same mutex.
                const std::lock_guard check(tracker->mutex);
                if (tracker->closed)
                    return;
            }
            deliver();
        },
        Qt::QueuedConnection);
}

namespace {

void end_thread(JobTracker& tracker) {
    const std::lock_guard lock(tracker.mutex);
    --tracker.running;
    std::erase_if(tracker.jobs, [](const std::weak_ptr<JobState>& job) { return job.expired(); });
    tracker.all_ended.notify_all();
}

}  // namespace

void launch(const std::shared_ptr<JobTracker>& tracker, const std::shared_ptr<JobState>& state,
            std::function<void()> body, const std::function<void(const QString&)>& failed) {
    {
        const std::lock_guard lock(tracker->mutex);
        if (!tracker->closed) {
            // Counted before the thread starts, so finish() cannot see zero while a job is about
            // to run.
            ++tracker->running;
            tracker->jobs.push_back(state);
            std::thread([tracker, body = std::move(body)]() mutable {
                body();
                // Whatever the work held (and may touch on destruction) goes before the count
                // says the thread is done.
                body = nullptr;
                end_thread(*tracker);
            }).detach();
            return;
        }
    }
    // Queued rather than called directly, so the page hears of the failure only after start() has
    // returned its handle.
    QTimer::singleShot(0, state->owner.data(), [state, failed] {
        if (state->settle())
            failed(QStringLiteral("程序正在退出，未执行该操作"));
    });
}

QString describe_current_exception() {
    try {
        throw;
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

QString time_out_message(std::chrono::milliseconds limit) {
    const auto seconds = std::chrono::duration<double>(limit).count();
    // Three significant digits: 1500 ms reads as 1.5 and 90000 ms as 90.
    return QStringLiteral("操作超时：%1 秒内没有完成").arg(seconds, 0, 'g', 3);
}

void arm_time_limit(const std::shared_ptr<JobState>& state, std::chrono::milliseconds limit,
                    std::function<void(const QString&)> failed) {
    // The owner is the timer's context, so the timer does nothing once the page is gone.
    QTimer::singleShot(limit, state->owner.data(), [state, limit, failed = std::move(failed)] {
        if (!state->settle())
            return;
        state->cancel_requested = true;
        failed(time_out_message(limit));
    });
}

}  // namespace detail

namespace {

JobRunner* current_runner = nullptr;
JobRunner* fallback_runner = nullptr;

void drop_fallback_runner() {
    delete fallback_runner;
    fallback_runner = nullptr;
}

}  // namespace

JobRunner::JobRunner()
    : tracker_(std::make_shared<detail::JobTracker>()),
      mailbox_(std::make_unique<QObject>()),
      previous_(current_runner) {
    tracker_->mailbox = mailbox_.get();
    current_runner = this;
}

JobRunner::~JobRunner() {
    finish(std::chrono::milliseconds::max());
    if (current_runner == this)
        current_runner = previous_;
}

JobRunner& JobRunner::current() {
    if (current_runner)
        return *current_runner;
    // Destroyed with the application object, after the test or tool that needed it.
    fallback_runner = new JobRunner;
    qAddPostRoutine(drop_fallback_runner);
    return *fallback_runner;
}

bool JobRunner::finish(std::chrono::milliseconds grace) {
    std::unique_lock lock(tracker_->mutex);
    // A second call does not wait again. The destructor therefore returns promptly after an
    // earlier finish() ran out of grace.
    if (tracker_->closed)
        return tracker_->running == 0;
    for (const std::weak_ptr<detail::JobState>& job : tracker_->jobs) {
        if (const auto state = job.lock())
            state->cancel_requested = true;
    }
    const auto all_ended = [this] { return tracker_->running == 0; };
    // The maximum means waiting without limit; adding it to the current time in wait_for could
    // overflow.
    const bool ended = grace == std::chrono::milliseconds::max()
                           ? (tracker_->all_ended.wait(lock, all_ended), true)
                           : tracker_->all_ended.wait_for(lock, grace, all_ended);
    // The wait has taken the mutex again by now, so no post() can slip in between the last check
    // and the closing.
    tracker_->closed = true;
    tracker_->mailbox = nullptr;
    return ended;
}

int JobRunner::threads_running() const {
    const std::lock_guard lock(tracker_->mutex);
    return tracker_->running;
}

void JobRunner::watch_owner(QObject* owner, const std::shared_ptr<detail::JobState>& state) {
    // This connection holds the job's state until the owner is destroyed, so end_thread() cannot
    // drop the job's entry before then.
    QObject::connect(owner, &QObject::destroyed, [state] { state->cancel_requested = true; });
}

}  // namespace pellucor::ui
