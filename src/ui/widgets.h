// The ready-made widgets pages are assembled from: the sidebar's navigation button, the scroll
// wrapper, cards, titles, muted text, status pills, tags, result panels, tiles and the power
// plan card. Each carries its whole look in its own style sheet built from `TOKENS`.
#pragma once

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <span>

namespace pellucor::ui {

// A sidebar entry: the page id it leads to and an active or plain look.
class NavButton : public QPushButton {
    Q_OBJECT
public:
    NavButton(const QString& label, const QString& page_id, QWidget* parent = nullptr);

    const QString& page_id() const { return page_id_; }
    // Switches the style class and re-polishes so the new look shows at once.
    void set_active(bool active);
    bool is_active() const;

private:
    QString page_id_;
};

// A plain widget holding one frameless, content-resizing scroll area around `inner`.
QWidget* scroll_page(QWidget* inner);

// How one power plan looks, keyed by its catalogue key.
struct PlanVisual {
    const char* key;  // nullptr in the row for every other key
    const char* accent;
    const char* series;
    const char* label;
    const char* group;
};

extern const std::span<const PlanVisual> PLAN_VISUAL;
const PlanVisual& plan_visual(const QString& key);

// Colours of a status pill tone.
struct PillTone {
    const char* name;
    const char* background;
    const char* text;
    const char* border;
};

extern const std::span<const PillTone> PILL_TONES;
// Unknown tones look like "muted".
const PillTone& pill_tone(const QString& tone);
// The style sheet a pill of that tone carries; pages re-tone a pill by setting it.
QString status_pill_style(const QString& tone);

// `accent` with the given opacity out of 255, or `accent_soft` when `accent` is not #RRGGBB.
QString tint(const QString& accent, int alpha);

// Upper-cases Latin letters only; Chinese and other scripts stay as they are.
QString upper_latin(const QString& text);

QFrame* card_frame(bool md = false);
QLabel* card_title(const QString& text);
QLabel* page_title(const QString& text);
QLabel* muted(const QString& text);
// A label in one of the shared looks of the application's style sheet (see `set_look`).
QLabel* look_label(const QString& text, const char* look, bool wrap = false);
QLabel* status_pill(const QString& text, const QString& tone = QStringLiteral("muted"));
QLabel* feature_tag(const QString& text);
QPlainTextEdit* result_panel(const QString& placeholder = QStringLiteral("结果将显示在这里…"));

// A page's opening banner: surface_1 with a 4 px left edge in `edge` (#RRGGBB), radius r_lg,
// margins 18/16; `layout` (horizontal or vertical) becomes its layout.
QFrame* hero_frame(const QString& edge, QBoxLayout* layout);

QFrame* action_tile(const QString& icon, const QString& title, const QString& desc,
                    const QString& accent, const QString& button,
                    const std::function<void()>& on_click, QWidget* parent = nullptr);

struct HwInfoTile {
    QFrame* tile;
    QLabel* value;
    QLabel* meta;
};
HwInfoTile hw_info_tile(const QString& icon, const QString& label, const QString& accent,
                        QWidget* parent = nullptr);

struct MetricCard {
    QFrame* card;
    QLabel* value;
    QMap<QString, QLabel*> rows;
};
MetricCard metric_card(const QString& title, const QString& icon, const QString& accent,
                       const QStringList& rows, QWidget* parent = nullptr);

// One power plan as a console-like card. `plan` holds key, status ("active", "installed",
// "missing"), status_label, title, description, cpu_hint, risk and features (a string list);
// any entry may be missing.
QFrame* power_plan_card(const QVariantMap& plan, const std::function<void()>& on_apply,
                        QWidget* parent = nullptr);

}  // namespace pellucor::ui
