// The 系统清理 page: junk cleaning by category (with a group filter whose hidden ticks survive),
// invalid registry entries, empty folders and the memory trim, in four tabs. Every tool reaches
// the engine through the feature bridge on a worker; while a tool's worker runs its buttons are
// disabled and a second run is refused.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVector>
#include <array>
#include <nlohmann/json.hpp>
#include <optional>

#include "ui/background.h"
#include "ui/pages.h"

namespace pellucor::ui {

// The page's own byte format: B as a whole number, KB..TB with one decimal, steps of 1024.
QString cleanup_size_text(double bytes);

// The group order of the junk list and each group's accent.
extern const std::array<const char*, 5> CLEANUP_GROUPS;
QString cleanup_group_accent(const QString& group);

class CleanupPage : public SimplePage {
    Q_OBJECT
public:
    explicit CleanupPage(BridgeCall bridge, QWidget* parent = nullptr);
    ~CleanupPage() override;

    // One of the registry, folder and memory tools: its buttons, result panel and pill.
    struct ToolTab {
        QPushButton* scan = nullptr;  // "开始扫描"; the memory tab has none
        QPushButton* act = nullptr;   // the clean/delete/trim button
        QPlainTextEdit* panel = nullptr;
        QLabel* pill = nullptr;
        JobHandle job;
    };
    enum Tool { RegistryTool, FolderTool, MemoryTool };

    // Junk tab actions.
    void scan_junk();
    void clean_junk();
    void select_all();
    void clear_selection();
    void set_filter(const QString& group);
    void toggle_log();
    // The keys of the scanned categories that are ticked, in scan order.
    QStringList selected_keys() const;

    // Registry, folder and memory actions.
    void scan_registry();
    void clean_registry();
    void scan_folders();
    void delete_folders();
    void clean_memory();

    // For tests and screenshots.
    QTabWidget* tabs() const { return tabs_; }
    QPushButton* junk_scan_button() const { return scan_button_; }
    QPushButton* junk_clean_button() const { return clean_button_; }
    QPushButton* filter_button(const QString& group) const;
    QMap<QString, QCheckBox*> category_checks() const { return checks_; }
    // True while rows of a rebuilt list still wait for their turn of the event loop.
    bool rows_pending() const { return !pending_.isEmpty(); }
    QLabel* total_label() const { return total_; }
    // The categories of the last junk scan, as the bridge gave them.
    const nlohmann::ordered_json& scanned() const { return scanned_; }
    QLabel* hint_label() const { return hint_; }
    QLabel* junk_pill() const { return junk_pill_; }
    QLabel* log_pill() const { return log_pill_; }
    QPlainTextEdit* log_panel() const { return log_panel_; }
    QPushButton* log_toggle() const { return log_toggle_; }
    QWidget* list_holder() const { return list_; }
    const ToolTab& tool(Tool which) const { return tools_[which]; }
    bool junk_busy() const { return scan_job_.running() || run_job_.running(); }

signals:
    // Each tool's worker reported and the page shows its result.
    void junk_scanned();
    void junk_cleaned();
    void tool_finished(int tool);

private:
    struct CategoryMeta {
        QString key;
        QString name;
        QString size_human;
        double size_bytes = 0;
        qint64 count = 0;
        QString group;
    };
    QWidget* build_junk_tab();
    QWidget* build_tool_tab(Tool which);
    void rebuild_list(bool keep_ticks);
    void clear_list();
    void list_note(const QString& text);
    void add_category_row(const nlohmann::ordered_json& category, bool ticked);
    void add_group_header(const QString& group);
    void add_pending_rows();
    void add_all_pending_rows();
    void refresh_summary();
    void set_junk_busy(bool busy);
    void junk_scan_done(const FeatureResult& result);
    void junk_clean_done(const FeatureResult& result);
    void set_result(Tool which, const QString& text, const QString& pill = QStringLiteral("完成"),
                    const QString& tone = QStringLiteral("muted"));
    void set_tool_busy(Tool which, bool busy, const QString& pill = {});
    void run_scan(Tool which);
    void run_removal(Tool which);
    void scan_done(Tool which, const FeatureResult& result);
    void removal_done(Tool which, const FeatureResult& result);

    BridgeCall bridge_;
    QTabWidget* tabs_ = nullptr;

    // Junk tab.
    QLabel* total_ = nullptr;
    QLabel* junk_pill_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* scan_button_ = nullptr;
    QPushButton* clean_button_ = nullptr;
    QPushButton* select_all_ = nullptr;
    QPushButton* clear_ = nullptr;
    QButtonGroup* filters_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* list_layout_ = nullptr;
    QLabel* log_pill_ = nullptr;
    QPushButton* log_toggle_ = nullptr;
    QPlainTextEdit* log_panel_ = nullptr;
    QMap<QString, QCheckBox*> checks_;
    QVector<CategoryMeta> meta_;
    nlohmann::ordered_json scanned_ = nlohmann::ordered_json::array();
    QString filter_ = QStringLiteral("全部");
    // Ticks of scanned categories without a check box: hidden by the filter, or waiting in
    // `pending_` to be shown.
    QMap<QString, bool> hidden_;
    // The rows of a rebuilt list not added yet, in display order: a list is filled a few rows
    // per turn of the event loop so the window keeps repainting. A group header has no index.
    struct PendingRow {
        std::optional<std::size_t> index;  // into scanned_
        QString group;
    };
    QList<PendingRow> pending_;
    QTimer* row_timer_ = nullptr;
    JobHandle scan_job_;
    JobHandle run_job_;

    // Registry, folder and memory tabs, and the last findings of the first two.
    std::array<ToolTab, 3> tools_{};
    nlohmann::ordered_json findings_[2] = {nlohmann::ordered_json::array(),
                                           nlohmann::ordered_json::array()};
};

}  // namespace pellucor::ui
