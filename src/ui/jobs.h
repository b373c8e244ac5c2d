// The one way pages run work off the UI thread. A job's work runs on a thread of its own; its
// value, its error (a thrown exception, a time-out) and its progress reports come back queued to
// the page that started it, on the UI thread, and only while that page still exists. Nothing on
// the UI thread ever waits for a job: a page that closes just asks its jobs to stop. The program
// owns one JobRunner that outlives every page and finishes (or abandons) all jobs before the
// machine they work on goes away.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace pellucor::ui {

// A job without progress reports.
struct NoProgress {};

namespace detail {

struct JobTracker;

// What the UI thread and the job's thread share about one job.
class JobState {
public:
    std::atomic<bool> cancel_requested{false};
    // UI thread only: the page has had its answer (value, error or time-out) or gave up on it.
    bool settled = false;
    QPointer<QObject> owner;

    // Marks the job answered; false when it already was or its page is gone.
    bool settle() {
        if (settled || owner.isNull())
            return false;
        settled = true;
        return true;
    }
    bool can_report() const { return !settled && !owner.isNull(); }
};

// Queues `deliver` to the UI thread unless the runner has been closed.
void post(const std::shared_ptr<JobTracker>& tracker, std::function<void()> deliver);
// Runs `body` on a thread of its own, counted by `tracker` until `body` and all it holds are gone.
// A closed runner starts nothing: the page gets `failed` with the reason instead.
void launch(const std::shared_ptr<JobTracker>& tracker, const std::shared_ptr<JobState>& state,
            std::function<void()> body, const std::function<void(const QString&)>& failed);
// The user's words for an exception that left a job.
QString describe_current_exception();
QString time_out_message(std::chrono::milliseconds limit);
// Arms the time limit: past it the page gets `failed` with a time-out error and the job is asked to
// stop.
void arm_time_limit(const std::shared_ptr<JobState>& state, std::chrono::milliseconds limit,
                    std::function<void(const QString&)> failed);

}  // namespace detail

// What a job's work sees on its thread: whether it should stop, and a way to report progress.
template <class Progress = NoProgress>
class JobScope {
public:
    JobScope(std::shared_ptr<detail::JobTracker> tracker, std::shared_ptr<detail::JobState> state,
             std::function<void(Progress)> on_progress)
        : tracker_(std::move(tracker)),
          state_(std::move(state)),
          on_progress_(std::move(on_progress)) {}

    // True once the page closed, cancelled the job, or stopped waiting for it.
    bool cancelled() const { return state_->cancel_requested.load(); }

    // Hands `progress` to the page's progress handler, in order, before the job's answer.
    void report(Progress progress) {
        if (!on_progress_)
            return;
        detail::post(tracker_, [state = state_, handler = on_progress_,
                                value = std::make_shared<Progress>(std::move(progress))] {
            if (state->can_report())
                handler(std::move(*value));
        });
    }

private:
    std::shared_ptr<detail::JobTracker> tracker_;
    std::shared_ptr<detail::JobState> state_;
    std::function<void(Progress)> on_progress_;
};

// What a page does with a job's error: the words to show the user.
using JobFailed = std::function<void(const QString& error)>;

// One piece of work and what the page does with its outcome. `failed` is required: an exception
// or a time-out is always shown as an error, never as an empty result.
template <class T, class Progress = NoProgress>
struct Job {
    std::function<T(JobScope<Progress>&)> work;
    std::function<void(T)> done;
    JobFailed failed;
    std::function<void(Progress)> progress = {};
    // Zero: no limit. Past the limit the page gets a time-out error and the value is dropped.
    std::chrono::milliseconds time_limit{0};
};

// The page's hold on a job it started. An empty handle is a job that never ran.
class JobHandle {
public:
    JobHandle() = default;
    explicit JobHandle(std::shared_ptr<detail::JobState> state) : state_(std::move(state)) {}

    // True until the page has had the job's answer (or gave up on it through a time-out).
    bool running() const { return state_ && !state_->settled; }
    // Asks the work to stop at its next check; its answer still comes.
    void cancel() const {
        if (state_)
            state_->cancel_requested = true;
    }

private:
    std::shared_ptr<detail::JobState> state_;
};

class JobRunner {
public:
    // The newest runner alive is the one pages use (see current()).
    JobRunner();
    // Closes the runner; waits for the jobs still running unless finish() gave up on them.
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // The program's runner; when none was made (a test that builds one page), one that lives
    // until the application object goes.
    static JobRunner& current();

    template <class T, class Progress>
    JobHandle start(QObject* owner, Job<T, Progress> job) {
        auto state = std::make_shared<detail::JobState>();
        state->owner = owner;
        watch_owner(owner, state);
        if (job.time_limit.count() > 0)
            detail::arm_time_limit(state, job.time_limit, job.failed);
        auto failed = job.failed;
        detail::launch(
            tracker_, state,
            [tracker = tracker_, state, job = std::move(job)]() mutable {
                run(tracker, state, std::move(job));
            },
            failed);
        return JobHandle(state);
    }

    // At exit: asks every job to stop and waits up to `grace` for them. True when all ended;
    // false when some are abandoned (still running; the caller must keep what they use alive).
    // Either way no answer is delivered afterwards.
    bool finish(std::chrono::milliseconds grace);

    // Jobs whose threads are still running (including those whose page stopped waiting).
    int threads_running() const;

private:
    template <class T, class Progress>
    static void run(const std::shared_ptr<detail::JobTracker>& tracker,
                    const std::shared_ptr<detail::JobState>& state, Job<T, Progress> job) {
        JobScope<Progress> scope(tracker, state, std::move(job.progress));
        std::function<void()> answer;
        try {
            auto value = std::make_shared<T>(job.work(scope));
            answer = [state, done = std::move(job.done), value] {
                if (state->settle())
                    done(std::move(*value));
            };
        } catch (...) {
            answer = [state, failed = std::move(job.failed),
                      error = detail::describe_current_exception()] {
                if (state->settle())
                    failed(error);
            };
        }
        detail::post(tracker, std::move(answer));
    }

    static void watch_owner(QObject* owner, const std::shared_ptr<detail::JobState>& state);

    std::shared_ptr<detail::JobTracker> tracker_;
    std::unique_ptr<QObject> mailbox_;
    JobRunner* previous_ = nullptr;
};

// Starts `job` for `owner` on the program's runner.
template <class T, class Progress>
JobHandle start_job(QObject* owner, Job<T, Progress> job) {
    return JobRunner::current().start(owner, std::move(job));
}

// The common shape: work without progress, its value to `done`, its error to `failed`.
template <class T>
JobHandle start_job(QObject* owner, std::function<T()> work, std::function<void(T)> done,
                    JobFailed failed, std::chrono::milliseconds time_limit = {}) {
    return start_job(owner, Job<T>{.work = [work = std::move(work)](JobScope<>&) { return work(); },
                                   .done = std::move(done),
                                   .failed = std::move(failed),
                                   .time_limit = time_limit});
}

// For pages that show an error the way they show a failed value: `fallback` turns the error's
// words into that value, which goes to `done`.
template <class T>
JobHandle start_job_with_fallback(QObject* owner, std::function<T()> work,
                                  std::function<void(T)> done,
                                  std::function<T(const QString&)> fallback,
                                  std::chrono::milliseconds time_limit = {}) {
    JobFailed failed = [done, fallback = std::move(fallback)](const QString& error) {
        done(fallback(error));
    };
    return start_job<T>(owner, std::move(work), std::move(done), std::move(failed), time_limit);
}

}  // namespace pellucor::ui
