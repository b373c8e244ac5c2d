/*
 * Shows recent system events and starts two Windows tools from tiles. Loading runs a bridge call
 * in a job, turns its JSON answer into text, pill caption and tone through event_list_view, and
 * puts these on the card. The tools share start_tool, which disables the clicked button while its
 * job runs and reports a failure in a message box. Jobs receive the platform by pointer, so it
 * must outlive them, while widgets are touched in the result callbacks.
 */
#include "ui/pages/security_page.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

#include "core/bridge/features_api.h"
#include "core/diagnostics/system_shortcuts.h"
#include "core/text.h"
#include "ui/background.h"
#include "ui/design_tokens.h"
#include "ui/style_text.h"
#include "ui/widgets.h"

namespace pellucor::ui {

using json = nlohmann::ordered_json;

namespace {

// Upper limit sent to the bridge as max_events; the view itself shows whatever number of items
// comes back.
constexpr int kEventsShown = 40;

// Strings are returned without JSON quotes, null becomes empty, and other values use their JSON
// form: 41 gives "41" and true gives "true". Callers can therefore read a number or a string
// alike.
QString text_of(const json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

// An absent key and a null value both give an empty string, so callers need just one emptiness
// test.
QString field(const json& item, const char* key) {
    const auto it = item.find(key);
    return it == item.end() ? QString() : text_of(*it);
}

QFrame* security_hero() {
    auto* row = new QHBoxLayout;
    QFrame* hero = hero_frame(QString::fromUtf8(TOKENS.warn), row);
    row->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(10);
    texts->addWidget(card_title(QStringLiteral("安全概览")));
    auto* title = new QLabel(QStringLiteral("系统事件与启动项检查"));
    title->setStyleSheet(
        styled("QLabel { color: {text}; font-size: 18px; font-weight: 700; border: none; }"));
    texts->addWidget(title);
    texts->addWidget(
        muted(QStringLiteral("只读检查，不会修改系统策略。高危操作请在系统优化页执行。")));
    row->addLayout(texts, 1);
    row->addWidget(status_pill(QStringLiteral("只读"), QStringLiteral("accent")), 0, Qt::AlignTop);
    return hero;
}

// Returns the first button found below the tile, which relies on action_tile putting its button
// inside the frame.
QPushButton* tile_button(QFrame* tile) {
    return tile->findChild<QPushButton*>();
}

}  // namespace

// Depends on nothing but the JSON, with no widget or platform access. The checks go from outside
// in: wrong type, failed answer, empty list, then the formatted events.
EventListView event_list_view(const json& result) {
    if (!result.is_object()) {
        // The text names the JSON type received, for example "array" or "null".
        return {QStringLiteral("返回异常: %1").arg(QString::fromUtf8(result.type_name())),
                QStringLiteral("失败"), QStringLiteral("danger")};
    }
    const auto ok = result.find("ok");
    // Success needs a real boolean true; a missing ok, or a value such as 1, counts as failure.
    // The type is tested before get<bool>(), which throws on a non-boolean.
    if (ok == result.end() || !ok->is_boolean() || !ok->get<bool>()) {
        // The most specific text wins: error, then message, then a fixed line, so the panel is not
        // left blank on failure.
        QString error = field(result, "error");
        if (error.isEmpty())
            error = field(result, "message");
        if (error.isEmpty())
            error = QStringLiteral("读取失败");
        return {error, QStringLiteral("失败"), QStringLiteral("danger")};
    }
    // contains() has to come first, because operator[] on a const JSON object must not be used
    // with a missing key. A missing or non-array items becomes an empty array and takes the next
    // branch.
    const json items =
        result.contains("items") && result["items"].is_array() ? result["items"] : json::array();
    const QString summary = field(result, "message");
    if (items.empty()) {
        return {summary.isEmpty() ? QStringLiteral("暂无警告 / 错误级系统事件。") : summary,
                QStringLiteral("干净"), QStringLiteral("active")};
    }
    QStringList lines;
    for (const json& item : items) {
        if (!item.is_object())
            continue;
        // Builds the heading from the parts present. Time "10:02", level "错误", event_id 41 and
        // source "Disk" give "10:02  [错误]  ID 41  · Disk"; without a time the line starts with a
        // dash.
        QString time = field(item, "time");
        QString head = QStringLiteral("%1  [%2]")
                           .arg(time.isEmpty() ? QStringLiteral("—") : time, field(item, "level"));
        const QString event_id = field(item, "event_id");
        // An id of 0 is treated like no id. Comparing text covers both the number 0 and the string
        // "0", since field() turns both into the same string.
        if (!event_id.isEmpty() && event_id != QLatin1String("0"))
            head += QStringLiteral("  ID %1").arg(event_id);
        const QString source = field(item, "source");
        if (!source.isEmpty())
            head += QStringLiteral("  · %1").arg(source);
        lines << head;
        const QString message = field(item, "message").trimmed();
        if (!message.isEmpty())
            lines << QStringLiteral("  %1").arg(message);
        // An empty line separates this event from the next; the one left after the last event is
        // trimmed below.
        lines << QString();
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QString body = lines.join(QLatin1Char('\n'));
    // The pill counts entries in items, not text lines: 3 events give "3 条" although each takes
    // two or more lines. A summary, if present, goes above the list with an empty line between.
    return {summary.isEmpty() ? body : summary + QStringLiteral("\n\n") + body,
            QStringLiteral("%1 条").arg(items.size()), QStringLiteral("missing")};
}

SecurityPage::SecurityPage(platform::Platform& platform, QWidget* parent)
    : SimplePage(QStringLiteral("安全中心"),
                 QStringLiteral("操作日志 · 开机启动项 · 系统事件（警告/错误）。"), parent),
      platform_(platform) {
    body()->addWidget(security_hero());

    auto* tiles = new QGridLayout;
    tiles->setSpacing(12);
    QFrame* log_tile = action_tile(
        QStringLiteral("LOG"), QStringLiteral("系统事件"),
        QStringLiteral("加载最近的警告 / 错误级系统事件，便于排查异常。"),
        QString::fromUtf8(TOKENS.warn), QStringLiteral("加载日志"), [this] { load_events(); });
    QFrame* sysinfo_tile =
        action_tile(QStringLiteral("SYS"), QStringLiteral("系统信息"),
                    QStringLiteral("打开 Windows 系统信息（msinfo32），查看硬件与组件摘要。"),
                    QStringLiteral("#38bdf8"), QStringLiteral("打开 msinfo32"),
                    [this] { open_system_information(); });
    QFrame* startup_tile =
        action_tile(QStringLiteral("BOOT"), QStringLiteral("启动项"),
                    QStringLiteral("打开任务管理器启动页，检查开机自启程序。"),
                    QString::fromUtf8(TOKENS.accent_2), QStringLiteral("打开启动项"),
                    [this] { open_startup_page(); });
    tiles->addWidget(log_tile, 0, 0);
    tiles->addWidget(sysinfo_tile, 0, 1);
    tiles->addWidget(startup_tile, 0, 2);
    // The buttons are kept so that load_events and start_tool can disable them during a job. They
    // must be set before a click can arrive, which holds because the constructor finishes first.
    load_button_ = tile_button(log_tile);
    sysinfo_button_ = tile_button(sysinfo_tile);
    startup_button_ = tile_button(startup_tile);
    body()->addLayout(tiles);

    QFrame* card = card_frame();
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(16, 14, 16, 14);
    card_layout->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->addWidget(card_title(QStringLiteral("事件列表")));
    head->addStretch();
    pill_ = status_pill(QStringLiteral("未加载"), QStringLiteral("muted"));
    head->addWidget(pill_);
    card_layout->addLayout(head);
    panel_ = result_panel(QStringLiteral("点击「加载日志」查看最近系统事件。"));
    // The stretch here and on the card below gives spare height to the event text rather than to
    // the tiles.
    card_layout->addWidget(panel_, 1);
    body()->addWidget(card, 1);
}

// Ignores calls while a load is running, so two answers can't compete for the panel. Flag, button
// and pill change before the job starts, and show_events undoes them.
void SecurityPage::load_events() {
    if (loading_)
        return;
    loading_ = true;
    load_button_->setEnabled(false);
    pill_->setText(QStringLiteral("加载中"));
    pill_->setStyleSheet(status_pill_style(QStringLiteral("accent")));
    panel_->setPlainText(QStringLiteral("正在读取系统事件，PowerShell 较慢时可能需要一些时间…"));
    platform::Platform* platform = &platform_;
    start_job_with_fallback<json>(
        this,
        [platform] {
            return call(*platform, "api_system_logs",
                        {{"log_name", "System"}, {"max_events", kEventsShown}});
        },
        [this](const json& result) { show_events(result); }, error_result);
}

void SecurityPage::show_events(const json& result) {
    const EventListView view = event_list_view(result);
    panel_->setPlainText(view.text);
    pill_->setText(view.pill);
    pill_->setStyleSheet(status_pill_style(view.tone));
    // Busy state is cleared before events_shown is emitted, so a slot on that signal may call
    // load_events again at once.
    loading_ = false;
    load_button_->setEnabled(true);
    emit events_shown();
}

void SecurityPage::open_system_information() {
    start_tool(sysinfo_button_, [](platform::Platform& platform) {
        // The bridge shortcut is tried first. If its answer has no true ok, msinfo32.exe is
        // started directly and that second result is the one reported.
        const json opened = call(platform, "api_shortcut_open", {{"shortcut_id", "msinfo32"}});
        if (opened.value("ok", false))
            return ActionResult{true, opened.value("message", "")};
        return start_windows_program(platform, {"msinfo32.exe"});
    });
}

void SecurityPage::open_startup_page() {
    start_tool(startup_button_, [](platform::Platform& platform) {
        return start_windows_program(platform, {"taskmgr.exe", "/0", "/startup"});
    });
}

// The button's enabled state doubles as the busy flag, so one tool can't be started twice at once
// while another tool's button stays usable. The start function runs in the job and must not touch
// widgets.
void SecurityPage::start_tool(QPushButton* button,
                              std::function<ActionResult(platform::Platform&)> start) {
    if (!button->isEnabled())
        return;
    button->setEnabled(false);
    platform::Platform* platform = &platform_;
    start_job_with_fallback<ActionResult>(
        this, [platform, start = std::move(start)] { return start(*platform); },
        [this, button](const ActionResult& result) {
            // Re-enabled before the warning, because the box blocks here until it is dismissed.
            // For the same reason tool_start_finished follows a failure only after the user closes
            // the box.
            button->setEnabled(true);
            if (!result.ok) {
                QMessageBox::warning(this, QStringLiteral("无法打开"),
                                     QString::fromStdString(result.message));
            }
            emit tool_start_finished(result.ok);
        },
        action_failure);
}

}  // namespace pellucor::ui
