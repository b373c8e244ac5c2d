// The latency tweak catalogue on a simulated PC: its rows, the values each tweak writes and
// restores, the boot options, the two registry walks, the batches, and what a process without
// administrator rights gets.
#include "core/tweaks/latency_tweaks.h"

#include <gtest/gtest.h>

#include "core/journal/change_journal.h"
#include "core/tweaks/optimize.h"
#include "core/tweaks/registry_query.h"
#include "support/sandbox_fixture.h"
#include "support/tweak_checks.h"

namespace pellucor {
namespace {

using testing::commands_run;
using testing::expect_written;
using testing::make_sandbox;
using testing::values_set;

using testing::kGamesTaskKey;
using testing::kSystemProfileKey;
// Each subkey below this one stands for one network interface; the Nagle tweak visits them in
// turn.
const std::string kInterfaces =
    "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces";
const std::string kPci = "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\PCI";
// Appended to a device instance key below kPci. The MSI tweak writes MSISupported only where this
// key already exists.
const std::string kMsiTail =
    "\\Device Parameters\\Interrupt Management\\MessageSignaledInterruptProperties";
// Follows the prefix of the tweak that failed, as in "MMCSS 失败：". The Nagle walk has its own
// wording when the interfaces key cannot be opened.
const char* const kDenied = "权限不足，请以管理员身份运行后重试。";

// Runs one step directly, so messages come without the label that a batch puts in front, and
// nothing is journaled. A restore through this helper therefore shows what happens without
// recorded values. The id must be in the catalogue: the expectation only notes a null pointer and
// the next line uses it.
ActionResult run(platform::Platform& machine, const std::string& id, bool restore) {
    const LatencyTweak* tweak = latency_tweak_by_id(id);
    EXPECT_NE(tweak, nullptr) << id;
    return run_latency_step(machine, restore ? tweak->restore : tweak->apply);
}

// The 64-bit parameter lets a full DWORD such as 0xFFFFFFFF stay positive instead of turning into
// -1.
RegEntry dword(const std::string& path, const char* name, std::int64_t value) {
    return {path, name, value, {}};
}
// The explicit std::string makes the entry hold text, since the same field takes numbers for the
// DWORD entries. "10" and 10 are different values in these tests.
RegEntry sz(const std::string& path, const char* name, const char* value) {
    return {path, name, std::string(value), {}};
}

// ---- the catalogue -------------------------------------------------------------------------

TEST(LatencyCatalogue, categories_in_page_order) {
    // Each row is id, title and hint. The rows are compared by position, so moving a category
    // fails the test just as a changed text does.
    const std::array<std::array<const char*, 3>, 6> expected{{
        {"mmcss", "MMCSS 多媒体调度", "游戏/音视频调度优先级与系统响应预留。"},
        {"timer", "定时器 / Tick", "系统时钟分辨率与内核 tick 行为。"},
        {"input", "输入设备", "键盘、鼠标加速与输入队列。"},
        {"ui", "UI 感知延迟", "菜单、悬停、启动与界面动效。"},
        {"network", "网络", "多媒体网速节流、Nagle、任务卸载等。"},
        {"interrupt", "中断 / DPC", "MSI 中断模式与电源节流（减轻抖动）。"},
    }};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(CATEGORY_META[i].id, expected[i][0]);
        EXPECT_EQ(CATEGORY_META[i].title, expected[i][1]);
        EXPECT_EQ(CATEGORY_META[i].hint, expected[i][2]);
    }
}

// Expected values for one catalogue entry, without its apply and restore steps, which are tested
// by running them further down.
struct Row {
    const char* id;
    const char* category;
    const char* label;
    const char* risk;
    const char* tip;
    bool default_on;
};

// Same order as the catalogue, because the test pairs the two lists by index. A new tweak needs
// its row at the same position.
const Row kRows[] = {
    {"mmcss_full", "mmcss", "MMCSS 综合优化", "低风险",
     "SystemResponsiveness=10 · Games 高优先级 · NoLazyMode", true},
    {"mmcss_resp", "mmcss", "仅设置系统响应预留=10", "低风险",
     "单独写入 SystemResponsiveness（官方有效下限约 10）", false},
    {"game_dvr", "mmcss", "关闭 Game DVR / 后台录制", "低风险", "减少后台捕获抢占调度", false},
    {"global_timer", "timer", "Win11 全局定时器分辨率请求", "中等风险",
     "GlobalTimerResolutionRequests=1，建议重启", false},
    {"dynamic_tick", "timer", "禁用动态 Tick（bcdedit）", "中等风险",
     "disabledynamictick=yes · 需重启 · 笔记本更耗电", false},
    {"platform_tick", "timer", "启用平台 Tick（bcdedit）", "实验性",
     "useplatformtick=yes · 效果因机器而异 · 需重启", false},
    {"keyboard", "input", "键盘响应优化", "低风险", "降低重复延迟、提高重复速度", true},
    {"mouse_accel", "input", "关闭鼠标加速", "低风险", "关闭 Enhance Pointer Precision", true},
    {"input_queue", "input", "缩小键鼠输入队列", "实验性", "DataQueueSize=32 · 可能丢事件", false},
    {"ui_menu_hover", "ui", "菜单与悬停延迟", "低风险", "MenuShowDelay=0 · MouseHoverTime=10",
     true},
    {"startup_delay", "ui", "取消资源管理器启动延迟", "低风险", "StartupDelayInMSec=0", false},
    {"ui_anim", "ui", "关闭任务栏动画与透明", "低风险", "降低界面合成开销", false},
    {"net_throttle", "network", "关闭多媒体网络节流", "低风险", "NetworkThrottlingIndex=FFFFFFFF",
     true},
    {"nagle", "network", "关闭 Nagle / 延迟 ACK", "中等风险",
     "TcpNoDelay + TcpAckFrequency · 主要影响 TCP", false},
    {"task_offload", "network", "禁用 TCP 任务卸载", "实验性",
     "DisableTaskOffload=1 · 可能增加 CPU", false},
    {"msi_mode", "interrupt", "启用 PCI 设备 MSI 模式", "中等风险",
     "为已有 MSI 属性的设备写入 MSISupported=1 · 建议重启", false},
    {"power_throttling", "interrupt", "关闭 Power Throttling", "中等风险",
     "减少节流带来的唤醒/抖动", false},
};

TEST(LatencyCatalogue, rows_and_defaults) {
    // ASSERT stops the test here when the sizes differ; the loop would otherwise read past the end
    // of the shorter list.
    ASSERT_EQ(LATENCY_TWEAKS.size(), std::size(kRows));
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const LatencyTweak& t = LATENCY_TWEAKS[i];
        const Row& r = kRows[i];
        EXPECT_EQ(t.id, r.id);
        EXPECT_EQ(t.category, r.category) << r.id;
        EXPECT_EQ(t.label, r.label) << r.id;
        EXPECT_EQ(t.risk, r.risk) << r.id;
        EXPECT_EQ(t.tip, r.tip) << r.id;
        EXPECT_EQ(t.default_on, r.default_on) << r.id;
    }
}

TEST(LatencyCatalogue, by_category_keeps_catalogue_order) {
    std::vector<std::string_view> network;
    for (const LatencyTweak& t : tweaks_by_category("network"))
        network.push_back(t.id);
    // The order is that of the catalogue rows, not alphabetical, which would put nagle first.
    EXPECT_EQ(network, (std::vector<std::string_view>{"net_throttle", "nagle", "task_offload"}));
    // An unknown category gives an empty list rather than an error.
    EXPECT_TRUE(tweaks_by_category("audio").empty());
    // Ids are matched with their exact case, so the upper-case form finds nothing and the lookup
    // returns null.
    EXPECT_EQ(latency_tweak_by_id("MMCSS_FULL"), nullptr);
}

// ---- registry tweaks -----------------------------------------------------------------------

struct WriteCase {
    const char* id;
    // Chooses which of the tweak's two steps runs: false for apply, true for restore.
    bool restore;
    std::vector<RegEntry> writes;  // in the order they must happen
    // The complete text expected from a direct run, without a batch label.
    const char* message;
};

// The first two Game DVR keys lie in the user's hive and the policy key in the machine's hive. A
// standard user can therefore write two of the three values, which a later test relies on.
const std::string kGameDvr = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR";
const std::string kGameStore = "HKCU\\System\\GameConfigStore";
const std::string kGameDvrPolicy = "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\GameDVR";
const std::string kKernel = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\kernel";
const std::string kKeyboard = "HKCU\\Control Panel\\Keyboard";
const std::string kMouse = "HKCU\\Control Panel\\Mouse";
// The mouse and keyboard class drivers have separate keys, so the input queue tweak writes one
// value under each.
const std::string kMou = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\mouclass\\Parameters";
const std::string kKbd = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\kbdclass\\Parameters";
const std::string kDesktop = "HKCU\\Control Panel\\Desktop";
const std::string kSerialize =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Serialize";
const std::string kAdvanced =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
const std::string kPersonalize =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
const std::string kDwm = "HKCU\\Software\\Microsoft\\Windows\\DWM";
const std::string kTcpip = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
const std::string kThrottle = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Power\\PowerThrottling";

// Covers the tweaks that write a fixed list of registry values. The two boot options, Nagle and
// MSI mode are tested separately, because they run bcdedit or depend on the keys found on the PC.
// Without a journal a restore writes fixed defaults, and these need not mirror the apply:
// startup_delay writes 0 both ways, keyboard keeps speed "31", and mmcss_full writes seven values
// but puts back five.
const std::vector<WriteCase>& write_cases() {
    // Built on the first call, when the tests already run and the key strings at namespace scope
    // are ready, and then shared by later calls.
    static const std::vector<WriteCase> cases = {
        {"mmcss_full",
         false,
         {dword(kSystemProfileKey, "NoLazyMode", 1), dword(kSystemProfileKey, "AlwaysOn", 1),
          dword(kSystemProfileKey, "SystemResponsiveness", 10), dword(kGamesTaskKey, "Priority", 2),
          sz(kGamesTaskKey, "Scheduling Category", "High"),
          sz(kGamesTaskKey, "SFIO Priority", "High"), dword(kGamesTaskKey, "GPU Priority", 8)},
         "已优化 MMCSS（响应预留=10 · Games 高优先级 · NoLazyMode）。"},
        {"mmcss_full",
         true,
         {dword(kSystemProfileKey, "SystemResponsiveness", 20),
          dword(kSystemProfileKey, "NoLazyMode", 0), dword(kSystemProfileKey, "AlwaysOn", 0),
          dword(kGamesTaskKey, "Priority", 2), sz(kGamesTaskKey, "Scheduling Category", "Medium")},
         "已恢复 MMCSS 常见默认。"},
        {"mmcss_resp",
         false,
         {dword(kSystemProfileKey, "SystemResponsiveness", 10)},
         "已设置 SystemResponsiveness=10（低于 10 会被系统钳到 20）。"},
        {"mmcss_resp",
         true,
         {dword(kSystemProfileKey, "SystemResponsiveness", 20)},
         "已恢复 SystemResponsiveness=20。"},
        {"game_dvr",
         false,
         {dword(kGameDvr, "AppCaptureEnabled", 0), dword(kGameStore, "GameDVR_Enabled", 0),
          dword(kGameDvrPolicy, "AllowGameDVR", 0)},
         "已关闭 Game DVR / 后台录制。"},
        {"game_dvr",
         true,
         {dword(kGameDvr, "AppCaptureEnabled", 1), dword(kGameStore, "GameDVR_Enabled", 1),
          dword(kGameDvrPolicy, "AllowGameDVR", 1)},
         "已恢复 Game DVR。"},
        {"global_timer",
         false,
         {dword(kKernel, "GlobalTimerResolutionRequests", 1)},
         "已启用 GlobalTimerResolutionRequests（Win11 全局定时器）。建议重启。"},
        {"global_timer",
         true,
         {dword(kKernel, "GlobalTimerResolutionRequests", 0)},
         "已关闭 GlobalTimerResolutionRequests。"},
        {"keyboard",
         false,
         {sz(kKeyboard, "KeyboardDelay", "0"), sz(kKeyboard, "KeyboardSpeed", "31")},
         "已优化键盘重复延迟与速度。"},
        {"keyboard",
         true,
         {sz(kKeyboard, "KeyboardDelay", "1"), sz(kKeyboard, "KeyboardSpeed", "31")},
         "已恢复键盘重复延迟默认。"},
        {"mouse_accel",
         false,
         {sz(kMouse, "MouseSpeed", "0"), sz(kMouse, "MouseThreshold1", "0"),
          sz(kMouse, "MouseThreshold2", "0")},
         "已关闭鼠标加速。"},
        {"mouse_accel",
         true,
         {sz(kMouse, "MouseSpeed", "1"), sz(kMouse, "MouseThreshold1", "6"),
          sz(kMouse, "MouseThreshold2", "10")},
         "已恢复鼠标加速默认。"},
        {"input_queue",
         false,
         {dword(kMou, "MouseDataQueueSize", 32), dword(kKbd, "KeyboardDataQueueSize", 32)},
         "已将键鼠队列设为 32（实验）。异常请恢复。"},
        {"input_queue",
         true,
         {dword(kMou, "MouseDataQueueSize", 100), dword(kKbd, "KeyboardDataQueueSize", 100)},
         "已恢复键鼠队列为 100。"},
        {"ui_menu_hover",
         false,
         {sz(kDesktop, "MenuShowDelay", "0"), sz(kMouse, "MouseHoverTime", "10")},
         "已加快菜单展开与鼠标悬停。"},
        {"ui_menu_hover",
         true,
         {sz(kDesktop, "MenuShowDelay", "400"), sz(kMouse, "MouseHoverTime", "400")},
         "已恢复菜单/悬停默认延迟。"},
        {"startup_delay",
         false,
         {dword(kSerialize, "StartupDelayInMSec", 0)},
         "已取消资源管理器启动延迟。"},
        {"startup_delay",
         true,
         {dword(kSerialize, "StartupDelayInMSec", 0)},
         "StartupDelayInMSec 已设为 0。"},
        {"ui_anim",
         false,
         {dword(kAdvanced, "TaskbarAnimations", 0), dword(kPersonalize, "EnableTransparency", 0),
          dword(kDwm, "EnableAeroPeek", 0)},
         "已关闭任务栏动画、透明与 Aero Peek。"},
        {"ui_anim",
         true,
         {dword(kAdvanced, "TaskbarAnimations", 1), dword(kPersonalize, "EnableTransparency", 1),
          dword(kDwm, "EnableAeroPeek", 1)},
         "已恢复界面动效常见开启状态。"},
        {"net_throttle",
         false,
         {dword(kSystemProfileKey, "NetworkThrottlingIndex", 0xFFFFFFFF)},
         "已关闭多媒体网络节流（NetworkThrottlingIndex=FFFFFFFF）。"},
        {"net_throttle",
         true,
         {dword(kSystemProfileKey, "NetworkThrottlingIndex", 10)},
         "已恢复 NetworkThrottlingIndex=10。"},
        {"task_offload",
         false,
         {dword(kTcpip, "DisableTaskOffload", 1)},
         "已禁用 TCP/IP 任务卸载（DisableTaskOffload=1）。可能增加 CPU。"},
        {"task_offload",
         true,
         {dword(kTcpip, "DisableTaskOffload", 0)},
         "已恢复任务卸载（DisableTaskOffload=0）。"},
        {"power_throttling",
         false,
         {dword(kThrottle, "PowerThrottlingOff", 1)},
         "已关闭 Power Throttling。"},
        {"power_throttling",
         true,
         {dword(kThrottle, "PowerThrottlingOff", 0)},
         "已恢复 Power Throttling。"},
    };
    return cases;
}

TEST(LatencyRegistryTweaks, write_their_values_in_order_with_their_kinds) {
    for (const WriteCase& c : write_cases()) {
        // Names the tweak and the direction in a failure, since one loop runs the whole table.
        SCOPED_TRACE(std::string(c.id) + (c.restore ? " restore" : " apply"));
        // A fresh machine keeps a restore from seeing what the apply row before it wrote.
        auto machine = make_sandbox();
        const ActionResult result = run(*machine, c.id, c.restore);
        EXPECT_EQ(result, (ActionResult{true, c.message}));
        std::vector<std::string> order;
        for (const RegEntry& e : c.writes)
            order.push_back(e.path + "|" + e.name);
        // Equality of the whole list makes an additional write fail, as well as a wrong order.
        EXPECT_EQ(values_set(*machine), order);
        // The list above holds only paths and names; this one compares the data and whether it is
        // a number or text.
        expect_written(*machine, c.writes);
    }
}

// The restore of mmcss_full has no entry for these two values, so they keep what the apply wrote:
// "High" and 8. A restore without journal records is not a full undo.
TEST(LatencyRegistryTweaks, restoring_mmcss_leaves_sfio_and_gpu_priority) {
    auto machine = make_sandbox();
    ASSERT_TRUE(run(*machine, "mmcss_full", false).ok);
    ASSERT_TRUE(run(*machine, "mmcss_full", true).ok);
    expect_written(*machine, {sz(kGamesTaskKey, "SFIO Priority", "High"),
                              dword(kGamesTaskKey, "GPU Priority", 8)});
}

TEST(LatencyRegistryTweaks, a_failing_write_names_the_tweak_prefix_and_keeps_earlier_writes) {
    // The second value's key refuses access even to an administrator.
    auto machine = make_sandbox(
        R"({"deny": ["HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games"]})");
    // Three values go to the SystemProfile key first. The fourth, Priority, is the first one under
    // the refused Games key, and there the run stops with the tweak's own prefix.
    const ActionResult result = run(*machine, "mmcss_full", false);
    EXPECT_EQ(result, (ActionResult{false, std::string("MMCSS 失败：") + kDenied}));
    // SystemResponsiveness is the third of those earlier writes. It is still there, so a failure
    // does not roll back what was done before it.
    expect_written(*machine, {dword(kSystemProfileKey, "SystemResponsiveness", 10)});
}

// ---- without administrator rights ----------------------------------------------------------

// Two network interfaces and two PCI devices, one with MSI properties.
const char* const kNetworkAndDevices = R"({"registry": {
    "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\{aaaa}": {},
    "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\{bbbb}": {},
    "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_10DE&DEV_2684\\4&1\\Device Parameters\\Interrupt Management\\MessageSignaledInterruptProperties": {"MSISupported": {"type": "REG_DWORD", "data": 0}},
    "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_8086&DEV_7A60\\3&2\\Device Parameters": {}
}})";

struct RightsCase {
    const char* id;
    // Both steps are expected in full because their prefixes can differ, for example "写入失败：" for
    // the apply and "恢复失败：" for the restore of mmcss_resp.
    ActionResult apply;
    ActionResult restore;
};

// bcdedit's two output lines stay together behind the prefix, with the line break between them
// kept.
const std::string kBootDenied = "bcdedit 失败：无法打开启动配置数据存储。\n拒绝访问。";

// Tweaks limited to the user's hive succeed without administrator rights, and those that need the
// machine hive or the boot store fail. Nagle and MSI use their own texts, as they count the keys
// they managed to write instead of stopping at the first refusal.
TEST(LatencyStandardUser, hklm_tweaks_fail_with_the_permission_text_and_hkcu_ones_succeed) {
    // Joins a tweak's prefix to the shared permission text. Rows with other texts spell out their
    // result.
    const auto denied = [](const char* prefix) {
        return ActionResult{false, std::string(prefix) + kDenied};
    };
    const RightsCase cases[] = {
        {"mmcss_full", denied("MMCSS 失败："), denied("恢复 MMCSS 失败：")},
        {"mmcss_resp", denied("写入失败："), denied("恢复失败：")},
        {"game_dvr", denied("失败："), denied("失败：")},
        {"global_timer", denied("失败："), denied("失败：")},
        {"dynamic_tick", {false, kBootDenied}, {false, kBootDenied}},
        {"platform_tick", {false, kBootDenied}, {false, kBootDenied}},
        {"keyboard", {true, "已优化键盘重复延迟与速度。"}, {true, "已恢复键盘重复延迟默认。"}},
        {"mouse_accel", {true, "已关闭鼠标加速。"}, {true, "已恢复鼠标加速默认。"}},
        {"input_queue", denied("失败："), denied("失败：")},
        {"ui_menu_hover",
         {true, "已加快菜单展开与鼠标悬停。"},
         {true, "已恢复菜单/悬停默认延迟。"}},
        {"startup_delay",
         {true, "已取消资源管理器启动延迟。"},
         {true, "StartupDelayInMSec 已设为 0。"}},
        {"ui_anim",
         {true, "已关闭任务栏动画、透明与 Aero Peek。"},
         {true, "已恢复界面动效常见开启状态。"}},
        {"net_throttle", denied("失败："), denied("失败：")},
        {"nagle",
         {false, "未找到可写入的网络接口项。"},
         {false, "恢复 Nagle 相关项失败：没有接口可写入（可能需要管理员）。"}},
        {"task_offload", denied("失败："), denied("失败：")},
        {"msi_mode",
         {false, "写入 MSISupported 失败（可能需要管理员）。"},
         {false, "未恢复任何 MSI 项：没有本程序修改前的记录，各设备保持原样。"}},
        {"power_throttling", denied("失败："), denied("失败：")},
    };
    for (const RightsCase& c : cases) {
        SCOPED_TRACE(c.id);
        // One machine serves both steps, so the restore runs after the apply, as it would for a
        // user. The profile supplies interfaces and an MSI device, so that these two walks meet
        // refused writes and not an empty list.
        auto machine = make_sandbox(kNetworkAndDevices, true);
        EXPECT_EQ(run(*machine, c.id, false), c.apply);
        // For msi_mode the restore fails for a different reason than the apply: no earlier value
        // was recorded, so it has nothing to write back.
        EXPECT_EQ(run(*machine, c.id, true), c.restore);
    }
}

// The two user values come first and stay written although the step as a whole reports failure.
// Moving the policy value to the front would change what a standard user is left with.
TEST(LatencyStandardUser, game_dvr_writes_its_two_user_values_before_the_machine_one_fails) {
    auto machine = make_sandbox("{}", true);
    EXPECT_FALSE(run(*machine, "game_dvr", false).ok);
    EXPECT_EQ(values_set(*machine), (std::vector<std::string>{kGameDvr + "|AppCaptureEnabled",
                                                              kGameStore + "|GameDVR_Enabled"}));
}

// ---- boot options --------------------------------------------------------------------------

std::string boot_element(platform::Platform& machine, const char* element) {
    // Asks the simulated bcdedit itself, so the tests check the boot store as a reader sees it and
    // not just the command that was sent.
    auto ran = run_command_text(machine, {"bcdedit", "/enum"});
    if (!ran)
        return "(bcdedit failed)";
    // The loop header has no step; the position moves past the line break at the end of the body.
    for (std::size_t at = 0; at < ran->out.size();) {
        const std::size_t end = ran->out.find('\n', at);
        // On a last line without a line break, end is npos. The count is then larger than the
        // text, and substr stops at the end of the string.
        const std::string line = ran->out.substr(at, end - at);
        // The value starts at column 24, after the padded name: "disabledynamictick" has 18
        // characters, then come 6 spaces and "Yes". The blank required right after the name keeps
        // an element from matching a longer one that begins the same way, and the length check
        // makes sure that there is a value to return.
        if (line.rfind(element, 0) == 0 && line.size() > 24 &&
            line[std::string(element).size()] == ' ')
            return line.substr(24);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return "(absent)";
}

TEST(LatencyBootOptions, dynamic_tick_sets_and_clears_the_element) {
    auto machine = make_sandbox();
    EXPECT_EQ(run(*machine, "dynamic_tick", false),
              (ActionResult{true, "已设置 disabledynamictick=yes。需重启生效；笔记本更耗电。"}));
    EXPECT_EQ(boot_element(*machine, "disabledynamictick"), "Yes");
    EXPECT_EQ(run(*machine, "dynamic_tick", true),
              (ActionResult{true, "已恢复 disabledynamictick=no。需重启。"}));
    // This restore writes "no" and leaves the element in place, unlike the platform tick restore,
    // which removes it.
    EXPECT_EQ(boot_element(*machine, "disabledynamictick"), "No");
    // The first command is compared, so the listings that boot_element runs later do not matter
    // here.
    EXPECT_EQ(commands_run(*machine).front(), "bcdedit /set disabledynamictick yes");
}

// The default for this option is to have no element, so the restore deletes it. The listing must
// then show neither "Yes" nor "No".
TEST(LatencyBootOptions, platform_tick_restore_deletes_the_element) {
    auto machine = make_sandbox();
    ASSERT_TRUE(run(*machine, "platform_tick", false).ok);
    EXPECT_EQ(boot_element(*machine, "useplatformtick"), "Yes");
    EXPECT_EQ(run(*machine, "platform_tick", true),
              (ActionResult{true, "已删除 useplatformtick（恢复默认）。需重启。"}));
    EXPECT_EQ(boot_element(*machine, "useplatformtick"), "(absent)");
}

TEST(LatencyBootOptions, restoring_a_missing_platform_tick_is_already_default_in_both_languages) {
    // bcdedit reports the missing element in the system's language, so the tweak has to recognise
    // the case in Chinese and in English.
    for (const char* language : {"zh-CN", "en-US"}) {
        SCOPED_TRACE(language);
        // The boot entry holds nx alone, so the delete finds no useplatformtick. The assembled
        // string is a temporary that lives until the call has returned, which keeps c_str() valid.
        auto machine = make_sandbox(
            (std::string(R"({"language": ")") + language + R"(", "boot": {"nx": "OptIn"}})")
                .c_str());
        // The delete itself fails, but the wanted state is already there, so the result is a
        // success with its own text.
        EXPECT_EQ(run(*machine, "platform_tick", true),
                  (ActionResult{true, "useplatformtick 本就不存在（已是默认）。"}));
    }
}

TEST(LatencyBootOptions, failures_carry_bcdedits_own_text) {
    struct Case {
        const char* profile;
        bool restore;
        std::string message;
    };
    // The rows show how the text is chosen. Error output wins over normal output and is trimmed,
    // so " err text \n" becomes "err text"; normal output is used when there is no error output;
    // with neither, a fixed text follows the prefix. The last row is an apply, where "Element not
    // found." stays an error.
    const Case cases[] = {
        {R"({"commands": {"bcdedit": {"exit": 1, "stdout": "  out text \n", "stderr": " err text \n"}}})",
         false, "bcdedit 失败：err text"},
        {R"({"commands": {"bcdedit": {"exit": 1, "stdout": "out text\n"}}})", false,
         "bcdedit 失败：out text"},
        {R"({"commands": {"bcdedit": {"exit": 1}}})", false, "bcdedit 失败：bcdedit 失败"},
        // Only a missing element counts as already restored, and only for the delete.
        {R"({"commands": {"bcdedit": {"exit": 1, "stderr": "Element not found."}}})", false,
         "bcdedit 失败：Element not found."},
    };
    for (const Case& c : cases) {
        auto machine = make_sandbox(c.profile);
        EXPECT_EQ(run(*machine, "platform_tick", c.restore), (ActionResult{false, c.message}));
    }
    // The program cannot be started at all, so there is no output to quote and the system error
    // takes its place.
    auto missing = make_sandbox(R"({"commands": {"bcdedit": {"missing": true}}})");
    const ActionResult result = run(*missing, "dynamic_tick", false);
    EXPECT_FALSE(result.ok);
    // rfind with position 0 is a test for the start of the string. The system's wording after the
    // error number is left open.
    EXPECT_EQ(result.message.rfind("bcdedit 失败：[WinError 2]", 0), 0u) << result.message;
}

// ---- the Nagle and MSI walks ---------------------------------------------------------------

TEST(LatencyNagle, writes_both_values_on_every_interface) {
    auto machine = make_sandbox(kNetworkAndDevices);
    EXPECT_EQ(run(*machine, "nagle", false),
              (ActionResult{true, "已对 2 个接口关闭 Nagle / 延迟 ACK（主要影响 TCP）。"}));
    for (const char* name : {"{aaaa}", "{bbbb}"}) {
        // Both interfaces are checked with both values, so a walk that stops after the first one
        // fails here.
        const std::string key = kInterfaces + "\\" + name;
        expect_written(*machine, {dword(key, "TcpNoDelay", 1), dword(key, "TcpAckFrequency", 1)});
    }
    // Without records the restore writes 0 to both values instead of deleting them, although the
    // interfaces had neither value before the apply.
    EXPECT_EQ(run(*machine, "nagle", true),
              (ActionResult{true, "已恢复 2 个接口的 Nagle 相关项。"}));
    expect_written(*machine, {dword(kInterfaces + "\\{bbbb}", "TcpNoDelay", 0),
                              dword(kInterfaces + "\\{bbbb}", "TcpAckFrequency", 0)});
}

TEST(LatencyNagle, without_interfaces_apply_fails_and_restore_reports_none) {
    // The parent key exists but has no subkeys. An apply with nothing to change is a failure,
    // while a restore with nothing to undo succeeds and reports 0. With interfaces present but not
    // writable, the restore fails instead, as the standard-user table shows.
    auto machine = make_sandbox(
        R"({"registry": {"HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces": {}}})");
    EXPECT_EQ(run(*machine, "nagle", false), (ActionResult{false, "未找到可写入的网络接口项。"}));
    EXPECT_EQ(run(*machine, "nagle", true),
              (ActionResult{true, "已恢复 0 个接口的 Nagle 相关项。"}));
    EXPECT_TRUE(values_set(*machine).empty());
}

// If the list of interfaces cannot be read, the walk must say so and not claim that there are
// none. A refused key gives the permission text, and a missing parent key gives the system error.
TEST(LatencyNagle, an_unreadable_interfaces_key_is_reported) {
    auto denied = make_sandbox(
        R"({"registry": {"HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\{a}": {}},
            "deny": ["HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces"]})");
    EXPECT_EQ(run(*denied, "nagle", false), (ActionResult{false, "权限不足，请以管理员运行。"}));
    auto absent = make_sandbox();
    // A restore is used here because, with a readable but empty key, it would have succeeded with
    // a count of 0.
    const ActionResult result = run(*absent, "nagle", true);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message.rfind("[WinError 2]", 0), 0u) << result.message;
}

TEST(LatencyMsi, writes_only_devices_that_already_have_msi_properties) {
    auto machine = make_sandbox(kNetworkAndDevices);
    // The profile holds two PCI devices but the count is 1: the second has no MSI property key and
    // is passed over.
    EXPECT_EQ(
        run(*machine, "msi_mode", false),
        (ActionResult{true, "已为 1 个 PCI 设备启用 MSISupported=1。建议重启；异常可恢复。"}));
    const std::string with_key = kPci + "\\VEN_10DE&DEV_2684\\4&1" + kMsiTail;
    // The exact list shows that the other device received no value.
    EXPECT_EQ(values_set(*machine), (std::vector<std::string>{with_key + "|MSISupported"}));
    expect_written(*machine, {dword(with_key, "MSISupported", 1)});
    auto lacking = read_registry_values(
        *machine, kPci + "\\VEN_8086&DEV_7A60\\3&2\\Device Parameters\\Interrupt Management");
    // The parent key of the MSI properties is still missing on the second device, so the walk has
    // not created keys on its way either.
    EXPECT_FALSE(lacking.ok());
}

// Nothing journaled the apply, so no device's earlier value is known: a driver may have set
// MSISupported itself, and a restore writes nothing.
TEST(LatencyMsi, a_restore_without_records_leaves_every_device_as_it_is) {
    // The property key exists with MSISupported at 0, so this differs from a PC without MSI
    // devices: there is a candidate, but no record for it.
    auto machine = make_sandbox(kNetworkAndDevices);
    const std::string with_key = kPci + "\\VEN_10DE&DEV_2684\\4&1" + kMsiTail;
    EXPECT_EQ(run(*machine, "msi_mode", true),
              (ActionResult{false, "未恢复任何 MSI 项：没有本程序修改前的记录，各设备保持原样。"}));
    EXPECT_TRUE(values_set(*machine).empty());
    // The 0 comes from the profile, not from a write. The helper compares the present data, and
    // the empty list above shows that the restore did not put it there.
    expect_written(*machine, {dword(with_key, "MSISupported", 0)});
}

// A device without the property key offers nothing to write in either direction. The restore
// message is shorter than the one for missing records, so the two causes can be told apart.
TEST(LatencyMsi, no_msi_keys_fails_and_writes_nothing) {
    auto machine = make_sandbox(
        R"({"registry": {"HKLM\\SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_8086&DEV_7A60\\3&2\\Device Parameters": {}}})");
    EXPECT_EQ(run(*machine, "msi_mode", false),
              (ActionResult{false, "未找到可写的 MSI 属性键（设备可能已是 MSI 或需驱动支持）。"}));
    EXPECT_EQ(run(*machine, "msi_mode", true), (ActionResult{false, "未恢复任何 MSI 项。"}));
    EXPECT_TRUE(values_set(*machine).empty());
}

// ---- restores from the change journal ------------------------------------------------------

// Two devices with MSI properties: the driver of the first had set MSISupported=1, the second
// had no value. SystemResponsiveness 14, the user's own MouseSpeed "2", no Games task key and
// no disabledynamictick element.
const char* const kRecordedMachine = R"({"registry": {
    "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_10DE&DEV_2684\\4&1\\Device Parameters\\Interrupt Management\\MessageSignaledInterruptProperties": {"MSISupported": {"type": "REG_DWORD", "data": 1}},
    "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_8086&DEV_7A60\\3&2\\Device Parameters\\Interrupt Management\\MessageSignaledInterruptProperties": {},
    "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile": {"SystemResponsiveness": {"type": "REG_DWORD", "data": 14}},
    "HKCU\\Control Panel\\Mouse": {"MouseSpeed": {"type": "REG_SZ", "data": "2"}}},
  "boot": {"nx": "OptIn"}})";

// Fills in just the fields that identify a registry value, which is what read_state and
// change_title are given in the restore test.
journal::Change registry_target(const std::string& key, const char* name) {
    journal::Change change;
    change.kind = journal::TargetKind::registry_value;
    change.target = key;
    change.name = name;
    return change;
}

void journaled(platform::Platform& machine, const char* origin,
               std::vector<ActionResult> (*batch)(platform::Platform&,
                                                  const std::vector<std::string>&),
               const std::vector<std::string>& ids) {
    // The batch must run on the platform handed to the callback. Its writes are what the journal
    // records; run on the outer machine they would leave no earlier values, and a later restore
    // would fall back to fixed defaults or, for MSI, write nothing.
    journal::record_run(machine, origin, {}, [&](platform::Platform& journaling) {
        // Checking each line here keeps a failed apply from looking like a perfect restore, since
        // an unchanged value would also match its old state.
        for (const ActionResult& line : batch(journaling, ids))
            EXPECT_TRUE(line.ok) << line.message;
    });
}

TEST(LatencyRestore, puts_back_what_the_journal_recorded_before_the_apply) {
    // A boot element is identified by its name in target alone; the name field that registry
    // values need stays unset.
    journal::Change dynamic_tick;
    dynamic_tick.kind = journal::TargetKind::boot_element;
    dynamic_tick.target = "disabledynamictick";
    // The chosen states differ from what a restore without records leaves behind.
    // SystemResponsiveness returns to 14 and not 20, MouseSpeed to "2" and not "1", GPU Priority
    // disappears instead of staying 8, and disabledynamictick disappears instead of becoming "No".
    const struct {
        const char* id;
        journal::Change target;
        journal::json before;  // null: absent
    } cases[] = {
        {"msi_mode",
         registry_target(kPci + "\\VEN_10DE&DEV_2684\\4&1" + kMsiTail, "MSISupported"),
         {{"type", "REG_DWORD"}, {"data", 1}}},
        {"msi_mode", registry_target(kPci + "\\VEN_8086&DEV_7A60\\3&2" + kMsiTail, "MSISupported"),
         nullptr},
        {"mmcss_resp",
         registry_target(kSystemProfileKey, "SystemResponsiveness"),
         {{"type", "REG_DWORD"}, {"data", 14}}},
        {"mmcss_full", registry_target(kGamesTaskKey, "GPU Priority"), nullptr},
        {"mouse_accel",
         registry_target("HKCU\\Control Panel\\Mouse", "MouseSpeed"),
         {{"type", "REG_SZ"}, {"data", "2"}}},
        {"dynamic_tick", dynamic_tick, nullptr},
    };
    for (const auto& c : cases) {
        // Two rows share the id msi_mode, so the trace also needs the target to tell the devices
        // apart.
        SCOPED_TRACE(std::string(c.id) + " " + journal::change_title(c.target));
        auto machine = make_sandbox(kRecordedMachine);
        journaled(*machine, "latency", apply_latency_tweaks, {c.id});
        // The restore finds the earlier values in the journal of the same machine, so both runs
        // must use one sandbox.
        journaled(*machine, "latency restore", restore_latency_tweaks, {c.id});
        // The state is read from the machine after the restore. A null in the row means that the
        // value or element must be gone again, not set to 0 or to an empty text.
        EXPECT_EQ(*journal::read_state(*machine, c.target), c.before);
    }
}

TEST(LatencyRestore, says_the_values_went_back_to_their_recorded_states) {
    auto machine = make_sandbox(kRecordedMachine);
    const std::vector<std::string> ids{"mmcss_resp", "dynamic_tick", "msi_mode"};
    journaled(*machine, "latency", apply_latency_tweaks, ids);
    // The restore is called directly, without a recording run around it: reading the earlier
    // records does not depend on being journaled itself.
    EXPECT_EQ(
        restore_latency_tweaks(*machine, ids),
        (std::vector<ActionResult>{{true, "仅设置系统响应预留=10：已恢复为修改前的值。"},
                                   {true, "禁用动态 Tick（bcdedit）：已恢复为修改前的值。需重启。"},
                                   // The first device's driver had set MSISupported=1: the
                                   // apply wrote what was there, which is no change.
                                   {true,
                                    "启用 PCI 设备 MSI 模式：已将 1 个设备的 MSISupported "
                                    "恢复为修改前的值。建议重启。另有 1 项没有本程序修改前的记录，"
                                    "保持原样。"}}));
}

// ---- batches -------------------------------------------------------------------------------

TEST(LatencyBatch, runs_in_catalogue_order_once_with_the_label_prefix) {
    auto machine = make_sandbox(kNetworkAndDevices);
    // The request is out of order, names nagle twice and contains an unknown id. Two results come
    // back, mmcss_full first, because the batch follows the catalogue and picks the requested ids
    // from it.
    const auto results =
        apply_latency_tweaks(*machine, {"nagle", "unknown", "mmcss_full", "nagle"});
    // The results are indexed next, so a wrong count has to end the test here.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].message,
              "MMCSS 综合优化：已优化 MMCSS（响应预留=10 · Games 高优先级 · NoLazyMode）。");
    EXPECT_EQ(results[1].message,
              "关闭 Nagle / 延迟 ACK：已对 2 个接口关闭 Nagle / 延迟 ACK（主要影响 TCP）。");
    // Unknown ids are dropped without a result line. "MMCSS_FULL" counts as unknown because the
    // case differs.
    EXPECT_TRUE(apply_latency_tweaks(*machine, {"nope", "MMCSS_FULL"}).empty());
    EXPECT_TRUE(restore_latency_tweaks(*machine, {}).empty());
}

TEST(LatencyBatch, a_failed_tweak_does_not_stop_the_rest) {
    auto machine = make_sandbox("{}", true);
    // Catalogue order puts mmcss_resp before keyboard, so the failing tweak runs first and the
    // other two have to succeed after it.
    const auto results = restore_latency_tweaks(*machine, {"keyboard", "mmcss_resp", "ui_anim"});
    ASSERT_EQ(results.size(), 3u);
    // The message is built in three layers: the tweak's label from the batch, the prefix of its
    // restore step and the permission text.
    EXPECT_EQ(results[0],
              (ActionResult{false, std::string("仅设置系统响应预留=10：恢复失败：") + kDenied}));
    EXPECT_EQ(results[1], (ActionResult{true, "键盘响应优化：已恢复键盘重复延迟默认。"}));
    EXPECT_EQ(results[2],
              (ActionResult{true, "关闭任务栏动画与透明：已恢复界面动效常见开启状态。"}));
}

}  // namespace
}  // namespace pellucor
