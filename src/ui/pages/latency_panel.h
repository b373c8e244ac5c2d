// The "latency" page: pick and write a Win32PrioritySeparation preset, and apply or restore any
// selection of the layered latency tweaks. Every write runs on a worker thread, one at a time.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTextBrowser>
#include <QThread>
#include <QVariant>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

#include "core/action_result.h"
#include "platform/platform.h"
#include "ui/background.h"
#include "ui/elevation_offer.h"

namespace pellucor::ui {

using ActionResults = std::vector<ActionResult>;

// The log's rich text: success and failure counts, an optional header, one line per result
// (messages shown literally), an optional summary. Without lines it says "等待执行…".
QString digest_html(const ActionResults& lines, const QString& header = {},
                    const QString& summary = {});

// The two scheduling workers: one write, then the value read back for the page's label.
class Win32Worker : public QThread {
    Q_OBJECT
signals:
    // `current` is the value read back (quint32), or invalid when it cannot be read.
    void done(bool ok, const QString& message, const QVariant& current);

protected:
    Win32Worker(platform::Platform& platform, QObject* parent);
    void report(const ActionResult& result);
    platform::Platform& platform_;
};

// Writes one Win32PrioritySeparation value.
class Win32ApplyWorker : public Win32Worker {
public:
    Win32ApplyWorker(platform::Platform& platform, qint64 value, QObject* parent = nullptr);

protected:
    void run() override;

private:
    qint64 value_;
};

// Writes the Windows default scheduling value.
class Win32RestoreWorker : public Win32Worker {
public:
    explicit Win32RestoreWorker(platform::Platform& platform, QObject* parent = nullptr);

protected:
    void run() override;
};

// Applies or restores the selected latency tweaks as one batch.
class TweaksWorker : public QThread {
    Q_OBJECT
public:
    TweaksWorker(platform::Platform& platform, QStringList ids, bool restore,
                 QObject* parent = nullptr);
signals:
    // The batch's entry in the change journal (empty when it changed nothing).
    void journaled(const QString& run_id);
    void done(const pellucor::ui::ActionResults& results);

protected:
    void run() override;

private:
    platform::Platform& platform_;
    QStringList ids_;
    bool restore_;
};

class LatencyPanel : public QWidget {
    Q_OBJECT
public:
    explicit LatencyPanel(platform::Platform& platform, QWidget* parent = nullptr);
    ~LatencyPanel() override;

    // The controls, for the window's tests and the screenshots.
    QComboBox* preset_combo() const { return combo_; }
    QLabel* current_label() const { return current_; }
    QTextBrowser* log() const { return log_; }
    ElevationOffer* elevation_offer() const { return elevation_; }
    const QList<std::pair<QString, QCheckBox*>>& tweak_boxes() const { return boxes_; }
    QPushButton* button(const QString& text) const;
    const ActionResults& result_lines() const { return lines_; }
    bool busy() const { return busy_; }

    // The four actions of the page's buttons.
    void apply_preset();
    void restore_preset();
    void apply_tweaks();
    void restore_tweaks();
    void check_defaults();
    void clear_checks();
    // The dry run of the ticked tweaks, its plan in a dialog; and the undo of the last batch.
    void preview_tweaks();
    void undo_last_batch();
    QDialog* preview_dialog() const { return preview_dialog_; }
    const QString& last_run_id() const { return last_run_id_; }

signals:
    void status_message(const QString& text);
    void preview_shown();
    void undo_finished();

private:
    QWidget* build_win32_card();
    QWidget* build_category_card(int category);
    QWidget* build_action_bar();
    QWidget* build_log_card();
    QPushButton* add_button(const QString& text, const char* style_class);

    void set_busy(bool on);
    void show_current(const QVariant& current);
    void show_digest(const ActionResults& lines, const QString& header, const QString& summary);
    QStringList selected_ids() const;
    void win32_done(bool ok, const QString& message, const QVariant& current, bool restore);
    void start_tweaks(bool restore);
    void tweaks_done(const ActionResults& results);
    void show_outcome_box(bool ok, const QString& title, const QString& text);

    platform::Platform& platform_;
    QComboBox* combo_ = nullptr;
    QLabel* current_ = nullptr;
    QTextBrowser* log_ = nullptr;
    ElevationOffer* elevation_ = nullptr;
    QList<std::pair<QString, QCheckBox*>> boxes_;
    QList<QPushButton*> buttons_;
    QList<QWidget*> locked_;  // disabled while a worker runs
    bool busy_ = false;
    ActionResults lines_;
    QPointer<Win32ApplyWorker> apply_worker_;
    QPointer<Win32RestoreWorker> restore_worker_;
    QPointer<TweaksWorker> tweaks_worker_;
    QPointer<QDialog> preview_dialog_;
    QString last_run_id_;
    QPushButton* undo_button_ = nullptr;
    std::unique_ptr<BackgroundJobs> jobs_;
};

}  // namespace pellucor::ui

Q_DECLARE_METATYPE(pellucor::ui::ActionResults)
