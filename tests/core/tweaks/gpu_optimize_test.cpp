// The graphics-driver tweaks on simulated PCs: adapters found through WMI, routed by vendor
// to their class subkeys, and every way the enumeration can come back empty.
#include "core/tweaks/gpu_optimize.h"

#include <gtest/gtest.h>

#include "support/sandbox_fixture.h"
#include "support/tweak_checks.h"

namespace pellucor::gpu_optimize {
namespace {

using json = nlohmann::ordered_json;
using testing::make_sandbox;

// The adapter number decides the registry subkey the tests expect: VideoController1 is index 0, so
// this adapter's settings belong under "0000". Name and PNPDeviceID both point to Intel here.
const json kIntel = {
    {"Name", "Intel(R) UHD Graphics 770"},
    {"DeviceID", "VideoController1"},
    {"PNPDeviceID", "PCI\\VEN_8086&DEV_A780&SUBSYS_88821043&REV_04\\3&11583659&0&10"}};
// VideoController2 is index 1, which gives subkey "0001". A different number from kIntel's lets a
// test see a write that lands on the wrong adapter.
const json kNvidia = {
    {"Name", "NVIDIA GeForce RTX 4060 Laptop GPU"},
    {"DeviceID", "VideoController2"},
    {"PNPDeviceID", "PCI\\VEN_10DE&DEV_28E0&SUBSYS_16F21043&REV_A1\\4&1C3D25BB&0&0008"}};

// The adapter list is set last, so a "gpus" entry in extra would be replaced, while other entries
// such as "deny" or "commands" pass through to the sandbox profile. Callers with one adapter pass
// json::array({...}), because a one-element brace list can be read as a copy of the object rather
// than an array holding it.
std::unique_ptr<sandbox::SandboxPlatform> machine_with(json gpus, bool standard_user = false,
                                                       json extra = json::object()) {
    extra["gpus"] = std::move(gpus);
    return make_sandbox(extra.dump().c_str(), standard_user);
}

// The subkey is the zero-based index as four digits, for example "0001" for VideoController2.
std::string class_key(const char* subkey) {
    return std::string(DISPLAY_CLASS) + "\\" + subkey;
}

// The PC has an Intel and an NVIDIA adapter but no AMD one, so the table covers both outcomes: a
// write under the matching adapter's key, or a skip that still counts as success.
TEST(GpuTweaks, each_vendor_writes_only_its_own_adapter_key) {
    struct Case {
        ActionResult (*tweak)(platform::Platform&);
        const char* message;
        const char* subkey;  // nullptr when skipped
        // Listed in write order, because the names are compared as an ordered list. Empty for the
        // skipped tweaks.
        std::vector<std::pair<const char*, std::int64_t>> values;
    };
    const Case cases[] = {
        {optimize_nvidia_disable_dynamic_pstate,
         "NVIDIA 禁用 Dynamic P-State 已应用到 1 块显卡（NVIDIA GeForce RTX 4060 Laptop GPU）。",
         "0001",
         {{"DisableDynamicPstate", 1}}},
        {optimize_nvidia_disable_async_pstates,
         "NVIDIA 禁用 Async P-States 已应用到 1 块显卡（NVIDIA GeForce RTX 4060 Laptop GPU）。",
         "0001",
         {{"DisableASyncPstates", 1}}},
        {optimize_intel_disable_async_flips,
         "Intel 禁用 Async Flips 已应用到 1 块显卡（Intel(R) UHD Graphics 770）。",
         "0000",
         {{"Display1_DisableAsyncFlips", 1}}},
        {optimize_intel_disable_adaptive_vsync,
         "Intel 禁用 Adaptive VSync 已应用到 1 块显卡（Intel(R) UHD Graphics 770）。",
         "0000",
         {{"AdaptiveVsyncEnable", 0}}},
        {optimize_amd_disable_ulps, "AMD 禁用 ULPS：未检测到 AMD 显卡，已跳过。", nullptr, {}},
        {optimize_amd_disable_power_gating,
         "AMD 禁用 Power Gating：未检测到 AMD 显卡，已跳过。",
         nullptr,
         {}},
        {optimize_amd_disable_video_clock_gating,
         "AMD 禁用视频时钟门控：未检测到 AMD 显卡，已跳过。",
         nullptr,
         {}},
        {optimize_amd_disable_aspm, "AMD 禁用 ASPM：未检测到 AMD 显卡，已跳过。", nullptr, {}},
    };
    for (const Case& c : cases) {
        // A new machine per case, so the values found afterwards come from this tweak alone.
        auto machine = machine_with({kIntel, kNvidia});
        EXPECT_EQ(c.tweak(*machine), (ActionResult{true, c.message}));
        std::vector<std::string> expected;
        std::vector<RegEntry> entries;
        // For the AMD rows this loop does not run, so class_key never receives their null subkey
        // and the expected list stays empty. The comparison below then proves that a skipped tweak
        // wrote nothing.
        for (const auto& [name, value] : c.values) {
            expected.push_back(class_key(c.subkey) + "|" + name);
            entries.push_back({class_key(c.subkey), name, value, {}});
        }
        // This comparison catches extra, missing or reordered values, and the next one checks
        // their data.
        EXPECT_EQ(testing::values_set(*machine), expected) << c.message;
        testing::expect_written(*machine, entries);
    }
}

// The two adapters are recognised by different means: the first has an empty PNPDeviceID and is
// matched by its name, the second also carries VEN_1002. Their numbers are 1 and 3, so the subkeys
// are "0000" and "0002". Using the position in the list instead would give "0001" for the second
// and fail.
TEST(GpuTweaks, amd_tweaks_write_all_their_values_into_every_amd_adapter) {
    auto machine = machine_with(json::array(
        {{{"Name", "AMD Radeon RX 7800 XT"}, {"DeviceID", "VideoController1"}, {"PNPDeviceID", ""}},
         {{"Name", "Radeon Pro"},
          {"DeviceID", "VideoController3"},
          {"PNPDeviceID", "PCI\\VEN_1002&DEV_747E"}}}));
    EXPECT_EQ(optimize_amd_disable_video_clock_gating(*machine).message,
              "AMD 禁用视频时钟门控 已应用到 2 块显卡（AMD Radeon RX 7800 XT, Radeon Pro）。");
    std::vector<std::string> expected;
    // The adapter is the outer loop, since the tweak finishes the four values of one adapter
    // before it moves to the next.
    for (const char* subkey : {"0000", "0002"}) {
        for (const char* name : {"DisableVCEPowerGating", "DisableVceClockGating",
                                 "EnableUvdClockGating", "EnableVceSwClockGating"}) {
            expected.push_back(class_key(subkey) + "|" + name);
        }
    }
    EXPECT_EQ(testing::values_set(*machine), expected);
}

TEST(GpuTweaks, one_failing_adapter_leaves_a_partial_success_and_all_failing_a_failure) {
    json second = kNvidia;
    second["Name"] = "NVIDIA RTX A2000";
    // Number 3 maps to subkey "0002", the key that the deny list below refuses. The first adapter
    // keeps "0001" and stays writable.
    second["DeviceID"] = "VideoController3";
    json profile = {{"deny", {class_key("0002")}}};
    auto machine = machine_with({kNvidia, second}, false, profile);
    // One success is enough for ok to be true; the message then counts the adapters done and gives
    // the name and reason for the one that failed.
    EXPECT_EQ(optimize_nvidia_disable_async_pstates(*machine),
              (ActionResult{true,
                            "NVIDIA 禁用 Async P-States 部分完成（1 块显卡），失败：NVIDIA RTX "
                            "A2000: 权限不足，请以管理员身份运行后重试。"}));
    // Without administrator rights the only adapter fails, so no success is left and the result
    // turns to false.
    auto standard = machine_with(json::array({kNvidia}), true);
    EXPECT_EQ(optimize_nvidia_disable_async_pstates(*standard),
              (ActionResult{false,
                            "NVIDIA 禁用 Async P-States 失败：NVIDIA GeForce RTX 4060 Laptop "
                            "GPU: 权限不足，请以管理员身份运行后重试。"}));
}

TEST(GpuDetection, reads_one_object_or_an_array_and_keeps_adapters_the_tweaks_ignore) {
    // ConvertTo-Json prints a single piped item as a bare object, so a PC with one adapter yields
    // a different JSON shape from a PC with two.
    EXPECT_EQ(enumerate_gpus(*machine_with(json::array({kNvidia}))),
              (std::vector<GpuInfo>{
                  {"NVIDIA GeForce RTX 4060 Laptop GPU", "VideoController2", GpuVendor::NVIDIA}}));
    // Four entries, of which three survive. The one with empty Name and DeviceID is dropped, a
    // null name becomes 未知显卡, VEN_1022 counts as AMD beside VEN_1002, and "Intel Arc" is
    // recognised by name without a PNPDeviceID.
    auto odd = machine_with(json::array(
        {{{"Name", "Microsoft Basic Display Adapter"}, {"DeviceID", "VideoController0"}},
         {{"Name", nullptr}, {"DeviceID", "VideoController4"}, {"PNPDeviceID", "PCI\\VEN_1022"}},
         {{"Name", ""}, {"DeviceID", ""}},
         {{"Name", "Intel Arc"}, {"DeviceID", "Display7"}}}));
    EXPECT_EQ(gpu_detection_summary(*odd),
              "检测到：其他 · Microsoft Basic Display Adapter；AMD · 未知显卡；Intel · Intel Arc");
    // The Intel adapter appears in the summary, but "Display7" gives no index and therefore no
    // subkey to write. The tweak treats that like a missing vendor.
    EXPECT_EQ(optimize_intel_disable_async_flips(*odd).message,
              "Intel 禁用 Async Flips：未检测到 INTEL 显卡，已跳过。");
    EXPECT_EQ(optimize_amd_disable_ulps(*odd).message,
              "AMD 禁用 ULPS 已应用到 1 块显卡（未知显卡）。");
    EXPECT_EQ(
        gpu_detection_summary(*machine_with({kIntel, kNvidia})),
        "检测到：Intel · Intel(R) UHD Graphics 770；NVIDIA · NVIDIA GeForce RTX 4060 Laptop GPU");
}

TEST(GpuDetection, every_enumeration_problem_gives_no_adapter) {
    // The first four overrides are keyed by this full command line, so a change to the query text
    // must be made here too or they no longer match. The last one is keyed by the program name
    // alone.
    const char* script =
        "powershell -NoProfile -Command \"Get-CimInstance Win32_VideoController | Select-Object "
        "Name, DeviceID, PNPDeviceID | ConvertTo-Json -Compress\"";
    const json overrides[] = {
        {{script, {{"hang", true}}}},
        {{script, {{"exit", 1}, {"stderr", "Get-CimInstance : 拒绝访问。"}}}},
        {{script, {{"stdout", "not json"}}}},
        {{script, {{"stdout", "   "}}}},
        {{"powershell", {{"missing", true}}}},
    };
    for (const json& commands : overrides) {
        auto machine = machine_with(json::array({kNvidia}), false, {{"commands", commands}});
        EXPECT_TRUE(enumerate_gpus(*machine).empty()) << commands.dump();
        // Listing and summary look the same for the five problems. Only the tweak's result below
        // tells a failed query from an empty answer.
        EXPECT_EQ(gpu_detection_summary(*machine), "未检测到显卡信息（需 Windows 与管理权限）");
        // A query that failed is no reason to skip; only an empty answer is.
        const ActionResult tweak = optimize_nvidia_disable_dynamic_pstate(*machine);
        // Each override object has a single entry, so begin() is the simulated outcome. Blank
        // output with a normal exit means no adapters and gives a successful skip; the hang, the
        // exit code, the bad JSON and the missing program give a failure.
        if (commands.begin().value().contains("stdout") &&
            commands.begin().value()["stdout"] == "   ") {
            EXPECT_EQ(tweak, (ActionResult{true,
                                           "NVIDIA 禁用 Dynamic P-State：未检测到 NVIDIA "
                                           "显卡，已跳过。"}));
        } else {
            EXPECT_FALSE(tweak.ok) << commands.dump();
            EXPECT_TRUE(tweak.message.starts_with("NVIDIA 禁用 Dynamic P-State：无法检测显卡: "))
                << tweak.message;
        }
    }
    EXPECT_TRUE(enumerate_gpus(*machine_with(json::array())).empty());
}

TEST(GpuDetection, vendor_and_subkey_rules) {
    EXPECT_EQ(_detect_vendor("", "PCI\\VEN_10DE&DEV_1"), GpuVendor::NVIDIA);
    EXPECT_EQ(_detect_vendor("Radeon", "PCI\\VEN_1002"), GpuVendor::AMD);
    // The vendor match is a plain substring search, so "CORPORATION" is enough for AMD when the
    // PCI id says nothing.
    EXPECT_EQ(_detect_vendor("Matrox G200eR (CORPORATION)", ""), GpuVendor::AMD);  // "ATI" inside
    EXPECT_EQ(_detect_vendor("intel iris xe", ""), GpuVendor::INTEL);
    EXPECT_EQ(_detect_vendor("Parallels Display Adapter", "ROOT\\DISPLAY\\0000"),
              GpuVendor::UNKNOWN);
    // Blanks around the text and letter case are ignored, and the one-based number becomes
    // zero-based: 12 gives 11.
    EXPECT_EQ(try_parse_device_id_to_index(" videocontroller12 "), 11);
    EXPECT_EQ(try_parse_device_id_to_index("VideoController1"), 0);
    // Zero is rejected because numbering starts at 1 and it would give index -1. Trailing letters,
    // a sign, a missing number and a different prefix are refused as well.
    for (const char* rejected : {"VideoController0", "VideoController", "VideoController1a",
                                 "VideoController-1", "", "   ", "Controller1"}) {
        EXPECT_FALSE(try_parse_device_id_to_index(rejected)) << rejected;
    }
    EXPECT_FALSE(try_parse_device_id_to_index(std::nullopt));
}

}  // namespace
}  // namespace pellucor::gpu_optimize
