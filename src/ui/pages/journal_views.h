// What the pages show of the change journal: the planned changes of a preview in a dialog, and
// the lines of an undo in the pages' result views.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>
#include <utility>
#include <vector>

#include "core/action_result.h"
#include "core/journal/change_journal.h"
#include "core/journal/preview_platform.h"
#include "ui/jobs.h"

namespace pellucor::ui {

// The plan as HTML: one line per change (target: current → new) and the commands that would run.
// A plan before it runs, or the changes a past run recorded.
enum class PlanTense { planned, recorded };
QString plan_html(const journal::Plan& plan, PlanTense tense = PlanTense::planned);

// A dialog titled "预览：将要进行的变更" with the plan; shown without blocking, deleted on close.
QDialog* show_plan_dialog(QWidget* parent, const journal::Plan& plan);

// An undo's lines for a result view: restored and already-as-before count as success;
// changed-since, irreversible and failed lines say why.
std::vector<ActionResult> undo_lines(const journal::UndoReport& report);

// What a page's change left in the change journal: the run's id (empty when it changed
// nothing) and, when the run file could not be written, the text that says so.
struct JournaledRun {
    QString run_id;
    QString note;
};

// Runs `body` (on the calling worker thread) on a journaling view of `machine` and keeps what it
// changed as one run started by `origin` (the page's name) with the page's `selection`. Every
// page that changes Windows goes through here.
JournaledRun journal_page_run(platform::Platform& machine, const char* origin,
                              const nlohmann::ordered_json& selection,
                              const std::function<void(platform::Platform&)>& body);

// Runs `body` against a preview of `machine` as a job of `owner`; `done` gets the plan, `failed`
// the error of a preview that threw.
JobHandle start_preview(QObject* owner, platform::Platform& machine,
                        std::function<void(platform::Platform&)> body,
                        std::function<void(journal::Plan)> done, JobFailed failed);

// Undoes the journal run `run_id` as a job of `owner` (changed-since values are left alone);
// `done` gets the report, `failed` the error of an undo that threw.
JobHandle start_undo(QObject* owner, platform::Platform& machine, const QString& run_id,
                     std::function<void(journal::UndoReport)> done, JobFailed failed);

}  // namespace pellucor::ui
