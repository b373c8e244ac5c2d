#include "platform/sandbox/sandbox_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>

#include "platform/host/text_codec.h"

namespace pellucor::sandbox {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using platform::FileEntry;
using platform::FileKind;
using platform::Result;
using platform::Status;
namespace win_error = platform::win_error;

namespace {

std::vector<std::string> path_components(const std::string& rest) {
    std::vector<std::string> parts;
    std::string current;
    auto flush = [&] {
        if (current == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!current.empty() && current != ".") {
            parts.push_back(current);
        }
        current.clear();
    };
    for (char c : rest) {
        if (c == '\\' || c == '/') {
            flush();
        } else {
            current += c;
        }
    }
    flush();
    return parts;
}

// The existing entry of `folder` whose name matches `name` without regard to case.
std::string existing_spelling(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(folder / name, ec)))
        return name;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string candidate = entry.path().filename().string();
        if (same_name(candidate, name))
            return candidate;
    }
    return name;
}

FileKind kind_of(const fs::path& native) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(native, ec);
    if (ec || !fs::exists(status))
        return FileKind::missing;
    if (fs::is_symlink(status))
        return FileKind::link;
    if (fs::is_directory(status))
        return FileKind::folder;
    return FileKind::file;
}

// The kind of a listed entry from the type the listing reported (no further call unless the
// file system did not say); a link is a link whatever it points at.
FileKind kind_of(const fs::directory_entry& entry) {
    std::error_code ec;
    const bool link = entry.is_symlink(ec);
    if (ec)
        return FileKind::missing;
    if (link)
        return FileKind::link;
    const bool folder = entry.is_directory(ec);
    if (ec)
        return FileKind::missing;
    return folder ? FileKind::folder : FileKind::file;
}

// Adds up the regular files below the open folder `dir_fd` (which it closes). Every entry is
// looked at relative to its folder's descriptor and never followed: a link is neither counted
// nor entered, and a folder is opened with O_NOFOLLOW so a swap for a link is refused too.
void measure_below(int dir_fd, platform::TreeFigures& found) {
    DIR* dir = ::fdopendir(dir_fd);
    if (!dir) {
        ::close(dir_fd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || entry->d_type == DT_LNK)
            continue;
        bool folder = entry->d_type == DT_DIR;
        if (!folder) {
            struct stat info {};
            if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISREG(info.st_mode)) {
                found.bytes += static_cast<std::uint64_t>(info.st_size);
                ++found.files;
            }
            folder = S_ISDIR(info.st_mode);
        }
        if (folder) {
            const int child =
                ::openat(dir_fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                measure_below(child, found);
        }
    }
    ::closedir(dir);
}

// "C:\\A\\B" for the components of a path on drive `letter`.
std::string windows_path_of(char letter, const std::vector<std::string>& parts) {
    std::string path = std::string(1, letter) + ":";
    for (const std::string& part : parts)
        path += "\\" + part;
    return parts.empty() ? path + "\\" : path;
}

// The Windows path a link on the simulated disks points at, when it points inside them.
std::optional<std::string> link_target(const fs::path& drive_root, const fs::path& link) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    if (ec)
        return std::nullopt;
    const fs::path absolute = target.is_absolute() ? target : link.parent_path() / target;
    const fs::path relative = absolute.lexically_normal().lexically_relative(drive_root);
    if (relative.empty() || *relative.begin() == "..")
        return std::nullopt;
    std::vector<std::string> parts;
    for (const fs::path& part : relative)
        parts.push_back(part.string());
    const std::string drive = parts.front();
    if (drive.size() != 1 || !std::isalpha(static_cast<unsigned char>(drive[0])))
        return std::nullopt;
    parts.erase(parts.begin());
    return windows_path_of(drive[0], parts);
}

// True for a path in a folder that only administrators may change (the system folders and the
// program folders), as Windows' default permissions have it. `resolved` has no "." or ".."
// components, no "/" and no links left.
bool is_protected_path(const MachineState& m, const std::string& resolved) {
    const std::string root =
        resolved_windows_path({}, m.env_value("SystemRoot").value_or("C:\\Windows"));
    const std::string folded = fold_case(resolved);
    for (const std::string& folder :
         {root + "\\System32", root + "\\SysWOW64", env_or(m, "ProgramFiles", "C:\\Program Files"),
          env_or(m, "ProgramFiles(x86)", "C:\\Program Files (x86)")}) {
        const std::string prefix = fold_case(resolved_windows_path({}, folder)) + "\\";
        if (folded.starts_with(prefix) || folded + "\\" == prefix)
            return true;
    }
    return false;
}

// True for a path that only administrators may even read: the system's configuration folder
// (the hives, the system profile), as on Windows. `resolved` as for is_protected_path.
bool is_admin_only_path(const MachineState& m, const std::string& resolved) {
    const std::string config =
        resolved_windows_path({}, env_or(m, "SystemRoot", "C:\\Windows")) + "\\System32\\config\\";
    return fold_case(resolved).starts_with(fold_case(config));
}

// A file whose read-only attribute is set (here: its owner may not write it). Windows refuses to
// delete such a file (DeleteFileW fails with access denied), and so does the sandbox.
bool read_only_file(const fs::file_status& status) {
    return fs::is_regular_file(status) &&
           (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

// Removes everything inside `folder` without following links, then the folder itself. Goes on
// past what it cannot remove; `removed` counts what really went.
void remove_tree_below(const fs::path& folder, const std::set<fs::path>& locked,
                       platform::TreeFigures& removed) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    for (const fs::directory_entry& entry : entries) {
        std::error_code entry_ec;
        // Looked at again just before acting: a folder swapped for a link is removed as a link.
        const fs::file_status status = fs::symlink_status(entry.path(), entry_ec);
        if (entry_ec)
            continue;
        if (fs::is_directory(status)) {
            remove_tree_below(entry.path(), locked, removed);
            continue;
        }
        if (locked.contains(entry.path()) || read_only_file(status))
            continue;
        std::error_code size_ec;
        std::uint64_t size = fs::is_regular_file(status) ? fs::file_size(entry.path(), size_ec) : 0;
        if (size_ec)
            size = 0;
        if (fs::remove(entry.path(), entry_ec) && !entry_ec) {
            removed.bytes += size;
            ++removed.files;
        }
    }
    fs::remove(folder, ec);
}

// The cursor on the host's file system: one open folder per level it went down, each opened
// relative to its parent with O_NOFOLLOW, so no path is built or resolved on the way (a tree
// deeper than the host's PATH_MAX is walked like any other). Only the deepest levels keep their
// folder open; a level further up is closed and, when the walk comes back to it, opened again
// through ".." and checked to be the very folder (device and inode) it left.
class HostFolderCursor final : public platform::FolderCursor {
public:
    HostFolderCursor(SandboxCore& core, DIR* root) : core_(core) { levels_.push_back({root}); }
    ~HostFolderCursor() override {
        for (const Level& level : levels_) {
            if (level.dir)
                ::closedir(level.dir);
        }
    }
    HostFolderCursor(const HostFolderCursor&) = delete;
    HostFolderCursor& operator=(const HostFolderCursor&) = delete;

    Result<std::vector<FileEntry>> entries() override {
        DIR* dir = levels_.back().dir;
        ::rewinddir(dir);
        std::vector<FileEntry> found;
        for (;;) {
            errno = 0;  // readdir says the end and a failure apart only by it
            const dirent* entry = ::readdir(dir);
            if (!entry)
                break;
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                found.push_back({std::string(name), kind_of_listed(dir, *entry), 0});
        }
        if (errno != 0)
            return core_.error(win_error::access_denied);
        return found;
    }

    Status enter(const std::string& name) override {
        const int fd = ::openat(::dirfd(levels_.back().dir), name.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return core_.error(open_error(errno));
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return core_.error(win_error::access_denied);
        }
        // The level that leaves the open ones (unless it is closed from an earlier way down)
        // is remembered by its identity.
        if (levels_.size() >= kOpenLevels && levels_[levels_.size() - kOpenLevels].dir) {
            Level& released = levels_[levels_.size() - kOpenLevels];
            struct stat info {};
            if (::fstat(::dirfd(released.dir), &info) != 0) {
                ::closedir(dir);
                return core_.error(win_error::access_denied);
            }
            released.device = info.st_dev;
            released.inode = info.st_ino;
            ::closedir(released.dir);
            released.dir = nullptr;
        }
        levels_.push_back({dir});
        return platform::ok_status();
    }

    Status leave() override {
        if (levels_.size() < 2)
            return core_.error(win_error::invalid_parameter);
        Level& parent = levels_[levels_.size() - 2];
        if (!parent.dir) {
            const int fd = ::openat(::dirfd(levels_.back().dir), "..",
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat info {};
            if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_dev != parent.device ||
                info.st_ino != parent.inode || !(parent.dir = ::fdopendir(fd))) {
                if (fd >= 0)
                    ::close(fd);
                return core_.error(win_error::path_not_found);  // moved away meanwhile
            }
        }
        ::closedir(levels_.back().dir);
        levels_.pop_back();
        return platform::ok_status();
    }

private:
    // Folders kept open at the bottom of the walk: enough for any usual tree to come back up
    // without a call, few enough for any limit on open files.
    static constexpr std::size_t kOpenLevels = 32;

    struct Level {
        DIR* dir = nullptr;
        dev_t device = 0;
        ino_t inode = 0;
    };

    static FileKind kind_of_listed(DIR* dir, const dirent& entry) {
        switch (entry.d_type) {
            case DT_DIR:
                return FileKind::folder;
            case DT_LNK:
                return FileKind::link;
            case DT_UNKNOWN:
                break;
            default:
                return FileKind::file;
        }
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return FileKind::missing;
        if (S_ISLNK(info.st_mode))
            return FileKind::link;
        return S_ISDIR(info.st_mode) ? FileKind::folder : FileKind::file;
    }

    static int open_error(int error) {
        switch (error) {
            case ENOENT:
                return win_error::path_not_found;
            case ENOTDIR:
            case ELOOP:
                return win_error::invalid_parameter;
            default:
                return win_error::access_denied;
        }
    }

    SandboxCore& core_;
    std::vector<Level> levels_;
};

}  // namespace

std::optional<fs::path> map_windows_path(const fs::path& drive_root,
                                         const std::string& windows_path) {
    if (!is_drive_path(windows_path))
        return std::nullopt;
    const std::string rest = windows_path.substr(2);
    fs::path native =
        drive_root / std::string(1, static_cast<char>(
                                        std::toupper(static_cast<unsigned char>(windows_path[0]))));
    for (const std::string& part : path_components(rest)) {
        native /= existing_spelling(native, part);
    }
    return native;
}

std::string resolved_windows_path(const fs::path& drive_root, const std::string& windows_path) {
    if (!is_drive_path(windows_path))
        return windows_path;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(windows_path[0])));
    std::vector<std::string> pending = path_components(windows_path.substr(2));
    std::vector<std::string> done;
    // Windows gives up after this many links in one path (ERROR_CANT_RESOLVE_FILENAME).
    int links_left = 63;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        done.push_back(pending[i]);
        if (drive_root.empty())
            continue;
        const auto native = map_windows_path(drive_root, windows_path_of(letter, done));
        if (!native || kind_of(*native) != FileKind::link || links_left-- == 0)
            continue;
        const auto target = link_target(drive_root, *native);
        if (!target)
            continue;
        // Go on from the target, with what is left of the path after the link.
        std::string rest = *target;
        for (std::size_t j = i + 1; j < pending.size(); ++j)
            rest += "\\" + pending[j];
        letter = rest[0];
        pending = path_components(rest.substr(2));
        done.clear();
        i = static_cast<std::size_t>(-1);
    }
    return windows_path_of(letter, done);
}

bool refused_to_standard_user(const MachineState& m, const fs::path& drive_root,
                              const std::string& windows_path) {
    return is_protected_path(m, resolved_windows_path(drive_root, windows_path));
}

Result<fs::path> SandboxFiles::native_path(const std::string& windows_path) {
    auto native = map_windows_path(core_.drive_root(), windows_path);
    if (!native)
        return core_.error(win_error::path_not_found);
    if (const int fault = volume_fault(windows_path); fault != win_error::success)
        return core_.error(fault);
    return *native;
}

FileKind SandboxFiles::kind(const std::string& windows_path) {
    auto native = native_path(windows_path);
    if (native)
        return kind_of(*native);
    const int code = native.error().code;
    return code == win_error::path_not_found || code == win_error::file_not_found
               ? FileKind::missing
               : FileKind::unknown;
}

FileKind SandboxFiles::resolved_kind(const std::string& windows_path) {
    const FileKind k = kind(resolved_windows_path(core_.drive_root(), windows_path));
    // Still a link after resolving: it leads off the simulated disks, or round in a circle.
    return k == FileKind::link ? FileKind::unknown : k;
}

int SandboxFiles::volume_fault(const std::string& windows_path) {
    if (!is_drive_path(windows_path))
        return win_error::success;
    const std::string drive = fold_case(windows_path.substr(0, 2));
    return core_.read([&](const MachineState& m) {
        if (!m.extras.contains("volumes"))
            return win_error::success;
        for (const auto& [name, state] : m.extras["volumes"].items()) {
            if (fold_case(name) == drive)
                return volume_state_error(state.get<std::string>());
        }
        return win_error::success;
    });
}

Result<std::uint64_t> SandboxFiles::file_size(const std::string& windows_path) {
    auto native = native_path(windows_path);
    if (!native)
        return native.error();
    std::error_code ec;
    const auto size = fs::file_size(*native, ec);
    if (ec)
        return core_.error(win_error::file_not_found);
    return static_cast<std::uint64_t>(size);
}

Result<std::vector<FileEntry>> SandboxFiles::list_folder(const std::string& windows_path) {
    auto native = native_path(windows_path);
    if (!native)
        return native.error();
    if (kind_of(*native) != FileKind::folder)
        return core_.error(win_error::path_not_found);
    std::vector<FileEntry> entries;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(*native, ec)) {
        FileEntry item{entry.path().filename().string(), kind_of(entry), 0};
        if (item.kind == FileKind::file)
            item.size = fs::file_size(entry.path(), ec);
        entries.push_back(std::move(item));
    }
    if (ec)
        return core_.error(win_error::access_denied);
    return entries;
}

Result<std::string> SandboxFiles::read_file(const std::string& windows_path) {
    auto native = native_path(windows_path);
    if (!native)
        return native.error();
    if (kind_of(*native) != FileKind::file)
        return core_.error(win_error::file_not_found);
    const bool hidden = !core_.admin() && core_.read([&](const MachineState& m) {
        return is_admin_only_path(m, resolved_windows_path(core_.drive_root(), windows_path));
    });
    if (hidden)
        return core_.error(win_error::access_denied);
    std::ifstream in(*native, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

Result<fs::path> SandboxFiles::writable_file(const std::string& windows_path) {
    auto native = native_path(windows_path);
    if (!native)
        return native.error();
    if (refused_to_standard_user(windows_path))
        return core_.error(win_error::access_denied);
    if (kind_of(native->parent_path()) != FileKind::folder) {
        return core_.error(win_error::path_not_found);
    }
    if (kind_of(*native) == FileKind::folder)
        return core_.error(win_error::access_denied);
    return native;
}

Status SandboxFiles::write_file(const std::string& windows_path, const std::string& bytes) {
    return replace_file(windows_path, bytes, false);
}

// The file behind the path keeps its mode and owner, as Windows keeps the hosts file's
// permissions when it is rewritten.
Status SandboxFiles::rewrite_file(const std::string& windows_path, const std::string& bytes) {
    return replace_file(windows_path, bytes, true);
}

Status SandboxFiles::replace_file(const std::string& windows_path, const std::string& bytes,
                                  bool keep_security) {
    auto native = writable_file(windows_path);
    if (!native)
        return native.error();
    if (auto failure = write_file_atomically(*native, bytes, core_.chinese(), keep_security))
        return *failure;
    return record("file.write", windows_path);
}

Status SandboxFiles::create_new_file(const std::string& windows_path, const std::string& bytes) {
    auto native = writable_file(windows_path);
    if (!native)
        return native.error();
    if (auto failure = create_file_flushed(*native, bytes, core_.chinese()))
        return *failure;
    return record("file.create", windows_path);
}

// Appending only grows a file the machine's log already shows being made, so it is not logged
// once per call.
Status SandboxFiles::append_file(const std::string& windows_path, const std::string& bytes) {
    auto native = writable_file(windows_path);
    if (!native)
        return native.error();
    if (kind_of(*native) != FileKind::file)
        return core_.error(win_error::file_not_found);
    if (auto failure = append_file_flushed(*native, bytes, core_.chinese()))
        return *failure;
    return platform::ok_status();
}

Status SandboxFiles::create_folders(const std::string& windows_path) {
    auto native = native_path(windows_path);
    if (!native)
        return native.error();
    if (refused_to_standard_user(windows_path))
        return core_.error(win_error::access_denied);
    std::error_code ec;
    fs::create_directories(*native, ec);
    if (ec)
        return core_.error(win_error::access_denied);
    return record("folder.create", windows_path);
}

Status SandboxFiles::remove_file(const std::string& windows_path) {
    return remove_entry(windows_path, "file.remove", [](FileKind k, const fs::path&) {
        return k == FileKind::folder ? win_error::access_denied : win_error::success;
    });
}

Status SandboxFiles::remove_empty_folder(const std::string& windows_path) {
    return remove_entry(windows_path, "folder.remove", [](FileKind k, const fs::path& native) {
        std::error_code ec;
        if (k == FileKind::file)
            return win_error::invalid_parameter;
        if (k == FileKind::folder && !fs::is_empty(native, ec))
            return win_error::dir_not_empty;
        return win_error::success;
    });
}

Status SandboxFiles::remove_entry(const std::string& windows_path, const std::string& op,
                                  const std::function<int(FileKind, const fs::path&)>& refusal) {
    auto native = native_path(windows_path);
    if (!native)
        return native.error();
    const FileKind k = kind_of(*native);
    if (k == FileKind::missing)
        return core_.error(win_error::file_not_found);
    // Removing a link removes the link itself: only the folders on the way are followed.
    std::string removed = windows_path;
    while (removed.size() > 3 && (removed.back() == '\\' || removed.back() == '/'))
        removed.pop_back();
    const std::size_t cut = removed.find_last_of("\\/");
    const std::string judged = resolved_windows_path(core_.drive_root(), removed.substr(0, cut)) +
                               "\\" + removed.substr(cut + 1);
    const bool refused = !core_.admin() && core_.read([&](const MachineState& m) {
        return sandbox::refused_to_standard_user(m, {}, judged);
    });
    if (refused)
        return core_.error(win_error::access_denied);
    if (locked_files().contains(*native))
        return core_.error(win_error::sharing_violation);
    if (std::error_code status_ec; read_only_file(fs::symlink_status(*native, status_ec)))
        return core_.error(win_error::access_denied);
    if (const int code = refusal(k, *native); code != win_error::success) {
        return core_.error(code);
    }
    std::error_code ec;
    fs::remove(*native, ec);
    if (ec)
        return core_.error(win_error::access_denied);
    return record(op, windows_path);
}

Result<fs::path> SandboxFiles::real_folder(const std::string& windows_path) {
    auto native = native_path(windows_path);
    if (!native)
        return native.error();
    const FileKind k = kind_of(*native);
    if (k == FileKind::missing)
        return core_.error(win_error::path_not_found);
    if (k != FileKind::folder)
        return core_.error(win_error::invalid_parameter);
    return native;
}

Result<platform::TreeFigures> SandboxFiles::measure_tree(const std::string& windows_path) {
    auto native = real_folder(windows_path);
    if (!native)
        return native.error();
    platform::TreeFigures found;
    const int root = ::open(native->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (root >= 0)
        measure_below(root, found);
    return found;
}

Status SandboxFiles::remove_link(const std::string& windows_path) {
    return remove_entry(windows_path, "link.remove", [](FileKind k, const fs::path&) {
        return k == FileKind::link ? win_error::success : win_error::invalid_parameter;
    });
}

Result<platform::TreeFigures> SandboxFiles::remove_tree(const std::string& windows_path) {
    auto native = real_folder(windows_path);
    if (!native)
        return native.error();
    if (refused_to_standard_user(windows_path))
        return core_.error(win_error::access_denied);
    platform::TreeFigures removed;
    remove_tree_below(*native, locked_files(), removed);
    if (auto logged = record("tree.remove", windows_path); !logged)
        return logged.error();
    return removed;
}

// The machine's files are the host's under the sandbox's folder: who may change them is what the
// host says of that folder and of everything above it.
std::optional<platform::Untrusted> SandboxFiles::changeable_by_others(
    const std::string& windows_path) {
    auto native = native_path(windows_path);
    if (!native)
        return platform::Untrusted{windows_path, native.error().text};
    return platform::first_untrusted_path({*native});
}

Result<platform::PathWalk> SandboxFiles::walk_path(const std::string& windows_path) {
    auto drive = native_path(windows_path.substr(0, std::min<std::size_t>(windows_path.size(), 2)));
    if (!drive)
        return drive.error();
    const char letter =
        static_cast<char>(std::toupper(static_cast<unsigned char>(windows_path[0])));
    const std::vector<std::string> parts = path_components(windows_path.substr(2));
    std::vector<std::string> spelled;
    fs::path native = *drive;
    platform::PathWalk walked;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string name = existing_spelling(native, parts[i]);
        native /= name;
        const FileKind k = kind_of(native);
        if (k == FileKind::missing) {
            spelled.insert(spelled.end(), parts.begin() + static_cast<std::ptrdiff_t>(i),
                           parts.end());
            break;
        }
        spelled.push_back(name);
        if (k == FileKind::link) {
            walked.link = windows_path_of(letter, spelled);
            spelled.insert(spelled.end(), parts.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                           parts.end());
            break;
        }
    }
    walked.path = windows_path_of(letter, spelled);
    return walked;
}

Result<std::unique_ptr<platform::FolderCursor>> SandboxFiles::open_cursor(
    const std::string& windows_path) {
    auto native = real_folder(windows_path);
    if (!native)
        return native.error();
    DIR* dir = ::opendir(native->c_str());
    if (!dir)
        return core_.error(win_error::access_denied);
    return std::unique_ptr<platform::FolderCursor>(std::make_unique<HostFolderCursor>(core_, dir));
}

std::set<fs::path> SandboxFiles::locked_files() {
    const json locked = core_.read([](const MachineState& m) {
        return m.extras.contains("locked_files") ? m.extras["locked_files"] : json::array();
    });
    std::set<fs::path> natives;
    for (const json& path : locked) {
        if (auto native = map_windows_path(core_.drive_root(), path.get<std::string>()))
            natives.insert(*native);
    }
    return natives;
}

bool SandboxFiles::refused_to_standard_user(const std::string& windows_path) {
    return !core_.admin() && core_.read([&](const MachineState& m) {
        return sandbox::refused_to_standard_user(m, core_.drive_root(), windows_path);
    });
}

Status SandboxFiles::record(const std::string& op, const std::string& windows_path) {
    return core_.change([&](MachineState&, ChangeLog& log) -> Status {
        log.record({{"op", op}, {"path", windows_path}});
        return platform::ok_status();
    });
}

std::int64_t SandboxClock::unix_time_seconds() {
    const auto given = core_.read([](const MachineState& m) -> std::optional<std::int64_t> {
        if (!m.extras.contains("clock") || !m.extras["clock"].contains("now"))
            return std::nullopt;
        return parse_utc_time(m.extras["clock"]["now"].get<std::string>());
    });
    const auto slept = static_cast<std::int64_t>(core_.clock().now());
    if (given)
        return *given + slept;
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count() +
           slept;
}

int SandboxClock::local_utc_offset_minutes() {
    return local_utc_offset_minutes_at(unix_time_seconds());
}

int SandboxClock::local_utc_offset_minutes_at(std::int64_t unix_seconds) {
    // The profile's zone is a fixed offset, the same in every season.
    const auto given = core_.read([](const MachineState& m) -> std::optional<int> {
        if (!m.extras.contains("clock") || !m.extras["clock"].contains("utc_offset_minutes"))
            return std::nullopt;
        return m.extras["clock"]["utc_offset_minutes"].get<int>();
    });
    if (given)
        return *given;
    const auto at = static_cast<std::time_t>(unix_seconds);
    std::tm local{};
    if (localtime_r(&at, &local) == nullptr)
        return 0;
    return static_cast<int>(local.tm_gmtoff / 60);
}

}  // namespace pellucor::sandbox
