// The shortcut catalogue as the page shows it, and each kind of launch on the sandbox.
#include "core/diagnostics/system_shortcuts.h"

#include <gtest/gtest.h>

#include "support/sandbox_fixture.h"

namespace pellucor {
namespace {

using json = nlohmann::ordered_json;
using testing::make_sandbox;

// One row of the catalogue as it must read. The command is a single word here, and the test wraps
// it in a one-element vector, so a catalogue entry that gains an argument fails until this struct
// can hold it.
struct ExpectedShortcut {
    const char* id;
    const char* label;
    const char* description;
    const char* command;
    const char* section;
};

// Row order counts, because the catalogue is compared with this table index by index. An entry
// inserted in the middle of one must go to the same place in the other, or each row after it fails
// too.
const ExpectedShortcut kExpected[] = {
    {"control_panel", "控制面板", "打开经典控制面板", "control.exe", "系统"},
    {"settings", "Windows 设置", "打开现代设置主页", "ms-settings:", "系统"},
    {"about_pc", "关于本机", "查看设备名称、Windows 版本与规格", "ms-settings:about", "系统"},
    {"msinfo32", "系统信息", "msinfo32 硬件与组件详情", "msinfo32.exe", "系统"},
    {"system_properties", "系统属性", "计算机名、硬件、高级、系统保护",
     "SystemPropertiesComputerName.exe", "系统"},
    {"virtual_memory", "虚拟内存 / 高级", "系统属性 · 高级（可调虚拟内存）",
     "SystemPropertiesAdvanced.exe", "系统"},
    {"visual_effects", "视觉效果", "性能选项 · 视觉效果", "SystemPropertiesPerformance.exe",
     "系统"},
    {"msconfig", "系统配置", "msconfig 启动项与引导选项", "msconfig.exe", "系统"},
    {"sysdm", "环境变量入口", "系统属性高级页（可进环境变量）", "sysdm.cpl", "系统"},
    {"device_manager", "设备管理器", "查看与管理硬件设备", "devmgmt.msc", "硬件"},
    {"disk_mgmt", "磁盘管理", "分区、卷与磁盘工具", "diskmgmt.msc", "硬件"},
    {"display", "显示设置", "分辨率、缩放与多显示器", "ms-settings:display", "硬件"},
    {"sound", "声音设置", "输出 / 输入设备与音量", "ms-settings:sound", "硬件"},
    {"bluetooth", "蓝牙与设备", "蓝牙配对与已连接设备", "ms-settings:bluetooth", "硬件"},
    {"power_options", "电源选项", "经典电源选项控制面板", "powercfg.cpl", "硬件"},
    {"network_status", "网络状态", "查看当前网络连接状态", "ms-settings:network-status", "网络"},
    {"network_adapters", "网络连接", "网卡适配器列表（ncpa.cpl）", "ncpa.cpl", "网络"},
    {"network_advanced", "高级网络设置", "网络重置与高级选项",
     "ms-settings:network-advancedsettings", "网络"},
    {"firewall", "Windows 防火墙", "防火墙与网络保护", "firewall.cpl", "网络"},
    {"wifi", "WLAN 设置", "无线网络与已知网络", "ms-settings:network-wifi", "网络"},
    {"services", "服务", "services.msc 管理系统服务", "services.msc", "维护"},
    {"task_scheduler", "任务计划程序", "查看与管理计划任务", "taskschd.msc", "维护"},
    {"event_viewer", "事件查看器", "系统与应用程序日志", "eventvwr.msc", "维护"},
    {"resource_monitor", "资源监视器", "CPU / 内存 / 磁盘 / 网络实时占用", "resmon.exe", "维护"},
    {"perfmon", "性能监视器", "性能计数器与监视工具", "perfmon.exe", "维护"},
    {"cleanup_disk", "磁盘清理", "系统自带磁盘清理工具", "cleanmgr.exe", "维护"},
    {"storage", "存储设置", "查看磁盘占用与存储感知", "ms-settings:storagesense", "维护"},
    {"windows_security", "Windows 安全中心", "病毒防护、防火墙与账户保护",
     "ms-settings:windowsdefender", "安全"},
    {"uac", "用户账户控制", "调整 UAC 提示级别", "UserAccountControlSettings.exe", "安全"},
    {"accounts", "账户设置", "本地账户与登录选项", "ms-settings:accounts", "安全"},
    {"apps_features", "应用和功能", "卸载或修改已安装应用", "ms-settings:appsfeatures", "安全"},
    {"optional_features", "可选功能", "启用或关闭 Windows 功能入口", "optionalfeatures.exe",
     "安全"},
    {"regedit", "注册表编辑器", "regedit（请谨慎修改）", "regedit.exe", "安全"},
};

TEST(ShortcutCatalogue, holds_every_entry_in_order_with_its_texts_command_and_section) {
    const auto& shortcuts = SYSTEM_SHORTCUTS();
    // An assert, not an expectation: the loop below indexes kExpected by the catalogue's size and
    // would read past its end if the catalogue were longer.
    ASSERT_EQ(shortcuts.size(), std::size(kExpected));
    for (std::size_t i = 0; i < shortcuts.size(); ++i) {
        SCOPED_TRACE(kExpected[i].id);
        EXPECT_EQ(shortcuts[i].id, kExpected[i].id);
        EXPECT_EQ(shortcuts[i].label, kExpected[i].label);
        EXPECT_EQ(shortcuts[i].description, kExpected[i].description);
        EXPECT_EQ(shortcuts[i].command, std::vector<std::string>{kExpected[i].command});
        EXPECT_EQ(shortcuts[i].section, kExpected[i].section);
        // The comparison is of addresses, so the lookup by id has to point at the catalogue's own
        // elements. A map holding pointers to copies would fail here even with equal texts.
        EXPECT_EQ(SHORTCUTS_BY_ID().at(kExpected[i].id), &shortcuts[i]);
    }
    // Each expected id was found above, so equal sizes also prove that the map holds no further
    // ids.
    EXPECT_EQ(SHORTCUTS_BY_ID().size(), shortcuts.size());
}

TEST(ShortcutCatalogue, sections_come_in_order_and_each_follows_the_one_before) {
    const std::vector<std::string_view> order(SECTION_ORDER.begin(), SECTION_ORDER.end());
    EXPECT_EQ(order, (std::vector<std::string_view>{"系统", "硬件", "网络", "维护", "安全"}));
    // Neighbouring entries of one section are folded into a pair of section and count.
    std::vector<std::pair<std::string, int>> runs;
    for (const SystemShortcut& s : SYSTEM_SHORTCUTS()) {
        // A new pair is opened whenever the section differs from the last one. A section that came
        // back later would therefore give a second pair with the same name instead of adding to
        // the first count.
        if (runs.empty() || runs.back().first != s.section)
            runs.emplace_back(s.section, 0);
        ++runs.back().second;
    }
    // The counts add up to the 33 rows of kExpected: 9 + 6 + 5 + 7 + 6. Adding a shortcut means
    // changing its section's count here as well as the table.
    EXPECT_EQ(runs, (std::vector<std::pair<std::string, int>>{
                        {"系统", 9}, {"硬件", 6}, {"网络", 5}, {"维护", 7}, {"安全", 6}}));
}

// What the sandbox's journal holds about an opening: its operation and the text that names
// what was opened.
struct LaunchCase {
    const char* id;
    const char* op;
    // The journal field that holds the opened thing depends on the operation: "target" for
    // shell.open, "name" for process.start.
    const char* key;
    const char* value;
};

// Settings addresses, .msc consoles and .cpl panels are expected as shell.open, .exe programs as
// process.start.
const LaunchCase kLaunches[] = {
    {"settings", "shell.open", "target", "ms-settings:"},
    {"display", "shell.open", "target", "ms-settings:display"},
    {"device_manager", "shell.open", "target", "devmgmt.msc"},
    {"sysdm", "shell.open", "target", "sysdm.cpl"},
    {"msinfo32", "process.start", "name", "msinfo32.exe"},
    {"uac", "process.start", "name", "UserAccountControlSettings.exe"},
};

TEST(OpenShortcut, each_kind_of_command_opens_the_way_windows_opens_it) {
    for (const LaunchCase& c : kLaunches) {
        SCOPED_TRACE(c.id);
        // Each case gets its own sandbox, so an entry left by an earlier opening cannot satisfy a
        // later case.
        auto pc = make_sandbox();
        const ActionResult result = open_system_shortcut(*pc, c.id);
        EXPECT_EQ(result, (ActionResult{true, "已打开：" + SHORTCUTS_BY_ID().at(c.id)->label}));
        const json journal = pc->journal();
        // Searches the whole journal, since an opening may leave other entries beside the one
        // looked for. The empty defaults let entries without these fields pass by as no match
        // instead of throwing.
        const bool opened = std::any_of(journal.begin(), journal.end(), [&](const json& e) {
            return e.value("op", "") == c.op && e.value(c.key, "") == c.value;
        });
        EXPECT_TRUE(opened) << journal.dump(1);
    }
}

TEST(OpenShortcut, consoles_go_through_cmd_start_and_programs_start_directly) {
    auto pc = make_sandbox();
    open_system_shortcut(*pc, "device_manager");
    // The empty quotes fill the place of the window title, which start takes from its first quoted
    // argument.
    EXPECT_EQ(testing::runs_starting_with(*pc, "cmd /c start \"\" devmgmt.msc"), 1);
    open_system_shortcut(*pc, "msinfo32");
    EXPECT_EQ(testing::runs_starting_with(*pc, "msinfo32"), 1);
    // Still one after both openings: the console accounts for it, and msinfo32 added no cmd run of
    // its own.
    EXPECT_EQ(testing::runs_starting_with(*pc, "cmd"), 1);
}

TEST(OpenShortcut, unknown_id_is_refused_and_starts_nothing) {
    auto pc = make_sandbox();
    EXPECT_EQ(open_system_shortcut(*pc, "nope"), (ActionResult{false, "未知快捷项：nope"}));
    // The refusal comes before anything the sandbox would journal, so not even an attempted start
    // may show up.
    EXPECT_TRUE(pc->journal().empty());
}

TEST(OpenShortcut, shortcut_without_a_command_is_invalid) {
    auto pc = make_sandbox();
    // Built by hand and passed to open_shortcut directly, because each catalogue entry has a
    // command and the lookup by id could not reach this case. The message names the label, not the
    // id.
    const SystemShortcut empty{"x", "空项", "", {}};
    EXPECT_EQ(open_shortcut(*pc, empty), (ActionResult{false, "快捷项无效：空项"}));
}

TEST(OpenShortcut, program_the_machine_lacks_is_tried_through_cmd_once_and_reported) {
    // The profile names the program without its extension, while the command run is msinfo32.exe.
    auto pc = make_sandbox(R"({"commands": {"msinfo32": {"missing": true}}})");
    const ActionResult result = open_system_shortcut(*pc, "msinfo32");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(
        result.message,
        "无法打开 系统信息：Windows 找不到文件'msinfo32.exe'。请确定文件名是否正确后，再试一次。");
    // The direct start fails first, then exactly one start through cmd follows, and the text
    // Windows gives for that one ends up in the message.
    EXPECT_EQ(testing::runs_starting_with(*pc, "cmd /c start \"\" msinfo32.exe"), 1);
}

TEST(OpenShortcut, console_the_machine_lacks_is_reported_not_claimed_as_opened) {
    auto pc = make_sandbox(R"({"commands": {"devmgmt.msc": {"missing": true}}})");
    const ActionResult result = open_system_shortcut(*pc, "device_manager");
    EXPECT_FALSE(result.ok);
    // Only the label and the missing file's name are pinned; the rest of the sentence may vary.
    EXPECT_NE(result.message.find("无法打开 设备管理器：Windows 找不到文件'devmgmt.msc'"),
              std::string::npos)
        << result.message;
}

// The folders of the `cmd /c start` runs a shortcut made, in order ("" for none of its own).
std::vector<std::string> cmd_start_folders(const sandbox::SandboxPlatform& pc) {
    std::vector<std::string> folders;
    for (const json& entry : pc.journal()) {
        // The prefix leaves out direct starts of a program, so the list holds just the starts made
        // through cmd.
        if (entry.value("op", "") == "run" &&
            entry.value("command", "").starts_with("cmd /c start \"\""))
            folders.push_back(entry.value("folder", ""));
    }
    return folders;
}

// A console file starts through cmd in the Windows folder; when what was started cannot be
// found, one more start through cmd follows, without a folder of its own, for consoles as for
// programs; a console Windows cannot find is cmd's own answer and is not tried again.
TEST(OpenShortcut, a_start_that_cannot_be_found_is_tried_once_more_through_cmd) {
    struct Case {
        const char* name;
        const char* profile;
        const char* id;
        // One element for each start through cmd, so a single comparison checks how many there
        // were, their order and the folder of each.
        std::vector<std::string> folders;
        bool opened;
    };
    // With cmd missing, the console case gives the Windows folder and then "", its first start and
    // the one retry. The program case gives only "", because its first, direct start is not a cmd
    // run and the helper skips it.
    const Case cases[] = {
        {"console", "{}", "device_manager", {"C:\\Windows"}, true},
        {"console_without_cmd",
         R"({"commands": {"cmd": {"missing": true}}})",
         "device_manager",
         {"C:\\Windows", ""},
         false},
        {"console_windows_lacks",
         R"({"commands": {"devmgmt.msc": {"missing": true}}})",
         "device_manager",
         {"C:\\Windows"},
         false},
        {"program_without_cmd",
         R"({"commands": {"msinfo32": {"missing": true}, "cmd": {"missing": true}}})",
         "msinfo32",
         {""},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pc = make_sandbox(c.profile);
        const ActionResult result = open_system_shortcut(*pc, c.id);
        EXPECT_EQ(result.ok, c.opened) << result.message;
        EXPECT_EQ(cmd_start_folders(*pc), c.folders);
    }
}

TEST(StartWindowsProgram, starts_task_manager_on_its_startup_page) {
    auto pc = make_sandbox();
    // No catalogue entry is involved, so the message names the program itself where a shortcut
    // would show its label.
    EXPECT_EQ(start_windows_program(*pc, {"taskmgr.exe", "/0", "/startup"}),
              (ActionResult{true, "已打开：taskmgr.exe"}));
    const json journal = pc->journal();
    // The arguments are journaled apart from the name, joined by one space and in the order given.
    const bool started = std::any_of(journal.begin(), journal.end(), [](const json& e) {
        return e.value("op", "") == "process.start" && e.value("name", "") == "taskmgr.exe" &&
               e.value("args", "") == "/0 /startup";
    });
    EXPECT_TRUE(started) << journal.dump(1);
}

}  // namespace
}  // namespace pellucor
