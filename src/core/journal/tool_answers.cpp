#include "core/journal/tool_answers.h"

#include <array>

namespace pellucor::journal {

using platform::Platform;

// ---- what the tools answer -----------------------------------------------------------------

// One answer of a tool; "%%" in a text stands for the command's target.
struct Answer {
    int code = 0;
    std::string_view out;
    std::string_view err;
};

struct ToolAnswers {
    bool admin_only;
    bool refuses_first;  // refuses a standard user before it looks the target up
    bool needs_target;   // refuses an absent target (otherwise only the removal of one)
    Answer denied;
    Answer missing;
    Answer unchanged;  // code 0: the tool does the same as for a change
    Answer done;
};

namespace {

constexpr int kElevation = 740;

constexpr Answer kScMissing{platform::win_error::service_does_not_exist,
                            "[SC] OpenService FAILED 1060:\n\nThe specified service does not "
                            "exist as an installed service.\n\n",
                            {}};
constexpr Answer kScDenied{
    platform::win_error::access_denied, "[SC] OpenService FAILED 5:\n\nAccess is denied.\n\n", {}};
constexpr Answer kScNone{};

constexpr ToolAnswers kScConfig{true,
                                false,
                                true,
                                kScDenied,
                                kScMissing,
                                kScNone,
                                {0, "[SC] ChangeServiceConfig SUCCESS\n", {}}};
constexpr ToolAnswers kScStop{
    true,
    false,
    true,
    kScDenied,
    kScMissing,
    {platform::win_error::service_not_active,
     "[SC] ControlService FAILED 1062:\n\nThe service has not been started.\n\n",
     {}},
    {0,
     "\nSERVICE_NAME: %%\n        TYPE               : 10  WIN32_OWN_PROCESS\n"
     "        STATE              : 3  STOP_PENDING\n"
     "                                (STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)\n"
     "        WIN32_EXIT_CODE    : 0  (0x0)\n        SERVICE_EXIT_CODE  : 0  (0x0)\n"
     "        CHECKPOINT         : 0x0\n        WAIT_HINT          : 0x0\n",
     {}}};
constexpr ToolAnswers kScStart{
    true,
    false,
    true,
    kScDenied,
    kScMissing,
    {1056,
     "[SC] StartService FAILED 1056:\n\nAn instance of the service is already running.\n\n",
     {}},
    {0,
     "\nSERVICE_NAME: %%\n        TYPE               : 10  WIN32_OWN_PROCESS\n"
     "        STATE              : 2  START_PENDING\n"
     "                                (NOT_STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN)\n"
     "        WIN32_EXIT_CODE    : 0  (0x0)\n        SERVICE_EXIT_CODE  : 0  (0x0)\n"
     "        CHECKPOINT         : 0x0\n        WAIT_HINT          : 0x7d0\n",
     {}}};
constexpr ToolAnswers kSchtasksChange{
    true,
    false,
    true,
    {1, {}, "ERROR: Access is denied.\n"},
    {1, {}, "ERROR: The system cannot find the file specified.\n"},
    {},
    {0, "SUCCESS: The parameters of scheduled task \"%%\" have been changed.\n", {}}};
constexpr ToolAnswers kSchtasksCreate{
    true,
    true,
    false,
    {1, {}, "ERROR: Access is denied.\n"},
    {},
    {},
    {0, "SUCCESS: The scheduled task \"%%\" has successfully been created.\n", {}}};
constexpr ToolAnswers kSchtasksDelete{
    true,
    false,
    true,
    {1, {}, "ERROR: Access is denied.\n"},
    {1, {}, "ERROR: The system cannot find the file specified.\n"},
    {},
    {0, "SUCCESS: The scheduled task \"%%\" was successfully deleted.\n", {}}};
constexpr Answer kBcdDenied{
    1, {}, "The boot configuration data store could not be opened.\nAccess is denied.\n"};
constexpr Answer kBcdDone{0, "The operation completed successfully.\n", {}};
constexpr ToolAnswers kBcdSet{true, true, false, kBcdDenied, {}, {}, kBcdDone};
constexpr ToolAnswers kBcdDelete{
    true,
    true,
    false,
    kBcdDenied,
    {1,
     {},
     "An error occurred while attempting to delete the specified data element.\nElement not "
     "found.\n"},
    {},
    kBcdDone};
constexpr ToolAnswers kPowercfgScheme{false, false, false, {}, {}, {}, {0, {}, {}}};
constexpr ToolAnswers kPowercfgSetting{
    false,
    false,
    true,
    {},
    {1, "The power scheme, subgroup or setting specified does not exist.\n", {}},
    {},
    {0, {}, {}}};
constexpr ToolAnswers kPowercfgHibernate{
    true,
    true,
    false,
    {1,
     "An unexpected error condition has occurred.  Unable to perform operation.  You may not "
     "have permission to perform this operation.\n",
     {}},
    {},
    {},
    {0, {}, {}}};
constexpr Answer kDismDenied{kElevation,
                             "\nDeployment Image Servicing and Management tool\n\nError: 740\n\n"
                             "Elevated permissions are required to run DISM.\nUse an elevated "
                             "command prompt to complete these tasks.\n",
                             {}};
constexpr Answer kDismMissing{kUnknownFeature,
                              "\nDeployment Image Servicing and Management tool\n\n"
                              "Error: 0x800f080c\n\nFeature name %% is unknown.\nA Windows "
                              "feature name was not recognized.\nUse the /Get-Features option "
                              "to find the name of the feature in the image and try the "
                              "command again.\n",
                              {}};
constexpr ToolAnswers kDismDisable{
    true,
    true,
    true,
    kDismDenied,
    kDismMissing,
    {},
    {0,
     "\nDeployment Image Servicing and Management tool\n\nDisabling feature(s)\n"
     "[==========================100.0%==========================]\n"
     "The operation completed successfully.\n",
     {}}};
constexpr ToolAnswers kDismEnable{
    true,
    true,
    true,
    kDismDenied,
    kDismMissing,
    {},
    {0,
     "\nDeployment Image Servicing and Management tool\n\nEnabling feature(s)\n"
     "[==========================100.0%==========================]\n"
     "The operation completed successfully.\n",
     {}}};
// The program's own feature script: it prints OK, or MISSING for a feature the system lacks.
constexpr ToolAnswers kFeatureScript{
    true,
    true,
    true,
    {1, {}, "Disable-WindowsOptionalFeature : The requested operation requires elevation.\n"},
    {0, "MISSING\n", {}},
    {},
    {0, "OK\n", {}}};

struct AnswerRow {
    AnswerSet set;
    const ToolAnswers* answers;
};

constexpr std::array<AnswerRow, 14> kAnswerSets{{
    {AnswerSet::sc_config, &kScConfig},
    {AnswerSet::sc_stop, &kScStop},
    {AnswerSet::sc_start, &kScStart},
    {AnswerSet::schtasks_change, &kSchtasksChange},
    {AnswerSet::schtasks_create, &kSchtasksCreate},
    {AnswerSet::schtasks_delete, &kSchtasksDelete},
    {AnswerSet::bcdedit_set, &kBcdSet},
    {AnswerSet::bcdedit_delete, &kBcdDelete},
    {AnswerSet::powercfg_scheme, &kPowercfgScheme},
    {AnswerSet::powercfg_setting, &kPowercfgSetting},
    {AnswerSet::powercfg_hibernate, &kPowercfgHibernate},
    {AnswerSet::dism_disable, &kDismDisable},
    {AnswerSet::dism_enable, &kDismEnable},
    {AnswerSet::feature_script, &kFeatureScript},
}};

}  // namespace

const ToolAnswers* answers_of(AnswerSet set) {
    for (const AnswerRow& row : kAnswerSets) {
        if (row.set == set)
            return row.answers;
    }
    return nullptr;
}

bool needs_admin(const CommandPlan& plan) {
    return plan.answers != nullptr && plan.answers->admin_only;
}

ToolAnswer tool_answer(const CommandPlan& plan, const std::optional<json>& before, bool allowed) {
    static constexpr ToolAnswers kSilent{false, false, false, {}, {}, {}, {0, {}, {}}};
    const ToolAnswers& answers = plan.answers != nullptr ? *plan.answers : kSilent;
    const auto said = [&](const Answer& answer, bool changes) {
        const auto fill = [&](std::string_view words) {
            std::string out(words);
            for (std::size_t at = out.find("%%"); at != std::string::npos;
                 at = out.find("%%", at + plan.change.target.size()))
                out.replace(at, 2, plan.change.target);
            return out;
        };
        return ToolAnswer{{answer.code, fill(answer.out), fill(answer.err)}, changes};
    };
    if (!allowed && (answers.refuses_first || !before))
        return said(answers.denied, false);
    const bool absent = before && before->is_null();
    if (absent && (answers.needs_target || plan.planned.is_null()))
        return said(answers.missing, false);
    if (!allowed)
        return said(answers.denied, false);
    if (before && same_state(plan.change.kind, *before, plan.planned) &&
        answers.unchanged.code != 0)
        return said(answers.unchanged, false);
    return said(answers.done, true);
}

bool service_changeable(Platform& platform, const std::string& service) {
    auto out = tool_output(platform, {"sc", "sdshow", service});
    if (!out)
        return true;
    // The access list: (A;;RIGHTS;;;TRUSTEE) entries after "D:". An administrator may change
    // the service's configuration when an entry for the Administrators group (BA) grants
    // SERVICE_CHANGE_CONFIG ("DC").
    const std::size_t dacl = out->find("D:");
    if (dacl == std::string::npos)
        return true;
    const std::size_t dacl_end = out->find("S:", dacl);
    const std::string list =
        out->substr(dacl, dacl_end == std::string::npos ? std::string::npos : dacl_end - dacl);
    bool named = false;
    for (std::size_t at = list.find('('); at != std::string::npos; at = list.find('(', at + 1)) {
        const std::size_t end = list.find(')', at);
        if (end == std::string::npos)
            break;
        std::vector<std::string> fields;
        std::size_t from = at + 1;
        for (std::size_t cut = list.find(';', from); from <= end; cut = list.find(';', from)) {
            const std::size_t stop = cut == std::string::npos || cut > end ? end : cut;
            fields.push_back(list.substr(from, stop - from));
            from = stop + 1;
        }
        if (fields.size() != 6 || fields[5] != "BA" || fields[0] != "A")
            continue;
        named = true;
        for (std::size_t i = 0; i + 1 < fields[2].size(); i += 2) {
            if (fields[2].compare(i, 2, "DC") == 0)
                return true;
        }
    }
    return !named;
}

}  // namespace pellucor::journal
