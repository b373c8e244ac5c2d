// pellucor-cli's measure group: the latency probe, frame-time captures, the saved
// measurements and their comparison.
#include "cli/cli_context.h"
#include "core/measure/comparison.h"
#include "core/measure/frame_times.h"
#include "core/measure/latency_probe.h"
#include "core/measure/measurement_store.h"
#include "platform/install_folder.h"

namespace pellucor::cli {

namespace {

using measure::Measurement;

constexpr const char* kMeasureUsage =
    "measure 需要 run [--seconds N] [--label 文字]、list、show 编号、compare 编号A 编号B 或 "
    "frames 文件 [--label 文字]";

// The value of `--name VALUE` among `args` (removed from them), or nullopt.
std::optional<std::string> take_option(std::vector<std::string>& args, const std::string& name) {
    const auto at = std::find(args.begin(), args.end(), name);
    if (at == args.end())
        return std::nullopt;
    if (at + 1 == args.end())
        throw UsageError("选项 " + name + " 需要一个值");
    std::string value = *(at + 1);
    args.erase(at, at + 2);
    return value;
}

json summary_json(const Measurement& m) {
    return {{"id", m.id},
            {"time", m.time},
            {"kind", measure::kind_name(m.kind)},
            {"label", m.label},
            {"samples", m.figures.value("samples", 0)},
            {"journal_run", m.journal_run.is_object() ? m.journal_run["id"] : json(nullptr)}};
}

json measurement_json(const Measurement& m) {
    json out = {{"ok", true}};
    json full = measure::measurement_to_json(m);
    full.erase("samples");  // the binned distribution is for comparisons, not for reading
    out.update(full);
    return out;
}

json saved_json(platform::Platform& machine, Measurement m) {
    auto saved = measure::save_measurement(machine, std::move(m));
    if (auto* problem = std::get_if<std::string>(&saved))
        return failure_json(*problem);
    return measurement_json(std::get<Measurement>(saved));
}

json run_probe(Context& ctx, std::vector<std::string> args) {
    const std::string label = take_option(args, "--label").value_or("");
    int seconds = measure::kDefaultSeconds;
    if (const auto text = take_option(args, "--seconds")) {
        const auto number = parse_integer(*text);
        if (!number || *number < measure::kMinSeconds || *number > measure::kMaxSeconds)
            throw UsageError("--seconds 应为 3 到 120 的整数");
        seconds = static_cast<int>(*number);
    }
    if (!args.empty())
        throw UsageError(kMeasureUsage);
    measure::ProbeOutcome outcome = measure::run_latency_probe(ctx.machine(), seconds, label);
    if (!outcome.measurement)
        return failure_json(outcome.error);
    return saved_json(ctx.machine(), std::move(*outcome.measurement));
}

json import_frames(Context& ctx, std::vector<std::string> args) {
    const std::string label = take_option(args, "--label").value_or("");
    if (args.size() != 1)
        throw UsageError(kMeasureUsage);
    const platform::HostFile file = platform::read_host_file(platform::path_from_utf8(args[0]));
    if (!file.exists)
        return failure_json("找不到文件: " + args[0]);
    if (!file.error.empty())
        return failure_json("无法读取 " + args[0] + "：" + file.error);
    auto imported = measure::import_frame_times(ctx.machine(), file.bytes, args[0], label);
    if (auto* problem = std::get_if<std::string>(&imported))
        return failure_json(args[0] + "：" + *problem);
    return saved_json(ctx.machine(), std::get<Measurement>(std::move(imported)));
}

json list_json(Context& ctx) {
    const measure::MeasurementListing listing = measure::load_measurements(ctx.machine());
    json items = json::array();
    for (const Measurement& m : listing.measurements)
        items.push_back(summary_json(m));
    return {{"ok", true}, {"measurements", items}, {"notes", listing.notes}};
}

json show_json(Context& ctx, const std::string& reference) {
    auto found = measure::find_measurement(measure::load_measurements(ctx.machine()), reference);
    if (auto* problem = std::get_if<std::string>(&found))
        return failure_json(*problem);
    return measurement_json(std::get<Measurement>(found));
}

json compare_json(Context& ctx, const std::string& first, const std::string& second) {
    const measure::MeasurementListing listing = measure::load_measurements(ctx.machine());
    auto before = measure::find_measurement(listing, first);
    auto after = measure::find_measurement(listing, second);
    for (auto* found : {&before, &after}) {
        if (auto* problem = std::get_if<std::string>(found))
            return failure_json(*problem);
    }
    const Measurement& a = std::get<Measurement>(before);
    const Measurement& b = std::get<Measurement>(after);
    if (a.kind != b.kind)
        return failure_json("两次测量的种类不同（系统延迟与帧时间），无法对比");
    json out = {{"ok", true}, {"before", summary_json(a)}, {"after", summary_json(b)}};
    out.update(measure::comparison_to_json(measure::compare(a, b)));
    return out;
}

json cmd_measure(Context& ctx, const std::vector<std::string>& args) {
    const std::string& verb = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (verb == "run")
        return run_probe(ctx, rest);
    if (verb == "frames")
        return import_frames(ctx, rest);
    if (verb == "list" && rest.empty())
        return list_json(ctx);
    if (verb == "show" && rest.size() == 1)
        return show_json(ctx, rest[0]);
    if (verb == "compare" && rest.size() == 2)
        return compare_json(ctx, rest[0], rest[1]);
    throw UsageError(kMeasureUsage);
}

}  // namespace

std::vector<CommandRow> measure_commands() {
    return {
        {"measure", 1, kAnyCount, cmd_measure,
         "  measure run [--seconds N] [--label 文字] | list | show 编号 | compare 编号A 编号B |\n"
         "          frames 文件 [--label 文字]\n"
         "                                  测量系统延迟（默认 10 秒，3 到 120 秒）、导入帧时间"
         "记录、列出、查看或对比保存的测量；编号也可写 latest、before:记录编号、after:记录编号"},
    };
}

}  // namespace pellucor::cli
