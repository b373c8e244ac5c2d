#include "ui/risk_guard.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>

#include "core/shell/version.h"
#include "ui/qt_text.h"

namespace pellucor::ui {

QString high_risk_warning_text(const std::vector<HighRiskOption>& selected) {
    QStringList lines{QStringLiteral("你勾选了高危优化项，可能影响系统安全或常用功能："), {}};
    for (const HighRiskOption& option : selected)
        lines << QStringLiteral("· ") + from_view(option.description);
    lines << QString() << QStringLiteral("继续前将尝试：") << QStringLiteral("1）创建系统还原点")
          << QStringLiteral("2）导出相关注册表备份（%LOCALAPPDATA%\\%1\\restore_backups）")
                 .arg(from_view(core::APP_DATA_DIR))
          << QString() << QStringLiteral("是否继续？");
    return lines.join(QLatin1Char('\n'));
}

bool confirm_high_risk(QWidget* parent, const OptionMap& options) {
    const std::vector<HighRiskOption> selected = selected_high_risk(options);
    if (selected.empty())
        return true;
    QMessageBox warning(QMessageBox::Warning, QStringLiteral("高危优化确认"),
                        high_risk_warning_text(selected), QMessageBox::Yes | QMessageBox::No,
                        parent);
    warning.setDefaultButton(QMessageBox::No);
    if (warning.exec() != QMessageBox::Yes)
        return false;
    const QString token = from_view(kConfirmToken);
    QInputDialog ask(parent);
    ask.setWindowTitle(QStringLiteral("二次确认"));
    ask.setLabelText(QStringLiteral("请输入「%1」以继续执行高危项：").arg(token));
    ask.setInputMode(QInputDialog::TextInput);
    if (ask.exec() != QDialog::Accepted || ask.textValue().trimmed() != token) {
        QMessageBox::information(parent, QStringLiteral("已取消"),
                                 QStringLiteral("未输入正确确认词，已取消本次优化。"));
        return false;
    }
    return true;
}

}  // namespace pellucor::ui
