#include "ui/main_window.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QStatusBar>
#include <QVBoxLayout>
#include <array>

#include "core/shell/admin_utils.h"
#include "core/shell/version.h"
#include "ui/design_tokens.h"
#include "ui/elevation_offer.h"
#include "ui/pages.h"
#include "ui/pages/about_page.h"
#include "ui/pages/cleanup_page.h"
#include "ui/pages/gaming_panel.h"
#include "ui/pages/home_page.h"
#include "ui/pages/latency_panel.h"
#include "ui/pages/measure_section.h"
#include "ui/pages/optimize_panel.h"
#include "ui/pages/power_page.h"
#include "ui/pages/preferences_panel.h"
#include "ui/pages/security_page.h"
#include "ui/pages/system_shortcuts_panel.h"
#include "ui/qt_text.h"
#include "ui/style_text.h"
#include "ui/theme.h"

namespace pellucor::ui {

namespace {

constexpr std::array<NavEntry, 8> kNavMain{{
    {"home", "首页"},
    {"perf", "系统优化"},
    {"latency", "系统延迟"},
    {"power", "电源计划"},
    {"game", "游戏优化"},
    {"shortcuts", "系统快捷"},
    {"cleanup", "系统清理"},
    {"security", "安全中心"},
}};

constexpr std::array<NavEntry, 2> kNavFoot{{
    {"settings", "设置"},
    {"about", "关于"},
}};

constexpr std::array<PageHint, 10> kHints{{
    {"home", "专业电脑性能控制中心"},
    {"perf", "勾选优化项 · 分层执行 · 结果可回看"},
    {"latency", "MMCSS · 定时器 · 输入 · UI · 网络 · 中断/DPC"},
    {"power", "工作室调校电源方案"},
    {"game", "游戏相关系统开关"},
    {"shortcuts", "控制面板 · 设备管理器 · 网络 · 维护工具"},
    {"cleanup", "扫描 · 勾选 · 清理"},
    {"security", "系统事件与快捷检查"},
    {"settings", "系统偏好与行为设置"},
    {"about", "版本与产品信息"},
}};

// The stack's slots in order, and whether each page sits in a scroll area.
struct PageSlot {
    const char* page_id;
    bool scrolled;
};

constexpr std::array<PageSlot, 10> kPageTable{{
    {"home", false},
    {"perf", true},
    {"latency", true},
    {"power", true},
    {"game", true},
    {"shortcuts", true},
    {"cleanup", false},
    {"security", true},
    {"settings", true},
    {"about", true},
}};

// The order the pages are built in: the three the window keeps (the heaviest) first, then the
// others in table order.
constexpr std::array<const char*, 10> kBuildOrder{"power",    "cleanup", "security", "home",
                                                  "perf",     "latency", "game",     "shortcuts",
                                                  "settings", "about"};

const char* const kHomePage = "home";
const char* const kPowerPage = "power";

QLabel* brand_mark() {
    auto* mark = new QLabel(QStringLiteral("P"));
    mark->setFixedSize(36, 36);
    mark->setAlignment(Qt::AlignCenter);
    mark->setStyleSheet(
        styled("QLabel { color: #ffffff; font-size: 16px; font-weight: 800; border-radius: 10px;"
               " background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 1, stop: 0 {accent_2},"
               " stop: 1 {accent_3}); }"));
    return mark;
}

QHBoxLayout* brand_row() {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(10);
    row->addWidget(brand_mark());
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    auto* name = new QLabel(from_view(core::APP_NAME));
    name->setStyleSheet(styled("QLabel { color: {text}; font-size: 15px; font-weight: 800; }"));
    names->addWidget(name);
    auto* tagline = new QLabel(QStringLiteral("优化控制中心"));
    tagline->setStyleSheet(
        styled("QLabel { color: {text_3}; font-size: 10px; font-weight: 600; }"));
    names->addWidget(tagline);
    row->addLayout(names, 1);
    return row;
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("navDivider"));
    line->setFixedHeight(1);
    line->setStyleSheet(styled("QFrame#navDivider { background: {border}; border: none; }"));
    return line;
}

template <class Table>
const char* lookup(const Table& table, const QString& page_id,
                   const char* Table::value_type::*field) {
    for (const auto& row : table) {
        if (page_id == QLatin1String(row.page_id))
            return row.*field;
    }
    return nullptr;
}

}  // namespace

const std::span<const NavEntry> NAV_MAIN{kNavMain};
const std::span<const NavEntry> NAV_FOOT{kNavFoot};
const std::span<const PageHint> HINTS{kHints};

QString page_title_of(const QString& page_id) {
    const char* title = lookup(kNavMain, page_id, &NavEntry::title);
    if (!title)
        title = lookup(kNavFoot, page_id, &NavEntry::title);
    return title ? QString::fromUtf8(title) : QString();
}

QString page_hint_of(const QString& page_id) {
    const char* hint = lookup(kHints, page_id, &PageHint::hint);
    return hint ? QString::fromUtf8(hint) : QString();
}

OptimizerMainWindow::OptimizerMainWindow(platform::Platform& platform, core::IniDocument settings,
                                         AdminRequest on_request_admin, QWidget* parent,
                                         PageBuilding pages)
    : QMainWindow(parent),
      platform_(platform),
      settings_(std::move(settings)),
      on_request_admin_(std::move(on_request_admin)) {
    setWindowTitle(from_view(core::APP_NAME));
    setMinimumSize(1180, 720);

    auto* central = new QWidget;
    auto* columns = new QHBoxLayout(central);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(build_sidebar());

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(build_header());
    auto* main_area = new QVBoxLayout;
    main_area->setContentsMargins(TOKENS.pad, TOKENS.pad, TOKENS.pad, TOKENS.pad);
    stack_ = new QStackedWidget;
    main_area->addWidget(stack_);
    right->addLayout(main_area, 1);
    columns->addLayout(right, 1);
    setCentralWidget(central);

    status_label_ = new QLabel;
    status_label_->setObjectName(QStringLiteral("statusLabel"));
    statusBar()->addPermanentWidget(status_label_);

    if (pages == PageBuilding::now) {
        while (build_next_page()) {
        }
    }
}

OptimizerMainWindow::~OptimizerMainWindow() {
    // The pages go before the members: their workers may still be using the restarter.
    delete takeCentralWidget();
}

QWidget* OptimizerMainWindow::build_sidebar() {
    auto* sidebar = new QFrame;
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(TOKENS.sidebar_w);
    sidebar->setStyleSheet(
        styled("QFrame#sidebar { background: {surface_1}; border: none; border-right: 1px solid "
               "{border}; }"));
    auto* layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(12, 18, 12, 14);
    layout->setSpacing(4);
    layout->addLayout(brand_row());
    layout->addSpacing(16);
    add_nav_buttons(layout, NAV_MAIN);
    layout->addStretch();
    layout->addWidget(divider());
    layout->addSpacing(8);
    add_nav_buttons(layout, NAV_FOOT);
    return sidebar;
}

void OptimizerMainWindow::add_nav_buttons(QVBoxLayout* layout, std::span<const NavEntry> entries) {
    for (const NavEntry& entry : entries) {
        auto* button =
            new NavButton(QString::fromUtf8(entry.title), QString::fromUtf8(entry.page_id));
        connect(button, &QPushButton::clicked, this, [this, button] { _go(button->page_id()); });
        layout->addWidget(button);
        nav_buttons_.push_back(button);
    }
}

QWidget* OptimizerMainWindow::build_header() {
    auto* header = new QFrame;
    header->setObjectName(QStringLiteral("header"));
    header->setFixedHeight(TOKENS.header_h);
    header->setStyleSheet(
        styled("QFrame#header { background: rgba(11, 13, 18, 0.92); border: none;"
               " border-bottom: 1px solid {border}; }"));
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(TOKENS.pad, 0, TOKENS.pad, 0);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    title_label_ = new QLabel(QString::fromUtf8(kNavMain[0].title));
    title_label_->setStyleSheet(
        styled("QLabel { color: {text}; font-size: 16px; font-weight: 700; }"));
    hint_label_ = new QLabel(QString::fromUtf8(kHints[0].hint));
    set_look(hint_label_, "note12");
    texts->addWidget(title_label_);
    texts->addWidget(hint_label_);
    layout->addLayout(texts);
    layout->setAlignment(texts, Qt::AlignVCenter);
    layout->addStretch();
    layout->addWidget(build_admin_badge(), 0, Qt::AlignVCenter);
    return header;
}

// Fully rounded ends: half the badge's height (Qt ignores a radius larger than that).
QWidget* OptimizerMainWindow::build_admin_badge() {
    const bool admin = core::is_admin(platform_);
    admin_badge_ = new QLabel(admin ? QStringLiteral("● 管理员") : QStringLiteral("● 普通用户"));
    admin_badge_->setObjectName(QStringLiteral("adminBadge"));
    admin_badge_->setStyleSheet(styled(
        "QLabel { color: {fg}; background: {bg}; border: 1px solid {edge}; border-radius: 13px;"
        " padding: 6px 12px; font-size: 11px; font-weight: 650; }",
        {{"fg", QString::fromUtf8(admin ? TOKENS.ok : TOKENS.warn)},
         {"bg", QString::fromUtf8(admin ? TOKENS.ok_soft : TOKENS.warn_soft)},
         {"edge", admin ? QStringLiteral("rgba(34,197,94,0.35)")
                        : QStringLiteral("rgba(245,158,11,0.35)")}}));
    return admin_badge_;
}

QWidget* OptimizerMainWindow::make_page(const QString& id) {
    if (id == QLatin1String("power"))
        return power_page_ = new PowerPage(platform_, bridge_settings(settings_));
    if (id == QLatin1String("cleanup"))
        return cleanup_page_ = new CleanupPage(bridge_on(platform_, settings_));
    if (id == QLatin1String("security"))
        return security_page_ = new SecurityPage(platform_);
    if (id == QLatin1String("latency"))
        return new LatencyPanel(platform_);
    if (id == QLatin1String("shortcuts"))
        return new SystemShortcutsPanel(platform_);
    if (id == QLatin1String("about"))
        return new AboutPage(QString::fromStdString(core::homepage(settings_)),
                             [this](const QString& address) { open_homepage(address); });
    if (id == QLatin1String("game"))
        return new GamingPanel(platform_);
    if (id == QLatin1String("settings"))
        return new PreferencesPanel(platform_, restarter_);
    if (id == QLatin1String("home"))
        return new HomePage(platform_, bridge_on(platform_, settings_),
                            [this](const QString& page) { _go(page); });
    if (id == QLatin1String("perf"))
        return new OptimizePanel(platform_, HostsBlockSettings::from(settings_));
    return nullptr;
}

bool OptimizerMainWindow::build_next_page() {
    static_assert(kBuildOrder.size() == kPageCount && kPageTable.size() == kPageCount);
    if (next_page_ == kPageCount)
        return false;
    place_page(QString::fromUtf8(kBuildOrder[next_page_]));
    if (++next_page_ < kPageCount)
        return true;
    connect_pages();
    bind_elevation_offers();
    _go(QString::fromUtf8(kHomePage));
    return false;
}

void OptimizerMainWindow::place_page(const QString& page_id) {
    // The stack keeps the table's order whatever the order of building.
    int index = 0;
    bool scrolled = false;
    for (const PageSlot& slot : kPageTable) {
        if (page_id == QLatin1String(slot.page_id)) {
            scrolled = slot.scrolled;
            break;
        }
        if (pages_.contains(QString::fromUtf8(slot.page_id)))
            ++index;
    }
    QWidget* page = make_page(page_id);
    QWidget* placed = scrolled ? wrap_scroll(page) : page;
    stack_->insertWidget(index, placed);
    pages_.insert(page_id, placed);
    page_widgets_.insert(page_id, page);
}

void OptimizerMainWindow::connect_pages() {
    // A selection file of the optimization page also carries the latency page's ticks.
    auto* latency = qobject_cast<LatencyPanel*>(page_widgets_.value(QStringLiteral("latency")));
    if (auto* optimize =
            qobject_cast<OptimizePanel*>(page_widgets_.value(QStringLiteral("perf")))) {
        optimize->set_latency_panel(latency);
        if (latency)
            connect(optimize, &OptimizePanel::measure_effect_requested, this, [this, latency] {
                _go(QStringLiteral("latency"));
                latency->measure_section()->start_measurement();
            });
    }
    // An undo from 变更记录 (opened on the settings page) may change what the game page shows.
    auto* settings_page =
        qobject_cast<PreferencesPanel*>(page_widgets_.value(QStringLiteral("settings")));
    auto* game_page = qobject_cast<GamingPanel*>(page_widgets_.value(QStringLiteral("game")));
    if (settings_page && game_page)
        connect(settings_page, &PreferencesPanel::machine_changed_by_journal, game_page,
                &GamingPanel::refresh_states);
}

void OptimizerMainWindow::bind_elevation_offers() {
    if (!on_request_admin_)
        return;
    for (auto page = pages_.cbegin(); page != pages_.cend(); ++page) {
        const QString id = page.key();
        for (ElevationOffer* offer : page.value()->findChildren<ElevationOffer*>()) {
            offer->bind([this, id] {
                if (!on_request_admin_(id))
                    return false;
                close();  // the elevated instance opens on the same page
                return true;
            });
        }
    }
}

void OptimizerMainWindow::open_homepage(const QString& address) {
    const platform::Status opened = platform_.shell().open(address.toStdString());
    if (!opened) {
        QMessageBox::warning(this, QStringLiteral("打开失败"),
                             QStringLiteral("无法打开 %1：%2")
                                 .arg(address, QString::fromStdString(opened.error().text)));
    }
}

QSize opening_size(QSize content_minimum, QSize window_minimum, QSize available) {
    return content_minimum.expandedTo(window_minimum).boundedTo(available);
}

void OptimizerMainWindow::fit_to_screen(QSize available) {
    ensurePolished();
    resize(opening_size(minimumSizeHint(), minimumSize(), available));
}

QString OptimizerMainWindow::current_page_id() const {
    for (auto it = pages_.begin(); it != pages_.end(); ++it) {
        if (it.value() == stack_->currentWidget())
            return it.key();
    }
    return {};
}

void OptimizerMainWindow::_go(const QString& page_id) {
    QWidget* page = pages_.value(page_id);
    if (!page)
        return;
    for (NavButton* button : nav_buttons_) {
        button->set_active(button->page_id() == page_id);
        // The item that took focus when the window opened keeps no outline once another page
        // shows; an item reached with the keyboard and pressed keeps its own.
        if (button->hasFocus() && button->page_id() != page_id)
            button->clearFocus();
    }
    const QString title = page_title_of(page_id);
    title_label_->setText(title.isEmpty() ? from_view(core::APP_NAME) : title);
    hint_label_->setText(page_hint_of(page_id));
    stack_->setCurrentWidget(page);
    if (page_id == QLatin1String(kPowerPage))
        power_page_->load();
}

}  // namespace pellucor::ui
