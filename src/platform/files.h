// The file system, addressed by Windows path texts ("C:\\Users\\...").
// Used by the cleanup engine, the empty-folder and registry scans, the hosts-file tweak, the
// risk guard's backups and the histories in the per-user data folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/path_trust.h"
#include "platform/result.h"

namespace pellucor::platform {

// `missing` only when the system says the path is not there; `unknown` when the check itself
// failed (a drive that is not ready, a network path out of reach, access denied), which says
// nothing about whether the path exists.
enum class FileKind { missing, file, folder, link, unknown };

struct FileEntry {
    std::string name;
    FileKind kind = FileKind::missing;  // links and junctions report as `link`, not followed
    std::uint64_t size = 0;             // bytes, for files
};

// Bytes and files of a tree: what a walk found or what a removal really took away.
struct TreeFigures {
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;  // files and links
};

// A path looked at one component at a time from its drive's root, no link or junction followed.
struct PathWalk {
    // The path as the file system spells it (case, short names), as far as it exists; the
    // components that do not exist as they were given.
    std::string path;
    // The first component that is a link or junction (the path up to it); empty when none is.
    std::string link;
};

// A walk through a big folder tree without a path per folder: the cursor stands in one folder
// at a time, lists it once with the kinds its listing gives, and moves into a subfolder by name
// or back to the folder it came from. It never goes through a link or junction, takes no stack
// and no path text that grows with the depth on the host side, and holds only a few of the
// system's handles however deep it goes.
class FolderCursor {
public:
    virtual ~FolderCursor() = default;
    // The entries of the folder it stands in (sizes not filled); links and junctions are `link`.
    virtual Result<std::vector<FileEntry>> entries() = 0;
    // Into the subfolder `name`; refused (error 87) when it is not a real folder now.
    virtual Status enter(const std::string& name) = 0;
    // Back to the folder it was in before the last `enter`, which must still be that very folder
    // (an error otherwise: the walk cannot go on).
    virtual Status leave() = 0;
};

class Files {
public:
    virtual ~Files() = default;

    // Where a Windows path lives on this machine's own file system.
    virtual Result<std::filesystem::path> native_path(const std::string& windows_path) = 0;

    // The entry itself: a link or junction is `link`, whatever it points at.
    virtual FileKind kind(const std::string& windows_path) = 0;
    // What the path leads to, links and junctions followed: `file` or `folder`; `missing` when
    // the path or a link's target is not there; `unknown` when that cannot be told.
    virtual FileKind resolved_kind(const std::string& windows_path) = 0;
    virtual Result<std::uint64_t> file_size(const std::string& windows_path) = 0;
    virtual Result<std::vector<FileEntry>> list_folder(const std::string& windows_path) = 0;

    virtual Result<std::string> read_file(const std::string& windows_path) = 0;
    // Replaces the file's content (creating it); parents must exist. Atomic on every backend and
    // never through a link (platform::replace_owned_file): the bytes go to a temporary file of a
    // random name beside it, created new, flushed, which then takes the file's place in one
    // rename (MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH on Windows); a
    // link at the file is replaced itself. Readers see the old content or the new, never a part;
    // a failure leaves the old file as it was and nothing beside it.
    virtual Status write_file(const std::string& windows_path, const std::string& bytes) = 0;
    // Replaces the content of a file the program does not own (the hosts file) as write_file
    // does, but the new content keeps the old file's security: its permissions, owner and
    // attributes (ReplaceFileW on Windows; mode and owner of the file behind the sandbox's
    // path). A missing file is created as write_file creates it.
    virtual Status rewrite_file(const std::string& windows_path, const std::string& bytes) = 0;
    // Creates the file with `bytes`, flushed to the disk, only while nothing is at the path, a
    // link included (error 80 otherwise): of two writers racing for one name, exactly one gets it.
    virtual Status create_new_file(const std::string& windows_path, const std::string& bytes) = 0;
    // Adds `bytes` at the end of an existing file (error 2 when there is none) and flushes them
    // to the disk before it returns: what it wrote survives the program being killed next.
    virtual Status append_file(const std::string& windows_path, const std::string& bytes) = 0;
    virtual Status create_folders(const std::string& windows_path) = 0;
    virtual Status remove_file(const std::string& windows_path) = 0;
    // Removes an empty folder only (error 145 when it has entries).
    virtual Status remove_empty_folder(const std::string& windows_path) = 0;

    // Cleaning calls. None of them ever follows a link or junction: a link is an entry of its
    // own, never the thing it points at.
    // Every file below a folder (not the folder itself when it is a link: error 87).
    virtual Result<TreeFigures> measure_tree(const std::string& windows_path) = 0;
    // Removes a link or junction itself; anything else is refused with error 87.
    virtual Status remove_link(const std::string& windows_path) = 0;
    // Removes a folder with everything below it, links inside removed as links. Goes on past
    // what it cannot remove and reports what really went; the folder stays when anything inside
    // did. A path that is a link or a file is refused with error 87.
    virtual Result<TreeFigures> remove_tree(const std::string& windows_path) = 0;

    // Looks at every component of the path from the drive's root down, following none, and
    // tells the first one that is a link or junction. Error only when the check itself failed.
    virtual Result<PathWalk> walk_path(const std::string& windows_path) = 0;
    // A cursor standing in the folder, which must be a real folder (error 87 for a link).
    virtual Result<std::unique_ptr<FolderCursor>> open_cursor(const std::string& windows_path) = 0;

    // Whether an account other than the administrators may change the file or any folder above
    // it (see path_trust.h: the owner and DACL on Windows, the host's owner and mode bits in
    // the sandbox): the first such component and why, or nothing when only administrators can.
    virtual std::optional<Untrusted> changeable_by_others(const std::string& windows_path) = 0;
};

}  // namespace pellucor::platform
