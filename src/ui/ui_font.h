// The one font factory of the interface. Microsoft YaHei UI on Windows; where it is missing
// (Linux), Noto Sans CJK SC stands in so Chinese text always renders with real glyphs: first the
// program's own cut of it (the interface font, see install_interface_fonts), then the whole font
// for any character the cut lacks.
#pragma once

#include <QFont>
#include <QStringList>

namespace pellucor::ui {

// Rounds to the nearest whole point, halves to the even neighbour, never below 8.
int ui_point_size(double point_size);

// The family list a font asks for, in order of preference.
QStringList ui_font_families(bool mono);

QFont ui_font(double point_size = 10, bool bold = false, bool mono = false);

// The family of the interface font: Noto Sans CJK SC cut to the characters of the program's own
// texts (assets/make_interface_font.py), so drawing them keeps only that small file resident.
inline constexpr const char* INTERFACE_FAMILY = "Pellucor Noto Sans SC";

// The Chinese fallback families in order: the interface font, then the whole Noto Sans CJK SC.
QStringList cjk_fallback_families();

// Families as a style sheet's font-family names them: "A", "B".
QString css_family_list(const QStringList& families);

// Installs the interface font files (*.otf) of FOLDER as application fonts; returns how many Qt
// took. A folder without them (Windows, where Microsoft YaHei is used) installs none.
int install_interface_fonts(const QString& folder);

// Makes Qt substitute the CJK fallback font for the Windows families wherever they are missing,
// so fonts named by style sheets find Chinese glyphs too.
void install_font_substitutions();

}  // namespace pellucor::ui
