// The change journal from a terminal: the runs, one run's changes, undo, and the drift check
// with its re-apply. Also the wrapper the change-making commands run their work in.

#include "cli/cli_context.h"
#include "core/journal/change_journal.h"
#include "core/journal/every_user.h"
#include "core/journal/keep_task.h"
#include "core/journal/preview_platform.h"
#include "core/journal/text_lines.h"
#include "core/shell/admin_utils.h"
#include "core/shell/user_profiles.h"
#include "core/text.h"

namespace pellucor::cli {

namespace {

using journal::Change;

constexpr const char* kAllUsersNeedAdmin =
    "为每个用户配置需要加载其他用户的配置单元：请以管理员身份或 SYSTEM 账户运行。";

std::string no_own_profile_message(Platform& machine) {
    return "当前账户（" + machine.environment().user_name() +
           "）没有自己的用户配置，按用户的设置不会生效：请加上 --all-users 为每个用户配置。";
}

// Keeps the steps' own progress lines quiet while a run goes through a user's hive.
class QuietWhile {
public:
    explicit QuietWhile(Context& ctx, bool active = true) : ctx_(ctx), was_(ctx.quiet) {
        ctx.quiet = was_ || active;
    }
    ~QuietWhile() { ctx_.quiet = was_; }
    QuietWhile(const QuietWhile&) = delete;
    QuietWhile& operator=(const QuietWhile&) = delete;

private:
    Context& ctx_;
    bool was_;
};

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

json for_this_account(Context& ctx, Platform& platform, const std::function<json(Platform&)>& body,
                      bool preview);

// What the selection would still change here: each reversible change its preview plans, with
// the live state as it is now. With --all-users, in every user profile's hive too; a profile
// the preview cannot go through is a note.
std::vector<Change> selection_drift(Context& ctx, const journal::Selection& selection,
                                    json& notes) {
    journal::PreviewPlatform preview(ctx.machine());
    const json walked = for_this_account(ctx, preview, selection_work(ctx, selection, false), true);
    if (walked.contains("error"))
        notes.push_back(walked["error"]);
    for (const json& profile : walked.value("profiles", json::array())) {
        if (profile.value("skipped", false))
            notes.push_back(profile["message"]);
    }
    std::vector<Change> drifted;
    for (const Change& change : preview.plan().changes) {
        if (change.reversible())
            drifted.push_back(change);
    }
    return drifted;
}

// drift --selection FILE [--reapply]: the drift from a kept selection rather than from the
// journal, so it holds for whichever account runs it (the task of 保持优化 runs as SYSTEM).
json selection_drift_json(Context& ctx, const std::string& file, bool reapply) {
    const journal::Selection selection = read_selection(file);
    json items = json::array();
    json notes = json::array();
    const std::vector<Change> drifted = selection_drift(ctx, selection, notes);
    for (const Change& change : drifted)
        items.push_back(drift_json(change, change.before, {}));
    json out = {{"ok", true}, {"drifted", items}, {"notes", notes}};
    if (!reapply)
        return out;
    out["reapplied"] = json::array();
    out["journal_run"] = nullptr;
    if (drifted.empty())
        return out;
    const json ran = journaled(ctx, journal::kKeepOrigin, journal::selection_to_json(selection),
                               selection_work(ctx, selection, false), true);
    out["ok"] = ran["ok"];
    out["journal_run"] = ran["journal_run"];
    // A run refused before it began (per-user values by SYSTEM without --all-users) says why.
    if (ran.contains("error")) {
        out["error"] = ran["error"];
        return out;
    }
    out["reapplied"] = ran["messages"];
    out["errors"] = ran["errors"];
    if (ran.contains("profiles"))
        out["profiles"] = ran["profiles"];
    return out;
}

json cmd_drift(Context& ctx, std::vector<std::string> args) {
    take_all_users(ctx, args);
    bool reapply = false;
    std::optional<std::string> selection_file;
    std::optional<std::string> pin;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--reapply" && !reapply)
            reapply = true;
        else if (args[i] == "--selection" && !selection_file && i + 1 < args.size())
            selection_file = args[++i];
        else if (args[i] == journal::kSelectionPinOption && !pin && i + 1 < args.size())
            pin = args[++i];
        else
            throw UsageError("drift 只接受 --reapply、--selection 文件、" +
                             std::string(journal::kSelectionPinOption) + " 摘要和 --all-users");
    }
    if (pin && !selection_file)
        throw UsageError(std::string(journal::kSelectionPinOption) + " 需要 --selection 文件");
    if (ctx.all_users && !core::is_admin(ctx.machine()))
        return failure_json(kAllUsersNeedAdmin);
    if (pin) {
        if (std::optional<json> refused = refused_keep_run(ctx, *selection_file, *pin))
            return *refused;
    }
    if (selection_file)
        return selection_drift_json(ctx, *selection_file, reapply);
    const journal::DriftReport drift = journal::check_drift(ctx.machine(), ctx.all_users);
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

// ---- every user ----------------------------------------------------------------------------

std::string profile_title(const core::UserProfile& profile) {
    if (profile.sid.empty())
        return "默认配置（新账户的初始设置）";
    return "用户 " + profile.name() + "（" + profile.sid + "）";
}

// What a pass did in a profile's hive: what a preview would write there, what a run wrote, or
// that every value was as wanted already.
std::string profile_message(const journal::ProfileRun& run, bool preview) {
    if (!run.failures.empty())
        return (run.reached ? "" : "已跳过：") + text::joined(run.failures, "；");
    // With a note, something there was left out: "nothing needed changing" would not be true.
    const std::string count = std::to_string(run.written);
    std::string message = run.written > 0 ? (preview ? "将写入 " : "已写入 ") + count + " 项"
                          : run.notes.empty() ? "无需修改，各项已是目标设置"
                          : preview           ? "不会写入任何项"
                                              : "未写入任何项";
    for (const std::string& note : run.notes)
        message += "；" + note;
    return message;
}

json profile_json(const journal::ProfileRun& run, bool preview) {
    json line = {{"ok", run.ok()},
                 {"profile", run.profile.name()},
                 {"sid", run.profile.sid.empty() ? json(nullptr) : json(run.profile.sid)},
                 {"hive_file", run.profile.hive_file()},
                 {"hive", run.reached ? json(run.hive) : json(nullptr)},
                 {"written", run.written},
                 {"message", profile_message(run, preview)}};
    if (!run.reached)
        line["skipped"] = true;
    return line;
}

// Runs `body` through every user profile's hive, then through the machine, whose pass gives
// the answer; "profiles" gets a line for each profile. A profile whose hive cannot be loaded is
// a line with the reason and does not fail the run; a refused write in a hive does.
json for_every_profile(Context& ctx, Platform& platform, const std::function<json(Platform&)>& body,
                       bool preview) {
    json answer;
    const journal::EveryUserRun run = journal::for_every_user(
        platform,
        [&](Platform& pass, const core::UserProfile* profile) {
            if (profile == nullptr) {
                answer = body(pass);
                return;
            }
            const QuietWhile quiet(ctx);
            body(pass);
        },
        [&](const journal::ProfileRun& line) {
            ctx.err << (line.ok() ? "✓ " : "✗ ") << profile_title(line.profile) << "："
                    << profile_message(line, preview) << std::endl;
        });
    if (run.error)
        return failure_json(*run.error);
    json lines = json::array();
    bool all_reached_ok = true;
    for (const journal::ProfileRun& line : run.profiles) {
        lines.push_back(profile_json(line, preview));
        all_reached_ok = all_reached_ok && (!line.reached || line.ok());
    }
    answer["profiles"] = std::move(lines);
    if (!all_reached_ok)
        answer["ok"] = false;
    return answer;
}

json for_this_account(Context& ctx, Platform& platform, const std::function<json(Platform&)>& body,
                      bool preview) {
    return ctx.all_users ? for_every_profile(ctx, platform, body, preview) : body(platform);
}

// Whether `body` would write per-user values, found out on a preview.
bool would_write_current_user(Context& ctx, const std::function<json(Platform&)>& body) {
    journal::PreviewPlatform preview(ctx.machine());
    {
        const QuietWhile quiet(ctx);
        body(preview);
    }
    return journal::writes_current_user(preview.plan().changes);
}

// Why the run must not go ahead on this account, before anything is changed: --all-users needs
// the rights to load other users' hives, and an account without a profile of its own (SYSTEM)
// would write per-user values into its own hive, where no user sees them.
std::optional<std::string> refusal(Context& ctx, const std::function<json(Platform&)>& body) {
    Platform& machine = ctx.machine();
    if (ctx.all_users)
        return core::is_admin(machine) ? std::nullopt
                                       : std::optional<std::string>(kAllUsersNeedAdmin);
    if (core::account_has_own_profile(machine) || !would_write_current_user(ctx, body))
        return std::nullopt;
    return no_own_profile_message(machine);
}

}  // namespace

void take_all_users(Context& ctx, std::vector<std::string>& args) {
    ctx.all_users = std::erase(args, "--all-users") > 0 || ctx.all_users;
}

json journaled(Context& ctx, const std::string& origin, const json& selection,
               const std::function<json(Platform&)>& body, bool with_id) {
    if (const auto refused = refusal(ctx, body)) {
        json result = failure_json(*refused);
        if (with_id) {
            result["changed"] = 0;
            result["journal_run"] = nullptr;
        }
        return result;
    }
    json recorded_selection = selection;
    if (ctx.all_users && recorded_selection.is_object())
        recorded_selection["all_users"] = true;
    json result;
    const journal::RecordedRun recorded = journal::record_journaled_run(
        ctx.machine(), origin, recorded_selection,
        [&](Platform& platform) { result = for_this_account(ctx, platform, body, false); });
    if (with_id) {
        result["changed"] = recorded.changes;
        result["journal_run"] = recorded.id ? json(*recorded.id) : json(nullptr);
    }
    if (!recorded.note.empty())
        ctx.err << recorded.note << '\n';
    return result;
}

json previewed(Context& ctx, const std::function<json(Platform&)>& body) {
    if (ctx.all_users && !core::is_admin(ctx.machine()))
        return failure_json(kAllUsersNeedAdmin);
    journal::PreviewPlatform preview(ctx.machine());
    json result = for_this_account(ctx, preview, body, true);
    const journal::Plan plan = preview.plan();
    result["preview"] = journal::plan_to_json(plan);
    // What the real run would refuse, the preview says.
    if (!ctx.all_users && !core::account_has_own_profile(ctx.machine()) &&
        journal::writes_current_user(plan.changes))
        result["warning"] = no_own_profile_message(ctx.machine());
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
        {"drift", 0, 6, cmd_drift,
         "  drift [--reapply] [--selection 文件 [--selection-sha256 摘要]] [--all-users]\n"
         "                                  列出已被还原或改动的优化项；--reapply 重新写入；"
         "--selection 以选择文件而非变更记录为准（给出摘要时文件须与之相符，且只有管理员能更改）；"
         "--all-users 也检查未登录用户的配置单元"},
    };
}

}  // namespace pellucor::cli
