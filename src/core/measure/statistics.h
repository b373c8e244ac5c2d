// The statistics of a measurement: samples kept as sorted (value, count) runs, nearest-rank
// percentiles, means of the slowest share, a compact log-binned histogram that a saved
// measurement keeps instead of every sample, and the display histogram of wake-up lateness.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

namespace pellucor::measure {

// `count` samples of `value`.
struct Run {
    double value = 0;
    std::uint64_t count = 0;
};

// Samples in ascending order of value, equal values merged.
class SampleSet {
public:
    SampleSet() = default;
    explicit SampleSet(std::vector<double> samples);
    // Runs already in ascending order (a histogram's bins).
    static SampleSet from_runs(std::vector<Run> runs);

    std::uint64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::span<const Run> runs() const { return runs_; }

    double mean() const;
    double max() const;
    // Nearest rank: the ceil(q·n)-th smallest sample (the smallest for q = 0).
    double quantile(double q) const;
    // The mean of the ceil(share·n) largest samples.
    double mean_of_largest(double share) const;
    // The share of samples larger than `limit`.
    double share_above(double limit) const;

private:
    std::vector<Run> runs_;
    std::uint64_t size_ = 0;
};

// Samples kept as counts in logarithmic bins: bin 0 holds values below kFinestValue, bin k ≥ 1
// holds [kFinestValue·r^(k-1), kFinestValue·r^k) with r = 1 + kBinWidth. A bin stands for its
// geometric middle, within half a bin width (0.5%) of every sample in it.
class BinnedSamples {
public:
    static constexpr double kFinestValue = 0.01;
    static constexpr double kBinWidth = 0.01;

    BinnedSamples() = default;
    explicit BinnedSamples(std::span<const double> samples);

    static std::size_t bin_of(double value);
    static double value_of(std::size_t bin);

    std::uint64_t size() const;
    // The bins as runs of their middle values, ascending; empty bins left out.
    SampleSet as_samples() const;
    const std::vector<std::pair<std::size_t, std::uint64_t>>& bins() const { return bins_; }

    // [[bin, count], ...] ascending by bin.
    nlohmann::ordered_json to_json() const;
    // Refuses (std::invalid_argument) anything but ascending [bin, count] pairs.
    static BinnedSamples from_json(const nlohmann::ordered_json& bins);

private:
    std::vector<std::pair<std::size_t, std::uint64_t>> bins_;  // bin index, count; ascending
};

// The display histogram of wake-up lateness: fixed bands from "<10 µs" to "≥10 ms".
struct HistogramBand {
    std::string label;
    std::uint64_t count = 0;
};
std::vector<HistogramBand> lateness_histogram(const SampleSet& late_us);

}  // namespace pellucor::measure
