// A registry value as the sandbox's state files, its journal and pellucor-cli write it:
// {"type": "REG_DWORD", "data": 1}, texts as text, numbers as numbers, lists as lists and
// binary data as lowercase hexadecimal.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/registry.h"

namespace pellucor::platform {

nlohmann::ordered_json reg_data_json(const RegValue& value);
nlohmann::ordered_json reg_value_json(const RegValue& value);

}  // namespace pellucor::platform
