// Windows' side of who may change a path: the owner and the DACL of every component from the
// volume root down, as GetNamedSecurityInfoW reports them.
#include <windows.h>
// The security headers need the types windows.h declares.
#include <aclapi.h>
#include <sddl.h>

#include "platform/path_trust.h"
#include "platform/win32/win32_support.h"

namespace pellucor::platform {

namespace {

namespace fs = std::filesystem;
using win32::to_utf8;

std::string sid_text(PSID sid) {
    LPWSTR text = nullptr;
    if (sid == nullptr || !ConvertSidToStringSidW(sid, &text))
        return "?";
    std::string out = to_utf8(text);
    LocalFree(text);
    return out;
}

// The allowing entries that apply to the object itself. An allowing entry of a kind whose SID
// is not read here is taken as one for an unknown account, so it is never overlooked.
std::vector<AllowedAccess> allowed_entries(PACL dacl) {
    std::vector<AllowedAccess> allowed;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* raw = nullptr;
        if (!GetAce(dacl, i, &raw))
            continue;
        const auto* header = static_cast<const ACE_HEADER*>(raw);
        if ((header->AceFlags & INHERIT_ONLY_ACE) != 0)
            continue;
        switch (header->AceType) {
            case ACCESS_ALLOWED_ACE_TYPE:
            case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
                auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
                allowed.push_back({sid_text(&ace->SidStart), ace->Mask});
                break;
            }
            case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
            case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
                allowed.push_back({"?", static_cast<ACCESS_ALLOWED_OBJECT_ACE*>(raw)->Mask});
                break;
            default:
                break;
        }
    }
    return allowed;
}

}  // namespace

std::optional<std::string> read_windows_component(const fs::path& path,
                                                  WindowsComponent& component) {
    component.path = to_utf8(path.wstring());
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            component.exists = false;
            return std::nullopt;
        }
        return win32::sys_error(code).text;
    }
    component.is_folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    component.is_link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD code = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                             OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                             &owner, nullptr, &dacl, nullptr, &descriptor);
    if (code != ERROR_SUCCESS)
        return win32::sys_error(code).text;
    component.owner_sid = sid_text(owner);
    component.has_dacl = dacl != nullptr;
    if (dacl != nullptr)
        component.allowed = allowed_entries(dacl);
    LocalFree(descriptor);
    return std::nullopt;
}

std::optional<Untrusted> first_untrusted_path(const std::vector<fs::path>& paths) {
    for (const fs::path& path : paths) {
        std::error_code error;
        const fs::path absolute = fs::absolute(path, error).lexically_normal();
        std::vector<WindowsComponent> chain;
        fs::path current = absolute.root_path();
        std::vector<fs::path> steps = {current};
        for (const fs::path& part : absolute.relative_path()) {
            if (part.empty())
                continue;
            current /= part;
            steps.push_back(current);
        }
        for (const fs::path& step : steps) {
            WindowsComponent component;
            if (std::optional<std::string> failed = read_windows_component(step, component))
                return Untrusted{component.path, "无法读取其权限：" + *failed};
            chain.push_back(std::move(component));
            if (!chain.back().exists)
                break;
        }
        if (std::optional<Untrusted> untrusted = first_untrusted(chain))
            return untrusted;
    }
    return std::nullopt;
}

}  // namespace pellucor::platform
