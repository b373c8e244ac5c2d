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
class MeasureSection;

// The log's rich text: success and failure counts, an optional header, one line per result
// (messages shown literally), an optional summary. Without lines it says "等待执行…".
QString digest_html(const ActionResults& lines, const QString& header = {},
                    const QString& summary = {});

// A scheduling write and the value read back after it for the page's label (quint32, or
// invalid when it cannot be read).
struct Win32Outcome {
    ActionResult result;
    QVariant current;
};

// A batch of latency tweaks applied or restored, and its run in the change journal (empty when
// it changed nothing).
struct TweaksOutcome {
    ActionResults results;
    QString run_id;
};

class LatencyPanel : public QWidget {
    Q_OBJECT
public:
    explicit LatencyPanel(platform::Platform& platform, QWidget* parent = nullptr);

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
    // The "效果测评" section at the foot of the page.
    MeasureSection* measure_section() const { return measure_; }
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
    void start_win32(bool restore, std::function<ActionResult(platform::Platform&)> write);
    void win32_done(const Win32Outcome& outcome, bool restore);
    void start_tweaks(bool restore);
    void tweaks_done(const TweaksOutcome& outcome);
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
    QPointer<QDialog> preview_dialog_;
    QString last_run_id_;
    QPushButton* undo_button_ = nullptr;
    MeasureSection* measure_ = nullptr;
};

}  // namespace pellucor::ui

Q_DECLARE_METATYPE(pellucor::ui::ActionResults)
