/*
 * Writes as JSON the one field that a registry value's kind fills, and on request wraps it with
 * the kind's name, which is the entry shape read_reg_value in the sandbox's profile loader takes
 * back.
 */
#include "platform/reg_value_json.h"

#include "platform/hex.h"

namespace pellucor::platform {

nlohmann::ordered_json reg_data_json(const RegValue& value) {
    switch (value.type) {
        case RegType::sz:
        case RegType::expand_sz:
            return value.text;
        case RegType::dword:
        case RegType::qword:
            return value.number;
        case RegType::multi_sz:
            return value.strings;
        case RegType::binary:
        case RegType::none:
            break;
    }
    return hex_encode(value.bytes);
}

nlohmann::ordered_json reg_value_json(const RegValue& value) {
    return {{"type", reg_type_name(value.type)}, {"data", reg_data_json(value)}};
}

}  // namespace pellucor::platform
