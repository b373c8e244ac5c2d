#include "ui/pages/optimize_panel.h"

#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <array>
#include <filesystem>

#include "core/journal/change_journal.h"
#include "core/journal/preview_platform.h"
#include "core/journal/selection.h"
#include "core/power/power_optimize.h"
#include "core/tweaks/gpu_optimize.h"
#include "platform/owned_file.h"
#include "ui/design_tokens.h"
#include "ui/pages/journal_views.h"
#include "ui/risk_guard.h"
#include "ui/style_text.h"

namespace pellucor::ui {

namespace {

enum Tab { kRecommended, kAdvanced, kSlimming };

// Which live fact a card shows, and where.
enum class Fact { none, startup_after, gpu_first, cpu_power_first };

struct CardRow {
    const char* title;
    const char* hint;  // nullptr: no hint
    Tab tab;
    int column;
    Fact fact;
};

constexpr std::array<CardRow, 8> kCards{{
    {"响应与体验", "默认勾选常用项；调度方案请到「系统延迟」。", kRecommended, 0, Fact::none},
    {"基础维护", "轻量检查与缓存维护。", kRecommended, 0, Fact::startup_after},
    {"安全与隐私", "默认勾选较安全的隐私项。", kRecommended, 1, Fact::none},
    {"进阶调优", "请确认后再执行。", kAdvanced, 0, Fact::none},
    {"电源管理", "完整方案请到「电源计划」。", kAdvanced, 0, Fact::cpu_power_first},
    {"显卡优化", "按检测到的厂商显示相关项。", kAdvanced, 1, Fact::gpu_first},
    {"预装与应用", nullptr, kAdvanced, 1, Fact::none},
    {"系统精简", "高风险项较多，请逐项确认。", kSlimming, 0, Fact::none},
}};

constexpr std::array<const char*, 3> kTabTitles = {"推荐", "进阶", "精简"};

struct BoxRow {
    int card;            // index into kCards
    const char* vendor;  // heading above the box's group in the graphics card, else nullptr
    const char* field;
    const char* label;
    const char* tooltip;  // nullptr: none
    bool on;
    const char* option;
};

// In the order the cards show them; the display order inside each card.
constexpr std::array<BoxRow, 67> kBoxes{{
    {0, nullptr, "chk_perf_mmcss", "多媒体调度优化", "游戏 / 低延迟多媒体类调度", true,
     "multimedia_scheduler"},
    {0, nullptr, "chk_perf_keyboard", "键盘响应优化", nullptr, true, "keyboard_latency"},
    {0, nullptr, "chk_ux_explorer", "加快资源管理器与菜单响应", "低风险", false,
     "ux_speed_explorer"},
    {0, nullptr, "chk_ux_visual", "关闭任务栏动画与透明效果", "低风险", false, "ux_disable_visual"},
    {0, nullptr, "chk_ux_start_search", "禁用开始菜单 Web 搜索建议", "低风险", false,
     "ux_disable_start_search"},
    {2, nullptr, "chk_priv_telemetry", "禁用遥测与反馈（中等风险）", nullptr, false,
     "disable_telemetry"},
    {2, nullptr, "chk_priv_wer", "禁用 Windows 错误报告（中等风险）", nullptr, false,
     "disable_error_reporting"},
    {2, nullptr, "chk_priv_ads", "禁用广告与系统建议", nullptr, true, "disable_advertising"},
    {2, nullptr, "chk_priv_activity", "禁用活动历史记录", nullptr, true,
     "disable_activity_history"},
    {2, nullptr, "chk_priv_location", "禁用位置与传感器", nullptr, false, "disable_location"},
    {2, nullptr, "chk_priv_autologger", "禁用 WMI AutoLogger（中等风险）", nullptr, false,
     "disable_autologger"},
    {2, nullptr, "chk_priv_cortana", "禁用 Cortana / Web 搜索", nullptr, true, "disable_cortana"},
    {2, nullptr, "chk_priv_copilot", "禁用 Windows Copilot（Win11）", nullptr, true,
     "disable_copilot"},
    {2, nullptr, "chk_priv_cdm", "禁用内容推送（开始菜单建议等）", nullptr, true,
     "disable_content_delivery"},
    {2, nullptr, "chk_priv_nvidia", "禁用 NVIDIA 遥测", nullptr, false, "disable_nvidia_telemetry"},
    {2, nullptr, "chk_priv_vs", "禁用 Visual Studio 遥测", nullptr, false, "disable_vs_telemetry"},
    {2, nullptr, "chk_priv_wmp", "禁用 Windows Media Player 遥测", nullptr, false,
     "disable_wmp_telemetry"},
    {2, nullptr, "chk_priv_ps", "禁用 PowerShell 遥测", nullptr, false,
     "disable_powershell_telemetry"},
    {2, nullptr, "chk_priv_ccleaner", "禁用 CCleaner 遥测与推广", nullptr, false,
     "disable_ccleaner_telemetry"},
    {2, nullptr, "chk_priv_adobe", "禁用 Adobe 遥测（写入 hosts）",
     "向 hosts 添加 Adobe 遥测屏蔽项；可尝试合并在线列表", false, "disable_adobe_telemetry"},
    {1, nullptr, "chk_opt_dns", "刷新 DNS 缓存", nullptr, false, "flush_dns_cache"},
    {1, nullptr, "chk_opt_startup", "分析开机启动项", nullptr, false, "check_startup"},
    {1, nullptr, "chk_opt_visual", "视觉效果优化建议", nullptr, false, "check_visual"},
    {3, nullptr, "chk_perf_bg_apps", "禁用后台应用", "中等风险", false, "disable_bg_apps"},
    {3, nullptr, "chk_perf_svchost", "服务主机拆分", "中等风险，按内存拆分 svchost", false,
     "svchost_split"},
    {3, nullptr, "chk_perf_a11y", "禁用辅助功能快捷键", "中等风险 · StickyKeys 等", false,
     "disable_a11y_hotkeys"},
    {5, "AMD", "chk_gpu_amd_ulps", "禁用 ULPS（省电链路，低风险）", nullptr, false, "gpu_amd_ulps"},
    {5, "AMD", "chk_gpu_amd_power", "禁用 Power Gating（中等风险）", nullptr, false,
     "gpu_amd_power_gating"},
    {5, "AMD", "chk_gpu_amd_vclock", "禁用视频时钟门控（中等风险）", nullptr, false,
     "gpu_amd_video_clock_gating"},
    {5, "AMD", "chk_gpu_amd_aspm", "禁用 ASPM（PCIe 省电，低风险）", nullptr, false,
     "gpu_amd_aspm"},
    {5, "NVIDIA", "chk_gpu_nvidia_dpstate", "禁用 Dynamic P-State（低风险）", nullptr, false,
     "gpu_nvidia_dynamic_pstate"},
    {5, "NVIDIA", "chk_gpu_nvidia_async", "禁用 Async P-States（中等风险）", nullptr, false,
     "gpu_nvidia_async_pstates"},
    {5, "Intel", "chk_gpu_intel_flips", "禁用 Async Flips（低风险）", nullptr, false,
     "gpu_intel_async_flips"},
    {5, "Intel", "chk_gpu_intel_vsync", "禁用 Adaptive VSync（低风险）", nullptr, false,
     "gpu_intel_adaptive_vsync"},
    {4, nullptr, "chk_power_hibernate", "禁用休眠与快速启动", "中等风险", false,
     "power_disable_hibernate"},
    {4, nullptr, "chk_power_usb", "禁用 USB 选择性挂起", "低风险", false,
     "power_disable_usb_saving"},
    {4, nullptr, "chk_power_throttle", "禁用系统 Power Throttling", "低风险", false,
     "power_disable_saving"},
    {6, nullptr, "chk_bloat_preinstall", "阻止 OEM / 预装应用自动安装", "低风险", false,
     "bloatware_block_preinstall"},
    {6, nullptr, "chk_bloat_services", "优化 Windows 服务启动类型", "高风险", false,
     "bloatware_configure_services"},
    {7, nullptr, "chk_ws_wu", "禁用 Windows 更新（高风险）", nullptr, false,
     "ws_disable_windows_update"},
    {7, nullptr, "chk_ws_edge", "精简 Microsoft Edge（关闭推荐/广告等）", nullptr, false,
     "ws_debloat_edge"},
    {7, nullptr, "chk_ws_store", "禁用微软商店应用自动更新", nullptr, false,
     "ws_disable_store_updates"},
    {7, nullptr, "chk_ws_widgets", "卸载 Windows 小组件", nullptr, false, "ws_uninstall_widgets"},
    {7, nullptr, "chk_ws_taskbar", "禁用任务栏资讯与小组件", nullptr, false,
     "ws_disable_taskbar_widgets"},
    {7, nullptr, "chk_ws_consumer", "禁用消费者体验（推荐应用等）", nullptr, false,
     "ws_disable_consumer_features"},
    {7, nullptr, "chk_ws_hyperv", "禁用 Hyper-V（高风险）", nullptr, false, "ws_disable_hyper_v"},
    {7, nullptr, "chk_ws_ie", "禁用 Internet Explorer", nullptr, false, "ws_disable_ie"},
    {7, nullptr, "chk_ws_fax", "禁用传真和扫描", nullptr, false, "ws_disable_fax"},
    {7, nullptr, "chk_ws_wmp", "禁用 Windows Media Player", nullptr, false,
     "ws_disable_media_player"},
    {7, nullptr, "chk_ws_xbox", "卸载 Xbox 相关组件（高风险）", nullptr, false,
     "ws_uninstall_xbox"},
    {7, nullptr, "chk_ws_core_isolation", "禁用核心隔离 / 内存完整性",
     "关闭 HVCI；可提升兼容性，安全性降低，建议重启", false, "ws_disable_core_isolation"},
    {7, nullptr, "chk_ws_defender_cpu", "限制 Defender 扫描 CPU 占用为 25%", nullptr, false,
     "ws_limit_defender_cpu"},
    {7, nullptr, "chk_ws_ipv4", "优先使用 IPv4（降低 IPv6 优先级）",
     "Tcpip6 DisabledComponents = 32，建议重启生效", false, "ws_set_ipv4_priority"},
    {7, nullptr, "chk_ws_hags", "禁用硬件加速 GPU 计划（HAGS）",
     "HwSchMode = 1；部分游戏场景更稳，建议重启", false, "ws_disable_hags"},
    {7, nullptr, "chk_ws_hibernate", "关闭系统休眠（powercfg /h off）", nullptr, false,
     "ws_disable_hibernation"},
    {7, nullptr, "chk_ws_prefetch", "禁用预读取服务（SysMain / Prefetch）",
     "停止并禁用 SysMain 服务", false, "ws_disable_prefetch"},
    {7, nullptr, "chk_ws_update_pause", "延长更新暂停上限至约 20 年",
     "FlightSettingsMaxPauseDays=7300；需在设置中手动暂停更新才会生效", false,
     "ws_extend_update_pause"},
    {7, nullptr, "chk_ws_activity_feed", "禁用活动源（Activity Feed）", nullptr, false,
     "ws_disable_activity_feed"},
    {7, nullptr, "chk_ws_biometrics", "禁用生物识别（会破坏 Windows Hello）",
     "关闭生物识别与凭据提供程序，指纹/人脸登录将不可用", false, "ws_disable_biometrics"},
    {7, nullptr, "chk_ws_auto_map", "禁用地图自动下载与更新", nullptr, false,
     "ws_disable_auto_map"},
    {7, nullptr, "chk_ws_notify_center", "禁用通知中心", nullptr, false,
     "ws_disable_notification_center"},
    {7, nullptr, "chk_ws_lock_camera", "禁用锁屏相机", nullptr, false, "ws_disable_lock_camera"},
    {7, nullptr, "chk_ws_adobe_upd", "禁用 Adobe 自动更新", nullptr, false,
     "ws_disable_adobe_updates"},
    {7, nullptr, "chk_ws_google_upd", "禁用 Google 自动更新", nullptr, false,
     "ws_disable_google_updates"},
    {7, nullptr, "chk_ws_hw_drv", "禁用硬件驱动更新（WU 不推驱动）",
     "ExcludeWUDriversInQualityUpdate=1，SearchOrderConfig=0；避免更新时自动换驱动", false,
     "ws_disable_hw_driver_updates"},
    {7, nullptr, "chk_ws_metered", "禁用按流量计费网络下的自动更新", nullptr, false,
     "ws_disable_metered_updates"},
    {7, nullptr, "chk_ws_delivery", "禁用传递优化（Delivery Optimization）",
     "DODownloadMode=99；关闭 P2P 传递优化下载", false, "ws_disable_delivery_opt"},
}};

QLabel* small_label(const char* style, const QString& text = {}) {
    auto* label = new QLabel(text);
    label->setStyleSheet(styled(style));
    return label;
}

LiveFacts read_live_facts(platform::Platform& platform) {
    return {QStringLiteral("当前检测到 %1 个开机启动项").arg(count_startup_items(platform)),
            QString::fromStdString(gpu_optimize::gpu_detection_summary(platform)),
            QString::fromStdString(cpu_power_summary(platform))};
}

}  // namespace

// ---- worker --------------------------------------------------------------------------------

namespace {

// The ticked options as the selection a journal run keeps.
nlohmann::ordered_json optimize_selection(const OptionMap& options) {
    journal::Selection selection;
    for (const auto& [flag, on] : options) {
        if (on)
            selection.flags.push_back(flag);
    }
    return journal::selection_to_json(selection);
}

}  // namespace

OptimizeOutcome run_page_optimize(platform::Platform& platform, ExplorerRestarter& restarter,
                                  const HostsBlockSettings& hosts_block, const OptionMap& options,
                                  JobScope<OptimizeLine>& scope) {
    const ProgressCallback report = [&scope](bool ok, const std::string& message) {
        scope.report({ok, QString::fromStdString(message)});
    };
    OptimizeOutcome outcome;
    const JournaledRun run = journal_page_run(
        platform, "系统优化", optimize_selection(options), [&](platform::Platform& machine) {
            if (!selected_high_risk(options).empty())
                prepare_high_risk_backup(machine, report);
            TweakContext tweak{machine, restarter, hosts_block};
            OptimizeContext ctx{tweak, {}};
            outcome.result = run_optimizations(ctx, options, std::nullopt, report);
        });
    if (!run.note.isEmpty())
        scope.report({false, run.note});
    outcome.run_id = run.run_id;
    return outcome;
}

// ---- page kit ------------------------------------------------------------------------------

std::pair<QFrame*, QVBoxLayout*> _section_card(const QString& title, const QString& hint) {
    auto* card = new QFrame;
    // Styled, with its check boxes, by the application's sheet.
    card->setObjectName(QStringLiteral("sectionCard"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);
    auto* head = new QVBoxLayout;
    head->setSpacing(1);
    QLabel* heading = look_label(title, "text13b");
    QFont spaced = heading->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 13 * 0.02);
    heading->setFont(spaced);
    head->addWidget(heading);
    if (!hint.isEmpty()) {
        QLabel* hint_label = look_label(hint, "note11", true);
        head->addWidget(hint_label);
    }
    layout->addLayout(head);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(1);
    layout->addLayout(body);
    return {card, body};
}

QString _tab_stylesheet() {
    return styled(
        "QTabWidget::pane { border: 1px solid {border}; border-radius: {r_md}px;"
        " background: {surface_1}; margin-top: 2px; padding: 8px; }"
        " QTabBar::tab { background: transparent; color: {text_3}; padding: 6px 14px;"
        " margin-right: 2px; border: none; border-bottom: 2px solid transparent;"
        " font-weight: 600; font-size: 12px; }"
        " QTabBar::tab:selected { color: {text}; border-bottom: 2px solid {accent_2};"
        " font-weight: 700; }"
        " QTabBar::tab:hover:!selected { color: {text_2}; }");
}

QString _esc(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    escaped.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    escaped.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return escaped;
}

QString _render_result_html(const std::vector<std::pair<bool, QString>>& lines,
                            const QString& header, const QString& summary) {
    const auto ok_count =
        std::count_if(lines.begin(), lines.end(), [](const auto& line) { return line.first; });
    const auto failed = static_cast<qsizetype>(lines.size()) - ok_count;
    const QString nbsp2 = QStringLiteral("&nbsp;&nbsp;");
    QString html = QStringLiteral("<div style=\"font-family:'%1'; font-size:12px; color:%2;\">")
                       .arg(QString::fromUtf8(TOKENS.font_ui), QString::fromUtf8(TOKENS.text_2));
    html += QStringLiteral(
                "<p style=\"margin-bottom:10px;\"><span style=\"color:%1; font-weight:700;\">"
                "成功 %2</span>%3·%3<span style=\"color:%4; font-weight:700;\">失败 %5</span></p>")
                .arg(QString::fromUtf8(TOKENS.ok))
                .arg(ok_count)
                .arg(nbsp2, QString::fromUtf8(TOKENS.danger))
                .arg(failed);
    if (!header.isEmpty()) {
        html += QStringLiteral("<p style=\"color:%1; margin-bottom:8px;\">%2</p>")
                    .arg(QString::fromUtf8(TOKENS.text_3), _esc(header));
    }
    if (lines.empty()) {
        if (header.isEmpty()) {
            html += QStringLiteral("<p style=\"color:%1;\">等待执行…</p>")
                        .arg(QString::fromUtf8(TOKENS.text_3));
        }
        return html + QStringLiteral("</div>");
    }
    for (const auto& [ok, message] : lines) {
        html += QStringLiteral(
                    "<p style=\"padding-top:6px; padding-bottom:6px; border-bottom:1px solid %1;\">"
                    "<span style=\"color:%2;\">●</span>&nbsp;<span style=\"color:%3;\">%4</span>"
                    "</p>")
                    .arg(QString::fromUtf8(TOKENS.border),
                         QString::fromUtf8(ok ? TOKENS.ok : TOKENS.danger),
                         QString::fromUtf8(TOKENS.text), _esc(message));
    }
    if (!summary.isEmpty()) {
        html += QStringLiteral("<p style=\"color:%1; margin-top:10px;\">%2</p>")
                    .arg(QString::fromUtf8(TOKENS.text_3), _esc(summary));
    }
    return html + QStringLiteral("</div>");
}

// ---- page ----------------------------------------------------------------------------------

OptimizePanel::OptimizePanel(platform::Platform& platform, HostsBlockSettings hosts_block,
                             QWidget* parent)
    : QWidget(parent),
      platform_(platform),
      hosts_block_(std::move(hosts_block)),
      restarter_(std::make_shared<ExplorerRestarter>(platform)) {
    qRegisterMetaType<pellucor::OptimizeResult>();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* band = new QFrame;
    band->setObjectName(QStringLiteral("optTitleBand"));
    band->setStyleSheet(
        styled("QFrame#optTitleBand { background: {surface_1}; border: 1px solid {border};"
               " border-left: 4px solid {accent_2}; border-radius: {r_md}px; }"
               " QFrame#optTitleBand QLabel { background: transparent; border: none; }"));
    auto* band_layout = new QVBoxLayout(band);
    band_layout->setContentsMargins(14, 10, 14, 10);
    band_layout->setSpacing(2);
    band_layout->addWidget(
        small_label("QLabel { color: {text}; font-size: 16px; font-weight: 700; }",
                    QStringLiteral("系统优化")));
    QLabel* tip =
        look_label(QStringLiteral("按推荐 / 进阶 / 精简分层勾选；调度优先级请到「系统延迟」。"
                                  "高危项执行前会确认，建议先备份。"),
                   "note11");
    tip->setWordWrap(true);
    band_layout->addWidget(tip);
    layout->addWidget(band);

    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("optActionBar"));
    bar->setStyleSheet(
        styled("QFrame#optActionBar { background: {surface_1}; border: 1px solid {border};"
               " border-radius: {r_md}px; } QFrame#optActionBar QLabel { background: transparent;"
               " border: none; } QFrame#optActionBar QPushButton { min-height: 30px;"
               " padding-left: 12px; padding-right: 12px; }"));
    auto* bar_layout = new QHBoxLayout(bar);
    bar_layout->setContentsMargins(10, 6, 10, 6);
    bar_layout->setSpacing(6);
    bar_layout->addWidget(look_label(QStringLiteral("勾选下方选项后执行"), "note12"));
    bar_layout->addStretch();
    const auto button = [bar_layout](const QString& text, const char* style_class,
                                     const QString& name) {
        auto* b = new QPushButton(text);
        b->setObjectName(name);
        b->setProperty("class", QString::fromUtf8(style_class));
        b->setCursor(Qt::PointingHandCursor);
        bar_layout->addWidget(b);
        return b;
    };
    connect(button(QStringLiteral("全选"), "secondary", QStringLiteral("optSelectAll")),
            &QPushButton::clicked, this, &OptimizePanel::_select_all);
    connect(button(QStringLiteral("清空"), "secondary", QStringLiteral("optClear")),
            &QPushButton::clicked, this, &OptimizePanel::_deselect_all);
    QPushButton* run = button(QStringLiteral("执行所选优化"), "primary", QStringLiteral("optRun"));
    run->setMinimumWidth(140);
    connect(run, &QPushButton::clicked, this, &OptimizePanel::_run_optimize);
    btn_preview_ = button(QStringLiteral("预览"), "secondary", QStringLiteral("optPreview"));
    btn_preview_->setToolTip(QStringLiteral("列出所选优化将要做的每项变更，不修改系统"));
    connect(btn_preview_, &QPushButton::clicked, this, &OptimizePanel::_preview_optimize);
    btn_undo_ = button(QStringLiteral("撤销本次"), "secondary", QStringLiteral("optUndo"));
    btn_undo_->setToolTip(QStringLiteral("将上一次执行所做的变更恢复为执行前的状态"));
    btn_undo_->setEnabled(false);
    connect(btn_undo_, &QPushButton::clicked, this, &OptimizePanel::_undo_last_run);
    btn_save_selection_ =
        button(QStringLiteral("保存选择…"), "secondary", QStringLiteral("optSaveSelection"));
    btn_save_selection_->setToolTip(
        QStringLiteral("将当前勾选（含「系统延迟」页的勾选）保存为文件，可在其他电脑上载入"));
    connect(btn_save_selection_, &QPushButton::clicked, this, &OptimizePanel::_save_selection);
    btn_load_selection_ =
        button(QStringLiteral("载入选择…"), "secondary", QStringLiteral("optLoadSelection"));
    btn_load_selection_->setToolTip(QStringLiteral("从文件恢复勾选，不会立即执行"));
    connect(btn_load_selection_, &QPushButton::clicked, this, &OptimizePanel::_load_selection);
    layout->addWidget(bar);

    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("optTabs"));
    tabs->setDocumentMode(true);
    tabs->tabBar()->setDrawBase(false);
    tabs->tabBar()->setExpanding(false);
    tabs->setStyleSheet(_tab_stylesheet());
    for (int tab = 0; tab < static_cast<int>(kTabTitles.size()); ++tab)
        tabs->addTab(build_tab(tab), QString::fromUtf8(kTabTitles[tab]));
    layout->addWidget(tabs, 1);

    auto [result_card, result_body] = _section_card(
        QStringLiteral("执行结果"), QStringLiteral("顶部显示成功/失败计数，下方为逐项明细。"));
    opt_result = new QTextBrowser;
    opt_result->setObjectName(QStringLiteral("opt_result"));
    opt_result->setOpenLinks(false);
    opt_result->setMinimumHeight(150);
    opt_result->setMaximumHeight(220);
    opt_result->setStyleSheet(
        styled("QTextBrowser { background: {surface_2}; color: {text_2};"
               " border: none; border-radius: {r_sm}px; padding: 8px; }"));
    result_body->addWidget(opt_result);
    elevation_ = new ElevationOffer;
    result_body->addWidget(elevation_);
    btn_measure_ = new QPushButton(QStringLiteral("测量效果"));
    btn_measure_->setObjectName(QStringLiteral("optMeasure"));
    btn_measure_->setProperty("class", QStringLiteral("primary"));
    btn_measure_->setCursor(Qt::PointingHandCursor);
    btn_measure_->setToolTip(
        QStringLiteral("到「系统延迟」页测量变更之后的系统延迟，再与上次对比"));
    btn_measure_->hide();
    connect(btn_measure_, &QPushButton::clicked, this, &OptimizePanel::measure_effect_requested);
    result_body->addWidget(btn_measure_, 0, Qt::AlignLeft);
    layout->addWidget(result_card);

    _refresh_result_view(QStringLiteral("等待执行…"));
    refresh_live_facts();
}

QWidget* OptimizePanel::build_tab(int tab) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("optTabContent"));
    content->setStyleSheet(QStringLiteral("QWidget#optTabContent { background: transparent; }"));
    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(8);
    std::array<QVBoxLayout*, 2> stacks{};
    for (int card = 0; card < static_cast<int>(kCards.size()); ++card) {
        if (kCards[card].tab != tab)
            continue;
        QVBoxLayout*& column = stacks[kCards[card].column];
        if (column == nullptr) {
            column = new QVBoxLayout;
            column->setSpacing(8);
        }
        column->addWidget(build_card(card));
    }
    for (QVBoxLayout* column : stacks) {
        if (column != nullptr) {
            column->addStretch();
            columns->addLayout(column, 1);
        }
    }
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

QWidget* OptimizePanel::build_card(int card) {
    const CardRow& row = kCards[card];
    auto [frame, body] = _section_card(QString::fromUtf8(row.title),
                                       row.hint ? QString::fromUtf8(row.hint) : QString());
    if (row.fact == Fact::gpu_first) {
        lbl_gpu_detected = look_label(QStringLiteral("—"), "note11");
        lbl_gpu_detected->setObjectName(QStringLiteral("lbl_gpu_detected"));
        lbl_gpu_detected->setWordWrap(true);
        body->addWidget(lbl_gpu_detected);
    } else if (row.fact == Fact::cpu_power_first) {
        lbl_cpu_power =
            small_label("QLabel { color: {text_2}; font-size: 12px; }", QStringLiteral("—"));
        lbl_cpu_power->setObjectName(QStringLiteral("lbl_cpu_power"));
        lbl_cpu_power->setWordWrap(true);
        body->addWidget(lbl_cpu_power);
    }
    const char* vendor = nullptr;
    for (const BoxRow& box : kBoxes) {
        if (box.card != card)
            continue;
        if (box.vendor != nullptr && (vendor == nullptr || qstrcmp(vendor, box.vendor) != 0)) {
            vendor = box.vendor;
            QLabel* heading = small_label(
                "QLabel { color: {text_3}; font-size: 11px; font-weight: 700; margin-top: 2px; }",
                QString::fromUtf8(vendor));
            QFont spaced = heading->font();
            spaced.setLetterSpacing(QFont::AbsoluteSpacing, 11 * 0.06);
            heading->setFont(spaced);
            body->addWidget(heading);
        }
        auto* check = new QCheckBox(QString::fromUtf8(box.label));
        check->setObjectName(QString::fromUtf8(box.field));
        if (box.tooltip != nullptr)
            check->setToolTip(QString::fromUtf8(box.tooltip));
        check->setChecked(box.on);
        body->addWidget(check);
        _optimize_checkboxes.push_back(check);
        boxes_.insert(check->objectName(), check);
    }
    if (row.fact == Fact::startup_after) {
        lbl_startup_count = look_label(QStringLiteral("—"), "note11");
        lbl_startup_count->setObjectName(QStringLiteral("lbl_startup_count"));
        body->addWidget(lbl_startup_count);
    }
    return frame;
}

QMap<QString, QString> OptimizePanel::_gpu_label() {
    QMap<QString, QString> labels;
    for (const BoxRow& box : kBoxes) {
        if (box.vendor != nullptr)
            labels.insert(QString::fromUtf8(box.field), QString::fromUtf8(box.label));
    }
    return labels;
}

OptionMap OptimizePanel::_collect_options() const {
    OptionMap options;
    for (const BoxRow& box : kBoxes)
        options[box.option] = boxes_.value(QString::fromUtf8(box.field))->isChecked();
    options[std::string(kFlagForegroundCpu)] = false;
    return options;
}

void OptimizePanel::_select_all() {
    for (QCheckBox* box : _optimize_checkboxes)
        box->setChecked(true);
}

void OptimizePanel::_deselect_all() {
    for (QCheckBox* box : _optimize_checkboxes)
        box->setChecked(false);
}

void OptimizePanel::_run_optimize() {
    if (running_)
        return;
    const OptionMap options = _collect_options();
    if (!confirm_high_risk(this, options)) {
        emit status_message(QStringLiteral("已取消优化"));
        return;
    }
    running_ = true;
    emit status_message(QStringLiteral("正在执行优化…"));
    _result_lines.clear();
    _refresh_result_view(QStringLiteral("开始执行所选优化…"));

    start_job(
        this,
        Job<OptimizeOutcome, OptimizeLine>{
            .work =
                [&platform = platform_, restarter = restarter_, hosts = hosts_block_,
                 options](JobScope<OptimizeLine>& scope) {
                    return run_page_optimize(platform, *restarter, hosts, options, scope);
                },
            .done =
                [this](const OptimizeOutcome& outcome) {
                    last_run_id_ = outcome.run_id;
                    _on_optimize_done(outcome.result);
                },
            // A run that threw is a failed run: its error is the last line and the warning.
            .failed =
                [this](const QString& error) {
                    _on_optimize_progress(false, error);
                    _on_optimize_done(OptimizeResult{{}, {error.toStdString()}});
                },
            .progress =
                [this](const OptimizeLine& line) { _on_optimize_progress(line.ok, line.message); },
        });
}

void OptimizePanel::_on_optimize_progress(bool ok, const QString& message) {
    _result_lines.emplace_back(ok, message);
    if (_result_lines.size() == 1)
        _refresh_result_view(QStringLiteral("正在执行…"));
    else
        append_result_line(ok, message);
}

void OptimizePanel::_on_optimize_done(const pellucor::OptimizeResult& result) {
    running_ = false;
    btn_undo_->setEnabled(!last_run_id_.isEmpty());
    btn_measure_->setVisible(!last_run_id_.isEmpty());
    QString summary = QStringLiteral("执行完毕：成功 %1 项").arg(result.messages.size());
    if (!result.errors.empty())
        summary += QStringLiteral("，失败 %1 项").arg(result.errors.size());
    finish_result_view(QStringLiteral("执行完成"), summary);
    refresh_live_facts();
    emit status_message(result.ok() ? QStringLiteral("优化完成") : QStringLiteral("优化部分失败"));
    if (!result.errors.empty()) {
        QStringList shown;
        for (std::size_t i = 0; i < result.errors.size() && i < 8; ++i)
            shown << QString::fromStdString(result.errors[i]);
        QMessageBox::warning(this, QStringLiteral("优化提示"), shown.join(QLatin1Char('\n')));
    }
}

void OptimizePanel::_preview_optimize() {
    if (running_)
        return;
    const OptionMap options = _collect_options();
    running_ = true;
    emit status_message(QStringLiteral("正在预览所选优化…"));
    const HostsBlockSettings hosts = hosts_block_;
    start_preview(
        this, platform_,
        [hosts, options](platform::Platform& preview) {
            ExplorerRestarter restarter(preview);
            TweakContext tweak{preview, restarter, hosts};
            OptimizeContext ctx{tweak, {}};
            if (!selected_high_risk(options).empty())
                prepare_high_risk_backup(preview, {});
            run_optimizations(ctx, options);
        },
        [this](journal::Plan plan) {
            running_ = false;
            preview_dialog_ = show_plan_dialog(this, plan);
            emit status_message(QStringLiteral("预览完成：%1 项变更").arg(plan.changes.size()));
            emit preview_shown();
        },
        [this](const QString& error) {
            running_ = false;
            selection_failed(QStringLiteral("预览失败"), error);
        });
}

void OptimizePanel::_undo_last_run() {
    if (running_ || last_run_id_.isEmpty())
        return;
    running_ = true;
    btn_undo_->setEnabled(false);
    emit status_message(QStringLiteral("正在撤销本次优化…"));
    start_undo(
        this, platform_, last_run_id_,
        [this](journal::UndoReport report) {
            running_ = false;
            _result_lines.clear();
            for (const ActionResult& line : undo_lines(report))
                _result_lines.emplace_back(line.ok, QString::fromStdString(line.message));
            const bool ok = report.ok() && report.note.empty();
            _refresh_result_view(QStringLiteral("撤销完成"),
                                 ok ? QStringLiteral("已恢复为执行前的状态")
                                    : QStringLiteral("部分项目未能撤销，请查看明细"));
            if (ok)
                last_run_id_.clear();
            btn_undo_->setEnabled(!last_run_id_.isEmpty());
            emit status_message(ok ? QStringLiteral("撤销完成") : QStringLiteral("撤销部分未完成"));
            emit undo_finished();
        },
        [this](const QString& error) {
            running_ = false;
            _result_lines = {{false, error}};
            _refresh_result_view(QStringLiteral("撤销失败"),
                                 QStringLiteral("撤销没有完成，请查看明细"));
            btn_undo_->setEnabled(!last_run_id_.isEmpty());
            emit status_message(QStringLiteral("撤销失败"));
            emit undo_finished();
        });
}

// ---- selection files ----------------------------------------------------------------------

namespace {

// A selection file is a few hundred bytes; anything far larger is not one.
constexpr qint64 kMaxSelectionFileBytes = 1 << 20;

// What reading a selection file gave: the selection, or why there is none (Chinese).
struct ReadSelection {
    std::optional<journal::Selection> selection;
    QString problem = QStringLiteral("无法读取选择文件");
};

ReadSelection read_selection_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("无法打开选择文件：%1").arg(file.errorString())};
    if (file.size() > kMaxSelectionFileBytes)
        return {std::nullopt, QStringLiteral("不是 Pellucor 的选择文件（文件过大）")};
    const QByteArray bytes = file.read(kMaxSelectionFileBytes);
    std::string problem;
    auto selection = journal::selection_from_text(bytes.toStdString(), problem);
    return {std::move(selection), QString::fromStdString(problem)};
}

// Empty on success, else the reason.
QString write_selection_file(const QString& path, const journal::Selection& selection) {
    const std::string text = journal::selection_to_json(selection).dump(2) + "\n";
    const int failed =
        platform::replace_owned_file(std::filesystem::path(path.toStdU16String()), text);
    return failed == 0 ? QString() : QString::fromStdString(platform::write_error_text(failed));
}

}  // namespace

journal::Selection OptimizePanel::ticked_selection() const {
    journal::Selection selection;
    for (const BoxRow& box : kBoxes) {
        if (boxes_.value(QString::fromUtf8(box.field))->isChecked())
            selection.flags.emplace_back(box.option);
    }
    if (latency_) {
        for (const auto& [id, box] : latency_->tweak_boxes()) {
            if (box->isChecked())
                selection.latency.push_back(id.toStdString());
        }
    }
    return selection;
}

QString OptimizePanel::tick_selection(const journal::Selection& selection) {
    std::size_t shown = 0;
    for (const BoxRow& box : kBoxes) {
        const bool on = std::find(selection.flags.begin(), selection.flags.end(), box.option) !=
                        selection.flags.end();
        shown += on ? 1 : 0;
        boxes_.value(QString::fromUtf8(box.field))->setChecked(on);
    }
    std::size_t left_out = selection.flags.size() - shown + selection.settings.size() +
                           (selection.win32_priority ? 1 : 0);
    if (latency_) {
        for (const auto& [id, box] : latency_->tweak_boxes()) {
            box->setChecked(std::find(selection.latency.begin(), selection.latency.end(),
                                      id.toStdString()) != selection.latency.end());
        }
    } else {
        left_out += selection.latency.size();
    }
    if (left_out == 0)
        return {};
    return QStringLiteral("（另有 %1 项不在本页勾选范围内，未载入）").arg(left_out);
}

void OptimizePanel::_save_selection() {
    open_selection_dialog(true);
}

void OptimizePanel::_load_selection() {
    open_selection_dialog(false);
}

void OptimizePanel::open_selection_dialog(bool save) {
    if (file_busy_ || selection_dialog_)
        return;
    auto* dialog =
        new QFileDialog(this, save ? QStringLiteral("保存选择") : QStringLiteral("载入选择"));
    dialog->setObjectName(QStringLiteral("selectionFileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("Pellucor 选择文件 (*.json)"));
    dialog->setDefaultSuffix(QStringLiteral("json"));
    if (save)
        dialog->selectFile(QStringLiteral("pellucor-selection.json"));
    connect(dialog, &QFileDialog::fileSelected, this,
            save ? &OptimizePanel::save_selection_to : &OptimizePanel::load_selection_from);
    connect(dialog, &QDialog::finished, this, [this] { selection_dialog_.clear(); });
    selection_dialog_ = dialog;
    dialog->open();
}

void OptimizePanel::selection_failed(const QString& title, const QString& text) {
    emit status_message(title);
    auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("selectionProblem"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void OptimizePanel::save_selection_to(const QString& path) {
    if (file_busy_ || path.isEmpty())
        return;
    file_busy_ = true;
    emit status_message(QStringLiteral("正在保存选择…"));
    start_job_with_fallback<QString>(
        this,
        [path, selection = ticked_selection()] { return write_selection_file(path, selection); },
        [this, path](const QString& failure) {
            file_busy_ = false;
            if (failure.isEmpty()) {
                emit status_message(QStringLiteral("已保存选择：%1").arg(path));
            } else {
                selection_failed(QStringLiteral("保存选择失败"),
                                 QStringLiteral("无法写入选择文件 %1：%2").arg(path, failure));
            }
            emit selection_saved(failure.isEmpty());
        },
        // Its words become the failure the page shows.
        [](const QString& error) { return error; });
}

void OptimizePanel::load_selection_from(const QString& path) {
    if (file_busy_ || path.isEmpty())
        return;
    file_busy_ = true;
    emit status_message(QStringLiteral("正在载入选择…"));
    start_job_with_fallback<ReadSelection>(
        this, [path] { return read_selection_file(path); },
        [this](const ReadSelection& read) {
            file_busy_ = false;
            if (!read.selection) {
                selection_failed(QStringLiteral("载入选择失败"),
                                 read.problem + QStringLiteral("，勾选未改动。"));
                emit selection_loaded(false);
                return;
            }
            const QString note = tick_selection(*read.selection);
            emit status_message(QStringLiteral("已载入选择，请确认勾选后再执行") + note);
            emit selection_loaded(true);
        },
        [](const QString& error) {
            return ReadSelection{std::nullopt, error};
        });
}

void OptimizePanel::_refresh_result_view(const QString& header, const QString& summary) {
    opt_result->setHtml(_render_result_html(_result_lines, header, summary));
    QScrollBar* bar = opt_result->verticalScrollBar();
    bar->setValue(bar->maximum());
    offer_elevation();
}

void OptimizePanel::offer_elevation() {
    std::vector<ActionResult> lines;
    for (const auto& [ok, message] : _result_lines)
        lines.push_back({ok, message.toStdString()});
    elevation_->offer_for(lines);
}

namespace {

// Replaces the text of one fragment of `block` (counted from its start), keeping its format.
void replace_fragment_text(QTextBlock block, int index, const QString& text) {
    int at = 0;
    for (auto it = block.begin(); !it.atEnd(); ++it, ++at) {
        if (at != index)
            continue;
        const QTextFragment fragment = it.fragment();
        QTextCursor cursor(block);
        cursor.setPosition(fragment.position());
        cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
        cursor.insertText(text, fragment.charFormat());
        return;
    }
}

// The format of fragment `index` of `block`, or of its last fragment when it has fewer.
QTextCharFormat fragment_format(const QTextBlock& block, int index = -1) {
    QTextCharFormat format;
    int at = 0;
    for (auto it = block.begin(); !it.atEnd(); ++it, ++at) {
        format = it.fragment().charFormat();
        if (at == index)
            break;
    }
    return format;
}

}  // namespace

void OptimizePanel::show_counts() {
    const auto ok_count = std::count_if(_result_lines.begin(), _result_lines.end(),
                                        [](const auto& line) { return line.first; });
    const auto failed = static_cast<qsizetype>(_result_lines.size()) - ok_count;
    // The count line is the first block: "成功 n", the dot between, "失败 n".
    const QTextBlock counts = opt_result->document()->firstBlock();
    replace_fragment_text(counts, 2, QStringLiteral("失败 %1").arg(failed));
    replace_fragment_text(counts, 0, QStringLiteral("成功 %1").arg(ok_count));
}

void OptimizePanel::append_result_line(bool ok, const QString& message) {
    // The last block is the previous line: the new one takes its paragraph and text formats.
    const QTextBlock previous = opt_result->document()->lastBlock();
    // Its fragments: the dot, the space in the view's own colour, the message.
    const QTextCharFormat text_format = fragment_format(previous);
    const QTextCharFormat space_format = fragment_format(previous, 1);
    QTextCharFormat dot_format = fragment_format(previous, 0);
    dot_format.setForeground(QColor(QString::fromUtf8(ok ? TOKENS.ok : TOKENS.danger)));
    QTextCursor cursor(opt_result->document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock(previous.blockFormat(), text_format);
    cursor.insertText(QStringLiteral("●"), dot_format);
    cursor.insertText(QString(QChar::Nbsp), space_format);
    cursor.insertText(message, text_format);
    cursor.endEditBlock();
    show_counts();
    QScrollBar* bar = opt_result->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void OptimizePanel::finish_result_view(const QString& header, const QString& summary) {
    if (_result_lines.empty()) {
        _refresh_result_view(header, summary);
        return;
    }
    QTextDocument* document = opt_result->document();
    // The header is the second block, in its own format; the summary follows the last line.
    const QTextBlock header_block = document->firstBlock().next();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.setPosition(header_block.position());
    cursor.setPosition(header_block.position() + header_block.length() - 1,
                       QTextCursor::KeepAnchor);
    cursor.insertText(header, fragment_format(header_block));
    if (!summary.isEmpty()) {
        QTextBlockFormat summary_block = document->lastBlock().blockFormat();
        summary_block.setTopMargin(10);
        QTextCharFormat summary_format = fragment_format(header_block);
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock(summary_block, summary_format);
        cursor.insertText(summary, summary_format);
    }
    cursor.endEditBlock();
    show_counts();
    QScrollBar* bar = opt_result->verticalScrollBar();
    bar->setValue(bar->maximum());
    offer_elevation();
}

void OptimizePanel::refresh_live_facts() {
    // Counting the start-up entries walks the registry and the graphics summary starts
    // PowerShell: both run as a job and come back queued.
    if (facts_job_.running()) {
        facts_pending_ = true;
        return;
    }
    facts_job_ = start_job_with_fallback<LiveFacts>(
        this, [&machine = platform_] { return read_live_facts(machine); },
        [this](const LiveFacts& facts) { show_facts(facts); },
        [](const QString& error) {
            const QString unread = QStringLiteral("读取失败：%1").arg(error);
            return LiveFacts{unread, unread, unread};
        });
}

void OptimizePanel::show_facts(const LiveFacts& facts) {
    lbl_startup_count->setText(facts.startup_count);
    lbl_gpu_detected->setText(facts.gpu_detected);
    lbl_cpu_power->setText(facts.cpu_power);
    facts_job_ = {};
    if (facts_pending_) {
        facts_pending_ = false;
        refresh_live_facts();
        return;
    }
    emit facts_refreshed();
}

}  // namespace pellucor::ui
