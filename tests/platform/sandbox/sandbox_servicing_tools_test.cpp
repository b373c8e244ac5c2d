// PowerShell, dism and powercfg as the simulated PC answers them: the scripts it knows, the
// video controllers as JSON, optional features, hibernation, and honest refusals.
#include <string>
#include <vector>

#include "sandbox_test_support.h"

namespace pellucor::sandbox::testing {
namespace {

std::vector<std::string> powershell(const std::string& script) {
    return {"powershell", "-NoProfile", "-Command", script};
}

std::string video_script(const std::string& fields) {
    return "Get-CimInstance Win32_VideoController | Select-Object " + fields +
           " | ConvertTo-Json -Compress";
}

TEST(SandboxPowershell, video_controllers_select_the_listed_fields_one_object_or_an_array) {
    const std::string two = R"({"gpus": [
        {"Name": "A", "DeviceID": "VideoController1", "DriverVersion": "1.0", "AdapterRAM": 1024},
        {"Name": "B", "DeviceID": "VideoController2"}]})";
    auto pc = machine(two);
    EXPECT_EQ(run_decoded(*pc, powershell(video_script("Name, AdapterRAM, DriverVersion"))).out,
              "[{\"Name\":\"A\",\"AdapterRAM\":1024,\"DriverVersion\":\"1.0\"},"
              "{\"Name\":\"B\",\"AdapterRAM\":null,\"DriverVersion\":null}]\r\n");
    auto one = machine(R"({"gpus": [{"Name": "A", "DeviceID": "VideoController1"}]})");
    EXPECT_EQ(run_decoded(*one, powershell(video_script("DeviceID"))).out,
              "{\"DeviceID\":\"VideoController1\"}\r\n");
    const Printed none = run_decoded(*machine("{}"), powershell(video_script("Name")));
    EXPECT_EQ(none.exit_code, 0);
    EXPECT_EQ(none.out, "");
}

TEST(SandboxPowershell, scripts_it_does_not_know_fail_saying_so) {
    const Printed zh = run_decoded(*machine("{}"), powershell("Get-Process"));
    EXPECT_EQ(zh.exit_code, 1);
    EXPECT_EQ(zh.err, "沙盒不模拟此 PowerShell 脚本: Get-Process\r\n");
    const Printed en =
        run_decoded(*machine(R"({"language": "en-US"})"), powershell(video_script("Name") + ";"));
    EXPECT_EQ(en.exit_code, 1);
    EXPECT_EQ(en.err.rfind("The sandbox does not simulate this PowerShell script: ", 0), 0u);
}

TEST(SandboxDism, disables_a_known_feature_and_reports_an_unknown_one) {
    const std::string profile = R"({"features": {"FaxServicesClientPackage": "Enabled"}})";
    auto pc = machine(profile);
    const std::vector<std::string> fax = {"dism", "/Online", "/Disable-Feature",
                                          "/FeatureName:FaxServicesClientPackage", "/NoRestart"};
    const Printed done = run_decoded(*pc, fax);
    EXPECT_EQ(done.exit_code, 0);
    EXPECT_NE(done.out.find("操作成功完成。"), std::string::npos);
    EXPECT_EQ(pc->machine().extras["features"]["FaxServicesClientPackage"], "Disabled");

    const Printed unknown = run_decoded(
        *pc, {"dism", "/online", "/Disable-Feature", "/FeatureName:NoSuchFeature", "/NoRestart"});
    EXPECT_EQ(static_cast<unsigned>(unknown.exit_code), 0x800f080cu);
    EXPECT_NE(unknown.out.find("0x800f080c"), std::string::npos);

    const Printed refused = run_decoded(*machine(profile, true), fax);
    EXPECT_EQ(refused.exit_code, 740);
}

TEST(SandboxPowercfg, hibernation_off_needs_administrator_rights) {
    const std::string profile = R"({"power": {"hibernate": true}})";
    auto pc = machine(profile);
    EXPECT_EQ(run_decoded(*pc, {"powercfg", "/h", "off"}).exit_code, 0);
    EXPECT_EQ(pc->machine().extras["power"]["hibernate"], false);
    auto standard = machine(profile, true);
    EXPECT_EQ(run_decoded(*standard, {"powercfg", "/hibernate", "off"}).exit_code, 1);
    EXPECT_EQ(standard->machine().extras["power"]["hibernate"], true);
    EXPECT_EQ(run_decoded(*pc, {"powercfg", "/h", "sideways"}).exit_code, 1);
}

}  // namespace
}  // namespace pellucor::sandbox::testing
