// The change journal: every run of the program that changed the machine, with each change's
// state before and after, kept as one file per run in the per-user data folder (the newest 200
// runs, at most kMaxJournalBytes in all). Each change is written there, flushed, before it is
// made, so a run cut short by a crash is still listed (未完成) and can be undone. From it an
// undo puts a run's changes back, the drift check finds what no longer holds, and a re-apply
// writes it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/journal/change_targets.h"
#include "core/journal/journaling_platform.h"

namespace pellucor::journal {

inline constexpr std::size_t kMaxRuns = 200;
// The runs' files together stay within this; the newest run is kept whatever its size.
inline constexpr std::uint64_t kMaxJournalBytes = 16u << 20;
inline constexpr const char* kJournalFolder = "journal";

// Who wrote a run's file, as its seal shows when it is read (see run_seal.h): an elevated run of
// the program (every change counts), a run with the user's own rights (only changes in the
// user's HKCU count), an earlier version that sealed nothing (likewise only HKCU), a seal that
// does not hold (the file was planted or edited: nothing counts), or a machine seal this process
// may not check (it runs without administrator rights: nothing counts).
enum class RunSeal { machine, user, unsealed, broken, unverifiable };

const char* run_seal_name(RunSeal seal);  // "machine", "user", "unsealed", ...

struct Run {
    std::string id;      // "20261215-154412-001": the local time and a number
    std::string time;    // local "YYYY-MM-DD HH:MM:SS"
    std::string origin;  // "optimize", "latency", "undo 20261215-...", ...
    json selection = json::object();
    std::vector<Change> changes;  // in the order they happened
    bool complete = true;         // false: the program stopped in the middle of the run
    // Given by the journal as the run starts, one more than any run it holds: runs are ordered
    // by it, whatever the clock said. 0 for a run kept by an earlier version (ordered by time,
    // before every numbered run).
    std::uint64_t sequence = 0;
    RunSeal seal = RunSeal::unsealed;
};

// Whether an undo, re-apply or drift check may act on `change` of `run` (see RunSeal).
bool change_trusted(const Run& run, const Change& change);
// Why a run's changes, or its machine-wide ones, are not acted on; "" when they are.
std::string seal_refusal(const Run& run);

json run_to_json(const Run& run);
std::optional<Run> run_from_json(const json& object);

// What the journal folder held: the runs newest first, and a note for each file that could not
// be read (a run file cut short by a crash, say); the rest stay readable.
struct JournalListing {
    std::vector<Run> runs;
    std::vector<std::string> notes;
};

JournalListing load_runs(platform::Platform& platform);

// A run as the list of runs shows it, read without its changes.
struct RunSummary {
    std::string id;
    std::string time;
    std::string origin;
    std::size_t changes = 0;
    std::size_t irreversible = 0;
    bool complete = true;
    std::uint64_t sequence = 0;
};

struct RunIndex {
    std::vector<RunSummary> runs;  // newest first
    std::vector<std::string> notes;
};

// The list of runs from each run's small summary; only a run without one (cut short, or kept
// by an earlier version of the program) is read whole.
RunIndex list_runs(platform::Platform& platform);

// "未完成" for a run cut short, "" for a complete one.
const char* run_state_label(bool complete);
std::optional<Run> load_run(platform::Platform& platform, const std::string& id);

// Stamps the run with a fresh id and sequence number (never ones another run holds) and the
// local time, seals it with the key this process may use, writes it and
// drops the oldest runs beyond kMaxRuns or kMaxJournalBytes. The saved run, or the system's text
// on failure.
platform::Result<Run> save_run(platform::Platform& platform, Run run);

// What a journaled run left: its id when it was saved (nullopt when it changed nothing, or when
// its file could not be written: `note` then says why), and how many changes it made.
struct RecordedRun {
    std::optional<std::string> id;
    std::size_t changes = 0;
    std::string note;
    // The run's file could not be created or written ahead: no change was made from then on
    // (with `changes` 0, none at all).
    bool unwritable = false;
};

// Runs `body` on a journaling view of `platform`, each change written ahead into the run's file,
// and marks the run complete at its end (nothing is kept when it changed nothing: a write that
// leaves its target as it was is no change). A change whose record cannot be written first is
// not made: the call fails with the reason the file could not be written.
RecordedRun record_journaled_run(platform::Platform& platform, const std::string& origin,
                                 const json& selection,
                                 const std::function<void(platform::Platform&)>& body);

// The same, for callers that need only the run's id; `save_note` gets the text when the run file
// could not be written.
std::optional<std::string> record_run(platform::Platform& platform, const std::string& origin,
                                      const json& selection,
                                      const std::function<void(platform::Platform&)>& body,
                                      std::string* save_note = nullptr);

// ---- undo ----------------------------------------------------------------------------------

enum class UndoOutcome { restored, already, changed_since, irreversible, refused, failed };

const char* undo_outcome_name(UndoOutcome outcome);   // "restored", ...
const char* undo_outcome_label(UndoOutcome outcome);  // "已还原", ...

struct UndoLine {
    Change change;
    UndoOutcome outcome = UndoOutcome::failed;
    std::string message;
};

struct UndoReport {
    std::vector<UndoLine> lines;        // newest change first
    std::optional<std::string> run_id;  // the undo's own run
    std::string note;
    bool refused = false;  // the run's seal does not hold: nothing was done (`note` says why)
    bool ok() const;       // nothing failed and nothing was left alone
};

// Puts the run's changes back newest first; only what the run's seal lets count (a change it does
// not is `refused`, a run whose seal does not hold is refused whole). A target that neither holds
// the state the run left nor the one before is left alone unless `force`; a change the run was cut
// short in is put back whenever its target no longer holds the state before.
UndoReport undo_run(platform::Platform& platform, const Run& run, bool force);

// ---- drift ---------------------------------------------------------------------------------

struct DriftItem {
    Change change;  // `after` is the state the journal last applied
    json live;      // what the machine holds now
    std::string run_id;
};

// The newest applied state of every journaled target that no longer holds. Targets that cannot
// be read are left out and noted.
struct DriftReport {
    std::vector<DriftItem> items;
    std::vector<std::string> notes;
    // Why runs whose seal does not hold were left out whole (see RunSeal).
    std::vector<std::string> refused;
};

// Targets in a user's hive are read where Windows has the hive loaded; with `load_user_hives`
// the other profiles' hives are loaded for the check (and unloaded after), else their targets
// are left out with a note.
DriftReport check_drift(platform::Platform& platform, bool load_user_hives = false);

struct ReapplyReport {
    std::vector<std::pair<DriftItem, ActionResult>> lines;
    std::optional<std::string> run_id;
    bool ok() const;
};

// Writes the journaled state of each drifted item again, loading a user's hive where it must;
// the writes form a run of their own.
ReapplyReport reapply(platform::Platform& platform, const std::vector<DriftItem>& items);

// ---- states before the program -----------------------------------------------------------

// Every journaled target's state before the program's latest series of changes to it, by
// `Change::identity()`. A series ends where a change found the target other than the program
// had left it (someone changed it in between): the state that change found starts a new one.
// On a platform whose HKCU stands for a user's hive (a profile's pass of a run for every user)
// the records of that hive are HKCU's.
std::map<std::string, json> states_before_program(platform::Platform& platform);

}  // namespace pellucor::journal
