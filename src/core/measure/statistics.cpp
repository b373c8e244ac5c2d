/*
 * Computes statistics over samples held as ascending (value, count) runs, and converts between raw
 * samples, logarithmic bins and JSON. The calculations rely on that order: quantile counts up from
 * the smallest run, mean_of_largest counts down from the largest, and max reads the last.
 * BinnedSamples keeps its bins ascending as well, so as_samples can hand them over as runs without
 * sorting. Statistics of an empty set are 0.
 */
#include "core/measure/statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace pellucor::measure {

using json = nlohmann::ordered_json;

SampleSet::SampleSet(std::vector<double> samples) {
    // Sorting brings equal values together, so comparing with the last run is enough to merge
    // them: 3, 1, 3 becomes (1, 1), (3, 2).
    std::sort(samples.begin(), samples.end());
    for (double value : samples) {
        if (runs_.empty() || runs_.back().value != value)
            runs_.push_back({value, 0});
        ++runs_.back().count;
    }
    size_ = samples.size();
}

// Zero-count runs are dropped so that the last run always holds a real sample, as max() expects.
// The order is taken as given and not checked.
SampleSet SampleSet::from_runs(std::vector<Run> runs) {
    SampleSet set;
    std::erase_if(runs, [](const Run& run) { return run.count == 0; });
    for (const Run& run : runs)
        set.size_ += run.count;
    set.runs_ = std::move(runs);
    return set;
}

double SampleSet::mean() const {
    if (empty())
        return 0;
    double sum = 0;
    for (const Run& run : runs_)
        sum += run.value * static_cast<double>(run.count);
    return sum / static_cast<double>(size_);
}

double SampleSet::max() const {
    return empty() ? 0 : runs_.back().value;
}

double SampleSet::quantile(double q) const {
    if (empty())
        return 0;
    // The rank counts from 1: q = 0.99 over 250 samples gives 247.5, rounded up to the 248th.
    // Subtracting 1e-9 stops rounding error from adding a rank, as when 0.07 × 100 comes out just
    // above 7. The lower bound of 1 covers q = 0.
    const auto rank = std::max<std::uint64_t>(
        1, static_cast<std::uint64_t>(std::ceil(q * static_cast<double>(size_) - 1e-9)));
    std::uint64_t seen = 0;
    for (const Run& run : runs_) {
        seen += run.count;
        if (seen >= rank)
            return run.value;
    }
    return runs_.back().value;
}

double SampleSet::mean_of_largest(double share) const {
    if (empty())
        return 0;
    const auto wanted = std::max<std::uint64_t>(
        1, static_cast<std::uint64_t>(std::ceil(share * static_cast<double>(size_) - 1e-9)));
    std::uint64_t taken = 0;
    double sum = 0;
    // Walks from the largest run down and takes only part of the last one needed. For runs (10, 3)
    // and (50, 1) with share 0.5, two samples are wanted: one 50 and one 10, giving a mean of 30.
    for (auto run = runs_.rbegin(); run != runs_.rend() && taken < wanted; ++run) {
        const std::uint64_t take = std::min(run->count, wanted - taken);
        sum += run->value * static_cast<double>(take);
        taken += take;
    }
    return sum / static_cast<double>(taken);
}

double SampleSet::share_above(double limit) const {
    if (empty())
        return 0;
    std::uint64_t above = 0;
    for (const Run& run : runs_) {
        // Strictly greater, so samples equal to the limit do not count.
        if (run.value > limit)
            above += run.count;
    }
    return static_cast<double>(above) / static_cast<double>(size_);
}

std::size_t BinnedSamples::bin_of(double value) {
    // Written as a negated comparison so that NaN also lands in bin 0 and never reaches the
    // logarithm.
    if (!(value >= kFinestValue))
        return 0;
    // The logarithm to base 1.01 counts how many 1% steps the value lies above the finest one.
    // 0.01 itself gives 0 steps and bin 1; 1.0 gives about 462.8 steps and bin 463.
    return 1 + static_cast<std::size_t>(
                   std::floor(std::log(value / kFinestValue) / std::log1p(kBinWidth)));
}

double BinnedSamples::value_of(std::size_t bin) {
    if (bin == 0)
        return kFinestValue / 2;
    // Inverse of bin_of up to the bin width: bin 1 starts at 0.01 and is represented by about
    // 0.01005.
    const double lower = kFinestValue * std::pow(1 + kBinWidth, static_cast<double>(bin - 1));
    return lower * std::sqrt(1 + kBinWidth);
}

BinnedSamples::BinnedSamples(std::span<const double> samples) {
    std::vector<std::size_t> indexes;
    indexes.reserve(samples.size());
    for (double value : samples)
        indexes.push_back(bin_of(value));
    std::sort(indexes.begin(), indexes.end());
    for (std::size_t bin : indexes) {
        if (bins_.empty() || bins_.back().first != bin)
            bins_.emplace_back(bin, 0);
        ++bins_.back().second;
    }
}

std::uint64_t BinnedSamples::size() const {
    std::uint64_t total = 0;
    for (const auto& [bin, count] : bins_)
        total += count;
    return total;
}

// Larger bins have larger middle values, so the runs come out ascending as from_runs requires. A
// zero count read from JSON disappears there.
SampleSet BinnedSamples::as_samples() const {
    std::vector<Run> runs;
    runs.reserve(bins_.size());
    for (const auto& [bin, count] : bins_)
        runs.push_back({value_of(bin), count});
    return SampleSet::from_runs(std::move(runs));
}

json BinnedSamples::to_json() const {
    json out = json::array();
    for (const auto& [bin, count] : bins_)
        out.push_back(json::array({bin, count}));
    return out;
}

BinnedSamples BinnedSamples::from_json(const json& bins) {
    // A bin past this one would stand for values beyond 10^15: never a real measurement.
    constexpr std::size_t kLastBin = 4000;
    if (!bins.is_array())
        throw std::invalid_argument("样本分布应为数组");
    BinnedSamples samples;
    for (const json& pair : bins) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_unsigned() ||
            !pair[1].is_number_unsigned())
            throw std::invalid_argument("样本分布的一项应为 [分箱, 个数]");
        const auto bin = pair[0].get<std::size_t>();
        // Strictly increasing bins rule out duplicates as well as disorder; as_samples depends on
        // this because nothing sorts the bins later.
        if (bin > kLastBin || (!samples.bins_.empty() && bin <= samples.bins_.back().first))
            throw std::invalid_argument("样本分布的分箱应依次增大");
        samples.bins_.emplace_back(bin, pair[1].get<std::uint64_t>());
    }
    return samples;
}

std::vector<HistogramBand> lateness_histogram(const SampleSet& late_us) {
    struct Band {
        double below_us;
        const char* label;
    };
    static constexpr std::array<Band, 11> kBands{{
        {10, "<10 µs"},
        {20, "10–20 µs"},
        {50, "20–50 µs"},
        {100, "50–100 µs"},
        {200, "100–200 µs"},
        {500, "200–500 µs"},
        {1000, "0.5–1 ms"},
        {2000, "1–2 ms"},
        {5000, "2–5 ms"},
        {10000, "5–10 ms"},
        {std::numeric_limits<double>::infinity(), "≥10 ms"},
    }};
    // Each band is created with a zero count, so empty bands still appear and the result has the
    // same layout for any samples.
    std::vector<HistogramBand> bands;
    for (const Band& band : kBands)
        bands.push_back({band.label, 0});
    for (const Run& run : late_us.runs()) {
        // Picks the first band whose upper bound exceeds the value, so exactly 10 µs falls into
        // "10–20 µs". The infinite last bound catches the remaining finite values.
        const auto band = std::find_if(kBands.begin(), kBands.end(),
                                       [&](const Band& b) { return run.value < b.below_us; });
        bands[static_cast<std::size_t>(band - kBands.begin())].count += run.count;
    }
    return bands;
}

}  // namespace pellucor::measure
