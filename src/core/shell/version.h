// The product's name, version and publisher: the one source for window titles, the about page,
// the per-user data folder and the executable's version record.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/shell/version_record.h"

namespace pellucor::core {

inline constexpr std::string_view APP_NAME = PELLUCOR_APP_NAME;
inline constexpr std::string_view APP_VERSION = PELLUCOR_APP_VERSION;
inline constexpr std::array<int, 4> APP_VERSION_INFO{
    PELLUCOR_VERSION_MAJOR, PELLUCOR_VERSION_MINOR, PELLUCOR_VERSION_PATCH, PELLUCOR_VERSION_BUILD};
inline constexpr std::string_view PUBLISHER = PELLUCOR_PUBLISHER;
// Name of the per-user data folder under %LOCALAPPDATA%.
inline constexpr std::string_view APP_DATA_DIR = APP_NAME;
// The product's home page when the installation settings name no other (`HOMEPAGE`).
inline constexpr std::string_view DEFAULT_HOMEPAGE = "https://pellucor.app/";

// "Pellucor v3.0.2"
std::string version_label();
// "3.0.2.0"
std::string version_info_dotted();

}  // namespace pellucor::core
