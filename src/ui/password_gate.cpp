#include "ui/password_gate.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <utility>

#include "core/shell/version.h"
#include "ui/jobs.h"

namespace pellucor::ui {

namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 240;
// Room for the second field while a new password is chosen.
constexpr int kChoosingHeight = 290;

QString gate_title() {
    return QStringLiteral("%1 · 身份验证")
        .arg(QString::fromUtf8(core::APP_NAME.data(),
                               static_cast<qsizetype>(core::APP_NAME.size())));
}

// Runs its action once, on the turn of the event loop after the watched widget's first paint.
class GateFirstPaintHook : public QObject {
public:
    GateFirstPaintHook(QWidget* widget, std::function<void()> action)
        : QObject(widget), action_(std::move(action)) {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && action_) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, parent(), std::exchange(action_, nullptr));
        }
        return false;
    }

private:
    std::function<void()> action_;
};

QLabel* centred_label(const QString& text, const char* style_class) {
    auto* label = new QLabel(text);
    label->setProperty("class", style_class);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

PasswordGateDialog::PasswordGateDialog(core::StoredPassword stored,
                                       SaveNewPassword save_new_password, GateElevation elevation,
                                       QWidget* parent)
    : QDialog(parent),
      stored_(std::move(stored)),
      save_new_password_(std::move(save_new_password)),
      elevation_(std::move(elevation)) {
    setWindowTitle(gate_title());
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(kWidth, choosing() ? kChoosingHeight : kHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(12);
    layout->addWidget(centred_label(
        choosing() ? QStringLiteral("设置启动密码") : QStringLiteral("请输入管理员密码"),
        "contentHeaderTitle"));
    tip_ = centred_label(choosing()
                             ? QStringLiteral("首次启动，请设置进入程序的管理员密码（输入两次）")
                             : QStringLiteral("每次启动都需要验证，方可进入程序"),
                         "muted");
    tip_->setWordWrap(true);
    layout->addWidget(tip_);

    password_ = add_password_field(QStringLiteral("管理员密码"));
    layout->addWidget(password_);
    if (choosing()) {
        confirm_ = add_password_field(QStringLiteral("再次输入管理员密码"));
        layout->addWidget(confirm_);
    }

    error_ = new QLabel;
    error_->setObjectName(QStringLiteral("gateError"));
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("QLabel { color: #FF7D4F; }"));
    layout->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    enter_ = new QPushButton(QStringLiteral("进入"));
    enter_->setMinimumSize(100, 36);
    enter_->setCursor(Qt::PointingHandCursor);
    enter_->setAutoDefault(false);
    connect(enter_, &QPushButton::clicked, this, &PasswordGateDialog::attempt_unlock);
    elevate_ = new QPushButton(QStringLiteral("以管理员身份运行"));
    elevate_->setObjectName(QStringLiteral("gateElevate"));
    elevate_->setMinimumSize(140, 36);
    elevate_->setCursor(Qt::PointingHandCursor);
    elevate_->setAutoDefault(false);
    elevate_->hide();
    connect(elevate_, &QPushButton::clicked, this, &PasswordGateDialog::restart_elevated);
    buttons->addWidget(elevate_);
    exit_ = new QPushButton(QStringLiteral("退出"));
    exit_->setProperty("class", "secondary");
    exit_->setMinimumSize(100, 36);
    exit_->setAutoDefault(false);
    connect(exit_, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(enter_);
    buttons->addWidget(exit_);
    layout->addLayout(buttons);

    if (stored_.state == core::PasswordState::damaged) {
        // The command stands on a line of its own so it is never broken at its hyphens.
        error_->setText(
            QString::fromStdString(stored_.problem) +
            QStringLiteral("。请在命令行运行以下命令重新设置：\npellucor --set-password"));
        password_->setEnabled(false);
        enter_->setEnabled(false);
        exit_->setFocus();
    } else if (choosing() && elevation_.settings_need_admin && elevation_.settings_need_admin()) {
        ask_for_elevated_start();
    } else {
        password_->setFocus();
    }
    fit_height();
    new GateFirstPaintHook(this, [this] { add_clear_buttons(); });
}

PasswordGateDialog::~PasswordGateDialog() {
    set_busy(false);  // gives the cursor back if the gate goes while a check runs
}

void PasswordGateDialog::fit_height() {
    // Grow with a long message rather than squeeze the fields; never below the usual size.
    const int base = choosing() ? kChoosingHeight : kHeight;
    ensurePolished();  // the style sheet decides the fields' and labels' sizes
    QLayout* box = layout();
    const int needed =
        box->hasHeightForWidth() ? box->totalHeightForWidth(kWidth) : box->totalSizeHint().height();
    setFixedSize(kWidth, std::max(base, needed));
}

void PasswordGateDialog::add_clear_buttons() {
    for (QLineEdit* field : {password_, confirm_}) {
        if (field)
            field->setClearButtonEnabled(true);
    }
}

QLineEdit* PasswordGateDialog::add_password_field(const QString& placeholder) {
    auto* field = new QLineEdit;
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(placeholder);
    connect(field, &QLineEdit::returnPressed, this, &PasswordGateDialog::attempt_unlock);
    // What the user types next makes an earlier complaint stale.
    connect(field, &QLineEdit::textEdited, this, [this] { error_->clear(); });
    return field;
}

void PasswordGateDialog::attempt_unlock() {
    if (busy_)
        return;
    switch (stored_.state) {
        case core::PasswordState::set:
            verify_typed_password();
            break;
        case core::PasswordState::not_set:
            choose_new_password();
            break;
        case core::PasswordState::damaged:
            break;  // a damaged setting lets no one in
    }
}

void PasswordGateDialog::verify_typed_password() {
    const core::PasswordRecord record = stored_.record;
    const std::string typed = password_->text().toStdString();
    run_off_ui_thread(
        [record, typed] {
            return core::password_matches(record, typed) ? QString() : QStringLiteral("x");
        },
        [this](const QString& mismatch) {
            if (mismatch.isEmpty()) {
                accept();
                return;
            }
            password_->clear();
            error_->setText(QStringLiteral("密码错误，请重试"));
            QMessageBox::warning(this, QStringLiteral("验证失败"),
                                 QStringLiteral("密码错误，请重试。"));
            // The closed warning box leaves the keyboard to whichever window is next.
            activateWindow();
            password_->setFocus();
        },
        QStringLiteral("无法验证密码：%1"));
}

void PasswordGateDialog::choose_new_password() {
    if (password_->text().isEmpty())
        return refuse(QStringLiteral("密码不能为空"));
    if (password_->text() != confirm_->text())
        return refuse(QStringLiteral("两次输入的密码不一致"));
    if (!save_new_password_)
        return refuse(QStringLiteral("无法保存密码：没有可保存密码的位置"));
    const QString password = password_->text();
    auto denied = std::make_shared<bool>(false);
    const QString cannot_save = QStringLiteral("无法保存密码：%1");
    run_off_ui_thread(
        [save = save_new_password_, needs_admin = elevation_.settings_need_admin, password,
         denied] {
            QString failure = save(password);
            if (!failure.isEmpty() && needs_admin)
                *denied = needs_admin();
            return failure;
        },
        [this, denied, cannot_save](const QString& failure) {
            if (failure.isEmpty())
                return accept();
            if (*denied)
                return ask_for_elevated_start();
            refuse(cannot_save.arg(failure));
        },
        cannot_save);
}

void PasswordGateDialog::ask_for_elevated_start() {
    // The settings stay where only administrators can change them; choosing the password is
    // left to an elevated start instead of failing to write.
    password_->clear();
    password_->hide();
    confirm_->clear();
    confirm_->hide();
    enter_->hide();
    tip_->setText(QStringLiteral("启动密码保存在程序文件夹中，只有管理员可以修改。"));
    error_->setText(QStringLiteral("设置启动密码需要管理员权限，请以管理员身份运行本程序。"));
    elevate_->show();
    elevate_->setFocus();
    fit_height();
}

void PasswordGateDialog::restart_elevated() {
    if (elevation_.restart_elevated && elevation_.restart_elevated()) {
        restarted_elevated_ = true;
        reject();  // the elevated instance shows its own gate
        return;
    }
    error_->setText(
        QStringLiteral("未能以管理员身份重新启动（提示被取消或不可用）。也可右键点击本程序，"
                       "选择「以管理员身份运行」。"));
}

void PasswordGateDialog::run_off_ui_thread(std::function<QString()> work,
                                           std::function<void(QString)> done,
                                           const QString& failure_format) {
    set_busy(true);
    // The job holds copies only; if the gate is gone when it ends, nothing is called.
    start_job<QString>(
        this, std::move(work),
        [this, done = std::move(done)](QString answer) {
            set_busy(false);
            done(answer);
        },
        [this, failure_format](const QString& error) {
            set_busy(false);
            refuse(failure_format.arg(error));
        });
}

void PasswordGateDialog::set_busy(bool busy) {
    if (busy == busy_)
        return;
    busy_ = busy;
    enter_->setEnabled(!busy);
    password_->setReadOnly(busy);
    if (confirm_)
        confirm_->setReadOnly(busy);
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void PasswordGateDialog::refuse(const QString& message) {
    password_->clear();
    if (confirm_)
        confirm_->clear();
    error_->setText(message);
    password_->setFocus();
}

bool require_password(core::StoredPassword stored, SaveNewPassword save_new_password,
                      GateElevation elevation, QWidget* parent,
                      std::function<void(PasswordGateDialog&)> while_open) {
    PasswordGateDialog dialog(std::move(stored), std::move(save_new_password), std::move(elevation),
                              parent);
    if (while_open) {
        new GateFirstPaintHook(
            &dialog, [&dialog, while_open = std::move(while_open)] { while_open(dialog); });
    }
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace pellucor::ui
