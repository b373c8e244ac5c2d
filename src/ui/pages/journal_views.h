// What the pages show of the change journal: the planned changes of a preview in a dialog, and
// the lines of an undo in the pages' result views.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>
#include <utility>
#include <vector>

#include "core/journal/change_journal.h"
#include "core/journal/preview_platform.h"

namespace pellucor::ui {

// The plan as HTML: one line per change (target: current → new) and the commands that would run.
QString plan_html(const journal::Plan& plan);

// A dialog titled "预览：将要进行的变更" with the plan; shown without blocking, deleted on close.
QDialog* show_plan_dialog(QWidget* parent, const journal::Plan& plan);

// An undo's lines as (ok, text) for a result view: restored and already-as-before count as
// success; changed-since, irreversible and failed lines say why.
std::vector<std::pair<bool, QString>> undo_lines(const journal::UndoReport& report);

}  // namespace pellucor::ui
