// The cleanup tools from a terminal: junk categories, the memory trim, the invalid registry scan
// and the empty-folder scan, each printing what the feature bridge returns.
#include "cli/cli_context.h"
#include "core/bridge/cleanup_operations.h"
#include "core/cleanup/cleanup.h"

namespace pellucor::cli {

namespace {

json bridge(Context& ctx, const char* operation, json args = json::object()) {
    return call(ctx.machine(), operation, args, ensure_paths, ctx.settings);
}

json cmd_clean(Context& ctx, const std::vector<std::string>& args) {
    const std::string& what = args[0];
    if (what == "scan" && args.size() == 1) {
        // Category by category on standard error, since a full scan walks many folders.
        const auto scanned = core::scan_all_categories(
            ctx.machine(), [&](std::size_t i, std::size_t n, const std::string& key) {
                ctx.err << "[" << (i + 1) << "/" << n << "] " << key << '\n';
            });
        return cleanup_scan_result(scanned);
    }
    if (what == "run" && args.size() > 1) {
        return bridge(
            ctx, "api_cleanup_run",
            {{"keys", std::vector<std::string>(args.begin() + 1, args.end())}, {"confirm", true}});
    }
    if (what == "history" && args.size() == 1)
        return bridge(ctx, "api_cleanup_history");
    throw UsageError("clean 需要 scan、run 类别... 或 history");
}

json cmd_memory(Context& ctx, const std::vector<std::string>& args) {
    if (args[0] != "trim" || (args.size() == 2 && args[1] != "--no-terminate"))
        throw UsageError("memory 需要 trim [--no-terminate]");
    return bridge(ctx, "api_memory_clean", {{"confirm", true}, {"terminate", args.size() == 1}});
}

json cmd_registry_scan(Context& ctx, const std::vector<std::string>& args) {
    if (!args.empty() && args[0] != "--clean")
        throw UsageError("registry-scan 只接受 --clean");
    json scan = bridge(ctx, "api_registry_scan");
    if (args.empty() || !scan.value("ok", false))
        return scan;
    json cleaned = bridge(ctx, "api_registry_clean",
                          {{"items", scan.value("items", json::array())}, {"confirm", true}});
    cleaned["scan"] = std::move(scan);
    return cleaned;
}

json cmd_empty_folders(Context& ctx, const std::vector<std::string>& args) {
    if (args[0] == "scan" && args.size() == 1)
        return bridge(ctx, "api_empty_folders_scan");
    if (args[0] == "delete" && args.size() > 1) {
        return bridge(
            ctx, "api_empty_folders_delete",
            {{"paths", std::vector<std::string>(args.begin() + 1, args.end())}, {"confirm", true}});
    }
    throw UsageError("empty-folders 需要 scan 或 delete 路径...");
}

}  // namespace

std::vector<CommandRow> cleanup_commands() {
    return {
        {"clean", 1, kAnyCount, cmd_clean,
         "  clean scan                      扫描全部垃圾类别（进度写到标准错误）\n"
         "  clean run 类别...               清理所给类别并记入清理历史\n"
         "  clean history                   清理历史"},
        {"memory", 1, 2, cmd_memory,
         "  memory trim [--no-terminate]    深度内存清理（--no-terminate 不结束冗余后台）"},
        {"registry-scan", 0, 1, cmd_registry_scan,
         "  registry-scan [--clean]         扫描无效注册表项（--clean 清理扫描结果）"},
        {"empty-folders", 1, kAnyCount, cmd_empty_folders,
         "  empty-folders scan|delete 路径...\n"
         "                                  扫描空文件夹，或删除所给空文件夹"},
    };
}

}  // namespace pellucor::cli
