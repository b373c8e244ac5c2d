// What the real tools answer a tracked command, so the preview can stand in for them: the
// refusals (a standard user, a protected service, a target the machine lacks, nothing to
// change) and the normal success texts, per tool.
#pragma once

#include <optional>

#include "core/journal/command_shapes.h"

namespace pellucor::journal {

// The sets of answers, one per tracked command shape.
enum class AnswerSet {
    sc_config,
    sc_stop,
    sc_start,
    schtasks_change,
    schtasks_create,
    schtasks_delete,
    bcdedit_set,
    bcdedit_delete,
    powercfg_scheme,
    powercfg_setting,
    powercfg_hibernate,
    dism_disable,
    dism_enable,
    feature_script,
};

const ToolAnswers* answers_of(AnswerSet set);

// What the real tool answers a tracked command, for the preview to stand in for it: refused
// when the caller may not make the change (`allowed` false: a standard user where the tool needs
// an administrator, or a protected service), refused when the target is absent (a service or
// feature the machine does not have, a value to delete that is not set), refused when the
// target already is in the state asked for and the tool says so (stopping a stopped service),
// and its normal success text otherwise. `before` is the target's state (null: absent;
// nullopt: it could not be read). Each tool checks these in its own order.
struct ToolAnswer {
    platform::CommandOutput output;
    bool changes = false;  // false: the tool refused or found nothing to change
};
ToolAnswer tool_answer(const CommandPlan& plan, const std::optional<json>& before, bool allowed);
// True when the tracked command works only for an administrator.
bool needs_admin(const CommandPlan& plan);

// Reads whether the machine lets an administrator change the service at all (its security
// descriptor, `sc sdshow`): protected services refuse even an administrator. True when it
// cannot be read: the tool will say so itself.
bool service_changeable(platform::Platform& platform, const std::string& service);

}  // namespace pellucor::journal
