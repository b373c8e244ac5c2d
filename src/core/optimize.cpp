/*
 * Applies system settings through the Platform interface: registry values are written or deleted,
 * and services and scheduled tasks are changed by running sc and schtasks. A registry entry passes
 * through path splitting, value normalisation and conversion before a key is touched. Low-level
 * failures travel as RegistryError inside the file; _write_registry turns them into an
 * ActionResult, and _delete_registry ignores them. Commands go through run_command_text, which
 * decodes their output, and _run, which chooses the message to show.
 */
#include "core/optimize.h"

#include <string_view>

namespace pellucor {

using platform::Platform;
using platform::RegAccess;
using platform::RegValue;

// Lookup is by exact, case-sensitive text; a root that is not listed here makes _split_reg_path
// throw.
const std::map<std::string, platform::Hive> _HIVE_MAP = {
    {"HKCU", platform::Hive::current_user},
    {"HKEY_CURRENT_USER", platform::Hive::current_user},
    {"HKLM", platform::Hive::local_machine},
    {"HKEY_LOCAL_MACHINE", platform::Hive::local_machine},
};

// The base class is initialised first, so the message is formatted before the error is moved into
// the member.
RegistryError::RegistryError(platform::SysError error)
    : std::runtime_error(format_win_error(error)), error_(std::move(error)) {}

std::string format_win_error(const platform::SysError& error) {
    return "[WinError " + std::to_string(error.code) + "] " + error.text;
}

// Splits at the first backslash: "HKCU\Software\X" gives the current-user hive and "Software\X". A
// path with only a root gives an empty subkey.
std::pair<platform::Hive, std::string> _split_reg_path(const std::string& path) {
    const std::size_t cut = path.find('\\');
    const std::string root = path.substr(0, cut);
    const auto hive = _HIVE_MAP.find(root);
    if (hive == _HIVE_MAP.end())
        throw std::invalid_argument("不支持的注册表根键: " + root);
    return {hive->second, cut == std::string::npos ? std::string() : path.substr(cut + 1)};
}

// Text passes through unchanged whatever the kind. Numbers become decimal text for sz and
// otherwise their low 32 bits, so -1 is stored as 0xFFFFFFFF.
std::variant<std::uint32_t, std::string> _normalize_reg_value(
    const std::variant<std::int64_t, std::string>& value, RegKind kind) {
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    const std::int64_t number = std::get<std::int64_t>(value);
    // Comes before the kind is looked at, so a number above 0xFFFFFFFF is refused even when it
    // would be stored as text.
    if (number > static_cast<std::int64_t>(0xFFFFFFFFll))
        throw std::overflow_error(kDwordRangeText);
    if (kind == RegKind::sz)
        return std::to_string(number);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(number) & 0xFFFFFFFFull);
}

namespace {

// An explicit kind wins; otherwise text means sz and a number means dword.
RegKind kind_of(const RegEntry& entry) {
    if (entry.kind)
        return *entry.kind;
    return std::holds_alternative<std::string>(entry.value) ? RegKind::sz : RegKind::dword;
}

RegValue to_reg_value(const std::variant<std::uint32_t, std::string>& stored, RegKind kind) {
    if (const auto* number = std::get_if<std::uint32_t>(&stored)) {
        return RegValue::dword(*number);
    }
    const std::string& text = std::get<std::string>(stored);
    if (kind == RegKind::sz)
        return RegValue::sz(text);
    // A DWORD given as text: Windows would refuse the conversion the same way.
    throw std::invalid_argument("注册表数值类型不匹配: " + text);
}

// Returns a reference into the result, so the caller must keep that result in a named variable
// while using the value.
template <class T>
T& unwrap(platform::Result<T>& result) {
    if (!result)
        throw RegistryError(result.error());
    return *result;
}

void check(const platform::Status& status) {
    if (!status)
        throw RegistryError(status.error());
}

std::string crlf_to_lf(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops a carriage return only when a line feed follows: "a\r\nb\rc" becomes "a\nb\rc".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i];
    }
    return out;
}

std::string trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

// The first text that is not empty (judged before trimming), trimmed.
std::string first_present(std::initializer_list<std::string_view> texts) {
    for (std::string_view text : texts) {
        // Because emptiness is judged before trimming, a text of blanks alone is still chosen and
        // yields an empty string; later candidates are not tried.
        if (!text.empty())
            return trimmed(text);
    }
    return {};
}

}  // namespace

void _write_reg_entry(Platform& platform, const RegEntry& entry) {
    const auto [hive, subkey] = _split_reg_path(entry.path);
    const RegKind kind = kind_of(entry);
    // The value is converted before create_key, so an entry with a bad root, range or type throws
    // without leaving a new key behind.
    const RegValue value = to_reg_value(_normalize_reg_value(entry.value, kind), kind);
    auto key = platform.registry().create_key(hive, subkey, RegAccess::maximum_allowed);
    check(unwrap(key)->set_value(entry.name, value));
}

// Stops at the first entry that fails; entries already written stay written.
// std::invalid_argument, from an unknown root or text given for a DWORD, is not caught here and
// reaches the caller.
ActionResult _write_registry(Platform& platform, const std::vector<RegEntry>& entries) {
    for (const RegEntry& entry : entries) {
        try {
            _write_reg_entry(platform, entry);
        } catch (const RegistryError& e) {
            if (e.error().code == platform::win_error::access_denied) {
                return {false, kAccessDeniedText};
            }
            return {false, e.what()};
        } catch (const std::overflow_error&) {
            return {false, kDwordRangeText};
        }
    }
    return {true, ""};
}

void _delete_reg_value(Platform& platform, const std::string& path, const std::string& name) {
    const auto [hive, subkey] = _split_reg_path(path);
    // Opens the key instead of creating it, so deleting a value never brings a missing key into
    // being.
    auto key = platform.registry().open_key(hive, subkey, RegAccess::set_value);
    check(unwrap(key)->delete_value(name));
}

void _delete_registry(Platform& platform, const std::vector<RegDeleteEntry>& entries) {
    for (const RegDeleteEntry& entry : entries) {
        // Each entry has its own try, so one failed deletion does not stop the following ones. An
        // unknown root still throws out of the loop, since that is not a RegistryError.
        try {
            _delete_reg_value(platform, entry.path, entry.name);
        } catch (const RegistryError&) {
            // Already gone or not ours to delete: nothing to report.
        }
    }
}

ActionResult _set_service_startup(Platform& platform, const std::string& service,
                                  const std::string& start_type) {
    // sc expects "start=" and the value as separate arguments, so they must not be joined into
    // one.
    return _run(platform, {"sc", "config", service, "start=", start_type});
}

ActionResult _disable_service(Platform& platform, const std::string& service) {
    return _set_service_startup(platform, service, "disabled");
}

ActionResult _disable_scheduled_task(Platform& platform, const std::string& task_path) {
    return _run(platform, {"schtasks", "/Change", "/TN", task_path, "/DISABLE"});
}

// An error means the command could not be run to an end; a command that finishes with a nonzero
// exit code is still a successful result here, and judging the code is left to the caller. Output
// is decoded from the ANSI code page before line ends are converted.
platform::Result<CommandText> run_command_text(Platform& platform,
                                               const std::vector<std::string>& command,
                                               std::optional<std::chrono::milliseconds> timeout) {
    auto ran = platform.commands().run(command, {timeout});
    if (!ran)
        return ran.error();
    platform::Environment& env = platform.environment();
    return CommandText{ran->exit_code, crlf_to_lf(env.decode_ansi(ran->out)),
                       crlf_to_lf(env.decode_ansi(ran->err))};
}

// Success prefers standard output and failure prefers the error stream, each falling back to the
// other and then to a fixed text. A command that exits with 5 and prints nothing reports "退出码 5".
ActionResult _run(Platform& platform, const std::vector<std::string>& command) {
    auto ran = run_command_text(platform, command);
    if (!ran)
        return {false, format_win_error(ran.error())};
    if (ran->exit_code == 0)
        return {true, first_present({ran->out, ran->err, "完成"})};
    return {false, first_present({ran->err, ran->out, "退出码 " + std::to_string(ran->exit_code)})};
}

}  // namespace pellucor
