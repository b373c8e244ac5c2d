// The "变更记录" dialog of the 设置 page: the runs the change journal holds, one run's changes,
// its undo, and the drift check with its re-apply. Every read and write runs on a worker.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTextBrowser>
#include <vector>

#include "core/journal/change_journal.h"
#include "platform/platform.h"
#include "ui/jobs.h"

namespace pellucor::ui {

class ChangeJournalDialog : public QDialog {
    Q_OBJECT
public:
    // Closing the dialog never waits: its jobs are asked to stop and their answers dropped.
    explicit ChangeJournalDialog(platform::Platform& platform, QWidget* parent = nullptr);

    QListWidget* run_list() const { return list_; }
    QTextBrowser* detail() const { return detail_; }
    QPushButton* undo_button() const { return undo_; }
    QPushButton* drift_button() const { return drift_; }
    QPushButton* reapply_button() const { return reapply_; }
    bool busy() const { return busy_; }

public slots:
    void reload();
    void undo_selected();
    void check_drift();
    void reapply_drift();

signals:
    void runs_loaded();
    void undo_finished();
    void drift_checked();
    void reapply_finished();

private:
    void set_busy(bool on);
    void show_run(int row);
    void show_lines(const QString& title, const std::vector<ActionResult>& lines);
    // What a failed job does: the error under `title`, the buttons free again, and `ended`
    // emitted as after any other answer.
    JobFailed failure(const QString& title, void (ChangeJournalDialog::*ended)());

    platform::Platform& platform_;
    QListWidget* list_ = nullptr;
    QTextBrowser* detail_ = nullptr;
    QPushButton* undo_ = nullptr;
    QPushButton* drift_ = nullptr;
    QPushButton* reapply_ = nullptr;
    bool busy_ = false;
    std::vector<journal::RunSummary> runs_;
    std::vector<journal::DriftItem> drifted_;
};

}  // namespace pellucor::ui
