// The sandbox's files and clock. Windows path texts map into the sandbox's drive
// folder ("C:\\Users" -> <drives>/C/Users), matched without regard to case; nothing outside the
// drive folder is ever touched.
#pragma once

#include <functional>
#include <set>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/sandbox/sandbox_core.h"

namespace pellucor::sandbox {

class SandboxFiles final : public platform::Files {
public:
    explicit SandboxFiles(SandboxCore& core) : core_(core) {}
    platform::Result<std::filesystem::path> native_path(const std::string& windows_path) override;
    platform::FileKind kind(const std::string& windows_path) override;
    platform::FileKind resolved_kind(const std::string& windows_path) override;
    platform::Result<std::uint64_t> file_size(const std::string& windows_path) override;
    platform::Result<std::vector<platform::FileEntry>> list_folder(
        const std::string& windows_path) override;
    platform::Result<std::string> read_file(const std::string& windows_path) override;
    platform::Status write_file(const std::string& windows_path, const std::string& bytes) override;
    platform::Status rewrite_file(const std::string& windows_path,
                                  const std::string& bytes) override;
    platform::Status create_new_file(const std::string& windows_path,
                                     const std::string& bytes) override;
    platform::Status append_file(const std::string& windows_path,
                                 const std::string& bytes) override;
    platform::Status create_folders(const std::string& windows_path) override;
    platform::Status remove_file(const std::string& windows_path) override;
    platform::Status remove_empty_folder(const std::string& windows_path) override;
    platform::Result<platform::TreeFigures> measure_tree(const std::string& windows_path) override;
    platform::Status remove_link(const std::string& windows_path) override;
    platform::Result<platform::TreeFigures> remove_tree(const std::string& windows_path) override;
    platform::Result<platform::PathWalk> walk_path(const std::string& windows_path) override;
    platform::Result<std::unique_ptr<platform::FolderCursor>> open_cursor(
        const std::string& windows_path) override;
    std::optional<platform::Untrusted> changeable_by_others(
        const std::string& windows_path) override;

private:
    // The native path of a file that may be written (its folder exists, it is no folder, the
    // user may change it).
    platform::Result<std::filesystem::path> writable_file(const std::string& windows_path);
    // The file's content replaced through a new temporary file; `keep_security`: the new file
    // takes the old one's mode and owner.
    platform::Status replace_file(const std::string& windows_path, const std::string& bytes,
                                  bool keep_security);
    // The native path of a folder that is a real folder (error 3 when missing, 87 for a file or
    // a link).
    platform::Result<std::filesystem::path> real_folder(const std::string& windows_path);
    // The error every call on the path's drive fails with when the profile's "volumes" marks
    // the drive as not ready or refusing access; success otherwise.
    int volume_fault(const std::string& windows_path);
    // Native paths of the files the profile marks as held open by another program.
    std::set<std::filesystem::path> locked_files();
    // Removes a file system entry unless `refusal` names an error for its kind.
    platform::Status remove_entry(
        const std::string& windows_path, const std::string& op,
        const std::function<int(platform::FileKind, const std::filesystem::path&)>& refusal);
    platform::Status record(const std::string& op, const std::string& windows_path);
    // Without administrator rights the system and program folders cannot be changed.
    bool refused_to_standard_user(const std::string& windows_path);
    SandboxCore& core_;
};

class SandboxClock final : public platform::Clock {
public:
    explicit SandboxClock(SandboxCore& core) : core_(core) {}
    double steady_seconds() override { return core_.clock().now(); }
    void sleep_for(std::chrono::duration<double> duration) override {
        core_.clock().advance(duration.count());
    }
    // The profile's "clock" (a start time and an offset) when it has one, else the host's
    // wall clock and zone; virtual time spent sleeping moves the wall clock on too.
    std::int64_t unix_time_seconds() override;
    int local_utc_offset_minutes() override;
    int local_utc_offset_minutes_at(std::int64_t unix_seconds) override;

private:
    SandboxCore& core_;
};

// Maps a Windows path into `drive_root`; nullopt for a path that is not "X:\\...".
std::optional<std::filesystem::path> map_windows_path(const std::filesystem::path& drive_root,
                                                      const std::string& windows_path);

// The path Windows would act on: "/" read as "\\", "." and ".." resolved, and links on the
// simulated disks under `drive_root` followed to their targets ("C:\\Users\\x\\..\\..\\Windows"
// -> "C:\\Windows"). An empty `drive_root` resolves the text only. The case is kept as given.
std::string resolved_windows_path(const std::filesystem::path& drive_root,
                                  const std::string& windows_path);

// True when only an administrator may change what `windows_path` leads to: the system and
// program folders, judged on the resolved path.
bool refused_to_standard_user(const MachineState& machine, const std::filesystem::path& drive_root,
                              const std::string& windows_path);

}  // namespace pellucor::sandbox
