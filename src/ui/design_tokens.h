// The design tokens of Pellucor's one dark look: colours (in style-sheet notation), corner
// radii, sizes, spacing and font families. Every page reads them through `TOKENS`.
#pragma once

namespace pellucor::ui {

struct DesignTokens {
    const char* bg = "#0b0d12";
    const char* surface_1 = "#11141c";
    const char* surface_2 = "#161a23";
    const char* border = "#252a36";
    const char* text = "#f5f7fa";
    const char* text_2 = "#9ca3af";
    const char* text_3 = "#6b7280";
    const char* accent = "#a855f7";
    const char* accent_2 = "#c084fc";
    const char* accent_3 = "#7e22ce";
    const char* accent_soft = "rgba(168, 85, 247, 0.14)";
    const char* accent_glow = "rgba(168, 85, 247, 0.28)";
    const char* ok = "#22c55e";
    const char* warn = "#f59e0b";
    const char* danger = "#ef4444";
    const char* ok_soft = "rgba(34, 197, 94, 0.14)";
    const char* warn_soft = "rgba(245, 158, 11, 0.14)";
    const char* danger_soft = "rgba(239, 68, 68, 0.14)";
    int r_lg = 20;
    int r_md = 16;
    int r_sm = 12;
    int r_btn = 11;
    int sidebar_w = 232;
    int header_h = 56;
    int gap = 16;
    int pad = 20;
    const char* font_ui = "Microsoft YaHei UI";
    const char* font_num = "Microsoft YaHei UI";
};

inline constexpr DesignTokens TOKENS{};

}  // namespace pellucor::ui
