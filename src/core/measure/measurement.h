// A measurement as the program keeps it: what was measured (wake-up lateness or a frame-time
// capture), its figures, the samples as a binned distribution, and where and when it was taken.
// The figures of each kind are a table walked by one routine.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>

#include "core/measure/statistics.h"

namespace pellucor::measure {

using json = nlohmann::ordered_json;

enum class Kind { latency, frames };

const char* kind_name(Kind kind);  // "latency", "frames"
std::optional<Kind> kind_from_name(const std::string& name);

// How a figure is taken from the samples.
enum class Statistic { mean, quantile, maximum, rate_mean, rate_of_largest, share_above_median };

// One figure of a kind. A difference counts only when it is at least `min_change_share` of the
// earlier value and at least `min_change` in the figure's unit.
struct FigureRow {
    Kind kind;
    const char* key;    // "p99_us"
    const char* label;  // "p99"
    const char* unit;   // "µs", "FPS", "ms", "%"
    Statistic statistic;
    double parameter;  // the quantile, the slowest share, or the multiple of the median
    bool higher_is_better;
    double min_change;
    double min_change_share;
};

// The figures of `kind`, in the order they are shown.
std::span<const FigureRow> figure_rows(Kind kind);

// The figure from samples (microseconds of lateness, or milliseconds per frame).
double figure_value(const FigureRow& row, const SampleSet& samples);

// The fewest samples each measurement needs before its figure is tested: the tail beyond a
// percentile (or the slowest share) must hold at least ten samples; 0 when the figure cannot
// be tested at all (the maximum is a single sample).
std::uint64_t min_samples_for_test(const FigureRow& row);

struct Measurement {
    std::string id;    // "20261216-071500-01": sorts by time
    std::string time;  // local "YYYY-MM-DD HH:MM:SS"
    std::string label;
    Kind kind = Kind::latency;
    json machine = json::object();  // facts of the machine the program ran on
    json journal_run = nullptr;     // the newest change-journal run then: {"id", "time", "origin"}
    json figures = json::object();  // "samples" and each figure row's key
    json details = json::object();  // how it was measured
    BinnedSamples samples;
};

// Fills `figures` (and, for lateness, the display histogram in `details`) from the samples
// and keeps their binned distribution.
void set_samples(Measurement& measurement, std::span<const double> samples);

json measurement_to_json(const Measurement& measurement);
// Throws std::invalid_argument with a Chinese text for an object that is not a measurement.
Measurement measurement_from_json(const json& object);

}  // namespace pellucor::measure
