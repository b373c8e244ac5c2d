// The change journal from a terminal: the runs, one run's changes, undo, and the drift check
// with its re-apply. Also the wrapper the change-making commands run their work in.

#include "cli/cli_context.h"
#include "core/journal/change_journal.h"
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

json cmd_drift(Context& ctx, const std::vector<std::string>& args) {
    if (!args.empty() && (args.size() != 1 || args[0] != "--reapply"))
        throw UsageError("drift 只接受 --reapply");
    const journal::DriftReport drift = journal::check_drift(ctx.machine());
    json items = json::array();
    for (const journal::DriftItem& item : drift.items) {
        json entry = change_json(item.change);
        entry["run"] = item.run_id;
        entry["live"] = item.live;
        entry["live_text"] = journal::state_text(item.change.kind, item.live);
        items.push_back(std::move(entry));
    }
    json out = {{"ok", true}, {"drifted", items}, {"notes", drift.notes}};
    if (!args.empty()) {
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
        {"drift", 0, 1, cmd_drift,
         "  drift [--reapply]               列出已被还原或改动的优化项；--reapply 重新写入"},
    };
}

}  // namespace pellucor::cli
