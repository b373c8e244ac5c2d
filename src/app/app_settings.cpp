/*
 * Loads the settings file into a document plus a problem text, from which the password gate's
 * state is derived. Storing a password reloads the file, replaces the record and writes the whole
 * document back.
 */
#include "app/app_settings.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <filesystem>

#include "platform/install_folder.h"

namespace pellucor::app {

namespace {

core::Bytes random_salt() {
    core::Bytes salt(core::PASSWORD_SALT_BYTES);
    for (std::uint8_t& byte : salt) {
        // The bound is exclusive: values run from 0 to 255, which fits the byte.
        byte = static_cast<std::uint8_t>(QRandomGenerator::system()->bounded(256));
    }
    return salt;
}

std::filesystem::path file_path(const QString& path) {
    // UTF-16 keeps Chinese folder names intact on Windows, where narrow strings go through the
    // ANSI code page.
    return std::filesystem::path(path.toStdU16String());
}

}  // namespace

QString settings_file_path(const std::optional<QString>& override_path) {
    if (override_path)
        return QFileInfo(*override_path).absoluteFilePath();
    return QString::fromStdU16String(platform::default_settings_file().u16string());
}

LoadedSettings load_settings(const QString& path) {
    const platform::HostFile file = platform::read_host_file(file_path(path));
    core::LoadedSettings loaded =
        core::load_settings(path.toStdString(), file.exists, file.bytes, file.error);
    return {std::move(loaded.document), QString::fromStdString(loaded.problem)};
}

core::StoredPassword stored_password(const LoadedSettings& settings) {
    if (!settings.problem.isEmpty()) {
        // Damaged rather than not set, so an unreadable file does not invite a new password.
        return {core::PasswordState::damaged, {}, settings.problem.toStdString()};
    }
    return core::read_startup_password(settings.document);
}

QString store_new_password(const QString& path, const QString& password) {
    LoadedSettings settings = load_settings(path);
    // Returning before the write leaves an unusable file untouched.
    if (!settings.problem.isEmpty())
        return settings.problem;
    core::write_startup_password(settings.document,
                                 core::make_password_record(password.toStdString(), random_salt()));
    return QString::fromStdString(
        platform::write_private_file(file_path(path), settings.document.to_text()));
}

}  // namespace pellucor::app
