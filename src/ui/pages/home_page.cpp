/*
 * Builds a dashboard page fed by two kinds of job. A live reading, requested by a one-second timer
 * while the page is visible, fills the four cells and the score. The environment and hardware
 * tables come from a second job, which show_live starts when a full refresh was asked for or no
 * tables have been filled yet. Free functions turn raw readings into text and colours, and the
 * show methods put these into widgets, so the widgets must be built before a result arrives. A job
 * handle for each kind of work keeps runs of that kind from overlapping.
 */
#include "ui/pages/home_page.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "core/diagnostics/gpu_driver_detect.h"
#include "core/diagnostics/system_info.h"
#include "core/power/power_optimize.h"
#include "core/shell/version.h"
#include "ui/design_tokens.h"
#include "ui/qt_text.h"
#include "ui/style_text.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"

namespace pellucor::ui {

namespace {

using json = nlohmann::ordered_json;

// The page's own colours besides the design tokens.
constexpr const char* kTeal = "#5eead4";
constexpr const char* kLine = "#1e2430";
// Stands for a missing value and also serves as a marker: format_info_html drops the second line
// of a row whose meta equals this text. It isn't ASCII, so it has to be converted with fromUtf8.
constexpr const char* kDash = "—";

struct CellSpec {
    const char* key;
    const char* title;
};
// The keys link build_live_bar, which stores the cell widgets under them, to show_live, which
// looks them up again. A key changed here must change there too. The array order is the order on
// screen.
constexpr std::array<CellSpec, 4> kCells{{
    {"cpu", "CPU 负载"},
    {"ram", "内存占用"},
    {"disk", "系统盘"},
    {"net", "网络吞吐"},
}};

struct Shortcut {
    const char* label;
    const char* page_id;
};
// The label is only displayed; the page_id goes unchanged to the go_page_ callback, so it must be
// an id that the callback understands.
constexpr std::array<Shortcut, 4> kShortcuts{{
    {"系统优化", "perf"},
    {"系统延迟", "latency"},
    {"电源计划", "power"},
    {"系统清理", "cleanup"},
}};

// Substrings of an adapter name that betray a virtual machine.
constexpr std::array<const char*, 5> kVirtualAdapters{"VMware", "VirtualBox", "Hyper-V", "QXL",
                                                      "Virtio"};

QString utf8(const std::string& text) {
    return QString::fromStdString(text);
}

// Fixed-point text rounded as printf does (a binary tie such as 1.25 goes to the even digit).
QString fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return QString::fromLatin1(text);
}

// A label of this page: pixel size turned into points (0.75 × px), its own colour.
QLabel* page_label(const QString& text, int px, bool bold, const QString& colour) {
    // The floor of 8 points matters for small text: 36 px becomes 27 pt, while 9 px would be 6.75
    // pt and is raised to 8. The label has no parent yet; it gets one through the layout it is
    // added to.
    auto* label = new QLabel(text);
    label->setFont(ui_font(std::max(8.0, px * 0.75), bold));
    label->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: transparent; }").arg(colour));
    return label;
}

// Re-styling re-polishes the widget, so it is done only when the colour really changes.
void restyle(QWidget* widget, const QString& sheet) {
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

void recolour(QLabel* label, const QString& colour) {
    restyle(label, QStringLiteral("QLabel { color: %1; background: transparent; }").arg(colour));
}
QString token(const char* value) {
    return QString::fromUtf8(value);
}

// Text made only of spaces counts as missing, but a value that is kept is returned untrimmed.
QString or_dash(const QString& value) {
    return value.trimmed().isEmpty() ? QString::fromUtf8(kDash) : value;
}

// Dropping empty parts first avoids stray separators: an architecture without a build number gives
// just the architecture, and no parts at all give an empty string.
QString join_present(const QStringList& parts) {
    QStringList present;
    for (const QString& part : parts) {
        if (!part.isEmpty())
            present << part;
    }
    return present.join(QStringLiteral(" · "));
}

QVector<InfoRow> hint_rows(const QString& value) {
    return {{QStringLiteral("提示"), value, {}, std::nullopt}};
}

QTextEdit* info_view() {
    auto* view = new QTextEdit;
    view->setReadOnly(true);
    view->setFrameShape(QFrame::NoFrame);
    // The view is only a display surface: it takes no focus and keeps no undo history, and its
    // content is replaced as a whole through setHtml.
    view->setFocusPolicy(Qt::NoFocus);
    view->setUndoRedoEnabled(false);
    view->document()->setDocumentMargin(0);
    view->setMinimumHeight(220);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFont(ui_font(10));
    view->setStyleSheet(
        styled("QTextEdit { background: transparent; color: {text}; border: none;"
               " selection-background-color: #334155; }"));
    // Placeholder row shown until show_panels replaces it with a result or a failure hint.
    view->setHtml(format_info_html(hint_rows(QStringLiteral("正在读取…"))));
    return view;
}

// The style is bound to the object name because labels, text views, dividers and cell bars are
// QFrames too; a plain QFrame selector would draw this border around those children as well. The
// first arg call fills %1 to %3 together, which leaves %4 for the radius.
QFrame* bordered_frame(const char* name, const QString& background, int radius) {
    auto* frame = new QFrame;
    frame->setObjectName(QString::fromUtf8(name));
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3;"
                                        " border-radius: %4px; }")
                             .arg(frame->objectName(), background, token(kLine))
                             .arg(radius));
    return frame;
}

// The overview's GPU, disk, system, host, uptime and network rows.
InfoRow gpu_row(platform::Platform& platform) {
    // These defaults are what the row shows when no adapter is found or detection throws, so a GPU
    // failure doesn't cost the other rows.
    InfoRow row{QStringLiteral("GPU"), QStringLiteral("未检测到"), QStringLiteral("本机探测"), {}};
    try {
        if (const auto gpu = primary_gpu(platform)) {
            row.value = utf8(gpu->model_hint.empty() ? gpu->name : gpu->model_hint);
            // With an adapter present, the meta line holds only what is known. If both vendor
            // label and driver version are empty it becomes empty, and format_info_html then
            // leaves the line out.
            row.meta =
                join_present({utf8(vendor_label(gpu->vendor)),
                              gpu->driver_version.empty()
                                  ? QString()
                                  : QStringLiteral("驱动 %1").arg(utf8(gpu->driver_version))});
        }
    } catch (const std::exception&) {
    }
    return row;
}

// Describes only the first disk in the list. Without a usable list the row keeps its dashes and
// has no progress bar.
InfoRow disk_row(const json& disks) {
    InfoRow row{QStringLiteral("磁盘"), QString::fromUtf8(kDash), QString::fromUtf8(kDash), {}};
    if (!disks.is_array() || disks.empty())
        return row;
    const json& first = disks.front();
    QString mount = string_member(first, "mount");
    if (mount.isEmpty())
        mount = QStringLiteral("C:\\");
    row.value =
        QStringLiteral("%1 共 %2").arg(mount, utf8(format_bytes(first.value("total", json()))));
    const json percent = first.value("percent", json());
    QString used;
    // The bar and the used text depend on a numeric percent. A value of 63.4 gives the text 63%
    // while row.percent keeps 63.4; anything that isn't a number leaves just the free space in the
    // meta line.
    if (percent.is_number()) {
        used = QStringLiteral("%1% 已用").arg(fixed(percent.get<double>(), 0));
        row.percent = percent.get<double>();
    }
    row.meta = join_present(
        {QStringLiteral("空闲 %1").arg(utf8(format_bytes(first.value("free", json())))), used});
    return row;
}

InfoRow network_row(const json& network) {
    InfoRow row{
        QStringLiteral("网络"), QStringLiteral("无活动 IPv4"), QString::fromUtf8(kDash), {}};
    if (!network.is_array() || network.empty())
        return row;
    const json& first = network.front();
    // Address and adapter name come from the first entry, while the count covers the whole list.
    // Three entries with a named first one give the name plus a total of 3; a single unnamed entry
    // keeps the dash.
    const auto count = static_cast<qsizetype>(network.size());
    row.value = or_dash(string_member(first, "ip"));
    const QString nic = string_member(first, "name");
    if (!nic.isEmpty()) {
        row.meta = count > 1 ? QStringLiteral("网卡 %1 · 共 %2 个").arg(nic).arg(count)
                             : QStringLiteral("网卡 %1").arg(nic);
    } else if (count > 1) {
        row.meta = QStringLiteral("共 %1 个网卡").arg(count);
    }
    return row;
}

// Maps the placeholder for unavailable data to an empty string, so that or_dash and join_present
// treat it like any other missing value instead of printing it.
QString known(const QString& value) {
    return value == QString::fromUtf8(UNAVAILABLE) ? QString() : value;
}

}  // namespace

// Writes nested tables with inline styles: an outer row for each entry, and inside it a tag column
// beside the value, meta and optional bar. Tag, value and meta are escaped because they can hold
// machine-supplied text such as host or adapter names, where a < would otherwise be read as
// markup.
QString format_info_html(const QVector<InfoRow>& rows) {
    const QString line = token(kLine);
    QString html = QStringLiteral(
        "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" style=\"font-family: "
        "'Microsoft YaHei UI', 'Microsoft YaHei', 'Segoe UI', sans-serif;\">");
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const InfoRow& row = rows[i];
        // The separator goes between rows only, so the last row has none; an empty list yields an
        // empty table.
        const QString border = i + 1 < rows.size()
                                   ? QStringLiteral(" border-bottom: 1px solid %1;").arg(line)
                                   : QString();
        html +=
            QStringLiteral("<tr><td valign=\"top\" style=\"padding: 12px 4px;%1\">").arg(border);
        html +=
            QStringLiteral(
                "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr>"
                "<td width=\"52\" valign=\"top\" style=\"font-size: 11px; font-weight: 600; "
                "color: %1; letter-spacing: 0.08em; padding-top: 2px;\">%2</td><td valign=\"top\">")
                .arg(token(TOKENS.text_3), row.tag.toHtmlEscaped());
        // Colour and value are passed in one arg call, which substitutes both in a single pass. A
        // percent sign followed by a digit inside the value is therefore not taken for another
        // placeholder.
        html += QStringLiteral(
                    "<div style=\"font-size: 13px; font-weight: 600; color: %1; letter-spacing: "
                    "0.01em;\">%2</div>")
                    .arg(token(TOKENS.text), or_dash(row.value).toHtmlEscaped());
        if (!row.meta.isEmpty() && row.meta != QString::fromUtf8(kDash)) {
            html += QStringLiteral(
                        "<div style=\"font-size: 11px; color: %1; margin-top: 3px; letter-spacing: "
                        "0.01em;\">%2</div>")
                        .arg(token(TOKENS.text_3), row.meta.toHtmlEscaped());
        }
        if (row.percent) {
            // Clamping keeps the two bar cells within 100% in total. The width is rounded but the
            // colour uses the unrounded figure: 89.6 draws a bar 90 wide, still in the warning
            // colour. These limits, 75 and 90, differ from the 65 and 85 of tone_for_percent, so a
            // disk at 70% is teal here and in the warning colour in the live cell.
            const double p = std::clamp(*row.percent, 0.0, 100.0);
            const int width = static_cast<int>(std::lround(p));
            const QString fill = p >= 90   ? token(TOKENS.danger)
                                 : p >= 75 ? token(TOKENS.warn)
                                           : token(kTeal);
            html += QStringLiteral(
                "<table width=\"100%\" height=\"3\" cellspacing=\"0\" cellpadding=\"0\" "
                "style=\"margin-top: 8px; border-radius: 2px;\"><tr>");
            // A zero-width cell is left out instead of written with width 0. At 0.4%, lround gives
            // 0 and the bar consists of the empty part alone.
            if (width > 0) {
                html += QStringLiteral(
                            "<td width=\"%1%\" height=\"3\" bgcolor=\"%2\" "
                            "data-progress=\"%1\"></td>")
                            .arg(width)
                            .arg(fill);
            }
            // The remainder cell takes the space the filled one leaves; at 100 there is none left,
            // so it is omitted.
            if (width < 100)
                html += QStringLiteral("<td height=\"3\" bgcolor=\"%1\"></td>").arg(line);
            html += QStringLiteral("</tr></table>");
        }
        html += QStringLiteral("</td></tr></table></td></tr>");
    }
    html += QStringLiteral("</table>");
    return html;
}

// Gathers both tables in one pass without touching a widget, which lets load_panels run it as a
// job. Absent sections of the overview fall back to empty objects or arrays, and their rows then
// show dashes or default texts.
StaticPanels collect_static_panels(platform::Platform& platform) {
    const json overview = get_overview(platform, false);
    const json os = overview.value("os", json::object());
    const json cpu = overview.value("cpu", json::object());
    const json memory = overview.value("memory", json::object());

    const InfoRow gpu = gpu_row(platform);
    const int physical = cpu.value("physical_cores", 0);
    const int logical = cpu.value("logical_cores", 0);
    // A virtual machine is recognised from the GPU text chosen by gpu_row, so that row must be
    // built first. The match is case-sensitive and finds the name anywhere: "VMware SVGA 3D"
    // matches, and the core count gets a prefix saying these are the cores visible to the guest.
    const bool virtual_machine =
        std::any_of(kVirtualAdapters.begin(), kVirtualAdapters.end(),
                    [&](const char* name) { return gpu.value.contains(QString::fromUtf8(name)); });
    const QString cores = QStringLiteral("%1%2 核 / %3 线程")
                              .arg(virtual_machine ? QStringLiteral("虚拟机可见 ") : QString())
                              .arg(physical)
                              .arg(logical);
    const json total = memory.value("total", json());
    const QString memory_value =
        total.is_number() ? utf8(format_bytes(total)) : QString::fromUtf8(kDash);

    const QString build = known(string_member(os, "build"));
    const QString system_meta =
        join_present({known(string_member(os, "architecture")),
                      build.isEmpty() ? QString() : QStringLiteral("Build %1").arg(build)});
    const QString user = known(string_member(os, "username"));
    const QString boot = known(string_member(overview, "boot_time"));

    QString power;
    // A failure to read the power plan is contained here: the name stays empty and the row says
    // unknown, while the other rows are still delivered.
    try {
        power = utf8(get_active_power_plan_name(platform));
    } catch (const std::exception&) {
    }

    StaticPanels panels;
    // Marks the result as usable; show_panels shows the failure hint instead of the tables when
    // this isn't set.
    panels.ok = true;
    panels.environment = {
        {QStringLiteral("系统"),
         or_dash(known(string_member(os, "name"))),
         or_dash(system_meta),
         {}},
        {QStringLiteral("主机"),
         or_dash(known(string_member(os, "hostname"))),
         user.isEmpty() ? QString::fromUtf8(kDash) : QStringLiteral("用户 %1").arg(user),
         {}},
        {QStringLiteral("运行"),
         or_dash(known(string_member(overview, "uptime"))),
         boot.isEmpty() ? QString::fromUtf8(kDash) : QStringLiteral("开机时间 %1").arg(boot),
         {}},
        network_row(overview.value("network", json::array())),
        {QStringLiteral("电源"),
         power.trimmed().isEmpty() ? QStringLiteral("未知") : power,
         QStringLiteral("当前活动方案"),
         {}},
    };
    panels.hardware = {
        {QStringLiteral("CPU"), or_dash(known(string_member(cpu, "name"))), cores, {}},
        gpu,
        {QStringLiteral("内存"), memory_value, QStringLiteral("物理内存容量"), {}},
        disk_row(overview.value("disks", json::array())),
    };
    return panels;
}

// Both limits are inclusive and apply to the unrounded value. A load of 84.6 is printed as 85% by
// the cells but still gets the warning colour, not the danger one.
QString tone_for_percent(double percent) {
    if (percent >= 85)
        return token(TOKENS.danger);
    if (percent >= 65)
        return token(TOKENS.warn);
    return token(TOKENS.ok);
}

// The frequency is left out when it is zero or less, whereas a missing temperature is announced
// with a text. For example, 3600 MHz, 42.3 percent and no temperature give 42% with 3.60 GHz and
// the pending note below.
CellReading cpu_cell(const Snapshot& s) {
    QStringList parts;
    if (s.cpu_freq_mhz > 0)
        parts << QStringLiteral("%1 GHz").arg(fixed(s.cpu_freq_mhz / 1000.0, 2));
    parts << (s.cpu_temp_c ? QStringLiteral("%1°C").arg(fixed(*s.cpu_temp_c, 0))
                           : QStringLiteral("温度待测"));
    return {QStringLiteral("%1%").arg(fixed(s.cpu_percent, 0)), parts.join(QStringLiteral(" · ")),
            tone_for_percent(s.cpu_percent)};
}

// The snapshot carries gigabytes, so they are multiplied by 2^30 to get back the bytes that
// format_bytes is given.
CellReading ram_cell(const Snapshot& s) {
    return {QStringLiteral("%1%").arg(fixed(s.ram_percent, 0)),
            QStringLiteral("%1 / %2").arg(utf8(format_bytes(s.ram_used_gb * 1073741824.0)),
                                          utf8(format_bytes(s.ram_total_gb * 1073741824.0))),
            tone_for_percent(s.ram_percent)};
}

// The headline is free space, but the colour follows used space. With 125 of 500 GB free, the cell
// shows 125 GB, 75% used and the warning colour. Below 10 GB one decimal is kept, so 9.5 doesn't
// lose its fraction.
CellReading disk_cell(const std::optional<platform::DriveUsage>& usage, const Snapshot& s) {
    // Besides covering a missing drive reading, this stops a total of zero from reaching the
    // division below.
    if (!usage || usage->total == 0)
        return {QString::fromUtf8(kDash), QString::fromUtf8(kDash), token(TOKENS.text_3)};
    const double free_gb = static_cast<double>(usage->free) / 1073741824.0;
    // Free space is capped at the total before subtracting, so a reading with more free than total
    // counts as 0% used instead of going below zero.
    const double used_pct =
        static_cast<double>(usage->total - std::min(usage->free, usage->total)) / usage->total *
        100.0;
    return {QStringLiteral("%1 GB").arg(fixed(free_gb, free_gb < 10 ? 1 : 0)),
            QStringLiteral("空闲 · 已用 %1% · 读 %2 / 写 %3 MB/s")
                .arg(fixed(used_pct, 0), fixed(s.disk_read_mb_s, 1), fixed(s.disk_write_mb_s, 1)),
            tone_for_percent(used_pct)};
}

CellReading net_cell(const Snapshot& s) {
    const double total = s.net_recv_mb_s + s.net_sent_mb_s;
    return {total >= 1 ? QStringLiteral("%1 MB/s").arg(fixed(total, 1))
                       : QStringLiteral("%1 KB/s").arg(fixed(total * 1024, 0)),
            QStringLiteral("下载 %1 · 上传 %2 MB/s")
                .arg(fixed(s.net_recv_mb_s, 2), fixed(s.net_sent_mb_s, 2)),
            total > 0.01 ? token(kTeal) : token(TOKENS.text)};
}

// The score is simply the memory left over: the fraction is cut off before subtracting, so 55.9%
// used gives 100 - 55 = 45. CPU, disk and network don't enter into it.
int memory_score(double ram_percent) {
    return std::clamp(100 - static_cast<int>(std::trunc(ram_percent)), 0, 100);
}

// Takes a score where higher is better, the reverse of tone_for_percent. Because the score comes
// from memory use, 25.9% used still rates as good (75), 26% as elevated (74), and 56% as tight
// (44).
HealthStatus health_for_score(int score) {
    if (score >= 75)
        return {QStringLiteral("系统状态良好"), token(TOKENS.ok)};
    if (score >= 45)
        return {QStringLiteral("负载偏高，可考虑清理"), token(TOKENS.warn)};
    return {QStringLiteral("资源紧张，建议优化"), token(TOKENS.danger)};
}

HomePage::HomePage(platform::Platform& platform, BridgeCall bridge, GoPage go_page, QWidget* parent)
    : QWidget(parent),
      platform_(platform),
      bridge_(std::move(bridge)),
      go_page_(std::move(go_page)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addWidget(build_hero());
    layout->addWidget(build_live_bar());
    layout->addWidget(build_panels(), 1);
    layout->addWidget(build_shortcuts());

    // Only the interval is set here; showEvent starts the timer, so a page that is never shown
    // doesn't poll.
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, [this] { refresh(true); });
    // The first full refresh is put off briefly so that construction can finish without waiting
    // for readings. Passing this as context drops the call if the page is destroyed before it
    // fires.
    QTimer::singleShot(200, this, [this] { refresh(false); });
}

HomePage::~HomePage() = default;

QWidget* HomePage::build_hero() {
    auto* hero = new QFrame;
    hero->setObjectName(QStringLiteral("homeHero"));
    hero->setStyleSheet(
        QStringLiteral("QFrame#homeHero { background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 1,"
                       " stop: 0 #0d1218, stop: 1 #12181f); border: 1px solid %1;"
                       " border-radius: %2px; }")
            .arg(token(kLine))
            .arg(TOKENS.r_lg));
    auto* row = new QHBoxLayout(hero);
    row->setContentsMargins(28, 26, 28, 26);
    row->setSpacing(24);

    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    left->addWidget(page_label(
        QString::fromUtf8(core::APP_NAME.data(), static_cast<qsizetype>(core::APP_NAME.size())), 36,
        true, token(TOKENS.text)));
    left->addWidget(page_label(QStringLiteral("本机状态一览 · 写入操作默认确认"), 13, false,
                               token(TOKENS.text_2)));
    auto* status = new QHBoxLayout;
    status->setSpacing(8);
    // The dot and text start in the good state and the score as a dash; they keep these values
    // until show_live gets its first successful reading.
    status_dot_ = page_label(QStringLiteral("●"), 9, false, token(TOKENS.ok));
    status_text_ = page_label(QStringLiteral("系统状态良好"), 13, false, token(TOKENS.text));
    status->addWidget(status_dot_);
    status->addWidget(status_text_);
    status->addStretch();
    left->addLayout(status);
    left->addStretch();
    row->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    QLabel* caption = page_label(QStringLiteral("性能预览"), 11, true, token(kTeal));
    caption->setAlignment(Qt::AlignRight);
    right->addWidget(caption, 0, Qt::AlignRight);
    auto* score_row = new QHBoxLayout;
    score_row->setSpacing(4);
    score_row->addStretch();
    score_ = page_label(QString::fromUtf8(kDash), 56, true, token(TOKENS.text));
    score_row->addWidget(score_);
    score_row->addWidget(page_label(QStringLiteral("分"), 14, false, token(TOKENS.text_3)), 0,
                         Qt::AlignBottom);
    right->addLayout(score_row);
    QLabel* note = muted(QStringLiteral("启发式估算 · 非跑分"));
    note->setAlignment(Qt::AlignRight);
    right->addWidget(note);
    right->addSpacing(8);
    memory_button_ = new QPushButton(QStringLiteral("释放内存"));
    memory_button_->setFixedHeight(40);
    memory_button_->setMinimumWidth(120);
    memory_button_->setCursor(Qt::PointingHandCursor);
    memory_button_->setFont(ui_font(10, true));
    // The chained arg calls rely on each one filling the lowest placeholders left: first %1, then
    // %2, then %3 and %4 together. Reordering them would swap colours and radius.
    memory_button_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: #042f2e; border: none;"
                       " border-radius: %2px; padding: 0 18px; font-weight: 800; }"
                       " QPushButton:hover { background: #99f6e4; }"
                       " QPushButton:disabled { background: %3; color: %4; }")
            .arg(token(kTeal))
            .arg(TOKENS.r_btn)
            .arg(token(TOKENS.surface_2), token(TOKENS.text_3)));
    connect(memory_button_, &QPushButton::clicked, this, &HomePage::clean_memory);
    right->addWidget(memory_button_, 0, Qt::AlignRight);
    row->addLayout(right);
    row->setAlignment(right, Qt::AlignRight | Qt::AlignVCenter);
    return hero;
}

QWidget* HomePage::build_live_bar() {
    QFrame* bar = bordered_frame("homeLiveBar", token(TOKENS.surface_1), TOKENS.r_lg);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(1, 1, 1, 1);  // inside the frame's border
    row->setSpacing(0);
    for (std::size_t i = 0; i < kCells.size(); ++i) {
        // Dividers are placed before the second and later cells only, giving three lines between
        // four cells and none at the edges.
        if (i > 0) {
            auto* divider = new QFrame;
            divider->setFixedWidth(1);
            divider->setStyleSheet(
                QStringLiteral("background: %1; border: none;").arg(token(kLine)));
            row->addWidget(divider);
        }
        auto* cell = new QWidget;
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(18, 14, 18, 14);
        column->setSpacing(8);
        column->addWidget(
            page_label(QString::fromUtf8(kCells[i].title), 11, true, token(TOKENS.text_3)));
        Cell parts;
        parts.bar = new QFrame;
        parts.bar->setFixedHeight(3);
        parts.bar->setStyleSheet(QStringLiteral("background: %1; border: none; border-radius: 2px;")
                                     .arg(tint(token(TOKENS.text_3), 0x55)));
        parts.value = page_label(QString::fromUtf8(kDash), 26, true, token(TOKENS.text));
        parts.sub = page_label(QString::fromUtf8(kDash), 11, false, token(TOKENS.text_3));
        parts.sub->setWordWrap(true);
        column->addWidget(parts.bar);
        column->addWidget(parts.value);
        column->addWidget(parts.sub);
        row->addWidget(cell, 1);
        // Keeps the three widgets that change under the cell's key. The title label isn't kept,
        // because it never changes after this.
        cells_.insert(QString::fromUtf8(kCells[i].key), parts);
    }
    return bar;
}

QWidget* HomePage::build_panels() {
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // The view field points at the member that is to receive the new text view, so the loop below
    // can set environment_view_ and hardware_view_ itself. Both must be set before show_panels
    // runs.
    struct PanelSpec {
        const char* name;
        const char* heading;
        const char* line;
        QTextEdit** view;
        int stretch;
    };
    const std::array<PanelSpec, 2> panels{{
        {"homeEnvPanel", "运行环境", "系统 · 主机 · 运行 · 网络 · 电源", &environment_view_, 3},
        {"homeHwPanel", "硬件速览", "CPU · GPU · 内存 · 磁盘", &hardware_view_, 2},
    }};
    for (const PanelSpec& spec : panels) {
        QFrame* panel = bordered_frame(spec.name, token(TOKENS.surface_1), TOKENS.r_md);
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(18, 16, 18, 14);
        column->setSpacing(6);
        column->addWidget(
            page_label(QString::fromUtf8(spec.heading), 14, true, token(TOKENS.text)));
        column->addWidget(muted(QString::fromUtf8(spec.line)));
        *spec.view = info_view();
        column->addWidget(*spec.view, 1);
        row->addWidget(panel, spec.stretch);
    }
    return holder;
}

QWidget* HomePage::build_shortcuts() {
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(page_label(QStringLiteral("前往"), 12, false, token(TOKENS.text_3)));
    for (const Shortcut& shortcut : kShortcuts) {
        auto* button = new QPushButton(QString::fromUtf8(shortcut.label));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setMinimumHeight(36);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(ui_font(10, true));
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                           " border-radius: %4px; padding: 0 14px; font-weight: 700; }"
                           " QPushButton:hover { border-color: %5; color: %5; }")
                .arg(token(TOKENS.surface_2), token(TOKENS.text), token(kLine))
                .arg(TOKENS.r_btn)
                .arg(token(kTeal)));
        // The id is converted once and captured by value, so the click handler doesn't depend on
        // the loop variable. With an empty go_page_ callback the button does nothing.
        const QString page_id = QString::fromUtf8(shortcut.page_id);
        connect(button, &QPushButton::clicked, this, [this, page_id] {
            if (go_page_)
                go_page_(page_id);
        });
        row->addWidget(button);
        shortcuts_ << button;
    }
    return holder;
}

// Polling is tied to visibility. Starting the timer means a full second passes before the first
// tick, and those ticks are light refreshes that don't ask for the tables again.
void HomePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_.start();
}

void HomePage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

// The key must be one that build_live_bar stored, since the widgets found under it are used
// directly. Restyling goes through restyle, so a tick that leaves the colour unchanged only sets
// the texts.
void HomePage::show_cell(const QString& key, const CellReading& reading) {
    const Cell cell = cells_.value(key);
    cell.value->setText(reading.value);
    cell.sub->setText(reading.sub);
    recolour(cell.value, reading.tone);
    restyle(cell.bar,
            QStringLiteral("background: %1; border: none; border-radius: 2px;").arg(reading.tone));
}

// A snapshot that throws ends the reading with ok not set, and the page then keeps its old
// figures. A missing drive reading is milder: system_drive stays empty, and only the disk cell
// falls back to dashes.
LiveReading read_live(platform::Platform& platform, LiveSnapshot& live) {
    LiveReading reading;
    try {
        reading.snapshot = live.read_snapshot();
    } catch (const std::exception&) {
        return reading;
    }
    reading.ok = true;
    if (const auto usage = platform.metrics().drive_usage("C:\\"))
        reading.system_drive = *usage;
    return reading;
}

void HomePage::refresh(bool light) {
    // A full request must be recorded before the check for a running job. If refresh(false)
    // arrives during a light reading, no second job starts, but the flag survives and show_live
    // loads the tables when that reading comes in.
    panels_wanted_ = panels_wanted_ || !light;
    if (live_job_.running())
        return;
    // The work captures the platform reference and its own copy of the live_ holder instead of the
    // page, and only the result handler touches widgets. The last function supplies an empty
    // reading as the fallback.
    live_job_ = start_job_with_fallback<LiveReading>(
        this,
        [&platform = platform_, live = live_] {
            // The LiveSnapshot is made inside the first job and kept in the holder for later ones.
            // Creating a new one for each reading would throw away the reference that later
            // readings are compared with.
            if (!*live)
                *live = std::make_unique<LiveSnapshot>(platform);  // its first reference reading
            return read_live(platform, **live);
        },
        [this](LiveReading reading) {
            // The handle is cleared before the result is shown and announced, so code reacting to
            // live_refreshed can already start another refresh.
            live_job_ = {};
            show_live(reading);
            emit live_refreshed(reading.ok);
        },
        [](const QString&) { return LiveReading{}; });
}

void HomePage::show_live(const LiveReading& reading) {
    // Returning here leaves the previous figures on screen and panels_wanted_ untouched, so a
    // pending full refresh is carried out after the next good reading.
    if (!reading.ok)
        return;
    // The second condition repeats the load after later good readings until the tables have been
    // filled once. load_panels ignores the call while its job is still running, so these repeats
    // don't pile up.
    if (panels_wanted_ || !panels_filled_)
        load_panels();
    panels_wanted_ = false;

    const Snapshot& snapshot = reading.snapshot;
    const int score = memory_score(snapshot.ram_percent);
    const HealthStatus health = health_for_score(score);
    score_->setText(QString::number(score));
    recolour(score_, health.colour);
    recolour(status_dot_, health.colour);
    status_text_->setText(health.text);

    show_cell(QStringLiteral("cpu"), cpu_cell(snapshot));
    show_cell(QStringLiteral("ram"), ram_cell(snapshot));
    show_cell(QStringLiteral("disk"), disk_cell(reading.system_drive, snapshot));
    show_cell(QStringLiteral("net"), net_cell(snapshot));
}

void HomePage::load_panels() {
    if (panels_job_.running())
        return;
    panels_job_ = start_job_with_fallback<StaticPanels>(
        this, [&platform = platform_] { return collect_static_panels(platform); },
        [this](StaticPanels panels) {
            panels_job_ = {};
            show_panels(panels);
            emit panels_refreshed();
        },
        [](const QString&) { return StaticPanels{}; });
}

// Filling the tables sets panels_filled_, which ends the automatic loading from light refreshes;
// after that, only a full refresh collects them again. A failure writes the same hint into both
// views and returns before the flag is set.
void HomePage::show_panels(const StaticPanels& panels) {
    if (!panels.ok) {
        const QString failed = format_info_html(hint_rows(QStringLiteral("读取失败，请稍后重试")));
        environment_view_->setHtml(failed);
        hardware_view_->setHtml(failed);
        return;
    }
    environment_view_->setHtml(format_info_html(panels.environment));
    hardware_view_->setHtml(format_info_html(panels.hardware));
    panels_filled_ = true;
}

// A second request is turned away while a clean-up is running. The question defaults to no action:
// anything but Yes, including closing the dialog, returns before the button or the job is touched.
void HomePage::clean_memory() {
    if (memory_job_.running())
        return;
    if (QMessageBox::question(this, QStringLiteral("确认"), QStringLiteral("确认深度内存清理？"),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    // Disabled only after the user has agreed, and enabled again in memory_clean_done. The confirm
    // argument passes on the consent just given in the dialog.
    memory_button_->setEnabled(false);
    memory_job_ = start_bridge_call(this, bridge_, "api_memory_clean",
                                    {{"confirm", true}, {"terminate", true}},
                                    [this](FeatureResult result) { memory_clean_done(result); });
}

void HomePage::memory_clean_done(const FeatureResult& result) {
    // The handle, the button and the signal are dealt with before the message box, because that
    // call blocks until the user closes it. Otherwise the button would stay disabled and listeners
    // would wait for the same time.
    memory_job_ = {};
    memory_button_->setEnabled(true);
    const QString message = memory_clean_message(result);
    emit memory_clean_finished(message);
    QMessageBox::information(this, QStringLiteral("内存清理"), message);
}

}  // namespace pellucor::ui
