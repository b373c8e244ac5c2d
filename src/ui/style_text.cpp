#include "ui/style_text.h"

#include <array>

#include "ui/design_tokens.h"

namespace pellucor::ui {

namespace {

StyleSlot token(const char* name, const char* value) {
    return {name, QString::fromUtf8(value)};
}
StyleSlot token(const char* name, int value) {
    return {name, QString::number(value)};
}

const std::array<StyleSlot, 23>& all_token_slots() {
    static const std::array<StyleSlot, 23> table{
        token("bg", TOKENS.bg),
        token("surface_1", TOKENS.surface_1),
        token("surface_2", TOKENS.surface_2),
        token("border", TOKENS.border),
        token("text", TOKENS.text),
        token("text_2", TOKENS.text_2),
        token("text_3", TOKENS.text_3),
        token("accent", TOKENS.accent),
        token("accent_2", TOKENS.accent_2),
        token("accent_3", TOKENS.accent_3),
        token("accent_soft", TOKENS.accent_soft),
        token("accent_glow", TOKENS.accent_glow),
        token("ok", TOKENS.ok),
        token("warn", TOKENS.warn),
        token("danger", TOKENS.danger),
        token("ok_soft", TOKENS.ok_soft),
        token("warn_soft", TOKENS.warn_soft),
        token("danger_soft", TOKENS.danger_soft),
        token("r_lg", TOKENS.r_lg),
        token("r_md", TOKENS.r_md),
        token("r_sm", TOKENS.r_sm),
        token("r_btn", TOKENS.r_btn),
        token("font_num", TOKENS.font_num),
    };
    return table;
}

void fill(QString& text, const StyleSlot& slot) {
    text.replace(QStringLiteral("{%1}").arg(QLatin1String(slot.first)), slot.second);
}

}  // namespace

QString styled(const char* style_template, std::initializer_list<StyleSlot> extra) {
    QString text = QString::fromUtf8(style_template);
    for (const StyleSlot& slot : extra)
        fill(text, slot);
    for (const StyleSlot& slot : all_token_slots())
        fill(text, slot);
    return text;
}

}  // namespace pellucor::ui
