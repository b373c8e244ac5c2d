// The one font factory of the interface. Microsoft YaHei UI on Windows; where it is missing
// (Linux), Noto Sans CJK SC stands in so Chinese text always renders with real glyphs.
#pragma once

#include <QFont>
#include <QStringList>

namespace pellucor::ui {

// Rounds to the nearest whole point, halves to the even neighbour, never below 8.
int ui_point_size(double point_size);

// The family list a font asks for, in order of preference.
QStringList ui_font_families(bool mono);

QFont ui_font(double point_size = 10, bool bold = false, bool mono = false);

// Makes Qt substitute the CJK fallback font for the Windows families wherever they are missing,
// so fonts named by style sheets find Chinese glyphs too.
void install_font_substitutions();

}  // namespace pellucor::ui
