#include "core/tweaks/risk_guard.h"

#include <algorithm>
#include <chrono>

#include "core/diagnostics/system.h"
#include "core/shell/data_folder.h"
#include "core/shell/version.h"
#include "core/text.h"
#include "core/tweaks/optimize.h"
#include "platform/scripts/restore_point.h"

namespace pellucor {

using platform::Platform;

const std::array<HighRiskOption, 5> HIGH_RISK_OPTIONS{{
    {"ws_disable_windows_update", "禁用 Windows 更新（可能长期缺少安全补丁）"},
    {"ws_disable_hyper_v", "禁用 Hyper-V（影响 WSL / 沙盒 / 部分虚拟化）"},
    {"ws_disable_core_isolation", "关闭核心隔离 / HVCI（降低内存完整性防护）"},
    {"ws_uninstall_xbox", "卸载 Xbox 相关组件（游戏栏与部分 Xbox 功能将不可用）"},
    {"ws_disable_biometrics", "禁用生物识别（Windows Hello 指纹/人脸将不可用）"},
}};

const std::array<std::string_view, 7> kRegBackupKeys{{
    "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate",
    "HKLM\\SOFTWARE\\Policies\\Microsoft\\WindowsStore",
    "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\Windows Feeds",
    "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\CloudContent",
    "HKLM\\System\\CurrentControlSet\\Control\\DeviceGuard",
    "HKLM\\SOFTWARE\\Policies\\Microsoft\\Biometrics",
    "HKLM\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings",
}};

namespace {

constexpr std::size_t kDescriptionLimit = 60;
constexpr auto kRestorePointTimeout = std::chrono::seconds(180);
constexpr auto kExportTimeout = std::chrono::seconds(30);

// PowerShell closes a single-quoted string at the ASCII quote and at the three typographic
// single quotes; each is written twice to stand for itself.
constexpr std::array<std::string_view, 4> kSingleQuotes = {"'", "\u2018", "\u2019", "\u201A"};

std::size_t utf8_length(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    return 2;
}

std::string with_crlf_lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

std::string first_errors(const std::vector<std::string>& errors) {
    std::string joined;
    for (std::size_t i = 0; i < errors.size() && i < 3; ++i)
        joined += (i ? "; " : "") + errors[i];
    return joined;
}

std::string default_restore_point_description() {
    return std::string(core::APP_NAME) + "-高危优化前";
}

}  // namespace

std::vector<HighRiskOption> selected_high_risk(const OptionMap& options) {
    std::vector<HighRiskOption> selected;
    for (const HighRiskOption& option : HIGH_RISK_OPTIONS) {
        const auto it = options.find(option.flag);
        if (it != options.end() && it->second)
            selected.push_back(option);
    }
    return selected;
}

platform::Result<std::string> backup_dir(Platform& platform) {
    auto folder = core::data_path(platform, "restore_backups");
    if (!folder)
        return folder;
    if (auto made = platform.files().create_folders(*folder); !made)
        return made.error();
    return folder;
}

std::string _escape_restore_point_description(std::string_view description) {
    // Characters are kept whole, so a quote and its double stay together.
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < description.size();) {
        const std::size_t length = std::min(utf8_length(static_cast<unsigned char>(description[i])),
                                            description.size() - i);
        std::string character(description.substr(i, length));
        const bool quote =
            std::find(kSingleQuotes.begin(), kSingleQuotes.end(), character) != kSingleQuotes.end();
        characters.push_back(character);
        if (quote)
            characters.push_back(character);
        i += length;
    }
    std::size_t keep = std::min(characters.size(), kDescriptionLimit);
    // Cutting between a quote and its double would end the string early: count the trailing
    // run of quote characters and drop one when it is odd.
    std::size_t run = 0;
    while (run < keep && std::find(kSingleQuotes.begin(), kSingleQuotes.end(),
                                   characters[keep - 1 - run]) != kSingleQuotes.end()) {
        ++run;
    }
    if (run % 2 == 1)
        --keep;
    std::string escaped;
    for (std::size_t i = 0; i < keep; ++i)
        escaped += characters[i];
    return escaped;
}

ActionResult create_system_restore_point(Platform& platform,
                                         std::optional<std::string> description) {
    const std::string shown = description.value_or(default_restore_point_description());
    const std::string script =
        scripts::restore_point_script(_escape_restore_point_description(shown));
    auto ran = run_command_text(
        platform, {"powershell", "-NoProfile", "-ExecutionPolicy", "Bypass", "-Command", script},
        kRestorePointTimeout);
    if (!ran)
        return {false, "创建还原点异常: " + format_win_error(ran.error())};
    const std::string out = text::trimmed(ran->out + ran->err);
    const std::string lower = text::lower_ascii(out);
    // Windows answers a request within its 24-hour window with a warning and still lets the
    // script print OK, so the refusal is looked for first.
    if (out.find("已经创建") != std::string::npos ||
        lower.find("too frequently") != std::string::npos ||
        lower.find("a new system restore point cannot be created") != std::string::npos) {
        return {true, "近期已有还原点，跳过重复创建。"};
    }
    if (ran->exit_code == 0 && out.find("ERR:") == std::string::npos)
        return {true, "已创建系统还原点：" + shown};
    std::string detail = out;
    for (std::size_t at; (at = detail.find("ERR:")) != std::string::npos;)
        detail.erase(at, 4);
    detail = text::trimmed(detail);
    if (detail.empty())
        detail = "exit=" + std::to_string(ran->exit_code);
    return {false, "系统还原点创建失败（可稍后在「系统还原」中手动创建）：" + detail};
}

std::string _backup_stamp(Platform& platform) {
    // "2026-03-14 09:15:02" -> "20260314_091502", in the machine's local time
    std::string stamp = local_time_text(platform, wall_now(platform), '_');
    std::erase_if(stamp, [](char c) { return c == '-' || c == ':'; });
    return stamp;
}

ActionResult export_registry_backup(Platform& platform) {
    const std::string stamp = _backup_stamp(platform);
    auto root = backup_dir(platform);
    if (!root)
        return {false, "注册表备份失败：无法创建备份目录：" + format_win_error(root.error())};
    const std::string folder = *root + "\\" + stamp;
    if (auto made = platform.files().create_folders(folder); !made)
        return {false, "注册表备份失败：无法创建备份目录 " + folder + "：" +
                           format_win_error(made.error())};
    std::vector<std::string> errors;
    int written = 0;
    for (std::size_t i = 0; i < kRegBackupKeys.size(); ++i) {
        const std::string key(kRegBackupKeys[i]);
        const std::string file = folder + "\\" + (i < 10 ? "0" : "") + std::to_string(i) + ".reg";
        auto ran = run_command_text(platform, {"reg", "export", key, file, "/y"}, kExportTimeout);
        if (!ran) {
            errors.push_back(key + ": " + format_win_error(ran.error()));
            continue;
        }
        if (ran->exit_code != 0)
            continue;  // a missing or unreadable branch has nothing to back up
        if (platform.files().kind(file) == platform::FileKind::file) {
            ++written;
            continue;
        }
        const std::string said = ran->err + ran->out;
        if (said.find("找不到") != std::string::npos ||
            text::lower_ascii(said).find("unable to find") != std::string::npos) {
            continue;
        }
        std::string detail = text::trimmed(ran->err);
        if (detail.empty())
            detail = text::trimmed(ran->out);
        if (detail.empty())
            detail = std::to_string(ran->exit_code);
        errors.push_back(key + ": " + detail);
    }
    const std::string readme = folder + "\\README.txt";
    const std::string readme_text =
        with_crlf_lines({std::string(core::APP_NAME) + "高危优化前注册表备份", "时间: " + stamp,
                         "还原方法: 双击对应 .reg 合并，或使用系统还原点回退。"});
    if (auto saved = platform.files().write_file(readme, readme_text); !saved)
        return {false,
                "注册表备份失败：无法写入 " + readme + "：" + format_win_error(saved.error())};
    if (written > 0)
        return {true, "注册表已备份到：" + folder + "（" + std::to_string(written) + " 个文件）"};
    if (!errors.empty())
        return {false, "注册表备份失败：" + first_errors(errors)};
    return {true, "相关注册表键当前不存在；已建立备份目录：" + folder};
}

std::vector<ActionResult> prepare_high_risk_backup(Platform& platform,
                                                   const ProgressCallback& progress) {
    const auto report = [&](const ActionResult& line) {
        if (progress)
            progress(line.ok, line.message);
    };
    report({true, "正在创建系统还原点…"});
    const ActionResult restore_point = create_system_restore_point(platform);
    report(restore_point);
    report({true, "正在导出注册表备份…"});
    const ActionResult exported = export_registry_backup(platform);
    report(exported);
    return {restore_point, exported};
}

std::vector<ActionResult> preview_high_risk_backup(Platform& preview,
                                                   const ProgressCallback& progress) {
    (void)prepare_high_risk_backup(preview);
    const auto root = core::data_path(preview, "restore_backups");
    const std::vector<ActionResult> planned = {
        {true, "将创建系统还原点：" + default_restore_point_description()},
        root ? ActionResult{true, "将导出注册表备份（" + std::to_string(kRegBackupKeys.size()) +
                                      " 个分支）到 " + *root + " 下以运行时间命名的文件夹"}
             : ActionResult{false,
                            "注册表备份失败：无法创建备份目录：" + format_win_error(root.error())},
    };
    for (const ActionResult& line : planned) {
        if (progress)
            progress(line.ok, line.message);
    }
    return planned;
}

}  // namespace pellucor
