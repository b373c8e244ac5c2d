/*
 * Turns an argument list into one command run and one JSON answer. run_cli strips the global
 * options from the front of the arguments, loads the settings into a Context, finds the command by
 * name in a table joined from the group functions, checks the argument count and calls the row's
 * handler. Handlers return JSON instead of printing it, so output and exit status are decided
 * here. Exceptions carry the failures: launch and usage errors end with the usage text, other
 * standard exceptions with a plain failure object. The integer parser below serves command
 * handlers in other files.
 */
#include "cli/cli.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "cli/cli_context.h"
#include "core/bridge/features_api.h"
#include "core/diagnostics/gpu_driver_detect.h"
#include "core/diagnostics/system.h"
#include "core/diagnostics/system_info.h"
#include "core/tweaks/optimize.h"
#include "core/tweaks/registry_query.h"
#include "core/tweaks/shell_refresh.h"
#include "core/tweaks/tweak_catalogue.h"
#include "core/tweaks/win32_priority.h"
#include "platform/install_folder.h"
#include "platform/launch.h"
#include "platform/reg_value_json.h"

#ifndef _WIN32
#include "platform/sandbox/sandbox_platform.h"
#endif

namespace pellucor::cli {

using json = nlohmann::ordered_json;
using platform::Platform;

namespace {

constexpr const char* kUsageHead =
    "用法: pellucor-cli [--sandbox 文件夹] [--profile 名称|文件] [--standard-user] [--as-system] "
    "[--settings 文件] 命令 ...\n"
    "命令:\n";

// Every command, group by group; a new group adds its line here.
const std::vector<CommandRow>& all_commands() {
    // Built once, on the first call, and kept for the life of the process, so the row iterator
    // held by run_cli stays valid while its handler runs.
    static const std::vector<CommandRow> rows = [] {
        std::vector<CommandRow> all;
        for (auto group : {system_commands, optimize_commands, latency_commands, settings_commands,
                           cleanup_commands, diagnostics_commands, journal_commands,
                           measure_commands, keep_commands}) {
            // Each call to group() returns a new vector; the local makes begin and end belong to
            // the same one.
            auto rows_of_group = group();
            all.insert(all.end(), rows_of_group.begin(), rows_of_group.end());
        }
        return all;
    }();
    return rows;
}

std::string usage_text() {
    std::string text = kUsageHead;
    for (const CommandRow& row : all_commands())
        text += std::string(row.usage) + "\n";
    return text;
}

core::IniDocument load_settings_file(const std::filesystem::path& file) {
    const platform::HostFile read = platform::read_host_file(file);
    core::LoadedSettings loaded =
        core::load_settings(file.string(), read.exists, read.bytes, read.error);
    if (!loaded.problem.empty())
        throw UsageError(loaded.problem);
    // The document is a member of a local, which a return does not move by itself; without
    // std::move it would be copied.
    return std::move(loaded.document);
}

void write_result(std::ostream& out, const json& result) {
    if (const auto headline = result.find(kHeadlineKey);
        headline != result.end() && headline->is_string())
        out << headline->get<std::string>() << '\n';
    // With the replace handler, invalid UTF-8 in a result becomes U+FFFD; the default handler
    // would throw and lose the answer.
    out << result.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
}

int print(std::ostream& out, const json& result) {
    write_result(out, result);
    // An answer without "ok" counts as failed.
    return result.value("ok", false) ? kExitOk : kExitFailed;
}

int usage_error(std::ostream& out, std::ostream& err, const std::string& message,
                const std::string& headline = {}) {
    // The message and usage go to the error stream, so a script reading the output stream still
    // gets the JSON object there.
    err << message << '\n' << usage_text();
    json result = failure_json(message);
    if (!headline.empty())
        result[kHeadlineKey] = headline;
    write_result(out, result);
    return kExitUsage;
}

// Takes --settings FILE from among the global options before the command, which may come in
// any order; given twice, the last one counts.
std::optional<std::filesystem::path> take_settings_option(std::vector<std::string>& args) {
    std::optional<std::filesystem::path> file;
    std::size_t at = 0;
    // The scan stops at the first argument without a leading "--", so a --settings after the
    // command name is left to that command.
    while (at < args.size() && args[at].starts_with("--")) {
        if (args[at] == "--settings") {
            if (at + 1 >= args.size())
                throw platform::LaunchError("选项 --settings 需要一个值");
            file = platform::path_from_utf8(args[at + 1]);
            // Erasing the pair moves the next argument to `at`, hence no advance. For --sandbox d
            // --settings s logs, `at` goes from 0 to 2, the pair goes, and "logs" at 2 ends the
            // loop.
            args.erase(args.begin() + static_cast<long>(at),
                       args.begin() + static_cast<long>(at) + 2);
            continue;
        }
        // These options are stepped over with their values; otherwise the value, lacking "--",
        // would end the scan before a later --settings.
        const bool takes_value = args[at] == "--sandbox" || args[at] == "--profile";
        at += takes_value ? 2 : 1;
    }
    return file;
}

}  // namespace

json action_json(const ActionResult& result) {
    return {{"ok", result.ok}, {"message", result.message}};
}

json failure_json(const std::string& error) {
    return {{"ok", false}, {"error", error}};
}

namespace {

// The sign, base and digits of an integer as typed; nullopt when it is not written as one.
struct IntegerText {
    bool negative = false;
    int base = 10;
    // A view into the caller's text, valid only while that string lives.
    std::string_view digits;
};

std::optional<IntegerText> integer_text(std::string_view text) {
    IntegerText parts;
    parts.negative = text.starts_with('-');
    // One sign at most is removed, and before the base prefix: "-0x10" gives -16, while "+-5"
    // fails the digit check.
    if (parts.negative || text.starts_with('+'))
        text.remove_prefix(1);
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        parts.base = 16;
    }
    const auto digit = [&](char c) {
        return (c >= '0' && c <= '9') ||
               (parts.base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    };
    // The empty test is needed because all_of accepts an empty range: "", "-" and "0x" all end
    // here.
    if (text.empty() || !std::all_of(text.begin(), text.end(), digit))
        return std::nullopt;
    parts.digits = text;
    return parts;
}

}  // namespace

bool written_as_integer(const std::string& text) {
    return integer_text(text).has_value();
}

std::optional<std::int64_t> parse_integer(const std::string& text) {
    const auto parts = integer_text(text);
    if (!parts)
        return std::nullopt;
    std::uint64_t magnitude = 0;
    const char* end = parts->digits.data() + parts->digits.size();
    // The digits are already checked, so the failure left is a magnitude above 2^64-1.
    if (std::from_chars(parts->digits.data(), end, magnitude, parts->base).ec != std::errc())
        return std::nullopt;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!parts->negative) {
        if (magnitude > kMax)
            return std::nullopt;
        return static_cast<std::int64_t>(magnitude);
    }
    // The negative side reaches one further than the positive: 2^63 is accepted here but refused
    // above. For -5, ~5 + 1 is 2^64-5, which converts to -5.
    if (magnitude > kMax + 1)
        return std::nullopt;
    // -2^63 has no positive counterpart: negate in unsigned arithmetic.
    return static_cast<std::int64_t>(~magnitude + 1);
}

int run_cli(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
    try {
        // Runs before take_launch_options, which then sees the arguments without --settings.
        const std::filesystem::path settings_file =
            take_settings_option(args).value_or(platform::default_settings_file());
        Context ctx{platform::take_launch_options(args, true), err, nullptr, {}, {}};
        const core::IniDocument settings = load_settings_file(settings_file);
        // Assigned whole before the power-plan path is set; the other order would overwrite that
        // path.
        ctx.settings = bridge_settings(settings);
        // The installation's own power-plan file, when one is shipped in its assets folder.
        ctx.settings.power_plan.asset_file = platform::engine_asset_path("optimizerDuck.pow");
        ctx.hosts_block = HostsBlockSettings::from(settings);
        ctx.settings_file = settings_file;
        if (args.empty())
            return usage_error(out, err, "缺少命令");
        const std::string name = args.front();
        args.erase(args.begin());
        const auto& commands = all_commands();
        const auto row = std::find_if(commands.begin(), commands.end(),
                                      [&](const CommandRow& r) { return name == r.name; });
        if (row == commands.end())
            return usage_error(out, err, "未知命令: " + name);
        // The name is already removed, so only the command's own arguments count. A max_args of
        // kAnyCount is the largest size_t and sets no upper limit.
        if (args.size() < row->min_args || args.size() > row->max_args) {
            return usage_error(out, err, name + " 的参数个数不对");
        }
        json result = row->run(ctx, args);
        // What opening the machine set right joins the command's own notes.
        if (!ctx.notes.empty() && result.is_object() &&
            (!result.contains("notes") || result["notes"].is_array())) {
            // Indexing creates a null entry when "notes" is missing, which then becomes an array.
            // A "notes" of another type was excluded above and stays as the command wrote it.
            json& notes = result["notes"];
            if (notes.is_null())
                notes = json::array();
            for (const std::string& note : ctx.notes)
                notes.push_back(note);
        }
        return print(out, result);
    } catch (const platform::LaunchError& e) {
        return usage_error(out, err, e.what());
    } catch (const UsageError& e) {
        // UsageError is a runtime_error, so this handler has to precede the std::exception one to
        // keep the usage text and the headline.
        return usage_error(out, err, e.what(), e.headline());
    } catch (const std::exception& e) {
        return print(out, failure_json(e.what()));
    }
}

}  // namespace pellucor::cli
