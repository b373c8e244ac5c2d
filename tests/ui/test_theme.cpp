// The look: font sizes and families, palette, style sheet and the vector images.
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>

#include "ui/design_tokens.h"
#include "ui/style_text.h"
#include "ui/theme.h"
#include "ui/ui_font.h"

using namespace pellucor::ui;

namespace {

// A shared look against the widget's own style sheet it stands for: the same widget built
// either way, in a frame, rendered off screen.
struct LookCase {
    const char* name;
    // With true the widget gets its look from the application's style sheet; with false it carries
    // its own. Each call returns a new widget without a parent, and rendered() takes it over.
    std::function<QWidget*(bool shared)> make;
};

// Takes ownership of the widget: adding it to the layout makes it a child of the frame, and
// deleting the frame deletes it too, so callers must not touch it afterwards. Nothing appears on
// screen, because grab() lays out and paints a hidden widget as well.
QImage rendered(QWidget* widget) {
    auto* frame = new QFrame;
    auto* layout = new QVBoxLayout(frame);
    layout->addWidget(widget);
    // A fixed size gives both variants pictures of equal dimensions, whatever size the widget asks
    // for, so they can be compared pixel by pixel.
    frame->resize(260, 120);
    // The picture has to be taken before the frame is deleted; the image holds its own pixels and
    // outlives the widgets.
    const QImage image = frame->grab().toImage();
    delete frame;
    return image;
}

// Just one of the two strings is used per call: look when shared is true, own_sheet otherwise.
// That is why a caller may pass an empty sheet along with a shared look.
QLabel* label_in(bool shared, const char* look, const char* own_sheet) {
    auto* label = new QLabel(QStringLiteral("检测中 Ab 12"));
    if (shared)
        set_look(label, look);
    else
        label->setStyleSheet(styled(own_sheet));
    return label;
}

// A named frame holding a label and a check box, styled by its name or by its own sheet.
QFrame* named_frame(bool shared, const char* name, const char* own_sheet) {
    auto* frame = new QFrame;
    // The name is set in both variants, since the own sheets select the frame as QFrame#name too.
    // For the shared variant it is the only handle: set_look() is not called here.
    frame->setObjectName(QString::fromLatin1(name));
    if (!shared)
        frame->setStyleSheet(styled(own_sheet));
    auto* layout = new QVBoxLayout(frame);
    layout->addWidget(new QLabel(QStringLiteral("快捷入口 Ab")));
    layout->addWidget(new QCheckBox(QStringLiteral("选项")));
    auto* ticked = new QCheckBox(QStringLiteral("已选"));
    // One box stays clear and one is ticked, so both the plain and the :checked indicator rules
    // leave a trace in the picture.
    ticked->setChecked(true);
    layout->addWidget(ticked);
    return frame;
}

// Disabling is done on the widget, not in the style, so the :disabled rule of whichever sheet
// applies is chosen when the button is painted.
QPushButton* button_in(bool shared, bool enabled, const char* own_sheet) {
    auto* button = new QPushButton(QStringLiteral("打开"));
    if (shared)
        set_look(button, "openShortcut");
    else
        button->setStyleSheet(styled(own_sheet));
    button->setEnabled(enabled);
    return button;
}

// Serves the enabled and the disabled case alike: {accent} fills the first, {border} with {text_3}
// text the second. The names in braces are slots, so the text has to pass through styled() before
// Qt can read it.
constexpr const char* kOpenButtonSheet =
    "QPushButton { background: {accent}; color: #ffffff; border: none;"
    " border-radius: {r_btn}px; padding: 0 16px; font-size: 12px; font-weight: 700; }"
    " QPushButton:hover { background: {accent_2}; }"
    " QPushButton:disabled { background: {border}; color: {text_3}; }";

// Pairs each look with the sheet it must match. The rendering test loops over this list alone, so
// a new shared look needs an entry here to be covered by it.
std::vector<LookCase> look_cases() {
    std::vector<LookCase> cases;
    // The outer lambda can hold cases by reference because it is used within this function alone.
    // The inner one is stored and called later, so it copies the two pointers; the string literals
    // they point to live as long as the program.
    const auto label_case = [&cases](const char* look, const char* sheet) {
        cases.push_back(
            {look, [look, sheet](bool shared) { return label_in(shared, look, sheet); }});
    };
    label_case("text13b", "QLabel { color: {text}; font-size: 13px; font-weight: 700; }");
    label_case("note11", "QLabel { color: {text_3}; font-size: 11px; }");
    label_case("note12", "QLabel { color: {text_3}; font-size: 12px; }");
    label_case("muted", "QLabel { color: {text_3}; background: transparent; }");
    label_case("sectionHead11",
               "QLabel { color: {text_3}; font-size: 11px; font-weight: 700;"
               " background: transparent; border: none; }");
    cases.push_back(
        {"openShortcut", [](bool shared) { return button_in(shared, true, kOpenButtonSheet); }});
    cases.push_back({"openShortcut disabled",
                     [](bool shared) { return button_in(shared, false, kOpenButtonSheet); }});
    // The name serves as case label, as object name and as the #name in the sheet. The three must
    // agree, or the own sheet would not match the frame.
    const auto frame_case = [&cases](const char* name, const char* sheet) {
        cases.push_back(
            {name, [name, sheet](bool shared) { return named_frame(shared, name, sheet); }});
    };
    // The #shortcutSection part keeps the border off the children: QLabel derives from QFrame, so
    // a bare QFrame selector would draw it round the label too.
    frame_case("shortcutSection",
               "QFrame#shortcutSection { background: {surface_1}; border: 1px solid {border};"
               " border-radius: {r_lg}px; }");
    frame_case("shortcutCard",
               "QFrame#shortcutCard { background: {surface_2}; border: 1px solid {border};"
               " border-radius: {r_md}px; } QFrame#shortcutCard:hover { border-color: {accent}; }"
               " QFrame#shortcutCard QLabel { background: transparent; border: none; }");
    frame_case("customizeRow",
               "QFrame#customizeRow { background: {surface_2}; border: 1px solid {border};"
               " border-left: 3px solid {accent}; border-radius: {r_sm}px; }"
               " QFrame#customizeRow QLabel, QFrame#customizeRow QCheckBox {"
               " background: transparent; }");
    frame_case("customizeSection",
               "QFrame#customizeSection { background: {surface_1}; border: 1px solid {border};"
               " border-radius: {r_md}px; }");
    // The check box rules carry no name here. In the frame's own sheet they reach just the boxes
    // inside it, whereas in a sheet for the whole application the same selectors would restyle
    // check boxes everywhere.
    frame_case("sectionCard",
               "QFrame#sectionCard { background: {surface_1}; border: 1px solid {border};"
               " border-left: 3px solid {accent_3}; border-radius: {r_md}px; }"
               " QFrame#sectionCard QLabel { background: transparent; border: none; }"
               " QCheckBox { color: {text}; spacing: 8px; padding: 2px 1px; min-height: 18px;"
               " background: transparent; }"
               " QCheckBox::indicator { width: 14px; height: 14px; border-radius: 3px;"
               " border: 1px solid {border}; background: {surface_2}; }"
               " QCheckBox::indicator:hover { border-color: {text_3}; }"
               " QCheckBox::indicator:checked { background: {accent_soft};"
               " border-color: {accent_2}; }");
    label_case("sectionTitle",
               "QLabel { color: {text_3}; font-size: 11px; font-weight: 650;"
               " letter-spacing: 0.08em; background: transparent; }");
    // The three state looks share size and background. This one has weight 400; the next two have
    // 600 and differ from each other in colour alone.
    label_case("stateOff",
               "QLabel { color: {text_3}; font-size: 12px; font-weight: 400;"
               " background: transparent; }");
    label_case("stateOn",
               "QLabel { color: {ok}; font-size: 12px; font-weight: 600;"
               " background: transparent; }");
    label_case("stateChoice",
               "QLabel { color: {accent_2}; font-size: 12px; font-weight: 600;"
               " background: transparent; }");
    // Size and colour are those of note11; the transparent background is what sets it apart,
    // letting the surface behind the label show through.
    label_case("note11clear",
               "QLabel { font-size: 11px; color: {text_3}; background: transparent; }");
    return cases;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot once per row of
// the _data slot named after it. They share one QApplication, so a test that changes its style
// sheet has to restore it for those that follow.
class ThemeTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before the tests, because the font, palette and shared looks they check belong to the
    // application object and not to single widgets.
    void initTestCase() { configure_app_theme(*qApp); }

    void ui_font_rounds_halves_to_even_and_never_below_8_data() {
        // Column names and types must match the QFETCH lines of the test, which look the values up
        // by name at run time.
        QTest::addColumn<double>("asked");
        QTest::addColumn<int>("points");
        // Ties go to the even neighbour: 9.5 and 10.5 both give 10, while 11.5 gives 12. Rounding
        // halves up would turn 10.5 into 11.
        QTest::newRow("9.5") << 9.5 << 10;
        QTest::newRow("10.5") << 10.5 << 10;
        QTest::newRow("11.5") << 11.5 << 12;
        // 6 is raised to the floor of 8, whereas 7.5 reaches 8 by rounding alone.
        QTest::newRow("6") << 6.0 << 8;
        QTest::newRow("7.5") << 7.5 << 8;
        QTest::newRow("12.4") << 12.4 << 12;
        QTest::newRow("12.6") << 12.6 << 13;
        QTest::newRow("default") << 10.0 << 10;
    }
    void ui_font_rounds_halves_to_even_and_never_below_8() {
        QFETCH(double, asked);
        QFETCH(int, points);
        QCOMPARE(ui_font(asked).pointSize(), points);
    }

    void ui_font_family_lists_data() {
        QTest::addColumn<bool>("mono");
        QTest::addColumn<QStringList>("families");
        // The order is part of the expectation: Qt tries the families from first to last, so
        // moving an entry can change the font users see.
        QTest::newRow("ordinary") << false << QStringList{"Microsoft YaHei UI",
                                                          "Microsoft YaHei",
                                                          "微软雅黑",
                                                          "Segoe UI",
                                                          "Pellucor Noto Sans SC",
                                                          "Noto Sans CJK SC"};
        QTest::newRow("mono") << true
                              << QStringList{
                                     "Consolas",           "Cascadia Mono",         "Consolas",
                                     "Microsoft YaHei UI", "Noto Sans Mono CJK SC", "monospace"};
    }
    void ui_font_family_lists() {
        QFETCH(bool, mono);
        QFETCH(QStringList, families);
        const QFont font = ui_font(10, false, mono);
        QCOMPARE(font.families(), families);
        QCOMPARE(font.family(), families.first());
    }

    void ui_font_is_bold_when_asked_and_prefers_hinting_and_antialiasing() {
        const QFont font = ui_font(10, true);
        QVERIFY(font.bold());
        QVERIFY(!ui_font().bold());
        QCOMPARE(font.hintingPreference(), QFont::PreferVerticalHinting);
        // The strategy is a set of flags, so this looks for one bit and allows others beside it.
        QVERIFY(font.styleStrategy() & QFont::PreferAntialias);
    }

    void chinese_text_has_real_glyphs() {
        const QFontMetrics metrics(QApplication::font());
        // A character without a glyph still compares equal as text, so only the font itself can
        // tell. The message names the first one that fails.
        for (const QChar c : QStringLiteral("首页系统优化关于密码")) {
            QVERIFY2(metrics.inFont(c), qPrintable(QStringLiteral("no glyph for %1").arg(c)));
        }
    }

    void application_gets_font_palette_and_style_sheet() {
        QCOMPARE(QApplication::font().pointSize(), 10);
        QCOMPARE(qApp->styleSheet(), stylesheet());
        // With a style sheet the application's style is a wrapper; without it, the base shows.
        qApp->setStyleSheet(QString());
        QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
        // Later tests render widgets against the application's sheet, so it has to be put back.
        qApp->setStyleSheet(stylesheet());
    }

    void palette_roles_data() {
        // The role travels as an int and is cast back in the test. The colours are in lower case
        // because that is how QColor::name() writes them.
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("colour");
        QTest::newRow("Window") << int(QPalette::Window) << "#0b0d12";
        QTest::newRow("WindowText") << int(QPalette::WindowText) << "#f5f7fa";
        QTest::newRow("Base") << int(QPalette::Base) << "#161a23";
        QTest::newRow("AlternateBase") << int(QPalette::AlternateBase) << "#11141c";
        QTest::newRow("Button") << int(QPalette::Button) << "#161a23";
        QTest::newRow("Highlight") << int(QPalette::Highlight) << "#a855f7";
        QTest::newRow("HighlightedText") << int(QPalette::HighlightedText) << "#ffffff";
        QTest::newRow("PlaceholderText") << int(QPalette::PlaceholderText) << "#6b7280";
        QTest::newRow("Link") << int(QPalette::Link) << "#c084fc";
        QTest::newRow("BrightText") << int(QPalette::BrightText) << "#f5f7fa";
    }
    void palette_roles() {
        QFETCH(int, role);
        QFETCH(QString, colour);
        const QPalette palette = QApplication::palette();
        // Checking both groups makes sure the colours hold when the window loses focus; the
        // disabled group has a test of its own below.
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            QCOMPARE(palette.color(group, QPalette::ColorRole(role)).name(), colour);
        }
    }

    void disabled_text_is_muted() {
        const QPalette palette = QApplication::palette();
        for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
            QCOMPARE(palette.color(QPalette::Disabled, role).name(), QStringLiteral("#6b7280"));
        }
    }

    void disabled_controls_look_disabled_data() {
        QTest::addColumn<QString>("style_class");
        QTest::newRow("plain") << "";
        QTest::newRow("primary") << "primary";
        QTest::newRow("secondary") << "secondary";
    }
    void disabled_controls_look_disabled() {
        QFETCH(QString, style_class);
        // The same button enabled and disabled must not render alike.
        auto render = [&](bool enabled) {
            QPushButton button(QStringLiteral("进入"));
            // Selectors on the class property are matched when the widget is polished, so the
            // property has to be set before ensurePolished().
            button.setProperty("class", style_class);
            button.setEnabled(enabled);
            button.resize(120, 36);
            button.ensurePolished();
            return button.grab().toImage();
        };
        // A single differing pixel is enough here: the test asks for a visible difference, not for
        // a certain colour.
        QVERIFY(render(true) != render(false));

        auto field = [](bool enabled) {
            QLineEdit edit(QStringLiteral("secret"));
            edit.setEnabled(enabled);
            edit.resize(200, 38);
            edit.ensurePolished();
            return edit.grab().toImage();
        };
        QVERIFY(field(true) != field(false));
    }

    void each_shared_look_renders_as_the_sheet_it_stands_for() {
        for (const LookCase& look : look_cases()) {
            // A widget's own sheet takes precedence over the application's, which makes this the
            // reference picture. The shared one has just the application's sheet to draw on.
            const QImage own = rendered(look.make(false));
            const QImage shared = rendered(look.make(true));
            // Two null images compare equal, so a failed grab must be ruled out before the pixel
            // comparison means anything.
            QVERIFY2(!own.isNull() && own.size() == shared.size(), look.name);
            QVERIFY2(own == shared, look.name);
        }
    }

    void a_look_the_sheet_does_not_know_changes_nothing() {
        // The check above would pass if no look applied at all: a plain label differs.
        const QImage plain = rendered(new QLabel(QStringLiteral("检测中 Ab 12")));
        const QImage note = rendered(label_in(true, "note11", ""));
        QVERIFY(plain != note);
        // Text and frame are the same as for the plain label, so just the look could make the
        // pictures differ.
        auto* unknown = new QLabel(QStringLiteral("检测中 Ab 12"));
        set_look(unknown, "noSuchLook");
        QCOMPARE(rendered(unknown), plain);
    }

    void style_sheet_has_every_slot_filled() {
        const QString sheet = stylesheet();
        // Finds a slot left unfilled, such as {accent}. Ordinary rule blocks do not match, since
        // they have spaces, colons or semicolons between their braces.
        QVERIFY(!sheet.contains(QRegularExpression(QStringLiteral("\\{[a-z_0-9]+\\}"))));
        QVERIFY(sheet.contains(QStringLiteral("QPushButton[class=\"navItemActive\"]")));
        QVERIFY(sheet.contains(QStringLiteral("border-left: 3px solid #a855f7")));
    }

    void style_sheet_follows_the_theme_given() {
        Theme custom;
        // One field departs from the defaults, so this colour can only come from the theme passed
        // in. Its absence from the default sheet then shows that the call left nothing behind.
        custom.page_bg = "#123456";
        QVERIFY(stylesheet(custom).contains(QStringLiteral("background: #123456")));
        QVERIFY(!stylesheet().contains(QStringLiteral("#123456")));
    }

    void tick_is_a_white_check_mark_and_arrow_a_lilac_triangle() {
        // Scaling fixes the sample coordinates below, whatever size the image loads at. A null
        // image stays null when scaled, so the check after it still catches a failed load.
        const QImage tick = QImage(QString::fromUtf8(TICK_IMAGE)).scaled(16, 16);
        QVERIFY(!tick.isNull());
        QCOMPARE(tick.pixelColor(7, 9).name(), QStringLiteral("#ffffff"));  // on the stroke
        QCOMPARE(tick.pixelColor(2, 2).alpha(), 0);                         // outside it
        const QImage arrow = QImage(QString::fromUtf8(ARROW_IMAGE)).scaled(16, 16);
        QVERIFY(!arrow.isNull());
        // (8, 7) lies within the triangle; (8, 14) lies below it, where the picture must be fully
        // transparent.
        QCOMPARE(arrow.pixelColor(8, 7).name(), QStringLiteral("#c8cdff"));
        QCOMPARE(arrow.pixelColor(8, 14).alpha(), 0);
    }

    void tokens_hold_the_design_values() {
        QCOMPARE(QString::fromUtf8(TOKENS.accent), QStringLiteral("#a855f7"));
        QCOMPARE(TOKENS.sidebar_w, 232);
        QCOMPARE(TOKENS.header_h, 56);
        // This is the accent at 14 percent opacity: #a855f7 is 168, 85, 247 in decimal. A new
        // accent therefore means changing both values.
        QCOMPARE(QString::fromUtf8(THEME.nav_selected_bg),
                 QStringLiteral("rgba(168, 85, 247, 0.14)"));
        QCOMPARE(THEME.radius_btn, 11);
    }
};

// Supplies main() and the application object behind qApp. The .moc is included below because the
// Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(ThemeTest)
#include "test_theme.moc"
