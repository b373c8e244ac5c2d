// One-click entries to Windows tools and settings pages: the catalogue, grouped in sections,
// and the launcher that opens an entry the way Windows opens that kind of command.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/action_result.h"
#include "platform/platform.h"

namespace pellucor {

struct SystemShortcut {
    std::string id;
    std::string label;
    std::string description;
    // The program, document or address first, then its arguments.
    std::vector<std::string> command;
    std::string section = "系统";
};

// Every shortcut, in the order the page shows them.
const std::vector<SystemShortcut>& SYSTEM_SHORTCUTS();
const std::map<std::string, const SystemShortcut*, std::less<>>& SHORTCUTS_BY_ID();

inline constexpr std::array<std::string_view, 5> SECTION_ORDER = {"系统", "硬件", "网络", "维护",
                                                                  "安全"};

// Opens the catalogue entry `shortcut_id`; an id outside the catalogue starts nothing.
ActionResult open_system_shortcut(platform::Platform& platform, const std::string& shortcut_id);

// Opens one shortcut: an address through the shell, a console (.msc) or control panel (.cpl)
// file through cmd's start, a program directly in %SystemRoot%. A program Windows cannot find
// is tried once more through cmd's start.
ActionResult open_shortcut(platform::Platform& platform, const SystemShortcut& shortcut);

// Starts a Windows program directly with its own window (no working folder of its own);
// (true, "已打开：{program}") or (false, "无法打开 {program}：{error}").
ActionResult start_windows_program(platform::Platform& platform,
                                   const std::vector<std::string>& argv);

}  // namespace pellucor
