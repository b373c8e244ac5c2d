// The figures of a measurement on known samples: nearest-rank percentiles, the slowest share,
// the binned distribution a saved measurement keeps, and the lateness bands.
#include "core/measure/statistics.h"

#include <gtest/gtest.h>

#include <numeric>

#include "core/measure/measurement.h"

namespace pellucor::measure {
namespace {

// Each value equals its rank, so an expected percentile can be read directly as a rank.
std::vector<double> one_to(int n) {
    std::vector<double> values(static_cast<std::size_t>(n));
    std::iota(values.begin(), values.end(), 1.0);
    return values;
}

struct QuantileCase {
    int n;
    double q;
    double expected;
};

TEST(Statistics, nearest_rank_percentiles_of_one_to_n) {
    // The rank is q * n rounded up, and at least 1: 0.91 of 10 is 9.1 and gives 10, 0.999 of 100
    // is 99.9 and gives 100, and q = 0 gives the smallest sample.
    const QuantileCase cases[] = {
        {100, 0.50, 50}, {100, 0.99, 99}, {100, 0.999, 100}, {1000, 0.999, 999}, {1000, 0.99, 990},
        {10, 0.90, 9},   {10, 0.91, 10},  {1, 0.5, 1},       {100, 0.0, 1},      {100, 1.0, 100},
    };
    for (const QuantileCase& c : cases) {
        // Shuffled input: the set sorts for itself.
        std::vector<double> values = one_to(c.n);
        std::reverse(values.begin(), values.end());
        EXPECT_EQ(SampleSet(values).quantile(c.q), c.expected) << c.n << " q=" << c.q;
    }
}

TEST(Statistics, mean_max_and_slowest_share) {
    const SampleSet set(one_to(200));
    EXPECT_DOUBLE_EQ(set.mean(), 100.5);
    EXPECT_EQ(set.max(), 200);
    EXPECT_DOUBLE_EQ(set.mean_of_largest(0.01), 199.5);  // the two largest of 200
    EXPECT_DOUBLE_EQ(set.mean_of_largest(0.001), 200);   // at least one sample
    // 151 to 200 are 50 of 200 samples; 150 itself does not count.
    EXPECT_DOUBLE_EQ(set.share_above(150), 0.25);
    // An empty set answers 0 and does not read a sample that is not there.
    EXPECT_EQ(SampleSet().quantile(0.5), 0);
}

TEST(Statistics, binned_samples_keep_counts_and_values_within_half_a_bin) {
    const std::vector<double> values = {0.0, 0.004, 1.0, 1.0, 57.3, 880.0, 15600.0};
    const BinnedSamples binned(values);
    EXPECT_EQ(binned.size(), values.size());
    const SampleSet back = binned.as_samples();
    ASSERT_EQ(back.size(), values.size());
    for (double q : {0.3, 0.5, 0.7, 0.9, 1.0}) {
        const double exact = SampleSet(values).quantile(q);
        // The tolerance is half a percent, but never below 0.01: for 15600 it is 78, for 1.0 the
        // floor applies.
        EXPECT_NEAR(back.quantile(q), exact, std::max(0.01, exact * 0.005)) << q;
    }
    // Binning loses precision once; writing and reading the bins must lose nothing more.
    const BinnedSamples reread = BinnedSamples::from_json(binned.to_json());
    EXPECT_EQ(reread.bins(), binned.bins());
}

TEST(Statistics, binned_samples_refuse_a_damaged_distribution) {
    // In turn: not a list, a bin given twice, bins out of order, a negative count, a pair without
    // its count, and a bin number out of range.
    for (const char* text : {R"({"a": 1})", R"([[5, 1], [5, 2]])", R"([[7, 1], [3, 2]])",
                             R"([[1, -1]])", R"([[1]])", R"([[99999, 1]])"}) {
        EXPECT_THROW(BinnedSamples::from_json(nlohmann::ordered_json::parse(text)),
                     std::invalid_argument)
            << text;
    }
}

TEST(Statistics, lateness_bands_hold_each_sample_once) {
    // Values on a boundary go to the upper band. The counts checked below add up to 2 + 1 + 1 + 1
    // + 1 + 2 = 8, the whole set, so no sample is lost or counted twice.
    const SampleSet set({0, 9.9, 10, 55, 999, 1000, 12000, 12000});
    const auto bands = lateness_histogram(set);
    ASSERT_EQ(bands.size(), 11u);
    EXPECT_EQ(bands.front().label, "<10 µs");
    EXPECT_EQ(bands[0].count, 2u);
    EXPECT_EQ(bands[1].count, 1u);  // 10 starts the 10–20 µs band
    EXPECT_EQ(bands[3].count, 1u);  // 55
    EXPECT_EQ(bands[6].count, 1u);  // 999 in 0.5–1 ms
    EXPECT_EQ(bands[7].count, 1u);  // 1000 starts 1–2 ms
    EXPECT_EQ(bands.back().count, 2u);
}

TEST(Statistics, lateness_figures_are_in_order) {
    Measurement m;
    set_samples(m, one_to(5000));
    const auto& f = m.figures;
    EXPECT_EQ(f["samples"], 5000);
    // With 5000 samples the ranks are 0.5, 0.99 and 0.999 of 5000: 2500, 4950 and 4995.
    EXPECT_EQ(f["p50_us"], 2500);
    EXPECT_EQ(f["p99_us"], 4950);
    EXPECT_EQ(f["p999_us"], 4995);
    EXPECT_EQ(f["max_us"], 5000);
    EXPECT_LE(f["p50_us"].get<double>(), f["p90_us"].get<double>());
}

}  // namespace
}  // namespace pellucor::measure
