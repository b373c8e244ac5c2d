// User-experience tweaks of the current user: faster Explorer start-up and menus, fewer visual
// effects, no web suggestions in the Start menu search.
#pragma once

#include "core/action_result.h"
#include "platform/platform.h"

namespace pellucor {

ActionResult speed_up_explorer_and_menus(platform::Platform& platform);
ActionResult disable_visual_effects(platform::Platform& platform);
ActionResult disable_start_menu_web_search(platform::Platform& platform);

}  // namespace pellucor
