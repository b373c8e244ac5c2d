#include "platform/win32/tree_removal.h"

#include <winternl.h>

#include <cstdint>
#include <vector>

#include "platform/win32/win32_support.h"

namespace pellucor::platform::win32 {

namespace {

using NtCreateFileFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                        PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);

// NtCreateFile is the call that opens a name relative to an open folder. It is looked up at run
// time: not every toolchain ships an import library for ntdll.
NtCreateFileFn nt_create_file() {
    static const NtCreateFileFn call = [] {
        const FARPROC proc = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtCreateFile");
        return reinterpret_cast<NtCreateFileFn>(reinterpret_cast<void (*)()>(proc));
    }();
    return call;
}

std::function<void(const std::wstring&)>& pause_hook() {
    static std::function<void(const std::wstring&)> hook;
    return hook;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr NTSTATUS kAccessDenied = static_cast<NTSTATUS>(0xC0000022);

bool is_link(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool is_real_folder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !is_link(attributes);
}

// An entry as its folder's listing showed it.
struct ListedEntry {
    std::wstring name;
    DWORD attributes = 0;
    std::int64_t id = 0;
    std::uint64_t size = 0;
};

// The entries of an open folder but "." and "..", read through its handle.
std::vector<ListedEntry> list_by_handle(HANDLE folder) {
    std::vector<ListedEntry> entries;
    std::vector<LONGLONG> buffer(64 * 1024 / sizeof(LONGLONG));
    const auto buffer_bytes = static_cast<DWORD>(buffer.size() * sizeof(LONGLONG));
    FILE_INFO_BY_HANDLE_CLASS info_class = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder, info_class, buffer.data(), buffer_bytes)) {
        info_class = FileIdBothDirectoryInfo;
        const auto* at = reinterpret_cast<const unsigned char*>(buffer.data());
        for (;;) {
            const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                entries.push_back({std::move(name), info->FileAttributes, info->FileId.QuadPart,
                                   static_cast<std::uint64_t>(info->EndOfFile.QuadPart)});
            }
            if (info->NextEntryOffset == 0)
                break;
            at += info->NextEntryOffset;
        }
    }
    return entries;
}

// Opens `entry` inside the open `folder`, by its name relative to that handle, never following a
// link or junction there. Without the right to delete a folder, the folder is still opened to
// empty it.
UniqueHandle open_below(HANDLE folder, const ListedEntry& entry) {
    const NtCreateFileFn create = nt_create_file();
    if (create == nullptr)
        return {};
    std::wstring name = entry.name;
    UNICODE_STRING text;
    text.Buffer = name.data();
    text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    const bool walk_into = is_real_folder(entry.attributes);
    ACCESS_MASK access = DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    ULONG options =
        FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT;
    if (walk_into) {
        access |= FILE_LIST_DIRECTORY;
        options |= FILE_DIRECTORY_FILE;
    }
    HANDLE opened = nullptr;
    IO_STATUS_BLOCK io{};
    NTSTATUS status = create(&opened, access, &object, &io, nullptr, 0, kShareAll, FILE_OPEN,
                             options, nullptr, 0);
    if (status == kAccessDenied && walk_into) {
        status = create(&opened, access & ~DELETE, &object, &io, nullptr, 0, kShareAll, FILE_OPEN,
                        options, nullptr, 0);
    }
    return UniqueHandle(status >= 0 ? opened : nullptr);
}

// True when the open handle is the very entry the listing showed: same file id, and a link only
// if the listing showed a link. A name that now leads elsewhere (a folder swapped for a
// junction, or a system that follows links on open) fails this.
bool still_the_listed_entry(HANDLE handle, const ListedEntry& entry) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info))
        return false;
    const auto id =
        static_cast<std::int64_t>((std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow);
    return id == entry.id && is_link(info.dwFileAttributes) == is_link(entry.attributes) &&
           is_real_folder(info.dwFileAttributes) == is_real_folder(entry.attributes);
}

// Marks what the handle holds for deletion; it goes when the handle closes. A link goes as
// itself, since it was opened as itself.
bool delete_by_handle(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

void remove_below(HANDLE folder, TreeFigures& removed) {
    for (const ListedEntry& entry : list_by_handle(folder)) {
        if (const auto& pause = pause_hook())
            pause(entry.name);
        const UniqueHandle opened = open_below(folder, entry);
        if (opened.get() == nullptr || !still_the_listed_entry(opened.get(), entry))
            continue;  // gone, or no longer what was listed: left alone
        if (is_real_folder(entry.attributes)) {
            remove_below(opened.get(), removed);
            delete_by_handle(opened.get());
        } else if (delete_by_handle(opened.get())) {
            ++removed.files;
            if (!is_link(entry.attributes))
                removed.bytes += entry.size;
        }
    }
}

UniqueHandle open_root(const std::wstring& folder, DWORD access) {
    return UniqueHandle(CreateFileW(folder.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
}

}  // namespace

Result<TreeFigures> remove_tree_by_handles(const std::wstring& folder) {
    if (nt_create_file() == nullptr)
        return sys_error(ERROR_PROC_NOT_FOUND);
    constexpr DWORD kWalk = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    UniqueHandle root = open_root(folder, kWalk | DELETE);
    if (root.get() == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        root = open_root(folder, kWalk);
    if (root.get() == INVALID_HANDLE_VALUE)
        return last_error();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(root.get(), &info))
        return last_error();
    if (!is_real_folder(info.dwFileAttributes))
        return sys_error(ERROR_INVALID_PARAMETER);
    TreeFigures removed;
    remove_below(root.get(), removed);
    delete_by_handle(root.get());
    return removed;
}

void set_tree_removal_pause(std::function<void(const std::wstring& entry_name)> pause) {
    pause_hook() = std::move(pause);
}

}  // namespace pellucor::platform::win32
