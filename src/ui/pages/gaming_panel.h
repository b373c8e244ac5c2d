// The 游戏优化 page: the game settings catalogue in the settings panel.
#pragma once

#include "platform/platform.h"
#include "ui/pages/customize_panel.h"

namespace pellucor::ui {

class GamingPanel : public CustomizePanel {
    Q_OBJECT
public:
    explicit GamingPanel(platform::Platform& platform, QWidget* parent = nullptr);
};

}  // namespace pellucor::ui
