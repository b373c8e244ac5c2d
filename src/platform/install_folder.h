// Where an installation keeps its own files, the same for pellucor and pellucor-cli: the
// program's folder, below it app/assets (the icon and the power-plan file), and the
// installation settings file with its reading and writing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host_file_access.h"

namespace pellucor::platform {

// The folder of the running executable; empty when it cannot be found.
std::filesystem::path program_folder();

// The asset folder of the installation in `install_folder`: app/assets.
std::filesystem::path asset_folder(const std::filesystem::path& install_folder);

// The path, as the engine's files facility takes it, of an asset the installation ships, when
// the engine works on this very machine (a Windows build). A simulated PC does not hold the
// installation, so there the answer is always none.
std::optional<std::string> engine_asset_path(std::string_view name);

// The installation settings file when --settings does not name one: pellucor.ini beside the
// program on Windows, $XDG_CONFIG_HOME/Pellucor/pellucor.ini (or ~/.config/...) elsewhere.
std::filesystem::path default_settings_file();

// Reads and replaces `file` (see HostFileAccess).
HostFileAccess host_file_access(const std::filesystem::path& file);

// The selection "保持优化" keeps, beside the installation settings file: in an installed copy only
// administrators can change it, as the task that applies it runs with the highest privileges.
std::filesystem::path kept_selection_file(const std::filesystem::path& settings_file);

// A path given as UTF-8 text (an argument). On Windows a path made from a plain std::string
// reads it in the C library's code page, which garbles anything beyond ASCII; this one does not.
// (The other way, path::string(), gives UTF-8 already.)
std::filesystem::path path_from_utf8(std::string_view text);

// Why the task of 保持优化 may not start the command-line program `program` with this settings
// file and kept selection: the message naming the first of the program's folder, the program,
// the settings file and the kept selection (or a folder above one of them) that an account
// other than the administrators may change. Empty when none.
std::string untrusted_keep_setup(const std::filesystem::path& program,
                                 const std::filesystem::path& settings_file,
                                 const std::filesystem::path& kept_file);

// A file of this machine (not of a simulated PC) as bytes. A missing file is no error.
struct HostFile {
    bool exists = false;
    std::string bytes;
    std::string error;  // why an existing file could not be read
};
HostFile read_host_file(const std::filesystem::path& file);

// Replaces the file as every file the program owns is written (replace_owned_file), creating
// its folder. Elsewhere than on Windows the file is readable and writable by its owner only.
// Returns why it failed, or an empty text.
std::string write_private_file(const std::filesystem::path& file, std::string_view text);

// True when the system refuses this process the creation of a file in `folder` (or, while it
// does not exist yet, in the nearest folder above it) for lack of rights. Tried for real with
// a file that goes again at once, so it holds for whatever decides it (permissions, ACLs, a
// read-only volume).
bool creating_files_denied(const std::filesystem::path& folder);

}  // namespace pellucor::platform
