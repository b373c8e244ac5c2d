// The power engine's data written out as the product's tables give it: every powercfg command
// of the studio installs and the power-saving tweaks, the two registry values, the plan
// catalogue and the processor names that tell Intel from AMD. Any changed value fails a test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/power/power_optimize.h"
#include "core/tweaks/optimize.h"
#include "support/sandbox_fixture.h"
#include "support/tweak_checks.h"

namespace pellucor {
namespace {

using testing::catalogue_steps;
using testing::expect_steps;
using testing::make_sandbox;
using namespace testing::op;

// These are the powercfg subgroup GUIDs. They are spelled out here and not taken from the
// product's headers, so a change there shows up as a difference.
constexpr const char* kProcessor = "54533251-82be-4824-96c1-47b60b740d00";
constexpr const char* kPciExpress = "501a4d13-42af-4429-9fd1-a8218c637e04";
constexpr const char* kUsb = "2a737441-1930-4402-8d77-b2bebba308a3";
constexpr const char* kDisk = "0012ee47-9041-4b5d-9b77-535fba8b1442";
constexpr const char* kSleep = "238c9fa8-0aad-41ed-83f7-5be7dcff1dc6";

// One row stands for two powercfg commands: ac is the value when plugged in, dc the one on
// battery.
struct Tuning {
    const char* subgroup;
    const char* setting;
    int ac;
    int dc;
};

// The order counts. The expected commands are built from these rows in sequence, and the range
// test takes the last row as one that this program chose, so a new row must not go after the
// hibernate timeout.
const std::vector<Tuning> kCommon = {
    {kProcessor, "893dee8e-2bef-4690-94cd-1dcd666452a7", 100, 100},
    {kProcessor, "bc5038f7-23e0-4960-96da-33abaf5935ec", 100, 100},
    {kProcessor, "45bcc044-d885-43e2-8605-ee0ec6e96b59", 2, 2},
    {kProcessor, "0cc5b647-c1df-4637-891a-dec35c318583", 100, 100},
    {kProcessor, "3b04d4fd-1cc7-4f23-ab1c-d133781a33f0", 0, 0},
    {kProcessor, "94d3a615-a899-4ac5-ae2b-42188698fc6f", 0, 0},
    {kProcessor, "94ac6d53-4ce0-4e9f-874b-561414527894", 0, 0},
    {kPciExpress, "ee12f906-d277-404b-b6da-e5fa171544b0", 0, 0},
    {kUsb, "48e6b7a6-50f5-4782-a5d4-53bb8f07e226", 0, 0},
    {kDisk, "6738e2c4-e8a5-4a42-b16a-e040e769756e", 0, 0},
    {kSleep, "29f6c1db-86da-48c5-9fdb-f2b67b1f44da", 0, 0},
    // The second sleep timeout: this program writes "hibernate after" (never).
    {kSleep, "9d7815a6-7ee4-497e-8888-515a05f02364", 0, 0},
};

// The extra rows are this program's choices: energy performance preference 0 for Intel;
// for AMD the row of the table, then the performance boost mode aggressive (2).
const std::vector<Tuning> kIntelExtra = {
    {kProcessor, "36687f9e-e3a5-4dbf-b1dc-15eb381c6863", 0, 0}};
// The boost mode has to stay last: the range test takes back() as this program's own row. The
// first row has no documented range below and is accepted only because it is not counted among the
// chosen ones.
const std::vector<Tuning> kAmdExtra = {
    {kProcessor, "429aed42-8168-12c1-243e-7809370111a0", 100, 100},
    {kProcessor, "be337238-0d82-4146-a960-4f3749d470c7", 2, 2}};

// The values Windows documents for the settings the studio plans write (powercfg refuses a
// value outside them). The rows this program chose are all here.
struct SettingRange {
    const char* subgroup;
    const char* setting;
    // Both ends are allowed values.
    int lowest;
    int highest;
};
// Only settings listed here are checked against a range. The three timeouts end at INT32_MAX, so
// for them the check in effect rejects negative values.
const SettingRange kDocumentedRanges[] = {
    {kProcessor, "893dee8e-2bef-4690-94cd-1dcd666452a7", 0, 100},    // minimum processor state %
    {kProcessor, "bc5038f7-23e0-4960-96da-33abaf5935ec", 0, 100},    // maximum processor state %
    {kProcessor, "45bcc044-d885-43e2-8605-ee0ec6e96b59", 0, 100},    // performance boost policy %
    {kProcessor, "be337238-0d82-4146-a960-4f3749d470c7", 0, 6},      // performance boost mode
    {kProcessor, "0cc5b647-c1df-4637-891a-dec35c318583", 0, 100},    // parking: minimum cores %
    {kProcessor, "3b04d4fd-1cc7-4f23-ab1c-d133781a33f0", 0, 1},      // allow throttle states
    {kProcessor, "36687f9e-e3a5-4dbf-b1dc-15eb381c6863", 0, 100},    // energy performance pref. %
    {kPciExpress, "ee12f906-d277-404b-b6da-e5fa171544b0", 0, 2},     // link state power management
    {kUsb, "48e6b7a6-50f5-4782-a5d4-53bb8f07e226", 0, 1},            // USB selective suspend
    {kDisk, "6738e2c4-e8a5-4a42-b16a-e040e769756e", 0, INT32_MAX},   // disk off after, s (0 never)
    {kSleep, "29f6c1db-86da-48c5-9fdb-f2b67b1f44da", 0, INT32_MAX},  // sleep after, s (0 never)
    {kSleep, "9d7815a6-7ee4-497e-8888-515a05f02364", 0, INT32_MAX},  // hibernate after, s
};

TEST(PowerCatalogueData, every_documented_setting_gets_a_value_windows_accepts) {
    // The three rows this program chose itself: the hibernate timeout, the Intel energy preference
    // and the AMD boost mode. They are picked by position, so they depend on the order of the
    // tables above.
    const std::vector<Tuning> chosen = {kCommon.back(), kIntelExtra.front(), kAmdExtra.back()};
    // This walks the product's own tables, not the copies in this test.
    for (const std::vector<PowerTuning>* table :
         {&kCommonOcTunings(), &kIntelOcTunings(), &kAmdOcTunings()}) {
        for (const PowerTuning& row : *table) {
            SCOPED_TRACE(row.setting);
            // Turning one side into std::string makes the comparison go by text; two plain
            // character pointers would be compared by address.
            const auto range = std::find_if(
                std::begin(kDocumentedRanges), std::end(kDocumentedRanges),
                [&](const SettingRange& r) { return r.setting == std::string(row.setting); });
            const bool ours = std::any_of(chosen.begin(), chosen.end(), [&](const Tuning& t) {
                return t.setting == std::string(row.setting);
            });
            // A setting without a range is skipped if it came from the given table, but fails if
            // this program chose it. So 429aed42... passes unchecked, while dropping be337238...
            // from the ranges would fail here.
            if (range == std::end(kDocumentedRanges)) {
                EXPECT_FALSE(ours) << "a row this program chose writes an undocumented setting";
                continue;
            }
            // powercfg addresses a setting through its subgroup, so the right setting under the
            // wrong subgroup is an error too.
            EXPECT_EQ(std::string(range->subgroup), row.subgroup);
            // Both power sources are checked. For the AMD boost mode, 2 and 2 have to lie within 0
            // to 6.
            for (const int value : {row.ac, row.dc}) {
                EXPECT_GE(value, range->lowest);
                EXPECT_LE(value, range->highest);
            }
        }
    }
}

// A machine with Balanced and the built-in High performance scheme, Balanced active.
constexpr const char* kMachine = R"({"power": {"active": "381b4222-f694-41f0-9685-ff5bb260df2e",
    "schemes": {"381b4222-f694-41f0-9685-ff5bb260df2e": {"name": "平衡"},
                "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c": {"name": "高性能"}}}})";

// Builds the complete expected command list of one install: four commands to look up, copy and
// name the plan, two for each tuning row, and one to activate it. Intel has 12 + 1 rows and so 4 +
// 26 + 1 = 31 commands; AMD has 12 + 2 rows and so 33.
std::vector<std::string> studio_install(const char* guid, const char* name, const char* description,
                                        const std::vector<Tuning>& extra) {
    // The sandbox does not have the studio plan yet, so the install takes the path that copies.
    // The source is the built-in High performance scheme, and the copy gets the fixed GUID that
    // the later commands use.
    std::vector<std::string> steps = {
        run({"powercfg", "/list"}),  // does the plan exist?
        run({"powercfg", "/list"}),  // which scheme to copy
        run({"powercfg", "/duplicatescheme", "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c", guid}),
        run({"powercfg", "/changename", guid, name, description}),
    };
    // A copy, so that adding the vendor's rows leaves the shared table unchanged for the other
    // vendor. The common rows come first, in the order in which the install writes them.
    std::vector<Tuning> rows = kCommon;
    rows.insert(rows.end(), extra.begin(), extra.end());
    for (const Tuning& t : rows) {
        // For each row the plugged-in value is written before the battery value; the two are not
        // grouped into separate passes.
        steps.push_back(run(
            {"powercfg", "/setacvalueindex", guid, t.subgroup, t.setting, std::to_string(t.ac)}));
        steps.push_back(run(
            {"powercfg", "/setdcvalueindex", guid, t.subgroup, t.setting, std::to_string(t.dc)}));
    }
    // Activation comes last, so the plan becomes active only with its whole table written.
    steps.push_back(run({"powercfg", "/setactive", guid}));
    return steps;
}

TEST(PowerCatalogueData, studio_installs_run_the_tuning_tables) {
    struct Case {
        ActionResult (*install)(platform::Platform&);
        std::vector<std::string> steps;
    };
    // The two plans differ in GUID, name, description and extra rows. These texts also appear in
    // the plan catalogue checked below, so a change of wording has to be made in both places.
    const Case cases[] = {
        {install_varno_oc_intel_power_plan,
         studio_install("7c4e2f91-3b8a-4d6e-9f12-8a3c5d7e9b01",
                        "VARNO × TARSK超频工作室 Intel专用电源计划",
                        "英特尔 CPU 专用高性能方案：锁定高主频与激进 Boost，关闭核心休眠、PCIe/USB "
                        "省电，适合游戏与低延迟场景。",
                        kIntelExtra)},
        {install_varno_oc_amd_power_plan,
         studio_install(
             "b3e8c4a2-6f1d-4e9a-8c7b-2d5f6a1e9034", "VARNO × TARSK超频工作室 AMD专用电源计划",
             "AMD 处理器专用高性能方案：锁定高 P-State 与激进 Boost，关闭核心休眠、PCIe/USB "
             "省电，适合游戏与低延迟场景。",
             kAmdExtra)},
    };
    for (const Case& c : cases) {
        // A new machine for each case: the plan and the recorded steps of one install would
        // otherwise be seen by the next.
        auto machine = make_sandbox(kMachine);
        c.install(*machine);
        // The last step, which activates the plan, also serves as the label of the case, since it
        // contains the plan's GUID.
        expect_steps(catalogue_steps(*machine), c.steps, c.steps.back());
    }
}

TEST(PowerCatalogueData, power_saving_tweaks) {
    struct Case {
        const char* what;
        ActionResult (*tweak)(platform::Platform&);
        std::vector<std::string> steps;
    };
    // The first tweak writes two registry values and runs no powercfg command. The last one
    // renames the built-in scheme in place and activates it; unlike the studio installs it copies
    // nothing and sets no values.
    const Case cases[] = {
        {"disable_power_saving",
         disable_power_saving,
         {dword("HKLM\\SYSTEM\\CurrentControlSet\\Control\\USB\\AutomaticSurpriseRemoval",
                "AttemptRecoveryFromUsbPowerDrain", 0),
          dword("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Power\\PowerThrottling",
                "PowerThrottlingOff", 1)}},
        {"disable_hibernate_and_fast_startup",
         disable_hibernate_and_fast_startup,
         {run({"powercfg", "/h", "off"})}},
        {"set_high_performance_power",
         set_high_performance_power,
         {run({"powercfg", "/changename", "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c",
               "VARNO × TARSK超频工作室",
               "基于 Windows 系统内置高性能方案，重命名为工作室品牌；在插电使用时提升 CPU "
               "与显卡响应，无需额外导入 .pow 文件。"}),
          run({"powercfg", "/setactive", "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c"})}},
    };
    for (const Case& c : cases) {
        auto machine = make_sandbox(kMachine);
        c.tweak(*machine);
        // The comparison covers the recorded steps in full, so an additional command fails the
        // case just as a missing one does.
        expect_steps(catalogue_steps(*machine), c.steps, c.what);
    }
}

TEST(PowerCatalogueData, processor_names_tell_the_vendor) {
    // Many names leave out the maker, so that a family word has to decide: "Xeon W-2245" does not
    // contain Intel, and "FX-8350" does not contain AMD. A name with none of the known words must
    // give "unknown" and not a default vendor.
    const std::pair<const char*, const char*> names[] = {
        {"Intel(R) Processor N100", "intel"},
        {"Xeon W-2245", "intel"},
        {"Pentium Gold G6400", "intel"},
        {"Celeron N4020", "intel"},
        {"Core i3-10100", "intel"},
        {"Core i5-12400F", "intel"},
        {"Core i7-14700K", "intel"},
        {"Core i9-13900K", "intel"},
        {"Core Ultra 7 155H", "intel"},
        {"AMD Custom APU 0405", "amd"},
        {"Ryzen 7 7800X3D 8-Core Processor", "amd"},
        {"Threadripper PRO 5995WX", "amd"},
        {"EPYC 7763 64-Core Processor", "amd"},
        {"Athlon Silver 3050U", "amd"},
        {"FX-8350 Eight-Core Processor", "amd"},
        {"A4-5000 APU", "amd"},
        {"A6-9220 RADEON R4", "amd"},
        {"A8-7600 Radeon R7", "amd"},
        {"A10-7850K Radeon R7", "amd"},
        {"A12-9800 RADEON R7", "amd"},
        // The AMD words win over the Intel ones.
        {"AMD Ryzen 5 (Intel compatible)", "amd"},
        {"Snapdragon X Elite", "unknown"},
    };
    for (const auto& [name, vendor] : names) {
        // The nested braces matter: the JSON library turns a list into an object when each of its
        // elements is a pair that starts with a string. The result is the registry key with one
        // REG_SZ value that holds the name.
        const nlohmann::ordered_json profile = {
            {"registry",
             {{"HKLM\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
               {{"ProcessorNameString", {{"type", "REG_SZ"}, {"data", name}}}}}}}};
        // The temporary string from dump() lives until the call has returned, so the pointer is
        // valid while the sandbox reads it.
        auto machine = make_sandbox(profile.dump().c_str());
        EXPECT_EQ(detect_cpu_vendor(*machine), vendor) << name;
    }
}

TEST(PowerCatalogueData, plan_catalogue_row_by_row) {
    struct Row {
        const char* key;
        const char* title;
        const char* description;
        const char* guid;
        const char* cpu_hint;
        std::vector<std::string> features;
    };
    // The Intel and AMD rows carry the GUIDs used by the studio installs above, and high_perf
    // carries that of the built-in scheme, which is renamed and not copied.
    const Row rows[] = {
        {"varno",
         "VARNO × TARSK超频工作室 高性能",
         "面向游戏与低延迟场景的高性能电源方案，优先保证响应速度与 CPU 性能。",
         "946c0ca5-6ee0-4f2a-9dd7-7addbb8e60f5",
         "Intel / AMD 通用，适合游戏与低延迟场景。",
         {"导入 optimizerDuck 社区高性能 .pow 方案", "安装后自动设为当前活动计划",
          "优先保证 CPU 响应与系统低延迟", "部分系统任务管理器可能误显示 100% CPU，实际负载正常"}},
        {"varno_intel",
         "VARNO × TARSK超频工作室 Intel专用电源计划",
         "英特尔 CPU 专用高性能方案：锁定高主频与激进 Boost，关闭核心休眠、PCIe/USB "
         "省电，适合游戏与低延迟场景。",
         "7c4e2f91-3b8a-4d6e-9f12-8a3c5d7e9b01",
         "推荐 Intel 处理器；可与 AMD 方案并存（独立 GUID）。",
         {"最小/最大处理器状态锁定 100%", "禁用 CPU 核心 Parking 与深度 C-State",
          "关闭 PCIe / USB / 磁盘链路省电", "Intel 专属 Turbo Boost 激进策略",
          "禁用系统空闲与休眠超时"}},
        {"varno_amd",
         "VARNO × TARSK超频工作室 AMD专用电源计划",
         "AMD 处理器专用高性能方案：锁定高 P-State 与激进 Boost，关闭核心休眠、PCIe/USB "
         "省电，适合游戏与低延迟场景。",
         "b3e8c4a2-6f1d-4e9a-8c7b-2d5f6a1e9034",
         "推荐 AMD Ryzen / Threadripper；可与 Intel 方案并存（独立 GUID）。",
         {"最小/最大处理器状态锁定 100%", "禁用 CPU 核心 Parking 与深度 C-State",
          "关闭 PCIe / USB / 磁盘链路省电", "AMD P-State 与 Boost 激进策略",
          "禁用系统空闲与休眠超时"}},
        {"high_perf",
         "VARNO × TARSK超频工作室",
         "基于 Windows 系统内置高性能方案，重命名为工作室品牌；在插电使用时提升 CPU "
         "与显卡响应，无需额外导入 .pow 文件。",
         "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c",
         "所有平台通用；安装/切换时会将系统高性能方案重命名为工作室品牌。",
         {"基于 Windows 内置高性能计划", "写入名称「VARNO × TARSK超频工作室」",
          "无需下载或导入外部 .pow 文件", "适合快速验证性能差异或临时提速"}},
    };
    const auto& catalog = POWER_PLAN_CATALOG();
    // The sizes must agree before the loop, which indexes both lists by the same position. This
    // also makes the order of the catalogue part of what is tested.
    ASSERT_EQ(catalog.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(catalog[i].key, rows[i].key);
        EXPECT_EQ(catalog[i].title, rows[i].title) << rows[i].key;
        EXPECT_EQ(catalog[i].description, rows[i].description) << rows[i].key;
        EXPECT_EQ(catalog[i].guid, rows[i].guid) << rows[i].key;
        // The risk is the same for all four plans, so it is written here once and not as a column
        // of the table.
        EXPECT_EQ(catalog[i].risk, "低风险") << rows[i].key;
        EXPECT_EQ(catalog[i].cpu_hint, rows[i].cpu_hint) << rows[i].key;
        EXPECT_EQ(catalog[i].features, rows[i].features) << rows[i].key;
    }
}

}  // namespace
}  // namespace pellucor
