// The platform decorators of the change journal. A JournalingPlatform lets every call through
// and, around each change (a registry write or delete, a file written outside the program's own
// data folder, a state-changing command), reads the prior state, does the change and reads the
// state it left; the pair goes to a ChangeRecorder. The optimization run, the latency batches
// and the settings catalogues are handed one instead of the bare platform.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/journal/change_targets.h"
#include "platform/platform.h"

namespace pellucor::journal {

// Where a recorder writes each change ahead of making it (the run's file in the journal): the
// change with its target's state before, then how it ended. Called in the order of the calls.
// A change whose intent could not be written is not made.
class ChangeSink {
public:
    virtual ~ChangeSink() = default;
    virtual platform::Status intended(std::size_t entry, const Change& change) = 0;
    virtual void settled(std::size_t entry, const Change& change) = 0;
    virtual void dropped(std::size_t entry) = 0;  // it failed or changed nothing
};

// The changes of one run, in the order they happened. Thread-safe.
class ChangeRecorder {
public:
    ChangeRecorder() = default;
    explicit ChangeRecorder(ChangeSink& sink) : sink_(&sink) {}

    // A change about to be made, its state before read; the entry to settle it with, or why it
    // could not be written ahead (the change must then not be made).
    platform::Result<std::size_t> intend(Change change);
    // The change as made, its state after read.
    void settle(std::size_t entry, Change change);
    void drop(std::size_t entry);
    // The changes intended and not dropped, in order.
    std::vector<Change> changes() const;

private:
    mutable std::mutex mutex_;
    ChangeSink* sink_ = nullptr;
    std::vector<std::optional<Change>> entries_;
};

// Hands every facility on to `inner`; a decorator overrides the ones it watches.
class ForwardingPlatform : public platform::Platform {
public:
    explicit ForwardingPlatform(platform::Platform& inner) : inner_(inner) {}

    platform::Registry& registry() override { return inner_.registry(); }
    platform::Commands& commands() override { return inner_.commands(); }
    platform::Shell& shell() override { return inner_.shell(); }
    platform::Processes& processes() override { return inner_.processes(); }
    platform::Metrics& metrics() override { return inner_.metrics(); }
    platform::Probe& probe() override { return inner_.probe(); }
    platform::Http& http() override { return inner_.http(); }
    platform::Environment& environment() override { return inner_.environment(); }
    platform::Files& files() override { return inner_.files(); }
    platform::Clock& clock() override { return inner_.clock(); }

protected:
    platform::Platform& inner() { return inner_; }

private:
    platform::Platform& inner_;
};

// Hands every file call on to `inner`; a decorator overrides the calls it watches.
class ForwardingFiles : public platform::Files {
public:
    explicit ForwardingFiles(platform::Files& inner) : files_(inner) {}

    platform::Result<std::filesystem::path> native_path(const std::string& path) override {
        return files_.native_path(path);
    }
    platform::FileKind kind(const std::string& path) override { return files_.kind(path); }
    platform::FileKind resolved_kind(const std::string& path) override {
        return files_.resolved_kind(path);
    }
    platform::Result<std::uint64_t> file_size(const std::string& path) override {
        return files_.file_size(path);
    }
    platform::Result<std::vector<platform::FileEntry>> list_folder(
        const std::string& path) override {
        return files_.list_folder(path);
    }
    platform::Result<std::string> read_file(const std::string& path) override {
        return files_.read_file(path);
    }
    platform::Status write_file(const std::string& path, const std::string& bytes) override {
        return files_.write_file(path, bytes);
    }
    platform::Status rewrite_file(const std::string& path, const std::string& bytes) override {
        return files_.rewrite_file(path, bytes);
    }
    platform::Status create_new_file(const std::string& path, const std::string& bytes) override {
        return files_.create_new_file(path, bytes);
    }
    platform::Status append_file(const std::string& path, const std::string& bytes) override {
        return files_.append_file(path, bytes);
    }
    platform::Status create_folders(const std::string& path) override {
        return files_.create_folders(path);
    }
    platform::Status remove_file(const std::string& path) override {
        return files_.remove_file(path);
    }
    platform::Status remove_empty_folder(const std::string& path) override {
        return files_.remove_empty_folder(path);
    }
    platform::Result<platform::TreeFigures> measure_tree(const std::string& path) override {
        return files_.measure_tree(path);
    }
    platform::Status remove_link(const std::string& path) override {
        return files_.remove_link(path);
    }
    platform::Result<platform::TreeFigures> remove_tree(const std::string& path) override {
        return files_.remove_tree(path);
    }
    platform::Result<platform::PathWalk> walk_path(const std::string& path) override {
        return files_.walk_path(path);
    }
    platform::Result<std::unique_ptr<platform::FolderCursor>> open_cursor(
        const std::string& path) override {
        return files_.open_cursor(path);
    }
    std::optional<platform::Untrusted> changeable_by_others(const std::string& path) override {
        return files_.changeable_by_others(path);
    }

protected:
    platform::Files& files_;
};

// Hands every call on to the key it wraps; a decorator overrides the calls it watches.
class ForwardingRegKey : public platform::RegKey {
public:
    explicit ForwardingRegKey(std::unique_ptr<platform::RegKey> key) : key_(std::move(key)) {}

    platform::Result<platform::RegValue> query_value(const std::string& name) override {
        return key_->query_value(name);
    }
    platform::Result<platform::NamedRegValue> enum_value(std::uint32_t index) override {
        return key_->enum_value(index);
    }
    platform::Result<std::string> enum_subkey(std::uint32_t index) override {
        return key_->enum_subkey(index);
    }
    platform::Status set_value(const std::string& name, const platform::RegValue& value) override {
        return key_->set_value(name, value);
    }
    platform::Status delete_value(const std::string& name) override {
        return key_->delete_value(name);
    }
    platform::Status delete_subkey(const std::string& name) override {
        return key_->delete_subkey(name);
    }

private:
    std::unique_ptr<platform::RegKey> key_;
};

class JournalingPlatform final : public ForwardingPlatform {
public:
    JournalingPlatform(platform::Platform& inner, ChangeRecorder& recorder);
    ~JournalingPlatform() override;

    platform::Registry& registry() override;
    platform::Commands& commands() override;
    platform::Files& files() override;

    // The undo and re-apply write through the journal too; a change they make is recorded.
    ChangeRecorder& recorder() { return recorder_; }
    platform::Platform& machine() { return inner(); }

private:
    class Registry;
    class Commands;
    class Files;

    ChangeRecorder& recorder_;
    std::unique_ptr<Registry> registry_;
    std::unique_ptr<Commands> commands_;
    std::unique_ptr<Files> files_;
};

}  // namespace pellucor::journal
