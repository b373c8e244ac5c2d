#include "ui/pages.h"

#include "ui/design_tokens.h"
#include "ui/widgets.h"

namespace pellucor::ui {

QWidget* wrap_scroll(QWidget* page) {
    return scroll_page(page);
}

SimplePage::SimplePage(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), title_(title), subtitle_(subtitle), body_(new QVBoxLayout) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(TOKENS.gap);
    if (!subtitle_.isEmpty())
        layout->addWidget(muted(subtitle_));
    body_->setSpacing(TOKENS.gap);
    layout->addLayout(body_, 1);
}

}  // namespace pellucor::ui
