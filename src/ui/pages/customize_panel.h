// One page for a catalogue of registry-backed settings: the settings laid out by section, one
// row each with its live state, and every change saved by itself. A change waits 450 ms so
// quick repeated clicks collapse into one write, then runs on a worker thread; states are read
// on a worker too, and the rows show what the registry holds after every batch.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "core/action_result.h"
#include "core/settings/registry_toggle.h"
#include "platform/platform.h"
#include "ui/elevation_offer.h"
#include "ui/jobs.h"

namespace pellucor::ui {

// What the panel needs of one catalogue row.
struct SettingSpec {
    QString id;
    QString label;
    QString section;
    QString description;
    QString recommendation;                            // "on", "off", "depends"
    QString control_type = QStringLiteral("toggle");   // or "dropdown"
    QVector<QPair<QString, qint64>> dropdown_options;  // label, value

    // Any catalogue record with the shared fields (and, for dropdowns, `dropdown_options`).
    template <class Def>
    static SettingSpec from(const Def& def) {
        SettingSpec spec{QString::fromStdString(def.id),
                         QString::fromStdString(def.label),
                         QString::fromStdString(def.section),
                         QString::fromStdString(def.description),
                         QString::fromUtf8(def.recommendation.data(),
                                           static_cast<qsizetype>(def.recommendation.size())),
                         QString::fromStdString(def.control_type),
                         {}};
        if constexpr (requires { def.dropdown_options; }) {
            for (const auto& option : def.dropdown_options)
                spec.dropdown_options.append({QString::fromStdString(option.label), option.value});
        }
        return spec;
    }
};

// The catalogue's operations. The reads and applies run on worker threads, so everything they
// capture must be safe to use from there and must outlive the panel's workers.
struct PanelOperations {
    std::function<SettingState(const std::string&)> get_state;
    std::function<ActionResult(const std::string&, bool)> apply_toggle;
    std::function<std::string(Recommendation)> recommendation_label_fn;
    std::function<bool(const std::string&)> default_checked_fn;
    std::function<int(const std::string&)> get_dropdown_index;            // optional
    std::function<ActionResult(const std::string&, int)> apply_dropdown;  // optional
};

// Where a panel's batches go in the change journal: each batch is one run on `machine`, started
// by `origin` (the page's name), applied through the catalogue's operations bound to the
// journaling view the run hands out. Without one the batches are not journaled.
struct PanelJournal {
    platform::Platform* machine = nullptr;
    const char* origin = "";
    std::function<PanelOperations(platform::Platform&)> bind;
};

// One write the panel waits to make: kind "toggle" with the wanted flag (0 or 1), or kind
// "dropdown" with the chosen option index.
struct ApplyJob {
    QString kind;
    QString id;
    int value = 0;
};

struct JobResult {
    QString id;
    bool ok = false;
    QString message;
};

// What a batch of writes came to: one result per write in order, the batch's run in the change
// journal (empty when it changed nothing or is not journaled) and the text saying the run could
// not be kept.
struct BatchOutcome {
    QVector<ApplyJob> jobs;
    QVector<JobResult> results;
    QString run_id;
    QString journal_note;
};

// Makes the writes of `jobs` in order (on the calling job's thread), through the journal when
// it has a machine.
BatchOutcome apply_settings_batch(QVector<ApplyJob> jobs, const PanelOperations& operations,
                                  const PanelJournal& journal);

class CustomizePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int _DEBOUNCE_MS = 450;
    static constexpr int kFlushAfterBatchMs = 100;

    CustomizePanel(QVector<SettingSpec> settings, const QStringList& section_order,
                   const QString& intro, PanelOperations operations, bool compact_layout = false,
                   QWidget* parent = nullptr);

    // Reads every state again (on a worker) and shows it.
    void refresh_states();
    // From now on every batch is a run of the change journal.
    void set_journal(PanelJournal journal) { journal_ = std::move(journal); }
    // The change journal's run of the last batch (empty when it changed nothing).
    const QString& last_run_id() const { return last_run_id_; }

    // For tests and the screenshots.
    QCheckBox* check_box(const QString& id) const { return check_boxes_.value(id); }
    QComboBox* dropdown(const QString& id) const { return dropdowns_.value(id); }
    QLabel* state_label(const QString& id) const { return state_labels_.value(id); }
    QLabel* recommendation_text(const QString& id) const {
        return recommendation_labels_.value(id);
    }
    QPushButton* refresh_button() const { return refresh_button_; }
    QPushButton* recommend_button() const { return recommend_button_; }
    QPushButton* apply_all_button() const { return apply_all_button_; }
    ElevationOffer* elevation_offer() const { return elevation_; }
    const QVector<ApplyJob>& pending_jobs() const { return pending_; }
    bool is_applying() const { return batch_job_.running(); }
    bool is_refreshing() const { return refreshing_; }
    bool is_ui_ready() const { return ui_ready_; }

signals:
    void status_message(const QString& text);
    // After a batch has reported and its failures (if any) are shown.
    void batch_reported(const QVector<JobResult>& results);
    void states_refreshed();

private:
    struct StateRead {
        QString id;
        bool dropdown = false;
        int index = 0;
        SettingState state;
        bool fallback_checked = false;
    };

    QWidget* build_section(const QString& title, const QVector<SettingSpec>& rows);
    QWidget* build_row(const SettingSpec& spec);
    void show_states(const QVector<StateRead>& reads);
    void _schedule_apply(const QString& id);
    void queue_job(const ApplyJob& job);
    void _run_jobs(QVector<ApplyJob> jobs);
    void _flush_pending();
    void _on_batch_done(const BatchOutcome& outcome);
    void _apply_all();
    void _apply_recommendations();
    void update_enabled();
    QString label_of(const QString& id) const;

    QVector<SettingSpec> settings_;
    PanelOperations operations_;
    PanelJournal journal_;
    QString last_run_id_;
    bool compact_;
    QMap<QString, SettingSpec> by_id_;
    QMap<QString, QCheckBox*> check_boxes_;
    QStringList check_order_;
    QMap<QString, QComboBox*> dropdowns_;
    QMap<QString, QLabel*> state_labels_;
    QMap<QString, QLabel*> recommendation_labels_;
    QMap<QString, QTimer*> debounce_timers_;
    QVector<ApplyJob> pending_;  // one per setting, in the order they entered
    JobHandle batch_job_;
    bool refreshing_ = false;
    bool refresh_again_ = false;
    bool ui_ready_ = false;
    QWidget* content_ = nullptr;
    QPushButton* refresh_button_ = nullptr;
    QPushButton* recommend_button_ = nullptr;
    QPushButton* apply_all_button_ = nullptr;
    ElevationOffer* elevation_ = nullptr;
};

}  // namespace pellucor::ui
