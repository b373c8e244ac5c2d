// The "安全中心" page: recent warning and error events of the System log, and the way to
// System Information and the startup page of Task Manager. Read-only.
#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>
#include <nlohmann/json.hpp>

#include "core/action_result.h"
#include "platform/platform.h"
#include "ui/pages.h"

namespace pellucor::ui {

// What the result card shows for an answer of the event query.
struct EventListView {
    QString text;
    QString pill;
    QString tone;
};
EventListView event_list_view(const nlohmann::ordered_json& result);

class SecurityPage : public SimplePage {
    Q_OBJECT
public:
    explicit SecurityPage(platform::Platform& platform, QWidget* parent = nullptr);

    // Starts reading the events on a worker; refused while a reading runs.
    void load_events();
    void open_system_information();
    void open_startup_page();
    bool is_loading() const { return loading_; }

    QPushButton* load_button() const { return load_button_; }
    QPushButton* system_information_button() const { return sysinfo_button_; }
    QPushButton* startup_button() const { return startup_button_; }
    QLabel* pill() const { return pill_; }
    QPlainTextEdit* panel() const { return panel_; }

signals:
    // The event list shows the answer of the last reading.
    void events_shown();
    // A tool start has reported (after any warning box was closed).
    void tool_start_finished(bool ok);

private:
    void show_events(const nlohmann::ordered_json& result);
    void start_tool(QPushButton* button, std::function<ActionResult(platform::Platform&)> start);

    platform::Platform& platform_;
    bool loading_ = false;
    QPushButton* load_button_ = nullptr;
    QPushButton* sysinfo_button_ = nullptr;
    QPushButton* startup_button_ = nullptr;
    QLabel* pill_ = nullptr;
    QPlainTextEdit* panel_ = nullptr;
};

}  // namespace pellucor::ui
