// The offer of an elevated restart beside a page's results: a line and the button
// "以管理员身份重新运行", shown when a failure says it lacked administrator rights. It stays
// hidden until the main window binds its elevated restart for the page (the window does not for
// an administrator or with --no-elevate).
#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <vector>

#include "core/action_result.h"

namespace pellucor::ui {

class ElevationOffer : public QFrame {
    Q_OBJECT
public:
    explicit ElevationOffer(QWidget* parent = nullptr);

    // Shows the offer when one of the failed lines lacked administrator rights, else hides it.
    void offer_for(const std::vector<ActionResult>& lines);
    void offer_for(bool ok, const QString& message);

    // The elevated restart that opens this page again; true when it was set off.
    void bind(std::function<bool()> restart);
    bool is_bound() const { return static_cast<bool>(restart_); }

    QLabel* note() const { return note_; }
    QPushButton* button() const { return button_; }

private:
    void restart();
    void update_visibility();

    std::function<bool()> restart_;
    QLabel* note_ = nullptr;
    QPushButton* button_ = nullptr;
    bool wanted_ = false;
};

}  // namespace pellucor::ui
