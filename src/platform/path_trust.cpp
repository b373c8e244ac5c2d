#include "platform/path_trust.h"

#include <array>
#include <string_view>

namespace pellucor::platform {

namespace {

// Walks a chain from the root down and asks `judge` about each component that is there.
// `last` is set for the component the chain ends at, and for the folder above one that is
// missing: nothing may be created in those.
template <class Component, class Judge>
std::optional<Untrusted> first_failing(const std::vector<Component>& chain, const Judge& judge) {
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const Component& component = chain[i];
        if (!component.exists)
            continue;
        const bool last = i + 1 == chain.size() || !chain[i + 1].exists;
        if (std::optional<std::string> reason = judge(component, last))
            return Untrusted{component.path, *reason};
    }
    return std::nullopt;
}

constexpr std::uint32_t kGroupOrOthersWrite = 0022;
constexpr std::uint32_t kSticky = 01000;

// The rights that change an object, a folder's entries or who may do so.
constexpr std::uint32_t kFileWriteData = 0x0002;   // a folder: add a file
constexpr std::uint32_t kFileAppendData = 0x0004;  // a folder: add a subfolder
constexpr std::uint32_t kFileDeleteChild = 0x0040;
constexpr std::uint32_t kDelete = 0x00010000;
constexpr std::uint32_t kWriteDac = 0x00040000;
constexpr std::uint32_t kWriteOwner = 0x00080000;
constexpr std::uint32_t kMaximumAllowed = 0x02000000;
constexpr std::uint32_t kGenericAll = 0x10000000;
constexpr std::uint32_t kGenericWrite = 0x40000000;
constexpr std::uint32_t kChangingRights = kFileWriteData | kFileAppendData | kDelete | kWriteDac |
                                          kWriteOwner | kMaximumAllowed | kGenericAll |
                                          kGenericWrite;

bool trusted_sid(std::string_view sid) {
    static constexpr std::array<std::string_view, 3> kTrusted = {kAdministratorsSid, kSystemSid,
                                                                 kTrustedInstallerSid};
    for (const std::string_view trusted : kTrusted) {
        if (sid == trusted)
            return true;
    }
    return false;
}

}  // namespace

std::optional<Untrusted> first_untrusted(const std::vector<PosixComponent>& chain,
                                         std::uint32_t account) {
    return first_failing(
        chain, [account](const PosixComponent& c, bool last) -> std::optional<std::string> {
            if (c.owner != 0 && c.owner != account)
                return "属于其他账户（uid " + std::to_string(c.owner) + "）";
            // A link's own mode bits mean nothing; its target is judged as it follows.
            if (c.is_link || (c.mode & kGroupOrOthersWrite) == 0)
                return std::nullopt;
            if (c.is_folder && (c.mode & kSticky) != 0 && !last)
                return std::nullopt;
            return std::string(c.is_folder ? "其他账户可在其中创建、删除或改名" : "其他账户可写入");
        });
}

std::optional<Untrusted> first_untrusted(const std::vector<WindowsComponent>& chain) {
    return first_failing(
        chain, [](const WindowsComponent& c, bool last) -> std::optional<std::string> {
            if (c.is_link)
                return std::string("是链接或连接点");
            if (!trusted_sid(c.owner_sid))
                return "所有者 " + c.owner_sid + " 不是 Administrators、SYSTEM 或 TrustedInstaller";
            if (!c.has_dacl)
                return std::string("没有访问控制列表，任何账户都可更改");
            const std::uint32_t changing = kChangingRights | (c.is_folder ? kFileDeleteChild : 0);
            for (const AllowedAccess& entry : c.allowed) {
                if (trusted_sid(entry.sid))
                    continue;
                std::uint32_t granted = entry.mask & changing;
                if (c.is_folder && !last)
                    granted &= ~kFileAppendData;
                if (granted != 0)
                    return "账户 " + entry.sid + " 可写入、删除、更改权限或取得所有权";
            }
            return std::nullopt;
        });
}

std::string untrusted_path_message(const Untrusted& untrusted) {
    return untrusted.path + " 可被管理员以外的账户更改（" + untrusted.reason +
           "）：请用安装程序安装到 Program Files，或把程序、设置文件和要保持的选择放在只有管理员"
           "能更改的文件夹中";
}

}  // namespace pellucor::platform
