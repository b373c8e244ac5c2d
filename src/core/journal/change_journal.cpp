#include "core/journal/change_journal.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>

#include "core/diagnostics/system.h"
#include "core/shell/data_folder.h"
#include "core/tweaks/optimize.h"

namespace pellucor::journal {

using platform::Platform;
using platform::Result;

namespace {

constexpr std::string_view kRunPrefix = "run-";
constexpr std::string_view kRunSuffix = ".json";

struct OutcomeRow {
    UndoOutcome outcome;
    const char* name;
    const char* label;
};

constexpr std::array<OutcomeRow, 5> kOutcomes{{
    {UndoOutcome::restored, "restored", "已还原"},
    {UndoOutcome::already, "already", "已是原样"},
    {UndoOutcome::changed_since, "changed_since", "之后已被改动，未还原"},
    {UndoOutcome::irreversible, "irreversible", "无法自动撤销"},
    {UndoOutcome::failed, "failed", "还原失败"},
}};

const OutcomeRow& outcome_row(UndoOutcome outcome) {
    return *std::find_if(kOutcomes.begin(), kOutcomes.end(),
                         [outcome](const OutcomeRow& r) { return r.outcome == outcome; });
}

Result<std::string> journal_folder(Platform& platform) {
    return core::data_path(platform, kJournalFolder);
}

std::string run_file(const std::string& folder, const std::string& id) {
    return folder + "\\" + std::string(kRunPrefix) + id + std::string(kRunSuffix);
}

// Ids are made only of digits and dashes; anything else never names a file.
bool plausible_id(const std::string& id) {
    return !id.empty() && id.size() <= 40 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '-';
    });
}

// The ids of the run files in the folder, newest first.
std::vector<std::string> run_ids(Platform& platform, const std::string& folder) {
    std::vector<std::string> ids;
    auto listed = platform.files().list_folder(folder);
    if (!listed)
        return ids;
    for (const platform::FileEntry& entry : *listed) {
        if (entry.kind != platform::FileKind::file || !entry.name.starts_with(kRunPrefix) ||
            !entry.name.ends_with(kRunSuffix))
            continue;
        const std::string id = entry.name.substr(
            kRunPrefix.size(), entry.name.size() - kRunPrefix.size() - kRunSuffix.size());
        if (plausible_id(id))
            ids.push_back(id);
    }
    std::sort(ids.rbegin(), ids.rend());
    return ids;
}

std::string stamp_digits(const std::string& time) {
    std::string digits;
    for (char c : time) {
        if (c >= '0' && c <= '9')
            digits += c;
    }
    if (digits.size() == 14)
        digits.insert(8, "-");
    return digits;
}

}  // namespace

json run_to_json(const Run& run) {
    json changes = json::array();
    for (const Change& change : run.changes)
        changes.push_back(change_to_json(change));
    return {{"id", run.id},
            {"time", run.time},
            {"origin", run.origin},
            {"selection", run.selection},
            {"changes", changes}};
}

std::optional<Run> run_from_json(const json& object) {
    if (!object.is_object() || !object.contains("id") || !object["id"].is_string() ||
        !object.contains("changes") || !object["changes"].is_array())
        return std::nullopt;
    Run run;
    run.id = object["id"].get<std::string>();
    run.time = object.value("time", "");
    run.origin = object.value("origin", "");
    run.selection = object.value("selection", json::object());
    for (const json& item : object["changes"]) {
        auto change = change_from_json(item);
        if (!change)
            return std::nullopt;
        run.changes.push_back(std::move(*change));
    }
    return run;
}

JournalListing load_runs(Platform& platform) {
    JournalListing listing;
    const auto folder = journal_folder(platform);
    if (!folder)
        return listing;
    for (const std::string& id : run_ids(platform, *folder)) {
        const std::string file = run_file(*folder, id);
        auto bytes = platform.files().read_file(file);
        std::optional<Run> run;
        if (bytes)
            run = run_from_json(json::parse(*bytes, nullptr, false));
        if (!run || run->id != id) {
            listing.notes.push_back("变更记录 " + id + " 已损坏，已跳过。");
            continue;
        }
        listing.runs.push_back(std::move(*run));
    }
    return listing;
}

std::optional<Run> load_run(Platform& platform, const std::string& id) {
    const auto folder = journal_folder(platform);
    if (!folder || !plausible_id(id))
        return std::nullopt;
    auto bytes = platform.files().read_file(run_file(*folder, id));
    if (!bytes)
        return std::nullopt;
    auto run = run_from_json(json::parse(*bytes, nullptr, false));
    if (!run || run->id != id)
        return std::nullopt;
    return run;
}

Result<Run> save_run(Platform& platform, Run run) {
    auto folder = journal_folder(platform);
    if (!folder)
        return folder.error();
    if (auto made = platform.files().create_folders(*folder); !made)
        return made.error();
    run.time = local_time_text(platform, wall_now(platform));
    const std::vector<std::string> existing = run_ids(platform, *folder);
    const std::string stamp = stamp_digits(run.time);
    int sequence = 1;
    for (const std::string& id : existing) {
        if (id.starts_with(stamp + "-"))
            sequence = std::max(sequence, std::atoi(id.substr(stamp.size() + 1).c_str()) + 1);
    }
    const std::string number = std::to_string(sequence);
    run.id = stamp + "-" + std::string(number.size() < 3 ? 3 - number.size() : 0, '0') + number;
    if (auto written =
            platform.files().write_file(run_file(*folder, run.id), run_to_json(run).dump(2));
        !written)
        return written.error();
    // The newest kMaxRuns stay; the new run is among them.
    std::vector<std::string> ids = existing;
    ids.push_back(run.id);
    std::sort(ids.rbegin(), ids.rend());
    for (std::size_t i = kMaxRuns; i < ids.size(); ++i)
        platform.files().remove_file(run_file(*folder, ids[i]));
    return run;
}

std::optional<std::string> record_run(Platform& platform, const std::string& origin,
                                      const json& selection,
                                      const std::function<void(Platform&)>& body,
                                      std::string* save_note) {
    ChangeRecorder recorder;
    {
        JournalingPlatform journaling(platform, recorder);
        body(journaling);
    }
    Run run;
    run.origin = origin;
    run.selection = selection;
    run.changes = recorder.changes();
    if (run.changes.empty())
        return std::nullopt;
    auto saved = save_run(platform, std::move(run));
    if (!saved) {
        if (save_note)
            *save_note = "变更记录保存失败: " + format_win_error(saved.error());
        return std::nullopt;
    }
    return saved->id;
}

// ---- undo ----------------------------------------------------------------------------------

const char* undo_outcome_name(UndoOutcome outcome) {
    return outcome_row(outcome).name;
}

const char* undo_outcome_label(UndoOutcome outcome) {
    return outcome_row(outcome).label;
}

bool UndoReport::ok() const {
    return std::all_of(lines.begin(), lines.end(), [](const UndoLine& line) {
        return line.outcome != UndoOutcome::failed && line.outcome != UndoOutcome::changed_since;
    });
}

namespace {

UndoLine undo_one(Platform& journaling, Platform& machine, const Change& change, bool force) {
    UndoLine line{change, UndoOutcome::irreversible, change.instruction};
    if (!change.reversible())
        return line;
    const auto live = read_state(machine, change);
    if (!live) {
        line.outcome = UndoOutcome::failed;
        line.message = "读取当前状态失败: " + format_win_error(live.error());
        return line;
    }
    if (same_state(change.kind, *live, change.before)) {
        line.outcome = UndoOutcome::already;
        line.message = "当前已是修改前的状态。";
        return line;
    }
    if (!same_state(change.kind, *live, change.after) && !force) {
        line.outcome = UndoOutcome::changed_since;
        line.message = "当前为 " + state_text(change.kind, *live) +
                       "，与本次写入的值不同，可能已被其他程序或您修改；未还原（可强制撤销）。";
        return line;
    }
    const ActionResult written = write_state(journaling, change, change.before);
    line.outcome = written.ok ? UndoOutcome::restored : UndoOutcome::failed;
    line.message =
        written.ok ? "已还原为 " + state_text(change.kind, change.before) + "。" : written.message;
    return line;
}

}  // namespace

UndoReport undo_run(Platform& platform, const Run& run, bool force) {
    UndoReport report;
    std::string note;
    report.run_id = record_run(
        platform, "undo " + run.id, json{{"undo", run.id}, {"force", force}},
        [&](Platform& journaling) {
            for (auto it = run.changes.rbegin(); it != run.changes.rend(); ++it)
                report.lines.push_back(undo_one(journaling, platform, *it, force));
        },
        &note);
    report.note = note;
    return report;
}

// ---- drift ---------------------------------------------------------------------------------

DriftReport check_drift(Platform& platform) {
    DriftReport report;
    JournalListing listing = load_runs(platform);
    report.notes = listing.notes;
    std::set<std::string> seen;
    for (const Run& run : listing.runs) {
        for (auto it = run.changes.rbegin(); it != run.changes.rend(); ++it) {
            if (!it->reversible() || !seen.insert(it->identity()).second)
                continue;
            const auto live = read_state(platform, *it);
            if (!live) {
                report.notes.push_back(change_title(*it) +
                                       " 无法读取: " + format_win_error(live.error()));
                continue;
            }
            if (!same_state(it->kind, *live, it->after))
                report.items.push_back({*it, *live, run.id});
        }
    }
    return report;
}

bool ReapplyReport::ok() const {
    return std::all_of(lines.begin(), lines.end(), [](const auto& line) { return line.second.ok; });
}

ReapplyReport reapply(Platform& platform, const std::vector<DriftItem>& items) {
    ReapplyReport report;
    json targets = json::array();
    for (const DriftItem& item : items)
        targets.push_back(change_title(item.change));
    report.run_id =
        record_run(platform, "reapply", json{{"reapply", targets}}, [&](Platform& journaling) {
            for (const DriftItem& item : items) {
                report.lines.emplace_back(item,
                                          write_state(journaling, item.change, item.change.after));
            }
        });
    return report;
}

std::map<std::string, json> states_before_program(Platform& platform) {
    struct Series {
        json first_before;
        json last_after;
    };
    std::map<std::string, Series> series;
    const JournalListing listing = load_runs(platform);
    for (auto run = listing.runs.rbegin(); run != listing.runs.rend(); ++run) {
        for (const Change& change : run->changes) {
            if (!change.reversible())
                continue;
            auto [at, fresh] = series.try_emplace(change.identity(), Series{change.before, {}});
            if (!fresh && !same_state(change.kind, change.before, at->second.last_after))
                at->second.first_before = change.before;
            at->second.last_after = change.after;
        }
    }
    std::map<std::string, json> before;
    for (auto& [identity, states] : series)
        before.emplace(identity, std::move(states.first_before));
    return before;
}

}  // namespace pellucor::journal
