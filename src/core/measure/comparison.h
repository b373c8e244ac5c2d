// Comparing two measurements of the same kind without claiming more than the data shows. Each
// figure gets a verdict from a bootstrap: both measurements' samples are drawn again with
// replacement (kResamples times, from a fixed seed, so the same pair always gives the same
// answer) and the 95% interval of the difference in the figure is taken. A figure counts as
// "改善" or "变差" only when the whole interval lies beyond the figure's threshold (10% of
// the earlier value and a least amount in its unit); otherwise "无显著差异". Figures with too
// few samples for their tail, and the maximum (one sample), get no verdict but a reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/measure/measurement.h"

namespace pellucor::measure {

inline constexpr int kResamples = 1000;
inline constexpr std::uint64_t kBootstrapSeed = 20261216;
inline constexpr const char* kImproved = "改善";
inline constexpr const char* kWorse = "变差";
inline constexpr const char* kNoDifference = "无显著差异";

struct FigureComparison {
    std::string key;
    std::string label;
    std::string unit;
    double before = 0;
    double after = 0;
    double difference = 0;               // after − before
    std::optional<double> interval_low;  // 95% interval of the difference, when tested
    std::optional<double> interval_high;
    double threshold = 0;
    std::optional<std::string> verdict;  // kImproved, kWorse or kNoDifference
    std::string reason;
};

struct Comparison {
    std::vector<FigureComparison> figures;
    // Readings without a distribution (timer resolution, interrupt shares): before and after
    // only.
    std::vector<FigureComparison> readings;
};

// `before` and `after` must be of the same kind (std::invalid_argument otherwise).
Comparison compare(const Measurement& before, const Measurement& after);

json comparison_to_json(const Comparison& comparison);

}  // namespace pellucor::measure
