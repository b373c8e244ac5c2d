#include "core/shell/admin_utils.h"

#include <algorithm>
#include <exception>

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
    std::string parameters;
    for (const std::string& arg : args) {
        if (arg == NO_ELEVATE_SWITCH)
            continue;
        if (!parameters.empty())
            parameters += ' ';
        parameters += '"' + arg + '"';
    }
    return parameters;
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

}  // namespace pellucor::core
