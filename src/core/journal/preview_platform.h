// The dry run: a platform that lets every read through, keeps every write and every
// state-changing command to itself, and answers later reads from what it kept, so a tweak of
// several steps sees its own earlier steps. What it kept is the plan: each change as target,
// current state and new state, and every command that would run.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/journal/journaling_platform.h"

namespace pellucor::journal {

struct Plan {
    std::vector<Change> changes;        // in the order they would happen
    std::vector<std::string> commands;  // every command line that would run and change something
};

json plan_to_json(const Plan& plan);

class PreviewPlatform final : public ForwardingPlatform {
public:
    explicit PreviewPlatform(platform::Platform& inner);
    ~PreviewPlatform() override;

    platform::Registry& registry() override;
    platform::Commands& commands() override;
    platform::Files& files() override;
    platform::Shell& shell() override;
    platform::Processes& processes() override;

    Plan plan() const;

private:
    class Registry;
    class Key;
    class Commands;
    class Files;
    class Shell;
    class Processes;

    // What a registry key looks like once the kept writes are laid over the machine.
    struct KeyOverlay {
        std::optional<bool> exists;  // set once the preview created or deleted the key
        // Folded value name -> value (nullopt: deleted).
        std::map<std::string, std::optional<platform::RegValue>> values;
    };

    KeyOverlay& overlay_of(platform::Hive hive, const std::string& subkey, platform::RegView view);
    KeyOverlay* find_overlay(platform::Hive hive, const std::string& subkey,
                             platform::RegView view);
    void keep(Change change);
    void keep_command(const std::string& line, Change change);

    mutable std::recursive_mutex mutex_;
    std::map<std::string, KeyOverlay> keys_;
    std::map<std::string, json> targets_;  // Change::identity() -> planned state
    std::map<std::string, std::optional<std::string>> files_overlay_;
    // Power schemes this preview made: new GUID -> the GUID it copies ("" for an import).
    std::map<std::string, std::string> made_schemes_;
    std::string own_folder_;
    Plan plan_;

    std::unique_ptr<Registry> registry_;
    std::unique_ptr<Commands> commands_;
    std::unique_ptr<Files> files_;
    std::unique_ptr<Shell> shell_;
    std::unique_ptr<Processes> processes_;
};

}  // namespace pellucor::journal
