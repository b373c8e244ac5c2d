// The installation settings file: a small INI text ("[section]" headers, "key=value" lines,
// ";" or "#" comments). Read and rewritten in place, so changing one value keeps every other
// line, comment and order as the administrator wrote them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellucor::core {

class IniDocument {
public:
    // Parses INI text. A line that is neither blank, a comment, a section header nor a
    // key=value pair makes the whole text damaged: the error names its line number.
    static IniDocument parse(std::string_view text, std::string* error);

    std::optional<std::string> get(std::string_view section, std::string_view key) const;
    bool has_section(std::string_view section) const;
    // Replaces the value when the key exists, otherwise adds it at the end of its section
    // (adding the section at the end of the text when needed).
    void set(std::string_view section, std::string_view key, std::string_view value);

    std::string to_text() const;

private:
    struct Line {
        std::string section;  // the section the line belongs to
        std::string key;      // empty for headers, comments and blanks
        std::string value;
        std::string raw;  // the text written back for headers, comments and blanks

        bool is_blank() const { return key.empty() && raw.empty(); }
    };

    std::vector<Line> lines_;
};

// Keys of the settings this program's shell reads.
inline constexpr std::string_view LINKS_SECTION = "links";
inline constexpr std::string_view HOMEPAGE_KEY = "homepage";

// `HOMEPAGE`: the configured home page, or the built-in one when none is set.
std::string homepage(const IniDocument& settings);

// The installation settings as read from their file, or why they cannot be used.
struct LoadedSettings {
    IniDocument document;
    std::string problem;  // empty when the settings are usable
};
// Turns the file's state into settings: a missing file reads as empty settings; an unreadable
// or damaged one gives the problem in words for the user, naming `file_name`.
LoadedSettings load_settings(const std::string& file_name, bool exists, std::string_view bytes,
                             const std::string& read_error);

// The hosts block list of the Adobe telemetry tweak: the server its "/list.txt" is fetched
// from, and the Adobe telemetry host names always blocked (separated by commas).
inline constexpr std::string_view PRIVACY_SECTION = "privacy";
inline constexpr std::string_view HOSTS_BLOCK_LIST_SERVER_KEY = "hosts_block_list_server";
inline constexpr std::string_view ADOBE_TELEMETRY_HOSTS_KEY = "adobe_telemetry_hosts";

inline constexpr std::string_view DEFAULT_HOSTS_BLOCK_LIST_SERVER = "https://pellucor.app";
// Analytics, usage-data and crash-report hosts only; no sign-in or licensing host.
std::vector<std::string> default_adobe_telemetry_hosts();

// The configured server, or the built-in one when none is set.
std::string hosts_block_list_server(const IniDocument& settings);
// The configured host names that are valid DNS names, or the built-in ones when none is set.
std::vector<std::string> adobe_telemetry_hosts(const IniDocument& settings);

// The configured value of `key`, or `fallback` when it is missing or empty.
std::string setting_or(const IniDocument& settings, std::string_view section, std::string_view key,
                       std::string_view fallback);

// The download address of the community power-plan file (no address: no download).
inline constexpr std::string_view POWER_SECTION = "power";
inline constexpr std::string_view POWER_PLAN_URL_KEY = "power_plan_url";

// Network diagnostics: the two public-address services (the first asked with
// "?format=text", the second at "/ip") and the host pinged when none is given.
inline constexpr std::string_view NETWORK_SECTION = "network";
inline constexpr std::string_view PUBLIC_IP_SERVICE_1_KEY = "public_ip_service_1";
inline constexpr std::string_view PUBLIC_IP_SERVICE_2_KEY = "public_ip_service_2";
inline constexpr std::string_view PING_TARGET_KEY = "ping_target";
inline constexpr std::string_view DEFAULT_PUBLIC_IP_SERVICE_1 = "https://api.ipify.org";
inline constexpr std::string_view DEFAULT_PUBLIC_IP_SERVICE_2 = "https://ifconfig.me";
inline constexpr std::string_view DEFAULT_PING_TARGET = "223.5.5.5";

// True for a DNS host name: dot-separated labels of letters, digits and inner hyphens.
bool is_host_name(std::string_view text);
// True for an address the program may hand to the shell's "open": http:// or https:// (any
// letter case) after trimming; nothing else (no file:, no program paths).
bool is_web_address(std::string_view text);

}  // namespace pellucor::core
