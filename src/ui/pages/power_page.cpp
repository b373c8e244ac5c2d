#include "ui/pages/power_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMessageBox>

#include "ui/background.h"
#include "ui/design_tokens.h"
#include "ui/pages/journal_views.h"
#include "ui/qt_text.h"
#include "ui/style_text.h"
#include "ui/widgets.h"

namespace pellucor::ui {

namespace {

using json = nlohmann::ordered_json;

const char* const kStudioOrder[] = {"high_perf", "varno", "varno_intel", "varno_amd"};

QVariant to_variant(const json& value) {
    if (value.is_object()) {
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(QString::fromStdString(it.key()), to_variant(it.value()));
        return map;
    }
    if (value.is_array()) {
        QVariantList list;
        for (const json& item : value)
            list.append(to_variant(item));
        return list;
    }
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number_integer())
        return QVariant::fromValue(value.get<qint64>());
    if (value.is_number())
        return value.get<double>();
    return {};
}

QLabel* styled_text(const QString& text, const char* style) {
    auto* label = new QLabel(text);
    label->setStyleSheet(styled(style));
    return label;
}

QString quick_label(const QString& key, const QString& title) {
    static const QMap<QString, QString> labels{{"varno", "通用高性能"},
                                               {"varno_intel", "Intel 专用"},
                                               {"varno_amd", "AMD 专用"},
                                               {"high_perf", "系统方案"}};
    if (labels.contains(key))
        return labels.value(key);
    return title.isEmpty() ? key : title;
}

bool is_studio_key(const QString& key) {
    return key.startsWith(QLatin1String("varno")) || key == QLatin1String("high_perf");
}

QString quick_button_style(const QString& key, bool active) {
    const PlanVisual& visual = plan_visual(key);
    const QString accent = QString::fromUtf8(visual.key ? visual.accent : TOKENS.accent);
    if (active) {
        return styled(
            "QPushButton { background: {fill}; color: {text}; border: 1px solid {edge};"
            " border-radius: {r_btn}px; font-weight: 700; padding: 0 12px; }",
            {{"fill", tint(accent, 0x22)}, {"edge", accent}});
    }
    return styled(
        "QPushButton { background: {surface_2}; color: {text_2}; border: 1px solid {border};"
        " border-radius: {r_btn}px; font-weight: 600; padding: 0 12px; }"
        " QPushButton:hover { color: {text}; border-color: {text_3}; }");
}

// Applies the plan as a run of the change journal, so 变更记录 can undo the switch and a drift
// check takes the chosen scheme as the one last applied. A run file that could not be written
// is said after the engine's message.
FeatureResult apply_journaled(platform::Platform& machine, const BridgeSettings& settings,
                              const std::string& plan_key) {
    FeatureResult answer;
    const JournaledRun run = journal_page_run(
        machine, "电源计划", {{"power_plan", plan_key}}, [&](platform::Platform& journaled) {
            answer = call(journaled, "api_power_apply", {{"key", plan_key}, {"confirm", true}},
                          ensure_paths, settings);
        });
    if (!run.note.isEmpty() && answer.is_object()) {
        const char* key = answer.contains("message") ? "message" : "error";
        answer[key] = answer.value(key, std::string()) + "\n" + run.note.toStdString();
    }
    if (answer.is_object())
        answer["journal_run"] = run.run_id.toStdString();
    return answer;
}

}  // namespace

PowerPage::PowerPage(platform::Platform& platform, BridgeSettings settings, QWidget* parent)
    : SimplePage(QStringLiteral("电源计划"),
                 QStringLiteral("工作室调校电源方案 · 切换前请确认（建议以管理员运行）"), parent),
      platform_(platform),
      settings_(std::move(settings)) {
    busy_label_ = muted({});
    busy_label_->setObjectName(QStringLiteral("powerBusy"));
    busy_label_->hide();
    body()->addWidget(busy_label_);
    elevation_ = new ElevationOffer;
    body()->addWidget(elevation_);
    content_ = new QWidget;
    content_layout_ = new QVBoxLayout(content_);
    content_layout_->setContentsMargins(0, 0, 0, 0);
    content_layout_->setSpacing(18);
    content_layout_->addWidget(muted(QStringLiteral("打开本页时加载…")));
    body()->addWidget(content_, 1);
}

void PowerPage::load() {
    emit load_requested();
    if (is_busy()) {
        reload_wanted_ = true;
        return;
    }
    start_load();
}

void PowerPage::start_load() {
    set_busy_text(QStringLiteral("正在读取电源方案…"));
    content_->setEnabled(false);
    platform::Platform& machine = platform_;
    const BridgeSettings settings = settings_;
    worker_ = start_job_with_fallback<FeatureResult>(
        this,
        [&machine, settings] {
            return call(machine, "api_power_plans", json::object(), ensure_paths, settings);
        },
        [this](FeatureResult answer) {
            worker_ = {};
            show_listing(answer);
            if (reload_wanted_) {
                reload_wanted_ = false;
                start_load();
            }
        },
        error_result);
}

void PowerPage::set_busy_text(const QString& text) {
    busy_label_->setText(text);
    busy_label_->setVisible(!text.isEmpty());
}

void PowerPage::clear_content() {
    quick_buttons_.clear();
    while (QLayoutItem* item = content_layout_->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

void PowerPage::show_listing(const FeatureResult& answer) {
    clear_content();
    set_busy_text({});
    content_->setEnabled(true);
    if (!answer.is_object()) {
        content_layout_->addWidget(
            muted(QStringLiteral("加载失败: %1").arg(QString::fromUtf8(answer.type_name()))));
        emit plans_shown();
        return;
    }
    if (!answer.value("ok", false)) {
        const QString error = string_member(answer, "error");
        content_layout_->addWidget(muted(error.isEmpty() ? QStringLiteral("加载失败") : error));
        emit plans_shown();
        return;
    }
    QList<QVariantMap> plans;
    QMap<QString, QVariantMap> by_key;
    const QVariantList listed = to_variant(answer.value("plans", json::array())).toList();
    for (const QVariant& item : listed) {
        const QVariantMap plan = item.toMap();
        plans.append(plan);
        by_key.insert(plan.value(QStringLiteral("key")).toString(), plan);
    }
    content_layout_->addWidget(build_hero(answer, by_key));
    if (plans.isEmpty()) {
        content_layout_->addWidget(muted(QStringLiteral("暂无可用电源方案。")));
        emit plans_shown();
        return;
    }
    QList<QVariantMap> studio;
    QList<QVariantMap> others;
    for (const char* key : kStudioOrder) {
        if (by_key.contains(QString::fromUtf8(key)))
            studio.append(by_key.value(QString::fromUtf8(key)));
    }
    for (const QVariantMap& plan : plans) {
        const QString key = plan.value(QStringLiteral("key")).toString();
        if (!is_studio_key(key)) {
            others.append(plan);
        } else if (std::none_of(std::begin(kStudioOrder), std::end(kStudioOrder),
                                [&](const char* k) { return key == QLatin1String(k); })) {
            studio.append(plan);
        }
    }
    add_group(QStringLiteral("VARNO × TARSK超频工作室"), studio);
    add_group(QStringLiteral("其他方案"), others);
    content_layout_->addStretch();
    emit plans_shown();
}

QWidget* PowerPage::build_hero(const FeatureResult& answer,
                               const QMap<QString, QVariantMap>& by_key) {
    auto* hero = new QFrame;
    hero->setObjectName(QStringLiteral("powerHero"));
    hero->setStyleSheet(
        styled("QFrame#powerHero { background: {surface_1}; border: 1px solid {border};"
               " border-radius: {r_md}px; } QFrame#powerHero QLabel { background: transparent; }"));
    auto* layout = new QVBoxLayout(hero);
    layout->setContentsMargins(22, 20, 22, 20);
    layout->setSpacing(14);
    layout->addWidget(styled_text(QStringLiteral("VARNO × TARSK超频工作室"),
                                  "QLabel { color: #c4a574; font-size: 11px; font-weight: 700;"
                                  " letter-spacing: 0.16em; }"));

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    left->addWidget(styled_text(QStringLiteral("当前活动电源计划"),
                                "QLabel { color: {text_3}; font-size: 11px; font-weight: 600;"
                                " letter-spacing: 0.06em; }"));
    const QString active = string_member(answer, "active");
    QLabel* name = styled_text(active.isEmpty() ? QStringLiteral("未检测到活动计划") : active,
                               "QLabel { color: {text}; font-size: 22px; font-weight: 800;"
                               " letter-spacing: 0.02em; }");
    name->setObjectName(QStringLiteral("powerActiveName"));
    name->setWordWrap(true);
    left->addWidget(name);
    const QString summary = string_member(answer, "summary");
    if (!summary.isEmpty())
        left->addWidget(muted(summary));
    row->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    right->addWidget(status_pill(QStringLiteral("活动中"), QStringLiteral("active")), 0,
                     Qt::AlignRight);
    right->addWidget(status_pill(QStringLiteral("需确认切换"), QStringLiteral("muted")), 0,
                     Qt::AlignRight);
    right->addStretch();
    row->addLayout(right);
    layout->addLayout(row);

    const QVariantList quick = to_variant(answer.value("quick", json::array())).toList();
    if (quick.isEmpty())
        return hero;
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(styled("QFrame { background: {border}; border: none; }"));
    layout->addWidget(divider);
    layout->addWidget(styled_text(QStringLiteral("快速切换"),
                                  "QLabel { color: {text_3}; font-size: 10px; font-weight: 700;"
                                  " letter-spacing: 0.12em; }"));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    for (const QVariant& item : quick) {
        const QVariantMap entry = item.toMap();
        const QString key = entry.value(QStringLiteral("key")).toString();
        const bool active_plan =
            by_key.value(key).value(QStringLiteral("status")).toString() == QLatin1String("active");
        auto* button =
            new QPushButton(quick_label(key, entry.value(QStringLiteral("title")).toString()));
        button->setObjectName(QStringLiteral("quickSwitch"));
        button->setProperty("plan_key", key);
        button->setCheckable(true);
        button->setChecked(active_plan);
        button->setEnabled(!active_plan);
        button->setToolTip(entry.value(QStringLiteral("hint")).toString());
        button->setMinimumHeight(40);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(quick_button_style(key, active_plan));
        connect(button, &QPushButton::clicked, this, [this, button, key, by_key] {
            button->setChecked(false);  // it shows the new state only once applied
            if (by_key.contains(key))
                _apply_plan(by_key.value(key));
        });
        buttons->addWidget(button, 1);
        quick_buttons_.append(button);
    }
    layout->addLayout(buttons);
    return hero;
}

void PowerPage::add_group(const QString& caption, const QList<QVariantMap>& plans) {
    if (plans.isEmpty())
        return;
    QLabel* title = styled_text(upper_latin(caption),
                                "QLabel { color: {text_3}; font-size: 10px; font-weight: 700;"
                                " letter-spacing: 0.14em; padding-top: 4px; padding-bottom: 2px;"
                                " background: transparent; }");
    title->setObjectName(QStringLiteral("powerGroupCaption"));
    content_layout_->addWidget(title);
    for (const QVariantMap& plan : plans)
        content_layout_->addWidget(power_plan_card(plan, [this, plan] { _apply_plan(plan); }));
}

void PowerPage::_apply_plan(const QVariantMap& plan) {
    if (is_busy())
        return;
    const QString key = plan.value(QStringLiteral("key")).toString();
    QString title = plan.value(QStringLiteral("title")).toString();
    if (title.isEmpty())
        title = key;
    QString status = plan.value(QStringLiteral("status")).toString();
    if (status.isEmpty())
        status = QStringLiteral("missing");
    if (key.isEmpty() || status == QLatin1String("active"))
        return;
    const QString action =
        status == QLatin1String("installed") ? QStringLiteral("切换") : QStringLiteral("安装");
    if (QMessageBox::question(this, QStringLiteral("确认"),
                              QStringLiteral("%1电源计划「%2」？").arg(action, title)) !=
        QMessageBox::Yes) {
        return;
    }
    set_busy_text(QStringLiteral("正在%1电源计划「%2」，请稍候…").arg(action, title));
    content_->setEnabled(false);
    platform::Platform& machine = platform_;
    const BridgeSettings settings = settings_;
    const std::string plan_key = key.toStdString();
    worker_ = start_job_with_fallback<FeatureResult>(
        this,
        [&machine, settings, plan_key] { return apply_journaled(machine, settings, plan_key); },
        [this, key](FeatureResult answer) {
            worker_ = {};
            bool ok = false;
            QString text;
            if (!answer.is_object()) {
                text = QStringLiteral("返回异常: %1").arg(QString::fromUtf8(answer.type_name()));
            } else {
                last_run_id_ = string_member(answer, "journal_run");
                ok = answer.value("ok", false);
                text = string_member(answer, "message");
                if (text.isEmpty())
                    text = string_member(answer, "error");
                if (text.isEmpty())
                    text = ok ? QStringLiteral("完成") : QStringLiteral("失败");
            }
            auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("电源计划"), text,
                                        QMessageBox::Ok, this);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
            elevation_->offer_for(ok, text);
            emit plan_applied(key, ok, text);
            reload_wanted_ = false;
            start_load();
        },
        error_result);
}

}  // namespace pellucor::ui
