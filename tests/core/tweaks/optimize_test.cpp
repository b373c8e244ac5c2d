// The system-change primitives on a simulated PC: registry writes and deletes, services,
// tasks and hidden commands, with the exact texts the user sees.
#include "core/tweaks/optimize.h"

#include <gtest/gtest.h>

#include "core/tweaks/registry_query.h"
#include "support/sandbox_fixture.h"

namespace pellucor {
namespace {

using platform::Hive;
using platform::RegType;
using platform::RegValue;
using testing::make_sandbox;

std::optional<RegValue> value_at(platform::Platform& machine, const std::string& path,
                                 const std::string& name) {
    auto value = read_registry_value(machine, path, name);
    if (!value)
        return std::nullopt;
    return *value;
}

// ---- paths and values ----------------------------------------------------------------------

struct SplitCase {
    const char* path;
    Hive hive;
    const char* subkey;
};

TEST(SplitRegPath, accepts_the_four_roots_and_keeps_the_subkey_as_written) {
    const SplitCase cases[] = {
        {"HKCU\\Software\\A", Hive::current_user, "Software\\A"},
        {"HKEY_CURRENT_USER\\Control Panel\\Mouse", Hive::current_user, "Control Panel\\Mouse"},
        {"HKLM\\SOFTWARE\\Policies", Hive::local_machine, "SOFTWARE\\Policies"},
        {"HKEY_LOCAL_MACHINE\\SYSTEM", Hive::local_machine, "SYSTEM"},
        {"HKLM", Hive::local_machine, ""},
    };
    for (const SplitCase& c : cases) {
        const auto [hive, subkey] = _split_reg_path(c.path);
        EXPECT_EQ(hive, c.hive) << c.path;
        EXPECT_EQ(subkey, c.subkey) << c.path;
    }
}

TEST(SplitRegPath, rejects_other_roots_naming_them_as_passed) {
    for (const char* root : {"hkcu", "HKCR", "HKLM:", "HKEY_CLASSES_ROOT", "HKU", ""}) {
        try {
            _split_reg_path(std::string(root) + "\\Software");
            ADD_FAILURE() << root << " was accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), std::string("不支持的注册表根键: ") + root);
        }
    }
}

TEST(NormalizeRegValue, masks_negative_dwords_and_refuses_values_past_32_bits) {
    const std::pair<std::int64_t, std::uint32_t> masked[] = {
        {-1, 0xFFFFFFFFu}, {0, 0},           {4294967295, 0xFFFFFFFFu},
        {-2, 0xFFFFFFFEu}, {-4294967296, 0}, {std::numeric_limits<std::int64_t>::min(), 0}};
    for (const auto& [given, stored] : masked) {
        EXPECT_EQ(std::get<std::uint32_t>(_normalize_reg_value(given, RegKind::dword)), stored)
            << given;
    }
    EXPECT_THROW(_normalize_reg_value(std::int64_t{4294967296}, RegKind::dword),
                 std::overflow_error);
    EXPECT_EQ(std::get<std::string>(_normalize_reg_value(std::string("-1"), RegKind::sz)), "-1");
}

// ---- writing -------------------------------------------------------------------------------

TEST(WriteRegistry, writes_texts_as_sz_and_integers_as_dword_creating_parents) {
    auto machine = make_sandbox();
    const ActionResult result =
        _write_registry(*machine, {{"HKCU\\Software\\A\\B", "Text", std::string("31"), {}},
                                   {"HKCU\\Software\\A\\B", "Number", std::int64_t{-1}, {}},
                                   {"HKLM\\SOFTWARE\\C", "Stated", std::string("1"), RegKind::sz}});
    EXPECT_EQ(result, (ActionResult{true, ""}));
    EXPECT_EQ(value_at(*machine, "HKCU\\Software\\A\\B", "Text"), RegValue::sz("31"));
    EXPECT_EQ(value_at(*machine, "HKCU\\Software\\A\\B", "Number"), RegValue::dword(0xFFFFFFFF));
    EXPECT_EQ(value_at(*machine, "HKLM\\SOFTWARE\\C", "Stated"), RegValue::sz("1"));
}

TEST(WriteRegistry, empty_name_and_text_create_the_key_with_an_empty_default_value) {
    auto machine = make_sandbox();
    EXPECT_TRUE(
        _write_registry(*machine, {{"HKCU\\Software\\New\\Deep", "", std::string(), {}}}).ok);
    EXPECT_EQ(value_at(*machine, "HKCU\\Software\\New\\Deep", ""), RegValue::sz(""));
}

TEST(WriteRegistry, replaces_a_value_of_another_kind) {
    auto machine = make_sandbox(R"({"registry": {"HKCU\\Software\\A": {
        "V": {"type": "REG_BINARY", "data": "0102"}}}})");
    EXPECT_TRUE(_write_registry(*machine, {{"HKCU\\Software\\A", "V", std::int64_t{7}, {}}}).ok);
    EXPECT_EQ(value_at(*machine, "HKCU\\Software\\A", "V"), RegValue::dword(7));
}

TEST(WriteRegistry, stops_at_the_first_failure_and_keeps_what_was_written) {
    auto machine = make_sandbox();
    const ActionResult result =
        _write_registry(*machine, {{"HKCU\\Software\\A", "First", std::int64_t{1}, {}},
                                   {"HKCU\\Software\\A", "Second", std::int64_t{4294967296}, {}},
                                   {"HKCU\\Software\\A", "Third", std::int64_t{3}, {}}});
    EXPECT_EQ(result, (ActionResult{false, "注册表数值超出范围，请检查 DWORD 值。"}));
    EXPECT_EQ(value_at(*machine, "HKCU\\Software\\A", "First"), RegValue::dword(1));
    EXPECT_FALSE(value_at(*machine, "HKCU\\Software\\A", "Second"));
    EXPECT_FALSE(value_at(*machine, "HKCU\\Software\\A", "Third"));
}

TEST(WriteRegistry, a_text_given_the_dword_kind_is_a_failure_not_an_exception) {
    auto machine = make_sandbox();
    EXPECT_EQ(
        _write_registry(*machine, {{"HKCU\\Software\\A", "V", std::string("abc"), RegKind::dword}}),
        (ActionResult{false, "注册表数值类型不匹配: abc"}));
    EXPECT_FALSE(value_at(*machine, "HKCU\\Software\\A", "V"));
}

TEST(WriteRegistry, no_entries_is_success) {
    auto machine = make_sandbox();
    EXPECT_EQ(_write_registry(*machine, {}), (ActionResult{true, ""}));
}

TEST(WriteRegistry, standard_user_is_told_to_run_as_administrator_for_hklm) {
    auto machine = make_sandbox("{}", /*standard_user=*/true);
    EXPECT_EQ(_write_registry(*machine, {{"HKLM\\SOFTWARE\\Demo", "X", std::int64_t{1}, {}}}),
              (ActionResult{false, "权限不足，请以管理员身份运行后重试。"}));
    EXPECT_TRUE(_write_registry(*machine, {{"HKCU\\Software\\Demo", "X", std::int64_t{1}, {}}}).ok);
}

TEST(WriteRegistry, denied_key_refuses_even_an_administrator) {
    auto machine = make_sandbox(R"({"deny": ["HKLM\\SOFTWARE\\Locked"]})");
    EXPECT_EQ(_write_registry(*machine, {{"HKLM\\SOFTWARE\\Locked\\Sub", "X", std::int64_t{1}, {}}})
                  .message,
              "权限不足，请以管理员身份运行后重试。");
}

// A registry whose every key creation fails with a given Windows error.
class FailingRegistry final : public platform::Registry {
public:
    explicit FailingRegistry(platform::SysError error) : error_(std::move(error)) {}
    platform::Result<std::unique_ptr<platform::RegKey>> open_key(Hive, const std::string&,
                                                                 platform::RegAccess,
                                                                 platform::RegView) override {
        return error_;
    }
    platform::Result<std::unique_ptr<platform::RegKey>> create_key(Hive, const std::string&,
                                                                   platform::RegAccess,
                                                                   platform::RegView) override {
        return error_;
    }
    platform::Status load_hive(const std::string&, const std::string&) override { return error_; }
    platform::Status unload_hive(const std::string&) override { return error_; }

private:
    platform::SysError error_;
};

TEST(WriteRegistry, other_registry_errors_carry_the_windows_number_and_text) {
    auto machine = make_sandbox();
    FailingRegistry failing({1018, "试图在标记为删除的注册表项上进行非法操作。"});
    testing::PlatformOverride platform(*machine);
    platform.registry_override = &failing;
    EXPECT_EQ(_write_registry(platform, {{"HKCU\\Software\\A", "X", std::int64_t{1}, {}}}),
              (ActionResult{false, "[WinError 1018] 试图在标记为删除的注册表项上进行非法操作。"}));
}

TEST(WriteRegistry, unknown_root_is_a_programming_error_not_a_result) {
    auto machine = make_sandbox();
    EXPECT_THROW(_write_registry(*machine, {{"HKCR\\X", "Y", std::int64_t{1}, {}}}),
                 std::invalid_argument);
}

// ---- deleting ------------------------------------------------------------------------------

TEST(DeleteRegistry, deletes_what_exists_and_passes_over_every_failure) {
    auto machine = make_sandbox(R"({"registry": {
        "HKCU\\Software\\A": {"One": {"type": "REG_DWORD", "data": 1},
                              "Two": {"type": "REG_SZ", "data": "x"}},
        "HKLM\\SOFTWARE\\B": {"Kept": {"type": "REG_DWORD", "data": 1}}}})",
                                /*standard_user=*/true);
    _delete_registry(*machine, {{"HKCU\\Software\\A", "One"},
                                {"HKCU\\Software\\A", "Missing"},
                                {"HKCU\\Software\\NoKey", "X"},
                                {"HKLM\\SOFTWARE\\B", "Kept"},
                                {"HKCU\\Software\\A", "Two"}});
    EXPECT_FALSE(value_at(*machine, "HKCU\\Software\\A", "One"));
    EXPECT_FALSE(value_at(*machine, "HKCU\\Software\\A", "Two"));
    EXPECT_EQ(value_at(*machine, "HKLM\\SOFTWARE\\B", "Kept"), RegValue::dword(1));
}

// ---- commands ------------------------------------------------------------------------------

struct RunCase {
    const char* name;
    const char* override_json;  // what the program prints and returns
    ActionResult expected;
};

TEST(Run, picks_and_trims_the_text_by_exit_code) {
    const RunCase cases[] = {
        {"silent_success", R"({"exit": 0})", {true, "完成"}},
        {"silent_failure", R"({"exit": 5})", {false, "退出码 5"}},
        {"success_on_stderr_only", R"({"exit": 0, "stderr": "warn"})", {true, "warn"}},
        {"success_prefers_stdout",
         R"({"exit": 0, "stdout": "  out \n", "stderr": "err"})",
         {true, "out"}},
        {"failure_prefers_stderr",
         R"({"exit": 2, "stdout": "out", "stderr": " err\n"})",
         {false, "err"}},
        {"failure_falls_back_to_stdout", R"({"exit": 2, "stdout": "out"})", {false, "out"}},
        {"line_breaks_only_are_chosen_then_trimmed",
         R"({"exit": 0, "stdout": "\n\n", "stderr": "e"})",
         {true, ""}},
        {"crlf_becomes_lf", R"({"exit": 0, "stdout": "a\nb\n"})", {true, "a\nb"}},
        {"chinese_survives_the_code_page",
         R"({"exit": 1, "stdout": "错误: 拒绝访问。"})",
         {false, "错误: 拒绝访问。"}},
    };
    for (const RunCase& c : cases) {
        const std::string profile =
            std::string(R"({"commands": {"tool": )") + c.override_json + "}}";
        auto machine = make_sandbox(profile.c_str());
        EXPECT_EQ(_run(*machine, {"tool", "--flag"}), c.expected) << c.name;
    }
}

TEST(Run, a_program_that_cannot_start_gives_the_system_text_in_the_machine_language) {
    auto chinese = make_sandbox();
    EXPECT_EQ(_run(*chinese, {"no-such-program"}),
              (ActionResult{false, "[WinError 2] 系统找不到指定的文件。"}));
    auto english = make_sandbox(R"({"language": "en-US"})");
    EXPECT_EQ(_run(*english, {"no-such-program"}),
              (ActionResult{false, "[WinError 2] The system cannot find the file specified."}));
}

TEST(Services, start_type_goes_through_sc_with_start_and_type_as_separate_arguments) {
    auto machine = make_sandbox(R"({"services": {"SysMain": {"start": "auto", "running": true}}})");
    const ActionResult result = _disable_service(*machine, "SysMain");
    EXPECT_EQ(result, (ActionResult{true, "[SC] ChangeServiceConfig 成功"}));
    EXPECT_EQ(machine->machine().find_service("sysmain")->start, "disabled");
    EXPECT_TRUE(machine->machine().find_service("sysmain")->running);  // disabling does not stop
    EXPECT_EQ(testing::runs_starting_with(*machine, "sc config SysMain start= disabled"), 1);
    EXPECT_TRUE(_set_service_startup(*machine, "SysMain", "delayed-auto").ok);
    EXPECT_EQ(machine->machine().find_service("SysMain")->start, "delayed-auto");
}

TEST(Services, a_service_that_is_not_installed_fails_with_1060) {
    auto machine = make_sandbox();
    const ActionResult result = _disable_service(*machine, "DcpSvc");
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("1060"), std::string::npos) << result.message;
}

TEST(Services, standard_user_gets_the_tools_own_access_denied_text) {
    auto machine = make_sandbox(R"({"services": {"DiagTrack": {"start": "auto"}},
                                    "tasks": {"\\Microsoft\\Windows\\Maps\\MapsUpdateTask": {}}})",
                                /*standard_user=*/true);
    EXPECT_EQ(_disable_service(*machine, "DiagTrack"),
              (ActionResult{false, "[SC] OpenService 失败 5:\n\n拒绝访问。"}));
    EXPECT_EQ(_disable_scheduled_task(*machine, "\\Microsoft\\Windows\\Maps\\MapsUpdateTask"),
              (ActionResult{false, "错误: 拒绝访问。"}));
}

TEST(Tasks, a_task_path_with_blanks_reaches_schtasks_as_one_argument) {
    auto machine = make_sandbox(R"({"tasks": {
        "\\Microsoft\\Windows\\Application Experience\\ProgramDataUpdater": {"enabled": true}}})");
    const ActionResult result = _disable_scheduled_task(
        *machine, "\\Microsoft\\Windows\\Application Experience\\ProgramDataUpdater");
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_FALSE(machine->machine()
                     .find_task("\\Microsoft\\Windows\\Application Experience\\ProgramDataUpdater")
                     ->enabled);
    EXPECT_EQ(_disable_scheduled_task(*machine, "\\Missing\\Task"),
              (ActionResult{false, "错误: 系统找不到指定的文件。"}));
}

}  // namespace
}  // namespace pellucor
