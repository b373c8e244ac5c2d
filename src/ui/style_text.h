// Widget-level style sheets written as templates: each {name} slot is filled from a field of
// `TOKENS` of that name or from the extra values given.
#pragma once

#include <QString>
#include <initializer_list>
#include <utility>

namespace pellucor::ui {

using StyleSlot = std::pair<const char*, QString>;

QString styled(const char* style_template, std::initializer_list<StyleSlot> extra = {});

}  // namespace pellucor::ui
