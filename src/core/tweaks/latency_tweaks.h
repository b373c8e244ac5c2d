// The layered latency tweaks (scheduler profile, timers, input, UI, network, interrupts): one
// catalogue of data, each row an apply and a restore step, and the two batches that run a
// selection in catalogue order with one result line per tweak.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/action_result.h"
#include "platform/platform.h"

namespace pellucor {

struct LatencyCategory {
    std::string_view id;
    std::string_view title;
    std::string_view hint;
};

// The categories in the order the latency page shows them.
extern const std::array<LatencyCategory, 6> CATEGORY_META;

// A restore writes this value only where the change journal knows its state before the
// program changed it; it has no fixed default.
struct OnlyRecorded {};

// One registry value a step writes: a number as REG_DWORD (a negative one keeps its low 32
// bits), a text as REG_SZ.
struct LatencyValue {
    std::string_view path;
    std::string_view name;
    std::variant<std::int64_t, std::string_view, OnlyRecorded> value;
};

// How a step changes the machine.
enum class LatencyMechanism {
    registry,     // `values` in order through one `_write_registry` call
    core_tweak,   // `operation`, whose result is passed on unchanged
    boot_option,  // bcdedit with `command`
    nagle_walk,   // TcpNoDelay and TcpAckFrequency = `walk_value` on every network interface
    msi_walk,     // MSISupported = `walk_value` on every PCI device that has MSI properties
};

// One direction of a tweak, as data. Texts may hold "{count}" (the walks' written keys).
// A restore step puts back, for every value and boot element it names, the state the change
// journal recorded before the program changed it; its fixed values stand in only where the
// journal has no such record.
struct LatencyStep {
    LatencyMechanism how = LatencyMechanism::registry;
    std::span<const LatencyValue> values = {};
    std::string_view success;
    std::string_view failure_prefix;               // before the failing primitive's text
    std::array<std::string_view, 3> command = {};  // bcdedit's arguments
    std::string_view already_default;  // bcdedit: answer when the element is not there at all
    std::optional<std::uint32_t> walk_value;  // restore walks: none, only recorded states
    std::string_view nothing_found;           // walks: no key to write (empty: report the count)
    std::string_view nothing_written;         // walks: no write succeeded (empty: report the count)
    ActionResult (*operation)(platform::Platform&) = nullptr;
    bool puts_back_recorded = false;    // a restore: the journal's states before come first
    std::string_view nothing_recorded;  // a walk without fixed value: no device has a record
};

struct LatencyTweak {
    std::string_view id;
    std::string_view label;  // also the prefix of the tweak's result line
    std::string_view category;
    std::string_view risk;
    std::string_view tip;
    bool default_on;  // ticked when the page opens
    LatencyStep apply;
    LatencyStep restore;
};

// The catalogue in its fixed order, the order of every batch.
extern const std::array<LatencyTweak, 17> LATENCY_TWEAKS;

// The rows of one category in catalogue order; empty for an unknown category.
std::vector<LatencyTweak> tweaks_by_category(std::string_view category);

// The row with that id, or nullptr.
const LatencyTweak* latency_tweak_by_id(std::string_view id);

// Runs one step; never throws.
ActionResult run_latency_step(platform::Platform& platform, const LatencyStep& step);

// For every catalogue row whose id is selected, in catalogue order: its apply (restore) step,
// reported as "{label}：{message}". Order, duplicates and unknown ids of the selection do not
// matter; a failed tweak does not stop the batch.
std::vector<ActionResult> apply_latency_tweaks(platform::Platform& platform,
                                               const std::vector<std::string>& ids);
std::vector<ActionResult> restore_latency_tweaks(platform::Platform& platform,
                                                 const std::vector<std::string>& ids);

}  // namespace pellucor
