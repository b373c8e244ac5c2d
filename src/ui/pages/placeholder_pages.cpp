#include "ui/pages/placeholder_pages.h"

#include "ui/widgets.h"

namespace pellucor::ui {

PlaceholderPage::PlaceholderPage(const QString& title, QWidget* parent)
    : SimplePage(title, {}, parent) {
    body()->addWidget(muted(QStringLiteral("此页面即将推出。")));
    body()->addStretch();
}

PowerPage::PowerPage(QWidget* parent) : PlaceholderPage(QStringLiteral("电源计划"), parent) {}

void PowerPage::load() {
    emit loaded();
}

}  // namespace pellucor::ui
