#include "core/journal/journaling_platform.h"

#include "core/shell/data_folder.h"
#include "core/text.h"

namespace pellucor::journal {

using platform::Hive;
using platform::RegAccess;
using platform::RegView;
using platform::Result;
using platform::Status;

void ChangeRecorder::add(Change change) {
    std::lock_guard lock(mutex_);
    changes_.push_back(std::move(change));
}

std::vector<Change> ChangeRecorder::changes() const {
    std::lock_guard lock(mutex_);
    return changes_;
}

bool path_inside(const std::string& path, const std::string& folder) {
    if (folder.empty())
        return false;
    std::string base = text::lower_ascii(folder);
    if (!base.ends_with('\\'))
        base += '\\';
    return text::lower_ascii(path).starts_with(base);
}

namespace {

bool succeeded(const Status& status) {
    return status.ok();
}

bool succeeded(const Result<platform::CommandOutput>& ran) {
    return ran.ok() && ran->exit_code == 0;
}

// Reads the target's state, does `change`, and when it worked reads the state it left and
// records the pair. A target whose prior state cannot be read is recorded as irreversible:
// an undo must never write a guess.
template <class Op>
auto journaled(platform::Platform& machine, ChangeRecorder& recorder, Change change, Op&& op) {
    const auto before = read_state(machine, change);
    auto result = op();
    if (!succeeded(result))
        return result;
    const auto after = before ? read_state(machine, change) : before;
    if (before && after && before->is_null() && after->is_null())
        return result;  // nothing there before or after: nothing changed
    if (before && after) {
        change.before = *before;
        change.after = *after;
        recorder.add(std::move(change));
    } else {
        recorder.add(unreadable_change(std::move(change)));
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

private:
    JournalingPlatform& owner_;
};

class JournaledKey final : public platform::RegKey {
public:
    JournaledKey(platform::Platform& machine, ChangeRecorder& recorder, std::string path,
                 bool wow64_32, std::unique_ptr<platform::RegKey> key)
        : machine_(machine),
          recorder_(recorder),
          path_(std::move(path)),
          wow64_32_(wow64_32),
          key_(std::move(key)) {}

    Result<platform::RegValue> query_value(const std::string& name) override {
        return key_->query_value(name);
    }
    Result<platform::NamedRegValue> enum_value(std::uint32_t index) override {
        return key_->enum_value(index);
    }
    Result<std::string> enum_subkey(std::uint32_t index) override {
        return key_->enum_subkey(index);
    }
    Status set_value(const std::string& name, const platform::RegValue& value) override {
        return journaled(machine_, recorder_, value_change(name),
                         [&] { return key_->set_value(name, value); });
    }
    Status delete_value(const std::string& name) override {
        return journaled(machine_, recorder_, value_change(name),
                         [&] { return key_->delete_value(name); });
    }
    Status delete_subkey(const std::string& name) override {
        Change change;
        change.kind = TargetKind::registry_key;
        change.target = path_ + "\\" + name;
        change.wow64_32 = wow64_32_;
        return journaled(machine_, recorder_, std::move(change),
                         [&] { return key_->delete_subkey(name); });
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
    std::unique_ptr<platform::RegKey> key_;
};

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
    for (std::size_t at = 0; at != std::string::npos;) {
        at = subkey.find('\\', at + 1);
        const std::string prefix = subkey.substr(0, at);
        if (prefix.empty())
            continue;
        auto existing = owner_.inner().registry().open_key(hive, prefix, RegAccess::read, view);
        if (!existing && existing.error().code == platform::win_error::file_not_found)
            missing.push_back(prefix);
    }
    auto key = owner_.inner().registry().create_key(hive, subkey, access, view);
    if (!key)
        return key.error();
    if (!missing.empty())
        owner_.recorder_.add(made_keys_change(hive, missing, view == RegView::wow64_32));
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
        switch (plan.effect) {
            case Effect::read_only:
            case Effect::transient:
                return run();
            case Effect::tracked:
                return journaled(machine, owner_.recorder_, std::move(plan.change), run);
            case Effect::irreversible:
                break;
        }
        auto ran = run();
        if (succeeded(ran))
            owner_.recorder_.add(std::move(plan.change));
        return ran;
    }

    Status spawn(const std::vector<std::string>& argv) override {
        CommandPlan plan = classify_command(argv);
        auto started = owner_.inner().commands().spawn(argv);
        if (started && (plan.effect == Effect::irreversible || plan.effect == Effect::tracked)) {
            plan.change.kind = TargetKind::command;
            plan.change.target = platform::join_command_line(argv);
            owner_.recorder_.add(std::move(plan.change));
        }
        return started;
    }

private:
    JournalingPlatform& owner_;
};

// ---- files ---------------------------------------------------------------------------------

class JournalingPlatform::Files final : public platform::Files {
public:
    explicit Files(JournalingPlatform& owner) : owner_(owner), files_(owner.inner().files()) {
        if (auto folder = core::data_folder(owner.inner()))
            own_folder_ = *folder;
    }

    Result<std::filesystem::path> native_path(const std::string& path) override {
        return files_.native_path(path);
    }
    platform::FileKind kind(const std::string& path) override { return files_.kind(path); }
    platform::FileKind resolved_kind(const std::string& path) override {
        return files_.resolved_kind(path);
    }
    Result<std::uint64_t> file_size(const std::string& path) override {
        return files_.file_size(path);
    }
    Result<std::vector<platform::FileEntry>> list_folder(const std::string& path) override {
        return files_.list_folder(path);
    }
    Result<std::string> read_file(const std::string& path) override {
        return files_.read_file(path);
    }
    Status write_file(const std::string& path, const std::string& bytes) override {
        const auto write = [&] { return files_.write_file(path, bytes); };
        if (path_inside(path, own_folder_))
            return write();
        return journaled(owner_.inner(), owner_.recorder_, file_change(path), write);
    }
    Status create_folders(const std::string& path) override { return files_.create_folders(path); }
    Status remove_file(const std::string& path) override {
        const auto remove = [&] { return files_.remove_file(path); };
        if (path_inside(path, own_folder_))
            return remove();
        return journaled(owner_.inner(), owner_.recorder_, file_change(path), remove);
    }
    Status remove_empty_folder(const std::string& path) override {
        return files_.remove_empty_folder(path);
    }
    Result<platform::TreeFigures> measure_tree(const std::string& path) override {
        return files_.measure_tree(path);
    }
    Status remove_link(const std::string& path) override { return files_.remove_link(path); }
    // A folder tree removed outside the program's own folder cannot be put back: it is
    // journaled as irreversible with what went.
    Result<platform::TreeFigures> remove_tree(const std::string& path) override {
        auto removed = files_.remove_tree(path);
        if (removed && !path_inside(path, own_folder_) && removed->files + removed->bytes > 0)
            owner_.recorder_.add(tree_removal_change(path, *removed));
        return removed;
    }

private:
    static Change file_change(const std::string& path) {
        Change change;
        change.kind = TargetKind::file;
        change.target = path;
        return change;
    }

    JournalingPlatform& owner_;
    platform::Files& files_;
    std::string own_folder_;
};

// ---- the platform --------------------------------------------------------------------------

JournalingPlatform::JournalingPlatform(platform::Platform& inner, ChangeRecorder& recorder)
    : ForwardingPlatform(inner),
      recorder_(recorder),
      registry_(std::make_unique<Registry>(*this)),
      commands_(std::make_unique<Commands>(*this)),
      files_(std::make_unique<Files>(*this)) {}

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
