/*
 * Turns journal data into what the pages show and wraps the journal's preview, record and undo
 * calls for them. plan_html and undo_lines only format, and show_plan_dialog puts a plan into a
 * window. journal_page_run works on the caller's thread and returns when the body is done, while
 * start_preview and start_undo start a job and answer through done or failed. The run_id from
 * journal_page_run is what start_undo later takes to find the run again.
 */
#include "ui/pages/journal_views.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "core/journal/text_lines.h"

namespace pellucor::ui {

namespace {

QString escaped(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped();
}

// The lines a change to a text file puts in (+) and takes out (−).
QString line_edits_html(const journal::LineEdits& edits) {
    // No edits give an empty string, not an empty list, so plan_html can append the result for any
    // change.
    if (edits.added.empty() && edits.removed.empty())
        return {};
    QString html = QStringLiteral("<ul>");
    // The first pair is spelled out because it fixes the element type for the second. The pairs
    // hold pointers so that the line vectors are not copied.
    for (const auto& [sign, lines] : {std::pair{"+ ", &edits.added}, {"− ", &edits.removed}}) {
        for (const std::string& line : *lines) {
            html += QStringLiteral("<li><code>") + QString::fromUtf8(sign) + escaped(line) +
                    QStringLiteral("</code></li>");
        }
    }
    return html + QStringLiteral("</ul>");
}

}  // namespace

QString plan_html(const journal::Plan& plan, PlanTense tense) {
    const bool done = tense == PlanTense::recorded;
    // arg runs while the string holds only fixed markup. Called after the texts are appended, it
    // would also replace a %1 inside one of them.
    QString html = (done ? QStringLiteral("<p><b>已记录的变更：%1 项</b></p><ul>")
                         : QStringLiteral("<p><b>将要进行的变更：%1 项</b></p><ul>"))
                       .arg(plan.changes.size());
    for (const journal::Change& change : plan.changes) {
        html += QStringLiteral("<li>") + escaped(journal::change_title(change));
        // A reversible change shows its old and new state; any other shows the instruction text in
        // place of the two states.
        if (change.reversible()) {
            html += QStringLiteral("：") +
                    escaped(journal::state_text(change.kind, change.before)) +
                    QStringLiteral(" → ") + escaped(journal::state_text(change.kind, change.after));
        } else {
            html += QStringLiteral("（无法自动撤销：") + escaped(change.instruction) +
                    QStringLiteral("）");
        }
        html += line_edits_html(journal::line_edits(change));
        html += QStringLiteral("</li>");
    }
    // arg applies to the bracketed literal and not to html, so percent signs in the change texts
    // above stay as they are.
    html += (done ? QStringLiteral("</ul><p><b>已运行的命令：%1 条</b></p><ul>")
                  : QStringLiteral("</ul><p><b>将要运行的命令：%1 条</b></p><ul>"))
                .arg(plan.commands.size());
    for (const std::string& command : plan.commands)
        html += QStringLiteral("<li><code>") + escaped(command) + QStringLiteral("</code></li>");
    return html + QStringLiteral("</ul>");
}

// The returned pointer is valid only until the dialog closes or the parent is destroyed, whichever
// comes first.
QDialog* show_plan_dialog(QWidget* parent, const journal::Plan& plan) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("planDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("预览：将要进行的变更"));
    dialog->resize(720, 520);
    auto* layout = new QVBoxLayout(dialog);
    auto* hint = new QLabel(QStringLiteral("以下为预演结果，尚未对系统做任何修改。"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* view = new QTextBrowser;
    view->setObjectName(QStringLiteral("planView"));
    view->setHtml(plan_html(plan));
    layout->addWidget(view, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    // The Close button has the reject role, so the box emits rejected for it. reject() then closes
    // the dialog, which also deletes it.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->show();
    return dialog;
}

std::vector<ActionResult> undo_lines(const journal::UndoReport& report) {
    std::vector<ActionResult> lines;
    for (const journal::UndoLine& line : report.lines) {
        const bool fine = line.outcome == journal::UndoOutcome::restored ||
                          line.outcome == journal::UndoOutcome::already;
        lines.push_back({fine, journal::change_title(line.change) + "：" +
                                   journal::undo_outcome_label(line.outcome) + "。" +
                                   line.message});
    }
    // The note becomes one more failing line, so a report that holds nothing but a note, as
    // start_undo makes for an unreadable run, still shows its reason.
    if (!report.note.empty())
        lines.push_back({false, report.note});
    return lines;
}

// The body has finished when this returns, so it may write into the caller's locals by reference,
// as run_tweaks does. A missing id becomes an empty string, which pages test with isEmpty().
JournaledRun journal_page_run(platform::Platform& machine, const char* origin,
                              const nlohmann::ordered_json& selection,
                              const std::function<void(platform::Platform&)>& body) {
    std::string note;
    const auto id = journal::record_run(machine, origin, selection, body, &note);
    return {QString::fromStdString(id.value_or(std::string())), QString::fromStdString(note)};
}

// The body must write only through the platform it is handed; a call on the real machine would
// bypass the preview. The preview lives inside the job, so its plan is taken before it goes out of
// scope. machine is held by reference and must outlive the job.
JobHandle start_preview(QObject* owner, platform::Platform& machine,
                        std::function<void(platform::Platform&)> body,
                        std::function<void(journal::Plan)> done, JobFailed failed) {
    return start_job(owner, Job<journal::Plan>{.work =
                                                   [&machine, body = std::move(body)](JobScope<>&) {
                                                       journal::PreviewPlatform preview(machine);
                                                       body(preview);
                                                       return preview.plan();
                                                   },
                                               .done = std::move(done),
                                               .failed = std::move(failed)});
}

JobHandle start_undo(QObject* owner, platform::Platform& machine, const QString& run_id,
                     std::function<void(journal::UndoReport)> done, JobFailed failed) {
    return start_job(owner, Job<journal::UndoReport>{
                                .work =
                                    [&machine, id = run_id.toStdString()](JobScope<>&) {
                                        const auto run = journal::load_run(machine, id);
                                        // An unreadable run does not count as a failed job: done
                                        // receives a report with no lines and only this note, so
                                        // callers have to look at the note as well.
                                        if (!run) {
                                            journal::UndoReport missing;
                                            missing.note = "找不到本次的变更记录，无法撤销。";
                                            return missing;
                                        }
                                        return journal::undo_run(machine, *run, false);
                                    },
                                .done = std::move(done),
                                .failed = std::move(failed)});
}

}  // namespace pellucor::ui
