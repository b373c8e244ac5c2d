#include "core/bridge/features_api.h"

#include <algorithm>
#include <stdexcept>

#include "core/bridge/call_args.h"
#include "core/bridge/cleanup_operations.h"
#include "core/bridge/diagnostics_operations.h"
#include "core/bridge/prefs_operations.h"
#include "core/diagnostics/system.h"
#include "core/power/quick_actions.h"
#include "core/shell/settings.h"
#include "core/text.h"

namespace pellucor {

using json = nlohmann::ordered_json;

namespace {

std::string text_arg(const FeatureCall& c, const char* name, const std::string& fallback = {}) {
    const auto it = c.args.find(name);
    if (it == c.args.end() || it->is_null())
        return fallback;
    return it->is_string() ? it->get<std::string>() : it->dump();
}

bool flag_arg(const FeatureCall& c, const char* name, bool fallback) {
    const auto it = c.args.find(name);
    return it != c.args.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// The folder part of a Windows path ("C:\\a\\b.exe" -> "C:\\a").
std::string parent_of(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos)
        return {};
    return cut == 2 && path[1] == ':' ? path.substr(0, 3) : path.substr(0, cut);
}

// An operation whose engine is not built yet: it says so rather than inventing an answer.
template <const char* Name>
json not_available(FeatureCall&) {
    return refusal(std::string("此功能尚未提供: ") + Name);
}

json api_disks(FeatureCall& c) {
    c.hook();
    json disks = json::array();
    for (const DiskInfo& d : get_disks(c.platform)) {
        disks.push_back({{"mount", d.mount},
                         {"fstype", d.fstype},
                         {"total_gb", d.total_gb},
                         {"used_gb", d.used_gb},
                         {"percent", d.percent}});
    }
    json top = json::array();
    for (const ProcessInfo& p : get_top_processes(c.platform, 10)) {
        top.push_back({{"pid", p.pid},
                       {"name", p.name},
                       {"cpu_percent", p.cpu_percent},
                       {"memory_mb", p.memory_mb}});
    }
    return {{"ok", true}, {"disks", disks}, {"top_processes", top}};
}

json api_power_plans(FeatureCall& c) {
    c.hook();
    json plans = json::array();
    for (const PowerPlanInfo& plan : POWER_PLAN_CATALOG()) {
        const std::string status = plan_status(c.platform, plan.guid);
        plans.push_back({{"key", plan.key},
                         {"title", plan.title},
                         {"description", plan.description},
                         {"guid", plan.guid},
                         {"risk", plan.risk},
                         {"cpu_hint", plan.cpu_hint},
                         {"features", plan.features},
                         {"status", status},
                         {"status_label", plan_status_label(status)},
                         {"status_text", plan_status_text(c.platform, plan.guid)}});
    }
    json quick = json::array();
    for (const QuickPlan& q : POWER_QUICK_PLANS())
        quick.push_back({{"title", q.title}, {"key", q.key}, {"hint", q.hint}});
    return {{"ok", true},
            {"active", get_active_power_plan_name(c.platform)},
            {"summary", cpu_power_summary(c.platform)},
            {"quick", quick},
            {"plans", plans}};
}

json api_power_apply(FeatureCall& c) {
    if (!confirmed(c))
        return refusal(kNeedConfirm);
    c.hook();
    const std::string key = text_arg(c, "key");
    try {
        const ActionResult result = apply_power_plan(c.platform, key, c.settings.power_plan);
        return {{"ok", result.ok}, {"message", result.message}, {"key", key}};
    } catch (const std::exception& e) {
        return {{"ok", false}, {"error", e.what()}, {"key", key}};
    }
}

json api_dns_lookup(FeatureCall& c) {
    c.hook();
    const ActionResult looked_up = dns_lookup(c.platform, text_arg(c, "host"));
    const ActionResult address = get_public_ip(c.platform, c.settings.public_address);
    return {{"ok", looked_up.ok},
            {"message", looked_up.message},
            {"public_ip", address.ok ? json(address.message) : json(nullptr)},
            {"public_ok", address.ok}};
}

json api_ping(FeatureCall& c) {
    c.hook();
    const std::string host = text_arg(c, "host");
    return {
        {"ok", true},
        {"result", to_json(ping_host(c.platform, host.empty() ? c.settings.ping_target : host))}};
}

json api_network_report(FeatureCall& c) {
    c.hook();
    return {{"ok", true}, {"report", build_network_report(c.platform, c.settings.public_address)}};
}

json api_run_file(FeatureCall& c) {
    if (!confirmed(c))
        return refusal(kNeedConfirm);
    const std::string path = text_arg(c, "path");
    if (path.empty() || c.platform.files().kind(path) != platform::FileKind::file)
        return refusal("文件不存在");
    const std::string name = path.substr(path.find_last_of("\\/") + 1);
    const std::size_t dot = name.find_last_of('.');
    const std::string extension =
        dot == std::string::npos ? "" : text::lower_ascii(name.substr(dot));
    if (extension != ".exe" && extension != ".msi")
        return refusal("仅允许运行安装包");
    // A package is not a program image: Windows Installer starts it.
    const std::vector<std::string> argv = extension == ".msi"
                                              ? std::vector<std::string>{"msiexec", "/i", path}
                                              : std::vector<std::string>{path};
    auto started = c.platform.shell().start_detached(argv, parent_of(path), 0);
    if (!started)
        return refusal(started.error().text);
    return {{"ok", true}, {"message", "已启动：" + name}};
}

json api_open_url(FeatureCall& c) {
    const std::string url = text::trimmed(text_arg(c, "url"));
    if (!core::is_web_address(url))
        return refusal("仅允许 http(s) URL");
    auto opened = c.platform.shell().open(url);
    if (!opened)
        return refusal(opened.error().text);
    return {{"ok", true}, {"opened", url}};
}

json api_open_path(FeatureCall& c) {
    const std::string path = text_arg(c, "path");
    const platform::FileKind kind =
        path.empty() ? platform::FileKind::missing : c.platform.files().kind(path);
    if (kind == platform::FileKind::missing)
        return refusal("路径不存在");
    std::vector<std::string> argv = {"explorer"};
    if (kind != platform::FileKind::folder && flag_arg(c, "select", true)) {
        argv.insert(argv.end(), {"/select,", path});
    } else {
        argv.push_back(kind == platform::FileKind::folder ? path : parent_of(path));
    }
    auto started = c.platform.shell().start_detached(argv, {}, 0);
    if (!started)
        return refusal(started.error().text);
    return {{"ok", true}, {"path", path}};
}

// Operations whose engines other parts of the program build.
constexpr char kPrefsList[] = "api_prefs_list";
constexpr char kPrefsApply[] = "api_prefs_apply";

// Operations that change the system refuse before anything else unless confirmed.
template <const char* Name>
json confirmed_not_available(FeatureCall& c) {
    if (!confirmed(c))
        return refusal(kNeedConfirm);
    return not_available<Name>(c);
}

}  // namespace

BridgeSettings bridge_settings(const core::IniDocument& ini) {
    using namespace core;
    BridgeSettings s;
    s.power_plan.download_url = setting_or(ini, POWER_SECTION, POWER_PLAN_URL_KEY, "");
    s.public_address.first =
        setting_or(ini, NETWORK_SECTION, PUBLIC_IP_SERVICE_1_KEY, DEFAULT_PUBLIC_IP_SERVICE_1);
    s.public_address.second =
        setting_or(ini, NETWORK_SECTION, PUBLIC_IP_SERVICE_2_KEY, DEFAULT_PUBLIC_IP_SERVICE_2);
    s.ping_target = setting_or(ini, NETWORK_SECTION, PING_TARGET_KEY, DEFAULT_PING_TARGET);
    return s;
}

FeatureResult ensure_paths() {
    return {{"assistant", true}, {"bios", false}};
}

const std::vector<OperationRow>& FEATURE_OPERATIONS() {
    static const std::vector<OperationRow> rows = {
        {"api_disks", api_disks},
        {"api_memory_clean", api_memory_clean},
        {"api_dns_lookup", api_dns_lookup},
        {"api_ping", api_ping},
        {"api_network_report", api_network_report},
        {"api_power_plans", api_power_plans},
        {"api_power_apply", api_power_apply},
        {kPrefsList, api_prefs_list},
        {kPrefsApply, api_prefs_apply},
        {"api_shortcuts_list", api_shortcuts_list},
        {"api_shortcut_open", api_shortcut_open},
        {"api_run_file", api_run_file},
        {"api_open_url", api_open_url},
        {"api_open_path", api_open_path},
        {"api_registry_scan", api_registry_scan},
        {"api_registry_clean", api_registry_clean},
        {"api_empty_folders_scan", api_empty_folders_scan},
        {"api_empty_folders_delete", api_empty_folders_delete},
        {"api_system_logs", api_system_logs},
        {"api_cleanup_history", api_cleanup_history},
        {"api_cleanup_scan", api_cleanup_scan},
        {"api_cleanup_run", api_cleanup_run},
    };
    return rows;
}

FeatureResult convert_result(const json& raw) {
    if (raw.is_object())
        return raw;
    if (raw.is_array() && raw.size() >= 2) {
        const json& flag = raw[0];
        const bool ok = flag.is_boolean()  ? flag.get<bool>()
                        : flag.is_number() ? flag.get<double>() != 0.0
                                           : !flag.is_null();
        return {{"ok", ok},
                {"message", raw[1].is_string() ? raw[1].get<std::string>() : raw[1].dump()}};
    }
    if (raw.is_boolean())
        return {{"ok", raw.get<bool>()}, {"message", raw.get<bool>() ? "完成" : "失败"}};
    return {{"ok", true}, {"data", raw}};
}

FeatureResult call(platform::Platform& platform, const std::string& operation, const json& args,
                   Hook hook, const BridgeSettings& settings) {
    const auto& rows = FEATURE_OPERATIONS();
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const OperationRow& r) { return operation == r.name; });
    if (row == rows.end())
        return refusal("未知操作: " + operation);
    try {
        const json named = args.is_object() ? args : json::object();
        FeatureCall c{platform, std::move(hook), named, settings};
        return convert_result(row->run(c));
    } catch (const std::exception& e) {
        return refusal(e.what());
    } catch (...) {
        // Nothing thrown below the bridge may end the program.
        return refusal("未知错误");
    }
}

}  // namespace pellucor
