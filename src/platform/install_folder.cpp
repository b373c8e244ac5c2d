/*
 * Locates the files that belong to an installation and reads, replaces and checks them on the
 * host's own disk. The locating functions build on the running executable's path or, for settings
 * outside Windows, on the environment. Reading and writing report failures as text instead of
 * throwing them as their own errors, and host_file_access wraps both as callbacks bound to one
 * path. The two checks look at rights from opposite sides: whether this process may create files
 * in a folder, and whether others may change the paths a task relies on.
 */
#include "platform/install_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/path_trust.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/owned_file.h"

namespace pellucor::platform {

std::filesystem::path program_folder() {
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        // A path that does not fit is cut and the returned length equals the buffer size, so only
        // a smaller length proves the path whole. Otherwise the buffer doubles (260, 520, 1040,
        // ...) and the call is repeated.
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
#else
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable.parent_path();
#endif
}

std::filesystem::path asset_folder(const std::filesystem::path& install_folder) {
    return install_folder / "app" / "assets";
}

std::optional<std::string> engine_asset_path([[maybe_unused]] std::string_view name) {
#ifdef _WIN32
    const std::filesystem::path folder = program_folder();
    if (folder.empty())
        return std::nullopt;
    // Going through u8string both ways keeps the name and the result in UTF-8, whatever the
    // process's code page is.
    const std::u8string path =
        (asset_folder(folder) / std::filesystem::path(std::u8string(name.begin(), name.end())))
            .u8string();
    return std::string(path.begin(), path.end());
#else
    return std::nullopt;
#endif
}

std::filesystem::path default_settings_file() {
#ifdef _WIN32
    return program_folder() / "pellucor.ini";
#else
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // An empty XDG_CONFIG_HOME counts as unset. Without HOME as well, the folder becomes
    // ./.config, relative to the working directory.
    const std::filesystem::path folder = config != nullptr && *config != '\0'
                                             ? std::filesystem::path(config)
                                             : std::filesystem::path(home ? home : ".") / ".config";
    return folder / "Pellucor" / "pellucor.ini";
#endif
}

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

HostFile read_host_file(const std::filesystem::path& file) {
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status))
        return {};
    // The status is that of a link's target, so a link to a regular file is read, while a folder
    // or a device is reported as existing but unreadable.
    if (!std::filesystem::is_regular_file(status))
        return {true, {}, "不是普通文件"};
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {true, {}, "无法打开文件"};
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (in.bad())
        return {true, {}, "读取失败"};
    return {true, std::move(bytes), {}};
}

std::string write_private_file(const std::filesystem::path& file, std::string_view text) {
    std::error_code error;
    const std::filesystem::path folder = file.parent_path();
    // A bare file name has no parent path, and there is no folder to create. A folder that already
    // exists leaves `error` clear.
    if (!folder.empty())
        std::filesystem::create_directories(folder, error);
    if (error)
        return "无法创建文件夹 " + folder.string();
    // Created 0600 from the start, so the password record is never readable by others.
    if (const int failed = replace_owned_file(file, text, {.mode = 0600}))
        return "无法写入 " + file.string() + "：" + write_error_text(failed);
    return {};
}

bool creating_files_denied(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path existing = folder;
    // Climbs to the nearest folder that exists: for /opt/a/b with only /opt present, the probe
    // goes into /opt. A root is its own parent, so that comparison is what ends the loop when even
    // the root is not a folder.
    while (!existing.empty() && !std::filesystem::is_directory(existing, error)) {
        if (existing == existing.parent_path())
            return false;
        existing = existing.parent_path();
    }
    if (existing.empty())
        return false;
    const std::filesystem::path probe = existing / ".pellucor-write-check.tmp";
#ifdef _WIN32
    // CREATE_NEW refuses to touch a file that already has this name, and closing the handle is
    // what deletes the probe.
    const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_ACCESS_DENIED;
    CloseHandle(file);
    return false;
#else
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Only errors about rights or a read-only volume count as denied; a full disk or a probe name
    // already taken returns false.
    if (fd < 0)
        return errno == EACCES || errno == EPERM || errno == EROFS;
    ::close(fd);
    ::unlink(probe.c_str());
    return false;
#endif
}

HostFileAccess host_file_access(const std::filesystem::path& file) {
    // Both callbacks hold their own copy of the path, so they may outlive the caller's argument.
    return {[file]() -> std::optional<std::string> {
                HostFile read = read_host_file(file);
                if (!read.exists)
                    return std::nullopt;
                return std::move(read.bytes);
            },
            [file](const std::optional<std::string>& bytes) -> std::string {
                if (bytes)
                    return write_private_file(file, *bytes);
                std::error_code error;
                // Removing a file that is already gone sets no error, so it counts as success.
                std::filesystem::remove(file, error);
                return error ? error.message() : std::string();
            }};
}

std::filesystem::path kept_selection_file(const std::filesystem::path& settings_file) {
    return settings_file.parent_path() / "keep-selection.json";
}

std::string untrusted_keep_setup(const std::filesystem::path& program,
                                 const std::filesystem::path& settings_file,
                                 const std::filesystem::path& kept_file) {
    // The order of the list decides which path the message names when several are untrusted: the
    // folder comes before the program in it.
    const std::optional<Untrusted> untrusted =
        first_untrusted_path({program.parent_path(), program, settings_file, kept_file});
    return untrusted ? untrusted_path_message(*untrusted) : std::string();
}

}  // namespace pellucor::platform
