// The small operations every change to Windows goes through: registry writes and deletes,
// service start types, scheduled tasks and hidden console commands. Each returns its failure
// as a value with the words the user will see.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/action_result.h"
#include "platform/platform.h"

namespace pellucor {

// The only value kinds the catalogues write.
enum class RegKind { sz, dword };

// One registry value to write. Without `kind`, a text is written as REG_SZ and an integer as
// REG_DWORD.
struct RegEntry {
    std::string path;
    std::string name;
    std::variant<std::int64_t, std::string> value;
    std::optional<RegKind> kind;
};

// One registry value to delete.
struct RegDeleteEntry {
    std::string path;
    std::string name;
};

// The successes and failures of one batch run, in the order the steps ran.
struct OptimizeResult {
    std::vector<std::string> messages;
    std::vector<std::string> errors;
    bool ok() const { return errors.empty(); }
};

inline const char* const kAccessDeniedText = "权限不足，请以管理员身份运行后重试。";
inline const char* const kDwordRangeText = "注册表数值超出范围，请检查 DWORD 值。";

// A registry call failed; carries the Windows error.
class RegistryError : public std::runtime_error {
public:
    explicit RegistryError(platform::SysError error);
    const platform::SysError& error() const { return error_; }

private:
    platform::SysError error_;
};

// The accepted registry roots, compared exactly.
extern const std::map<std::string, platform::Hive> kHiveMap;

// "[WinError 5] 拒绝访问。"
std::string format_win_error(const platform::SysError& error);

// Splits "HKLM\\SOFTWARE\\X" into its hive and subkey; throws std::invalid_argument with
// "不支持的注册表根键: {root}" for any other root.
std::pair<platform::Hive, std::string> _split_reg_path(const std::string& path);

// The value to store: a negative DWORD keeps its low 32 bits; a DWORD above 0xFFFFFFFF throws
// std::overflow_error; texts are unchanged.
std::variant<std::uint32_t, std::string> _normalize_reg_value(
    const std::variant<std::int64_t, std::string>& value, RegKind kind);

// Writes one value, creating the key and its parents. Throws RegistryError or
// std::overflow_error.
void _write_reg_entry(platform::Platform& platform, const RegEntry& entry);

// Writes the entries in order and stops at the first failure (earlier ones stay written).
ActionResult _write_registry(platform::Platform& platform, const std::vector<RegEntry>& entries);

// Deletes one value of an existing key. Throws RegistryError.
void _delete_reg_value(platform::Platform& platform, const std::string& path,
                       const std::string& name);

// Deletes each value in order; every failure is ignored.
void _delete_registry(platform::Platform& platform, const std::vector<RegDeleteEntry>& entries);

ActionResult _set_service_startup(platform::Platform& platform, const std::string& service,
                                  const std::string& start_type);
ActionResult _disable_service(platform::Platform& platform, const std::string& service);
ActionResult _disable_scheduled_task(platform::Platform& platform, const std::string& task_path);

// Runs a console program hidden and waits for it without a time-out. Success with exit code 0
// (its output, else its error output, else "完成"); otherwise failure with its error output,
// else its output, else "退出码 {code}"; a program that cannot start gives the system's text.
ActionResult _run(platform::Platform& platform, const std::vector<std::string>& command);

// True when a service tool's text says the service is not installed (error 1060).
bool names_missing_service(const std::string& text);

// Gives the built-in High performance scheme the studio name (a failure there is ignored) and
// makes it the active scheme.
ActionResult set_high_performance_power(platform::Platform& platform);

// What a command printed, decoded from the ANSI code page with CRLF turned into LF.
struct CommandText {
    int exit_code = 0;
    std::string out;
    std::string err;
};

// Runs a command hidden, optionally with a time-out, and decodes its output; the platform's
// error (start failure, or 1460 for a time-out) otherwise.
platform::Result<CommandText> run_command_text(
    platform::Platform& platform, const std::vector<std::string>& command,
    std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// A tweak made only of registry values: written in order, then its own success sentence, or
// its failure prefix followed by the text of `_write_registry`.
struct RegistryTweak {
    std::vector<RegEntry> entries;
    std::string_view success;
    std::string_view failure_prefix;  // "MMCSS 优化失败: "
};

ActionResult _apply_registry_tweak(platform::Platform& platform, const RegistryTweak& tweak);

// ---- core performance and maintenance tweaks ----------------------------------------------

// ipconfig /flushdns.
ActionResult flush_dns(platform::Platform& platform);
// Values under the current user's and the machine's Run keys (64- and 32-bit); keys that
// cannot be read count zero.
int count_startup_items(platform::Platform& platform);
std::string startup_hint(platform::Platform& platform);
std::string visual_effects_hint();
// The multimedia class scheduler's profile for games.
ActionResult optimize_multimedia_scheduler(platform::Platform& platform);
// Shortest keyboard repeat delay and fastest repeat rate.
ActionResult optimize_keyboard_latency(platform::Platform& platform);
// Shorter menu and hover delays, then the scheduler and keyboard tweaks, their messages joined.
ActionResult optimize_system_latency(platform::Platform& platform);
// Writes back Windows' defaults for the keyboard, menu, hover and scheduler values.
ActionResult restore_system_latency_defaults(platform::Platform& platform);
ActionResult disable_background_apps(platform::Platform& platform);
// The service-host split threshold set to the installed memory in KB.
ActionResult optimize_svchost_split(platform::Platform& platform);
ActionResult disable_accessibility_hotkeys(platform::Platform& platform);

}  // namespace pellucor
