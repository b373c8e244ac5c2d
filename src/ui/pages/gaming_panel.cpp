/*
 * Turns the catalogue of game settings into the specs, section titles and callbacks that the base
 * panel needs, and leaves the rest to that base class. Reading, applying and choosing defaults go
 * from the callbacks into the gaming functions by setting id.
 */
#include "ui/pages/gaming_panel.h"

#include "core/settings/gaming_optimize.h"

namespace pellucor::ui {

namespace {

QVector<SettingSpec> gaming_specs() {
    QVector<SettingSpec> specs;
    for (const gaming::GamingSettingDef& setting : gaming::GAMING_SETTINGS())
        specs.append(SettingSpec::from(setting));
    return specs;
}

QStringList sections(const std::vector<std::string>& order) {
    QStringList titles;
    for (const std::string& title : order)
        titles.append(QString::fromStdString(title));
    return titles;
}

// The callbacks hold the platform by reference, so it must outlive the panel and whatever else
// keeps these operations. The journal receives this function itself, not a finished set.
PanelOperations gaming_operations(platform::Platform& platform) {
    PanelOperations ops;
    ops.get_state = [&platform](const std::string& id) {
        return gaming::get_setting_state(platform, id);
    };
    ops.apply_toggle = [&platform](const std::string& id, bool enabled) {
        return gaming::apply_setting(platform, id, enabled);
    };
    ops.recommendation_label_fn = recommendation_label;
    ops.default_checked_fn = [&platform](const std::string& id) {
        return gaming::default_checked(platform, id);
    };
    return ops;
}

}  // namespace

GamingPanel::GamingPanel(platform::Platform& platform, QWidget* parent)
    : CustomizePanel(
          gaming_specs(), sections(gaming::SECTION_ORDER()),
          QStringLiteral("游戏相关注册表优化，分类与 optimizerDuck Gaming 模块一致。"
                         "修改 HKCU / HKLM 可能需要管理员权限，部分设置需重启或注销后生效。"),
          gaming_operations(platform), false, parent) {
    set_journal({&platform, "游戏优化", gaming_operations});
}

}  // namespace pellucor::ui
