/*
 * Holds the simulated machine and its journal, and keeps them in step with an optional state file
 * that another process may also write. Readers get an immutable snapshot, after published has
 * checked whether the file's stamp moved; a commit writes the next machine to the file and only
 * then swaps it in. mutex_ guards machine, journal and stamp together, while change_mutex_ covers
 * a whole commit or reload and is taken before it. Without a state file everything stays in
 * memory.
 */
#include "platform/sandbox/sandbox_core.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/owned_file.h"
#include "platform/sandbox/profile.h"

namespace pellucor::sandbox {

using json = nlohmann::ordered_json;

namespace {

// The journal keeps the newest entries; older ones fall off so the state file stays small.
constexpr std::size_t kJournalLimit = 20000;

// An errno that is not listed becomes write_fault, so an unexpected host error still reaches the
// caller as a failure.
int windows_code_for_errno(int error_number) {
    switch (error_number) {
        case ENOSPC:
            return 112;
        case EACCES:
        case EPERM:
        case EROFS:
            return platform::win_error::access_denied;
        case ENOENT:
        case ENOTDIR:
            return platform::win_error::path_not_found;
        case EEXIST:
            return platform::win_error::file_exists;
        default:
            return platform::win_error::write_fault;
    }
}

// The failure for an error code of the file writing routines (errno); none for 0.
std::optional<platform::SysError> failure_of(int error, bool chinese) {
    if (error == 0)
        return std::nullopt;
    return sys_error(windows_code_for_errno(error), chinese);
}

}  // namespace

// As in the two writers below, nullopt means the write succeeded.
std::optional<platform::SysError> write_file_atomically(const std::filesystem::path& file,
                                                        const std::string& bytes, bool chinese,
                                                        bool keep_security) {
    return failure_of(platform::replace_owned_file(file, bytes, {.keep_security = keep_security}),
                      chinese);
}

std::optional<platform::SysError> create_file_flushed(const std::filesystem::path& file,
                                                      const std::string& bytes, bool chinese) {
    return failure_of(platform::create_file_exclusively(file, bytes), chinese);
}

std::optional<platform::SysError> append_file_flushed(const std::filesystem::path& file,
                                                      const std::string& bytes, bool chinese) {
    return failure_of(platform::append_to_file(file, bytes), chinese);
}

// as_system gives admin rights even together with standard_user; otherwise the machine must grant
// them and standard_user must be off. Members are initialised in declaration order, so admin_ and
// chinese_ must be declared before machine_, which moves the parameter away, and state_file_
// before lock_file_ and stamp_, which read it.
SandboxCore::SandboxCore(MachineState machine, json journal,
                         std::optional<std::filesystem::path> state_file,
                         std::filesystem::path drive_root, bool owns_drive_root, bool standard_user,
                         bool as_system)
    : admin_(as_system || (machine.admin && !standard_user)),
      as_system_(as_system),
      chinese_(machine.chinese()),
      machine_(std::make_shared<const MachineState>(std::move(machine))),
      journal_(std::move(journal)),
      state_file_(std::move(state_file)),
      lock_file_(state_file_ ? std::optional(state_file_->parent_path() / "machine.lock")
                             : std::nullopt),
      stamp_(stamp_of(state_file_)),
      drive_root_(std::move(drive_root)),
      owns_drive_root_(owns_drive_root) {}

SandboxCore::~SandboxCore() {
    {
        // Setting the flag under the mutex keeps a waiter from missing the notification between
        // testing closing_ and going to sleep.
        std::lock_guard lock(hang_mutex_);
        closing_ = true;
    }
    hang_cv_.notify_all();
    if (owns_drive_root_) {
        std::error_code ignored;
        std::filesystem::remove_all(drive_root_, ignored);
    }
}

MachineState SandboxCore::machine() const {
    return *published();
}

json SandboxCore::journal() const {
    published();  // takes in a machine and journal another process saved
    std::lock_guard lock(mutex_);
    return journal_;
}

SandboxCore::FolderLock::FolderLock(const std::optional<std::filesystem::path>& lock_file) {
    if (!lock_file)
        return;
    // O_CLOEXEC matters because a flock belongs to the open file description: a child program that
    // inherited it would keep the lock held after this process closes its own descriptor.
    fd_ = ::open(lock_file->c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0) {
        // flock blocks until the other holder lets go; a signal can interrupt that wait, which is
        // then simply started again.
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

SandboxCore::FolderLock::~FolderLock() {
    if (fd_ >= 0)
        ::close(fd_);  // closing releases the lock
}

std::optional<SandboxCore::FileStamp> SandboxCore::stamp_of(
    const std::optional<std::filesystem::path>& file) {
    if (!file)
        return std::nullopt;
    // Two error codes are needed because a successful file_size call would clear an error left by
    // last_write_time.
    std::error_code time_error;
    std::error_code size_error;
    FileStamp stamp{std::filesystem::last_write_time(*file, time_error),
                    std::filesystem::file_size(*file, size_error)};
    if (time_error || size_error)
        return std::nullopt;
    return stamp;
}

std::shared_ptr<const MachineState> SandboxCore::published() const {
    if (state_file_) {
        const auto stamp = stamp_of(state_file_);
        bool stale = false;
        {
            std::lock_guard lock(mutex_);
            // A file that cannot be stamped does not count as stale, so the known machine stays in
            // use.
            stale = stamp && stamp != stamp_;
        }
        if (stale) {
            // Only tries the lock: while a change is under way, the reader gets the last known
            // machine instead of waiting for it.
            std::unique_lock changing(change_mutex_, std::try_to_lock);
            if (changing.owns_lock())
                take_in_saved_machine();
        }
    }
    std::lock_guard lock(mutex_);
    // The shared pointer keeps this snapshot alive and unchanged for its reader even after a
    // commit replaces machine_.
    return machine_;
}

void SandboxCore::take_in_saved_machine() const {
    // Needs change_mutex_ held by the caller. The stamp is taken before loading, so if the file is
    // replaced in between, the older stamp is stored and the next read loads again.
    const auto stamp = stamp_of(state_file_);
    {
        std::lock_guard lock(mutex_);
        if (!stamp || stamp == stamp_)
            return;
    }
    try {
        // Loading happens without mutex_, so other readers can go on meanwhile; the three members
        // are then swapped together.
        Profile saved = load_profile_file(*state_file_, true);
        auto machine = std::make_shared<const MachineState>(std::move(saved.machine));
        std::lock_guard lock(mutex_);
        machine_ = std::move(machine);
        journal_ = std::move(saved.journal);
        stamp_ = stamp;
    } catch (const std::exception&) {
        // Unreadable for a moment: keep the machine as this process last knew it.
    }
}

void SandboxCore::hang_until_closed() {
    std::unique_lock lock(hang_mutex_);
    // The predicate covers spurious wake-ups and returns at once if closing has already begun.
    hang_cv_.wait(lock, [this] { return closing_; });
}

namespace {

void append_to_journal(json& journal, json& added) {
    for (json& entry : added)
        journal.push_back(std::move(entry));
    // With 19,999 entries and 3 added, the size is 20,002 and the 2 oldest are erased.
    if (journal.size() > kJournalLimit) {
        journal.erase(journal.begin(),
                      journal.begin() + static_cast<long>(journal.size() - kJournalLimit));
    }
}

}  // namespace

// Runs with `change_mutex_` held, so only this thread writes the journal meanwhile and reading
// it here needs no other lock.
std::optional<platform::SysError> SandboxCore::commit(MachineState next, ChangeLog& log) {
    // Numbering continues from the last entry: after 41, two new entries get 42 and 43. Trimming
    // removes entries from the front only, so it does not restart the count.
    std::uint64_t seq = journal_.empty() ? 0 : journal_.back().value("seq", std::uint64_t{0});
    json added = json::array();
    for (json& entry : log.entries()) {
        json stamped = {{"seq", ++seq}, {"time", clock_.now()}};
        for (auto& [key, value] : entry.items())
            stamped[key] = std::move(value);
        added.push_back(std::move(stamped));
    }
    auto machine = std::make_shared<const MachineState>(std::move(next));
    if (!state_file_) {
        std::lock_guard lock(mutex_);
        machine_ = std::move(machine);
        append_to_journal(journal_, added);
        return std::nullopt;
    }
    // The state file gets the new journal with the machine before either takes effect here.
    json journal = journal_;
    // Works on a copy, so a failed save leaves machine, journal and stamp as they were.
    append_to_journal(journal, added);
    if (auto failure = save(*machine, journal))
        return failure;
    // Stamped after the save, so that published does not take this process's own write for someone
    // else's and reload it.
    const auto stamp = stamp_of(state_file_);
    std::lock_guard lock(mutex_);
    machine_ = std::move(machine);
    journal_ = std::move(journal);
    stamp_ = stamp;
    return std::nullopt;
}

std::optional<platform::SysError> SandboxCore::save(const MachineState& next,
                                                    const json& journal) const {
    if (!state_file_)
        return std::nullopt;
    // dump throws on strings that are not valid UTF-8, so text put into the machine or journal has
    // to be UTF-8.
    return write_file_atomically(*state_file_, machine_to_json(next, journal).dump(2),
                                 next.chinese());
}

}  // namespace pellucor::sandbox
