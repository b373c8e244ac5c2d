// Shell services: administrator check, "runas" and "open" through ShellExecuteExW, detached
// starts and the Recycle Bin.
#include <windows.h>
// After windows.h, whose types they use.
#include <shellapi.h>
#include <shlobj.h>

#include "platform/win32/facilities.h"
#include "platform/win32/process_start.h"

namespace pellucor::platform::win32 {

namespace {

std::wstring own_executable() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// ShellExecuteExW rather than ShellExecuteW: its failures carry a Win32 error number
// (ERROR_NO_ASSOCIATION, ERROR_CANCELLED, ...) instead of the older SE_ERR_ codes.
Status shell_execute(const wchar_t* verb, const std::wstring& file, const std::wstring& params) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = verb;
    info.lpFile = file.c_str();
    info.lpParameters = params.empty() ? nullptr : params.c_str();
    info.nShow = SW_SHOWNORMAL;
    return check(ShellExecuteExW(&info));
}

class Win32Shell final : public Shell {
public:
    bool is_admin() override { return IsUserAnAdmin() != FALSE; }

    bool request_elevated_restart(const std::string& parameters) override {
        return shell_execute(L"runas", own_executable(), to_wide(parameters)).ok();
    }

    Status open(const std::string& target) override {
        return shell_execute(L"open", to_wide(target), {});
    }

    Status start_detached(const std::vector<std::string>& argv, const std::string& working_folder,
                          std::uint32_t flags) override {
        StartRequest request;
        request.flags = flags;
        request.working_folder = to_wide(working_folder);
        Result<Child> child = start_process(argv, request);
        if (!child)
            return child.error();
        return ok_status();
    }

    Result<RecycleBinInfo> recycle_bin() override {
        SHQUERYRBINFO info{};
        info.cbSize = sizeof info;
        const HRESULT result = SHQueryRecycleBinW(nullptr, &info);
        if (FAILED(result))
            return hresult_error(result);
        return RecycleBinInfo{static_cast<std::uint64_t>(info.i64NumItems),
                              static_cast<std::uint64_t>(info.i64Size)};
    }

    Status empty_recycle_bin() override {
        const HRESULT result = SHEmptyRecycleBinW(
            nullptr, nullptr, SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND);
        if (SUCCEEDED(result))
            return ok_status();
        // Windows answers E_UNEXPECTED when the bin was already empty; that is no failure.
        const Result<RecycleBinInfo> left = recycle_bin();
        if (left && left->items == 0)
            return ok_status();
        return hresult_error(result);
    }
};

}  // namespace

std::unique_ptr<Shell> make_shell() {
    return std::make_unique<Win32Shell>();
}

}  // namespace pellucor::platform::win32
