// Environment variables, the system's identity and the ANSI code page, from the Win32 API.
#include <windows.h>
// After windows.h, whose types it uses.
#include <lmcons.h>
#include <sddl.h>

#include <array>
#include <vector>

#include "platform/win32/facilities.h"
#include "platform/win32/win32_support.h"

namespace pellucor::platform::win32 {

namespace {

// First build number of Windows 11; both releases report themselves as version 10.0.
constexpr DWORD kFirstWindows11Build = 22000;

// Searched from the top by machine_name(); an architecture not listed here is reported as an empty
// string.
constexpr std::array<std::pair<WORD, const char*>, 5> kMachines{{
    {PROCESSOR_ARCHITECTURE_AMD64, "AMD64"},
    {PROCESSOR_ARCHITECTURE_ARM64, "ARM64"},
    {PROCESSOR_ARCHITECTURE_INTEL, "x86"},
    {PROCESSOR_ARCHITECTURE_ARM, "ARM"},
    {PROCESSOR_ARCHITECTURE_IA64, "IA64"},
}};

// The true version, which GetVersionExW hides from programs without a compatibility manifest.
OSVERSIONINFOW true_version() {
    OSVERSIONINFOW info{};
    // Must be set before either version call, since both read it to learn which structure they
    // were given.
    info.dwOSVersionInfoSize = sizeof info;
    using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    // ntdll.dll is loaded in every Windows process, so its handle is only looked up and there is
    // no reference to release.
    const FARPROC proc = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion");
    // The cast by way of void (*)() keeps GCC from warning about mismatched function types. A
    // status of 0 means info was filled.
    if (proc != nullptr &&
        reinterpret_cast<RtlGetVersion>(reinterpret_cast<void (*)()>(proc))(&info) == 0) {
        return info;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExW(&info);
#pragma GCC diagnostic pop
    return info;
}

std::string machine_name() {
    SYSTEM_INFO info{};
    // The native variant describes the real machine to a 32-bit program too: on x64 Windows it
    // gives AMD64, where GetSystemInfo would give x86.
    GetNativeSystemInfo(&info);
    for (const auto& [architecture, name] : kMachines) {
        if (architecture == info.wProcessorArchitecture)
            return name;
    }
    return {};
}

// Reads a text through an API that takes a buffer and its size in characters.
template <class Call>
std::string read_name(DWORD capacity, Call call) {
    std::wstring buffer(capacity, L'\0');
    DWORD length = capacity;
    if (!call(buffer.data(), &length))
        return {};
    // Reads up to the terminator and ignores length, because the APIs disagree on it: GetUserNameW
    // counts the terminator, GetComputerNameW does not.
    return to_utf8(buffer.c_str());
}

class Win32Environment final : public Environment {
public:
    std::optional<std::string> get(const std::string& name) override {
        const std::wstring wide_name = to_wide(name);
        std::wstring value;
        // Starts above the empty value's size so that the loop runs at least once.
        DWORD needed = 1;
        // The variable may grow between the two calls; the loop then simply reads it again.
        while (needed > value.size()) {
            value.resize(needed);
            // A variable that exists but is empty also returns 0. Clearing the error first keeps a
            // stale code from making it look absent.
            SetLastError(ERROR_SUCCESS);
            // When the buffer is too small the result counts the terminator; on success it does
            // not. For "abc" the first pass has room for 1 and gets 4, the second has room for 4
            // and gets 3, which ends the loop.
            needed = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                             static_cast<DWORD>(value.size()));
            if (needed == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                return std::nullopt;
        }
        // Cuts off the terminator's place, so 4 characters become the 3 of "abc".
        value.resize(needed);
        return to_utf8(value);
    }

    std::map<std::string, std::string> all() override {
        std::map<std::string, std::string> variables;
        wchar_t* block = GetEnvironmentStringsW();
        if (block == nullptr)
            return variables;
        // The block is a run of terminated strings closed by an empty one; the + 1 steps over each
        // terminator.
        for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
            const std::wstring_view text(entry);
            // Entries such as "=C:=C:\\Work" hold cmd.exe's per-drive folders, not variables.
            const std::size_t equals = text.find(L'=', 1);
            if (text.front() == L'=' || equals == std::wstring_view::npos)
                continue;
            // The map's keys are case-sensitive, unlike Windows variable names: get("path") finds
            // "Path", but a lookup in this map needs the exact spelling.
            variables[to_utf8(text.substr(0, equals))] = to_utf8(text.substr(equals + 1));
        }
        FreeEnvironmentStringsW(block);
        return variables;
    }

    OsVersion os_version() override {
        // Build 22631 gives release "11" with version "10.0.22631", while 19045 gives "10", so
        // only the build number tells the two apart.
        const OSVERSIONINFOW info = true_version();
        return {"Windows", info.dwBuildNumber >= kFirstWindows11Build ? "11" : "10",
                std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) +
                    "." + std::to_string(info.dwBuildNumber),
                machine_name()};
    }

    std::string host_name() override {
        return read_name(MAX_COMPUTERNAME_LENGTH + 1, [](wchar_t* buffer, DWORD* size) {
            return GetComputerNameW(buffer, size);
        });
    }

    std::string user_name() override {
        return read_name(UNLEN + 1,
                         [](wchar_t* buffer, DWORD* size) { return GetUserNameW(buffer, size); });
    }

    // The process token's user, as "S-1-5-21-...".
    std::string account_sid() override {
        UniqueHandle token;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out()))
            return {};
        DWORD size = 0;
        // With no buffer this call is expected to fail; it is made only for the size it reports.
        GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size);
        if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
            return {};
        // The SID that user points to lies inside buffer, which therefore has to outlive the
        // conversion below.
        const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
        wchar_t* text = nullptr;
        if (!ConvertSidToStringSidW(user->User.Sid, &text))
            return {};
        std::string sid = to_utf8(text);
        // The text was allocated by ConvertSidToStringSidW and must be freed with LocalFree, after
        // the copy is taken.
        LocalFree(text);
        return sid;
    }

    std::string temp_folder() override {
        std::string folder = read_name(MAX_PATH + 1, [](wchar_t* buffer, DWORD* size) {
            *size = GetTempPathW(*size, buffer);
            // GetTempPathW returns a length, with 0 for failure, so this turns it into the success
            // flag read_name expects.
            return *size != 0;
        });
        // "C:\\Temp\\" becomes "C:\\Temp"; a drive root keeps its backslash.
        if (folder.size() > 3 && folder.back() == '\\')
            folder.pop_back();
        return folder;
    }

    std::string home_folder() override { return get("USERPROFILE").value_or(std::string()); }

    int ansi_code_page() override { return static_cast<int>(GetACP()); }

    std::string decode_ansi(const std::string& bytes) override {
        // MultiByteToWideChar rejects a length of 0, so empty input is answered here.
        if (bytes.empty())
            return {};
        const int size = static_cast<int>(bytes.size());
        // The first call only measures. Because the size is passed explicitly and the bytes hold
        // no added terminator, length is exactly the text's UTF-16 units.
        const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(length), L'\0');
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), length);
        return to_utf8(wide);
    }
};

}  // namespace

std::unique_ptr<Environment> make_environment() {
    return std::make_unique<Win32Environment>();
}

}  // namespace pellucor::platform::win32
