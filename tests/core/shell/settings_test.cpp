/*
 * Checks the settings text from parsing to use: values are read and rewritten through an
 * IniDocument, and the homepage, the host list and the startup password are then taken from it.
 * Unusable homepage and host entries fall back to built-in values, while a password record that
 * cannot be used is reported as damaged and does not match. Tests that expect readable text parse
 * it through one helper, which also fails on a parse error.
 */
#include "core/shell/settings.h"

#include <gtest/gtest.h>

#include "core/shell/startup_password.h"

namespace pellucor::core {
namespace {

// EXPECT_EQ and not ASSERT_EQ, since a fatal assertion expands to a bare return and cannot be used
// in a function that returns a document.
IniDocument parsed(std::string_view text) {
    std::string error;
    IniDocument document = IniDocument::parse(text, &error);
    EXPECT_EQ(error, "");
    return document;
}

TEST(IniDocument, reads_values_by_section_with_blanks_trimmed) {
    const IniDocument document = parsed("; comment\n[links]\n homepage = https://x.test/ \n");
    EXPECT_EQ(document.get("links", "homepage"), "https://x.test/");
    EXPECT_EQ(document.get("other", "homepage"), std::nullopt);
}

TEST(IniDocument, unrecognised_line_is_reported_with_its_number) {
    std::string error;
    IniDocument::parse("[links]\nhomepage=x\nnonsense\n", &error);
    EXPECT_EQ(error, "第 3 行无法识别");
}

// power_plan joins the end of its section, before the blank line, and the new section goes to the
// end of the text after a blank line of its own.
TEST(IniDocument, setting_a_value_keeps_comments_and_other_entries) {
    IniDocument document =
        parsed("# admin notes\n[links]\nhomepage=a\n\n[network]\nping=1.1.1.1\n");
    document.set("links", "homepage", "b");
    document.set("links", "power_plan", "c");
    document.set("extra", "key", "d");
    EXPECT_EQ(document.to_text(),
              "# admin notes\n[links]\nhomepage=b\npower_plan=c\n\n[network]\nping=1.1.1.1\n"
              "\n[extra]\nkey=d\n");
}

TEST(IniDocument, byte_order_mark_is_ignored) {
    EXPECT_EQ(parsed("\xEF\xBB\xBF[links]\nhomepage=x\n").get("links", "homepage"), "x");
}

// Found by fuzzing: a file saved twice with a byte-order mark (or one after leading blanks)
// kept the second mark in its first key, and writing the settings back lost it, so the file
// no longer read back as written.
TEST(IniDocument, byte_order_marks_at_the_start_of_a_line_are_not_part_of_it) {
    const char* const texts[] = {
        "\xEF\xBB\xBF\xEF\xBB\xBF[links]\nhomepage=x\n",
        " \xEF\xBB\xBF[links]\nhomepage=x\n",
        "[links]\n\xEF\xBB\xBF homepage=x\n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const IniDocument document = parsed(text);
        EXPECT_EQ(document.get("links", "homepage"), "x");
        // Parsing the output again must give the same text, so that saving twice changes nothing.
        EXPECT_EQ(parsed(document.to_text()).to_text(), document.to_text());
        EXPECT_EQ(document.to_text(), "[links]\nhomepage=x\n");
    }
}

TEST(Homepage, falls_back_to_the_built_in_address) {
    EXPECT_EQ(homepage(parsed("")), "https://pellucor.app/");
    EXPECT_EQ(homepage(parsed("[links]\nhomepage=https://example.test/\n")),
              "https://example.test/");
}

// Other schemes, bare paths and blank text give the built-in address. The scheme is matched in any
// letter case, and an accepted address keeps its own spelling.
TEST(Homepage, only_a_web_address_is_taken_from_the_settings) {
    for (const char* configured :
         {"file:///C:/Windows/System32/calc.exe", "C:\\evil.exe", "javascript:alert(1)", "   "}) {
        EXPECT_EQ(homepage(parsed(std::string("[links]\nhomepage=") + configured + "\n")),
                  "https://pellucor.app/")
            << configured;
    }
    EXPECT_EQ(homepage(parsed("[links]\nhomepage=HTTP://Example.test/a\n")),
              "HTTP://Example.test/a");
    EXPECT_TRUE(is_web_address("  https://x.test"));
    EXPECT_FALSE(is_web_address("ftp://x.test"));
    EXPECT_FALSE(is_web_address("https:"));
}

// One valid host is enough to replace the built-in list: "bad host" is dropped for its blank and
// ok.test is left alone in the result.
TEST(AdobeHosts, a_list_with_no_valid_host_keeps_the_built_in_twelve) {
    const auto hosts =
        adobe_telemetry_hosts(parsed("[privacy]\nadobe_telemetry_hosts=a b, -x-, ..\n"));
    EXPECT_EQ(hosts, default_adobe_telemetry_hosts());
    EXPECT_EQ(hosts.size(), 12u);
    EXPECT_EQ(adobe_telemetry_hosts(parsed("[privacy]\nadobe_telemetry_hosts=bad host, ok.test\n")),
              std::vector<std::string>{"ok.test"});
}

// Few rounds keep the test quick where the record is not read back from the settings.
PasswordRecord quick_record(std::string_view password, std::uint32_t rounds = 1000) {
    return make_password_record(password, Bytes(16, 0x42), rounds);
}

TEST(StartupPassword, round_trips_through_the_settings) {
    IniDocument document;
    // Reading back refuses fewer than 100000 rounds, so the quick default of 1000 would come back
    // as damaged.
    write_startup_password(document, quick_record("开门 123", PASSWORD_MIN_ITERATIONS));
    const StoredPassword stored = read_startup_password(parsed(document.to_text()));
    ASSERT_EQ(stored.state, PasswordState::set);
    EXPECT_TRUE(password_matches(stored.record, "开门 123"));
    EXPECT_FALSE(password_matches(stored.record, "开门 124"));
}

TEST(StartupPassword, blanks_are_part_of_the_password) {
    const PasswordRecord record = quick_record(" secret ");
    EXPECT_TRUE(password_matches(record, " secret "));
    EXPECT_FALSE(password_matches(record, "secret"));
    EXPECT_FALSE(password_matches(record, " secret"));
}

TEST(StartupPassword, new_passwords_use_at_least_600000_rounds) {
    EXPECT_GE(PASSWORD_ITERATIONS, 600000u);
    IniDocument document;
    // Salt and hash are plain repeated bytes, so the test derives nothing and costs no rounds;
    // only the stored fields are looked at.
    write_startup_password(document, {Bytes(16, 1), Bytes(32, 2), PASSWORD_ITERATIONS});
    EXPECT_EQ(document.get("startup_password", "iterations"), "600000");
    EXPECT_EQ(document.get("startup_password", "algorithm"), "pbkdf2-sha256");
}

TEST(StartupPassword, missing_section_means_not_set) {
    EXPECT_EQ(read_startup_password(parsed("[links]\nhomepage=x\n")).state, PasswordState::not_set);
}

// The pair holds the settings text and the reason expected after the common prefix.
class DamagedSetting : public ::testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(DamagedSetting, never_matches_and_explains) {
    const StoredPassword stored = read_startup_password(parsed(GetParam().first));
    EXPECT_EQ(stored.state, PasswordState::damaged);
    EXPECT_EQ(stored.problem, "启动密码设置已损坏：" + GetParam().second);
    EXPECT_FALSE(password_matches(stored.record, ""));
}

// Sixteen bytes as hex digits; kHash below is 64 digits, or 32 bytes, so both pass unless a case
// replaces them.
const std::string kSalt = "salt=00112233445566778899aabbccddeeff\n";
const std::string kHash = "hash=" + std::string(64, 'a') + "\n";

const std::string kRange = "迭代次数应在 100000 到 10000000 之间";

// The bare section lacks everything, yet it gives the range message, so the round count is checked
// before salt and hash. The other cases spoil one part each. A missing algorithm line is accepted,
// but md5 is refused by name.
INSTANTIATE_TEST_SUITE_P(
    Settings, DamagedSetting,
    ::testing::Values(
        std::pair{"[startup_password]\n", kRange},
        std::pair{"[startup_password]\niterations=0\n" + kSalt + kHash, kRange},
        std::pair{"[startup_password]\niterations=many\n" + kSalt + kHash, kRange},
        // A record too weak to protect anything, and one that would hold the gate for hours.
        std::pair{"[startup_password]\niterations=99999\n" + kSalt + kHash, kRange},
        std::pair{"[startup_password]\niterations=10000001\n" + kSalt + kHash, kRange},
        std::pair{"[startup_password]\niterations=4294967295\n" + kSalt + kHash, kRange},
        std::pair{"[startup_password]\niterations=100000\nsalt=xyz\n" + kHash,
                  std::string("盐值缺失或不是十六进制")},
        std::pair{"[startup_password]\niterations=100000\n" + kSalt + "hash=abcd\n",
                  std::string("密码摘要缺失或长度不对")},
        std::pair{"[startup_password]\nalgorithm=md5\niterations=100000\n" + kSalt + kHash,
                  std::string("不支持的算法 md5")}));

// 99999 and 10000001 are refused above, so both limits are themselves allowed.
TEST(StartupPassword, round_counts_at_both_ends_of_the_range_are_accepted) {
    for (const char* count : {"100000", "10000000"}) {
        const StoredPassword stored = read_startup_password(
            parsed(std::string("[startup_password]\niterations=") + count + "\n" + kSalt + kHash));
        EXPECT_EQ(stored.state, PasswordState::set) << count;
    }
}

}  // namespace
}  // namespace pellucor::core
