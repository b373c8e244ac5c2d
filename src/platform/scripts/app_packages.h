// App packages: removing them and keeping Windows from installing them again.
#pragma once

#include <string_view>

namespace pellucor::platform::scripts {

// Removes the widgets package; prints NONE when there is none, OK otherwise.
inline constexpr std::string_view kRemoveWebExperience =
    "$pkgs = Get-AppxPackage *WebExperience* -ErrorAction SilentlyContinue; if (-not $pkgs) { "
    "'NONE'; exit 0 }; $pkgs | Remove-AppxPackage -ErrorAction SilentlyContinue; 'OK'";

// Marks a package family deprovisioned; the hole takes the family name.
inline constexpr std::string_view kDeprovisionPackage =
    "New-Item -Path "
    "'HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Appx\\AppxAllUserStore\\"
    "Deprovisioned\\%%' -Force | Out-Null";

// Removes packages for every user; the hole takes a quoted list ('A','B'). Prints the names
// removed, joined by commas, or NONE.
inline constexpr std::string_view kRemovePackagesForAllUsers =
    "$names = @(%%); $removed = @(); foreach ($n in $names) {   $pkgs = Get-AppxPackage -Name "
    "$n -AllUsers -ErrorAction SilentlyContinue;   if ($pkgs) {     $pkgs | Remove-AppxPackage "
    "-AllUsers -ErrorAction SilentlyContinue;     $removed += $n   } }; if ($removed.Count -eq "
    "0) { 'NONE' } else { ($removed -join ',') }";

}  // namespace pellucor::platform::scripts
