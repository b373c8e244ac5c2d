// App packages: removing them and keeping Windows from installing them again.
#pragma once

#include <string_view>

namespace pellucor::platform::scripts {

// What the removal scripts print: NONE when no such package is installed, else one line per
// package, "REMOVED {name}" or "FAILED {name}: {Remove-AppxPackage's error text}".
inline constexpr std::string_view kPackageNone = "NONE";
inline constexpr std::string_view kPackageRemoved = "REMOVED ";
inline constexpr std::string_view kPackageFailed = "FAILED ";

// Removes the widgets package of the current user.
inline constexpr std::string_view kRemoveWebExperience =
    "$pkgs = @(Get-AppxPackage *WebExperience* -ErrorAction SilentlyContinue); if ($pkgs.Count "
    "-eq 0) { 'NONE'; exit 0 }; foreach ($p in $pkgs) { try { $p | Remove-AppxPackage "
    "-ErrorAction Stop; 'REMOVED ' + $p.Name } catch { 'FAILED ' + $p.Name + ': ' + "
    "($_.Exception.Message -replace '\\s+', ' ') } }";

// Marks a package family deprovisioned; the hole takes the family name.
inline constexpr std::string_view kDeprovisionPackage =
    "New-Item -Path "
    "'HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Appx\\AppxAllUserStore\\"
    "Deprovisioned\\%%' -Force | Out-Null";

// Removes packages for every user; the hole takes a quoted list of names ('A','B'), and each
// line names the package by the name asked for.
inline constexpr std::string_view kRemovePackagesForAllUsers =
    "$names = @(%%); $found = 0; foreach ($n in $names) { foreach ($p in @(Get-AppxPackage "
    "-Name $n -AllUsers -ErrorAction SilentlyContinue)) { $found++; try { $p | "
    "Remove-AppxPackage -AllUsers -ErrorAction Stop; 'REMOVED ' + $n } catch { 'FAILED ' + $n "
    "+ ': ' + ($_.Exception.Message -replace '\\s+', ' ') } } }; if ($found -eq 0) { 'NONE' }";

}  // namespace pellucor::platform::scripts
