// The startup password gate: a modal dialog every start passes before the main window exists.
// With a password set it asks for it; with none set it first asks the user to choose one
// (typed twice); with a damaged setting it says so and lets no one in. When only administrators
// may write the settings and this process is not one, choosing is left to an elevated start,
// which the gate offers.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "core/shell/startup_password.h"

namespace pellucor::ui {

// Stores a newly chosen password; returns a text for the user when that failed, else empty.
using SaveNewPassword = std::function<QString(const QString& password)>;

// How the gate sends the choice of a password to an administrator.
struct GateElevation {
    // True when writing the settings needs administrator rights this process lacks. Asked when
    // the gate opens and again after a save failed (from a worker thread).
    std::function<bool()> settings_need_admin;
    // The elevated restart; true when it was set off and this instance is to end.
    std::function<bool()> restart_elevated;
};

class PasswordGateDialog : public QDialog {
    Q_OBJECT
public:
    PasswordGateDialog(core::StoredPassword stored, SaveNewPassword save_new_password,
                       GateElevation elevation = {}, QWidget* parent = nullptr);
    ~PasswordGateDialog() override;

    // The dialog's one action, run by "进入" and by Enter in a password field. Hashing takes a
    // moment by design, so it runs on a worker while the gate shows it is busy; a second
    // attempt meanwhile is refused.
    void attempt_unlock();
    bool busy() const { return busy_; }

    bool choosing() const { return stored_.state == core::PasswordState::not_set; }
    // The password fields get their clear button on the turn after the gate's first paint: the
    // button's icon comes from the icon theme, a lookup that would hold back the gate's showing.
    QLineEdit* password_field() const { return password_; }
    // The second field, present only while a new password is being chosen.
    QLineEdit* confirm_field() const { return confirm_; }
    QLabel* error_label() const { return error_; }
    QPushButton* enter_button() const { return enter_; }
    QPushButton* exit_button() const { return exit_; }
    // "以管理员身份运行": shown instead of the fields while choosing needs an administrator.
    QPushButton* elevate_button() const { return elevate_; }
    // The gate closed because an elevated instance was started.
    bool restarted_elevated() const { return restarted_elevated_; }

private:
    void verify_typed_password();
    void choose_new_password();
    void refuse(const QString& message);
    void ask_for_elevated_start();
    void restart_elevated();
    void set_busy(bool busy);
    // Runs `work` as a job and `done` with its answer back on this dialog's thread; a job that
    // threw shows its error through `failure_format` (one %1).
    void run_off_ui_thread(std::function<QString()> work, std::function<void(QString)> done,
                           const QString& failure_format);
    void fit_height();
    void add_clear_buttons();
    QLineEdit* add_password_field(const QString& placeholder);

    core::StoredPassword stored_;
    SaveNewPassword save_new_password_;
    QLineEdit* password_ = nullptr;
    QLineEdit* confirm_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* enter_ = nullptr;
    QPushButton* exit_ = nullptr;
    QPushButton* elevate_ = nullptr;
    GateElevation elevation_;
    QLabel* tip_ = nullptr;
    bool busy_ = false;
    bool restarted_elevated_ = false;
};

// Shows the gate modally, raised and activated; true when the user passed it, false when the
// user cancelled or closed it. `while_open` runs once in the gate's event loop, right after the
// gate was first painted: work the program can do while the user types; it is given the gate,
// so work that fails can close it (reject).
bool require_password(core::StoredPassword stored, SaveNewPassword save_new_password,
                      GateElevation elevation = {}, QWidget* parent = nullptr,
                      std::function<void(PasswordGateDialog&)> while_open = {});

}  // namespace pellucor::ui
