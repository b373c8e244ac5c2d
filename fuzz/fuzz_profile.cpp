// Sandbox profiles and state files: any text is either refused with a ProfileError or read
// into a machine whose saved form reads back the same.
#include "fuzz/fuzz_support.h"
#include "platform/sandbox/profile.h"

using namespace pellucor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::as_text(data, size);
    for (const bool state_file : {false, true}) {
        try {
            const auto doc = sandbox::parse_profile_text(text, "fuzz.json");
            const sandbox::Profile profile =
                sandbox::profile_from_json(doc, "fuzz.json", state_file);
            const auto saved = sandbox::machine_to_json(profile.machine, profile.journal);
            const sandbox::Profile again = sandbox::profile_from_json(saved, "state.json", true);
            if (sandbox::machine_to_json(again.machine, again.journal) != saved)
                __builtin_trap();  // a saved machine must read back unchanged
        } catch (const sandbox::ProfileError&) {
        }
    }
    return 0;
}
