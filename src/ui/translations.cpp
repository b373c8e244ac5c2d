/*
 * Loads Qt's Simplified Chinese catalogue from the first of two candidate folders that holds it
 * and installs it on the application.
 */
#include "ui/translations.h"

#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace pellucor::ui {

QStringList qt_translation_folders() {
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

bool install_qt_chinese_translations(QCoreApplication& app) {
    for (const QString& folder : qt_translation_folders()) {
        // The application owns the translator, which must outlive this call; one that fails to
        // load is deleted at once.
        auto* translator = new QTranslator(&app);
        if (translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
            QCoreApplication::installTranslator(translator);
            return true;
        }
        delete translator;
    }
    return false;
}

}  // namespace pellucor::ui
