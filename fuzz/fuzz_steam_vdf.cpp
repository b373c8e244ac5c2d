// Steam's libraryfolders.vdf, read by the junk cleanup to find the shader and web caches of
// every Steam library.
#include "core/cleanup/cleanup.h"
#include "fuzz/fuzz_support.h"

using namespace pellucor;

namespace {

constexpr const char* kSteam = "C:\\Steam";
constexpr const char* kVdf = "C:\\Steam\\steamapps\\libraryfolders.vdf";

std::unique_ptr<sandbox::SandboxPlatform> steam_machine() {
    auto made = fuzz::small_machine();
    auto key = made->registry().create_key(platform::Hive::current_user, "Software\\Valve\\Steam",
                                           platform::RegAccess::all);
    if (!key || !(*key)->set_value("SteamPath", platform::RegValue::sz(kSteam)) ||
        !made->files().create_folders("C:\\Steam\\steamapps"))
        __builtin_trap();
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::unique_ptr<sandbox::SandboxPlatform> pc;
    if (fuzz::time_for_a_new_machine())
        pc = steam_machine();
    platform::Platform& machine = *pc;
    if (!machine.files().write_file(kVdf, fuzz::as_text(data, size)))
        __builtin_trap();
    // The two categories that look into Steam's libraries.
    for (const char* key : {"shader_cache", "steam_html"})
        (void)core::category_locations(machine, key);
    return 0;
}
