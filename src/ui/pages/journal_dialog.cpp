/*
 * Shows the runs held in the change journal, undoes a chosen one, and lists and re-applies values
 * that have drifted. The button actions share one pattern: return if busy_ is set, call
 * set_busy(true), run the journal call on a worker, then render the answer into detail_, free the
 * buttons and emit a finishing signal. runs_ follows list_ row for row, so a row number is also an
 * index into it. drifted_ carries the result of check_drift over to reapply_drift. Reading a
 * picked run stands outside the busy flag, so browsing stays possible during a job.
 */
#include "ui/pages/journal_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/pages/journal_views.h"

namespace pellucor::ui {

namespace {

// The two-string arg call fills %1 and %2 in one pass and the next call fills %3, so a run of 3
// changes ends in "3 项变更". The state label is added only to a run that did not complete.
QString run_label(const journal::RunSummary& run) {
    QString label = QStringLiteral("%1  ·  %2  ·  %3 项变更")
                        .arg(QString::fromStdString(run.time), QString::fromStdString(run.origin))
                        .arg(run.changes);
    if (!run.complete)
        label += QStringLiteral("  ·  ") + QString::fromUtf8(journal::run_state_label(false));
    return label;
}

// Title and messages are escaped because they land inside markup: an error text holding <key>
// would otherwise be read as a tag and drop out of the view.
QString lines_html(const QString& title, const std::vector<ActionResult>& lines) {
    QString html =
        QStringLiteral("<p><b>") + title.toHtmlEscaped() + QStringLiteral("</b></p><ul>");
    for (const ActionResult& line : lines) {
        html += QStringLiteral("<li>") + (line.ok ? QStringLiteral("✓ ") : QStringLiteral("✗ ")) +
                QString::fromStdString(line.message).toHtmlEscaped() + QStringLiteral("</li>");
    }
    return html + QStringLiteral("</ul>");
}

}  // namespace

ChangeJournalDialog::ChangeJournalDialog(platform::Platform& platform, QWidget* parent)
    : QDialog(parent), platform_(platform) {
    setObjectName(QStringLiteral("changeJournalDialog"));
    setWindowTitle(QStringLiteral("变更记录"));
    resize(760, 560);
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(
        QStringLiteral("每次优化所做的变更都会在修改前记录修改前后的状态（保留最近 200 "
                       "次，共不超过 16 MB；中途被打断的运行标为“未完成”，同样可以撤销）。"
                       "选择一次记录可查看明细并撤销；"
                       "“检查偏离”列出之后被系统或其他程序改回的项目。"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("journalRuns"));
    layout->addWidget(list_, 1);
    detail_ = new QTextBrowser;
    detail_->setObjectName(QStringLiteral("journalDetail"));
    layout->addWidget(detail_, 2);
    auto* bar = new QHBoxLayout;
    undo_ = new QPushButton(QStringLiteral("撤销所选记录"));
    drift_ = new QPushButton(QStringLiteral("检查偏离"));
    reapply_ = new QPushButton(QStringLiteral("重新应用"));
    auto* close = new QPushButton(QStringLiteral("关闭"));
    // The close button is left out here and set_busy does not touch it, so the dialog can be
    // closed while a job runs.
    for (QPushButton* b : {undo_, drift_, reapply_}) {
        b->setProperty("class", "secondary");
        bar->addWidget(b);
    }
    bar->addStretch();
    bar->addWidget(close);
    layout->addLayout(bar);
    // No row is picked and no drift is known yet, so neither button has anything to work on.
    undo_->setEnabled(false);
    reapply_->setEnabled(false);
    connect(list_, &QListWidget::currentRowChanged, this, &ChangeJournalDialog::show_run);
    connect(undo_, &QPushButton::clicked, this, &ChangeJournalDialog::undo_selected);
    connect(drift_, &QPushButton::clicked, this, &ChangeJournalDialog::check_drift);
    connect(reapply_, &QPushButton::clicked, this, &ChangeJournalDialog::reapply_drift);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last because it uses list_, detail_ and all three action buttons.
    reload();
}

// Works out the three buttons from the current state instead of just switching them, so call it
// after the selection or drifted_ has changed. With on false, undo still needs a current row and
// re-apply a non-empty drifted_.
void ChangeJournalDialog::set_busy(bool on) {
    busy_ = on;
    undo_->setEnabled(!on && list_->currentRow() >= 0);
    drift_->setEnabled(!on);
    reapply_->setEnabled(!on && !drifted_.empty());
}

void ChangeJournalDialog::reload() {
    if (busy_)
        return;
    set_busy(true);
    // The worker captures this reference and not the dialog, which may be gone before the job
    // ends. The platform itself must outlive the job.
    platform::Platform& machine = platform_;
    start_job<journal::RunIndex>(
        this, [&machine] { return journal::list_runs(machine); },
        [this](journal::RunIndex listing) {
            runs_ = std::move(listing.runs);
            list_->clear();
            for (const journal::RunSummary& run : runs_)
                list_->addItem(run_label(run));
            if (runs_.empty())
                detail_->setHtml(QStringLiteral("<p>还没有变更记录。</p>"));
            // Appended, not set, so a note does not wipe the empty-journal message above.
            for (const std::string& note : listing.notes)
                detail_->append(QString::fromStdString(note));
            set_busy(false);
            emit runs_loaded();
        },
        failure(QStringLiteral("读取变更记录失败"), &ChangeJournalDialog::runs_loaded));
}

// Row is -1 when nothing is current. The undo button is updated before the range check so that it
// follows the selection in that case too.
void ChangeJournalDialog::show_run(int row) {
    undo_->setEnabled(!busy_ && row >= 0);
    if (row < 0 || row >= static_cast<int>(runs_.size()))
        return;
    // The list holds summaries; the run itself is read when it is picked.
    platform::Platform& machine = platform_;
    // The id is copied into the job, since a reload may replace runs_ while the worker is still
    // reading.
    start_job<std::optional<journal::Run>>(
        this,
        [&machine, id = runs_[static_cast<std::size_t>(row)].id] {
            return journal::load_run(machine, id);
        },
        [this, row](std::optional<journal::Run> run) {
            // Picks can overtake each other: choose row 2, then row 5, and the answer for row 2
            // finds currentRow at 5 and is dropped instead of covering the newer text.
            if (list_->currentRow() != row)
                return;
            if (!run) {
                detail_->setHtml(QStringLiteral("<p>这次的变更记录无法读取。</p>"));
                return;
            }
            // plan_html takes a Plan, so the recorded changes are moved into one to reuse the
            // layout of the preview.
            journal::Plan shown;
            shown.changes = std::move(run->changes);
            detail_->setHtml(plan_html(shown, PlanTense::recorded));
        },
        [this](const QString& error) {
            detail_->setHtml(QStringLiteral("<p>读取变更记录失败：") + error.toHtmlEscaped() +
                             QStringLiteral("</p>"));
        });
}

void ChangeJournalDialog::show_lines(const QString& title, const std::vector<ActionResult>& lines) {
    detail_->setHtml(lines_html(title, lines));
}

// The ended argument points at one of this class's signals; emit expands to nothing, so the last
// line simply calls that signal. Success and failure thus end in the same signal, and a listener
// waiting for it is not left hanging.
JobFailed ChangeJournalDialog::failure(const QString& title, void (ChangeJournalDialog::*ended)()) {
    return [this, title, ended](const QString& error) {
        set_busy(false);
        show_lines(title, {{false, error.toStdString()}});
        emit(this->*ended)();
    };
}

// Only the id is handed on; start_undo loads the full run on its worker.
void ChangeJournalDialog::undo_selected() {
    const int row = list_->currentRow();
    if (busy_ || row < 0 || row >= static_cast<int>(runs_.size()))
        return;
    set_busy(true);
    start_undo(
        this, platform_, QString::fromStdString(runs_[static_cast<std::size_t>(row)].id),
        [this](journal::UndoReport report) {
            set_busy(false);
            show_lines(
                report.ok() ? QStringLiteral("撤销完成") : QStringLiteral("部分项目未能撤销"),
                undo_lines(report));
            emit undo_finished();
        },
        failure(QStringLiteral("撤销失败"), &ChangeJournalDialog::undo_finished));
}

void ChangeJournalDialog::check_drift() {
    if (busy_)
        return;
    set_busy(true);
    platform::Platform& machine = platform_;
    start_job<journal::DriftReport>(
        this, [&machine] { return journal::check_drift(machine); },
        [this](journal::DriftReport report) {
            // Stored before set_busy(false), which enables re-apply by it. A check that throws
            // leaves the earlier list in place.
            drifted_ = std::move(report.items);
            std::vector<ActionResult> lines;
            for (const journal::DriftItem& item : drifted_) {
                // Marked false so that a drifted item gets the ✗ sign, with the recorded value
                // first and the live one second.
                lines.push_back(
                    {false, journal::change_title(item.change) + "：应为 " +
                                journal::state_text(item.change.kind, item.change.after) +
                                "，当前为 " + journal::state_text(item.change.kind, item.live)});
            }
            for (const std::string& note : report.notes)
                lines.push_back({false, note});
            show_lines(drifted_.empty() ? QStringLiteral("所有已记录的优化仍然有效")
                                        : QStringLiteral("以下 %1 项已偏离").arg(drifted_.size()),
                       lines);
            set_busy(false);
            emit drift_checked();
        },
        failure(QStringLiteral("检查偏离失败"), &ChangeJournalDialog::drift_checked));
}

void ChangeJournalDialog::reapply_drift() {
    if (busy_ || drifted_.empty())
        return;
    set_busy(true);
    platform::Platform& machine = platform_;
    // The worker gets its own copy of the items, which leaves the member to the dialog's thread.
    start_job<journal::ReapplyReport>(
        this, [&machine, items = drifted_] { return journal::reapply(machine, items); },
        [this](journal::ReapplyReport report) {
            std::vector<ActionResult> lines;
            for (const auto& [item, result] : report.lines)
                lines.push_back(
                    {result.ok, journal::change_title(item.change) + "：" + result.message});
            // Cleared even when some items failed, and before set_busy(false), so re-apply stays
            // grey until a new check. If the job throws, this is not reached and the same items
            // can be tried again.
            drifted_.clear();
            show_lines(
                report.ok() ? QStringLiteral("已重新应用") : QStringLiteral("部分项目重新应用失败"),
                lines);
            set_busy(false);
            emit reapply_finished();
        },
        failure(QStringLiteral("重新应用失败"), &ChangeJournalDialog::reapply_finished));
}

}  // namespace pellucor::ui
