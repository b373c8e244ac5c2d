#include "core/shell/admin_utils.h"

#include <algorithm>
#include <exception>
#include <iterator>

#include "core/text.h"
#include "platform/commands.h"

namespace pellucor::core {

namespace {

bool has_no_elevate_switch(const std::vector<std::string>& args) {
    return std::find(args.begin(), args.end(), NO_ELEVATE_SWITCH) != args.end();
}

}  // namespace

bool is_admin(platform::Platform& platform) {
    try {
        return platform.shell().is_admin();
    } catch (const std::exception&) {
        return false;
    }
}

std::string elevation_parameters(const std::vector<std::string>& args) {
    std::vector<std::string> kept;
    std::copy_if(args.begin(), args.end(), std::back_inserter(kept),
                 [](const std::string& arg) { return arg != NO_ELEVATE_SWITCH; });
    return platform::join_command_line(kept);
}

bool request_admin_restart(platform::Platform& platform, const std::vector<std::string>& args) {
    if (is_admin(platform))
        return false;
    if (has_no_elevate_switch(args))
        return false;
    try {
        return platform.shell().request_elevated_restart(elevation_parameters(args));
    } catch (const std::exception&) {
        return false;
    }
}

bool failed_for_lack_of_rights(std::string_view message) {
    static constexpr std::string_view kPhrases[] = {
        "权限不足",     "需要管理员", "以管理员身份运行",
        "以管理员运行", "拒绝访问",   "access is denied",
    };
    return std::any_of(std::begin(kPhrases), std::end(kPhrases), [&](std::string_view phrase) {
        return text::contains_ignoring_case(message, phrase);
    });
}

}  // namespace pellucor::core
