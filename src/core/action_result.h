// The pair every tweak, command wrapper and apply operation returns.
#pragma once

#include <string>

namespace pellucor {

struct ActionResult {
    bool ok = false;
    std::string message;

    bool operator==(const ActionResult&) const = default;
};

}  // namespace pellucor
