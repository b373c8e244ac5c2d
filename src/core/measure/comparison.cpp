#include "core/measure/comparison.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <stdexcept>

namespace pellucor::measure {

namespace {

// A resample of `bins`: as many draws with replacement as it holds samples, as counts per bin
// (a multinomial draw made of one binomial draw per bin).
SampleSet resample(const SampleSet& bins, std::mt19937_64& random) {
    std::vector<Run> runs(bins.runs().begin(), bins.runs().end());
    std::uint64_t left = bins.size();
    double mass_left = static_cast<double>(bins.size());
    for (Run& run : runs) {
        const double weight = static_cast<double>(run.count);
        std::uint64_t drawn = left;
        if (weight < mass_left && left > 0) {
            std::binomial_distribution<std::uint64_t> draw(left, weight / mass_left);
            drawn = draw(random);
        }
        run.count = drawn;
        left -= drawn;
        mass_left -= weight;
    }
    return SampleSet::from_runs(std::move(runs));
}

// The bootstrap differences (after − before) of every testable figure, sorted per figure.
std::vector<std::vector<double>> bootstrap_differences(std::span<const FigureRow> rows,
                                                       const SampleSet& before,
                                                       const SampleSet& after) {
    std::mt19937_64 random(kBootstrapSeed);
    std::vector<std::vector<double>> differences(rows.size());
    for (int round = 0; round < kResamples; ++round) {
        const SampleSet b = resample(before, random);
        const SampleSet a = resample(after, random);
        for (std::size_t i = 0; i < rows.size(); ++i)
            differences[i].push_back(figure_value(rows[i], a) - figure_value(rows[i], b));
    }
    for (auto& list : differences)
        std::sort(list.begin(), list.end());
    return differences;
}

FigureComparison named(const char* key, const char* label, const char* unit) {
    FigureComparison line;
    line.key = key;
    line.label = label;
    line.unit = unit;
    return line;
}

std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

void judge(const FigureRow& row, FigureComparison& line, std::uint64_t before_samples,
           std::uint64_t after_samples, const std::vector<double>& differences) {
    const std::uint64_t needed = min_samples_for_test(row);
    if (needed == 0) {
        line.reason = "单个样本，无法做统计检验";
        return;
    }
    if (before_samples < needed || after_samples < needed) {
        line.reason = "样本太少：" + std::string(row.label) + " 需要每次至少 " +
                      std::to_string(needed) + " 个样本（这两次分别有 " +
                      std::to_string(before_samples) + " 和 " + std::to_string(after_samples) +
                      " 个）";
        return;
    }
    const auto at = [&](double share) {
        const auto index =
            static_cast<std::size_t>(share * static_cast<double>(differences.size() - 1) + 0.5);
        return differences[index];
    };
    line.interval_low = at(0.025);
    line.interval_high = at(0.975);
    const std::string interval = "95% 区间 [" + number_text(*line.interval_low) + ", " +
                                 number_text(*line.interval_high) + "] " + row.unit;
    if (*line.interval_low <= 0 && *line.interval_high >= 0) {
        line.verdict = kNoDifference;
        line.reason = interval + " 含 0";
        return;
    }
    const double nearest = std::min(std::abs(*line.interval_low), std::abs(*line.interval_high));
    if (nearest < line.threshold) {
        line.verdict = kNoDifference;
        line.reason = interval + "，差异小于阈值 " + number_text(line.threshold) + " " + row.unit;
        return;
    }
    const bool went_up = *line.interval_low > 0;
    line.verdict = went_up == row.higher_is_better ? kImproved : kWorse;
    line.reason = interval + "，超过阈值 " + number_text(line.threshold) + " " + row.unit;
}

double reading(const json& details, const json::json_pointer& where) {
    return details.contains(where) && details[where].is_number() ? details[where].get<double>()
                                                                 : std::nan("");
}

// The single readings of a lateness measurement, shown side by side without a verdict.
std::vector<FigureComparison> compare_readings(const Measurement& before,
                                               const Measurement& after) {
    struct ReadingRow {
        const char* key;
        const char* label;
        const char* unit;
        const char* pointer;
    };
    static constexpr std::array<ReadingRow, 3> kReadings{{
        {"timer_resolution_ms", "当前计时器精度", "ms", "/timer_resolution/current_ms"},
        {"interrupt_pct", "中断时间占比", "%", "/interrupts/interrupt_pct"},
        {"deferred_pct", "延迟过程调用时间占比", "%", "/interrupts/deferred_pct"},
    }};
    std::vector<FigureComparison> lines;
    if (before.kind != Kind::latency)
        return lines;
    for (const ReadingRow& row : kReadings) {
        const json::json_pointer where(row.pointer);
        FigureComparison line = named(row.key, row.label, row.unit);
        line.before = reading(before.details, where);
        line.after = reading(after.details, where);
        line.difference = line.after - line.before;
        line.reason = "单次读数，无法做统计检验";
        lines.push_back(line);
    }
    return lines;
}

json finite_or_null(double value) {
    return std::isfinite(value) ? json(value) : json(nullptr);
}

json line_json(const FigureComparison& line) {
    return {{"key", line.key},
            {"label", line.label},
            {"unit", line.unit},
            {"before", finite_or_null(line.before)},
            {"after", finite_or_null(line.after)},
            {"difference", finite_or_null(line.difference)},
            {"interval", line.interval_low
                             ? json::array({*line.interval_low, line.interval_high.value_or(0)})
                             : json(nullptr)},
            {"threshold", line.threshold},
            {"verdict", line.verdict ? json(*line.verdict) : json(nullptr)},
            {"reason", line.reason}};
}

}  // namespace

Comparison compare(const Measurement& before, const Measurement& after) {
    if (before.kind != after.kind)
        throw std::invalid_argument("两次测量的种类不同（系统延迟与帧时间），无法对比");
    const std::span<const FigureRow> rows = figure_rows(before.kind);
    const SampleSet before_bins = before.samples.as_samples();
    const SampleSet after_bins = after.samples.as_samples();
    const auto differences = bootstrap_differences(rows, before_bins, after_bins);
    Comparison comparison;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FigureRow& row = rows[i];
        FigureComparison line = named(row.key, row.label, row.unit);
        line.before = before.figures.value(row.key, 0.0);
        line.after = after.figures.value(row.key, 0.0);
        line.difference = line.after - line.before;
        line.threshold = std::max(row.min_change, row.min_change_share * std::abs(line.before));
        judge(row, line, before_bins.size(), after_bins.size(), differences[i]);
        comparison.figures.push_back(line);
    }
    comparison.readings = compare_readings(before, after);
    return comparison;
}

json comparison_to_json(const Comparison& comparison) {
    json figures = json::array();
    for (const FigureComparison& line : comparison.figures)
        figures.push_back(line_json(line));
    json readings = json::array();
    for (const FigureComparison& line : comparison.readings)
        readings.push_back(line_json(line));
    return {{"figures", figures}, {"readings", readings}};
}

}  // namespace pellucor::measure
