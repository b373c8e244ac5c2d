// pellucor-cli's latency group: the latency tweak catalogue and its two batches.
#include <algorithm>

#include "cli/cli_context.h"
#include "core/tweaks/latency_tweaks.h"

namespace pellucor::cli {

namespace {

json catalogue_json() {
    json categories = json::array();
    for (const LatencyCategory& category : CATEGORY_META) {
        categories.push_back(
            {{"id", category.id}, {"title", category.title}, {"hint", category.hint}});
    }
    json tweaks = json::array();
    for (const LatencyTweak& tweak : LATENCY_TWEAKS) {
        tweaks.push_back({{"id", tweak.id},
                          {"label", tweak.label},
                          {"category", tweak.category},
                          {"risk", tweak.risk},
                          {"tip", tweak.tip},
                          {"default", tweak.default_on}});
    }
    return {{"ok", true}, {"categories", categories}, {"tweaks", tweaks}};
}

json batch_json(const std::vector<ActionResult>& results) {
    json lines = json::array();
    for (const ActionResult& result : results)
        lines.push_back(action_json(result));
    const bool all_ok =
        std::all_of(results.begin(), results.end(), [](const ActionResult& r) { return r.ok; });
    return {{"ok", all_ok}, {"results", lines}};
}

json cmd_latency(Context& ctx, std::vector<std::string> args) {
    const std::string verb = args[0];
    if (verb == "list" && args.size() == 1)
        return catalogue_json();
    if ((verb == "apply" || verb == "restore") && args.size() > 1) {
        std::vector<std::string> ids(args.begin() + 1, args.end());
        take_all_users(ctx, ids);
        const bool preview = verb == "apply" && std::erase(ids, "--preview") > 0;
        for (const std::string& id : ids) {
            if (latency_tweak_by_id(id) == nullptr)
                throw UsageError("未知的延迟优化项: " + id);
        }
        const auto body = [&](Platform& machine) {
            return batch_json(verb == "apply" ? apply_latency_tweaks(machine, ids)
                                              : restore_latency_tweaks(machine, ids));
        };
        if (preview)
            return previewed(ctx, body);
        return journaled(ctx, "latency " + verb, json{{"latency", ids}}, body);
    }
    throw UsageError("latency 需要 list、apply 编号... 或 restore 编号...");
}

}  // namespace

std::vector<CommandRow> latency_commands() {
    return {
        {"latency", 1, kAnyCount, cmd_latency,
         "  latency list|apply 编号... [--preview]|restore 编号... [--all-users]\n"
         "                                  列出延迟优化项，或按目录顺序应用、恢复所选项；"
         "--preview 只列出将要进行的变更；--all-users 作用于每个用户配置"},
    };
}

}  // namespace pellucor::cli
