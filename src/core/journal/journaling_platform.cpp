/*
 * Wraps another platform so that changes made through its registry, commands and files are entered
 * in a ChangeRecorder as they happen. An entry is written with intend() before the operation runs,
 * then settle() replaces it with the outcome or drop() empties it. journaled() does this for
 * targets whose state can be read before and after, ahead() for changes that need no reading.
 * States are read and operations run on the inner platform, so reading makes no entries. If the
 * entry cannot be written ahead, the operation is not run and that error is returned.
 */
#include "core/journal/journaling_platform.h"

#include "core/journal/text_lines.h"
#include "core/paths.h"
#include "core/shell/data_folder.h"
#include "core/text.h"

namespace pellucor::journal {

using platform::Hive;
using platform::RegAccess;
using platform::RegView;
using platform::Result;
using platform::Status;

// Returns the entry's index, which settle() and drop() need later. The sink hears of the change
// first: when it refuses, nothing is added to entries_ and the next call gets the same index. The
// lock is not held while the operation runs, so other threads may add entries before this one is
// settled.
Result<std::size_t> ChangeRecorder::intend(Change change) {
    std::lock_guard lock(mutex_);
    const std::size_t entry = entries_.size();
    if (sink_) {
        if (auto written = sink_->intended(entry, change); !written)
            return written.error();
    }
    entries_.emplace_back(std::move(change));
    return entry;
}

// The sink is told before the move on the last line empties `change`. The index must come from
// intend(); at() throws for one past the end.
void ChangeRecorder::settle(std::size_t entry, Change change) {
    std::lock_guard lock(mutex_);
    if (sink_)
        sink_->settled(entry, change);
    entries_.at(entry) = std::move(change);
}

// Empties the slot instead of erasing it, since erasing would shift the indices other callers
// still hold. With entries 0, 1 and 2, dropping 1 leaves 2 where it was.
void ChangeRecorder::drop(std::size_t entry) {
    std::lock_guard lock(mutex_);
    if (sink_)
        sink_->dropped(entry);
    entries_.at(entry).reset();
}

// Copies the entries in the order they were intended. One that is neither settled nor dropped yet
// is included as it was written ahead.
std::vector<Change> ChangeRecorder::changes() const {
    std::lock_guard lock(mutex_);
    std::vector<Change> changes;
    for (const std::optional<Change>& entry : entries_) {
        if (entry)
            changes.push_back(*entry);
    }
    return changes;
}

namespace {

bool succeeded(const Status& status) {
    return status.ok();
}

// A command that ran but exited with a code other than 0 counts as failed, so its entry is
// dropped. This plain overload is preferred to the template below, which looks only at whether
// there is a result.
bool succeeded(const Result<platform::CommandOutput>& ran) {
    return ran.ok() && ran->exit_code == 0;
}

template <class T>
bool succeeded(const Result<T>& result) {
    return result.ok();
}

// Writes a change that needs no reading ahead into the journal, does it, and keeps it when it
// worked.
template <class Op>
auto ahead(ChangeRecorder& recorder, Change change, Op&& op) -> decltype(op()) {
    const auto entry = recorder.intend(change);
    if (!entry)
        return entry.error();
    auto result = op();
    if (succeeded(result))
        recorder.settle(*entry, std::move(change));
    else
        recorder.drop(*entry);
    return result;
}

// Reads the target's state, writes the change ahead into the journal, does it, and when it
// worked reads the state it left and settles the entry with the pair. A target whose prior
// state cannot be read is recorded as irreversible: an undo must never write a guess.
template <class Op>
auto journaled(platform::Platform& machine, ChangeRecorder& recorder, Change change, Op&& op)
    -> decltype(op()) {
    // Must come before op(), which may replace the old state. `change` itself stays without states
    // until the end, because it also tells the second read which target to look at.
    const auto before = read_state(machine, change);
    Change intent = before ? change : unreadable_change(change);
    if (before)
        intent.before = *before;
    const auto written = recorder.intend(intent);
    if (!written)
        return written.error();
    const std::size_t entry = *written;
    auto result = op();
    if (!succeeded(result)) {
        recorder.drop(entry);
        return result;
    }
    // After an unreadable first state the second read is skipped, since there is no pair to make.
    // When only the second read fails, the entry also ends as unreadable_change(), although it was
    // written ahead with a before state.
    const auto after = before ? read_state(machine, change) : before;
    if (before && after && same_state(change.kind, *before, *after)) {
        // The target holds what it held (absent both times, or a value written again): no
        // change, so applying the same settings twice leaves nothing in the journal.
        recorder.drop(entry);
    } else if (before && after) {
        change.before = *before;
        change.after = *after;
        recorder.settle(entry, in_line_form(std::move(change)));
    } else {
        recorder.settle(entry, unreadable_change(std::move(change)));
    }
    return result;
}

}  // namespace

// ---- registry ------------------------------------------------------------------------------

class JournalingPlatform::Registry final : public platform::Registry {
public:
    explicit Registry(JournalingPlatform& owner) : owner_(owner) {}

    Result<std::unique_ptr<platform::RegKey>> open_key(Hive hive, const std::string& subkey,
                                                       RegAccess access, RegView view) override;
    Result<std::unique_ptr<platform::RegKey>> create_key(Hive hive, const std::string& subkey,
                                                         RegAccess access, RegView view) override;
    // Loading a user's hive changes no setting: the changes made in it are journaled.
    Status load_hive(const std::string& mount_name, const std::string& file) override {
        return owner_.inner().registry().load_hive(mount_name, file);
    }
    Status unload_hive(const std::string& mount_name) override {
        return owner_.inner().registry().unload_hive(mount_name);
    }

private:
    JournalingPlatform& owner_;
};

// Sends writes and deletions through journaled() under the key's full path. It keeps references to
// the inner platform and the recorder, so both must outlive it.
class JournaledKey final : public ForwardingRegKey {
public:
    JournaledKey(platform::Platform& machine, ChangeRecorder& recorder, std::string path,
                 bool wow64_32, std::unique_ptr<platform::RegKey> key)
        : ForwardingRegKey(std::move(key)),
          machine_(machine),
          recorder_(recorder),
          path_(std::move(path)),
          wow64_32_(wow64_32) {}

    Status set_value(const std::string& name, const platform::RegValue& value) override {
        return journaled(machine_, recorder_, value_change(name),
                         [&] { return ForwardingRegKey::set_value(name, value); });
    }
    Status delete_value(const std::string& name) override {
        return journaled(machine_, recorder_, value_change(name),
                         [&] { return ForwardingRegKey::delete_value(name); });
    }
    // A subkey is a target of its own, so its name becomes part of the path; for a value,
    // value_change() keeps the name in a separate field.
    Status delete_subkey(const std::string& name) override {
        Change change;
        change.kind = TargetKind::registry_key;
        change.target = path_ + "\\" + name;
        change.wow64_32 = wow64_32_;
        return journaled(machine_, recorder_, std::move(change),
                         [&] { return ForwardingRegKey::delete_subkey(name); });
    }

private:
    Change value_change(const std::string& name) const {
        Change change;
        change.kind = TargetKind::registry_value;
        change.target = path_;
        change.name = name;
        change.wow64_32 = wow64_32_;
        return change;
    }

    platform::Platform& machine_;
    ChangeRecorder& recorder_;
    std::string path_;
    bool wow64_32_;
};

// Opening makes no entry, but even a key opened for reading comes back wrapped, so later writes
// through any key go by way of the journal.
Result<std::unique_ptr<platform::RegKey>> JournalingPlatform::Registry::open_key(
    Hive hive, const std::string& subkey, RegAccess access, RegView view) {
    auto key = owner_.inner().registry().open_key(hive, subkey, access, view);
    if (!key)
        return key.error();
    return std::unique_ptr<platform::RegKey>(
        std::make_unique<JournaledKey>(owner_.inner(), owner_.recorder_, key_path(hive, subkey),
                                       view == RegView::wow64_32, std::move(*key)));
}

Result<std::unique_ptr<platform::RegKey>> JournalingPlatform::Registry::create_key(
    Hive hive, const std::string& subkey, RegAccess access, RegView view) {
    // The keys this call brings into being, outermost first: one change for the topmost, and
    // an undo removes the innermost first.
    std::vector<std::string> missing;
    // Walks the prefixes from the outside in, before the key is created, or nothing would be
    // missing. For `Software\A\B` the separator is found at 8, then 10, then not at all, which
    // gives `Software`, `Software\A` and the whole path. An empty subkey gives one empty prefix,
    // which is skipped.
    for (std::size_t at = 0; at != std::string::npos;) {
        at = subkey.find('\\', at + 1);
        const std::string prefix = subkey.substr(0, at);
        if (prefix.empty())
            continue;
        auto existing = owner_.inner().registry().open_key(hive, prefix, RegAccess::read, view);
        // Another error, such as access denied, does not prove the key absent, and listing it
        // would record a key as made here that may have existed before.
        if (!existing && existing.error().code == platform::win_error::file_not_found)
            missing.push_back(prefix);
    }
    const auto create = [&] {
        return owner_.inner().registry().create_key(hive, subkey, access, view);
    };
    // With nothing missing no entry is made. Otherwise ahead() is enough, because the state before
    // is already known: the listed keys were absent.
    auto key = missing.empty()
                   ? create()
                   : ahead(owner_.recorder_,
                           made_keys_change(hive, missing, view == RegView::wow64_32), create);
    if (!key)
        return key.error();
    return std::unique_ptr<platform::RegKey>(
        std::make_unique<JournaledKey>(owner_.inner(), owner_.recorder_, key_path(hive, subkey),
                                       view == RegView::wow64_32, std::move(*key)));
}

// ---- commands ------------------------------------------------------------------------------

class JournalingPlatform::Commands final : public platform::Commands {
public:
    explicit Commands(JournalingPlatform& owner) : owner_(owner) {}

    Result<platform::CommandOutput> run(const std::vector<std::string>& argv,
                                        const platform::RunOptions& options) override {
        platform::Platform& machine = owner_.inner();
        CommandPlan plan = classify_command(argv);
        const auto run = [&] { return machine.commands().run(argv, options); };
        // Queries and transient commands run without an entry, tracked ones have their target read
        // before and after by journaled(), and irreversible ones leave the switch for ahead(),
        // which reads no state.
        switch (plan.effect) {
            case Effect::read_only:
            case Effect::transient:
                return run();
            case Effect::tracked:
                return journaled(machine, owner_.recorder_, std::move(plan.change), run);
            case Effect::irreversible:
                break;
        }
        return ahead(owner_.recorder_, std::move(plan.change), run);
    }

    Status spawn(const std::vector<std::string>& argv) override {
        CommandPlan plan = classify_command(argv);
        const auto start = [&] { return owner_.inner().commands().spawn(argv); };
        // A started program may not have made its change yet when spawn() returns, so a state read
        // then would prove nothing. A tracked command is therefore entered by its command line,
        // like an irreversible one.
        if (plan.effect != Effect::irreversible && plan.effect != Effect::tracked)
            return start();
        // For a tracked command these two fields named the target it changes, so both are replaced
        // before the entry is written.
        plan.change.kind = TargetKind::command;
        plan.change.target = platform::join_command_line(argv);
        return ahead(owner_.recorder_, std::move(plan.change), start);
    }

private:
    JournalingPlatform& owner_;
};

// ---- files ---------------------------------------------------------------------------------

class JournalingPlatform::Files final : public ForwardingFiles {
public:
    // Runs while the owner is still being constructed, so inner() must already work by then. The
    // program's folder is looked up this once; if that fails, own_folder_ stays empty.
    explicit Files(JournalingPlatform& owner)
        : ForwardingFiles(owner.inner().files()), owner_(owner) {
        if (auto folder = core::data_folder(owner.inner()))
            own_folder_ = *folder;
    }

    Status write_file(const std::string& path, const std::string& bytes) override {
        return watched(path, [&] { return files_.write_file(path, bytes); });
    }
    Status rewrite_file(const std::string& path, const std::string& bytes) override {
        return watched(path, [&] { return files_.rewrite_file(path, bytes); });
    }
    Status create_new_file(const std::string& path, const std::string& bytes) override {
        return watched(path, [&] { return files_.create_new_file(path, bytes); });
    }
    Status append_file(const std::string& path, const std::string& bytes) override {
        return watched(path, [&] { return files_.append_file(path, bytes); });
    }
    Status remove_file(const std::string& path) override {
        return watched(path, [&] { return files_.remove_file(path); });
    }
    // A folder tree removed outside the program's own folder cannot be put back: it is
    // journaled as irreversible with what went.
    Result<platform::TreeFigures> remove_tree(const std::string& path) override {
        if (core::path_within(path, own_folder_))
            return files_.remove_tree(path);
        // Written ahead without figures: a run cut short still shows the folder it was removing.
        const auto entry =
            owner_.recorder_.intend(tree_removal_change(path, platform::TreeFigures{}));
        if (!entry)
            return entry.error();
        auto removed = files_.remove_tree(path);
        // An error, or figures of 0 files and 0 bytes, drops the entry. Three empty files give 3 +
        // 0, which settles it with the real figures in place of the zeros written ahead.
        if (removed && removed->files + removed->bytes > 0)
            owner_.recorder_.settle(*entry, tree_removal_change(path, *removed));
        else
            owner_.recorder_.drop(*entry);
        return removed;
    }

private:
    // A file outside the program's own folder is journaled; the program's own files (its
    // histories, this journal) are no change to the machine.
    template <class Op>
    Status watched(const std::string& path, Op&& op) {
        if (core::path_within(path, own_folder_))
            return op();
        return journaled(owner_.inner(), owner_.recorder_, file_change(path), op);
    }

    static Change file_change(const std::string& path) {
        Change change;
        change.kind = TargetKind::file;
        change.target = path;
        return change;
    }

    JournalingPlatform& owner_;
    std::string own_folder_;
};

// ---- the platform --------------------------------------------------------------------------

JournalingPlatform::JournalingPlatform(platform::Platform& inner, ChangeRecorder& recorder)
    : ForwardingPlatform(inner),
      recorder_(recorder),
      registry_(std::make_unique<Registry>(*this)),
      commands_(std::make_unique<Commands>(*this)),
      files_(std::make_unique<Files>(*this)) {}

// Defined here because destroying the unique_ptr members needs Registry, Commands and Files to be
// complete types, and their definitions are in this file.
JournalingPlatform::~JournalingPlatform() = default;

platform::Registry& JournalingPlatform::registry() {
    return *registry_;
}

platform::Commands& JournalingPlatform::commands() {
    return *commands_;
}

platform::Files& JournalingPlatform::files() {
    return *files_;
}

}  // namespace pellucor::journal
