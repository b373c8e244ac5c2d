#include "ui/pages/system_shortcuts_panel.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>
#include <tuple>

#include "core/diagnostics/system_shortcuts.h"
#include "ui/background.h"
#include "ui/design_tokens.h"
#include "ui/style_text.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace pellucor::ui {

namespace {

QString from_utf8(const std::string& text) {
    return QString::fromStdString(text);
}

QLabel* text_label(const QString& text, const char* style, bool wrap = false) {
    auto* label = new QLabel(text);
    label->setStyleSheet(styled(style));
    label->setWordWrap(wrap);
    return label;
}

QFrame* shortcuts_hero() {
    auto* layout = new QVBoxLayout;
    QFrame* hero = hero_frame(QString::fromUtf8(TOKENS.accent), layout);
    layout->setSpacing(6);
    layout->addWidget(text_label(QStringLiteral("系统快捷入口"),
                                 "QLabel { color: {text}; font-size: 16px; font-weight: 700; }"));
    layout->addWidget(
        text_label(QStringLiteral("一键打开常用 Windows 设置与管理工具，无需在开始菜单里翻找。"),
                   "QLabel { color: {text_3}; font-size: 12px; }", true));
    return hero;
}

QPushButton* make_open_button() {
    auto* button = new QPushButton(QStringLiteral("打开"));
    button->setMinimumHeight(32);
    button->setCursor(Qt::PointingHandCursor);
    set_look(button, "openShortcut");
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

QFrame* shortcut_card(const SystemShortcut& shortcut, QPushButton* button) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("shortcutCard"));  // styled by the application's sheet
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(6);
    layout->addWidget(look_label(from_utf8(shortcut.label), "text13b"));
    layout->addWidget(look_label(from_utf8(shortcut.description), "note11", true));
    layout->addWidget(button, 0, Qt::AlignRight);
    return card;
}

// A section's frame and the two-column grid its cards fill.
std::pair<QFrame*, QGridLayout*> section_block(const QString& name) {
    auto* block = new QFrame;
    block->setObjectName(QStringLiteral("shortcutSection"));  // styled by the application's sheet
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    QLabel* head = look_label(name, "sectionHead11");
    QFont spaced = head->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 11 * 0.08);
    head->setFont(spaced);
    layout->addWidget(head);
    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    return {block, grid};
}

}  // namespace

SystemShortcutsPanel::SystemShortcutsPanel(platform::Platform& platform, QWidget* parent)
    : QWidget(parent), platform_(platform) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(shortcuts_hero());

    for (std::string_view section : SECTION_ORDER) {
        QFrame* block = nullptr;
        QGridLayout* grid = nullptr;
        int placed = 0;
        for (const SystemShortcut& shortcut : SYSTEM_SHORTCUTS()) {
            if (shortcut.section != section)
                continue;
            if (block == nullptr) {
                std::tie(block, grid) = section_block(
                    QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size())));
            }
            const QString id = from_utf8(shortcut.id);
            QPushButton* button = make_open_button();
            button->setObjectName(QStringLiteral("open_") + id);
            connect(button, &QPushButton::clicked, this, [this, id] { open_shortcut(id); });
            open_buttons_.insert(id, button);
            grid->addWidget(shortcut_card(shortcut, button), placed / 2, placed % 2);
            ++placed;
        }
        if (block != nullptr)
            layout->addWidget(block);
    }
    layout->addWidget(look_label(QStringLiteral("部分工具可能需要管理员权限；注册表等操作请谨慎。"),
                                 "note11", true));
    layout->addStretch();
}

void SystemShortcutsPanel::open_shortcut(const QString& shortcut_id) {
    QPushButton* button = open_buttons_.value(shortcut_id);
    if (button != nullptr && !button->isEnabled())
        return;  // this shortcut's launch is still reporting
    if (button != nullptr)
        button->setEnabled(false);
    platform::Platform* platform = &platform_;
    const std::string id = shortcut_id.toStdString();
    start_job_with_fallback<ActionResult>(
        this, [platform, id] { return open_system_shortcut(*platform, id); },
        [this, shortcut_id](const ActionResult& result) { report(shortcut_id, result); },
        action_failure);
}

void SystemShortcutsPanel::report(const QString& shortcut_id, const ActionResult& result) {
    if (QPushButton* button = open_buttons_.value(shortcut_id))
        button->setEnabled(true);
    const QString message = from_utf8(result.message);
    emit status_message(message);
    if (!result.ok)
        QMessageBox::warning(this, QStringLiteral("无法打开"), message);
    emit launch_finished(shortcut_id, result.ok);
}

}  // namespace pellucor::ui
