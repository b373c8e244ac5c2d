// Qt's own texts in Simplified Chinese: the standard buttons of message boxes (确定, 是, 否,
// 取消) and the line edit's menu (撤销, 剪切, 粘贴...).
#pragma once

#include <QCoreApplication>
#include <QStringList>

namespace pellucor::ui {

// Where Qt's Chinese catalogue is looked for, first match wins: the translations folder beside
// the program (as the Windows package ships it), then Qt's own translations folder.
QStringList qt_translation_folders();

// Loads qtbase_zh_CN.qm from the first folder that has it and installs it in `app`. False when
// no folder has it (Qt's texts then stay English).
bool install_qt_chinese_translations(QCoreApplication& app);

}  // namespace pellucor::ui
