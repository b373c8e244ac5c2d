#include "ui/pages/placeholder_pages.h"

#include "ui/widgets.h"

namespace pellucor::ui {

PlaceholderPage::PlaceholderPage(const QString& title, QWidget* parent)
    : SimplePage(title, {}, parent) {
    body()->addWidget(muted(QStringLiteral("此页面即将推出。")));
    body()->addStretch();
}

}  // namespace pellucor::ui
