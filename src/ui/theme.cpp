#include "ui/theme.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <utility>
#include <vector>

#include "ui/style_text.h"
#include "ui/ui_font.h"

namespace pellucor::ui {

namespace {

// The application style sheet. Each {name} is a field of the theme (or one of the family lists
// and images below); `stylesheet` fills them in and computes nothing else.
constexpr const char* kStyleSheetTemplate = R"QSS(
QMainWindow, QWidget { background: {page_bg}; color: {body}; font-family: {family_list}; }
QLabel { color: {body}; background: transparent; font-family: {family_list}; }
QCheckBox, QPushButton, QTabBar, QPlainTextEdit, QTextEdit, QLineEdit, QComboBox {
    font-family: {family_list};
}
QFrame[class="card"] {
    background: {card_bg}; border: 1px solid {card_border}; border-radius: {radius_lg}px;
}
QLabel[class="contentHeaderTitle"] {
    color: {title}; font-family: {short_family_list}; font-size: 20px; font-weight: 700;
}
QLabel[class="pageTitle"] {
    color: {title}; font-family: {short_family_list}; font-size: 18px; font-weight: 700;
}
QLabel[class="muted"] { color: {chart_grid}; }
QPushButton {
    background: {btn_secondary_bg}; color: {title}; border: 1px solid {card_border};
    border-radius: {radius_btn}px; padding: 8px 16px; font-weight: 600;
}
QPushButton:hover { border-color: {neon}; color: {neon}; background: {btn_secondary_hover}; }
QPushButton[class="primary"] {
    background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 1,
                                stop: 0 {neon_bright}, stop: 1 {neon_deep});
    color: #ffffff; border: none; border-radius: {radius_btn}px; font-weight: 700;
}
QPushButton[class="primary"]:hover { background: {neon_bright}; }
QPushButton[class="secondary"] {
    background: {btn_secondary_bg}; color: {body}; border: 1px solid {card_border};
    border-radius: {radius_btn}px;
}
QPushButton[class="secondary"]:hover {
    border-color: {neon}; color: {neon}; background: {btn_secondary_hover};
}
QPushButton[class="navItem"] {
    background: transparent; color: {chart_grid}; border: none; border-radius: {radius_sm}px;
    padding: 11px 14px; text-align: left; font-weight: 600;
}
QPushButton[class="navItem"]:hover { color: {body}; background: rgba(255, 255, 255, 0.04); }
QPushButton[class="navItemActive"] {
    color: {title}; background: {nav_selected_bg}; border: none; border-left: 3px solid {neon};
    border-radius: {radius_sm}px; padding: 11px 14px 11px 11px; text-align: left;
    font-weight: 600;
}
QPushButton[class="navItem"]:focus, QPushButton[class="navItemActive"]:focus { outline: none; }
QPushButton[class="navItem"]:focus {
    border: 1px solid {neon}; padding: 10px 13px;
}
QPushButton[class="navItemActive"]:focus {
    border: 1px solid {neon}; border-left: 3px solid {neon}; padding: 10px 13px 10px 11px;
}
QPushButton:disabled, QPushButton[class="primary"]:disabled,
QPushButton[class="secondary"]:disabled, QPushButton[class="primary"]:disabled:hover,
QPushButton[class="secondary"]:disabled:hover {
    background: {card_bg}; color: {muted}; border: 1px solid {divider};
}
QCheckBox { color: {body}; spacing: 10px; outline: none; }
QCheckBox::indicator {
    width: 18px; height: 18px; border: 1px solid {neon}; border-radius: 4px;
    background: {input_bg};
}
QCheckBox::indicator:hover { border-color: {neon_bright}; }
QCheckBox::indicator:checked {
    background: {neon}; border-color: {neon_bright}; image: url({tick_image});
}
QCheckBox::indicator:disabled { background: {card_bg}; border-color: {divider}; }
QCheckBox:disabled { color: {muted}; }
QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit {
    background: {input_bg}; color: {body}; border: 1px solid {input_border}; border-radius: 0px;
    padding: 8px 12px; selection-background-color: {neon};
}
QLineEdit:disabled, QComboBox:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled,
QDateEdit:disabled {
    background: {card_bg}; color: {muted}; border-color: {divider};
}
QComboBox::drop-down { border-left: 1px solid {card_border}; background: {card_bg}; width: 28px; }
QComboBox::down-arrow { image: url({arrow_image}); width: 12px; height: 12px; }
QComboBox QAbstractItemView {
    background: {card_bg}; color: {body}; border: 1px solid {neon};
    selection-background-color: {neon};
}
QTextEdit, QPlainTextEdit, QListWidget {
    background: {input_bg}; color: {body}; border: 1px solid {card_border};
    border-radius: {radius_sm}px; selection-background-color: {neon};
}
QTableWidget {
    background: {card_bg}; color: {body}; border: 1px solid {card_border};
    border-radius: {radius_sm}px; gridline-color: {divider}; alternate-background-color: {input_bg};
    selection-background-color: {neon_deep}; selection-color: {title};
}
QTableWidget::item { color: {body}; background: transparent; padding: 4px; }
QTableWidget::item:selected { color: {title}; background: {neon_deep}; }
QTableWidget::item:alternate { background: {input_bg}; color: {body}; }
QHeaderView::section {
    background: {nav_bg}; color: {chart_grid}; border: none;
    border-bottom: 1px solid {card_border}; padding: 8px; font-weight: 700;
}
QGroupBox {
    color: {title}; font-family: {short_family_list}; font-weight: 700;
    border: 1px solid {card_border}; border-radius: {radius_md}px; margin-top: 14px;
    padding-top: 16px; background: {card_bg};
}
QGroupBox::title {
    subcontrol-origin: margin; left: 12px; padding: 0px 6px; color: {chart_grid};
    font-weight: 700; letter-spacing: 0.08em; font-size: 11px;
}
QTabWidget::pane {
    border: 1px solid {card_border}; border-radius: {radius_md}px; background: {page_bg};
}
QTabBar::tab {
    background: {nav_bg}; color: {chart_grid}; padding: 10px 18px;
    border: 1px solid {card_border}; border-bottom: none;
    border-top-left-radius: {radius_sm}px; border-top-right-radius: {radius_sm}px;
}
QTabBar::tab:selected { background: {card_bg}; color: {title}; border-top: 2px solid {neon}; }
QTabBar::tab:selected:hover { color: {neon}; }
QProgressBar {
    border: none; border-radius: 6px; background: {divider}; color: {title};
    text-align: center; min-height: 10px;
}
QProgressBar::chunk { background: {neon}; border-radius: 6px; }
QScrollBar:vertical { background: {page_bg}; width: 8px; }
QScrollBar::handle:vertical { background: {card_border}; border-radius: 0px; min-height: 24px; }
QScrollBar::handle:vertical:hover { background: {neon}; }
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; color: {body}; }
QToolTip { background: {card_bg}; color: {body}; border: 1px solid {card_border}; }
QMessageBox { background: {page_bg}; color: {body}; }
QMessageBox QLabel { color: {body}; background: transparent; }
)QSS";

// The looks many widgets of the pages share, in the design tokens' names (filled by `styled`). A
// widget takes one with `set_look`: one rule of the application's sheet instead of a sheet of its
// own for each of hundreds of labels, cards and buttons, which Qt would parse and keep per
// widget. They come after every rule above and are at least as specific as any of those that
// can reach the same widget, so a look wins over them as a widget's own sheet did.
constexpr const char* kLookSheetTemplate = R"QSS(
QLabel[look="text13b"] { color: {text}; font-size: 13px; font-weight: 700; }
QLabel[look="note11"] { color: {text_3}; font-size: 11px; }
QLabel[look="note12"] { color: {text_3}; font-size: 12px; }
QLabel[look="muted"] { color: {text_3}; background: transparent; }
QLabel[look="sectionHead11"] {
    color: {text_3}; font-size: 11px; font-weight: 700; background: transparent; border: none;
}
QFrame#shortcutSection { background: {surface_1}; border: 1px solid {border}; border-radius: {r_lg}px; }
QFrame#shortcutCard { background: {surface_2}; border: 1px solid {border}; border-radius: {r_md}px; }
QFrame#shortcutCard:hover { border-color: {accent}; }
QFrame#shortcutCard QLabel { background: transparent; border: none; }
QPushButton[look="openShortcut"] {
    background: {accent}; color: #ffffff; border: none; border-radius: {r_btn}px;
    padding: 0 16px; font-size: 12px; font-weight: 700;
}
QPushButton[look="openShortcut"]:hover { background: {accent_2}; }
QPushButton[look="openShortcut"]:disabled { background: {border}; color: {text_3}; }
QFrame#customizeRow {
    background: {surface_2}; border: 1px solid {border}; border-left: 3px solid {accent};
    border-radius: {r_sm}px;
}
QFrame#customizeRow QLabel, QFrame#customizeRow QCheckBox { background: transparent; }
QFrame#customizeSection {
    background: {surface_1}; border: 1px solid {border}; border-radius: {r_md}px;
}
QLabel[look="sectionTitle"] {
    color: {text_3}; font-size: 11px; font-weight: 650; letter-spacing: 0.08em;
    background: transparent;
}
QLabel[look="stateOff"] {
    color: {text_3}; font-size: 12px; font-weight: 400; background: transparent;
}
QLabel[look="stateOn"] { color: {ok}; font-size: 12px; font-weight: 600; background: transparent; }
QLabel[look="stateChoice"] {
    color: {accent_2}; font-size: 12px; font-weight: 600; background: transparent;
}
QLabel[look="note11clear"] { color: {text_3}; font-size: 11px; background: transparent; }
QFrame#sectionCard {
    background: {surface_1}; border: 1px solid {border}; border-left: 3px solid {accent_3};
    border-radius: {r_md}px;
}
QFrame#sectionCard QLabel { background: transparent; border: none; }
QFrame#sectionCard QCheckBox {
    color: {text}; spacing: 8px; padding: 2px 1px; min-height: 18px; background: transparent;
}
QFrame#sectionCard QCheckBox::indicator {
    width: 14px; height: 14px; border-radius: 3px; border: 1px solid {border};
    background: {surface_2};
}
QFrame#sectionCard QCheckBox::indicator:hover { border-color: {text_3}; }
QFrame#sectionCard QCheckBox::indicator:checked {
    background: {accent_soft}; border-color: {accent_2};
}
)QSS";

// The family list of the style sheet: the theme's title font, then the Windows Chinese fonts,
// then for systems without them Noto Sans CJK SC (the interface font cut from it, then the whole
// font), then the generic family.
QString family_list(const Theme& theme) {
    return css_family_list(QStringList{QString::fromUtf8(theme.font_title),
                                       QStringLiteral("Microsoft YaHei"),
                                       QStringLiteral("微软雅黑"), QStringLiteral("Segoe UI")} +
                           cjk_fallback_families()) +
           QStringLiteral(", sans-serif");
}

QString short_family_list(const Theme& theme) {
    return css_family_list(
               QStringList{QString::fromUtf8(theme.font_title), QStringLiteral("Segoe UI")} +
               cjk_fallback_families()) +
           QStringLiteral(", sans-serif");
}

using Slots = std::vector<std::pair<const char*, QString>>;

Slots theme_slots(const Theme& theme) {
    const auto colour = [](const char* value) { return QString::fromUtf8(value); };
    const auto number = [](int value) { return QString::number(value); };
    return {
        {"page_bg", colour(theme.page_bg)},
        {"nav_bg", colour(theme.nav_bg)},
        {"card_bg", colour(theme.card_bg)},
        {"card_border", colour(theme.card_border)},
        {"chart_grid", colour(theme.chart_grid)},
        {"divider", colour(theme.divider)},
        {"neon", colour(theme.neon)},
        {"neon_bright", colour(theme.neon_bright)},
        {"neon_deep", colour(theme.neon_deep)},
        {"title", colour(theme.title)},
        {"body", colour(theme.body)},
        {"muted", colour(theme.muted)},
        {"btn_secondary_bg", colour(theme.btn_secondary_bg)},
        {"btn_secondary_hover", colour(theme.btn_secondary_hover)},
        {"nav_selected_bg", colour(theme.nav_selected_bg)},
        {"input_bg", colour(theme.input_bg)},
        {"input_border", colour(theme.input_border)},
        {"radius_lg", number(theme.radius_lg)},
        {"radius_md", number(theme.radius_md)},
        {"radius_sm", number(theme.radius_sm)},
        {"radius_btn", number(theme.radius_btn)},
        {"family_list", family_list(theme)},
        {"short_family_list", short_family_list(theme)},
        {"tick_image", QString::fromUtf8(TICK_IMAGE)},
        {"arrow_image", QString::fromUtf8(ARROW_IMAGE)},
    };
}

struct PaletteRole {
    QPalette::ColorRole role;
    const char* Theme::*field;
};

const PaletteRole kPaletteRoles[] = {
    {QPalette::Window, &Theme::page_bg},
    {QPalette::WindowText, &Theme::body},
    {QPalette::Base, &Theme::input_bg},
    {QPalette::AlternateBase, &Theme::card_bg},
    {QPalette::Text, &Theme::body},
    {QPalette::Button, &Theme::btn_secondary_bg},
    {QPalette::ButtonText, &Theme::body},
    {QPalette::Highlight, &Theme::primary},
    {QPalette::PlaceholderText, &Theme::muted},
    {QPalette::ToolTipBase, &Theme::card_bg},
    {QPalette::ToolTipText, &Theme::body},
    {QPalette::Link, &Theme::neon_bright},
    {QPalette::BrightText, &Theme::title},
};

const QPalette::ColorRole kMutedWhenDisabled[] = {QPalette::Text, QPalette::WindowText,
                                                  QPalette::ButtonText};

}  // namespace

QString stylesheet(const Theme& theme) {
    QString sheet = QString::fromUtf8(kStyleSheetTemplate);
    for (const auto& [name, value] : theme_slots(theme)) {
        sheet.replace(QStringLiteral("{%1}").arg(QLatin1String(name)), value);
    }
    return sheet + styled(kLookSheetTemplate);
}

QPalette app_palette(const Theme& theme) {
    QPalette palette;
    for (const PaletteRole& entry : kPaletteRoles) {
        palette.setColor(entry.role, QColor(QString::fromUtf8(theme.*entry.field)));
    }
    palette.setColor(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
    for (QPalette::ColorRole role : kMutedWhenDisabled) {
        palette.setColor(QPalette::Disabled, role, QColor(QString::fromUtf8(theme.muted)));
    }
    return palette;
}

void set_look(QWidget* widget, const char* look) {
    if (widget->property("look").toString() == QLatin1String(look))
        return;
    widget->setProperty("look", QString::fromLatin1(look));
    if (widget->testAttribute(Qt::WA_WState_Polished))
        repolish(widget);
}

void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void configure_app_theme(QApplication& app) {
    if (QStyleFactory::keys().contains(QStringLiteral("Fusion"), Qt::CaseInsensitive)) {
        app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
    install_font_substitutions();
    app.setFont(ui_font(10));
    app.setPalette(app_palette());
    app.setStyleSheet(stylesheet());
    // Renders the sheet's images once now: otherwise the first ticked box or opened combo box
    // loads the SVG plugins in the middle of whatever the window is showing.
    for (const char* image : {TICK_IMAGE, ARROW_IMAGE}) {
        QIcon(QString::fromUtf8(image)).pixmap(QSize(16, 16));
        QImage(QString::fromUtf8(image));
    }
}

}  // namespace pellucor::ui
