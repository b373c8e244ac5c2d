// The theme: design tokens mapped to roles, and from them the application palette and style
// sheet that `configure_app_theme` installs once, before the password gate is shown.
#pragma once

#include <QPalette>
#include <QString>

#include "ui/design_tokens.h"

class QApplication;
class QWidget;

namespace pellucor::ui {

struct Theme {
    const char* page_bg = TOKENS.bg;
    const char* nav_bg = TOKENS.surface_1;
    const char* card_bg = TOKENS.surface_1;
    const char* card_border = TOKENS.border;
    const char* metric_card_border = TOKENS.border;
    const char* chart_bg = TOKENS.bg;
    const char* chart_grid = TOKENS.text_2;
    double chart_grid_alpha = 0.12;
    const char* divider = TOKENS.border;
    const char* neon = TOKENS.accent;
    const char* neon_bright = TOKENS.accent_2;
    const char* neon_deep = TOKENS.accent_3;
    const char* neon_glow = TOKENS.accent_glow;
    const char* title = TOKENS.text;
    const char* primary = TOKENS.accent;
    const char* primary_hover = TOKENS.accent_2;
    const char* danger = TOKENS.danger;
    const char* body = TOKENS.text;
    const char* muted = TOKENS.text_3;
    const char* cpu = "#40B8FF";
    const char* ram = TOKENS.accent;
    const char* upload = TOKENS.ok;
    const char* download = TOKENS.warn;
    const char* success = TOKENS.ok;
    const char* warning = TOKENS.warn;
    const char* accent_alt = "#40B8FF";
    const char* btn_secondary_bg = TOKENS.surface_2;
    const char* btn_secondary_hover = "#1b2030";
    const char* nav_selected_bg = "rgba(168, 85, 247, 0.14)";
    const char* input_bg = TOKENS.surface_2;
    const char* input_border = TOKENS.border;
    const char* font_title = TOKENS.font_ui;
    const char* font_body = TOKENS.font_ui;
    const char* font_mono = "Consolas";
    int radius_lg = TOKENS.r_lg;
    int radius_md = TOKENS.r_md;
    int radius_sm = TOKENS.r_sm;
    int radius_btn = TOKENS.r_btn;
};

inline constexpr Theme THEME{};

// Resource paths of the check-box tick and the combo-box arrow.
inline constexpr const char* TICK_IMAGE = ":/pellucor/images/tick.svg";
inline constexpr const char* ARROW_IMAGE = ":/pellucor/images/arrow.svg";

QString stylesheet(const Theme& theme = THEME);

// Gives a widget one of the shared looks of the application's style sheet (`look` property); a
// widget already polished is polished again when its look changes.
void set_look(QWidget* widget, const char* look);
// Applies the style sheet again after a property its selectors read has changed.
void repolish(QWidget* widget);
QPalette app_palette(const Theme& theme = THEME);

// Installs the look on the application: Fusion style when available, the interface font, the
// palette and the style sheet, in that order. The Windows light or dark mode is ignored.
void configure_app_theme(QApplication& app);

}  // namespace pellucor::ui
