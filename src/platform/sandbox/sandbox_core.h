// The shared heart of the sandbox's facilities: the machine, its locks, its journal, its state
// file and its virtual clock. A change is made on a copy of the machine and takes effect only
// once the copy has been saved, so a failed save loses nothing and changes nothing. Readers
// work on the machine as last published and never wait for a change being copied or saved:
// changes queue on a lock of their own, and the lock readers share is held only to take or
// swap the published machine.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/result.h"
#include "platform/sandbox/machine_state.h"
#include "platform/sandbox/system_messages.h"

namespace pellucor::sandbox {

class VirtualClock {
public:
    double now() const {
        std::lock_guard lock(mutex_);
        return seconds_;
    }
    void advance(double seconds) {
        std::lock_guard lock(mutex_);
        seconds_ += seconds;
    }

private:
    mutable std::mutex mutex_;
    double seconds_ = 0.0;
};

// Collects the journal entries of one change before they are kept.
class ChangeLog {
public:
    void record(nlohmann::ordered_json entry) { entries_.push_back(std::move(entry)); }
    std::size_t size() const { return entries_.size(); }
    void insert(std::size_t at, nlohmann::ordered_json entry) {
        entries_.insert(entries_.begin() + static_cast<long>(at), std::move(entry));
    }
    std::vector<nlohmann::ordered_json>& entries() { return entries_; }

private:
    std::vector<nlohmann::ordered_json> entries_;
};

class SandboxCore {
public:
    SandboxCore(MachineState machine, nlohmann::ordered_json journal,
                std::optional<std::filesystem::path> state_file, std::filesystem::path drive_root,
                bool owns_drive_root, bool standard_user, bool as_system = false);
    ~SandboxCore();
    SandboxCore(const SandboxCore&) = delete;
    SandboxCore& operator=(const SandboxCore&) = delete;

    // Rights of this process: the machine's user, less what --standard-user takes away; the
    // SYSTEM account has them all.
    bool admin() const { return admin_; }
    // The process runs as the SYSTEM account (--as-system): its HKCU is SYSTEM's own hive.
    bool as_system() const { return as_system_; }
    bool chinese() const { return chinese_; }
    platform::SysError error(int code) const { return sys_error(code, chinese()); }

    MachineState machine() const;
    nlohmann::ordered_json journal() const;

    // Reads the machine as last published.
    template <class F>
    auto read(F&& reader) const {
        const std::shared_ptr<const MachineState> machine = published();
        return reader(*machine);
    }

    // Runs `change` on a copy of the machine; the copy replaces the machine only when `change`
    // succeeded, recorded something, and the result could be saved. `change` returns a
    // platform::Result<T>. Changes run one at a time; readers go on meanwhile.
    template <class F>
    auto change(F&& change_fn) {
        std::lock_guard changing(change_mutex_);
        const FolderLock folder_lock(lock_file_);
        take_in_saved_machine();
        MachineState next = *published();
        ChangeLog log;
        auto result = change_fn(next, log);
        if (!result.ok() || log.entries().empty())
            return result;
        if (auto failure = commit(std::move(next), log)) {
            return decltype(result)(*failure);
        }
        return result;
    }

    VirtualClock& clock() { return clock_; }
    const std::filesystem::path& drive_root() const { return drive_root_; }

    // Blocks the caller until the sandbox closes: a hanging program run without a time-out.
    void hang_until_closed();

private:
    // Holds the state folder against other processes (the program and the CLI may share it)
    // for one read-change-save.
    class FolderLock {
    public:
        explicit FolderLock(const std::optional<std::filesystem::path>& lock_file);
        ~FolderLock();
        FolderLock(const FolderLock&) = delete;
        FolderLock& operator=(const FolderLock&) = delete;

    private:
        int fd_ = -1;
    };

    struct FileStamp {
        std::filesystem::file_time_type time;
        std::uintmax_t size = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static std::optional<FileStamp> stamp_of(const std::optional<std::filesystem::path>& file);

    // The machine as last published, after taking in what another process saved to the state
    // file since this one last saw it (unless a change of this process is underway: it takes
    // the saved machine in itself before it changes anything).
    std::shared_ptr<const MachineState> published() const;
    // Takes in what another process saved; the caller holds `change_mutex_`.
    void take_in_saved_machine() const;
    std::optional<platform::SysError> commit(MachineState next, ChangeLog& log);
    std::optional<platform::SysError> save(const MachineState& next,
                                           const nlohmann::ordered_json& journal) const;

    const bool admin_;  // neither the user's rights nor the language change while running
    const bool as_system_;
    const bool chinese_;
    // Held by a change from its copy to its publication, and while taking in a saved machine.
    mutable std::mutex change_mutex_;
    // Guards the published machine pointer, the journal and the state file's stamp; held only
    // for a pointer copy or swap, a journal append or a journal copy.
    mutable std::mutex mutex_;
    mutable std::shared_ptr<const MachineState> machine_;
    mutable nlohmann::ordered_json journal_;
    std::optional<std::filesystem::path> state_file_;
    std::optional<std::filesystem::path> lock_file_;
    mutable std::optional<FileStamp> stamp_;
    std::filesystem::path drive_root_;
    bool owns_drive_root_;
    VirtualClock clock_;

    std::mutex hang_mutex_;
    std::condition_variable hang_cv_;
    bool closing_ = false;
};

// Writes `bytes` to `file` by atomic replace, links at the temporary name or the file never
// followed (platform::replace_owned_file).
// With `keep_security` the new file takes the mode and owner of the one it replaces.
std::optional<platform::SysError> write_file_atomically(const std::filesystem::path& file,
                                                        const std::string& bytes, bool chinese,
                                                        bool keep_security = false);
// Creates `file` with `bytes`, flushed, only while nothing is at the path (error 80).
std::optional<platform::SysError> create_file_flushed(const std::filesystem::path& file,
                                                      const std::string& bytes, bool chinese);
// Adds `bytes` at the end of the existing `file`, flushed.
std::optional<platform::SysError> append_file_flushed(const std::filesystem::path& file,
                                                      const std::string& bytes, bool chinese);

}  // namespace pellucor::sandbox
