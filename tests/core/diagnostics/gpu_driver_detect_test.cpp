// GPU detection: vendor and virtual-adapter rules, driver version and date formats, model
// hints, and enumeration through the sandbox's CIM query and nvidia-smi.
#include "core/diagnostics/gpu_driver_detect.h"

#include <gtest/gtest.h>

#include "support/sandbox_fixture.h"

namespace pellucor {
namespace {

using json = nlohmann::ordered_json;
using testing::make_sandbox;

// The vendor word and the "(R)" marks go, the rest of the name stays. A trailing "Mobile" becomes
// "Laptop GPU", so both spellings of a laptop part give the same kind of hint, while "Max-Q" is
// kept as part of the model. A blank name gives an empty hint rather than a space.
TEST(GpuText, model_hints_drop_vendor_words_and_name_laptop_parts_alike) {
    const std::pair<const char*, const char*> cases[] = {
        {"NVIDIA GeForce RTX 4060 Laptop GPU", "GeForce RTX 4060 Laptop GPU"},
        {"AMD Radeon RX 6700 XT", "Radeon RX 6700 XT"},
        {"Intel(R) UHD Graphics 770", "UHD Graphics 770"},
        {"Intel(R) Iris(R) Xe Graphics", "Iris Xe Graphics"},
        {"NVIDIA GeForce GTX 1650 with Max-Q Mobile", "GeForce GTX 1650 with Max-Q Laptop GPU"},
        {"  ", ""},
    };
    for (const auto& [name, hint] : cases)
        EXPECT_EQ(extract_model_hint(name), hint) << name;
}

TEST(GpuText, driver_versions_dates_and_pci_ids) {
    // The NVIDIA number is the last digit of the third part followed by the fourth part, with a
    // point before the last two digits: 15 and 5123 give 5|5123, so 551.23.
    EXPECT_EQ(windows_to_nvidia_version("31.0.15.5123"), "551.23");
    // The fourth part has to be padded to four digits first: 14 and 771 give 4|0771, so 407.71.
    // Without the zero the result would be 47.71.
    EXPECT_EQ(windows_to_nvidia_version("27.21.14.771"), "407.71");
    // A version already in NVIDIA's two-part form passes through unchanged.
    EXPECT_EQ(windows_to_nvidia_version("551.23"), "551.23");
    EXPECT_EQ(windows_to_nvidia_version("—"), "");
    EXPECT_EQ(windows_to_nvidia_version("1.2.x.4"), "");
    auto pc = make_sandbox();
    EXPECT_EQ(_format_driver_date("", pc->clock()), "—");
    // Eight digits alone do not make a date: month 13 and day 45 do not exist, so the text comes
    // back as it was written.
    EXPECT_EQ(_format_driver_date("20231345", pc->clock()), "20231345");
    // A number too long for a time is shown as written, never thrown.
    EXPECT_EQ(_format_driver_date("/Date(99999999999999999999999)/", pc->clock()),
              "/Date(99999999999999999999999)/");
    // Matching ignores case and the ids come back in upper case, so later comparisons with "10DE"
    // hold however Windows spelled the id.
    EXPECT_EQ(parse_pci_ids("pci\\ven_10de&dev_2786&subsys"),
              std::make_pair(std::string("10DE"), std::string("2786")));
    EXPECT_EQ(parse_pci_ids("ROOT\\BasicDisplay"), std::make_pair(std::string(), std::string()));
    // The model word without a PCI id is not enough to name a vendor; on the next line the same
    // name with VEN_1002 is.
    EXPECT_EQ(detect_vendor("Radeon", ""), GpuVendor::UNKNOWN);
    EXPECT_EQ(detect_vendor("Radeon", "PCI\\VEN_1002&DEV_73DF"), GpuVendor::AMD);
    EXPECT_TRUE(is_virtual_adapter("Microsoft Basic Display Adapter"));
}

TEST(GpuEnumeration, laptop_lists_nvidia_first_with_the_name_nvidia_smi_reports) {
    auto pc = make_sandbox(R"({"nvidia_smi": "NVIDIA GeForce RTX 4060 Laptop GPU", "gpus": [
        {"Name": "Intel(R) UHD Graphics", "DeviceID": "VideoController1",
         "PNPDeviceID": "PCI\\VEN_8086&DEV_A788", "DriverVersion": "31.0.101.5186"},
        {"Name": "NVIDIA GeForce RTX 4060", "DeviceID": "VideoController2",
         "PNPDeviceID": "PCI\\VEN_10DE&DEV_28A0", "DriverVersion": "31.0.15.5123",
         "DriverDate": "20240301000000.000000-000"}]})");
    const auto gpus = enumerate_gpus(*pc);
    ASSERT_EQ(gpus.size(), 2u);
    // The CIM record says just "RTX 4060"; the fuller name from nvidia-smi replaces it. The Intel
    // adapter is listed first in the profile, so this also checks the reordering.
    EXPECT_EQ(gpus[0].name, "NVIDIA GeForce RTX 4060 Laptop GPU");
    EXPECT_EQ(gpus[0].nvidia_version, "551.23");
    EXPECT_EQ(gpus[0].driver_date, "2024-03-01");
    // The Intel version has four numeric parts too, and the same arithmetic would turn 101 and
    // 5186 into 151.86, so the conversion has to depend on the vendor.
    EXPECT_EQ(gpus[1].nvidia_version, "") << "only NVIDIA adapters get an NVIDIA version";
    EXPECT_EQ(primary_gpu(*pc, gpus)->device_id, "VideoController2");
    // The vendor is printed once: the part after the dot is the model hint, which has already lost
    // its "NVIDIA".
    EXPECT_EQ(detected_model_summary(*pc, gpus), "已识别：NVIDIA · GeForce RTX 4060 Laptop GPU");
}

// A "/Date(ms)/" time is a moment, shown as the date it was where the machine is; a WMI date
// is a date already.
TEST(GpuEnumeration, driver_dates_are_local_dates_of_the_machines_zone) {
    struct Case {
        int utc_offset_minutes;
        const char* raw;
        const char* shown;
    };
    // The first row lands exactly on local midnight: 16:00 UTC plus 480 minutes is 00:00 on 15
    // April. The third goes the other way, 02:00 minus five hours being 21:00 on the 13th. In the
    // last row a shift by -300 would wrongly move midnight of the 14th to the 13th, which is why
    // WMI dates are left alone.
    const Case cases[] = {
        {480, "/Date(1681488000000)/", "2023-04-15"},  // 16:00 UTC on 14 April, in China
        {0, "/Date(1681488000000)/", "2023-04-14"},
        {-300, "/Date(1681437600000)/", "2023-04-13"},  // 02:00 UTC, five hours west
        {-300, "/Date(1681488000000)/", "2023-04-14"},
        {480, "20230414000000.000000-000", "2023-04-14"},
        {-300, "20230414000000.000000-000", "2023-04-14"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.raw) + " at " + std::to_string(c.utc_offset_minutes));
        // The offset is part of the machine's profile, so each row goes through the whole
        // enumeration and not just the date formatter.
        const json profile = {{"clock", {{"utc_offset_minutes", c.utc_offset_minutes}}},
                              {"gpus",
                               {{{"Name", "NVIDIA GeForce RTX 4060"},
                                 {"DeviceID", "VideoController1"},
                                 {"PNPDeviceID", "PCI\\VEN_10DE&DEV_2882"},
                                 {"DriverDate", c.raw}}}}};
        auto pc = make_sandbox(profile.dump().c_str());
        const auto gpus = enumerate_gpus(*pc);
        ASSERT_EQ(gpus.size(), 1u);
        EXPECT_EQ(gpus[0].driver_date, c.shown);
    }
}

TEST(GpuEnumeration, one_object_virtual_machines_and_nothing_found) {
    auto vm = make_sandbox(R"({"gpus": [{"Name": "VMware SVGA 3D", "DeviceID": "VideoController1",
                                         "PNPDeviceID": "PCI\\VEN_15AD&DEV_0405"}]})");
    const auto gpus = enumerate_gpus(*vm);
    ASSERT_EQ(gpus.size(), 1u) << "one adapter comes as a JSON object";
    // With nothing else to choose from, the virtual machine's own adapter is still the primary
    // one.
    EXPECT_EQ(primary_gpu(*vm, gpus)->name, "VMware SVGA 3D");

    // The basic display adapter is listed first on purpose: the real card has to come out ahead of
    // it.
    auto amd = make_sandbox(R"({"gpus": [
        {"Name": "Microsoft Basic Display Adapter", "DeviceID": "VideoController2",
         "PNPDeviceID": "ROOT\\BasicDisplay"},
        {"Name": "AMD Radeon RX 7800 XT", "DeviceID": "VideoController1",
         "PNPDeviceID": "PCI\\VEN_1002&DEV_747E"}]})");
    EXPECT_EQ(enumerate_gpus(*amd)[0].name, "AMD Radeon RX 7800 XT");

    // A failed query without nvidia-smi is an empty list, not an error, and the summary has its
    // own text for that case.
    auto none = make_sandbox(R"({"commands": {"powershell": {"exit": 1}}})");
    EXPECT_TRUE(enumerate_gpus(*none).empty());
    EXPECT_EQ(detected_model_summary(*none), "未检测到显卡");

    // PowerShell answers here, but with text that is not JSON, so the adapter is built from
    // nvidia-smi alone. Its device id names that source, the vendor id is filled in as NVIDIA's,
    // and the driver version shows the dash for unknown.
    auto smi_only = make_sandbox(R"({"nvidia_smi": "NVIDIA GeForce RTX 3080",
                                     "commands": {"powershell": {"stdout": "not json"}}})");
    const auto found = enumerate_gpus(*smi_only);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].device_id, "nvidia-smi");
    EXPECT_EQ(found[0].pci_ven, "10DE");
    EXPECT_EQ(found[0].driver_version, "—");
}

}  // namespace
}  // namespace pellucor
