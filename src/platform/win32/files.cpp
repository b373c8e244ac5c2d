// The file system through the Win32 API. Windows paths are native here, so a path text is used
// as it is (UTF-16 at the API).
#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/owned_file.h"
#include "platform/win32/facilities.h"
#include "platform/win32/tree_removal.h"
#include "platform/win32/win32_support.h"

namespace pellucor::platform::win32 {

namespace {

// WriteFile and ReadFile move at most this much per call.
constexpr DWORD kChunk = 1 << 20;

// Only "not found" means missing; any other failure (a drive that is not ready, a network
// path out of reach, access denied) leaves the question open.
FileKind kind_after_failure(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileKind::missing
                                                                          : FileKind::unknown;
}

FileKind kind_of(DWORD attributes) {
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return FileKind::missing;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return FileKind::link;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return FileKind::folder;
    return FileKind::file;
}

std::uint64_t size_of(DWORD high, DWORD low) {
    return (std::uint64_t{high} << 32) | low;
}

std::wstring without_trailing_separator(std::wstring path) {
    while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return path;
}

std::wstring parent_of(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

Result<UniqueHandle> open_file(const std::string& windows_path, DWORD access, DWORD creation) {
    UniqueHandle file(CreateFileW(to_wide(windows_path).c_str(), access,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  creation, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE)
        return last_error();
    return file;
}

FileEntry entry_of(const WIN32_FIND_DATAW& found) {
    FileEntry entry{to_utf8(found.cFileName), kind_of(found.dwFileAttributes), 0};
    if (entry.kind == FileKind::file)
        entry.size = size_of(found.nFileSizeHigh, found.nFileSizeLow);
    return entry;
}

bool is_dot_entry(const wchar_t* name) {
    return std::wstring_view(name) == L"." || std::wstring_view(name) == L"..";
}

Status create_folder_chain(const std::wstring& path) {
    if (path.empty() || kind_of(GetFileAttributesW(path.c_str())) == FileKind::folder) {
        return ok_status();
    }
    Status parent = create_folder_chain(parent_of(path));
    if (!parent)
        return parent;
    if (CreateDirectoryW(path.c_str(), nullptr))
        return ok_status();
    // Another thread or process may have created it in the meantime.
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS &&
        kind_of(GetFileAttributesW(path.c_str())) == FileKind::folder) {
        return ok_status();
    }
    return sys_error(error);
}

// Writes `bytes` to a file that must not exist yet (a link at the name counts as there and is
// never followed), flushed to the disk; removed on failure.
Status write_new_file(const std::wstring& path, const std::string& bytes) {
    if (const int error = create_file_exclusively(std::filesystem::path(path), bytes))
        return sys_error(static_cast<DWORD>(error));
    return ok_status();
}

// The path in the form that lifts the MAX_PATH limit ("\\?\C:\..."); such a path is taken
// literally, so it is made absolute with "\" separators first.
std::wstring long_form(const std::string& windows_path) {
    std::wstring path = without_trailing_separator(to_wide(windows_path));
    for (wchar_t& c : path) {
        if (c == L'/')
            c = L'\\';
    }
    const bool drive_absolute = path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
    if (!drive_absolute || path.starts_with(L"\\\\"))
        return path;
    return L"\\\\?\\" + path;
}

// Calls `visit` for every entry of `folder` (a long-form path) but "." and "..".
template <class Visit>
DWORD for_each_entry(const std::wstring& folder, Visit&& visit) {
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                         nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE)
        return GetLastError();
    do {
        if (!is_dot_entry(found.cFileName))
            visit(found);
    } while (FindNextFileW(search, &found));
    const DWORD error = GetLastError();
    FindClose(search);
    return error == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : error;
}

void measure_below(const std::wstring& folder, TreeFigures& found) {
    for_each_entry(folder, [&](const WIN32_FIND_DATAW& entry) {
        const FileKind k = kind_of(entry.dwFileAttributes);
        if (k == FileKind::folder) {
            measure_below(folder + L"\\" + entry.cFileName, found);
        } else if (k == FileKind::file) {
            found.bytes += size_of(entry.nFileSizeHigh, entry.nFileSizeLow);
            ++found.files;
        }
    });
}

// A link or junction goes as itself: a folder link through RemoveDirectoryW, which never
// touches the target's contents, a file link through DeleteFileW.
bool remove_link_entry(const std::wstring& path, DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryW(path.c_str()) != 0
                                                        : DeleteFileW(path.c_str()) != 0;
}

// The long form of a path that names a real folder, not a link (error 87) nor a file.
Result<std::wstring> real_folder(const std::string& windows_path) {
    const std::wstring folder = long_form(windows_path);
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return last_error();
    if (kind_of(attributes) != FileKind::folder)
        return sys_error(ERROR_INVALID_PARAMETER);
    return folder;
}

// Opens one component of a path as itself (a link or junction is not followed), for its
// attributes only. The share mode leaves out deletion so that no one can rename or remove the
// folder while it is held; a folder someone else holds with the right to delete is opened with
// it shared after all.
UniqueHandle open_component(const std::wstring& path) {
    constexpr DWORD kFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    UniqueHandle held(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  kFlags, nullptr));
    if (held.get() == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
        held = UniqueHandle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, kFlags, nullptr));
    }
    return held;
}

// The path the open handle names, in the drive-letter form without the "\\?\" prefix.
std::optional<std::wstring> final_path(HANDLE handle) {
    std::wstring name(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length =
            GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return std::nullopt;
        if (length < name.size()) {
            name.resize(length);
            if (name.starts_with(L"\\\\?\\UNC\\"))
                return L"\\" + name.substr(7);
            return name.starts_with(L"\\\\?\\") ? name.substr(4) : name;
        }
        name.resize(length);
    }
    return std::nullopt;
}

// A walk by long paths: each folder is listed by its path, and a subfolder is entered only
// while its own entry is a real folder, not a link or junction.
class PathFolderCursor final : public FolderCursor {
public:
    explicit PathFolderCursor(std::wstring root) : path_(std::move(root)) {}

    Result<std::vector<FileEntry>> entries() override {
        std::vector<FileEntry> found;
        const DWORD error = for_each_entry(
            path_, [&](const WIN32_FIND_DATAW& entry) { found.push_back(entry_of(entry)); });
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
            return sys_error(error);
        for (FileEntry& entry : found)
            entry.size = 0;
        return found;
    }

    Status enter(const std::string& name) override {
        const std::wstring child = path_ + L"\\" + to_wide(name);
        const DWORD attributes = GetFileAttributesW(child.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return last_error();
        if (kind_of(attributes) != FileKind::folder)
            return sys_error(ERROR_INVALID_PARAMETER);
        lengths_.push_back(path_.size());
        path_ = child;
        return ok_status();
    }

    Status leave() override {
        if (lengths_.empty())
            return sys_error(ERROR_INVALID_PARAMETER);
        path_.resize(lengths_.back());
        lengths_.pop_back();
        return ok_status();
    }

private:
    std::wstring path_;
    std::vector<std::size_t> lengths_;
};

class Win32Files final : public Files {
public:
    Result<std::filesystem::path> native_path(const std::string& windows_path) override {
        return std::filesystem::path(to_wide(windows_path));
    }

    FileKind kind(const std::string& windows_path) override {
        const DWORD attributes = GetFileAttributesW(to_wide(windows_path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return kind_after_failure(GetLastError());
        return kind_of(attributes);
    }

    FileKind resolved_kind(const std::string& windows_path) override {
        const std::wstring path = to_wide(windows_path);
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return kind_after_failure(GetLastError());
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            return kind_of(attributes);
        // A link or junction: what it leads to, opened through it (attributes only, which no
        // other program's sharing mode refuses).
        UniqueHandle target(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr));
        if (target.get() == INVALID_HANDLE_VALUE)
            return kind_after_failure(GetLastError());
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(target.get(), &info))
            return FileKind::unknown;
        return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::folder
                                                                       : FileKind::file;
    }

    Result<std::uint64_t> file_size(const std::string& windows_path) override {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(to_wide(windows_path).c_str(), GetFileExInfoStandard, &data)) {
            return last_error();
        }
        return size_of(data.nFileSizeHigh, data.nFileSizeLow);
    }

    Result<std::vector<FileEntry>> list_folder(const std::string& windows_path) override {
        const std::wstring pattern = without_trailing_separator(to_wide(windows_path)) + L"\\*";
        WIN32_FIND_DATAW found{};
        std::vector<FileEntry> entries;
        const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
        // Only a folder with no entries at all (a drive root has no "." and "..") finds nothing.
        if (search == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
            return entries;
        }
        if (search == INVALID_HANDLE_VALUE)
            return last_error();
        do {
            if (!is_dot_entry(found.cFileName))
                entries.push_back(entry_of(found));
        } while (FindNextFileW(search, &found));
        const DWORD error = GetLastError();
        FindClose(search);
        if (error != ERROR_NO_MORE_FILES)
            return sys_error(error);
        return entries;
    }

    Result<std::string> read_file(const std::string& windows_path) override {
        Result<UniqueHandle> file = open_file(windows_path, GENERIC_READ, OPEN_EXISTING);
        if (!file)
            return file.error();
        std::string bytes;
        std::string chunk(kChunk, '\0');
        for (;;) {
            DWORD count = 0;
            if (!ReadFile(file->get(), chunk.data(), kChunk, &count, nullptr))
                return last_error();
            if (count == 0)
                break;
            bytes.append(chunk, 0, count);
        }
        return bytes;
    }

    // A new file of the folder's permissions takes the old one's place (see replace).
    Status write_file(const std::string& windows_path, const std::string& bytes) override {
        return replace(windows_path, bytes, {});
    }

    // ReplaceFileW swaps the content in and keeps the old file's DACL, owner and attributes.
    Status rewrite_file(const std::string& windows_path, const std::string& bytes) override {
        return replace(windows_path, bytes, {.keep_security = true});
    }

    Status create_new_file(const std::string& windows_path, const std::string& bytes) override {
        return write_new_file(to_wide(windows_path), bytes);
    }

    // Every write lands at the end; a link is refused rather than followed.
    Status append_file(const std::string& windows_path, const std::string& bytes) override {
        const std::wstring path = to_wide(windows_path);
        if (kind_of(GetFileAttributesW(path.c_str())) == FileKind::link)
            return sys_error(ERROR_ACCESS_DENIED);
        if (const int error = append_to_file(std::filesystem::path(path), bytes))
            return sys_error(static_cast<DWORD>(error));
        return ok_status();
    }

    Status create_folders(const std::string& windows_path) override {
        return create_folder_chain(without_trailing_separator(to_wide(windows_path)));
    }

    Status remove_file(const std::string& windows_path) override {
        return check(DeleteFileW(to_wide(windows_path).c_str()));
    }

    Status remove_empty_folder(const std::string& windows_path) override {
        return check(RemoveDirectoryW(to_wide(windows_path).c_str()));
    }

    Result<TreeFigures> measure_tree(const std::string& windows_path) override {
        const Result<std::wstring> folder = real_folder(windows_path);
        if (!folder)
            return folder.error();
        TreeFigures found;
        measure_below(*folder, found);
        return found;
    }

    Status remove_link(const std::string& windows_path) override {
        const std::wstring path = long_form(windows_path);
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return last_error();
        if (kind_of(attributes) != FileKind::link)
            return sys_error(ERROR_INVALID_PARAMETER);
        return check(remove_link_entry(path, attributes));
    }

    Result<TreeFigures> remove_tree(const std::string& windows_path) override {
        const Result<std::wstring> folder = real_folder(windows_path);
        if (!folder)
            return folder.error();
        return remove_tree_by_handles(*folder);
    }

    // Every prefix of the path is opened as itself and held until the walk ends, so none of
    // the folders already looked at can be swapped for a link meanwhile.
    Result<PathWalk> walk_path(const std::string& windows_path) override {
        const std::wstring path = long_form(windows_path);
        const std::size_t start = path.find(L':');
        if (!path.starts_with(L"\\\\?\\") || start == std::wstring::npos)
            return sys_error(ERROR_PATH_NOT_FOUND);
        std::vector<UniqueHandle> held;
        PathWalk walked;
        std::size_t done = start + 1;  // the end of the last prefix looked at
        while (done < path.size()) {
            const std::size_t next = path.find(L'\\', done + 1);
            const std::size_t end = next == std::wstring::npos ? path.size() : next;
            const std::wstring prefix = path.substr(0, end);
            UniqueHandle component = open_component(prefix);
            if (component.get() == INVALID_HANDLE_VALUE) {
                const DWORD error = GetLastError();
                if (kind_after_failure(error) != FileKind::missing)
                    return sys_error(error);
                break;  // the rest does not exist: nothing there can be a link
            }
            BY_HANDLE_FILE_INFORMATION info{};
            if (!GetFileInformationByHandle(component.get(), &info))
                return last_error();
            // Wine shows a host's link as a reparse point by its attributes even where the
            // handle it opened is the target's.
            const DWORD listed = GetFileAttributesW(prefix.c_str());
            const bool link =
                kind_of(info.dwFileAttributes) == FileKind::link ||
                (listed != INVALID_FILE_ATTRIBUTES && kind_of(listed) == FileKind::link);
            held.push_back(std::move(component));
            done = end;
            if (link) {
                walked.link = to_utf8(prefix.substr(4));
                break;
            }
        }
        const std::wstring rest = path.substr(held.empty() ? path.size() : done);
        std::optional<std::wstring> spelled;
        if (!held.empty())
            spelled = final_path(held.back().get());
        walked.path = spelled ? to_utf8(without_trailing_separator(*spelled) + rest)
                              : to_utf8(path.substr(4));
        return walked;
    }

    Result<std::unique_ptr<FolderCursor>> open_cursor(const std::string& windows_path) override {
        const Result<std::wstring> folder = real_folder(windows_path);
        if (!folder)
            return folder.error();
        return std::unique_ptr<FolderCursor>(std::make_unique<PathFolderCursor>(*folder));
    }

    std::optional<Untrusted> changeable_by_others(const std::string& windows_path) override {
        return first_untrusted_path({std::filesystem::path(to_wide(windows_path))});
    }

private:
    // The new content goes to a temporary file created new beside the old one (a link at its
    // random name is never followed), flushed to the disk, which then takes the old one's place
    // in one step: readers see the old file or the new one, never a part, and a failed write
    // leaves the old file as it was. While another program holds the old file without sharing
    // its deletion the swap fails.
    static Status replace(const std::string& windows_path, const std::string& bytes,
                          const OwnedWrite& how) {
        const std::wstring target = to_wide(windows_path);
        if (kind_of(GetFileAttributesW(target.c_str())) == FileKind::folder)
            return sys_error(ERROR_ACCESS_DENIED);
        if (const int error = replace_owned_file(std::filesystem::path(target), bytes, how))
            return sys_error(static_cast<DWORD>(error));
        return ok_status();
    }
};

}  // namespace

std::unique_ptr<Files> make_files() {
    return std::make_unique<Win32Files>();
}

}  // namespace pellucor::platform::win32
