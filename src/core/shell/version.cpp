#include "core/shell/version.h"

namespace pellucor::core {

std::string version_label() {
    return std::string(APP_NAME) + " v" + std::string(APP_VERSION);
}

std::string version_info_dotted() {
    std::string dotted;
    for (int part : APP_VERSION_INFO) {
        if (!dotted.empty())
            dotted += '.';
        dotted += std::to_string(part);
    }
    return dotted;
}

}  // namespace pellucor::core
