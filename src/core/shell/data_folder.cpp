#include "core/shell/data_folder.h"

#include "core/shell/version.h"

namespace pellucor::core {

platform::Result<std::string> data_folder(platform::Platform& platform) {
    const auto local = platform.environment().get("LOCALAPPDATA");
    if (!local || local->empty())
        return platform::SysError{platform::win_error::path_not_found, "LOCALAPPDATA 未设置"};
    std::string folder = *local;
    if (!folder.ends_with('\\'))
        folder += '\\';
    return folder + std::string(APP_DATA_DIR);
}

platform::Result<std::string> ensure_data_folder(platform::Platform& platform) {
    auto folder = data_folder(platform);
    if (!folder)
        return folder;
    if (auto made = platform.files().create_folders(*folder); !made)
        return made.error();
    return folder;
}

platform::Result<std::string> data_path(platform::Platform& platform, const std::string& name) {
    auto folder = data_folder(platform);
    if (!folder)
        return folder;
    return *folder + "\\" + name;
}

}  // namespace pellucor::core
