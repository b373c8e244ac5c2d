// The change journal from a terminal: the runs, one run's changes, undo, and the drift check
// with its re-apply. Also the wrapper the change-making commands run their work in.

#include "cli/cli_context.h"
#include "core/journal/change_journal.h"
#include "core/journal/keep_task.h"
#include "core/journal/preview_platform.h"
#include "core/journal/text_lines.h"

namespace pellucor::cli {

namespace {

using journal::Change;

json change_json(const Change& change) {
    json item = journal::change_to_json(change);
    item["title"] = journal::change_title(change);
    if (change.reversible()) {
        item["before_text"] = journal::state_text(change.kind, change.before);
        item["after_text"] =
            change.unfinished ? "未知（运行中断）" : journal::state_text(change.kind, change.after);
    }
    journal::add_line_edits(item, change);
    return item;
}

json cmd_journal(Context& ctx, const std::vector<std::string>& args) {
    const std::string& verb = args[0];
    if (verb == "list" && args.size() == 1) {
        const journal::RunIndex index = journal::list_runs(ctx.machine());
        json runs = json::array();
        for (const journal::RunSummary& run : index.runs) {
            runs.push_back({{"id", run.id},
                            {"time", run.time},
                            {"origin", run.origin},
                            {"changes", run.changes},
                            {"irreversible", run.irreversible},
                            {"complete", run.complete},
                            {"state", journal::run_state_label(run.complete)}});
        }
        return {{"ok", true}, {"runs", runs}, {"notes", index.notes}};
    }
    if (verb == "show" && args.size() == 2) {
        const auto run = journal::load_run(ctx.machine(), args[1]);
        if (!run)
            return failure_json("找不到变更记录: " + args[1]);
        json changes = json::array();
        for (const Change& change : run->changes)
            changes.push_back(change_json(change));
        return {{"ok", true},
                {"id", run->id},
                {"time", run->time},
                {"origin", run->origin},
                {"complete", run->complete},
                {"state", journal::run_state_label(run->complete)},
                {"selection", run->selection},
                {"changes", changes}};
    }
    throw UsageError("journal 需要 list 或 show 记录编号");
}

json cmd_undo(Context& ctx, const std::vector<std::string>& args) {
    bool force = false;
    std::optional<std::string> id;
    for (const std::string& arg : args) {
        if (arg == "--force")
            force = true;
        else if (!id && !arg.starts_with("--"))
            id = arg;
        else
            throw UsageError("undo 需要一个记录编号，可加 --force");
    }
    if (!id)
        throw UsageError("undo 需要一个记录编号，可加 --force");
    const auto run = journal::load_run(ctx.machine(), *id);
    if (!run)
        return failure_json("找不到变更记录: " + *id);
    const journal::UndoReport report = journal::undo_run(ctx.machine(), *run, force);
    json lines = json::array();
    for (const journal::UndoLine& line : report.lines) {
        json item = change_json(line.change);
        item["outcome"] = journal::undo_outcome_name(line.outcome);
        item["outcome_text"] = journal::undo_outcome_label(line.outcome);
        item["message"] = line.message;
        lines.push_back(std::move(item));
    }
    json out = {{"ok", report.ok()}, {"undone", *id}, {"results", lines}};
    out["journal_run"] = report.run_id ? json(*report.run_id) : json(nullptr);
    if (!report.note.empty())
        out["note"] = report.note;
    return out;
}

json drift_json(const Change& change, const json& live, const std::string& run_id) {
    json entry = change_json(change);
    if (!run_id.empty())
        entry["run"] = run_id;
    entry["live"] = live;
    entry["live_text"] = journal::state_text(change.kind, live);
    return entry;
}

// What the selection would still change here: each reversible change its preview plans, with
// the live state as it is now.
std::vector<Change> selection_drift(Context& ctx, const journal::Selection& selection) {
    journal::PreviewPlatform preview(ctx.machine());
    (void)selection_work(ctx, selection, false)(preview);
    std::vector<Change> drifted;
    for (const Change& change : preview.plan().changes) {
        if (change.reversible() && !journal::same_state(change.kind, change.before, change.after))
            drifted.push_back(change);
    }
    return drifted;
}

// drift --selection FILE [--reapply]: the drift from a kept selection rather than from the
// journal, so it holds for whichever account runs it (the task of 保持优化 runs as SYSTEM).
json selection_drift_json(Context& ctx, const std::string& file, bool reapply) {
    const journal::Selection selection = read_selection(file);
    json items = json::array();
    const std::vector<Change> drifted = selection_drift(ctx, selection);
    for (const Change& change : drifted)
        items.push_back(drift_json(change, change.before, {}));
    json out = {{"ok", true}, {"drifted", items}, {"notes", json::array()}};
    if (!reapply)
        return out;
    out["reapplied"] = json::array();
    out["journal_run"] = nullptr;
    if (drifted.empty())
        return out;
    const json ran = journaled(ctx, journal::kKeepOrigin, journal::selection_to_json(selection),
                               selection_work(ctx, selection, false), true);
    out["ok"] = ran["ok"];
    out["reapplied"] = ran["messages"];
    out["errors"] = ran["errors"];
    out["journal_run"] = ran["journal_run"];
    return out;
}

json cmd_drift(Context& ctx, const std::vector<std::string>& args) {
    bool reapply = false;
    std::optional<std::string> selection_file;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--reapply" && !reapply)
            reapply = true;
        else if (args[i] == "--selection" && !selection_file && i + 1 < args.size())
            selection_file = args[++i];
        else
            throw UsageError("drift 只接受 --reapply 和 --selection 文件");
    }
    if (selection_file)
        return selection_drift_json(ctx, *selection_file, reapply);
    const journal::DriftReport drift = journal::check_drift(ctx.machine());
    json items = json::array();
    for (const journal::DriftItem& item : drift.items)
        items.push_back(drift_json(item.change, item.live, item.run_id));
    json out = {{"ok", true}, {"drifted", items}, {"notes", drift.notes}};
    if (reapply) {
        const journal::ReapplyReport again = journal::reapply(ctx.machine(), drift.items);
        json lines = json::array();
        for (const auto& [item, result] : again.lines) {
            json entry = action_json(result);
            entry["title"] = journal::change_title(item.change);
            lines.push_back(std::move(entry));
        }
        out["ok"] = again.ok();
        out["reapplied"] = lines;
        out["journal_run"] = again.run_id ? json(*again.run_id) : json(nullptr);
    }
    return out;
}

}  // namespace

json journaled(Context& ctx, const std::string& origin, const json& selection,
               const std::function<json(Platform&)>& body, bool with_id) {
    json result;
    const journal::RecordedRun recorded = journal::record_journaled_run(
        ctx.machine(), origin, selection, [&](Platform& platform) { result = body(platform); });
    if (with_id) {
        result["changed"] = recorded.changes;
        result["journal_run"] = recorded.id ? json(*recorded.id) : json(nullptr);
    }
    if (!recorded.note.empty())
        ctx.err << recorded.note << '\n';
    return result;
}

json previewed(Context& ctx, const std::function<json(Platform&)>& body) {
    journal::PreviewPlatform preview(ctx.machine());
    json result = body(preview);
    result["preview"] = journal::plan_to_json(preview.plan());
    return result;
}

std::vector<CommandRow> journal_commands() {
    return {
        {"journal", 1, 2, cmd_journal,
         "  journal list|show 记录编号       列出变更记录，或查看一次运行的每项变更（修改前 → "
         "修改后）"},
        {"undo", 1, 2, cmd_undo,
         "  undo 记录编号 [--force]          按相反顺序撤销一次运行的变更；之后被改动的项仅在 "
         "--force "
         "时还原"},
        {"drift", 0, 3, cmd_drift,
         "  drift [--reapply] [--selection 文件]\n"
         "                                  列出已被还原或改动的优化项；--reapply 重新写入；"
         "--selection 以选择文件而非变更记录为准"},
    };
}

}  // namespace pellucor::cli
