/*
 * Builds the interface's labels, pills, cards and tiles as Qt widgets with small style sheets. Two
 * constant tables supply colours: plan_visual maps a plan key to an accent and captions, pill_tone
 * maps a tone name to pill colours, and both have a fallback entry. The card builders turn their
 * accent into translucent washes with tint, then place icon chips, captions and value labels in
 * nested layouts. Parts placed in a card belong to it, so label pointers handed back with a card
 * are valid just as long as the card lives.
 */
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "ui/design_tokens.h"
#include "ui/style_text.h"
#include "ui/theme.h"
#include "ui/ui_font.h"

namespace pellucor::ui {

namespace {

// Values of the class property. set_active switches between them and is_active compares with them,
// so they double as the button's state.
const char* const kNavItem = "navItem";
const char* const kNavItemActive = "navItemActive";

// The entry with the null key is the fallback and must stay last, because plan_visual returns
// back() when no key matches.
constexpr std::array<PlanVisual, 5> kPlanVisual{{
    {"varno", "#c4a574", "工作室方案", "通用", "studio"},
    {"varno_intel", "#5b9fd4", "工作室方案", "Intel", "studio"},
    {"varno_amd", "#d97757", "工作室方案", "AMD", "studio"},
    {"high_perf", "#c4a574", "工作室方案", "系统", "studio"},
    {nullptr, TOKENS.accent_2, "方案", "自定义", "other"},
}};

// muted_tone takes its entry by index, so adding or moving a row above "muted" means changing that
// index too.
constexpr std::array<PillTone, 6> kPillTones{{
    {"active", TOKENS.ok_soft, TOKENS.ok, "rgba(34, 197, 94, 0.35)"},
    {"installed", TOKENS.surface_2, TOKENS.text_2, TOKENS.border},
    {"missing", TOKENS.warn_soft, TOKENS.warn, "rgba(245, 158, 11, 0.35)"},
    {"accent", TOKENS.accent_soft, TOKENS.accent_2, "rgba(168, 85, 247, 0.35)"},
    {"muted", TOKENS.surface_2, TOKENS.text_3, TOKENS.border},
    {"danger", TOKENS.danger_soft, "#fecaca", "rgba(239, 68, 68, 0.35)"},
}};

const PillTone& muted_tone() {
    return kPillTones[4];
}

// "Fully rounded" ends: Qt drops the rounding altogether when a radius exceeds half the
// widget's height, so pills use half their natural height (a 9 pt line plus padding and border)
// rather than an oversized radius.
constexpr int kPillRadius = 12;

// Letter spacing given in em, as a percentage of the font's normal spacing.
void set_letter_spacing(QLabel* label, double em) {
    // Starts from the label's current font, so a later setFont would discard the spacing;
    // card_title sets its font first for that reason. An em of 0.08 gives 108 percent, and -0.03
    // gives 97.
    QFont font = label->font();
    font.setLetterSpacing(QFont::PercentageSpacing, 100.0 + em * 100.0);
    label->setFont(font);
}

QLabel* styled_label(const QString& text, const QString& style, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

QLabel* icon_chip(const QString& icon, int size, const QString& style) {
    QLabel* chip = styled_label(icon, style);
    // Square, unless the text needs more room ("BOOT"): then wide enough to show it whole.
    chip->ensurePolished();
    // Polishing has applied the style sheet's font by now, so the text is measured at the size it
    // will be drawn. With size 30, text 14 pixels wide needs 26 and the chip stays square, while
    // text 34 wide makes it 46 by 30.
    const int text_width = chip->fontMetrics().horizontalAdvance(icon) + 12;
    chip->setFixedSize(std::max(size, text_width), size);
    chip->setAlignment(Qt::AlignCenter);
    return chip;
}

QString text_entry(const QVariantMap& plan, const char* key) {
    return plan.value(QLatin1String(key)).toString();
}

// Blank entries are dropped before the cut to four, so they never use up a place: from A, blank,
// B, C, D, E the result is A, B, C, D.
QStringList shown_features(const QVariantMap& plan) {
    QStringList features;
    for (const QString& feature : plan.value(QStringLiteral("features")).toStringList()) {
        if (!feature.trimmed().isEmpty())
            features << feature;
    }
    return features.mid(0, 4);
}

// A plan without a status counts as missing, which gives it the warning pill and the install
// button.
QString plan_status(const QVariantMap& plan) {
    const QString status = text_entry(plan, "status");
    return status.isEmpty() ? QStringLiteral("missing") : status;
}

// The active plan gets a disabled button without a click handler. Other plans get a live one, and
// a status other than "installed" is offered as an installation.
QPushButton* plan_button(const QString& status, const std::function<void()>& on_apply) {
    auto* button = new QPushButton;
    button->setMinimumSize(120, 36);
    if (status == QLatin1String("active")) {
        button->setText(QStringLiteral("当前使用中"));
        button->setEnabled(false);
        button->setProperty("class", "secondary");
        return button;
    }
    button->setText(status == QLatin1String("installed") ? QStringLiteral("切换至此方案")
                                                         : QStringLiteral("安装并启用"));
    button->setProperty("class", "primary");
    button->setCursor(Qt::PointingHandCursor);
    // The callback is captured by value because the caller's reference may be gone by the time of
    // the click. The test lets an empty callback do nothing, where calling it would throw.
    QObject::connect(button, &QPushButton::clicked, button, [on_apply] {
        if (on_apply)
            on_apply();
    });
    return button;
}

// These three statuses double as tone names. Any other status gets the muted pill, even one that
// happens to match another tone's name, such as "danger".
QString plan_pill_tone(const QString& status) {
    for (const char* tone : {"active", "installed", "missing"}) {
        if (status == QLatin1String(tone))
            return status;
    }
    return QStringLiteral("muted");
}

}  // namespace

// Views of the tables above, not copies; the arrays have static storage, so the spans stay valid
// for the whole run.
const std::span<const PlanVisual> PLAN_VISUAL{kPlanVisual};
const std::span<const PillTone> PILL_TONES{kPillTones};

NavButton::NavButton(const QString& label, const QString& page_id, QWidget* parent)
    : QPushButton(label, parent), page_id_(page_id) {
    setProperty("class", kNavItem);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(42);
    // Focus comes from the keyboard only, so the focus outline never lingers after a click.
    setFocusPolicy(Qt::TabFocus);
}

// Changing the property does not by itself restyle a widget that is already polished, so repolish
// makes the selectors read the class again.
void NavButton::set_active(bool active) {
    setProperty("class", active ? kNavItemActive : kNavItem);
    repolish(this);
}

// The class property is the one record of the state, so code that sets it directly changes this
// answer too.
bool NavButton::is_active() const {
    return property("class").toString() == kNavItemActive;
}

// The scroll area takes ownership of inner. The returned wrapper has no parent until the caller
// places it.
QWidget* scroll_page(QWidget* inner) {
    auto* wrapper = new QWidget;
    auto* layout = new QVBoxLayout(wrapper);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea;
    // Lets the page follow the width of the viewport, so that wrapped text flows again when the
    // window is resized.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(inner);
    layout->addWidget(area);
    return wrapper;
}

// The reference points into the static table, so callers may keep it. "varno_amd" gives the AMD
// entry; an empty or unknown key gives the last one. The null test keeps the fallback's key out of
// the comparison.
const PlanVisual& plan_visual(const QString& key) {
    for (const PlanVisual& visual : kPlanVisual) {
        if (visual.key && key == QLatin1String(visual.key))
            return visual;
    }
    return kPlanVisual.back();
}

// Names match exactly, case included, so "Active" gets the muted tone, as an empty name does.
const PillTone& pill_tone(const QString& tone) {
    for (const PillTone& entry : kPillTones) {
        if (tone == QLatin1String(entry.name))
            return entry;
    }
    return muted_tone();
}

// The radius fits the 9 pt font that status_pill sets and the 4px vertical padding here. Changing
// either changes the natural height, and kPillRadius may have to follow.
QString status_pill_style(const QString& tone) {
    const PillTone& colours = pill_tone(tone);
    return styled(
        "QLabel { background: {bg}; color: {fg}; border: 1px solid {edge}; border-radius: "
        "{radius}px;"
        " padding: 4px 10px; }",
        {{"radius", QString::number(kPillRadius)},
         {"bg", QString::fromUtf8(colours.background)},
         {"fg", QString::fromUtf8(colours.text)},
         {"edge", QString::fromUtf8(colours.border)}});
}

// Puts the alpha in front, as Qt's #AARRGGBB form wants it, in two hex digits: #40B8FF with 0x1f
// becomes #1f40B8FF. Alpha must lie between 0 and 255, since a third digit would spoil the format.
// An accent that is not # and six hex digits, such as an rgba() text, gives the soft accent token
// instead.
QString tint(const QString& accent, int alpha) {
    static const QRegularExpression rgb(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!rgb.match(accent).hasMatch())
        return QString::fromUtf8(TOKENS.accent_soft);
    return QStringLiteral("#%1%2").arg(alpha, 2, 16, QLatin1Char('0')).arg(accent.mid(1));
}

// Raises Latin letters and leaves Chinese, digits and punctuation as they are: "Cpu 温度" becomes
// "CPU 温度". It works on one QChar at a time, so the length never changes, and ß, whose capital
// needs two letters, stays as it is.
QString upper_latin(const QString& text) {
    QString result = text;
    for (QChar& c : result) {
        if (c.script() == QChar::Script_Latin)
            c = c.toUpper();
    }
    return result;
}

QFrame* card_frame(bool md) {
    auto* frame = new QFrame;
    frame->setProperty("class", "card");
    // The selector names the class because QLabel derives from QFrame: a bare QFrame rule would
    // also draw a border round the labels inside the card.
    frame->setStyleSheet(
        styled("QFrame[class=\"card\"] { background: {fill}; border: 1px solid {border};"
               " border-radius: {radius}px; }",
               {{"fill", QString::fromUtf8(md ? TOKENS.surface_2 : TOKENS.surface_1)},
                {"radius", QString::number(md ? TOKENS.r_md : TOKENS.r_lg)}}));
    return frame;
}

QLabel* card_title(const QString& text) {
    auto* label = new QLabel(upper_latin(text));
    label->setFont(ui_font(9, true));
    set_letter_spacing(label, 0.08);
    set_look(label, "muted");
    return label;
}

QLabel* page_title(const QString& text) {
    auto* label = new QLabel(text);
    label->setProperty("class", "pageTitle");
    label->setFont(ui_font(14, true));
    label->setStyleSheet(styled("QLabel { color: {text}; background: transparent; }"));
    return label;
}

QLabel* muted(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(ui_font(9.5));
    set_look(label, "muted");
    return label;
}

// The look selects a rule of the application's style sheet, so the label needs no sheet of its
// own.
QLabel* look_label(const QString& text, const char* look, bool wrap) {
    auto* label = new QLabel(text);
    set_look(label, look);
    label->setWordWrap(wrap);
    return label;
}

QLabel* status_pill(const QString& text, const QString& tone) {
    auto* label = new QLabel(text);
    label->setFont(ui_font(9, true));
    label->setStyleSheet(status_pill_style(tone));
    return label;
}

QLabel* feature_tag(const QString& text) {
    QLabel* label = styled_label(
        text, styled("QLabel { color: {text_2}; background: {surface_2}; border: 1px solid "
                     "{border}; border-radius: {r_sm}px; padding: 5px 9px; font-size: 11px; }"));
    // A long feature grows downwards instead of forcing the card wider.
    label->setWordWrap(true);
    return label;
}

QPlainTextEdit* result_panel(const QString& placeholder) {
    auto* panel = new QPlainTextEdit;
    // Text in a read-only panel can still be selected and copied.
    panel->setReadOnly(true);
    panel->setPlaceholderText(placeholder);
    panel->setMinimumHeight(240);
    panel->setFont(ui_font(9.5));
    panel->setStyleSheet(styled(
        "QPlainTextEdit { color: {text_2}; background: {surface_2}; border: 1px solid {border};"
        " border-radius: {r_sm}px; padding: 10px; }"));
    return panel;
}

QFrame* action_tile(const QString& icon, const QString& title, const QString& desc,
                    const QString& accent, const QString& button,
                    const std::function<void()>& on_click, QWidget* parent) {
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("actionTile"));
    // A widget's own style sheet beats one inherited from an ancestor, so the icon chip keeps its
    // tinted background despite the transparent rule for labels. The other cards here rely on the
    // same precedence.
    tile->setStyleSheet(styled(
        "QFrame#actionTile { background: {surface_1}; border: 1px solid {border};"
        " border-radius: {r_md}px; } QFrame#actionTile QLabel { background: transparent; }"));
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(8);

    auto* head = new QHBoxLayout;
    head->addWidget(
        icon_chip(icon, 30,
                  styled("QLabel { color: {accent}; background: {chip}; border-radius: 8px;"
                         " font-size: 12px; font-weight: 700; }",
                         {{"accent", accent}, {"chip", tint(accent, 0x1f)}})));
    head->addStretch();
    layout->addLayout(head);

    layout->addWidget(styled_label(
        title, styled("QLabel { color: {text}; font-size: 14px; font-weight: 700; }")));
    QLabel* description = look_label(desc, "note12", true);
    layout->addWidget(description);
    // The stretch takes the spare height and so keeps the button at the bottom when tiles with
    // texts of different length share a row.
    layout->addStretch();

    auto* push = new QPushButton(button);
    push->setProperty("class", "secondary");
    push->setMinimumHeight(34);
    push->setCursor(Qt::PointingHandCursor);
    // The tile is the context of the connection, which therefore ends with it. Whatever on_click
    // refers to must live as long as the tile can be clicked.
    QObject::connect(push, &QPushButton::clicked, tile, [on_click] {
        if (on_click)
            on_click();
    });
    layout->addWidget(push);
    return tile;
}

// Hands back the tile with its two changeable labels, which show placeholders until the caller
// sets their text.
HwInfoTile hw_info_tile(const QString& icon, const QString& label, const QString& accent,
                        QWidget* parent) {
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("hwInfoTile"));
    // border-left has to come after border, because the shorthand would otherwise reset the
    // coloured edge. The wash, 0x18 or 24 of 255, reaches about 9 percent opacity in the lower
    // right corner.
    tile->setStyleSheet(
        styled("QFrame#hwInfoTile { background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 1,"
               " stop: 0 {surface_2}, stop: 1 {wash}); border: 1px solid {border};"
               " border-left: 3px solid {accent}; border-radius: {r_md}px; }"
               " QFrame#hwInfoTile QLabel { background: transparent; }",
               {{"accent", accent}, {"wash", tint(accent, 0x18)}}));
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    // The chip uses the accent at three strengths: full for the text, 0x18 for the fill and 0x55,
    // one third, for the edge.
    head->addWidget(icon_chip(
        icon, 30,
        styled("QLabel { color: {accent}; background: {chip}; border: 1px "
               "solid {edge}; border-radius: 9px; font-size: 11px;"
               " font-weight: 800; }",
               {{"accent", accent}, {"chip", tint(accent, 0x18)}, {"edge", tint(accent, 0x55)}})));
    QLabel* caption =
        styled_label(upper_latin(label),
                     styled("QLabel { color: {text_3}; font-size: 10px; font-weight: 700; }"));
    set_letter_spacing(caption, 0.1);
    head->addWidget(caption);
    head->addStretch();
    layout->addLayout(head);

    QLabel* value = look_label(QStringLiteral("读取中…"), "text13b", true);
    layout->addWidget(value);
    QLabel* meta = look_label(QStringLiteral("—"), "note11", true);
    layout->addWidget(meta);
    layout->addStretch();
    return {tile, value, meta};
}

MetricCard metric_card(const QString& title, const QString& icon, const QString& accent,
                       const QStringList& rows, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("metricCard"));
    // The wash starts at the top with 0x1f, about 12 percent opacity, and has faded into the plain
    // surface at 35 percent of the height, so the lower rows sit on an even background.
    card->setStyleSheet(styled(
        "QFrame#metricCard { background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,"
        " stop: 0 {wash}, stop: 0.35 {surface_2}, stop: 1 {surface_2});"
        " border: 1px solid {border}; border-top: 2px solid {accent}; border-radius: {r_md}px; }"
        " QFrame#metricCard QLabel { background: transparent; }",
        {{"accent", accent}, {"wash", tint(accent, 0x1f)}}));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(icon_chip(
        icon, 28,
        styled("QLabel { color: {accent}; background: {chip}; border: 1px "
               "solid {edge}; border-radius: 8px; font-size: 11px;"
               " font-weight: 800; }",
               {{"accent", accent}, {"chip", tint(accent, 0x1f)}, {"edge", tint(accent, 0x44)}})));
    QLabel* caption =
        styled_label(upper_latin(title),
                     styled("QLabel { color: {text_3}; font-size: 10px; font-weight: 700; }"));
    set_letter_spacing(caption, 0.12);
    head->addWidget(caption);
    head->addStretch();
    layout->addLayout(head);

    // The number font comes first and the Chinese families after it, so characters it lacks still
    // find glyphs.
    QLabel* value = styled_label(
        QStringLiteral("—"),
        styled(
            "QLabel { color: {text}; font-size: 28px; font-weight: 800; font-family: {families}; }",
            {{"families", css_family_list(QStringList{QString::fromUtf8(TOKENS.font_num)} +
                                          cjk_fallback_families())}}));
    set_letter_spacing(value, -0.03);
    layout->addWidget(value);

    // Lets the caller update a row by its name. Names must differ: with a repeated one both rows
    // appear, but the map keeps the later label and the earlier one stays at the dash. The card
    // shows rows in the given order, while the map is sorted by name.
    QMap<QString, QLabel*> row_values;
    for (const QString& name : rows) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(look_label(name, "note11"));
        row->addStretch();
        QLabel* row_value =
            styled_label(QStringLiteral("—"),
                         styled("QLabel { color: {text_2}; font-size: 12px; font-weight: 700; }"));
        row->addWidget(row_value);
        layout->addLayout(row);
        row_values.insert(name, row_value);
    }
    return {card, value, row_values};
}

// An entry absent from the plan reads as empty text, so a partly filled map still gives a card.
QFrame* power_plan_card(const QVariantMap& plan, const std::function<void()>& on_apply,
                        QWidget* parent) {
    const PlanVisual& visual = plan_visual(text_entry(plan, "key"));
    const QString accent = QString::fromUtf8(visual.accent);
    // This one value decides the frame's colours, the pill's tone and the button's text and
    // behaviour, so the three agree. The pill's wording comes separately, from status_label.
    const QString status = plan_status(plan);
    const bool active = status == QLatin1String("active");

    // The active plan gets an accent border and a fill of the accent at 0x14, about 8 percent
    // opacity. Other plans keep the neutral surface and border, apart from the strip, until the
    // pointer is over them.
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("powerPlanCard"));
    card->setMinimumHeight(132);
    // The coloured strip is the card's own left edge, so it follows the rounded corners.
    card->setStyleSheet(
        styled("QFrame#powerPlanCard { background: {fill}; border: 1px solid {edge};"
               " border-left: 4px solid {accent}; border-radius: {r_md}px; }"
               " QFrame#powerPlanCard:hover { border-color: {accent}; }"
               " QFrame#powerPlanCard QLabel { background: transparent; }",
               {{"fill", active ? tint(accent, 0x14) : QString::fromUtf8(TOKENS.surface_1)},
                {"edge", active ? accent : QString::fromUtf8(TOKENS.border)},
                {"accent", accent}}));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(18, 16, 18, 16);
    body->setSpacing(10);
    row->addLayout(body, 1);

    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    // Passing both texts to a single arg call fills the markers in one pass, so a marker inside
    // the series text would not be replaced. The key varno_amd gives "工作室方案  ·  AMD".
    QLabel* series =
        styled_label(QStringLiteral("%1  ·  %2")
                         .arg(QString::fromUtf8(visual.series), QString::fromUtf8(visual.label)),
                     styled("QLabel { color: {accent}; font-size: 10px; font-weight: 700; }",
                            {{"accent", accent}}));
    // The object names allow parts of the card to be found with findChild. planFeature is shared
    // by the tags, so getting them together takes findChildren.
    series->setObjectName(QStringLiteral("planSeries"));
    set_letter_spacing(series, 0.12);
    heading->addWidget(series);
    QLabel* title =
        styled_label(text_entry(plan, "title"),
                     styled("QLabel { color: {text}; font-size: 15px; font-weight: 700; }"));
    title->setWordWrap(true);
    heading->addWidget(title);
    // The heading takes the spare width and so pushes the pill to the right edge; the pill's top
    // alignment keeps it level with the first line when the title wraps.
    head->addLayout(heading, 1);
    QLabel* pill = status_pill(text_entry(plan, "status_label"), plan_pill_tone(status));
    pill->setObjectName(QStringLiteral("planStatus"));
    head->addWidget(pill, 0, Qt::AlignTop);
    body->addLayout(head);

    QLabel* description = styled_label(text_entry(plan, "description"),
                                       styled("QLabel { color: {text_2}; font-size: 12px; }"));
    description->setWordWrap(true);
    body->addWidget(description);

    auto* meta = new QHBoxLayout;
    meta->setSpacing(8);
    const QString cpu_hint = text_entry(plan, "cpu_hint").trimmed();
    // Without a hint a stretch takes its place, so the risk pill stays at the right in both cases.
    if (cpu_hint.isEmpty()) {
        meta->addStretch();
    } else {
        QLabel* hint = look_label(cpu_hint, "note11", true);
        meta->addWidget(hint, 1);
    }
    // Text of spaces alone counts as empty here and adds no pill.
    const QString risk = text_entry(plan, "risk").trimmed();
    if (!risk.isEmpty())
        meta->addWidget(status_pill(risk, QStringLiteral("muted")), 0, Qt::AlignRight);
    body->addLayout(meta);

    const QStringList features = shown_features(plan);
    // With nothing to show the row is left out, since an empty layout would still add its spacing
    // to the body.
    if (!features.isEmpty()) {
        auto* tags = new QHBoxLayout;
        tags->setSpacing(6);
        for (const QString& feature : features) {
            QLabel* tag = feature_tag(feature);
            tag->setObjectName(QStringLiteral("planFeature"));
            tags->addWidget(tag);
        }
        tags->addStretch();
        body->addLayout(tags);
    }

    auto* foot = new QHBoxLayout;
    foot->addStretch();
    // on_apply is passed for an active plan too, where plan_button leaves it unconnected.
    QPushButton* button = plan_button(status, on_apply);
    button->setObjectName(QStringLiteral("planButton"));
    foot->addWidget(button);
    body->addLayout(foot);
    return card;
}

// The frame takes over the layout and the widgets already in it, so the layout must not belong to
// another widget yet. Margins set by the caller are replaced, and edge goes into the style sheet
// as given.
QFrame* hero_frame(const QString& edge, QBoxLayout* layout) {
    auto* hero = new QFrame;
    hero->setObjectName(QStringLiteral("heroFrame"));
    hero->setStyleSheet(
        styled("QFrame#heroFrame { background: {surface_1}; border: 1px solid {border};"
               " border-left: 4px solid {edge}; border-radius: {r_lg}px; }"
               " QFrame#heroFrame QLabel { background: transparent; border: none; }",
               {{"edge", edge}}));
    hero->setLayout(layout);
    layout->setContentsMargins(18, 16, 18, 16);
    return hero;
}

}  // namespace pellucor::ui
