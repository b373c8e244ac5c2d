#include "core/tweaks/registry_query.h"

#include "core/tweaks/optimize.h"

namespace pellucor {

platform::Result<std::vector<platform::NamedRegValue>> read_registry_values(
    platform::Platform& platform, const std::string& path) {
    const auto [hive, subkey] = _split_reg_path(path);
    auto key = platform.registry().open_key(hive, subkey, platform::RegAccess::read);
    if (!key)
        return key.error();
    std::vector<platform::NamedRegValue> values;
    for (std::uint32_t index = 0;; ++index) {
        auto value = (*key)->enum_value(index);
        if (value) {
            values.push_back(std::move(*value));
        } else if (value.error().code == platform::win_error::no_more_items) {
            return values;
        } else {
            return value.error();
        }
    }
}

platform::Result<platform::RegValue> read_registry_value(platform::Platform& platform,
                                                         const std::string& path,
                                                         const std::string& name) {
    const auto [hive, subkey] = _split_reg_path(path);
    auto key = platform.registry().open_key(hive, subkey, platform::RegAccess::read);
    if (!key)
        return key.error();
    return (*key)->query_value(name);
}

}  // namespace pellucor
