#include "core/tweaks/ux_optimize.h"

#include "core/tweaks/optimize.h"

namespace pellucor {

namespace {

const std::string kExplorerAdvanced =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";

const RegistryTweak kExplorerAndMenus{
    {
        {"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Serialize",
         "StartupDelayInMSec",
         std::int64_t{0},
         {}},
        {"HKCU\\Control Panel\\Desktop", "MenuShowDelay", std::string("0"), {}},
    },
    "已加快资源管理器启动与菜单展开（StartupDelay / MenuShowDelay）。",
    "资源管理器与菜单加速失败: ",
};

const RegistryTweak kVisualEffects{
    {
        {kExplorerAdvanced, "TaskbarAnimations", std::int64_t{0}, {}},
        {kExplorerAdvanced, "ListviewShadow", std::int64_t{0}, {}},
        {"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
         "EnableTransparency",
         std::int64_t{0},
         {}},
        {"HKCU\\Software\\Microsoft\\Windows\\DWM", "EnableAeroPeek", std::int64_t{0}, {}},
    },
    "已关闭任务栏动画、列表阴影、透明与 Aero Peek。",
    "关闭视觉效果失败: ",
};

const RegistryTweak kStartMenuWebSearch{
    {{"HKCU\\Software\\Policies\\Microsoft\\Windows\\Explorer",
      "DisableSearchBoxSuggestions",
      std::int64_t{1},
      {}}},
    "已禁用开始菜单搜索框的网络建议。",
    "禁用开始菜单 Web 搜索失败: ",
};

}  // namespace

ActionResult speed_up_explorer_and_menus(platform::Platform& platform) {
    return _apply_registry_tweak(platform, kExplorerAndMenus);
}

ActionResult disable_visual_effects(platform::Platform& platform) {
    return _apply_registry_tweak(platform, kVisualEffects);
}

ActionResult disable_start_menu_web_search(platform::Platform& platform) {
    return _apply_registry_tweak(platform, kStartMenuWebSearch);
}

}  // namespace pellucor
