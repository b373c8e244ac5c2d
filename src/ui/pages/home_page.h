// The dashboard the window opens on: a hero with a memory-based score and the memory trim, four
// live cells refreshed each second while the page is visible, two information panels filled once
// (gathered on a worker, since GPU detection and the power plan query run commands) and a row
// of shortcuts to other pages. The window never waits for the machine: each second's reading
// is taken on a worker too, and a tick that finds the last reading still underway is skipped.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVector>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/diagnostics/hardware.h"
#include "platform/platform.h"
#include "ui/background.h"

namespace pellucor::ui {

// One row of an information panel; `percent` adds a progress bar under the value.
struct InfoRow {
    QString tag;
    QString value;
    QString meta;
    std::optional<double> percent;
};

// The panel's rich text: one full-width table, one cell per row.
QString format_info_html(const QVector<InfoRow>& rows);

// What the two information panels show; `ok` is false when the facts could not be gathered.
struct StaticPanels {
    bool ok = false;
    QVector<InfoRow> environment;
    QVector<InfoRow> hardware;
};

// Gathers the panels' facts: the overview, the primary GPU and the active power plan. Runs
// commands, so the page calls it on a worker.
StaticPanels collect_static_panels(platform::Platform& platform);

// A live cell's reading: its value, sub line and tone colour (#RRGGBB).
struct CellReading {
    QString value;
    QString sub;
    QString tone;
};

QString tone_for_percent(double percent);
CellReading cpu_cell(const Snapshot& snapshot);
CellReading ram_cell(const Snapshot& snapshot);
// `usage` is C:\'s usage, none when it could not be read.
CellReading disk_cell(const std::optional<platform::DriveUsage>& usage, const Snapshot& snapshot);
CellReading net_cell(const Snapshot& snapshot);

// 100 minus the memory percent cut to a whole number, within 0..100.
int memory_score(double ram_percent);
// The status line and its colour for a score.
struct HealthStatus {
    QString text;
    QString colour;
};
HealthStatus health_for_score(int score);

// One second's reading for the live cells; `ok` is false when the snapshot failed.
struct LiveReading {
    bool ok = false;
    Snapshot snapshot;
    std::optional<platform::DriveUsage> system_drive;  // C:\'s usage, none when unreadable
};
LiveReading read_live(platform::Platform& platform, LiveSnapshot& live);

using GoPage = std::function<void(const QString& page_id)>;

class HomePage : public QWidget {
    Q_OBJECT
public:
    HomePage(platform::Platform& platform, BridgeCall bridge, GoPage go_page,
             QWidget* parent = nullptr);
    ~HomePage() override;

    // Takes a reading on a worker, then updates the live cells and the score and fills the
    // panels (on a worker) on a full refresh or while they were never filled. Skipped while
    // the previous reading is underway; a full refresh asked meanwhile is kept for the next.
    void refresh(bool light = false);
    // Asks, then runs the memory trim on a worker; refused while one is running.
    void clean_memory();

    // For tests and screenshots.
    QLabel* cell_value(const QString& key) const { return cells_.value(key).value; }
    QLabel* cell_sub(const QString& key) const { return cells_.value(key).sub; }
    QFrame* cell_bar(const QString& key) const { return cells_.value(key).bar; }
    QLabel* score_label() const { return score_; }
    QLabel* status_label() const { return status_text_; }
    QLabel* status_dot() const { return status_dot_; }
    QTextEdit* environment_view() const { return environment_view_; }
    QTextEdit* hardware_view() const { return hardware_view_; }
    QPushButton* memory_button() const { return memory_button_; }
    QTimer* refresh_timer() const { return &const_cast<HomePage*>(this)->timer_; }
    bool panels_filled() const { return panels_filled_; }
    bool panels_loading() const { return panels_job_.running(); }
    bool live_reading() const { return live_job_.running(); }
    bool memory_clean_running() const { return memory_job_.running(); }
    QList<QPushButton*> shortcut_buttons() const { return shortcuts_; }

signals:
    // A reading came back and the page shows it (`read` false: it failed, nothing changed).
    void live_refreshed(bool read);
    void panels_refreshed();
    void memory_clean_finished(const QString& message);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Cell {
        QLabel* value = nullptr;
        QLabel* sub = nullptr;
        QFrame* bar = nullptr;
    };

    QWidget* build_hero();
    QWidget* build_live_bar();
    QWidget* build_panels();
    QWidget* build_shortcuts();
    void show_cell(const QString& key, const CellReading& reading);
    void show_live(const LiveReading& reading);
    void load_panels();
    void show_panels(const StaticPanels& panels);
    void memory_clean_done(const FeatureResult& result);

    platform::Platform& platform_;
    BridgeCall bridge_;
    GoPage go_page_;
    // Made and used by the reading job only; shared so a job that outlives the page keeps it.
    std::shared_ptr<std::unique_ptr<LiveSnapshot>> live_ =
        std::make_shared<std::unique_ptr<LiveSnapshot>>();
    bool panels_filled_ = false;
    bool panels_wanted_ = false;  // a full refresh waits for its reading
    QTimer timer_;
    QMap<QString, Cell> cells_;
    QLabel* score_ = nullptr;
    QLabel* status_dot_ = nullptr;
    QLabel* status_text_ = nullptr;
    QTextEdit* environment_view_ = nullptr;
    QTextEdit* hardware_view_ = nullptr;
    QPushButton* memory_button_ = nullptr;
    QList<QPushButton*> shortcuts_;
    JobHandle live_job_;
    JobHandle panels_job_;
    JobHandle memory_job_;
};

}  // namespace pellucor::ui
