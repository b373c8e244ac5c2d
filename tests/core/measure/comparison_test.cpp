// Comparisons that do not lie: a shifted distribution gets a verdict in the right direction,
// two draws of the same distribution get none, a difference too small to matter is not
// called a change, and too few samples give no verdict but a reason.
#include "core/measure/comparison.h"

#include <gtest/gtest.h>

#include <random>

namespace pellucor::measure {
namespace {

// Lateness-like samples: log-normal around `median_us`, from a fixed seed.
std::vector<double> lognormal(std::size_t n, double median_us, std::uint64_t seed,
                              double scale = 1.0) {
    // The same seed and size repeat the same samples on each run. The standard fixes the engine's
    // sequence but not the distribution's algorithm, so another library may draw other values; the
    // tests built on these samples expect directions and limits, not exact figures.
    std::mt19937_64 random(seed);
    // The first parameter is the mean of the logarithm, so log(80) puts the median at 80. The
    // spread of 0.6 gives a long upper tail: the 99th percentile lies near 80 * exp(2.33 * 0.6),
    // about 323.
    std::lognormal_distribution<double> draw(std::log(median_us), 0.6);
    std::vector<double> values(n);
    for (double& v : values)
        v = draw(random) * scale;
    return values;
}

// The kind is set before the samples because set_samples is not told it separately.
Measurement measurement_of(Kind kind, const std::vector<double>& samples) {
    Measurement m;
    m.kind = kind;
    set_samples(m, samples);
    return m;
}

// The result refers into the comparison and is valid only while that object lives. An absent key
// throws, which fails the test with the key's name.
const FigureComparison& line(const Comparison& c, const std::string& key) {
    for (const FigureComparison& f : c.figures) {
        if (f.key == key)
            return f;
    }
    throw std::out_of_range(key);
}

// A missing verdict becomes readable text, so a failed expectation prints it and no empty optional
// is dereferenced.
std::string verdict_of(const FigureComparison& f) {
    return f.verdict.value_or("(none)");
}

struct ShiftCase {
    const char* name;
    Kind kind;
    double scale;  // the second measurement's samples are the first's distribution times this
    const char* key;
    const char* expected;
};

TEST(Comparison, verdicts_follow_the_shift_and_the_figure_direction) {
    // Better or worse belongs to the figure, not to the sign of its change: at scale 1.5 low_1_fps
    // falls and p99_ms rises, and both are worse.
    const ShiftCase cases[] = {
        {"slower wake-ups", Kind::latency, 1.5, "p99_us", kWorse},
        {"faster wake-ups", Kind::latency, 0.6, "p99_us", kImproved},
        {"same distribution", Kind::latency, 1.0, "p99_us", kNoDifference},
        {"same distribution, median", Kind::latency, 1.0, "p50_us", kNoDifference},
        {"3% slower: detectable, too small", Kind::latency, 1.03, "p50_us", kNoDifference},
        {"shorter frames raise the rate", Kind::frames, 0.7, "avg_fps", kImproved},
        {"shorter frames raise the 1% low", Kind::frames, 0.7, "low_1_fps", kImproved},
        {"longer frames lower the 1% low", Kind::frames, 1.5, "low_1_fps", kWorse},
        {"longer frames, p99 frame time", Kind::frames, 1.5, "p99_ms", kWorse},
        {"same frames", Kind::frames, 1.0, "avg_fps", kNoDifference},
    };
    for (const ShiftCase& c : cases) {
        const double median = c.kind == Kind::latency ? 80 : 8;
        const Measurement before = measurement_of(c.kind, lognormal(20000, median, 1));
        // The seeds differ, so the rows with scale 1.0 compare two independent draws, not one set
        // of samples with itself.
        const Measurement after = measurement_of(c.kind, lognormal(20000, median, 2, c.scale));
        EXPECT_EQ(verdict_of(line(compare(before, after), c.key)), c.expected) << c.name;
    }
}

TEST(Comparison, a_detected_change_below_the_threshold_says_so) {
    const Measurement before = measurement_of(Kind::latency, lognormal(50000, 80, 1));
    // With 50000 samples the standard error of a median of 80 is about 0.27, so a 4% shift of 3.2
    // stands out clearly and only its size can withhold the verdict.
    const Measurement after = measurement_of(Kind::latency, lognormal(50000, 80, 2, 1.04));
    const Comparison comparison = compare(before, after);
    const FigureComparison& median = line(comparison, "p50_us");
    ASSERT_TRUE(median.interval_low.has_value());
    // A lower bound above zero means the interval leaves out "no change". The reason must then
    // name the threshold, which tells this case from one where nothing was detected.
    EXPECT_GT(*median.interval_low, 0) << "the test sees the shift";
    EXPECT_EQ(verdict_of(median), kNoDifference);
    EXPECT_NE(median.reason.find("小于阈值"), std::string::npos) << median.reason;
}

TEST(Comparison, the_same_pair_always_gets_the_same_answer) {
    const Measurement before = measurement_of(Kind::latency, lognormal(3000, 80, 1));
    const Measurement after = measurement_of(Kind::latency, lognormal(3000, 80, 2, 1.1));
    // This fails if compare uses randomness that does not start from the same state on each call.
    EXPECT_EQ(comparison_to_json(compare(before, after)),
              comparison_to_json(compare(before, after)));
}

struct TinyCase {
    std::size_t samples;
    const char* key;
    bool judged;
};

TEST(Comparison, too_few_samples_give_no_verdict_but_a_reason) {
    // The limits for the percentiles match ten samples beyond the point: 1% of 1000 and 0.1% of
    // 10000 are both 10, while 999 and 5000 samples leave fewer. The maximum rests on a single
    // sample and gets no verdict even from 50000.
    const TinyCase cases[] = {
        {50, "p99_us", false},  {50, "mean_us", true},    {999, "p99_us", false},
        {1000, "p99_us", true}, {5000, "p999_us", false}, {10000, "p999_us", true},
        {20, "mean_us", false}, {50000, "max_us", false},
    };
    for (const TinyCase& c : cases) {
        const Measurement before = measurement_of(Kind::latency, lognormal(c.samples, 80, 1));
        // Tripled samples make the shift obvious, so a missing verdict can only come from the
        // sample count.
        const Measurement after = measurement_of(Kind::latency, lognormal(c.samples, 80, 2, 3));
        const Comparison comparison = compare(before, after);
        const FigureComparison& f = line(comparison, c.key);
        EXPECT_EQ(f.verdict.has_value(), c.judged) << c.samples << " " << c.key;
        if (!c.judged) {
            EXPECT_FALSE(f.reason.empty()) << c.samples << " " << c.key;
        }
    }
}

TEST(Comparison, every_figure_shows_before_after_and_difference) {
    const Measurement before = measurement_of(Kind::latency, {100, 200, 300});
    const Measurement after = measurement_of(Kind::latency, {150, 250, 350});
    const Comparison c = compare(before, after);
    const FigureComparison& mean = line(c, "mean_us");
    EXPECT_DOUBLE_EQ(mean.before, 200);
    EXPECT_DOUBLE_EQ(mean.after, 250);
    EXPECT_DOUBLE_EQ(mean.difference, 50);
    // One entry per figure row: figures without a verdict are still listed.
    EXPECT_EQ(c.figures.size(), figure_rows(Kind::latency).size());
}

TEST(Comparison, different_kinds_are_refused) {
    EXPECT_THROW(compare(measurement_of(Kind::latency, {1, 2}), measurement_of(Kind::frames, {1})),
                 std::invalid_argument);
}

}  // namespace
}  // namespace pellucor::measure
