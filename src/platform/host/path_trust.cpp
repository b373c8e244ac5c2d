// The host's side of who may change a path: the owner and mode bits of every component, read
// without following links; a link is followed component by component, so its target's
// folders are judged too.
#include "platform/path_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

namespace pellucor::platform {

namespace {

namespace fs = std::filesystem;

// More links than this on one path is a loop, as the kernel's own limit has it.
constexpr int kMaxLinks = 40;

struct ChainRead {
    std::vector<PosixComponent> chain;
    std::optional<Untrusted> unreadable;
};

PosixComponent component_of(const fs::path& path, const struct stat& info) {
    return {path.string(),
            true,
            S_ISDIR(info.st_mode),
            S_ISLNK(info.st_mode),
            static_cast<std::uint32_t>(info.st_uid),
            static_cast<std::uint32_t>(info.st_mode & 07777)};
}

ChainRead read_chain(const fs::path& path) {
    ChainRead read;
    std::deque<fs::path> pending;
    for (const fs::path& part : fs::absolute(path).relative_path())
        pending.push_back(part);
    fs::path current = "/";
    struct stat info {};
    if (::lstat("/", &info) != 0)
        return {{}, Untrusted{"/", std::strerror(errno)}};
    read.chain.push_back(component_of(current, info));
    int links = 0;
    while (!pending.empty()) {
        const fs::path name = pending.front();
        pending.pop_front();
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            current = current.parent_path();
            continue;
        }
        const fs::path next = current / name;
        if (::lstat(next.c_str(), &info) != 0) {
            if (errno != ENOENT)
                return {{}, Untrusted{next.string(), std::strerror(errno)}};
            // Who may create it is decided by the folder it would be in, whichever came last.
            if (::lstat(current.c_str(), &info) == 0)
                read.chain.push_back(component_of(current, info));
            read.chain.push_back({next.string(), false});
            return read;
        }
        read.chain.push_back(component_of(next, info));
        if (!S_ISLNK(info.st_mode)) {
            current = next;
            continue;
        }
        if (++links > kMaxLinks)
            return {{}, Untrusted{next.string(), "链接层数过多"}};
        std::error_code error;
        const fs::path target = fs::read_symlink(next, error);
        if (error)
            return {{}, Untrusted{next.string(), error.message()}};
        if (target.is_absolute())
            current = "/";
        const fs::path relative = target.relative_path();
        pending.insert(pending.begin(), relative.begin(), relative.end());
    }
    return read;
}

}  // namespace

std::optional<Untrusted> first_untrusted_path(const std::vector<fs::path>& paths) {
    const auto account = static_cast<std::uint32_t>(::geteuid());
    for (const fs::path& path : paths) {
        ChainRead read = read_chain(path);
        if (read.unreadable) {
            read.unreadable->reason = "无法读取其属性：" + read.unreadable->reason;
            return read.unreadable;
        }
        if (std::optional<Untrusted> untrusted = first_untrusted(read.chain, account))
            return untrusted;
    }
    return std::nullopt;
}

}  // namespace pellucor::platform
