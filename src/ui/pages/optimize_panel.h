// The "系统优化" page: the tweak catalogue as 67 check boxes in eight cards on three tabs, run
// through the risk guard and the optimization runner on a worker thread, every outcome shown
// line by line with success and failure counts, and three live facts about the machine.
#pragma once

#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QMap>
#include <QMetaType>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

#include "core/journal/selection.h"
#include "core/tweaks/optimize_run.h"
#include "core/tweaks/privacy_optimize.h"
#include "core/tweaks/shell_refresh.h"
#include "platform/platform.h"
#include "ui/background.h"
#include "ui/elevation_offer.h"
#include "ui/pages/latency_panel.h"

class QPushButton;
class QDialog;

Q_DECLARE_METATYPE(pellucor::OptimizeResult)

namespace pellucor::ui {

// One line of a run as it happens, and the run's end with its entry in the change journal
// (empty when it changed nothing).
struct OptimizeLine {
    bool ok = false;
    QString message;
};
struct OptimizeOutcome {
    OptimizeResult result;
    QString run_id;
};

// The page's run (on the calling job's thread): the backup when a high-risk option is set,
// then the runner, journaled; every outcome is reported through `scope` as it happens.
OptimizeOutcome run_page_optimize(platform::Platform& platform, ExplorerRestarter& restarter,
                                  const HostsBlockSettings& hosts_block, const OptionMap& options,
                                  JobScope<OptimizeLine>& scope);

// The three live facts, read on a worker.
struct LiveFacts {
    QString startup_count;
    QString gpu_detected;
    QString cpu_power;
};

class OptimizePanel : public QWidget {
    Q_OBJECT
public:
    explicit OptimizePanel(platform::Platform& platform, HostsBlockSettings hosts_block = {},
                           QWidget* parent = nullptr);

    // The box of a field name ("chk_perf_mmcss"), or nullptr.
    QCheckBox* checkbox(const QString& field) const { return boxes_.value(field); }
    const std::vector<QCheckBox*>& checkboxes() const { return _optimize_checkboxes; }
    QTextBrowser* result_view() const { return opt_result; }
    QLabel* startup_label() const { return lbl_startup_count; }
    QLabel* gpu_label() const { return lbl_gpu_detected; }
    QLabel* cpu_power_label() const { return lbl_cpu_power; }
    const std::vector<std::pair<bool, QString>>& result_lines() const { return _result_lines; }
    ElevationOffer* elevation_offer() const { return elevation_; }
    bool is_running() const { return running_; }
    QPushButton* preview_button() const { return btn_preview_; }
    QPushButton* undo_button() const { return btn_undo_; }
    // Shown after a run that changed the machine: measure what it did.
    QPushButton* measure_button() const { return btn_measure_; }
    QDialog* preview_dialog() const { return preview_dialog_; }
    const QString& last_run_id() const { return last_run_id_; }
    QPushButton* save_selection_button() const { return btn_save_selection_; }
    QPushButton* load_selection_button() const { return btn_load_selection_; }
    // The open "保存选择…" / "载入选择…" file dialog, or nullptr.
    QFileDialog* selection_dialog() const { return selection_dialog_; }

    // The 系统延迟 page whose ticks a selection file also saves and loads (none: only this
    // page's own ticks).
    void set_latency_panel(LatencyPanel* latency) { latency_ = latency; }
    // The ticked options (and the latency page's ticked tweaks) as a selection.
    journal::Selection ticked_selection() const;

    // Field name -> label of the eight graphics boxes.
    static QMap<QString, QString> _gpu_label();

    OptionMap _collect_options() const;

signals:
    void status_message(const QString& text);
    // Every live fact has been read again (tests and the screenshot tool wait for it).
    void facts_refreshed();
    void preview_shown();
    void undo_finished();
    // "测量效果" after a run: the window takes the user to the latency page's measurement.
    void measure_effect_requested();
    // A selection file was written, or read into the ticks (ok false: nothing changed).
    void selection_saved(bool ok);
    void selection_loaded(bool ok);

public slots:
    void _select_all();
    void _deselect_all();
    void _run_optimize();
    void _on_optimize_progress(bool ok, const QString& message);
    void _on_optimize_done(const pellucor::OptimizeResult& result);
    // The dry run of the ticked options on a worker, its plan in a dialog.
    void _preview_optimize();
    // Undoes the page's last run on a worker ("撤销本次").
    void _undo_last_run();
    // "保存选择…" and "载入选择…": a file dialog, then the file written or read on a worker.
    void _save_selection();
    void _load_selection();
    void save_selection_to(const QString& path);
    void load_selection_from(const QString& path);

private:
    void _refresh_result_view(const QString& header = {}, const QString& summary = {});
    // Changes the rendered view in place to what a full render would show after one more line
    // (or, at the end, with the final header and summary): a long run re-rendering everything
    // for each line would stall the window for longer and longer.
    void append_result_line(bool ok, const QString& message);
    void finish_result_view(const QString& header, const QString& summary);
    // Offers the elevated restart when a result line failed for lack of rights.
    void offer_elevation();
    void show_counts();
    void open_selection_dialog(bool save);
    // Says on the status line and in a box (shown without blocking) why a file failed.
    void selection_failed(const QString& title, const QString& text);
    // Ticks what `selection` names and clears the rest; what this page cannot show is counted
    // in the returned note.
    QString tick_selection(const journal::Selection& selection);
    void refresh_live_facts();
    void show_facts(const LiveFacts& facts);
    QWidget* build_tab(int tab);
    QWidget* build_card(int card);

    platform::Platform& platform_;
    HostsBlockSettings hosts_block_;
    // Shared with the run's job, which may outlive the page.
    std::shared_ptr<ExplorerRestarter> restarter_;
    JobHandle facts_job_;
    bool facts_pending_ = false;
    bool running_ = false;
    std::vector<QCheckBox*> _optimize_checkboxes;
    QMap<QString, QCheckBox*> boxes_;
    std::vector<std::pair<bool, QString>> _result_lines;
    ElevationOffer* elevation_ = nullptr;
    QLabel* lbl_startup_count = nullptr;
    QLabel* lbl_gpu_detected = nullptr;
    QLabel* lbl_cpu_power = nullptr;
    QTextBrowser* opt_result = nullptr;
    QPushButton* btn_preview_ = nullptr;
    QPushButton* btn_undo_ = nullptr;
    QPushButton* btn_measure_ = nullptr;
    QPushButton* btn_save_selection_ = nullptr;
    QPushButton* btn_load_selection_ = nullptr;
    QPointer<QFileDialog> selection_dialog_;
    QPointer<LatencyPanel> latency_;
    bool file_busy_ = false;
    QPointer<QDialog> preview_dialog_;
    QString last_run_id_;
};

// Page kit of this page.
std::pair<QFrame*, QVBoxLayout*> _section_card(const QString& title, const QString& hint = {});
QString _tab_stylesheet();
QString _esc(const QString& text);
QString _render_result_html(const std::vector<std::pair<bool, QString>>& lines,
                            const QString& header = {}, const QString& summary = {});

}  // namespace pellucor::ui
