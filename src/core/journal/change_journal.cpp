#include "core/journal/change_journal.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <variant>

#include "core/diagnostics/system.h"
#include "core/journal/every_user.h"
#include "core/paths.h"
#include "core/shell/data_folder.h"
#include "core/shell/user_profiles.h"
#include "core/text.h"
#include "core/tweaks/optimize.h"

namespace pellucor::journal {

using platform::Platform;
using platform::Result;

namespace {

// The journal folder holds per run: run-ID.jsonl, the run's log (a header line, then each
// change written ahead and settled, then a line marking the run complete; rewritten compactly
// once complete), and run-ID.summary.json beside it once complete. run-ID.json is a run kept by
// an earlier version of the program: one JSON object, read as a complete run.
constexpr std::string_view kRunPrefix = "run-";
constexpr std::string_view kLogSuffix = ".jsonl";
constexpr std::string_view kSummarySuffix = ".summary.json";
constexpr std::string_view kLegacySuffix = ".json";
constexpr const char* kLogFormat = "pellucor-journal-run";
constexpr int kLogVersion = 2;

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

std::string run_path(const std::string& folder, const std::string& id, std::string_view suffix) {
    return core::join_windows_path(folder, std::string(kRunPrefix) + id + std::string(suffix));
}

// Ids are made only of digits and dashes; anything else never names a file.
bool plausible_id(const std::string& id) {
    return !id.empty() && id.size() <= 40 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '-';
    });
}

// What the folder holds of one run.
struct RunFiles {
    bool log = false;
    bool summary = false;
    bool legacy = false;
    std::uint64_t bytes = 0;
};

// The runs in the folder by id, newest first.
std::vector<std::pair<std::string, RunFiles>> run_files(Platform& platform,
                                                        const std::string& folder) {
    std::map<std::string, RunFiles, std::greater<>> runs;
    auto listed = platform.files().list_folder(folder);
    if (!listed)
        return {};
    for (const platform::FileEntry& entry : *listed) {
        if (entry.kind != platform::FileKind::file || !entry.name.starts_with(kRunPrefix))
            continue;
        for (const std::string_view suffix : {kLogSuffix, kSummarySuffix, kLegacySuffix}) {
            if (!entry.name.ends_with(suffix))
                continue;
            const std::string id = entry.name.substr(
                kRunPrefix.size(), entry.name.size() - kRunPrefix.size() - suffix.size());
            if (!plausible_id(id))
                continue;
            RunFiles& files = runs[id];
            (suffix == kLogSuffix       ? files.log
             : suffix == kSummarySuffix ? files.summary
                                        : files.legacy) = true;
            files.bytes += entry.size;
            break;
        }
    }
    return {runs.begin(), runs.end()};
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

std::string numbered_id(const std::string& stamp, int sequence) {
    const std::string number = std::to_string(sequence);
    return stamp + "-" + std::string(number.size() < 3 ? 3 - number.size() : 0, '0') + number;
}

json header_of(const Run& run) {
    return {{"format", kLogFormat}, {"version", kLogVersion}, {"id", run.id},
            {"time", run.time},     {"origin", run.origin},   {"selection", run.selection}};
}

std::string line_of(const json& record) {
    return record.dump() + "\n";
}

// The whole log of a complete run: the header, each change as made, and the closing line.
std::string complete_log(const Run& run) {
    std::string bytes = line_of(header_of(run));
    for (std::size_t i = 0; i < run.changes.size(); ++i)
        bytes += line_of({{"settled", i}, {"change", change_to_json(run.changes[i])}});
    return bytes + line_of({{"complete", true}, {"changes", run.changes.size()}});
}

RunSummary summary_of(const Run& run) {
    RunSummary summary{run.id, run.time, run.origin, run.changes.size(), 0, run.complete};
    summary.irreversible = static_cast<std::size_t>(std::count_if(
        run.changes.begin(), run.changes.end(), [](const Change& c) { return !c.reversible(); }));
    return summary;
}

json summary_json(const RunSummary& summary) {
    return {{"id", summary.id},
            {"time", summary.time},
            {"origin", summary.origin},
            {"changes", summary.changes},
            {"irreversible", summary.irreversible},
            {"complete", summary.complete}};
}

std::optional<RunSummary> summary_from_json(const json& object, const std::string& id) {
    if (!object.is_object() || object.value("id", json()) != id ||
        !object.value("changes", json()).is_number_unsigned() ||
        !object.value("irreversible", json()).is_number_unsigned() ||
        !object.value("time", json()).is_string() || !object.value("origin", json()).is_string())
        return std::nullopt;
    return RunSummary{id,
                      object["time"].get<std::string>(),
                      object["origin"].get<std::string>(),
                      object["changes"].get<std::size_t>(),
                      object["irreversible"].get<std::size_t>(),
                      object.value("complete", json()) == true};
}

// A change record's entry number and change, when the record is one.
std::optional<std::pair<std::size_t, Change>> entry_of(const json& record, const char* verb) {
    if (!record.contains(verb) || !record[verb].is_number_unsigned() || !record.contains("change"))
        return std::nullopt;
    auto change = change_from_json(record["change"]);
    if (!change)
        return std::nullopt;
    return std::pair{record[verb].get<std::size_t>(), std::move(*change)};
}

// Reads a run's log. A change written ahead and never settled is unfinished; a last line cut
// short by the program being stopped is no record.
std::optional<Run> run_from_log(const std::string& bytes, const std::string& id) {
    std::vector<json> records;
    for (std::size_t from = 0; from < bytes.size();) {
        const std::size_t end = std::min(bytes.find('\n', from), bytes.size());
        json record = json::parse(bytes.substr(from, end - from), nullptr, false);
        if (record.is_discarded() && end < bytes.size())
            return std::nullopt;  // only the line being written when it stopped may be cut
        if (!record.is_discarded())
            records.push_back(std::move(record));
        from = end + 1;
    }
    if (records.empty() || records[0].value("format", json()) != kLogFormat ||
        records[0].value("id", json()) != id)
        return std::nullopt;
    const json& header = records[0];
    Run run;
    run.id = id;
    run.time = header.value("time", json()).is_string() ? header["time"].get<std::string>() : "";
    run.origin =
        header.value("origin", json()).is_string() ? header["origin"].get<std::string>() : "";
    run.selection = header.value("selection", json::object());
    run.complete = false;
    std::map<std::size_t, Change> entries;
    for (std::size_t i = 1; i < records.size(); ++i) {
        const json& record = records[i];
        if (auto intent = entry_of(record, "intent")) {
            intent->second.unfinished = true;
            entries[intent->first] = std::move(intent->second);
        } else if (auto settled = entry_of(record, "settled")) {
            entries[settled->first] = std::move(settled->second);
        } else if (record.contains("dropped") && record["dropped"].is_number_unsigned()) {
            entries.erase(record["dropped"].get<std::size_t>());
        } else if (record.value("complete", json()) == true) {
            run.complete = true;
        } else {
            return std::nullopt;
        }
    }
    for (auto& [entry, change] : entries)
        run.changes.push_back(std::move(change));
    return run;
}

std::optional<Run> read_run(Platform& platform, const std::string& folder, const std::string& id,
                            const RunFiles& files) {
    if (files.log) {
        auto bytes = platform.files().read_file(run_path(folder, id, kLogSuffix));
        return bytes ? run_from_log(*bytes, id) : std::nullopt;
    }
    auto bytes = platform.files().read_file(run_path(folder, id, kLegacySuffix));
    if (!bytes)
        return std::nullopt;
    auto run = run_from_json(json::parse(*bytes, nullptr, false));
    if (!run || run->id != id)
        return std::nullopt;
    return run;
}

std::string damaged_note(const std::string& id) {
    return "变更记录 " + id + " 已损坏，已跳过。";
}

// Drops the oldest runs beyond kMaxRuns or kMaxJournalBytes; the run `kept` stays.
void prune(Platform& platform, const std::string& folder, const std::string& kept) {
    std::size_t count = 0;
    std::uint64_t bytes = 0;
    for (const auto& [id, files] : run_files(platform, folder)) {
        ++count;
        bytes += files.bytes;
        if (id == kept || (count <= kMaxRuns && bytes <= kMaxJournalBytes))
            continue;
        for (const std::string_view suffix : {kSummarySuffix, kLogSuffix, kLegacySuffix})
            platform.files().remove_file(run_path(folder, id, suffix));
    }
}

// Writes a run's log as it happens: the header when the first change comes (the file made
// exclusively under a fresh id), then each change ahead of being made and as it ended, each
// line flushed to the disk before the change goes on.
class RunWriter final : public ChangeSink {
public:
    RunWriter(Platform& platform, std::string origin, json selection) : platform_(platform) {
        run_.origin = std::move(origin);
        run_.selection = std::move(selection);
    }

    void intended(std::size_t entry, const Change& change) override {
        append({{"intent", entry}, {"change", change_to_json(change)}});
    }
    void settled(std::size_t entry, const Change& change) override {
        append({{"settled", entry}, {"change", change_to_json(change)}});
    }
    void dropped(std::size_t entry) override { append({{"dropped", entry}}); }

    // Nothing was kept: the log goes, when there is one.
    void discard() {
        if (opened_)
            platform_.files().remove_file(log_file());
    }

    // The run complete: its log rewritten compactly, its summary beside it, the oldest runs
    // dropped. Also what saves a run whose log could not be written ahead.
    Result<Run> finish(std::vector<Change> changes) {
        if (!opened_) {
            if (auto made = open(); !made)
                return made.error();
        }
        run_.changes = std::move(changes);
        run_.complete = true;
        if (auto written = platform_.files().write_file(log_file(), complete_log(run_)); !written)
            return written.error();
        // Without its summary a run is only read whole in the list.
        platform_.files().write_file(run_path(folder_, run_.id, kSummarySuffix),
                                     summary_json(summary_of(run_)).dump(2));
        prune(platform_, folder_, run_.id);
        return run_;
    }

    // Why the log could not be written ahead, when it could not.
    const std::optional<platform::SysError>& trouble() const { return trouble_; }

private:
    std::string log_file() const { return run_path(folder_, run_.id, kLogSuffix); }

    // Makes the log under the next free id of this second: a file another run made first is
    // never replaced.
    platform::Status open() {
        auto folder = journal_folder(platform_);
        if (!folder)
            return folder.error();
        folder_ = *folder;
        if (auto made = platform_.files().create_folders(folder_); !made)
            return made;
        run_.time = local_time_text(platform_, wall_now(platform_));
        const std::string stamp = stamp_digits(run_.time);
        const auto existing = run_files(platform_, folder_);
        int sequence = 1;
        for (const auto& [id, files] : existing) {
            if (id.starts_with(stamp + "-"))
                sequence = std::max(sequence, std::atoi(id.substr(stamp.size() + 1).c_str()) + 1);
        }
        for (int tries = 0; tries < 10000; ++tries, ++sequence) {
            run_.id = numbered_id(stamp, sequence);
            if (platform_.files().kind(run_path(folder_, run_.id, kLegacySuffix)) !=
                platform::FileKind::missing)
                continue;
            auto made = platform_.files().create_new_file(log_file(), line_of(header_of(run_)));
            if (made) {
                opened_ = true;
                return made;
            }
            if (made.error().code != platform::win_error::file_exists)
                return made;
        }
        return platform::SysError{platform::win_error::file_exists, "没有可用的变更记录编号"};
    }

    void append(const json& record) {
        if (trouble_)
            return;
        platform::Status written = opened_ ? platform::ok_status() : open();
        if (written)
            written = platform_.files().append_file(log_file(), line_of(record));
        if (!written)
            trouble_ = written.error();
    }

    Platform& platform_;
    Run run_;
    std::string folder_;
    bool opened_ = false;
    std::optional<platform::SysError> trouble_;
};

}  // namespace

const char* run_state_label(bool complete) {
    return complete ? "" : "未完成";
}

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
    for (const auto& [id, files] : run_files(platform, *folder)) {
        if (!files.log && !files.legacy)
            continue;
        auto run = read_run(platform, *folder, id, files);
        if (!run) {
            listing.notes.push_back(damaged_note(id));
            continue;
        }
        listing.runs.push_back(std::move(*run));
    }
    return listing;
}

RunIndex list_runs(Platform& platform) {
    RunIndex index;
    const auto folder = journal_folder(platform);
    if (!folder)
        return index;
    for (const auto& [id, files] : run_files(platform, *folder)) {
        if (!files.log && !files.legacy)
            continue;
        std::optional<RunSummary> summary;
        if (files.summary) {
            if (auto bytes = platform.files().read_file(run_path(*folder, id, kSummarySuffix)))
                summary = summary_from_json(json::parse(*bytes, nullptr, false), id);
        }
        if (!summary) {
            if (auto run = read_run(platform, *folder, id, files))
                summary = summary_of(*run);
        }
        if (summary)
            index.runs.push_back(std::move(*summary));
        else
            index.notes.push_back(damaged_note(id));
    }
    return index;
}

std::optional<Run> load_run(Platform& platform, const std::string& id) {
    const auto folder = journal_folder(platform);
    if (!folder || !plausible_id(id))
        return std::nullopt;
    RunFiles files;
    files.log =
        platform.files().kind(run_path(*folder, id, kLogSuffix)) == platform::FileKind::file;
    files.legacy =
        platform.files().kind(run_path(*folder, id, kLegacySuffix)) == platform::FileKind::file;
    if (!files.log && !files.legacy)
        return std::nullopt;
    return read_run(platform, *folder, id, files);
}

Result<Run> save_run(Platform& platform, Run run) {
    RunWriter writer(platform, std::move(run.origin), std::move(run.selection));
    return writer.finish(std::move(run.changes));
}

RecordedRun record_journaled_run(Platform& platform, const std::string& origin,
                                 const json& selection,
                                 const std::function<void(Platform&)>& body) {
    RunWriter writer(platform, origin, selection);
    ChangeRecorder recorder(writer);
    {
        JournalingPlatform journaling(platform, recorder);
        body(journaling);
    }
    std::vector<Change> changes = recorder.changes();
    RecordedRun recorded;
    recorded.changes = changes.size();
    if (changes.empty()) {
        writer.discard();
        return recorded;
    }
    const std::optional<platform::SysError> trouble = writer.trouble();
    auto saved = writer.finish(std::move(changes));
    if (!saved) {
        recorded.note = "变更记录保存失败: " + format_win_error(saved.error());
        return recorded;
    }
    if (trouble)
        recorded.note =
            "变更记录未能在修改前写入（" + format_win_error(*trouble) + "），已在运行结束时补存。";
    recorded.id = saved->id;
    return recorded;
}

std::optional<std::string> record_run(Platform& platform, const std::string& origin,
                                      const json& selection,
                                      const std::function<void(Platform&)>& body,
                                      std::string* save_note) {
    RecordedRun recorded = record_journaled_run(platform, origin, selection, body);
    if (save_note && !recorded.note.empty())
        *save_note = std::move(recorded.note);
    return recorded.id;
}

// ---- users' hives -------------------------------------------------------------------------

namespace {

// A change made in a user's hive (HKU\\<SID>\\... or HKU\\Pellucor_<SID>\\...): the profile's id,
// the key under HKEY_USERS and the path below it.
struct UserHiveTarget {
    std::string id;
    std::string rest;  // "" or "\\Software\\...", below the hive
    core::UserHiveKind kind = core::UserHiveKind::user;
};

std::optional<UserHiveTarget> user_hive_target(const Change& change) {
    if (change.kind != TargetKind::registry_value && change.kind != TargetKind::registry_key)
        return std::nullopt;
    const auto split = split_key_path(change.target);
    if (!split || split->first != platform::Hive::users)
        return std::nullopt;
    const std::size_t cut = split->second.find('\\');
    const std::string mount = split->second.substr(0, cut);
    const auto id = core::profile_id_of_mount(mount);
    if (!id)
        return std::nullopt;
    return UserHiveTarget{*id, cut == std::string::npos ? "" : split->second.substr(cut),
                          core::hive_kind_of_mount(mount)};
}

// Reaches the user hives journaled changes were made in: where Windows has one loaded now
// (HKU\\<SID>, whichever key the change was made under), else, when `load` allows, loaded from
// the profile's NTUSER.DAT for as long as this lives.
class UserHiveReach {
public:
    UserHiveReach(Platform& platform, bool load) : platform_(platform), load_(load) {}

    // The change with its target where its hive is now; the reason when it cannot be reached.
    std::variant<Change, std::string> reach(const Change& change) {
        const auto target = user_hive_target(change);
        if (!target)
            return change;
        const bool classes = target->kind == core::UserHiveKind::classes;
        const std::string key = text::lower_ascii(target->id) + (classes ? "|classes" : "");
        if (!hives_.contains(key) && !failures_.contains(key)) {
            if (auto failure = open_hive(key, target->id, target->kind))
                failures_.emplace(key, *failure);
        }
        if (const auto failed = failures_.find(key); failed != failures_.end())
            return failed->second;
        Change reached = change;
        reached.target = "HKU\\" + hives_.at(key)->mount() + target->rest;
        return reached;
    }

private:
    // Why the profile's hive cannot be reached; nullopt once it is, kept in `hives_`.
    std::optional<std::string> open_hive(const std::string& key, const std::string& id,
                                         core::UserHiveKind kind) {
        const auto profile = core::find_user_profile(platform_, id);
        if (!profile)
            return "找不到用户配置 " + id + "（不在 ProfileList 中）";
        auto hive = std::make_unique<core::UserHive>(platform_, *profile, load_, kind);
        if (!hive->reached())
            return hive->failure();
        hives_.emplace(key, std::move(hive));
        return std::nullopt;
    }

    Platform& platform_;
    bool load_;
    std::map<std::string, std::unique_ptr<core::UserHive>> hives_;  // by folded profile id
    std::map<std::string, std::string> failures_;
};

}  // namespace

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

UndoLine undo_one(Platform& journaling, Platform& machine, UserHiveReach& hives,
                  const Change& journaled, bool force) {
    UndoLine line{journaled, UndoOutcome::irreversible, journaled.instruction};
    if (!journaled.reversible())
        return line;
    const auto reached = hives.reach(journaled);
    if (const auto* unreachable = std::get_if<std::string>(&reached)) {
        line.outcome = UndoOutcome::failed;
        line.message = *unreachable;
        return line;
    }
    const Change& change = std::get<Change>(reached);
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
    if (!change.unfinished && !same_state(change.kind, *live, change.after) && !force) {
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
            // A change in a user's hive that is not loaded now is put back by loading it.
            UserHiveReach hives(platform, true);
            for (auto it = run.changes.rbegin(); it != run.changes.rend(); ++it)
                report.lines.push_back(undo_one(journaling, platform, hives, *it, force));
        },
        &note);
    report.note = note;
    return report;
}

// ---- drift ---------------------------------------------------------------------------------

DriftReport check_drift(Platform& platform, bool load_user_hives) {
    DriftReport report;
    JournalListing listing = load_runs(platform);
    report.notes = listing.notes;
    std::set<std::string> seen;
    UserHiveReach hives(platform, load_user_hives);
    std::set<std::string> unreachable;
    for (const Run& run : listing.runs) {
        for (auto it = run.changes.rbegin(); it != run.changes.rend(); ++it) {
            if (!it->reversible() || it->unfinished || !seen.insert(it->identity()).second)
                continue;
            const auto reached = hives.reach(*it);
            if (const auto* why = std::get_if<std::string>(&reached)) {
                // One note per hive, not one per value in it.
                if (unreachable.insert(*why).second)
                    report.notes.push_back(*why + "，其中的项未检查");
                continue;
            }
            const auto live = read_state(platform, std::get<Change>(reached));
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
            UserHiveReach hives(platform, true);
            for (const DriftItem& item : items) {
                const auto reached = hives.reach(item.change);
                const auto* why = std::get_if<std::string>(&reached);
                report.lines.emplace_back(
                    item,
                    why ? ActionResult{false, *why}
                        : write_state(journaling, std::get<Change>(reached), item.change.after));
            }
        });
    return report;
}

namespace {

// Whose records count as HKCU's: on a platform whose HKCU stands for a user's hive, the records
// of that hive count as HKCU's, and HKCU's own only when that user is the running account.
class CurrentUserView {
public:
    explicit CurrentUserView(Platform& platform) {
        const auto* stand_in = dynamic_cast<const CurrentUserStandIn*>(&platform);
        if (stand_in == nullptr || stand_in->current_user_mount().empty())
            return;
        profile_ = core::profile_id_of_mount(stand_in->current_user_mount());
        own_ = profile_ && text::lower_ascii(*profile_) ==
                               text::lower_ascii(platform.environment().account_sid());
    }

    // The identity a change has as seen from the platform; nullopt for a change in a hive that
    // HKCU does not stand for here.
    std::optional<std::string> identity(const Change& change) const {
        if (!profile_)
            return change.identity();
        const auto in_user_hive = user_hive_target(change);
        if (in_user_hive && text::lower_ascii(in_user_hive->id) == text::lower_ascii(*profile_)) {
            Change seen = change;
            seen.target = "HKCU" +
                          (in_user_hive->kind == core::UserHiveKind::classes
                               ? "\\" + std::string(core::kClassesSubkey)
                               : std::string()) +
                          in_user_hive->rest;
            return seen.identity();
        }
        const auto split = split_key_path(change.target);
        const bool in_hkcu = (change.kind == TargetKind::registry_value ||
                              change.kind == TargetKind::registry_key) &&
                             split && split->first == platform::Hive::current_user;
        if (in_hkcu && !own_)
            return std::nullopt;
        return change.identity();
    }

private:
    std::optional<std::string> profile_;
    bool own_ = false;
};

}  // namespace

std::map<std::string, json> states_before_program(Platform& platform) {
    struct Series {
        json first_before;
        json last_after;
    };
    std::map<std::string, Series> series;
    const CurrentUserView view(platform);
    const JournalListing listing = load_runs(platform);
    for (auto run = listing.runs.rbegin(); run != listing.runs.rend(); ++run) {
        for (const Change& change : run->changes) {
            // A change a run was cut short in left no known state.
            if (!change.reversible() || change.unfinished)
                continue;
            const auto identity = view.identity(change);
            if (!identity)
                continue;
            auto [at, fresh] = series.try_emplace(*identity, Series{change.before, {}});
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
