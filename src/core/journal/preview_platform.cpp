#include "core/journal/preview_platform.h"

#include "core/journal/text_lines.h"
#include "core/paths.h"
#include "core/shell/data_folder.h"
#include "core/text.h"

namespace pellucor::journal {

using platform::Hive;
using platform::RegAccess;
using platform::RegValue;
using platform::RegView;
using platform::Result;
using platform::Status;

namespace {

constexpr int kMissing = platform::win_error::file_not_found;

platform::SysError missing_error() {
    return {kMissing, "系统找不到指定的文件。"};
}

std::string overlay_name(Hive hive, const std::string& subkey, RegView view) {
    return (view == RegView::wow64_32 ? "32|" : "64|") + text::lower_ascii(key_path(hive, subkey));
}

}  // namespace

json plan_to_json(const Plan& plan) {
    json changes = json::array();
    for (const Change& change : plan.changes) {
        json item = change_to_json(change);
        item["title"] = change_title(change);
        if (change.reversible()) {
            item["current"] = state_text(change.kind, change.before);
            item["planned"] = state_text(change.kind, change.after);
        }
        add_line_edits(item, change);
        changes.push_back(std::move(item));
    }
    return {{"changes", changes}, {"commands", plan.commands}};
}

// ---- registry ------------------------------------------------------------------------------

class PreviewPlatform::Key final : public platform::RegKey {
public:
    Key(PreviewPlatform& owner, Hive hive, std::string subkey, RegView view,
        std::unique_ptr<platform::RegKey> inner)
        : owner_(owner),
          hive_(hive),
          subkey_(std::move(subkey)),
          view_(view),
          inner_(std::move(inner)) {}

    Result<RegValue> query_value(const std::string& name) override {
        std::lock_guard lock(owner_.mutex_);
        if (KeyOverlay* overlay = owner_.find_overlay(hive_, subkey_, view_)) {
            const auto kept = overlay->values.find(text::lower_ascii(name));
            if (kept != overlay->values.end()) {
                if (!kept->second)
                    return missing_error();
                return *kept->second;
            }
            if (overlay->exists == false)
                return missing_error();
        }
        if (!inner_)
            return missing_error();
        return inner_->query_value(name);
    }
    // Enumeration shows the machine's own entries: a preview has no caller that lists what it
    // has just written.
    Result<platform::NamedRegValue> enum_value(std::uint32_t index) override {
        if (!inner_)
            return platform::SysError{platform::win_error::no_more_items, "没有可用的数据了。"};
        return inner_->enum_value(index);
    }
    Result<std::string> enum_subkey(std::uint32_t index) override {
        if (!inner_)
            return platform::SysError{platform::win_error::no_more_items, "没有可用的数据了。"};
        return inner_->enum_subkey(index);
    }

    Status set_value(const std::string& name, const RegValue& value) override {
        if (auto refused = refuse_without_rights())
            return *refused;
        std::lock_guard lock(owner_.mutex_);
        Change change = value_change(name);
        change.before = current(name);
        change.after = reg_state(value);
        owner_.overlay_of(hive_, subkey_, view_).values[text::lower_ascii(name)] = value;
        owner_.keep(std::move(change));
        return platform::ok_status();
    }

    Status delete_value(const std::string& name) override {
        if (auto refused = refuse_without_rights())
            return *refused;
        std::lock_guard lock(owner_.mutex_);
        Change change = value_change(name);
        change.before = current(name);
        if (change.before.is_null())
            return missing_error();
        change.after = nullptr;
        owner_.overlay_of(hive_, subkey_, view_).values[text::lower_ascii(name)] = std::nullopt;
        owner_.keep(std::move(change));
        return platform::ok_status();
    }

    Status delete_subkey(const std::string& name) override {
        if (auto refused = refuse_without_rights())
            return *refused;
        std::lock_guard lock(owner_.mutex_);
        const std::string child = subkey_.empty() ? name : subkey_ + "\\" + name;
        auto opened = owner_.registry().open_key(hive_, child, RegAccess::read, view_);
        if (!opened)
            return opened.error();
        Change change;
        change.kind = TargetKind::registry_key;
        change.target = key_path(hive_, child);
        change.wow64_32 = view_ == RegView::wow64_32;
        change.before = json{{"values", json::object()}};
        change.after = nullptr;
        KeyOverlay& overlay = owner_.overlay_of(hive_, child, view_);
        overlay.exists = false;
        overlay.values.clear();
        owner_.keep(std::move(change));
        return platform::ok_status();
    }

private:
    Change value_change(const std::string& name) const {
        Change change;
        change.kind = TargetKind::registry_value;
        change.target = key_path(hive_, subkey_);
        change.name = name;
        change.wow64_32 = view_ == RegView::wow64_32;
        return change;
    }

    json current(const std::string& name) {
        auto value = query_value(name);
        return value ? reg_state(*value) : json(nullptr);
    }

    // The machine's rule the overlay must keep: only an administrator writes the machine hive.
    std::optional<platform::SysError> refuse_without_rights() {
        if (hive_ == Hive::local_machine && !owner_.inner().shell().is_admin())
            return platform::SysError{platform::win_error::access_denied, "拒绝访问。"};
        return std::nullopt;
    }

    PreviewPlatform& owner_;
    Hive hive_;
    std::string subkey_;
    RegView view_;
    std::unique_ptr<platform::RegKey> inner_;
};

class PreviewPlatform::Registry final : public platform::Registry {
public:
    explicit Registry(PreviewPlatform& owner) : owner_(owner) {}

    Result<std::unique_ptr<platform::RegKey>> open_key(Hive hive, const std::string& subkey,
                                                       RegAccess access, RegView view) override {
        std::lock_guard lock(owner_.mutex_);
        if (KeyOverlay* overlay = owner_.find_overlay(hive, subkey, view);
            overlay && overlay->exists) {
            if (!*overlay->exists)
                return missing_error();
            return make_key(hive, subkey, view, nullptr);
        }
        auto key = owner_.inner().registry().open_key(hive, subkey, access, view);
        if (!key)
            return key.error();
        return make_key(hive, subkey, view, std::move(*key));
    }

    Result<std::unique_ptr<platform::RegKey>> create_key(Hive hive, const std::string& subkey,
                                                         RegAccess access, RegView view) override {
        std::lock_guard lock(owner_.mutex_);
        auto existing = open_key(hive, subkey, access, view);
        if (existing || existing.error().code != kMissing)
            return existing;
        if (hive == Hive::local_machine && !owner_.inner().shell().is_admin())
            return platform::SysError{platform::win_error::access_denied, "拒绝访问。"};
        std::vector<std::string> made;
        for (std::size_t at = 0; at != std::string::npos;) {
            at = subkey.find('\\', at + 1);
            const std::string prefix = subkey.substr(0, at);
            if (prefix.empty() || open_key(hive, prefix, RegAccess::read, view))
                continue;
            owner_.overlay_of(hive, prefix, view).exists = true;
            made.push_back(prefix);
        }
        if (!made.empty())
            owner_.keep(made_keys_change(hive, made, view == RegView::wow64_32));
        return make_key(hive, subkey, view, nullptr);
    }

    // A user's hive is loaded for real, so that the preview can read what it would change
    // there; the load is undone with the unload that follows it.
    Status load_hive(const std::string& mount_name, const std::string& file) override {
        return owner_.inner().registry().load_hive(mount_name, file);
    }
    Status unload_hive(const std::string& mount_name) override {
        return owner_.inner().registry().unload_hive(mount_name);
    }

private:
    Result<std::unique_ptr<platform::RegKey>> make_key(Hive hive, const std::string& subkey,
                                                       RegView view,
                                                       std::unique_ptr<platform::RegKey> inner) {
        return std::unique_ptr<platform::RegKey>(
            std::make_unique<Key>(owner_, hive, subkey, view, std::move(inner)));
    }

    PreviewPlatform& owner_;
};

// ---- commands ------------------------------------------------------------------------------

class PreviewPlatform::Commands final : public platform::Commands {
public:
    explicit Commands(PreviewPlatform& owner) : owner_(owner) {}

    Result<platform::CommandOutput> run(const std::vector<std::string>& argv,
                                        const platform::RunOptions& options) override {
        CommandPlan plan = classify_command(argv);
        if (plan.effect == Effect::read_only)
            return owner_.inner().commands().run(argv, options);
        const std::string line = platform::join_command_line(argv);
        std::lock_guard lock(owner_.mutex_);
        if (plan.effect == Effect::tracked)
            return answer_tracked(line, std::move(plan));
        if (plan.effect == Effect::irreversible) {
            note_made_scheme(argv);
            owner_.keep_command(line, std::move(plan.change));
        } else {
            owner_.plan_.commands.push_back(line);
        }
        return platform::CommandOutput{0, {}, {}};
    }

    Status spawn(const std::vector<std::string>& argv) override {
        if (classify_command(argv).effect == Effect::read_only)
            return owner_.inner().commands().spawn(argv);
        std::lock_guard lock(owner_.mutex_);
        owner_.plan_.commands.push_back(platform::join_command_line(argv));
        return platform::ok_status();
    }

private:
    // Answers as the real tool would: what it refuses changes nothing and is not planned.
    platform::CommandOutput answer_tracked(const std::string& line, CommandPlan plan) {
        platform::Platform& machine = owner_.inner();
        bool allowed = !needs_admin(plan) || machine.shell().is_admin();
        const std::optional<json> before = state_before(plan.change);
        const bool service = plan.change.kind == TargetKind::service ||
                             plan.change.kind == TargetKind::service_running;
        if (allowed && service && before && !before->is_null())
            allowed = service_changeable(machine, plan.change.target);
        ToolAnswer answer = tool_answer(plan, before, allowed);
        if (!answer.changes)
            return answer.output;
        owner_.targets_[plan.change.identity()] = plan.planned;
        if (!before) {
            owner_.keep_command(line, unreadable_change(std::move(plan.change)));
            return answer.output;
        }
        plan.change.before = *before;
        plan.change.after = plan.planned;
        owner_.keep_command(line, std::move(plan.change));
        return answer.output;
    }

    // The target's state as the preview has it so far; nullopt when it cannot be read.
    std::optional<json> state_before(const Change& change) {
        const auto kept = owner_.targets_.find(change.identity());
        if (kept != owner_.targets_.end())
            return kept->second;
        Change read = change;
        if (change.kind == TargetKind::power_setting) {
            // A scheme this preview made starts as a copy of its source; one imported from a
            // file cannot be read before it exists.
            const std::string scheme = change.target.substr(0, change.target.find('\\'));
            if (const auto made = owner_.made_schemes_.find(scheme);
                made != owner_.made_schemes_.end()) {
                if (made->second.empty())
                    return std::nullopt;
                read.target = made->second + change.target.substr(scheme.size());
            }
        }
        auto state = read_state(owner_.inner(), read);
        if (!state)
            return std::nullopt;
        return *state;
    }

    // powercfg /duplicatescheme SOURCE NEW and /import FILE NEW bring a scheme into being.
    void note_made_scheme(const std::vector<std::string>& argv) {
        if (argv.size() < 3 || text::lower_ascii(argv[0]).find("powercfg") == std::string::npos)
            return;
        const std::string verb = text::lower_ascii(argv[1]);
        if ((verb == "/duplicatescheme" || verb == "-duplicatescheme") && argv.size() == 4)
            owner_.made_schemes_[text::lower_ascii(argv[3])] = text::lower_ascii(argv[2]);
        if ((verb == "/import" || verb == "-import") && argv.size() == 4)
            owner_.made_schemes_[text::lower_ascii(argv[3])] = "";
    }

    PreviewPlatform& owner_;
};

// ---- files ---------------------------------------------------------------------------------

class PreviewPlatform::Files final : public ForwardingFiles {
public:
    explicit Files(PreviewPlatform& owner)
        : ForwardingFiles(owner.inner().files()), owner_(owner) {}

    platform::FileKind kind(const std::string& path) override {
        const auto kept = kept_kind(path);
        return kept ? *kept : files_.kind(path);
    }
    platform::FileKind resolved_kind(const std::string& path) override {
        const auto kept = kept_kind(path);
        return kept ? *kept : files_.resolved_kind(path);
    }
    Result<std::uint64_t> file_size(const std::string& path) override {
        std::lock_guard lock(owner_.mutex_);
        if (const auto kept = owner_.files_overlay_.find(text::lower_ascii(path));
            kept != owner_.files_overlay_.end()) {
            if (!kept->second)
                return missing_error();
            return static_cast<std::uint64_t>(kept->second->size());
        }
        return files_.file_size(path);
    }
    Result<std::string> read_file(const std::string& path) override {
        std::lock_guard lock(owner_.mutex_);
        if (const auto kept = owner_.files_overlay_.find(text::lower_ascii(path));
            kept != owner_.files_overlay_.end()) {
            if (!kept->second)
                return missing_error();
            return *kept->second;
        }
        return files_.read_file(path);
    }
    Status write_file(const std::string& path, const std::string& bytes) override {
        return keep_file(path, bytes);
    }
    Status rewrite_file(const std::string& path, const std::string& bytes) override {
        return keep_file(path, bytes);
    }
    Status create_new_file(const std::string& path, const std::string& bytes) override {
        if (kind(path) != platform::FileKind::missing)
            return platform::SysError{platform::win_error::file_exists, "文件存在。"};
        return keep_file(path, bytes);
    }
    Status append_file(const std::string& path, const std::string& bytes) override {
        auto current = read_file(path);
        if (!current)
            return current.error();
        return keep_file(path, *current + bytes);
    }
    Status create_folders(const std::string&) override { return platform::ok_status(); }
    Status remove_file(const std::string& path) override {
        if (kind(path) == platform::FileKind::missing)
            return missing_error();
        return keep_file(path, std::nullopt);
    }
    Status remove_empty_folder(const std::string& path) override {
        return keep_removal("删除空文件夹 " + path);
    }
    Status remove_link(const std::string& path) override {
        return keep_removal("删除链接 " + path);
    }
    Result<platform::TreeFigures> remove_tree(const std::string& path) override {
        auto figures = files_.measure_tree(path);
        if (!figures)
            return figures.error();
        std::lock_guard lock(owner_.mutex_);
        owner_.files_overlay_[text::lower_ascii(path)] = std::nullopt;
        if (core::path_within(path, owner_.own_folder_) || figures->files + figures->bytes == 0) {
            owner_.plan_.commands.push_back("删除文件夹 " + path);
        } else {
            owner_.keep_command("删除文件夹 " + path, tree_removal_change(path, *figures));
        }
        return figures;
    }

private:
    Status keep_file(const std::string& path, std::optional<std::string> bytes) {
        std::lock_guard lock(owner_.mutex_);
        Change change;
        change.kind = TargetKind::file;
        change.target = path;
        auto current = read_file(path);
        change.before = current ? file_state(*current) : json(nullptr);
        change.after = bytes ? file_state(*bytes) : json(nullptr);
        owner_.files_overlay_[text::lower_ascii(path)] = std::move(bytes);
        // The program's own files (histories, this journal) are no change to the machine.
        if (!core::path_within(path, owner_.own_folder_))
            owner_.keep(in_line_form(std::move(change)));
        return platform::ok_status();
    }

    Status keep_removal(const std::string& what) {
        std::lock_guard lock(owner_.mutex_);
        owner_.plan_.commands.push_back(what);
        return platform::ok_status();
    }

    // What the preview's own writes made of a file, when it wrote or removed one there.
    std::optional<platform::FileKind> kept_kind(const std::string& path) {
        std::lock_guard lock(owner_.mutex_);
        const auto kept = owner_.files_overlay_.find(text::lower_ascii(path));
        if (kept == owner_.files_overlay_.end())
            return std::nullopt;
        return kept->second ? platform::FileKind::file : platform::FileKind::missing;
    }

    PreviewPlatform& owner_;
};

// ---- shell and processes: nothing starts, nothing ends ---------------------------------------

class PreviewPlatform::Shell final : public platform::Shell {
public:
    explicit Shell(PreviewPlatform& owner) : owner_(owner), shell_(owner.inner().shell()) {}

    bool is_admin() override { return shell_.is_admin(); }
    bool request_elevated_restart(const std::string&) override { return false; }
    Status open(const std::string& target) override { return keep("打开 " + target); }
    Status start_detached(const std::vector<std::string>& argv, const std::string&,
                          std::uint32_t) override {
        return keep(platform::join_command_line(argv));
    }
    Result<platform::RecycleBinInfo> recycle_bin() override { return shell_.recycle_bin(); }
    Status empty_recycle_bin() override { return keep("清空回收站"); }

private:
    Status keep(const std::string& what) {
        std::lock_guard lock(owner_.mutex_);
        owner_.plan_.commands.push_back(what);
        return platform::ok_status();
    }

    PreviewPlatform& owner_;
    platform::Shell& shell_;
};

class PreviewPlatform::Processes final : public platform::Processes {
public:
    explicit Processes(PreviewPlatform& owner)
        : owner_(owner), processes_(owner.inner().processes()) {}

    Result<std::vector<platform::ProcessEntry>> list() override { return processes_.list(); }
    Status trim_working_set(std::uint32_t) override { return platform::ok_status(); }
    Status terminate(std::uint32_t pid, std::chrono::milliseconds) override {
        std::lock_guard lock(owner_.mutex_);
        owner_.plan_.commands.push_back("结束进程 " + std::to_string(pid));
        return platform::ok_status();
    }

private:
    PreviewPlatform& owner_;
    platform::Processes& processes_;
};

// ---- the platform --------------------------------------------------------------------------

PreviewPlatform::PreviewPlatform(platform::Platform& inner)
    : ForwardingPlatform(inner),
      registry_(std::make_unique<Registry>(*this)),
      commands_(std::make_unique<Commands>(*this)),
      files_(std::make_unique<Files>(*this)),
      shell_(std::make_unique<Shell>(*this)),
      processes_(std::make_unique<Processes>(*this)) {
    if (auto folder = core::data_folder(inner))
        own_folder_ = *folder;
}

PreviewPlatform::~PreviewPlatform() = default;

platform::Registry& PreviewPlatform::registry() {
    return *registry_;
}
platform::Commands& PreviewPlatform::commands() {
    return *commands_;
}
platform::Files& PreviewPlatform::files() {
    return *files_;
}
platform::Shell& PreviewPlatform::shell() {
    return *shell_;
}
platform::Processes& PreviewPlatform::processes() {
    return *processes_;
}

Plan PreviewPlatform::plan() const {
    std::lock_guard lock(mutex_);
    return plan_;
}

PreviewPlatform::KeyOverlay& PreviewPlatform::overlay_of(Hive hive, const std::string& subkey,
                                                         RegView view) {
    return keys_[overlay_name(hive, subkey, view)];
}

PreviewPlatform::KeyOverlay* PreviewPlatform::find_overlay(Hive hive, const std::string& subkey,
                                                           RegView view) {
    const auto found = keys_.find(overlay_name(hive, subkey, view));
    return found == keys_.end() ? nullptr : &found->second;
}

void PreviewPlatform::keep(Change change) {
    // A write that leaves its target as it is plans no change, as the journal records none.
    if (change.reversible() && same_state(change.kind, change.before, change.after))
        return;
    plan_.changes.push_back(std::move(change));
}

void PreviewPlatform::keep_command(const std::string& line, Change change) {
    plan_.commands.push_back(line);
    keep(std::move(change));
}

}  // namespace pellucor::journal
