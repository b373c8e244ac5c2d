#include "app/app_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

#include "core/shell/version.h"

namespace pellucor::app {

namespace {

QString default_settings_folder() {
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath();
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') +
           QString::fromUtf8(core::APP_NAME.data(), static_cast<qsizetype>(core::APP_NAME.size()));
#endif
}

core::Bytes random_salt() {
    core::Bytes salt(core::PASSWORD_SALT_BYTES);
    for (std::uint8_t& byte : salt) {
        byte = static_cast<std::uint8_t>(QRandomGenerator::system()->bounded(256));
    }
    return salt;
}

QString write_file(const QString& path, const std::string& text) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return QStringLiteral("无法创建文件夹 %1").arg(QFileInfo(path).absolutePath());
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.commit()) {
        return QStringLiteral("无法写入 %1：%2").arg(path, file.errorString());
    }
    return {};
}

}  // namespace

QString settings_file_path(const std::optional<QString>& override_path) {
    if (override_path)
        return QFileInfo(*override_path).absoluteFilePath();
    return default_settings_folder() + QLatin1Char('/') + QString::fromUtf8(SETTINGS_FILE_NAME);
}

LoadedSettings load_settings(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        return {{}, QStringLiteral("无法读取设置文件 %1：%2").arg(path, file.errorString())};
    }
    const QByteArray bytes = file.readAll();
    std::string error;
    core::IniDocument document =
        core::IniDocument::parse(std::string_view(bytes.constData(), bytes.size()), &error);
    if (!error.empty()) {
        return {{},
                QStringLiteral("设置文件 %1 已损坏：%2").arg(path, QString::fromStdString(error))};
    }
    return {std::move(document), {}};
}

core::StoredPassword stored_password(const LoadedSettings& settings) {
    if (!settings.problem.isEmpty()) {
        return {core::PasswordState::damaged, {}, settings.problem.toStdString()};
    }
    return core::read_startup_password(settings.document);
}

QString store_new_password(const QString& path, const QString& password) {
    LoadedSettings settings = load_settings(path);
    if (!settings.problem.isEmpty())
        return settings.problem;
    core::write_startup_password(settings.document,
                                 core::make_password_record(password.toStdString(), random_salt()));
    return write_file(path, settings.document.to_text());
}

}  // namespace pellucor::app
