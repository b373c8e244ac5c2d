/*
 * Builds the latency page: a scheduling preset card, one card of check boxes per tweak category,
 * an action bar, a result log and a measuring section. An action that writes asks first, locks the
 * controls with set_busy, works on a worker and ends in a handler that frees the controls and
 * reports. Tweak batches run through the change journal and leave their id in last_run_id_, which
 * decides whether the undo button is enabled. The scheduling card does not touch that id. Builders
 * register their controls in buttons_, locked_ and boxes_, which the later methods loop over.
 */
#include "ui/pages/latency_panel.h"

#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/journal/change_journal.h"
#include "core/tweaks/latency_tweaks.h"
#include "core/tweaks/win32_priority.h"
#include "ui/design_tokens.h"
#include "ui/pages/journal_views.h"
#include "ui/pages/measure_section.h"
#include "ui/style_text.h"
#include "ui/widgets.h"

namespace pellucor::ui {

namespace {

// The length is passed on because a string_view need not end in a zero byte.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// An unreadable value becomes an invalid QVariant, which keeps it apart from a value of 0 that was
// really read. show_current tells the two apart with isValid().
QVariant reading(platform::Platform& platform) {
    const auto value = read_current_win32_priority(platform);
    return value ? QVariant::fromValue<quint32>(*value) : QVariant();
}

std::vector<std::string> to_ids(const QStringList& ids) {
    std::vector<std::string> out;
    for (const QString& id : ids)
        out.push_back(id.toStdString());
    return out;
}

// One style for every card of the page: its frame, labels, check boxes, combo and buttons.
const char* const kCardStyle =
    "QFrame#{name} { background: {surface_1}; border: 1px solid {border};"
    " border-left: 3px solid {accent_3}; border-radius: {r_md}px; }"
    " QLabel { background: transparent; }"
    " QCheckBox { color: {text}; spacing: 8px; padding: 2px 1px; background: transparent; }"
    " QCheckBox::indicator { width: 14px; height: 14px; border-radius: 3px;"
    " border: 1px solid {border}; background: {surface_2}; }"
    " QCheckBox::indicator:checked { background: {accent_soft}; border: 1px solid {accent_2};"
    " image: url(:/pellucor/images/tick.svg); }"
    " QComboBox { min-height: 32px; padding: 3px 8px; border-radius: 8px;"
    " background: {surface_2}; border: 1px solid {border}; color: {text}; }"
    " QPushButton { min-height: 32px; padding: 0px 12px; }";

// The style is bound to the object name because QLabel is itself a QFrame: a plain QFrame rule
// would draw the border around the labels in the card too. Each card therefore needs its own name.
// The layout is a QVBoxLayout, which add_heading and build_win32_card rely on when they cast it.
QFrame* card(const QString& name) {
    auto* frame = new QFrame;
    frame->setObjectName(name);
    frame->setStyleSheet(styled(kCardStyle, {{"name", name}}));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);
    return frame;
}

void add_heading(QFrame* frame, const QString& title, const QString& hint) {
    auto* heading = new QVBoxLayout;
    heading->setSpacing(1);
    QLabel* title_label = look_label(title, "text13b");
    QLabel* hint_label = look_label(hint, "note11", true);
    heading->addWidget(title_label);
    heading->addWidget(hint_label);
    // The cast is unchecked, so frame must come from card().
    static_cast<QVBoxLayout*>(frame->layout())->addLayout(heading);
}

QLabel* small_note(const QString& text) {
    return look_label(text, "note11clear", true);
}

// Escaping comes first; the other way round the inserted <br> would be escaped and shown as text.
// "a<b", a line break and "c" become "a&lt;b<br>c".
QString escaped(const QString& text) {
    QString out = text.toHtmlEscaped();  // &, <, > and the double quote
    return out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

QString tweak_text(const LatencyTweak& tweak) {
    return qs(tweak.label) + QStringLiteral("  ·  ") + qs(tweak.risk);
}

// Returns the first preset with this value, or nothing for a value outside the table.
std::optional<Win32PriorityPreset> preset_of_value(std::uint32_t value) {
    for (const Win32PriorityPreset& preset : WIN32_PRIORITY_PRESETS) {
        if (preset.value == value)
            return preset;
    }
    return std::nullopt;
}

// The data is looked up as quint32, the type build_win32_card stores. An unknown key gives -1,
// which leaves the combo with no selection, and apply_preset then refuses to go on.
int combo_index_of(const QComboBox* combo, std::string_view key) {
    const auto preset = preset_by_key(key);
    return preset ? combo->findData(QVariant::fromValue<quint32>(preset->value)) : -1;
}

}  // namespace

// Builds the log's text in order: the counts, the header, one row per line and the summary. An
// empty header or summary is left out together with its block.
QString digest_html(const ActionResults& lines, const QString& header, const QString& summary) {
    const auto n_ok = std::count_if(lines.begin(), lines.end(), [](auto& r) { return r.ok; });
    // The size is cast to a signed type before subtracting. With 5 lines of which 3 are ok, this
    // gives 2.
    const auto n_failed = static_cast<qsizetype>(lines.size()) - n_ok;
    // Only fixed markup goes through the style template; the texts are appended escaped, so a
    // message is shown exactly as it reads.
    QString html = styled(
        "<div style=\"font-family: '{font_ui}'; font-size: 12px; color: {text_2};\">"
        "<div style=\"margin-bottom: 8px;\"><b style=\"color: {ok};\">成功 {n_ok}</b>"
        "&nbsp;&nbsp;·&nbsp;&nbsp;<b style=\"color: {danger};\">失败 {n_failed}</b></div>",
        {{"font_ui", QString::fromUtf8(TOKENS.font_ui)},
         {"n_ok", QString::number(n_ok)},
         {"n_failed", QString::number(n_failed)}});
    // styled fills the colour and leaves %1 for arg, which turns the margin into margin-bottom for
    // the header and margin-top for the summary.
    const QString muted_block = styled("<div style=\"color: {text_3}; margin-%1: 8px;\">");
    if (!header.isEmpty())
        html +=
            muted_block.arg(QStringLiteral("bottom")) + escaped(header) + QStringLiteral("</div>");
    // An empty list means no results yet, both before the first action and while a batch runs; the
    // header tells the two apart.
    if (lines.empty()) {
        html += styled("<div style=\"color: {text_3};\">等待执行…</div>");
    } else {
        const QString line_start = styled(
            "<p style=\"margin: 0; padding: 5px 0; border-bottom: 1px solid {border};\">"
            "<span style=\"color: %1;\">●</span>&nbsp;<span style=\"color: {text};\">");
        for (const ActionResult& line : lines) {
            // arg is called on the row template before the message is added, so a percent sign in
            // a message is not taken for a placeholder.
            html += line_start.arg(QString::fromUtf8(line.ok ? TOKENS.ok : TOKENS.danger)) +
                    escaped(QString::fromStdString(line.message)) + QStringLiteral("</span></p>");
        }
    }
    if (!summary.isEmpty())
        html +=
            muted_block.arg(QStringLiteral("top")) + escaped(summary) + QStringLiteral("</div>");
    return html + QStringLiteral("</div>");
}

// ---- jobs ----------------------------------------------------------------------------------

namespace {

// Runs on the worker and must not touch widgets; the ids arrive as a copy.
TweaksOutcome run_tweaks(platform::Platform& platform, const QStringList& selected, bool restore) {
    const std::vector<std::string> ids = to_ids(selected);
    TweaksOutcome outcome;
    // Apply and restore are both journaled, under different origin names, so a restore can be
    // undone like an apply. The selection is stored as an object with the ids under "latency".
    const JournaledRun run = journal_page_run(
        platform, restore ? "系统延迟 恢复" : "系统延迟", nlohmann::ordered_json{{"latency", ids}},
        [&](platform::Platform& machine) {
            outcome.results =
                restore ? restore_latency_tweaks(machine, ids) : apply_latency_tweaks(machine, ids);
        });
    // A journal note is added as a failing line, so it shows in the log and in the counts: 4
    // successful tweaks plus a note give 成功 4, 失败 1, and tweaks_done reports 部分失败.
    if (!run.note.isEmpty())
        outcome.results.push_back({false, run.note.toStdString()});
    outcome.run_id = run.run_id;
    return outcome;
}

}  // namespace

// ---- the page ------------------------------------------------------------------------------

LatencyPanel::LatencyPanel(platform::Platform& platform, QWidget* parent)
    : QWidget(parent), platform_(platform) {
    // Registers the list type with Qt's meta-object system, which queued signals need to carry it.
    qRegisterMetaType<ActionResults>();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* hero = new QFrame;
    hero->setObjectName(QStringLiteral("latencyHero"));
    hero->setStyleSheet(
        styled("QFrame#latencyHero { background: {surface_1}; border: 1px solid {border};"
               " border-left: 4px solid {accent_2}; border-radius: {r_md}px; }"
               " QLabel { background: transparent; }"));
    auto* hero_layout = new QVBoxLayout(hero);
    hero_layout->setContentsMargins(14, 10, 14, 10);
    hero_layout->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("系统延迟"));
    title->setStyleSheet(styled("QLabel { font-size: 16px; font-weight: 700; color: {text}; }"));
    hero_layout->addWidget(title);
    hero_layout->addWidget(
        small_note(QStringLiteral("含调度方案，以及 MMCSS / 定时器 / 输入 / UI / 网络 / "
                                  "中断·DPC。部分项需管理员或重启；实验项请先单项测试。")));
    layout->addWidget(hero);

    layout->addWidget(build_win32_card());
    // The cards follow the table, so a new category there gets its card without a change here. The
    // order also sets the order of boxes_ and thus of selected_ids().
    for (int i = 0; i < static_cast<int>(CATEGORY_META.size()); ++i)
        layout->addWidget(build_category_card(i));
    layout->addWidget(build_action_bar());
    layout->addWidget(build_log_card(), 1);
    measure_ = new MeasureSection(platform_);
    layout->addWidget(measure_);

    // Has to come after the builders, which fill buttons_ through add_button.
    for (QPushButton* b : buttons_)
        b->setCursor(Qt::PointingHandCursor);
    // This first reading is taken on the calling thread; later ones come back from the worker with
    // a Win32Outcome.
    show_current(reading(platform_));
    // Needs log_ and elevation_, so it must follow build_log_card().
    show_digest({}, QStringLiteral("等待执行…"), {});
}

// Keeps the button in buttons_ for the lookup by text. Whether a running job locks it is up to the
// caller, who adds it to locked_.
QPushButton* LatencyPanel::add_button(const QString& text, const char* style_class) {
    auto* b = new QPushButton(text);
    b->setProperty("class", style_class);
    buttons_.append(b);
    return b;
}

// Finds a button by its visible text, the first match winning, or returns null. The captions
// therefore act as keys and should stay unique on the page.
QPushButton* LatencyPanel::button(const QString& text) const {
    for (QPushButton* b : buttons_) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

QWidget* LatencyPanel::build_win32_card() {
    QFrame* frame = card(QStringLiteral("latencyWin32"));
    auto* layout = static_cast<QVBoxLayout*>(frame->layout());
    add_heading(frame, QStringLiteral("调度优先级"),
                QStringLiteral("Win32PrioritySeparation · 前台时间片"));
    combo_ = new QComboBox;
    for (const Win32PriorityPreset& preset : WIN32_PRIORITY_PRESETS) {
        // The item carries the registry value itself, so apply_preset does not depend on the
        // item's position or wording.
        combo_->addItem(qs(preset.label) + QStringLiteral("  ·  ") + qs(preset.risk),
                        QVariant::fromValue<quint32>(preset.value));
        const QString tip = preset.reg_file.empty()
                                ? qs(preset.note)
                                : QStringLiteral("对应文件：") + qs(preset.reg_file) +
                                      QLatin1Char('\n') + qs(preset.note);
        // The tip belongs to the item just added, which is the last one, hence count() - 1.
        combo_->setItemData(combo_->count() - 1, tip, Qt::ToolTipRole);
    }
    combo_->setCurrentIndex(combo_index_of(combo_, DEFAULT_PRESET_KEY));
    layout->addWidget(combo_);
    // Controls in locked_ are disabled while a job runs, so the preset cannot be changed during a
    // write.
    locked_.append(combo_);
    current_ = small_note({});
    layout->addWidget(current_);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    QPushButton* apply = add_button(QStringLiteral("应用调度方案"), "primary");
    QPushButton* restore = add_button(QStringLiteral("恢复调度默认"), "secondary");
    connect(apply, &QPushButton::clicked, this, &LatencyPanel::apply_preset);
    connect(restore, &QPushButton::clicked, this, &LatencyPanel::restore_preset);
    locked_ << apply << restore;
    row->addWidget(apply);
    row->addWidget(restore);
    row->addStretch();
    layout->addLayout(row);
    return frame;
}

QWidget* LatencyPanel::build_category_card(int category) {
    // The index must lie within CATEGORY_META; the constructor's loop sees to that.
    const LatencyCategory& meta = CATEGORY_META[static_cast<std::size_t>(category)];
    QFrame* frame = card(QStringLiteral("latencyCat_") + qs(meta.id));
    add_heading(frame, qs(meta.title), qs(meta.hint));
    for (const LatencyTweak& tweak : tweaks_by_category(meta.id)) {
        auto* box = new QCheckBox(tweak_text(tweak));
        box->setChecked(tweak.default_on);
        box->setToolTip(qs(tweak.tip));
        frame->layout()->addWidget(box);
        // The id is stored beside its box, so selected_ids() and check_defaults() need no lookup
        // by caption.
        boxes_.append({qs(tweak.id), box});
        locked_.append(box);
    }
    return frame;
}

QWidget* LatencyPanel::build_action_bar() {
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("latencyBar"));
    bar->setStyleSheet(
        styled("QFrame#latencyBar { background: {surface_1}; border: 1px solid {border};"
               " border-radius: {r_md}px; }"
               " QLabel { background: transparent; }"
               " QPushButton { min-height: 32px; padding: 0px 14px; }"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(6);
    auto* hint = small_note(QStringLiteral("勾选上方项后执行"));
    hint->setWordWrap(false);
    layout->addWidget(hint);
    layout->addStretch();
    // Text, look, action, and whether a running worker locks it.
    struct BarButton {
        const char* text;
        const char* style_class;
        void (LatencyPanel::*action)();
        bool locked_while_busy;
    };
    // The first two only set check marks and stay usable during a job, which works on its own copy
    // of the ids. The other four start a job and are locked by a running one.
    const BarButton bar_buttons[] = {
        {"勾选默认项", "secondary", &LatencyPanel::check_defaults, false},
        {"清空勾选", "secondary", &LatencyPanel::clear_checks, false},
        {"应用所选优化", "primary", &LatencyPanel::apply_tweaks, true},
        {"恢复所选默认", "secondary", &LatencyPanel::restore_tweaks, true},
        {"预览", "secondary", &LatencyPanel::preview_tweaks, true},
        {"撤销本次", "secondary", &LatencyPanel::undo_last_batch, true},
    };
    for (const BarButton& row : bar_buttons) {
        QPushButton* b = add_button(QString::fromUtf8(row.text), row.style_class);
        connect(b, &QPushButton::clicked, this, row.action);
        if (row.locked_while_busy)
            locked_.append(b);
        layout->addWidget(b);
    }
    // The text must match the table above exactly. After a renamed caption the lookup returns null
    // and this call would go through a null pointer; the same holds for the undo button below.
    button(QStringLiteral("恢复所选默认"))
        ->setToolTip(QStringLiteral("恢复为修改前的值；本程序没有修改记录的项写入常见默认值"));
    undo_button_ = button(QStringLiteral("撤销本次"));
    undo_button_->setToolTip(QStringLiteral("将上一次应用或恢复所做的变更恢复为之前的状态"));
    // There is no batch to undo yet; set_busy enables the button once last_run_id_ is filled.
    undo_button_->setEnabled(false);
    return bar;
}

QWidget* LatencyPanel::build_log_card() {
    QFrame* frame = card(QStringLiteral("latencyLog"));
    add_heading(frame, QStringLiteral("执行结果"), QStringLiteral("摘要条样式 · 成功/失败计数"));
    log_ = new QTextBrowser;
    log_->setReadOnly(true);
    // Following a link would replace the log with the link's target, so navigation is switched
    // off.
    log_->setOpenLinks(false);
    log_->setOpenExternalLinks(false);
    log_->setMinimumHeight(140);
    log_->setMaximumHeight(200);
    log_->setStyleSheet(
        styled("QTextBrowser { background: {surface_2}; border: none;"
               " border-radius: {r_sm}px; padding: 8px; }"));
    frame->layout()->addWidget(log_);
    elevation_ = new ElevationOffer;
    frame->layout()->addWidget(elevation_);
    return frame;
}

// Each job start calls this with true and each ending, failed ones included, with false. A path
// that misses the second call would leave the page locked.
void LatencyPanel::set_busy(bool on) {
    busy_ = on;
    for (QWidget* control : locked_)
        control->setEnabled(!on);
    // Runs after the loop on purpose: the undo button is in locked_ too, so the loop enables it
    // even when there is no batch, and this line corrects that. The null check covers calls made
    // before the action bar is built.
    if (undo_button_ != nullptr)
        undo_button_->setEnabled(!on && !last_run_id_.isEmpty());
}

void LatencyPanel::show_current(const QVariant& current) {
    current_->setText(current.isValid()
                          ? QStringLiteral("当前：") +
                                QString::fromStdString(format_priority_value(current.toUInt()))
                          : QStringLiteral("当前：无法读取（可能需要管理员权限）"));
}

// Replaces the whole log instead of adding to it, and hands the same lines to the elevation offer
// so that both speak of one result.
void LatencyPanel::show_digest(const ActionResults& lines, const QString& header,
                               const QString& summary) {
    lines_ = lines;
    log_->setHtml(digest_html(lines, header, summary));
    elevation_->offer_for(lines);
    // Scrolls to the end, where the summary stands.
    log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
}

// The ids come in the order the cards were built, not in the order the boxes were ticked.
QStringList LatencyPanel::selected_ids() const {
    QStringList ids;
    for (const auto& [id, box] : boxes_) {
        if (box->isChecked())
            ids << id;
    }
    return ids;
}

void LatencyPanel::apply_preset() {
    if (busy())
        return;
    // Invalid when the combo has no selection, that is at index -1.
    const QVariant chosen = combo_->currentData();
    if (!chosen.isValid()) {
        QMessageBox::warning(this, QStringLiteral("无法应用"),
                             QStringLiteral("请先选择一个调度方案。"));
        return;
    }
    const quint32 value = chosen.toUInt();
    const QString label = QString::fromStdString(preset_label_for_value(value));
    // A value without a preset gives nothing, and the question then simply carries no warning.
    const auto preset = preset_of_value(value);
    const QString note = preset && preset->risk == "实验性"
                             ? QStringLiteral(
                                   "\n\n注意：当前为实验性方案，不稳定请改回「前台程序优先」"
                                   "或系统默认。")
                             : QString();
    const QString question = QStringLiteral("将写入：\n") + label + QLatin1Char('\n') +
                             QString::fromStdString(format_priority_value(value)) + note +
                             QStringLiteral("\n\n确定继续？");
    // Asked before set_busy(true), so a cancelled question leaves nothing to unlock.
    if (QMessageBox::question(this, QStringLiteral("应用调度方案"), question) != QMessageBox::Yes) {
        return;
    }
    set_busy(true);
    emit status_message(QStringLiteral("正在应用调度方案：") + label);
    // The chosen value is copied into the closure, so the worker does not read the combo.
    start_win32(false, [value](platform::Platform& platform) {
        return apply_win32_priority_separation(platform, value);
    });
}

void LatencyPanel::restore_preset() {
    if (busy())
        return;
    // The value in this text is typed out, not taken from the restore code, so the two have to be
    // kept in step by hand.
    if (QMessageBox::question(
            this, QStringLiteral("恢复调度默认"),
            QStringLiteral("将 Win32PrioritySeparation 恢复为 0x02（系统默认调度）。确定？")) !=
        QMessageBox::Yes) {
        return;
    }
    set_busy(true);
    emit status_message(QStringLiteral("正在恢复调度默认值…"));
    start_win32(true, [](platform::Platform& platform) {
        return restore_win32_priority_default(platform);
    });
}

// Shared by apply and restore, which differ only in the write they pass and in the wording
// win32_done picks. The write runs on the worker and must not touch widgets.
void LatencyPanel::start_win32(bool restore,
                               std::function<ActionResult(platform::Platform&)> write) {
    start_job_with_fallback<Win32Outcome>(
        this,
        [&platform = platform_, write = std::move(write)] {
            // The value is read back right after the write, in the same job, so the card shows
            // what the system now holds even when the write reports a failure.
            const ActionResult result = write(platform);
            return Win32Outcome{result, reading(platform)};
        },
        [this, restore](const Win32Outcome& outcome) { win32_done(outcome, restore); },
        [](const QString& error) {
            // An exception becomes an ordinary failed outcome without a reading, so win32_done
            // runs in this case too and frees the controls.
            return Win32Outcome{action_failure(error), QVariant()};
        });
}

// The one ending for both scheduling actions: it frees the controls, updates the current value,
// then reports in the log, in the status line and in a message box. It leaves last_run_id_ alone,
// so the undo button still refers to the last tweak batch.
void LatencyPanel::win32_done(const Win32Outcome& outcome, bool restore) {
    const bool ok = outcome.result.ok;
    const QString message = QString::fromStdString(outcome.result.message);
    set_busy(false);
    show_current(outcome.current);
    if (restore)
        combo_->setCurrentIndex(combo_index_of(combo_, DEFAULT_RESTORE_PRESET_KEY));
    show_digest(ActionResults{ActionResult{ok, message.toStdString()}},
                restore ? QStringLiteral("恢复调度") : QStringLiteral("调度方案"),
                ok ? QStringLiteral("完成") : QStringLiteral("失败"));
    if (restore) {
        emit status_message(ok ? QStringLiteral("已恢复调度默认值")
                               : QStringLiteral("恢复调度失败"));
    } else {
        emit status_message(ok ? QStringLiteral("调度方案已应用")
                               : QStringLiteral("调度方案应用失败"));
    }
    if (ok)
        show_outcome_box(true, restore ? QStringLiteral("恢复成功") : QStringLiteral("应用成功"),
                         message);
    else
        show_outcome_box(false, restore ? QStringLiteral("恢复失败") : QStringLiteral("应用失败"),
                         message);
}

void LatencyPanel::show_outcome_box(bool ok, const QString& title, const QString& text) {
    // On the next turn of the event loop, so the log is drawn before the box is built.
    QTimer::singleShot(0, this, [this, ok, title, text] {
        if (ok)
            QMessageBox::information(this, title, text);
        else
            QMessageBox::warning(this, title, text);
    });
}

void LatencyPanel::apply_tweaks() {
    if (busy())
        return;
    // Used for the empty check and the question only; start_tweaks reads the boxes again, and the
    // modal question keeps them from being changed in between.
    const QStringList ids = selected_ids();
    if (ids.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("未选择"),
                                 QStringLiteral("请先勾选要应用的延迟优化项。"));
        return;
    }
    QString question = QStringLiteral("将应用以下项目：");
    // Walks the tweak table and not the ids, so the labels are at hand and appear in table order.
    for (const LatencyTweak& tweak : LATENCY_TWEAKS) {
        if (ids.contains(qs(tweak.id)))
            question += QStringLiteral("\n· ") + qs(tweak.label);
    }
    question += QStringLiteral("\n\n确定继续？");
    if (QMessageBox::question(this, QStringLiteral("应用所选优化"), question) != QMessageBox::Yes)
        return;
    emit status_message(QStringLiteral("正在应用延迟优化…"));
    // Clears the previous batch's lines, so old results are not taken for those of the batch now
    // running.
    show_digest({}, QStringLiteral("正在执行…"), {});
    start_tweaks(false);
}

void LatencyPanel::restore_tweaks() {
    if (busy())
        return;
    if (selected_ids().isEmpty()) {
        QMessageBox::information(this, QStringLiteral("未选择"),
                                 QStringLiteral("请先勾选要恢复的项。"));
        return;
    }
    if (QMessageBox::question(
            this, QStringLiteral("恢复所选默认"),
            QStringLiteral(
                "将把勾选项恢复为修改前的值（本程序没有修改记录的项恢复为常见默认值）。确定？")) !=
        QMessageBox::Yes) {
        return;
    }
    emit status_message(QStringLiteral("正在恢复延迟项默认值…"));
    start_tweaks(true);
}

// Callers have done the busy check, the empty check and the question. The ids are collected while
// the closure is built, on the calling thread, so the worker never reads a check box.
void LatencyPanel::start_tweaks(bool restore) {
    set_busy(true);
    start_job_with_fallback<TweaksOutcome>(
        this,
        [&platform = platform_, ids = selected_ids(), restore] {
            return run_tweaks(platform, ids, restore);
        },
        [this](const TweaksOutcome& outcome) { tweaks_done(outcome); },
        [](const QString& error) {
            // A batch that threw gives one failing line and an empty run id, so tweaks_done
            // disables undo instead of keeping the id of an earlier batch.
            return TweaksOutcome{{action_failure(error)}, {}};
        });
}

void LatencyPanel::tweaks_done(const TweaksOutcome& outcome) {
    const ActionResults& results = outcome.results;
    // Set before set_busy(false), which reads it to decide on the undo button. Only the latest
    // batch is kept: if it has no id, the earlier batch can no longer be undone from this page.
    last_run_id_ = outcome.run_id;
    set_busy(false);
    const auto n_ok = std::count_if(results.begin(), results.end(), [](auto& r) { return r.ok; });
    const auto n_failed = static_cast<qsizetype>(results.size()) - n_ok;
    // Failures are named only when there are any: 5 results with 4 ok give "执行完毕：成功 4 项，失败 1 项",
    // and 5 with 5 ok give "执行完毕：成功 5 项".
    QString summary = QStringLiteral("执行完毕：成功 %1 项").arg(n_ok);
    if (n_failed > 0)
        summary += QStringLiteral("，失败 %1 项").arg(n_failed);
    show_digest(results, QStringLiteral("延迟优化"), summary);
    // An empty id means there is no recorded change whose effect could be measured. A restore that
    // left a run also leads to the offer.
    if (!last_run_id_.isEmpty())
        measure_->offer_measurement();
    emit status_message(summary);
    show_outcome_box(n_failed == 0,
                     n_failed > 0 ? QStringLiteral("部分失败") : QStringLiteral("完成"), summary);
}

// Asks no question, since the tweaks run against a preview. It uses the same apply_latency_tweaks
// as the real run, so the plan follows the code that would write.
void LatencyPanel::preview_tweaks() {
    if (busy_)
        return;
    set_busy(true);
    emit status_message(QStringLiteral("正在预览所选延迟优化…"));
    // The ids are converted and copied here, before the job starts. The tweaks' own results are
    // ignored, because the plan collected by the preview is what gets shown.
    start_preview(
        this, platform_,
        [ids = to_ids(selected_ids())](platform::Platform& preview) {
            apply_latency_tweaks(preview, ids);
        },
        [this](journal::Plan plan) {
            // The controls are freed before the dialog opens; it does not block, so the page can
            // be used beside it.
            set_busy(false);
            preview_dialog_ = show_plan_dialog(this, plan);
            emit status_message(QStringLiteral("预览完成：%1 项变更").arg(plan.changes.size()));
            emit preview_shown();
        },
        [this](const QString& error) {
            set_busy(false);
            const QString text = QStringLiteral("预览失败：%1").arg(error);
            emit status_message(text);
            // A failed preview leaves the log untouched and does not emit preview_shown.
            show_outcome_box(false, QStringLiteral("预览失败"), text);
        });
}

// Undoes the batch named by last_run_id_, whether that was an apply or a restore.
void LatencyPanel::undo_last_batch() {
    if (busy_ || last_run_id_.isEmpty())
        return;
    set_busy(true);
    emit status_message(QStringLiteral("正在撤销本次延迟优化…"));
    start_undo(
        this, platform_, last_run_id_,
        [this](journal::UndoReport report) {
            // Both tests are needed: when the run cannot be loaded, the report has no lines and
            // only its note tells that nothing was undone.
            const bool ok = report.ok() && report.note.empty();
            // Forgotten only after a full undo, and before set_busy(false) so that the button goes
            // grey. After a partial undo the id stays and the user can try again.
            if (ok)
                last_run_id_.clear();
            set_busy(false);
            const QString summary = ok ? QStringLiteral("已恢复为执行前的状态")
                                       : QStringLiteral("部分项目未能撤销，请查看明细");
            show_digest(undo_lines(report), QStringLiteral("撤销本次"), summary);
            emit status_message(summary);
            emit undo_finished();
        },
        [this](const QString& error) {
            // The id is kept here as well, so the button comes back enabled after an error.
            set_busy(false);
            const QString summary = QStringLiteral("撤销失败：%1").arg(error);
            show_digest({action_failure(error)}, QStringLiteral("撤销本次"), summary);
            emit status_message(summary);
            emit undo_finished();
        });
}

// Sets every box, so ticks outside the defaults are removed. An id that is not in the tweak table
// ends up unticked.
void LatencyPanel::check_defaults() {
    for (const auto& [id, box] : boxes_) {
        const LatencyTweak* tweak = latency_tweak_by_id(id.toStdString());
        box->setChecked(tweak != nullptr && tweak->default_on);
    }
}

void LatencyPanel::clear_checks() {
    for (const auto& [id, box] : boxes_)
        box->setChecked(false);
}

}  // namespace pellucor::ui
