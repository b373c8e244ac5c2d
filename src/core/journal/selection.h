// A run's selection as a small JSON file a user can carry to another PC: the optimization
// runner's flags (and its Win32 priority value), the latency tweak ids and the settings states.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/tweaks/optimize_run.h"

namespace pellucor::journal {

struct Selection {
    std::vector<std::string> flags;  // runner flags, in the order given
    std::optional<std::int64_t> win32_priority;
    std::vector<std::string> latency;      // latency tweak ids
    std::map<std::string, bool> settings;  // settings id -> on
};

nlohmann::ordered_json selection_to_json(const Selection& selection);

// Why the selection cannot run, in Chinese, or empty when every part names something this
// program knows: runner flags, latency tweak ids, and settings ids that are on/off settings of
// the preferences or the game catalogue.
std::string selection_problem(const Selection& selection);

// The selection in `text`, or nullopt with the reason in `problem` (Chinese). Unknown runner
// flags and latency ids are refused, so a file made by a newer version never runs half of
// itself silently.
std::optional<Selection> selection_from_text(const std::string& text, std::string& problem);

// Applies all three parts in one go on `ctx`'s machine: the runner with the flags (and the Win32
// priority value), then the latency tweaks as one batch in catalogue order, then each settings
// state through its catalogue's own apply (preferences restart Explorer through `ctx`'s
// restarter). The caller checks `selection_problem` first; an id it would refuse fails here too.
OptimizeResult apply_selection(OptimizeContext& ctx, const Selection& selection,
                               const ProgressCallback& progress = {});

}  // namespace pellucor::journal
