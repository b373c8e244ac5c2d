/*
 * Turns raw samples into a measurement's figures and moves measurements to and from JSON. The row
 * table drives all of it: set_samples walks the rows of the measurement's kind, figure_value
 * computes each one, and measurement_from_json demands the same keys back. Figures are taken from
 * the exact samples, while the measurement itself keeps only their binned distribution. The kind
 * must therefore be set before set_samples runs, since it selects the rows and decides whether a
 * histogram is added.
 */
#include "core/measure/measurement.h"

#include <array>
#include <cmath>
#include <stdexcept>

namespace pellucor::measure {

namespace {

// Lateness in microseconds: lower is better; 10% and 20 µs at least. Frames: frame times in
// milliseconds turned into rates where a rate is shown; 10% and 1 FPS, 0.5 ms or half a
// percentage point at least.
constexpr std::array<FigureRow, 11> kFigureRows{{
    {Kind::latency, "mean_us", "平均", "µs", Statistic::mean, 0, false, 20, 0.10},
    {Kind::latency, "p50_us", "p50", "µs", Statistic::quantile, 0.50, false, 20, 0.10},
    {Kind::latency, "p90_us", "p90", "µs", Statistic::quantile, 0.90, false, 20, 0.10},
    {Kind::latency, "p99_us", "p99", "µs", Statistic::quantile, 0.99, false, 20, 0.10},
    {Kind::latency, "p999_us", "p99.9", "µs", Statistic::quantile, 0.999, false, 20, 0.10},
    {Kind::latency, "max_us", "最大", "µs", Statistic::maximum, 0, false, 20, 0.10},
    {Kind::frames, "avg_fps", "平均帧率", "FPS", Statistic::rate_mean, 0, true, 1, 0.10},
    {Kind::frames, "low_1_fps", "1% 低帧", "FPS", Statistic::rate_of_largest, 0.01, true, 1, 0.10},
    {Kind::frames, "low_01_fps", "0.1% 低帧", "FPS", Statistic::rate_of_largest, 0.001, true, 1,
     0.10},
    {Kind::frames, "p99_ms", "帧时间 p99", "ms", Statistic::quantile, 0.99, false, 0.5, 0.10},
    {Kind::frames, "long_frame_pct", "长帧占比", "%", Statistic::share_above_median, 2, false, 0.5,
     0.10},
}};

// Samples that must lie in the tail a percentile or slowest share describes; min_samples_for_test
// scales this up to a whole sample count.
constexpr std::uint64_t kTailSamples = 10;
constexpr std::uint64_t kMeanSamples = 30;

}  // namespace

const char* kind_name(Kind kind) {
    return kind == Kind::latency ? "latency" : "frames";
}

// Compares against kind_name, so both directions share one spelling. The match is exact, and an
// unknown name gives nullopt.
std::optional<Kind> kind_from_name(const std::string& name) {
    for (Kind kind : {Kind::latency, Kind::frames}) {
        if (name == kind_name(kind))
            return kind;
    }
    return std::nullopt;
}

// Returns a view into the static table, from the first row of the kind up to the next row of
// another kind. Rows of one kind must stay adjacent in the table: a row placed after the other
// kind's block would be left out.
std::span<const FigureRow> figure_rows(Kind kind) {
    const auto first = std::find_if(kFigureRows.begin(), kFigureRows.end(),
                                    [&](const FigureRow& row) { return row.kind == kind; });
    const auto last = std::find_if(first, kFigureRows.end(),
                                   [&](const FigureRow& row) { return row.kind != kind; });
    return {first, last};
}

double figure_value(const FigureRow& row, const SampleSet& samples) {
    switch (row.statistic) {
        case Statistic::mean:
            return samples.mean();
        case Statistic::quantile:
            return samples.quantile(row.parameter);
        case Statistic::maximum:
            return samples.max();
        case Statistic::rate_mean:
            // The rate comes from the mean frame time, not from averaging per-frame rates: a mean
            // of 16 ms gives 62.5 FPS. The empty case is caught first because mean() returns 0
            // there and would be divided by.
            return samples.empty() ? 0 : 1000.0 / samples.mean();
        case Statistic::rate_of_largest:
            return samples.empty() ? 0 : 1000.0 / samples.mean_of_largest(row.parameter);
        case Statistic::share_above_median:
            // The parameter multiplies the median to form the limit. With 2 and a median of 10 ms,
            // the figure is the percentage of frames longer than 20 ms.
            return 100.0 * samples.share_above(row.parameter * samples.quantile(0.5));
    }
    return 0;
}

std::uint64_t min_samples_for_test(const FigureRow& row) {
    switch (row.statistic) {
        case Statistic::maximum:
            return 0;
        case Statistic::quantile:
            // The tail beyond quantile q holds a share 1 - q of the samples, so p99 needs 10 /
            // 0.01 = 1000 and p50 needs 20. The small subtraction absorbs floating-point error: 1
            // - 0.9 comes out slightly under 0.1, and the ceiling would otherwise give 101 instead
            // of 100.
            return static_cast<std::uint64_t>(std::ceil(kTailSamples / (1 - row.parameter) - 1e-6));
        case Statistic::rate_of_largest:
            // Here the parameter is already the size of the tail: the slowest 0.1% needs 10 /
            // 0.001 = 10000 samples.
            return static_cast<std::uint64_t>(std::ceil(kTailSamples / row.parameter - 1e-6));
        case Statistic::mean:
        case Statistic::rate_mean:
        case Statistic::share_above_median:
            return kMeanSamples;
    }
    return 0;
}

void set_samples(Measurement& measurement, std::span<const double> samples) {
    const SampleSet set(std::vector<double>(samples.begin(), samples.end()));
    // Assigning a new object drops figures from an earlier call. The count is stored unsigned,
    // which is what measurement_from_json checks for.
    measurement.figures = {{"samples", set.size()}};
    for (const FigureRow& row : figure_rows(measurement.kind))
        measurement.figures[row.key] = figure_value(row, set);
    // Only the "histogram" entry is replaced; other details set by the caller stay.
    if (measurement.kind == Kind::latency) {
        json bands = json::array();
        for (const HistogramBand& band : lateness_histogram(set))
            bands.push_back({{"label", band.label}, {"count", band.count}});
        measurement.details["histogram"] = bands;
    }
    measurement.samples = BinnedSamples(samples);
}

json measurement_to_json(const Measurement& m) {
    return {{"id", m.id},
            {"time", m.time},
            {"label", m.label},
            {"kind", kind_name(m.kind)},
            {"machine", m.machine},
            {"journal_run", m.journal_run},
            {"figures", m.figures},
            {"details", m.details},
            {"samples", m.samples.to_json()}};
}

Measurement measurement_from_json(const json& object) {
    if (!object.is_object())
        throw std::invalid_argument("不是测量记录");
    // A missing key reads as null, which fails the string test, so absent and wrongly typed fields
    // end in the same error naming the key.
    const auto text = [&](const char* key) {
        const json& value = object.value(key, json());
        if (!value.is_string())
            throw std::invalid_argument(std::string("测量记录缺少 ") + key);
        return value.get<std::string>();
    };
    Measurement m;
    m.id = text("id");
    m.time = text("time");
    m.label = text("label");
    const auto kind = kind_from_name(text("kind"));
    if (!kind)
        throw std::invalid_argument("测量记录的种类未知");
    m.kind = *kind;
    m.machine = object.value("machine", json::object());
    m.journal_run = object.value("journal_run", json());
    m.figures = object.value("figures", json::object());
    m.details = object.value("details", json::object());
    if (!m.figures.is_object() || !m.figures.value("samples", json()).is_number_unsigned())
        throw std::invalid_argument("测量记录缺少样本数");
    // A number is required for each row of the kind, so a row added to the table makes records
    // saved without its key unreadable.
    for (const FigureRow& row : figure_rows(m.kind)) {
        if (!m.figures.value(row.key, json()).is_number())
            throw std::invalid_argument(std::string("测量记录缺少 ") + row.key);
    }
    // Absent samples are accepted as an empty distribution; malformed ones make from_json throw.
    m.samples = BinnedSamples::from_json(object.value("samples", json::array()));
    return m;
}

}  // namespace pellucor::measure
