// The two questions before a run with high-risk options: a warning listing them (Yes/No, No
// by default), then the confirmation word typed by hand.
#pragma once

#include <QWidget>

#include "core/tweaks/risk_guard.h"

namespace pellucor::ui {

// True to go on: no high-risk option is set, or the user said Yes and typed the word.
bool confirm_high_risk(QWidget* parent, const OptionMap& options);

// The warning's text for these options.
QString high_risk_warning_text(const std::vector<HighRiskOption>& selected);

}  // namespace pellucor::ui
