#include "ui/pages/cleanup_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <algorithm>

#include "ui/design_tokens.h"
#include "ui/style_text.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"

namespace pellucor::ui {

using json = nlohmann::ordered_json;

const std::array<const char*, 5> CLEANUP_GROUPS{"系统", "浏览器", "游戏", "办公", "国内"};

namespace {

constexpr const char* kGold = "#c4a574";
constexpr const char* kBrand = "VARNO × TARSK超频工作室";
constexpr const char* kAll = "全部";
// Category rows added per turn of the event loop: a row costs about a millisecond to build,
// polish and lay out, several on a loaded machine.
constexpr int kRowsPerTurn = 3;

struct GroupAccent {
    const char* group;
    const char* accent;
};
constexpr std::array<GroupAccent, 5> kGroupAccents{{
    {"系统", "#6b9b7a"},
    {"浏览器", "#5b9fd4"},
    {"游戏", "#d97757"},
    {"办公", "#c4a574"},
    {"国内", "#c4a574"},
}};

// How each of the registry, folder and memory tabs looks.
struct ToolLook {
    const char* tab;
    const char* title;
    const char* tip;
    const char* accent;
    const char* scan;  // nullptr: no scan button
    const char* act;
};
constexpr std::array<ToolLook, 3> kToolLooks{{
    {"注册表", "无效注册表", "扫描残留 / 失效项，清理前会再确认。", "#c4a574", "开始扫描",
     "清理扫描结果"},
    {"空文件夹", "空文件夹", "扫描常见目录中的空文件夹，删除前需确认。", "#5b9fd4", "开始扫描",
     "删除空文件夹"},
    {"内存", "深度内存清理", "整理工作集并尝试结束可安全的冗余后台进程。", "#d97757", nullptr,
     "执行清理"},
}};

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

// A value of a result map as text: strings as they are, numbers written out, else empty.
QString text_of(const json& map, const char* key) {
    if (!map.is_object())
        return {};
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return {};
    return QString::fromStdString(it->is_string() ? it->get<std::string>() : it->dump());
}

double number_of(const json& map, const char* key) {
    if (!map.is_object())
        return 0;
    const auto it = map.find(key);
    return it != map.end() && it->is_number() ? it->get<double>() : 0;
}

bool flag_of(const json& map, const char* key, bool fallback) {
    const auto it = map.find(key);
    return it != map.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

json list_of(const json& map, const char* key) {
    if (!map.is_object())
        return json::array();
    const auto it = map.find(key);
    return it != map.end() && it->is_array() ? *it : json::array();
}

// A result that is not a map counts as a failure.
json as_result(const FeatureResult& result) {
    return result.is_object() ? result : json{{"ok", false}, {"error", "无效结果"}};
}

QString group_of(const json& category) {
    const QString group = text_of(category, "group");
    return group.isEmpty() ? utf8("系统") : group;
}

// The result's lines under `list` as a block under `heading`; nothing when there are none.
QString line_block(const json& result, const char* list, const QString& heading) {
    const json lines = list_of(result, list);
    if (lines.empty())
        return {};
    QString block = QStringLiteral("\n\n") + heading;
    for (const json& e : lines)
        block += QStringLiteral("\n· ") +
                 QString::fromStdString(e.is_string() ? e.get<std::string>() : e.dump());
    return block;
}

// The "部分失败：" block of a result's errors, or empty.
QString error_block(const json& result) {
    return line_block(result, "errors", QStringLiteral("部分失败："));
}

QPushButton* styled_button(const QString& text, const char* style_class, int min_w, int min_h) {
    auto* button = new QPushButton(text);
    button->setProperty("class", QString::fromUtf8(style_class));
    button->setCursor(Qt::PointingHandCursor);
    if (min_w > 0)
        button->setMinimumWidth(min_w);
    button->setMinimumHeight(min_h);
    return button;
}

QLabel* brand_line(double spacing) {
    auto* label = new QLabel(utf8(kBrand));
    QFont font = ui_font(8, true);
    font.setLetterSpacing(QFont::PercentageSpacing, 100 + spacing * 100);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 11px; font-weight: 700; }")
                             .arg(utf8(kGold)));
    return label;
}

void set_pill(QLabel* pill, const QString& text, const QString& tone) {
    pill->setText(text);
    pill->setStyleSheet(status_pill_style(tone));
}

bool ask(QWidget* parent, const QString& title, const QString& text) {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

// What sets the registry and folder tools apart; one routine runs both.
struct FindingsTool {
    const char* scan_op;
    const char* removal_op;
    const char* list_key;  // the findings in the scan result
    const char* arg;       // the findings handed back for removal
    std::size_t limit;
    QString (*line)(const json& finding);
    bool pill_counts_all;  // the pill shows the result's "count" rather than the lines
    const char* none;
    const char* count_pill;
    const char* confirm_title;
    const char* confirm_text;
    const char* done_key;
    const char* done_text;
    const char* done_pill;
};

QString registry_line(const json& item) {
    QString path = text_of(item, "path");
    if (path.isEmpty())
        path = text_of(item, "key_path");
    const QString line = QStringLiteral("%1 — %2").arg(path, text_of(item, "reason"));
    const auto trimmable = [](QChar c) { return c.isSpace() || c == u'—' || c == u'-'; };
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && trimmable(line[start]))
        ++start;
    while (end > start && trimmable(line[end - 1]))
        --end;
    return line.mid(start, end - start);
}

QString folder_line(const json& path) {
    return path.is_string() ? QString::fromStdString(path.get<std::string>()) : QString();
}

// Indexed by CleanupPage::RegistryTool and CleanupPage::FolderTool.
const FindingsTool kFindingsTools[2] = {
    {"api_registry_scan", "api_registry_clean", "items", "items", 200, registry_line, true,
     "未发现可清理项。", "%1 项", "确认清理", "将清理 %1 条无效注册表项。\n\n确定继续？", "cleaned",
     "已处理约 %1 项。", "已清理"},
    {"api_empty_folders_scan", "api_empty_folders_delete", "folders", "paths", 300, folder_line,
     false, "未发现空文件夹。", "%1 个", "确认删除", "将删除 %1 个空文件夹。\n\n确定继续？",
     "deleted", "已删除约 %1 个空文件夹。", "已删除"},
};

const FindingsTool& findings_tool(CleanupPage::Tool which) {
    return kFindingsTools[which];
}

}  // namespace

QString cleanup_size_text(double bytes) {
    static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB"};
    double value = std::max(bytes, 0.0);
    int unit = 0;
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    return unit == 0
               ? QStringLiteral("%1 B").arg(static_cast<qint64>(value))
               : QStringLiteral("%1 %2").arg(QString::number(value, 'f', 1), utf8(kUnits[unit]));
}

QString cleanup_group_accent(const QString& group) {
    for (const GroupAccent& row : kGroupAccents) {
        if (group == utf8(row.group))
            return utf8(row.accent);
    }
    return utf8(kGold);
}

// A row's accent as the value of its "accent" property: the colour without its '#'.
QString accent_tag(const QString& accent) {
    return accent.mid(1);
}

// One style sheet on the list styles every category row and group header, keyed by object
// name and the row's accent property: a widget with a style sheet of its own costs a parse and
// a new style each, which made filling 36 rows stall the window.
QString category_list_style() {
    QString sheet = styled(
        "QWidget#cleanupList { background: transparent; }"
        " QLabel#cleanupGroupHeader { color: {text_2}; font-size: 12px; font-weight: 700; }"
        " QLabel#cleanupRowName, QLabel#cleanupRowSize { color: {text}; font-size: 14px;"
        " font-weight: 700; background: transparent; border: none; }"
        " QLabel#cleanupRowLine { color: {text_2}; font-size: 12px; background: transparent;"
        " border: none; }"
        " QLabel#cleanupRowCount { color: {text_2}; font-size: 13px; background: transparent;"
        " border: none; }");
    QStringList accents{utf8(kGold)};
    for (const GroupAccent& row : kGroupAccents) {
        if (!accents.contains(utf8(row.accent)))
            accents << utf8(row.accent);
    }
    for (const QString& accent : accents) {
        const QString row =
            QStringLiteral("QFrame#cleanupRow[accent=\"%1\"]").arg(accent_tag(accent));
        sheet += styled(
            " {row} { background: {surface_2}; border: 1px solid {border};"
            " border-left: 3px solid {accent}; border-radius: {r_sm}px; }"
            " {row}:hover { border-color: {accent}; }"
            " {row} QCheckBox { outline: none; background: transparent; }"
            " {row} QCheckBox::indicator { width: 20px; height: 20px; border-radius: 5px;"
            " background: {bg}; border: 1px solid {border}; }"
            " {row} QCheckBox::indicator:checked { background: {accent}; border-color: {accent};"
            " image: url(:/pellucor/images/tick.svg); }"
            " {row} QCheckBox::indicator:disabled { background: {surface_1}; }",
            {{"row", row}, {"accent", accent}});
    }
    return sheet;
}

CleanupPage::CleanupPage(BridgeCall bridge, QWidget* parent)
    : SimplePage(QStringLiteral("系统清理"), QStringLiteral("扫描 · 勾选 · 清理"), parent),
      bridge_(std::move(bridge)) {
    tabs_ = new QTabWidget;
    tabs_->setDocumentMode(true);
    tabs_->tabBar()->setDrawBase(false);
    tabs_->tabBar()->setExpanding(false);
    tabs_->setStyleSheet(styled(
        "QTabWidget::pane { border: 1px solid {border}; border-radius: {r_md}px;"
        " background: {surface_1}; padding: 12px; }"
        " QTabBar::tab { background: transparent; color: {text_3}; font-weight: 600;"
        " font-size: 10pt; padding: 8px 16px; border: none; border-bottom: 2px solid transparent; }"
        " QTabBar::tab:selected { color: {text}; font-weight: 700; border-bottom: 2px solid "
        "{gold}; }"
        " QTabBar::tab:hover:!selected { color: {text_2}; }",
        {{"gold", utf8(kGold)}}));
    // A tool's buttons are disabled while it works or has nothing to act on; make that visible.
    setStyleSheet(
        styled("QPushButton[class=\"primary\"]:disabled, QPushButton[class=\"secondary\"]:disabled"
               " { background: {surface_2}; color: {text_3}; border: 1px solid {border}; }"));
    row_timer_ = new QTimer(this);
    row_timer_->setSingleShot(true);
    row_timer_->setInterval(0);
    connect(row_timer_, &QTimer::timeout, this, &CleanupPage::add_pending_rows);
    tabs_->addTab(build_junk_tab(), QStringLiteral("垃圾清理"));
    for (Tool which : {RegistryTool, FolderTool, MemoryTool})
        tabs_->addTab(build_tool_tab(which), utf8(kToolLooks[which].tab));
    body()->addWidget(tabs_, 1);
}

CleanupPage::~CleanupPage() = default;

QWidget* CleanupPage::build_junk_tab() {
    auto* tab = new QWidget;
    auto* column = new QVBoxLayout(tab);
    column->setSpacing(14);

    // Top row: brand, total and pill, hint; the action buttons on the right.
    auto* top = new QHBoxLayout;
    top->setSpacing(20);
    auto* left = new QVBoxLayout;
    left->addWidget(brand_line(0.14));
    auto* metric = new QHBoxLayout;
    total_ = new QLabel(QStringLiteral("—"));
    total_->setStyleSheet(styled("QLabel { color: {text}; font-size: 32px; font-weight: 800; }"));
    junk_pill_ = status_pill(QStringLiteral("未扫描"));
    metric->addWidget(total_);
    metric->addWidget(junk_pill_, 0, Qt::AlignVCenter);
    metric->addStretch();
    left->addLayout(metric);
    hint_ = new QLabel(QStringLiteral("点击「扫描」检测可释放空间"));
    hint_->setStyleSheet(styled("QLabel { color: {text_2}; font-size: 13px; }"));
    left->addWidget(hint_);
    top->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* main_buttons = new QHBoxLayout;
    scan_button_ = styled_button(QStringLiteral("扫描"), "secondary", 110, 44);
    scan_button_->setFont(ui_font(11, true));
    clean_button_ = styled_button(QStringLiteral("清理勾选项"), "primary", 140, 44);
    clean_button_->setEnabled(false);
    main_buttons->addWidget(scan_button_);
    main_buttons->addWidget(clean_button_);
    right->addLayout(main_buttons);
    auto* small_buttons = new QHBoxLayout;
    small_buttons->addStretch();
    select_all_ = styled_button(QStringLiteral("全选"), "secondary", 0, 32);
    clear_ = styled_button(QStringLiteral("清空"), "secondary", 0, 32);
    select_all_->setFixedHeight(32);
    clear_->setFixedHeight(32);
    small_buttons->addWidget(select_all_);
    small_buttons->addWidget(clear_);
    right->addLayout(small_buttons);
    top->addLayout(right);
    column->addLayout(top);
    connect(scan_button_, &QPushButton::clicked, this, &CleanupPage::scan_junk);
    connect(clean_button_, &QPushButton::clicked, this, &CleanupPage::clean_junk);
    connect(select_all_, &QPushButton::clicked, this, &CleanupPage::select_all);
    connect(clear_, &QPushButton::clicked, this, &CleanupPage::clear_selection);

    // The group filter.
    auto* filter_row = new QHBoxLayout;
    filters_ = new QButtonGroup(this);
    filters_->setExclusive(true);
    QStringList groups{utf8(kAll)};
    for (const char* group : CLEANUP_GROUPS)
        groups << utf8(group);
    for (const QString& group : groups) {
        auto* button = new QPushButton(group);
        button->setCheckable(true);
        button->setChecked(group == filter_);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(36);
        button->setStyleSheet(styled(
            "QPushButton { background: {surface_1}; color: {text_2}; border: 1px solid {border};"
            " border-radius: 8px; font-size: 13px; font-weight: 600; }"
            " QPushButton:checked { background: {gold_soft}; color: {text}; border: 1px solid"
            " {gold}; font-weight: 700; }"
            " QPushButton:hover:!checked { color: {text}; border: 1px solid {text_3}; }",
            {{"gold", utf8(kGold)}, {"gold_soft", tint(utf8(kGold), 0x22)}}));
        filters_->addButton(button);
        filter_row->addWidget(button, 1);
        connect(button, &QPushButton::clicked, this, [this, group] { set_filter(group); });
    }
    column->addLayout(filter_row);

    // The list: header and the scrolling category rows.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 0, 14, 0);
    const auto header_label = [](const char* text, Qt::Alignment align) {
        auto* label = new QLabel(utf8(text));
        label->setAlignment(align | Qt::AlignVCenter);
        label->setStyleSheet(
            styled("QLabel { color: {text_2}; font-size: 13px; font-weight: 700; }"));
        return label;
    };
    header->addWidget(header_label("项目", Qt::AlignLeft), 5);
    header->addWidget(header_label("大小", Qt::AlignRight), 2);
    header->addWidget(header_label("数量", Qt::AlignRight), 1);
    column->addLayout(header);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    list_ = new QWidget;
    list_->setObjectName(QStringLiteral("cleanupList"));
    list_->setStyleSheet(category_list_style());
    list_layout_ = new QVBoxLayout(list_);
    list_layout_->setContentsMargins(0, 0, 0, 0);
    list_layout_->setSpacing(10);
    list_layout_->addStretch();
    scroll->setWidget(list_);
    column->addWidget(scroll, 1);
    list_note(QStringLiteral("扫描后将在此列出可清理项目。"));

    // The log box.
    auto* log_box = new QFrame;
    log_box->setObjectName(QStringLiteral("cleanupLog"));
    log_box->setStyleSheet(
        styled("QFrame#cleanupLog { background: {surface_1}; border: 1px solid {border}; "
               "border-radius: 10px; }"));
    auto* log_column = new QVBoxLayout(log_box);
    auto* log_head = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("日志"));
    caption->setStyleSheet(
        styled("QLabel { color: {text_3}; font-size: 12px; font-weight: 700; }"));
    log_pill_ = status_pill(QStringLiteral("待命"));
    log_toggle_ = styled_button(QStringLiteral("展开详情"), "secondary", 0, 28);
    log_toggle_->setFixedHeight(28);
    log_toggle_->setStyleSheet(QStringLiteral("QPushButton { padding: 0 12px; font-size: 12px; }"));
    log_head->addWidget(caption);
    log_head->addWidget(log_pill_);
    log_head->addStretch();
    log_head->addWidget(log_toggle_);
    log_column->addLayout(log_head);
    log_panel_ = result_panel(QStringLiteral("扫描或清理后的详情会显示在这里。"));
    log_panel_->setMinimumHeight(120);
    log_panel_->setMaximumHeight(180);
    log_panel_->setFont(ui_font(10));
    log_panel_->setStyleSheet(
        styled("QPlainTextEdit { color: {text_2}; background: {bg}; border: 1px solid {border};"
               " border-radius: 8px; padding: 8px; }"));
    log_panel_->setVisible(false);
    log_column->addWidget(log_panel_);
    column->addWidget(log_box);
    connect(log_toggle_, &QPushButton::clicked, this, &CleanupPage::toggle_log);
    return tab;
}

QWidget* CleanupPage::build_tool_tab(Tool which) {
    const ToolLook& look = kToolLooks[which];
    ToolTab& tool = tools_[which];
    auto* tab = new QWidget;
    auto* column = new QVBoxLayout(tab);
    column->setSpacing(14);

    auto* hero = new QFrame;
    hero->setObjectName(QStringLiteral("cleanupToolHero"));
    hero->setStyleSheet(
        styled("QFrame#cleanupToolHero { background: {surface_1}; border: 1px solid {border};"
               " border-radius: {r_md}px; }"));
    auto* hero_column = new QVBoxLayout(hero);
    hero_column->setContentsMargins(18, 16, 18, 16);
    hero_column->addWidget(brand_line(0.16));
    auto* series = new QLabel(QStringLiteral("清理工具"));
    series->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 10px; font-weight: 700; }")
                              .arg(utf8(look.accent)));
    hero_column->addWidget(series);
    auto* title = new QLabel(utf8(look.title));
    title->setStyleSheet(styled("QLabel { color: {text}; font-size: 18px; font-weight: 800; }"));
    hero_column->addWidget(title);
    hero_column->addWidget(muted(utf8(look.tip)));
    column->addWidget(hero);

    auto* actions = new QHBoxLayout;
    if (look.scan) {
        tool.scan = styled_button(utf8(look.scan), "secondary", 0, 40);
        actions->addWidget(tool.scan);
    }
    tool.act = styled_button(utf8(look.act), "primary", which == MemoryTool ? 120 : 0, 40);
    tool.act->setEnabled(which == MemoryTool);
    actions->addWidget(tool.act);
    actions->addStretch();
    tool.pill = status_pill(QStringLiteral("待命"));
    actions->addWidget(tool.pill);
    column->addLayout(actions);
    tool.panel = result_panel(QStringLiteral("结果会显示在这里。"));
    column->addWidget(tool.panel, 1);

    switch (which) {
        case RegistryTool:
            connect(tool.scan, &QPushButton::clicked, this, &CleanupPage::scan_registry);
            connect(tool.act, &QPushButton::clicked, this, &CleanupPage::clean_registry);
            break;
        case FolderTool:
            connect(tool.scan, &QPushButton::clicked, this, &CleanupPage::scan_folders);
            connect(tool.act, &QPushButton::clicked, this, &CleanupPage::delete_folders);
            break;
        case MemoryTool:
            connect(tool.act, &QPushButton::clicked, this, &CleanupPage::clean_memory);
            break;
    }
    return tab;
}

QPushButton* CleanupPage::filter_button(const QString& group) const {
    for (QAbstractButton* button : filters_->buttons()) {
        if (button->text() == group)
            return static_cast<QPushButton*>(button);
    }
    return nullptr;
}

// ---- Junk list -------------------------------------------------------------------------

QStringList CleanupPage::selected_keys() const {
    QStringList keys;
    for (const CategoryMeta& meta : meta_) {
        const QCheckBox* box = checks_.value(meta.key);
        if (box ? box->isChecked() : hidden_.value(meta.key, false))
            keys << meta.key;
    }
    return keys;
}

void CleanupPage::clear_list() {
    pending_.clear();
    row_timer_->stop();
    while (list_layout_->count() > 1) {
        QLayoutItem* item = list_layout_->takeAt(0);
        delete item->widget();
        delete item;
    }
    checks_.clear();
}

void CleanupPage::list_note(const QString& text) {
    clear_list();
    list_layout_->insertWidget(0, muted(text));
}

void CleanupPage::add_category_row(const json& category, bool ticked) {
    const QString key = text_of(category, "key");
    const QString group = group_of(category);
    const QString desc = text_of(category, "description");
    const QString accent = cleanup_group_accent(group);
    const bool has_size = number_of(category, "size_bytes") > 0;

    auto* row = new QFrame;
    row->setObjectName(QStringLiteral("cleanupRow"));
    row->setProperty("accent", accent_tag(accent));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 10, 14, 10);
    layout->setSpacing(12);

    auto* box = new QCheckBox;
    box->setFixedSize(22, 22);
    box->setFocusPolicy(Qt::NoFocus);
    box->setEnabled(has_size);
    box->setChecked(has_size && ticked);
    box->setToolTip(desc);
    connect(box, &QCheckBox::toggled, this, &CleanupPage::refresh_summary);
    layout->addWidget(box, 0, Qt::AlignVCenter);

    auto* names = new QVBoxLayout;
    names->setSpacing(3);
    auto* name = new QLabel(text_of(category, "name"));
    name->setFont(ui_font(13, true));
    name->setObjectName(QStringLiteral("cleanupRowName"));
    name->setToolTip(desc);
    auto* line = new QLabel(desc.isEmpty() ? group : QStringLiteral("%1 · %2").arg(group, desc));
    line->setWordWrap(true);
    line->setToolTip(desc);
    line->setObjectName(QStringLiteral("cleanupRowLine"));
    names->addWidget(name);
    names->addWidget(line);
    layout->addLayout(names, 5);

    QString size_text = text_of(category, "size_human");
    auto* size = new QLabel(size_text.isEmpty() ? QStringLiteral("0 B") : size_text);
    size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    size->setObjectName(QStringLiteral("cleanupRowSize"));
    layout->addWidget(size, 2);
    auto* count =
        new QLabel(QString::number(static_cast<qint64>(number_of(category, "file_count"))));
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    count->setObjectName(QStringLiteral("cleanupRowCount"));
    layout->addWidget(count, 1);

    list_layout_->insertWidget(list_layout_->count() - 1, row);
    checks_.insert(key, box);
}

void CleanupPage::rebuild_list(bool keep_ticks) {
    QMap<QString, bool> remembered;
    if (keep_ticks) {
        remembered = hidden_;
        for (auto it = checks_.begin(); it != checks_.end(); ++it)
            remembered.insert(it.key(), it.value()->isChecked());
    }
    clear_list();
    if (!keep_ticks) {
        meta_.clear();
        hidden_.clear();
    }
    if (scanned_.empty()) {
        meta_.clear();
        list_note(QStringLiteral("未发现可清理类别。"));
        return;
    }

    // The meta covers every scanned category whatever the filter shows.
    meta_.clear();
    for (const json& category : scanned_) {
        QString size_human = text_of(category, "size_human");
        meta_.push_back({text_of(category, "key"), text_of(category, "name"),
                         size_human.isEmpty() ? QStringLiteral("0 B") : size_human,
                         number_of(category, "size_bytes"),
                         static_cast<qint64>(number_of(category, "file_count")),
                         group_of(category)});
    }

    const bool all = filter_ == utf8(kAll);
    QStringList order;
    for (const char* group : CLEANUP_GROUPS)
        order << utf8(group);
    for (const json& category : scanned_) {
        if (!order.contains(group_of(category)))
            order << group_of(category);
    }
    // Every tick waits as a hidden check until its row is added: the remembered ones, and for
    // the rows to show, the state their box will start with.
    hidden_ = remembered;
    for (const QString& group : order) {
        if (!all && group != filter_)
            continue;
        bool header_queued = false;
        for (std::size_t i = 0; i < scanned_.size(); ++i) {
            const json& category = scanned_[i];
            if (group_of(category) != group)
                continue;
            if (all && !header_queued) {
                pending_.push_back({std::nullopt, group});
                header_queued = true;
            }
            const QString key = text_of(category, "key");
            const bool ticked = remembered.contains(key) ? remembered.value(key)
                                                         : flag_of(category, "selected", false);
            hidden_.insert(key, ticked && number_of(category, "size_bytes") > 0);
            pending_.push_back({i, group});
        }
    }
    if (pending_.isEmpty()) {
        list_note(QStringLiteral("当前筛选「%1」下没有项目。").arg(filter_));
        return;
    }
    add_pending_rows();
}

void CleanupPage::add_group_header(const QString& group) {
    auto* header = new QLabel(group);
    QFont font = ui_font(9, true);
    font.setLetterSpacing(QFont::PercentageSpacing, 106);
    header->setFont(font);
    header->setContentsMargins(0, 8, 0, 2);
    header->setObjectName(QStringLiteral("cleanupGroupHeader"));
    list_layout_->insertWidget(list_layout_->count() - 1, header);
}

void CleanupPage::add_pending_rows() {
    int added = 0;
    while (!pending_.isEmpty() && added < kRowsPerTurn) {
        const PendingRow row = pending_.takeFirst();
        if (!row.index) {
            add_group_header(row.group);
            continue;
        }
        const json& category = scanned_[*row.index];
        add_category_row(category, hidden_.take(text_of(category, "key")));
        ++added;
    }
    if (!pending_.isEmpty())
        row_timer_->start();
}

void CleanupPage::add_all_pending_rows() {
    while (!pending_.isEmpty())
        add_pending_rows();
}

void CleanupPage::refresh_summary() {
    if (meta_.isEmpty()) {
        total_->setText(QStringLiteral("—"));
        hint_->setText(QStringLiteral("点击「扫描」检测可释放空间"));
        set_pill(junk_pill_, QStringLiteral("未扫描"), QStringLiteral("muted"));
        clean_button_->setEnabled(false);
        return;
    }
    const QStringList keys = selected_keys();
    double total = 0;
    for (const CategoryMeta& meta : meta_) {
        if (keys.contains(meta.key))
            total += meta.size_bytes;
    }
    const QString total_text = cleanup_size_text(total);
    const bool any = !keys.isEmpty();
    total_->setText(total_text);
    hint_->setText(QStringLiteral("已勾选 %1 / %2 类").arg(keys.size()).arg(meta_.size()));
    set_pill(junk_pill_, any ? total_text : QStringLiteral("未勾选"),
             any ? QStringLiteral("missing") : QStringLiteral("muted"));
    set_pill(log_pill_, any ? total_text : QStringLiteral("待命"),
             any ? QStringLiteral("missing") : QStringLiteral("muted"));
    clean_button_->setEnabled(any && !junk_busy());
}

void CleanupPage::set_filter(const QString& group) {
    if (junk_busy())
        return;
    filter_ = group;
    if (QPushButton* button = filter_button(group))
        button->setChecked(true);
    if (scanned_.empty() && meta_.isEmpty()) {
        list_note(QStringLiteral("点击下方「扫描」查看可释放空间。"));
        return;
    }
    rebuild_list(true);
    refresh_summary();
}

void CleanupPage::select_all() {
    add_all_pending_rows();
    for (QCheckBox* box : std::as_const(checks_)) {
        if (box->isEnabled())
            box->setChecked(true);
    }
    refresh_summary();
}

void CleanupPage::clear_selection() {
    add_all_pending_rows();
    for (auto it = checks_.begin(); it != checks_.end(); ++it) {
        it.value()->setChecked(false);
        hidden_.remove(it.key());
    }
    refresh_summary();
}

void CleanupPage::toggle_log() {
    const bool open = !log_panel_->isVisible();
    log_panel_->setVisible(open);
    log_toggle_->setText(open ? QStringLiteral("收起详情") : QStringLiteral("展开详情"));
}

void CleanupPage::set_junk_busy(bool busy) {
    scan_button_->setEnabled(!busy);
    scan_button_->setText(busy ? QStringLiteral("扫描中…") : QStringLiteral("扫描"));
    for (QAbstractButton* button : filters_->buttons())
        button->setEnabled(!busy);
    select_all_->setEnabled(!busy);
    clear_->setEnabled(!busy);
    clean_button_->setEnabled(!busy && !selected_keys().isEmpty());
}

void CleanupPage::scan_junk() {
    if (junk_busy())
        return;
    log_panel_->setPlainText(QStringLiteral("正在扫描系统垃圾，请稍候…"));
    set_pill(log_pill_, QStringLiteral("扫描中"), QStringLiteral("accent"));
    set_pill(junk_pill_, QStringLiteral("扫描中"), QStringLiteral("accent"));
    scan_job_ = start_bridge_call(this, bridge_, "api_cleanup_scan", json::object(),
                                  [this](FeatureResult result) { junk_scan_done(result); });
    set_junk_busy(true);
}

void CleanupPage::junk_scan_done(const FeatureResult& raw) {
    scan_job_ = {};
    set_junk_busy(false);
    const json result = as_result(raw);
    if (!flag_of(result, "ok", false)) {
        const QString error = text_of(result, "error");
        log_panel_->setPlainText(error.isEmpty() ? QStringLiteral("扫描失败") : error);
        for (QLabel* pill : {log_pill_, junk_pill_}) {
            set_pill(pill, QStringLiteral("失败"), QStringLiteral("danger"));
        }
        emit junk_scanned();
        return;
    }
    scanned_ = list_of(result, "categories");
    hidden_.clear();
    rebuild_list(false);
    refresh_summary();
    if (scanned_.empty()) {
        log_panel_->setPlainText(QStringLiteral("扫描完成，无可清理项。"));
        for (QLabel* pill : {log_pill_, junk_pill_}) {
            set_pill(pill, QStringLiteral("干净"), QStringLiteral("active"));
        }
        emit junk_scanned();
        return;
    }
    QString total_human = text_of(result, "total_human");
    QStringList lines{QStringLiteral("预计可释放 %1")
                          .arg(total_human.isEmpty() ? QStringLiteral("—") : total_human)};
    for (const json& c : scanned_) {
        lines << QStringLiteral("· [%1] %2: %3（%4） — %5")
                     .arg(group_of(c), text_of(c, "name"), text_of(c, "size_human"),
                          text_of(c, "file_count"), text_of(c, "description"));
    }
    log_panel_->setPlainText(lines.join(QLatin1Char('\n')));
    set_pill(log_pill_, total_->text(), QStringLiteral("missing"));
    emit junk_scanned();
}

void CleanupPage::clean_junk() {
    if (junk_busy())
        return;
    const QStringList keys = selected_keys();
    if (keys.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("提示"),
                                 QStringLiteral("请至少勾选一个清理项目。"));
        return;
    }
    if (!ask(this, QStringLiteral("确认清理"),
             QStringLiteral(
                 "将清理 %1 个类别的系统垃圾。\n部分项目可能需要管理员权限。\n\n确定继续？")
                 .arg(keys.size()))) {
        return;
    }
    log_panel_->setPlainText(QStringLiteral("正在清理系统垃圾…"));
    set_pill(log_pill_, QStringLiteral("清理中"), QStringLiteral("accent"));
    json key_list = json::array();
    for (const QString& key : keys)
        key_list.push_back(key.toStdString());
    run_job_ =
        start_bridge_call(this, bridge_, "api_cleanup_run", {{"keys", key_list}, {"confirm", true}},
                          [this](FeatureResult result) { junk_clean_done(result); });
    set_junk_busy(true);
}

void CleanupPage::junk_clean_done(const FeatureResult& raw) {
    run_job_ = {};
    set_junk_busy(false);
    const json result = as_result(raw);
    const QString freed = text_of(result, "freed_human");
    if (!text_of(result, "error").isEmpty() && freed.isEmpty()) {
        log_panel_->setPlainText(text_of(result, "error"));
        set_pill(log_pill_, QStringLiteral("失败"), QStringLiteral("danger"));
        emit junk_cleaned();
        return;
    }
    const QString freed_text = freed.isEmpty() ? QStringLiteral("0 B") : freed;
    QString text =
        QStringLiteral("已释放约 %1，处理 %2 个文件。")
            .arg(freed_text,
                 QString::number(static_cast<qint64>(number_of(result, "cleaned_files"))));
    const auto per_category = result.find("category_results");
    if (per_category != result.end() && per_category->is_object()) {
        for (const auto& [key, value] : per_category->items()) {
            text += QStringLiteral("\n· %1: %2")
                        .arg(QString::fromStdString(key), text_of(value, "freed_human"));
        }
    }
    text += line_block(result, "left", QStringLiteral("未能清理："));
    text += line_block(result, "skipped", QStringLiteral("未清理的位置："));
    text += error_block(result);
    log_panel_->setPlainText(text);
    set_pill(log_pill_, QStringLiteral("释放 %1").arg(freed_text),
             flag_of(result, "ok", true) ? QStringLiteral("active") : QStringLiteral("missing"));

    hidden_.clear();
    scanned_ = json::array();
    meta_.clear();
    list_note(QStringLiteral("已清理完成。请点击「扫描」刷新可清理项。"));
    refresh_summary();
    clean_button_->setEnabled(false);
    emit junk_cleaned();
}

// ---- Registry, folder and memory tools ---------------------------------------------------

void CleanupPage::set_result(Tool which, const QString& text, const QString& pill,
                             const QString& tone) {
    ToolTab& tool = tools_[which];
    tool.panel->setPlainText(text);
    set_pill(tool.pill, pill, tone);
}

void CleanupPage::set_tool_busy(Tool which, bool busy, const QString& pill) {
    ToolTab& tool = tools_[which];
    if (tool.scan)
        tool.scan->setEnabled(!busy);
    if (busy) {
        tool.act->setEnabled(false);
        set_pill(tool.pill, pill, QStringLiteral("accent"));
    } else {
        tool.act->setEnabled(which == MemoryTool || !findings_[which].empty());
    }
}

void CleanupPage::run_scan(Tool which) {
    if (tools_[which].job.running())
        return;
    set_tool_busy(which, true, QStringLiteral("扫描中"));
    tools_[which].job =
        start_bridge_call(this, bridge_, findings_tool(which).scan_op, json::object(),
                          [this, which](FeatureResult result) { scan_done(which, result); });
}

void CleanupPage::scan_done(Tool which, const FeatureResult& raw) {
    const FindingsTool& spec = findings_tool(which);
    tools_[which].job = {};
    const json result = as_result(raw);
    json& findings = findings_[which];
    if (!flag_of(result, "ok", false)) {
        const QString error = text_of(result, "error");
        findings = json::array();
        set_tool_busy(which, false);
        set_result(which, error.isEmpty() ? QStringLiteral("扫描失败") : error,
                   QStringLiteral("失败"), QStringLiteral("danger"));
        emit tool_finished(which);
        return;
    }
    findings = json::array();
    QStringList lines;
    for (const json& finding : list_of(result, spec.list_key)) {
        if (findings.size() >= spec.limit)
            break;
        const QString line = spec.line(finding);
        if (line.isEmpty())
            continue;
        findings.push_back(finding);
        lines << line;
    }
    set_tool_busy(which, false);
    if (lines.isEmpty()) {
        set_result(which, utf8(spec.none), QStringLiteral("干净"), QStringLiteral("active"));
    } else {
        const json count = result.value("count", json());
        const qint64 shown = spec.pill_counts_all && count.is_number_integer()
                                 ? count.get<qint64>()
                                 : static_cast<qint64>(lines.size());
        set_result(which, lines.join(QLatin1Char('\n')), utf8(spec.count_pill).arg(shown),
                   QStringLiteral("missing"));
    }
    emit tool_finished(which);
}

void CleanupPage::run_removal(Tool which) {
    const FindingsTool& spec = findings_tool(which);
    if (tools_[which].job.running() || findings_[which].empty())
        return;
    if (!ask(this, utf8(spec.confirm_title),
             utf8(spec.confirm_text).arg(static_cast<qint64>(findings_[which].size())))) {
        return;
    }
    set_tool_busy(which, true, QStringLiteral("清理中"));
    tools_[which].job = start_bridge_call(
        this, bridge_, spec.removal_op, {{spec.arg, findings_[which]}, {"confirm", true}},
        [this, which](FeatureResult result) { removal_done(which, result); });
}

void CleanupPage::removal_done(Tool which, const FeatureResult& raw) {
    const FindingsTool& spec = findings_tool(which);
    tools_[which].job = {};
    const json result = as_result(raw);
    const bool ok = flag_of(result, "ok", true) && list_of(result, "errors").empty();
    const double done = number_of(result, spec.done_key);
    QString text;
    if (done > 0) {
        text = utf8(spec.done_text).arg(static_cast<qint64>(done));
    } else {
        text = text_of(result, "error");
        if (text.isEmpty())
            text = QStringLiteral("完成");
    }
    text += error_block(result);
    if (ok)
        findings_[which] = json::array();
    set_tool_busy(which, false);
    set_result(which, text, ok ? utf8(spec.done_pill) : QStringLiteral("失败"),
               ok ? QStringLiteral("active") : QStringLiteral("danger"));
    emit tool_finished(which);
}

void CleanupPage::scan_registry() {
    run_scan(RegistryTool);
}
void CleanupPage::clean_registry() {
    run_removal(RegistryTool);
}
void CleanupPage::scan_folders() {
    run_scan(FolderTool);
}
void CleanupPage::delete_folders() {
    run_removal(FolderTool);
}

void CleanupPage::clean_memory() {
    ToolTab& tool = tools_[MemoryTool];
    if (tool.job.running())
        return;
    if (!ask(this, QStringLiteral("确认"), QStringLiteral("确认深度内存清理？")))
        return;
    set_tool_busy(MemoryTool, true, QStringLiteral("清理中"));
    tool.job =
        start_bridge_call(this, bridge_, "api_memory_clean",
                          {{"confirm", true}, {"terminate", true}}, [this](FeatureResult raw) {
                              tools_[MemoryTool].job = {};
                              const json result = as_result(raw);
                              set_tool_busy(MemoryTool, false);
                              const QString text = memory_clean_message(result);
                              set_result(MemoryTool, text, QStringLiteral("已执行"),
                                         flag_of(result, "ok", true) ? QStringLiteral("active")
                                                                     : QStringLiteral("danger"));
                              emit tool_finished(MemoryTool);
                          });
}

}  // namespace pellucor::ui
