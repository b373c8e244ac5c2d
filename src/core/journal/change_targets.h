// What the change journal knows how to read, write back and recognise: the state of each kind
// of target (target_state.h), the table of command shapes that says which console command
// changes which of them (command_shapes.h), and what the real tools answer in the preview
// (tool_answers.h).
#pragma once

#include "core/journal/command_shapes.h"
#include "core/journal/target_state.h"
#include "core/journal/tool_answers.h"
