#include "ui/password_gate.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

#include "core/shell/version.h"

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

QLabel* centred_label(const QString& text, const char* style_class) {
    auto* label = new QLabel(text);
    label->setProperty("class", style_class);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The busy cursor while a password is hashed, which takes a moment by design.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

PasswordGateDialog::PasswordGateDialog(core::StoredPassword stored,
                                       SaveNewPassword save_new_password, QWidget* parent)
    : QDialog(parent),
      stored_(std::move(stored)),
      save_new_password_(std::move(save_new_password)) {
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
    QLabel* tip = centred_label(
        choosing() ? QStringLiteral("首次启动，请设置进入程序的管理员密码（输入两次）")
                   : QStringLiteral("每次启动都需要验证，方可进入程序"),
        "muted");
    tip->setWordWrap(true);
    layout->addWidget(tip);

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
    exit_ = new QPushButton(QStringLiteral("退出"));
    exit_->setProperty("class", "secondary");
    exit_->setMinimumSize(100, 36);
    exit_->setAutoDefault(false);
    connect(exit_, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(enter_);
    buttons->addWidget(exit_);
    layout->addLayout(buttons);

    if (stored_.state == core::PasswordState::damaged) {
        error_->setText(QString::fromStdString(stored_.problem) +
                        QStringLiteral("。请用 pellucor --set-password 重新设置。"));
        password_->setEnabled(false);
        enter_->setEnabled(false);
        exit_->setFocus();
    } else {
        password_->setFocus();
    }
}

QLineEdit* PasswordGateDialog::add_password_field(const QString& placeholder) {
    auto* field = new QLineEdit;
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(placeholder);
    field->setClearButtonEnabled(true);
    connect(field, &QLineEdit::returnPressed, this, &PasswordGateDialog::attempt_unlock);
    return field;
}

void PasswordGateDialog::attempt_unlock() {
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
    bool matches = false;
    {
        const WaitCursor wait;
        matches = core::password_matches(stored_.record, password_->text().toStdString());
    }
    if (matches) {
        accept();
        return;
    }
    error_->setText(QStringLiteral("密码错误，请重试"));
    QMessageBox::warning(this, QStringLiteral("验证失败"), QStringLiteral("密码错误，请重试。"));
    password_->clear();
    activateWindow();  // the closed warning box leaves the keyboard to whichever window is next
    password_->setFocus();
}

void PasswordGateDialog::choose_new_password() {
    if (password_->text().isEmpty())
        return refuse(QStringLiteral("密码不能为空"));
    if (password_->text() != confirm_->text())
        return refuse(QStringLiteral("两次输入的密码不一致"));
    QString failure;
    {
        const WaitCursor wait;
        failure = save_new_password_ ? save_new_password_(password_->text())
                                     : QStringLiteral("没有可保存密码的位置");
    }
    if (!failure.isEmpty())
        return refuse(QStringLiteral("无法保存密码：%1").arg(failure));
    accept();
}

void PasswordGateDialog::refuse(const QString& message) {
    error_->setText(message);
    password_->clear();
    if (confirm_)
        confirm_->clear();
    password_->setFocus();
}

bool require_password(core::StoredPassword stored, SaveNewPassword save_new_password,
                      QWidget* parent) {
    PasswordGateDialog dialog(std::move(stored), std::move(save_new_password), parent);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace pellucor::ui
