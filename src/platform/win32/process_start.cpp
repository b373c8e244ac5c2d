#include "platform/win32/process_start.h"

#include "platform/commands.h"

namespace pellucor::platform::win32 {

Result<Child> start_process(const std::vector<std::string>& argv, const StartRequest& request) {
    std::wstring command_line = to_wide(join_command_line(argv));
    STARTUPINFOEXW plain{};
    plain.StartupInfo.cb = sizeof(STARTUPINFOW);
    STARTUPINFOEXW* startup = request.startup != nullptr ? request.startup : &plain;
    const bool inherit = request.startup != nullptr;
    const DWORD flags = request.flags | (inherit ? EXTENDED_STARTUPINFO_PRESENT : 0);

    PROCESS_INFORMATION info{};
    const BOOL started =
        CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, inherit, flags, nullptr,
                       request.working_folder.empty() ? nullptr : request.working_folder.c_str(),
                       &startup->StartupInfo, &info);
    if (!started)
        return last_error();
    return Child{UniqueHandle(info.hProcess), UniqueHandle(info.hThread)};
}

}  // namespace pellucor::platform::win32
