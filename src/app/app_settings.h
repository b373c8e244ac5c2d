// Where the installation settings live and how the GUI reads them and stores a new startup
// password: beside the program on Windows (pellucor.ini), in the user's config folder
// elsewhere, or the file given by --settings.
#pragma once

#include <QString>
#include <optional>

#include "core/shell/settings.h"
#include "core/shell/startup_password.h"

namespace pellucor::app {

inline constexpr const char* SETTINGS_FILE_NAME = "pellucor.ini";

// The settings file: `override_path` when given, else the platform's place for it.
QString settings_file_path(const std::optional<QString>& override_path);

struct LoadedSettings {
    core::IniDocument document;
    // Why the file could not be used (unreadable or damaged), in words for the user.
    QString problem;
};

// A missing file is no problem: it reads as empty settings (the loader pellucor-cli uses too).
LoadedSettings load_settings(const QString& path);

// What the password gate is to work with, given the loaded settings.
core::StoredPassword stored_password(const LoadedSettings& settings);

// Hashes `password` with a fresh random salt and writes it into the settings file, keeping
// every other entry. Returns a text for the user on failure, else empty.
QString store_new_password(const QString& path, const QString& password);

}  // namespace pellucor::app
