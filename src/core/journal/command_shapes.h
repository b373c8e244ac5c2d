// The table of command shapes: which console command changes which target, and how. The
// journal, undo, drift and the preview all walk it; nothing else decides what a command does.
#pragma once

#include <string>
#include <vector>

#include "core/journal/target_state.h"

namespace pellucor::journal {

// What a command does to the machine.
enum class Effect {
    read_only,     // a query: the preview lets it run
    transient,     // changes nothing that lasts (flush the DNS cache, restart Explorer)
    tracked,       // changes one target whose state can be read and written back
    irreversible,  // changes something that cannot be read beforehand or put back
};

struct ToolAnswers;

struct CommandPlan {
    Effect effect = Effect::irreversible;
    Change change;  // kind and target for `tracked`; the command line and instruction otherwise
    // For `tracked` in the preview: the state the command would leave.
    json planned;
    // For `tracked`: what the real tool prints, for the preview to answer in its place.
    const ToolAnswers* answers = nullptr;
};

// Looks the command up in the table of command shapes. A command it does not know is
// irreversible, with the command line as what was done.
CommandPlan classify_command(const std::vector<std::string>& argv);

}  // namespace pellucor::journal
