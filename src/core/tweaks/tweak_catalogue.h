// Every tweak of the catalogues by its function name, for pellucor-cli's `tweak NAME`.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/action_result.h"
#include "core/tweaks/privacy_optimize.h"
#include "core/tweaks/shell_refresh.h"
#include "platform/platform.h"

namespace pellucor {

// What a tweak needs beside the machine.
struct TweakContext {
    platform::Platform& platform;
    ExplorerRestarter& restarter;
    HostsBlockSettings hosts_block;
};

// A tweak's result; the start-up count and the two advice texts are plain values.
using TweakOutcome = std::variant<ActionResult, int, std::string>;

struct TweakOperation {
    std::string_view name;
    TweakOutcome (*run)(TweakContext&);
};

std::span<const TweakOperation> tweak_operations();

// The operation of that function name, or nullptr.
const TweakOperation* find_tweak(std::string_view name);

}  // namespace pellucor
