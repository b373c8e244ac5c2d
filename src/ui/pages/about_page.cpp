#include "ui/pages/about_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "core/shell/settings.h"
#include "core/shell/version.h"
#include "ui/design_tokens.h"
#include "ui/qt_text.h"
#include "ui/style_text.h"
#include "ui/widgets.h"

namespace pellucor::ui {

namespace {

const char* const kAboutFeatures[] = {"系统优化", "系统延迟", "电源计划",
                                      "游戏优化", "系统清理", "安全日志"};

QLabel* about_brand_mark() {
    auto* mark = new QLabel(QStringLiteral("P"));
    mark->setFixedSize(48, 48);
    mark->setAlignment(Qt::AlignCenter);
    mark->setStyleSheet(
        styled("QLabel { color: #ffffff; font-size: 22px; font-weight: 800; border-radius: 14px;"
               " background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 1, stop: 0 {accent_2},"
               " stop: 1 {accent_3}); }"));
    return mark;
}

QHBoxLayout* about_brand_row() {
    auto* row = new QHBoxLayout;
    row->addWidget(about_brand_mark());
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = new QLabel(from_view(core::APP_NAME));
    name->setStyleSheet(styled("QLabel { color: {text}; font-size: 22px; font-weight: 800; }"));
    QFont spaced = name->font();
    spaced.setLetterSpacing(QFont::PercentageSpacing, 104);
    name->setFont(spaced);
    names->addWidget(name);
    names->addWidget(muted(from_view(core::PUBLISHER)));
    row->addLayout(names, 1);
    QLabel* version = status_pill(QStringLiteral("v%1").arg(from_view(core::APP_VERSION)),
                                  QStringLiteral("accent"));
    version->setObjectName(QStringLiteral("aboutVersion"));
    row->addWidget(version, 0, Qt::AlignTop);
    return row;
}

QHBoxLayout* about_feature_row() {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    for (const char* feature : kAboutFeatures)
        row->addWidget(feature_tag(QString::fromUtf8(feature)));
    row->addStretch();
    return row;
}

}  // namespace

AboutPage::AboutPage(const QString& homepage, OpenAddress open_address, QWidget* parent)
    : SimplePage(QStringLiteral("关于"), QStringLiteral("专业 PC 性能优化与硬件调校控制中心。"),
                 parent),
      homepage_(homepage),
      open_address_(std::move(open_address)) {
    auto* hero = new QFrame;
    hero->setObjectName(QStringLiteral("aboutHero"));
    hero->setStyleSheet(
        styled("QFrame#aboutHero { background: {surface_1}; border: 1px solid {border};"
               " border-radius: {r_lg}px; } QFrame#aboutHero QLabel { background: transparent; }"));
    auto* layout = new QVBoxLayout(hero);
    layout->setContentsMargins(22, 20, 22, 20);
    layout->setSpacing(12);
    layout->addLayout(about_brand_row());
    layout->addWidget(muted(QStringLiteral(
        "诚实展示系统状态，不伪造提速结果。优化默认需确认；高危项会提示备份与回滚。")));
    layout->addLayout(about_feature_row());

    auto* open_homepage = new QPushButton(QStringLiteral("打开官网"));
    open_homepage->setObjectName(QStringLiteral("aboutOpenHomepage"));
    open_homepage->setProperty("class", "secondary");
    open_homepage->setMinimumHeight(36);
    open_homepage->setCursor(Qt::PointingHandCursor);
    connect(open_homepage, &QPushButton::clicked, this, [this] {
        // The address comes from the installation settings: only a web address is opened.
        if (open_address_ && core::is_web_address(homepage_.toStdString()))
            open_address_(homepage_);
    });
    layout->addWidget(open_homepage, 0, Qt::AlignLeft);

    body()->addWidget(hero);
    body()->addStretch();
}

}  // namespace pellucor::ui
