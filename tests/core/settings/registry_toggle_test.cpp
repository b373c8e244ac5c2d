// The shared rules of registry-backed settings: reading one DWORD, one toggle and a list of
// toggles, and writing them in order with every failure reported by value name.
#include "core/settings/registry_toggle.h"

#include <gtest/gtest.h>

#include "core/tweaks/optimize.h"
#include "support/sandbox_fixture.h"

namespace pellucor {
namespace {

using testing::make_sandbox;

// The same path is spelled out again inside the JSON of machine_with and of the refused-key test,
// so a change here must be made there too, or reads would look under a key that holds nothing.
const std::string kKey = "HKCU\\Software\\Demo";

// The text goes into the profile unescaped, so it must be one complete JSON object such as
// {"type": "REG_DWORD", "data": 1}; it becomes value V under kKey.
std::unique_ptr<sandbox::SandboxPlatform> machine_with(const std::string& value_json) {
    const std::string profile =
        R"({"registry": {"HKCU\\Software\\Demo": {"V": )" + value_json + "}}}";
    return make_sandbox(profile.c_str());
}

struct DwordCase {
    const char* name;
    const char* stored;  // JSON of the stored value, or null for none
    std::optional<std::int64_t> expected;
};

class ReadDword : public ::testing::TestWithParam<DwordCase> {};

TEST_P(ReadDword, reads_dwords_and_digit_strings_and_falls_back_otherwise) {
    const DwordCase& c = GetParam();
    auto machine = c.stored ? machine_with(c.stored) : make_sandbox();
    // No case stores 77, so getting 77 back can only be the fallback.
    EXPECT_EQ(_read_dword(*machine, kKey, "V", 77), c.expected.value_or(77));
    EXPECT_EQ(_read_dword(*machine, kKey, "V"), c.expected);
}

// 4294967295 is the largest unsigned 32-bit number and must come back positive, not as -1. A
// string counts only if it is digits alone and fits the result: a sign, a blank or too many digits
// make it fall back, and so does a QWORD, even one holding a plain 1.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ReadDword,
    ::testing::Values(
        DwordCase{"dword", R"({"type": "REG_DWORD", "data": 4294967295})", 4294967295},
        DwordCase{"digit_string", R"({"type": "REG_SZ", "data": "6"})", 6},
        DwordCase{"signed_string", R"({"type": "REG_SZ", "data": "-1"})", std::nullopt},
        DwordCase{"spaced_string", R"({"type": "REG_SZ", "data": " 6"})", std::nullopt},
        DwordCase{"empty_string", R"({"type": "REG_SZ", "data": ""})", std::nullopt},
        DwordCase{"huge_digits", R"({"type": "REG_SZ", "data": "99999999999999999999999"})",
                  std::nullopt},
        DwordCase{"qword", R"({"type": "REG_QWORD", "data": 1})", std::nullopt},
        DwordCase{"absent", nullptr, std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// V holds 1 behind the denied key, so a result of 3 shows that the refusal gave the fallback and
// not the stored data.
TEST(ReadDword, refused_key_and_unsupported_root_give_the_fallback) {
    auto machine = make_sandbox(
        R"({"registry": {"HKCU\\Software\\Demo": {"V": {"type": "REG_DWORD", "data": 1}}},
            "deny": ["HKCU\\Software\\Demo"]})");
    EXPECT_EQ(_read_dword(*machine, kKey, "V", 3), 3);
    EXPECT_EQ(_read_dword(*machine, "HKXX\\Software", "V", 4), 4);
}

TEST(ToggleState, a_value_outside_both_lists_is_unknown_and_absent_reads_as_default) {
    // The fields after the name are the numbers that mean on, those that mean off, and the number
    // assumed when the value is absent. Here an absent value reads as 2, which is in the off list,
    // hence false; 5 is in neither list.
    const RegistryToggle toggle{kKey, "V", {1}, {2}, 2};
    EXPECT_EQ(_read_toggle_state(*make_sandbox(), toggle), SettingState(false));
    EXPECT_EQ(_read_toggle_state(*machine_with(R"({"type": "REG_DWORD", "data": 1})"), toggle),
              SettingState(true));
    EXPECT_EQ(_read_toggle_state(*machine_with(R"({"type": "REG_DWORD", "data": 5})"), toggle),
              std::nullopt);
}

struct CombineCase {
    const char* name;
    std::optional<int> a, b, optional_value;
    SettingState expected;
};

class CombineToggles : public ::testing::TestWithParam<CombineCase> {};

TEST_P(CombineToggles, every_known_required_toggle_must_be_on) {
    const CombineCase& c = GetParam();
    auto machine = make_sandbox();
    // An unwritten value reads as 1 and so counts as on. The trailing true marks O as optional.
    const std::vector<RegistryToggle> toggles = {
        {kKey, "A", {1}, {0}, 1},
        {kKey, "B", {1}, {0}, 1},
        {kKey, "O", {1}, {0}, 1, true},
    };
    const auto store = [&](const char* name, std::optional<int> value) {
        if (value) {
            ASSERT_TRUE(_write_registry(*machine, {{kKey, name, std::int64_t{*value}, {}}}).ok);
        }
    };
    store("A", c.a);
    store("B", c.b);
    store("O", c.optional_value);
    EXPECT_EQ(read_toggles(*machine, toggles), c.expected);
}

// With 7 and 0 the unknown A is dropped and B alone gives off. With 7, 9 and 0 no required toggle
// is left, and the optional O does not answer for them, so the state is empty.
INSTANTIATE_TEST_SUITE_P(
    Mixes, CombineToggles,
    ::testing::Values(CombineCase{"all_absent_read_as_defaults", {}, {}, {}, true},
                      CombineCase{"one_off_makes_it_off", 1, 0, {}, false},
                      CombineCase{"optional_off_does_not_count", 1, 1, 0, true},
                      CombineCase{"unknown_ones_are_dropped", 7, 0, {}, false},
                      CombineCase{"all_unknown_is_unknown", 7, 9, 0, std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The user is not an administrator, so the two HKLM writes are refused while the HKCU ones go
// through. Turning on writes A's on number 3, not its default 1. The last argument decides whether
// refusals of optional toggles are reported: true lists M and P on separate lines, false leaves
// only M.
TEST(WriteToggles, writes_in_order_and_reports_failures_by_value_name) {
    auto machine = make_sandbox(R"({"admin": false})", /*standard_user=*/true);
    const std::vector<RegistryToggle> toggles = {
        {kKey, "A", {3}, {0}, 1},
        {"HKLM\\SOFTWARE\\Demo", "M", {1}, {0}, 1},
        {kKey, "B", {1}, {2}, 1, true},
        {"HKLM\\SOFTWARE\\Demo", "P", {1}, {0}, 1, true},
    };
    const ActionResult reported = write_toggles(*machine, toggles, true, true);
    EXPECT_EQ(reported, (ActionResult{false, std::string("M: ") + kAccessDeniedText +
                                                 "\nP: " + kAccessDeniedText}));
    EXPECT_EQ(_read_dword(*machine, kKey, "A"), 3);
    EXPECT_EQ(write_toggles(*machine, toggles, false, false),
              (ActionResult{false, std::string("M: ") + kAccessDeniedText}));
    EXPECT_EQ(_read_dword(*machine, kKey, "A"), 0);
    EXPECT_EQ(_read_dword(*machine, kKey, "B"), 2);  // written after the failure
}

// Only "depends" follows the second argument, and an unknown state then counts as unchecked. "on"
// is checked even when that argument is false, "off" unchecked even when it is true.
TEST(Recommendation, labels_and_default_check_states) {
    EXPECT_EQ(recommendation_label("on"), "推荐开启");
    EXPECT_EQ(recommendation_label("off"), "推荐关闭");
    EXPECT_EQ(recommendation_label("depends"), "视情况");
    EXPECT_TRUE(default_checked_for("on", false));
    EXPECT_FALSE(default_checked_for("off", true));
    EXPECT_TRUE(default_checked_for("depends", true));
    EXPECT_FALSE(default_checked_for("depends", std::nullopt));
}

}  // namespace
}  // namespace pellucor
