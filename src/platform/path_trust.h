// Who may change a file that a run with rights reads: a path is trusted when only the
// administrators (on Linux and in the sandbox: root or the account running the program) can
// change it or any folder above it. The rule is decided here from what the system reports for
// each component; the reading is the backend's (the host's owner and mode bits, or the owner
// and DACL on Windows).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pellucor::platform {

// The first component that others may change, and why (Chinese, for the user).
struct Untrusted {
    std::string path;
    std::string reason;
};

// One component of a path as the host reports it (lstat): folders from `/` down, then the
// file. A component that is not there ends the chain; who may create it is decided by the
// folder before it.
struct PosixComponent {
    std::string path;
    bool exists = true;
    bool is_folder = false;
    bool is_link = false;  // its target follows as components of their own
    std::uint32_t owner = 0;
    std::uint32_t mode = 0;  // permission bits with set-id and sticky (07777)
};

// Owned by root or by `account`, and writable by neither group nor others; a folder others
// may write is tolerated only with the sticky bit set, when what the chain goes through next
// is there (and is itself owned by root or `account`), as /tmp.
std::optional<Untrusted> first_untrusted(const std::vector<PosixComponent>& chain,
                                         std::uint32_t account);

// An entry of a Windows DACL that applies to the object itself (inherit-only entries are left
// out by the reader; inherited ones are in). Deny entries are not needed: the rule asks only
// whether any entry grants another account a right.
struct AllowedAccess {
    std::string sid;
    std::uint32_t mask = 0;
};

struct WindowsComponent {
    std::string path;
    bool exists = true;
    bool is_folder = false;
    bool is_link = false;  // a reparse point (junction or symbolic link)
    std::string owner_sid;
    bool has_dacl = true;  // a null DACL grants everyone everything
    std::vector<AllowedAccess> allowed;
};

// Owner and every allowing entry for Administrators, SYSTEM or TrustedInstaller only, as far
// as writing, appending, deleting, changing permissions or taking ownership go (generic rights
// included). Creating subfolders in a folder above is tolerated, as the volume root grants it
// to every signed-in user: it reaches no existing component. A reparse point is refused.
std::optional<Untrusted> first_untrusted(const std::vector<WindowsComponent>& chain);

// The well-known accounts that may change what a run with rights reads.
inline constexpr const char* kAdministratorsSid = "S-1-5-32-544";
inline constexpr const char* kSystemSid = "S-1-5-18";
inline constexpr const char* kTrustedInstallerSid =
    "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// Reads each path's components from the volume root down (following links on the host) and
// answers with the first one others may change; nullopt when all are trusted. A component
// whose facts cannot be read is untrusted.
std::optional<Untrusted> first_untrusted_path(const std::vector<std::filesystem::path>& paths);

#ifdef _WIN32
// One component's owner, DACL and kind as Windows reports them into `component`; why they
// could not be read, or nothing.
std::optional<std::string> read_windows_component(const std::filesystem::path& path,
                                                  WindowsComponent& component);
#endif

// The refusal for the user: the path, why, and what to do.
std::string untrusted_path_message(const Untrusted& untrusted);

}  // namespace pellucor::platform
