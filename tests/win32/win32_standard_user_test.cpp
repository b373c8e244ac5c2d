// The standard-user case on the real backend: a process without administrator rights must be
// refused machine-wide registry writes, and the refusal must arrive as an error value
// (ERROR_ACCESS_DENIED), which is what the engine's catalogue turns into a failed step.
//
// Wine cannot run a process without administrator rights: every process's token holds the
// Administrators group, IsUserAnAdmin() stays true, and although CreateRestrictedToken can mark
// that group deny-only, Wine's registry does not check key security, so a thread impersonating
// the restricted token (or a child started with it) still writes under HKLM. The test finds
// that out on the machine it runs on and skips, saying so, where rights cannot be dropped; on
// Windows it runs.
#include <windows.h>

#include <string>

#include "contract_test.h"

namespace pellucor::contract {
namespace {

constexpr const wchar_t* kProbeKey = L"SOFTWARE\\PellucorStandardUserProbe";

// A copy of this process's token with the Administrators group deny-only and every privilege
// but SeChangeNotify removed: the token Windows gives a standard user's process.
HANDLE standard_user_token() {
    HANDLE process = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &process))
        return nullptr;
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sid_size = sizeof sid;
    HANDLE impersonation = nullptr;
    if (CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &sid_size)) {
        SID_AND_ATTRIBUTES admins{sid, 0};
        HANDLE restricted = nullptr;
        if (CreateRestrictedToken(process, DISABLE_MAX_PRIVILEGE, 1, &admins, 0, nullptr, 0,
                                  nullptr, &restricted)) {
            DuplicateToken(restricted, SecurityImpersonation, &impersonation);
            CloseHandle(restricted);
        }
    }
    CloseHandle(process);
    return impersonation;
}

// Runs the test body as the standard user and reverts even when the body fails.
class AsStandardUser {
public:
    explicit AsStandardUser(HANDLE token) : active_(SetThreadToken(nullptr, token) != FALSE) {}
    ~AsStandardUser() {
        if (active_)
            RevertToSelf();
    }
    bool active() const { return active_; }

private:
    bool active_;
};

// True when this thread, as it is now, may create a key under HKLM\SOFTWARE.
bool may_write_machine_wide() {
    HKEY key = nullptr;
    const LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProbeKey, 0, nullptr, 0, KEY_SET_VALUE,
                                    nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

using Win32StandardUser = ContractTest;

TEST_F(Win32StandardUser, machine_wide_writes_are_refused_as_an_error_value) {
    HANDLE token = standard_user_token();
    ASSERT_NE(token, nullptr) << "no restricted token: " << GetLastError();
    bool dropped = false;
    {
        AsStandardUser user(token);
        ASSERT_TRUE(user.active()) << "SetThreadToken failed: " << GetLastError();
        dropped = !may_write_machine_wide();
        if (dropped) {
            auto key = registry().create_key(platform::Hive::local_machine,
                                             "SOFTWARE\\PellucorStandardUserProbe",
                                             platform::RegAccess::all);
            EXPECT_EQ(error_code(key), ERROR_ACCESS_DENIED);
        }
    }
    CloseHandle(token);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kProbeKey);
    if (!dropped) {
        GTEST_SKIP() << "this system cannot run a process without administrator rights (Wine "
                        "keeps the Administrators group's rights and does not check registry "
                        "security): the standard-user case runs only on Windows and in the "
                        "sandbox's property test";
    }
}

}  // namespace
}  // namespace pellucor::contract
