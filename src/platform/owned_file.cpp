#include "platform/owned_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/hex.h"
#include "platform/random_bytes.h"

#ifdef _WIN32
#include <windows.h>
//
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pellucor::platform {

namespace {

// How often a taken temporary name is replaced by a new one before the write gives up.
constexpr int kNameTries = 8;

// A name nobody can guess ahead; should the system's source fail, the exclusive create still
// refuses a name that is taken, and the next try draws again.
std::string random_hex(std::size_t bytes) {
    try {
        return hex_encode(random_bytes(bytes));
    } catch (const std::runtime_error&) {
        return std::string(bytes * 2, '0');
    }
}

#ifdef _WIN32

bool name_taken(int error) {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

// Writes all of `bytes` at the file's position and flushes them to the disk; 0 or the error.
int write_all_flushed(HANDLE file, std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const DWORD count =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, count, &written, nullptr))
            return static_cast<int>(GetLastError());
        done += written;
    }
    return FlushFileBuffers(file) ? 0 : static_cast<int>(GetLastError());
}

// Writes the new file at `temporary`; 0 or the error, with nothing left behind on failure.
int write_new(const std::filesystem::path& temporary, std::string_view bytes) {
    // CREATE_NEW fails on anything already at the name, a link included; with
    // FILE_FLAG_OPEN_REPARSE_POINT nothing at the name is ever followed.
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return static_cast<int>(GetLastError());
    const int error = write_all_flushed(file, bytes);
    CloseHandle(file);
    if (error != 0)
        DeleteFileW(temporary.c_str());
    return error;
}

int append_flushed(const std::filesystem::path& file, std::string_view bytes) {
    // FILE_APPEND_DATA alone makes every write land at the end; a link is opened as itself.
    const HANDLE handle =
        CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return static_cast<int>(GetLastError());
    const int error = write_all_flushed(handle, bytes);
    CloseHandle(handle);
    return error;
}

// The attributes of the file at `target` when its security is to be kept: a plain file, not a
// link; nothing otherwise.
std::optional<DWORD> kept_attributes(const std::filesystem::path& target, bool keep_security) {
    if (!keep_security)
        return std::nullopt;
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        return std::nullopt;
    return attributes;
}

int move_over(const std::filesystem::path& temporary, const std::filesystem::path& target,
              bool keep_security) {
    if (const std::optional<DWORD> attributes = kept_attributes(target, keep_security)) {
        // ReplaceFileW gives the new content the old file's permissions, owner and most
        // attributes; it refuses a read-only file, so that attribute is lifted for the swap and
        // the old attributes are put back after it.
        const bool read_only = (*attributes & FILE_ATTRIBUTE_READONLY) != 0;
        if (read_only)
            SetFileAttributesW(target.c_str(), *attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
        const bool replaced = ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                           REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
        const int error = replaced ? 0 : static_cast<int>(GetLastError());
        SetFileAttributesW(target.c_str(), *attributes);
        if (!replaced)
            DeleteFileW(temporary.c_str());
        return error;
    }
    if (MoveFileExW(temporary.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    const int error = static_cast<int>(GetLastError());
    DeleteFileW(temporary.c_str());
    return error;
}

#else

bool name_taken(int error) {
    return error == EEXIST;
}

// The mode and owner of the file at `target` when its security is to be kept: a plain file,
// not a link; nothing otherwise.
std::optional<struct stat> kept_security(const std::filesystem::path& target, bool keep_security) {
    struct stat info {};
    if (!keep_security || ::lstat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return info;
}

// Writes all of `bytes` at the file's position and flushes them to the disk; 0 or the error.
int write_all_flushed(int fd, std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR)
            return errno;
        if (n > 0)
            done += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Gives the open file the mode and owner of `security`; 0 or the error.
int take_security(int fd, const struct stat& security) {
    struct stat made {};
    if (::fstat(fd, &made) != 0)
        return errno;
    if ((made.st_uid != security.st_uid || made.st_gid != security.st_gid) &&
        ::fchown(fd, security.st_uid, security.st_gid) != 0)
        return errno;
    return ::fchmod(fd, security.st_mode & 07777) == 0 ? 0 : errno;
}

int write_new(const std::filesystem::path& temporary, std::string_view bytes, unsigned mode,
              const std::optional<struct stat>& security) {
    // O_EXCL fails on anything at the name, a dangling link included; O_NOFOLLOW says the same
    // for systems that would otherwise look through a link first.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(mode));
    if (fd < 0)
        return errno;
    int error = security ? take_security(fd, *security) : 0;
    if (error == 0)
        error = write_all_flushed(fd, bytes);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        ::unlink(temporary.c_str());
    return error;
}

int append_flushed(const std::filesystem::path& file, std::string_view bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = write_all_flushed(fd, bytes);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

int move_over(const std::filesystem::path& temporary, const std::filesystem::path& target) {
    // rename() replaces whatever entry stands at the target, a link as the link itself.
    if (std::rename(temporary.c_str(), target.c_str()) == 0)
        return 0;
    const int error = errno;
    ::unlink(temporary.c_str());
    return error;
}

#endif

struct ErrorText {
    int error;
    const char* text;
};

#ifdef _WIN32
constexpr ErrorText kErrorTexts[] = {
    {ERROR_ACCESS_DENIED, "拒绝访问"},
    {ERROR_DISK_FULL, "磁盘空间不足"},
    {ERROR_PATH_NOT_FOUND, "找不到路径"},
    {ERROR_FILE_NOT_FOUND, "找不到路径"},
    {ERROR_SHARING_VIOLATION, "文件正被另一程序使用"},
    {ERROR_FILE_EXISTS, "临时文件名已被占用"},
    {ERROR_ALREADY_EXISTS, "临时文件名已被占用"},
};
#else
constexpr ErrorText kErrorTexts[] = {
    {EACCES, "拒绝访问"},     {EPERM, "拒绝访问"},
    {EROFS, "只读文件系统"},  {ENOSPC, "磁盘空间不足"},
    {ENOENT, "找不到路径"},   {ENOTDIR, "找不到路径"},
    {EISDIR, "目标是文件夹"}, {EEXIST, "临时文件名已被占用"},
};
#endif

}  // namespace

std::string write_error_text(int error) {
    for (const ErrorText& known : kErrorTexts) {
        if (known.error == error)
            return known.text;
    }
    return "系统错误 " + std::to_string(error);
}

int create_file_exclusively(const std::filesystem::path& file, std::string_view bytes,
                            [[maybe_unused]] unsigned mode) {
#ifdef _WIN32
    return write_new(file, bytes);
#else
    return write_new(file, bytes, mode, std::nullopt);
#endif
}

int append_to_file(const std::filesystem::path& file, std::string_view bytes) {
    return append_flushed(file, bytes);
}

std::filesystem::path random_temporary_name(const std::filesystem::path& target) {
    std::filesystem::path name = target;
    name += "." + random_hex(8) + ".tmp";
    return name;
}

int replace_owned_file(const std::filesystem::path& target, std::string_view bytes,
                       const OwnedWrite& how) {
    int error = 0;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const std::filesystem::path temporary = how.temporary_name(target);
#ifdef _WIN32
        error = write_new(temporary, bytes);
        if (error == 0)
            return move_over(temporary, target, how.keep_security);
#else
        error = write_new(temporary, bytes, how.mode, kept_security(target, how.keep_security));
        if (error == 0)
            return move_over(temporary, target);
#endif
        if (!name_taken(error))
            return error;
    }
    return error;
}

}  // namespace pellucor::platform
