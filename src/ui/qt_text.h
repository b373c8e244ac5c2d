// Engine text (UTF-8 std::string, JSON) as Qt text.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <string_view>

namespace pellucor::ui {

inline QString from_view(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The string member `key` of a JSON object; empty when it is missing or not a string.
inline QString string_member(const nlohmann::ordered_json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                 : QString();
}

}  // namespace pellucor::ui
