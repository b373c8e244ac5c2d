/*
 * Builds the interface's fonts and arranges their Chinese fallbacks. The list from
 * cjk_fallback_families feeds both ui_font_families and the substitution table, so fonts made here
 * and fonts named in style sheets end at the same families.
 */
#include "ui/ui_font.h"

#include <QDir>
#include <QFontDatabase>
#include <algorithm>
#include <cmath>

namespace pellucor::ui {

namespace {

constexpr int kMinimumPointSize = 8;
const char* const kCjkFallback = "Noto Sans CJK SC";
const char* const kCjkMonoFallback = "Noto Sans Mono CJK SC";

}  // namespace

QStringList cjk_fallback_families() {
    return {QString::fromUtf8(INTERFACE_FAMILY), QString::fromUtf8(kCjkFallback)};
}

// The quotes keep names with spaces whole; an empty list gives an empty string.
QString css_family_list(const QStringList& families) {
    QStringList quoted;
    for (const QString& family : families)
        quoted << QStringLiteral("\"%1\"").arg(family);
    return quoted.join(QStringLiteral(", "));
}

int install_interface_fonts(const QString& folder) {
    int installed = 0;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.otf")}, QDir::Files, QDir::Name)) {
        // Qt returns -1 for a file it cannot load, so that file is passed over and not counted.
        if (QFontDatabase::addApplicationFont(dir.filePath(name)) >= 0)
            ++installed;
    }
    return installed;
}

// Halves go to the even neighbour: 9.5 has the odd floor 9 and becomes 10, while 10.5 has the even
// floor 10 and stays 10. The minimum is applied last, so 6.7 becomes 7 and then 8.
int ui_point_size(double point_size) {
    const double floor = std::floor(point_size);
    const double fraction = point_size - floor;
    double rounded = fraction < 0.5 ? floor : floor + 1;
    if (fraction == 0.5)
        rounded = std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1;
    return std::max(kMinimumPointSize, static_cast<int>(rounded));
}

QStringList ui_font_families(bool mono) {
    if (mono) {
        return {QStringLiteral("Consolas"),          QStringLiteral("Cascadia Mono"),
                QStringLiteral("Consolas"),          QStringLiteral("Microsoft YaHei UI"),
                QString::fromUtf8(kCjkMonoFallback), QStringLiteral("monospace")};
    }
    return QStringList{QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"),
                       QStringLiteral("微软雅黑"), QStringLiteral("Segoe UI")} +
           cjk_fallback_families();
}

QFont ui_font(double point_size, bool bold, bool mono) {
    const QStringList families = ui_font_families(mono);
    QFont font(families.first());
    // Qt tries the families in this order, also for single characters that an earlier one lacks.
    font.setFamilies(families);
    font.setPointSize(ui_point_size(point_size));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

void install_font_substitutions() {
    for (const char* windows_family :
         {"Microsoft YaHei UI", "Microsoft YaHei", "微软雅黑", "Segoe UI"}) {
        QFont::insertSubstitutions(QString::fromUtf8(windows_family), cjk_fallback_families());
    }
    QFont::insertSubstitutions(QStringLiteral("Consolas"),
                               {QString::fromUtf8(kCjkMonoFallback), QStringLiteral("monospace")});
}

}  // namespace pellucor::ui
