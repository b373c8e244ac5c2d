// PowerShell, dism and powercfg as the simulated PC answers them: the scripts it knows, the
// video controllers as JSON, optional features, hibernation, and honest refusals.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/scripts/script_shape.h"
#include "platform/scripts/usb_power.h"
#include "platform/scripts/video_controllers.h"
#include "sandbox_test_support.h"

namespace pellucor::sandbox::testing {
namespace {

// The script travels as one argv element, so its spaces, quotes and semicolons reach the sandbox
// exactly as written.
std::vector<std::string> powershell(const std::string& script) {
    return {"powershell", "-NoProfile", "-Command", script};
}

// Fills the template from video_controllers.h, so the sandbox is tested against that text and not
// a copy of it. The order of `fields` matters: it is also the key order of the JSON that comes
// back.
std::string video_script(const std::string& fields) {
    return platform::scripts::fill(platform::scripts::kVideoControllers, fields);
}

TEST(SandboxPowershell, video_controllers_select_the_listed_fields_one_object_or_an_array) {
    // Controller B leaves out DriverVersion and AdapterRAM, which is what makes the null columns
    // below appear.
    const std::string two = R"({"gpus": [
        {"Name": "A", "DeviceID": "VideoController1", "DriverVersion": "1.0", "AdapterRAM": 1024},
        {"Name": "B", "DeviceID": "VideoController2"}]})";
    auto pc = machine(two);
    // Keys follow the order of the request, not of the profile: AdapterRAM comes before
    // DriverVersion here, the other way round in the JSON above. DeviceID was not asked for and is
    // left out, and a property the controller lacks is printed as null instead of being dropped.
    EXPECT_EQ(run_decoded(*pc, powershell(video_script("Name, AdapterRAM, DriverVersion"))).out,
              "[{\"Name\":\"A\",\"AdapterRAM\":1024,\"DriverVersion\":\"1.0\"},"
              "{\"Name\":\"B\",\"AdapterRAM\":null,\"DriverVersion\":null}]\r\n");
    // A single controller is printed as a bare object, not as an array of one, so whoever reads
    // this output has to accept both shapes.
    auto one = machine(R"({"gpus": [{"Name": "A", "DeviceID": "VideoController1"}]})");
    EXPECT_EQ(run_decoded(*one, powershell(video_script("DeviceID"))).out,
              "{\"DeviceID\":\"VideoController1\"}\r\n");
    // Without controllers the script prints nothing at all, not even an empty array, and still
    // exits with 0. Empty output therefore means "none" and not "failed".
    const Printed none = run_decoded(*machine("{}"), powershell(video_script("Name")));
    EXPECT_EQ(none.exit_code, 0);
    EXPECT_EQ(none.out, "");
}

TEST(SandboxPowershell, scripts_it_does_not_know_fail_saying_so) {
    // A profile that names no language gets its messages in Chinese.
    const Printed zh = run_decoded(*machine("{}"), powershell("Get-Process"));
    EXPECT_EQ(zh.exit_code, 1);
    EXPECT_EQ(zh.err, "沙盒不模拟此 PowerShell 脚本: Get-Process\r\n");
    // One semicolon appended to a script the sandbox does know is enough to make it unknown, so a
    // change to a template's text shows up as a refusal rather than as an answer to something
    // else.
    const Printed en =
        run_decoded(*machine(R"({"language": "en-US"})"), powershell(video_script("Name") + ";"));
    EXPECT_EQ(en.exit_code, 1);
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // "starts with" check. The script text that follows the prefix is left out of the comparison.
    EXPECT_EQ(en.err.rfind("The sandbox does not simulate this PowerShell script: ", 0), 0u);
}

TEST(SandboxDism, disables_a_known_feature_and_reports_an_unknown_one) {
    const std::string profile = R"({"features": {"FaxServicesClientPackage": "Enabled"}})";
    auto pc = machine(profile);
    // FeatureName must spell the key in the profile's "features" section; the same argv is used
    // again below for the standard user.
    const std::vector<std::string> fax = {"dism", "/Online", "/Disable-Feature",
                                          "/FeatureName:FaxServicesClientPackage", "/NoRestart"};
    const Printed done = run_decoded(*pc, fax);
    EXPECT_EQ(done.exit_code, 0);
    EXPECT_NE(done.out.find("操作成功完成。"), std::string::npos);
    // The feature's state is kept as the plain word from the profile, so the change can be read
    // straight from the machine's extras.
    EXPECT_EQ(pc->machine().extras["features"]["FaxServicesClientPackage"], "Disabled");

    const Printed unknown = run_decoded(
        *pc, {"dism", "/online", "/Disable-Feature", "/FeatureName:NoSuchFeature", "/NoRestart"});
    // exit_code is a signed int and 0x800f080c does not fit its positive range: it is held as
    // -2146498548. The cast compares the 32-bit pattern instead.
    EXPECT_EQ(static_cast<unsigned>(unknown.exit_code), 0x800f080cu);
    EXPECT_NE(unknown.out.find("0x800f080c"), std::string::npos);

    // A fresh machine built as a standard user, so the earlier disabling plays no part. 740 is the
    // Windows error for an operation that requires elevation.
    const Printed refused = run_decoded(*machine(profile, true), fax);
    EXPECT_EQ(refused.exit_code, 740);
}

TEST(SandboxDism, enables_a_feature_and_tells_its_state_as_real_dism_prints_it) {
    const std::string profile = R"({"features": {"FaxServicesClientPackage": "Disabled"}})";
    const std::vector<std::string> info = {"dism", "/online", "/Get-FeatureInfo",
                                           "/FeatureName:FaxServicesClientPackage"};
    auto pc = machine(profile);
    // The line breaks on both sides are part of the needle: the state has to stand on a line of
    // its own. Asking before and after the change shows that the tool reports the new state and
    // not a fixed text.
    EXPECT_NE(run_decoded(*pc, info).out.find("\r\n状态 : 已禁用\r\n"), std::string::npos);
    const Printed enabled =
        run_decoded(*pc, {"dism", "/online", "/Enable-Feature",
                          "/FeatureName:FaxServicesClientPackage", "/NoRestart"});
    EXPECT_EQ(enabled.exit_code, 0);
    EXPECT_NE(enabled.out.find("正在启用功能"), std::string::npos);
    EXPECT_NE(run_decoded(*pc, info).out.find("\r\n状态 : 已启用\r\n"), std::string::npos);

    auto english = machine(R"({"language": "en-US", "features": {"X": "Enabled"}})");
    // The option names and the feature name are given in lower case on purpose: "x" has to find
    // the feature stored as "X".
    EXPECT_NE(run_decoded(*english, {"dism", "/online", "/get-featureinfo", "/featurename:x"})
                  .out.find("\r\nState : Enabled\r\n"),
              std::string::npos);
    // Asking about a feature that does not exist gives the same code as disabling one, compared as
    // unsigned for the same reason as above.
    EXPECT_EQ(static_cast<unsigned>(
                  run_decoded(*english, {"dism", "/online", "/get-featureinfo", "/featurename:Y"})
                      .exit_code),
              0x800f080cu);
    // Even reading a feature's state is refused to a standard user, although nothing would change.
    EXPECT_EQ(run_decoded(*machine(profile, true), info).exit_code, 740);
}

TEST(SandboxPowercfg, hibernation_off_needs_administrator_rights) {
    const std::string profile = R"({"power": {"hibernate": true}})";
    auto pc = machine(profile);
    // The short form /h is used here and the long form /hibernate below, so both spellings are
    // covered.
    EXPECT_EQ(run_decoded(*pc, {"powercfg", "/h", "off"}).exit_code, 0);
    EXPECT_EQ(pc->machine().extras["power"]["hibernate"], false);
    auto standard = machine(profile, true);
    // The refusal has to leave the setting alone, hence the check of the state after the exit
    // code.
    EXPECT_EQ(run_decoded(*standard, {"powercfg", "/hibernate", "off"}).exit_code, 1);
    EXPECT_EQ(standard->machine().extras["power"]["hibernate"], true);
    // Run as administrator, so the exit code 1 comes from the bad argument and not from missing
    // rights.
    EXPECT_EQ(run_decoded(*pc, {"powercfg", "/h", "sideways"}).exit_code, 1);
}

TEST(SandboxPowercfg, hibernation_is_kept_in_the_power_keys_value_as_windows_does) {
    auto pc = machine(R"({"power": {"hibernate": false}})");
    // Opens the key anew on each call and so reads what is stored at that moment. ASSERT_TRUE
    // cannot be used in a lambda that returns a value, so a key that fails to open yields 99,
    // which matches neither expected 0 nor 1.
    const auto enabled = [&] {
        auto key = pc->registry().open_key(platform::Hive::local_machine,
                                           "SYSTEM\\CurrentControlSet\\Control\\Power",
                                           platform::RegAccess::read);
        EXPECT_TRUE(key);
        return key ? (*key)->query_value("HibernateEnabled").value().number : 99u;
    };
    // The profile starts with hibernation off, so "on" and then "off" each have to change the
    // value; a command that did nothing would fail one of the two checks.
    ASSERT_EQ(run_decoded(*pc, {"powercfg", "/h", "on"}).exit_code, 0);
    EXPECT_EQ(enabled(), 1u);
    ASSERT_EQ(run_decoded(*pc, {"powercfg", "/h", "off"}).exit_code, 0);
    EXPECT_EQ(enabled(), 0u);
    // The setting is visible in two places, the registry value and the power section, and both
    // have to agree after a change.
    EXPECT_EQ(pc->machine().extras["power"]["hibernate"], false);
}

// The three GUIDs stand in the order powercfg takes them: scheme, subgroup, setting. The JSON
// literals below repeat them in full, because a constant cannot be spliced into a raw string, so a
// change here has to be made there too.
constexpr const char* kScheme = "381b4222-f694-41f0-9685-ff5bb260df2e";
constexpr const char* kProcessor = "54533251-82be-4824-96c1-47b60b740d00";
constexpr const char* kMinState = "893dee8e-2bef-4690-94cd-1dcd666452a7";

// One call of /setacvalueindex. The expected exit code also decides what must be stored: 0 means
// the value is there afterwards, anything else means no entry was made.
struct SetValueCase {
    // Becomes part of the test's name, so it has to be unique and may hold only letters, digits
    // and underscores.
    const char* label;
    const char* power;  // the profile's "power" section
    const char* setting;
    const char* value;
    int exit_code;
};

// The number cases mark the edges of a DWORD: 4294967295 is 2^32 - 1 and is accepted, while the
// row of nines is too big even for 64 bits and must be refused, not wrapped. The non-ASCII value
// consists of bytes above 0x7F. A profile without "subgroups" accepts the stock setting; once a
// subgroup is listed, the list decides, and its GUIDs match regardless of letter case.
const SetValueCase kSetValueCases[] = {
    {"stock_setting", R"({"schemes": {"381b4222-f694-41f0-9685-ff5bb260df2e": {}}})", kMinState,
     "100", 0},
    {"largest_dword", R"({"schemes": {"381b4222-f694-41f0-9685-ff5bb260df2e": {}}})", kMinState,
     "4294967295", 0},
    {"number_too_big", R"({"schemes": {"381b4222-f694-41f0-9685-ff5bb260df2e": {}}})", kMinState,
     "99999999999999999999999", 1},
    {"negative_number", R"({"schemes": {"381b4222-f694-41f0-9685-ff5bb260df2e": {}}})", kMinState,
     "-1", 1},
    {"not_ascii_digits", R"({"schemes": {"381b4222-f694-41f0-9685-ff5bb260df2e": {}}})", kMinState,
     "\xef\xbc\x91", 1},
    {"setting_windows_lacks", R"({"schemes": {"381b4222-f694-41f0-9685-ff5bb260df2e": {}}})",
     "00000000-1111-2222-3333-444444444444", "1", 1},
    {"setting_this_machine_lacks",
     R"({"schemes": {"381b4222-f694-41f0-9685-ff5bb260df2e": {}},
         "subgroups": {"54533251-82be-4824-96c1-47b60b740d00": ["bc5038f7-23e0-4960-96da-33abaf5935ec"]}})",
     kMinState, "100", 1},
    {"setting_this_machine_lists",
     R"({"schemes": {"381b4222-f694-41f0-9685-ff5bb260df2e": {}},
         "subgroups": {"54533251-82BE-4824-96c1-47b60b740d00": ["893DEE8E-2bef-4690-94cd-1dcd666452a7"]}})",
     kMinState, "5", 0},
};

class SetValueIndex : public ::testing::TestWithParam<SetValueCase> {};

TEST_P(SetValueIndex, sets_only_what_the_machine_has_and_only_dword_numbers) {
    const SetValueCase& c = GetParam();
    // c.power is pasted in as raw JSON, so each case has to supply a complete object.
    auto pc = machine(std::string(R"({"power": )") + c.power + "}");
    const Printed printed =
        run_decoded(*pc, {"powercfg", "/setacvalueindex", kScheme, kProcessor, c.setting, c.value});
    EXPECT_EQ(printed.exit_code, c.exit_code) << printed.out << printed.err;
    // A scheme that was never written to has no "settings"; the empty object as default lets the
    // check for a missing key work in the refused cases too.
    const json settings =
        pc->machine().extras["power"]["schemes"][kScheme].value("settings", json::object());
    // Values are filed under "subgroup/setting" as spelled on the command line. The last case
    // lists its GUIDs with capitals, yet the value is still expected under this lower-case key.
    const std::string key = std::string(kProcessor) + "/" + c.setting;
    if (c.exit_code == 0) {
        // An unsigned 64-bit parse, because 4294967295 does not fit a signed 32-bit integer.
        EXPECT_EQ(settings[key]["ac"], std::stoull(c.value));
    } else {
        EXPECT_FALSE(settings.contains(key)) << settings.dump();
    }
}

TEST(SandboxPowercfg, query_of_one_setting_prints_its_current_indexes) {
    // Only the AC value is given. It is printed as eight hex digits, 100 becoming 0x00000064,
    // while the missing DC value falls back to 5.
    auto pc = machine(R"({"language": "en-US", "power": {"schemes":
        {"381b4222-f694-41f0-9685-ff5bb260df2e": {"name": "Balanced", "settings":
          {"54533251-82be-4824-96c1-47b60b740d00/893dee8e-2bef-4690-94cd-1dcd666452a7":
             {"ac": 100}}}}}})");
    const Printed printed = run_decoded(*pc, {"powercfg", "/q", kScheme, kProcessor, kMinState});
    EXPECT_EQ(printed.exit_code, 0);
    EXPECT_EQ(printed.out,
              "Power Scheme GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Balanced)\r\n"
              "  Subgroup GUID: 54533251-82be-4824-96c1-47b60b740d00\r\n"
              "    Power Setting GUID: 893dee8e-2bef-4690-94cd-1dcd666452a7  (Minimum processor "
              "state)\r\n"
              "    Current AC Power Setting Index: 0x00000064\r\n"
              "    Current DC Power Setting Index: 0x00000005\r\n\r\n");
    // With no stored settings the AC index falls back to 5 as well. The option is written /Q here,
    // so its letter case must not matter.
    const Printed chinese = run_decoded(
        *machine(R"({"power": {"schemes": {"381b4222-f694-41f0-9685-ff5bb260df2e": {}}}})"),
        {"powercfg", "/Q", kScheme, kProcessor, kMinState});
    EXPECT_NE(chinese.out.find("当前交流电源设置索引: 0x00000005"), std::string::npos);
    EXPECT_EQ(run_decoded(*pc, {"powercfg", "/q", kScheme, kProcessor,
                                "00000000-1111-2222-3333-444444444444"})
                  .exit_code,
              1);
}

// The label is the suffix of the test name, as in Sandbox/SetValueIndex.<test>/largest_dword, so a
// failing case can be picked out with a filter.
INSTANTIATE_TEST_SUITE_P(Sandbox, SetValueIndex, ::testing::ValuesIn(kSetValueCases),
                         [](const auto& test) { return std::string(test.param.label); });

TEST(SandboxPowerShell, usb_power_saving_is_out_of_a_standard_users_reach) {
    // In a raw string the doubled backslashes reach the JSON parser, which turns each pair into
    // one.
    const std::string profile =
        R"({"usb_root_hubs": [{"InstanceName": "USB\\ROOT_HUB30\\4&1&0", "Enable": true}]})";
    const auto capture = powershell(std::string(platform::scripts::kCaptureUsbPower));
    const auto disable = powershell(std::string(platform::scripts::kDisableUsbPower));
    auto standard = machine(profile, true);
    // For a standard user the query yields empty output, and the disabling script exits with 0
    // though it changes nothing. The exit code alone proves nothing here; the state has to be read
    // back.
    EXPECT_EQ(run_decoded(*standard, capture).out, "");
    EXPECT_EQ(run_decoded(*standard, disable).exit_code, 0);
    EXPECT_EQ(standard->machine().extras["usb_root_hubs"][0]["Enable"], true);
    auto admin = machine(profile);
    // The capture runs before the disabling, while the hub is still as the profile describes it.
    EXPECT_NE(run_decoded(*admin, capture).out.find("ROOT_HUB30"), std::string::npos);
    run_decoded(*admin, disable);
    EXPECT_EQ(admin->machine().extras["usb_root_hubs"][0]["Enable"], false);
}

TEST(SandboxMsiexec, starts_a_package_that_is_there_and_fails_1619_for_one_that_is_not) {
    auto pc = machine(R"({"files": {"C:\\Downloads\\tool.msi": 7}})");
    // 1619 is the installer's code for a package that could not be opened.
    EXPECT_EQ(run_decoded(*pc, {"msiexec", "/i", "C:\\Downloads\\gone.msi"}).exit_code, 1619);
    // An option without its package is a different failure: 1639, an invalid command line.
    EXPECT_EQ(run_decoded(*pc, {"msiexec", "/x"}).exit_code, 1639);
    EXPECT_EQ(run_decoded(*pc, {"msiexec", "/i", "C:\\Downloads\\tool.msi"}).exit_code, 0);
    const auto listed = pc->processes().list();
    ASSERT_TRUE(succeeded(listed));
    // The process must still be listed after the command has returned with 0: the run starts the
    // installer and does not wait for it to end.
    EXPECT_TRUE(std::any_of(listed->begin(), listed->end(),
                            [](const auto& p) { return p.name == "msiexec.exe"; }));
}

}  // namespace
}  // namespace pellucor::sandbox::testing
