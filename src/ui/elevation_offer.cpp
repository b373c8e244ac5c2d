/*
 * Shows a restart offer when two conditions meet: a result failed for lack of rights, and a
 * restart function is bound. offer_for() and bind() each set one condition and then recompute
 * visibility, so they may be called in either order. A click runs the bound function, and a failed
 * attempt changes the note while the offer stays up.
 */
#include "ui/elevation_offer.h"

#include <QHBoxLayout>
#include <algorithm>

#include "core/shell/admin_utils.h"
#include "ui/style_text.h"

namespace pellucor::ui {

namespace {

const char* const kNeedsRights = "部分操作因缺少管理员权限而失败。";

}  // namespace

ElevationOffer::ElevationOffer(QWidget* parent) : QFrame(parent) {
    // The style sheet selects by this object name, so the two must change together.
    setObjectName(QStringLiteral("elevationOffer"));
    setStyleSheet(
        styled("QFrame#elevationOffer { background: {warn_soft}; border: 1px solid {warn};"
               " border-radius: {r_sm}px; } QFrame#elevationOffer QLabel { color: {text};"
               " background: transparent; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(10);
    note_ = new QLabel(QString::fromUtf8(kNeedsRights));
    note_->setWordWrap(true);
    layout->addWidget(note_, 1);
    button_ = new QPushButton(QStringLiteral("以管理员身份重新运行"));
    button_->setObjectName(QStringLiteral("elevationRestart"));
    button_->setCursor(Qt::PointingHandCursor);
    connect(button_, &QPushButton::clicked, this, &ElevationOffer::restart);
    layout->addWidget(button_);
    hide();
}

void ElevationOffer::offer_for(const std::vector<ActionResult>& lines) {
    wanted_ = std::any_of(lines.begin(), lines.end(), [](const ActionResult& line) {
        return !line.ok && core::failed_for_lack_of_rights(line.message);
    });
    // Puts back the usual text, which a failed restart may have replaced.
    note_->setText(QString::fromUtf8(kNeedsRights));
    update_visibility();
}

void ElevationOffer::offer_for(bool ok, const QString& message) {
    offer_for({ActionResult{ok, message.toStdString()}});
}

// Binding an empty function unbinds the offer and hides it.
void ElevationOffer::bind(std::function<bool()> restart) {
    restart_ = std::move(restart);
    update_visibility();
}

void ElevationOffer::restart() {
    // With nothing bound, or when the function returns false, control falls through to the failure
    // note.
    if (restart_ && restart_())
        return;  // the elevated instance takes over; the window is closing
    note_->setText(QStringLiteral("未能以管理员身份重新启动（提示被取消或不可用）。"));
}

void ElevationOffer::update_visibility() {
    setVisible(wanted_ && is_bound());
}

}  // namespace pellucor::ui
