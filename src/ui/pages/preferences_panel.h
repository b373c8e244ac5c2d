// The 设置 page: the preferences catalogue in the settings panel, compact, with its two
// dropdowns. Explorer restarts go through the restarter the program holds.
#pragma once

#include <memory>

#include "core/tweaks/shell_refresh.h"
#include "platform/platform.h"
#include "ui/pages/customize_panel.h"

namespace pellucor::preferences {
class Preferences;
}

namespace pellucor::ui {

class PreferencesPanel : public CustomizePanel {
    Q_OBJECT
public:
    PreferencesPanel(platform::Platform& platform, ExplorerRestarter& restarter,
                     QWidget* parent = nullptr);

private:
    PreferencesPanel(std::shared_ptr<const preferences::Preferences> prefs, QWidget* parent);
};

}  // namespace pellucor::ui
