// The page kit: pills, titles, tags, tiles, the power plan card, the navigation button and the
// about page.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtTest>

#include "core/shell/version.h"
#include "ui/pages.h"
#include "ui/pages/about_page.h"
#include "ui/theme.h"
#include "ui/widgets.h"

using namespace pellucor::ui;

namespace {

// Builds a plan's entries in one expression. A key given twice keeps its last value, because
// insert() replaces what is there.
QVariantMap plan(std::initializer_list<std::pair<QString, QVariant>> entries) {
    QVariantMap map;
    for (const auto& [key, value] : entries)
        map.insert(key, value);
    return map;
}

// Searches children at every depth, not just direct ones. Callers that pass {} hand over a null
// string, which findChildren() takes as a match for any name. The texts keep the order in which
// the labels are found, and the feature tag test relies on that.
QStringList label_texts(QWidget* root, const QString& object_name) {
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>(object_name))
        texts << label->text();
    return texts;
}

}  // namespace

// The builders under test return widgets without a parent, so a test has to own the outermost one,
// usually through a unique_ptr; deleting it takes its children along. Callbacks here capture local
// counters by reference, which is why the counter is declared before the widget and so outlives
// it.
class WidgetsTest : public QObject {
    Q_OBJECT
private slots:
    // Installs the theme once, before the tests: the navigation button's colours are read from
    // rendered pixels and depend on the application's style sheet.
    void initTestCase() { configure_app_theme(*qApp); }

    void pill_tones_data() {
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("border");
        // The fill and border are the text colour at 14 and 35 percent: #22c55e is 34, 197, 94 in
        // decimal. The missing tone follows the same pattern.
        QTest::newRow("active") << "active"
                                << "rgba(34, 197, 94, 0.14)"
                                << "#22c55e"
                                << "rgba(34, 197, 94, 0.35)";
        QTest::newRow("installed") << "installed"
                                   << "#161a23"
                                   << "#9ca3af"
                                   << "#252a36";
        QTest::newRow("missing") << "missing"
                                 << "rgba(245, 158, 11, 0.14)"
                                 << "#f59e0b"
                                 << "rgba(245, 158, 11, 0.35)";
        // Here the text is a lighter shade than the fill and border, which are built from 168, 85,
        // 247, that is #a855f7.
        QTest::newRow("accent") << "accent"
                                << "rgba(168, 85, 247, 0.14)"
                                << "#c084fc"
                                << "rgba(168, 85, 247, 0.35)";
        // Shares its solid fill and border with installed; the text colour alone tells the two
        // apart.
        QTest::newRow("muted") << "muted"
                               << "#161a23"
                               << "#6b7280"
                               << "#252a36";
        QTest::newRow("danger") << "danger"
                                << "rgba(239, 68, 68, 0.14)"
                                << "#fecaca"
                                << "rgba(239, 68, 68, 0.35)";
    }
    void pill_tones() {
        QFETCH(QString, tone);
        QFETCH(QString, background);
        QFETCH(QString, text);
        QFETCH(QString, border);
        const QString style = status_pill(QStringLiteral("x"), tone)->styleSheet();
        // The semicolon is part of each search text, so a value that merely begins with the
        // expected one does not pass.
        QVERIFY(style.contains(QStringLiteral("background: %1;").arg(background)));
        QVERIFY(style.contains(QStringLiteral("color: %1;").arg(text)));
        QVERIFY(style.contains(QStringLiteral("border: 1px solid %1;").arg(border)));
    }

    void unknown_pill_tone_looks_muted_data() {
        QTest::addColumn<QString>("tone");
        QTest::newRow("unknown") << "sparkly";
        QTest::newRow("empty") << "";
        // Tone names are case-sensitive: "Active" must not give the green pill that "active" does.
        QTest::newRow("case differs") << "Active";
    }
    void unknown_pill_tone_looks_muted() {
        QFETCH(QString, tone);
        QLabel* unknown = status_pill(QStringLiteral("x"), tone);
        QLabel* muted_pill = status_pill(QStringLiteral("x"), QStringLiteral("muted"));
        // Comparing with a real muted pill, not with listed colours, keeps this test valid when
        // the muted colours change.
        QCOMPARE(unknown->styleSheet(), muted_pill->styleSheet());
        QCOMPARE(unknown->font(), muted_pill->font());
        // Neither pill has a parent, so they are deleted by hand once the comparisons are done.
        delete unknown;
        delete muted_pill;
    }

    void card_title_upper_cases_latin_letters_only_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("latin") << "cpu load"
                               << "CPU LOAD";
        QTest::newRow("mixed") << "cpu 使用率"
                               << "CPU 使用率";
        QTest::newRow("chinese") << "处理器信息"
                                 << "处理器信息";
        // Upper-casing goes beyond ASCII: é becomes É. Greek is left alone, though it has
        // capitals, so a plain QString::toUpper() would fail the row after this one.
        QTest::newRow("accented latin") << "café"
                                        << "CAFÉ";
        QTest::newRow("greek stays") << "αβ gpu"
                                     << "αβ GPU";
    }
    void card_title_upper_cases_latin_letters_only() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        std::unique_ptr<QLabel> title(card_title(text));
        QCOMPARE(title->text(), shown);
        QVERIFY(title->font().bold());
        QCOMPARE(title->font().pointSize(), 9);
    }

    void small_labels_take_their_fonts_and_classes() {
        std::unique_ptr<QLabel> title(page_title(QStringLiteral("标题")));
        // The class property is what the style sheet's selectors match on, so a changed value
        // would silently lose the title's styling.
        QCOMPARE(title->property("class").toString(), QStringLiteral("pageTitle"));
        QCOMPARE(title->font().pointSize(), 14);
        std::unique_ptr<QLabel> note(muted(QStringLiteral("说明")));
        QVERIFY(note->wordWrap());
        QCOMPARE(note->font().pointSize(), 10);
        std::unique_ptr<QPlainTextEdit> panel(result_panel());
        QVERIFY(panel->isReadOnly());
        QCOMPARE(panel->placeholderText(), QStringLiteral("结果将显示在这里…"));
        QCOMPARE(panel->minimumHeight(), 240);
    }

    // The flag changes both surface and rounding: a plain card has the darker #11141c with 20 px
    // corners, a medium one #161a23 with 16 px.
    void card_frame_plain_and_medium() {
        std::unique_ptr<QFrame> plain(card_frame());
        std::unique_ptr<QFrame> medium(card_frame(true));
        QCOMPARE(plain->property("class").toString(), QStringLiteral("card"));
        QVERIFY(plain->styleSheet().contains(QStringLiteral("background: #11141c")));
        QVERIFY(plain->styleSheet().contains(QStringLiteral("border-radius: 20px")));
        QVERIFY(medium->styleSheet().contains(QStringLiteral("background: #161a23")));
        QVERIFY(medium->styleSheet().contains(QStringLiteral("border-radius: 16px")));
    }

    void tint_needs_an_rgb_accent_data() {
        QTest::addColumn<QString>("accent");
        QTest::addColumn<QString>("tinted");
        // Qt reads eight hex digits as alpha first, so 0x1f goes in front of the colour: #a855f7
        // becomes #1fa855f7, about 12 percent opaque (31 of 255).
        QTest::newRow("rgb") << "#a855f7"
                             << "#1fa855f7";
        // Qt itself accepts #abc and red as colours, yet neither has the six digits that an alpha
        // prefix needs. These rows get a fixed tint in which both the accent and the requested
        // alpha are ignored.
        QTest::newRow("short hex") << "#abc"
                                   << "rgba(168, 85, 247, 0.14)";
        QTest::newRow("rgba") << "rgba(1, 2, 3, 0.5)"
                              << "rgba(168, 85, 247, 0.14)";
        QTest::newRow("name") << "red"
                              << "rgba(168, 85, 247, 0.14)";
    }
    void tint_needs_an_rgb_accent() {
        QFETCH(QString, accent);
        QFETCH(QString, tinted);
        QCOMPARE(tint(accent, 0x1f), tinted);
    }

    void action_tile_calls_back_and_falls_back_to_accent_soft() {
        // The callback holds a reference to this counter, so it has to be declared ahead of the
        // tile.
        int clicks = 0;
        std::unique_ptr<QFrame> tile(action_tile(QStringLiteral("⚡"), QStringLiteral("释放内存"),
                                                 QStringLiteral("说明"), QStringLiteral("red"),
                                                 QStringLiteral("立即执行"), [&] { ++clicks; }));
        QCOMPARE(tile->objectName(), QStringLiteral("actionTile"));
        auto* button = tile->findChild<QPushButton*>();
        QCOMPARE(button->text(), QStringLiteral("立即执行"));
        QCOMPARE(button->property("class").toString(), QStringLiteral("secondary"));
        // The tile is not shown: Qt Test delivers the click straight to the button, which needs no
        // window for it.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        // Relies on the chip being the first label found in the tile; a label added ahead of it
        // would break the checks below.
        QLabel* chip = tile->findChildren<QLabel*>().first();
        QCOMPARE(chip->text(), QStringLiteral("⚡"));
        QCOMPARE(chip->size(), QSize(30, 30));
        // The accent passed in is "red", which is no six-digit colour, so the chip shows the same
        // fallback that tint() gives.
        QVERIFY(
            chip->styleSheet().contains(QStringLiteral("background: rgba(168, 85, 247, 0.14)")));
    }

    void hw_info_tile_and_metric_card_start_empty() {
        const HwInfoTile info =
            hw_info_tile(QStringLiteral("C"), QStringLiteral("cpu"), QStringLiteral("#40B8FF"));
        // The struct holds plain pointers into one widget tree. Owning the tile is enough: value
        // and meta go with it and must not be deleted separately.
        std::unique_ptr<QFrame> owner(info.tile);
        QCOMPARE(info.value->text(), QStringLiteral("读取中…"));
        QCOMPARE(info.meta->text(), QStringLiteral("—"));
        // The title was passed as "cpu". filter() is case-sensitive by default, so this passes
        // only if the tile shows it in capitals.
        QVERIFY(!label_texts(info.tile, {}).filter(QStringLiteral("CPU")).isEmpty());

        const MetricCard metric =
            metric_card(QStringLiteral("内存"), QStringLiteral("M"), QStringLiteral("#a855f7"),
                        {QStringLiteral("已用"), QStringLiteral("可用")});
        std::unique_ptr<QFrame> card(metric.card);
        QCOMPARE(metric.value->text(), QStringLiteral("—"));
        // The keys come back sorted, not in the order passed in: 可 (U+53EF) comes before 已
        // (U+5DF2).
        QCOMPARE(metric.rows.keys(), (QStringList{QStringLiteral("可用"), QStringLiteral("已用")}));
        QCOMPARE(metric.rows.value(QStringLiteral("已用"))->text(), QStringLiteral("—"));
    }

    void plan_card_button_follows_status_data() {
        // A QVariant column can express a status that is absent altogether, which a QString column
        // could not tell from an empty one.
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("style_class");
        QTest::addColumn<QString>("pill_tone");
        QTest::newRow("no status") << QVariant() << "安装并启用" << true << "primary"
                                   << "missing";
        QTest::newRow("empty") << QVariant(QString()) << "安装并启用" << true << "primary"
                               << "missing";
        QTest::newRow("missing") << QVariant("missing") << "安装并启用" << true << "primary"
                                 << "missing";
        QTest::newRow("installed") << QVariant("installed") << "切换至此方案" << true << "primary"
                                   << "installed";
        QTest::newRow("active") << QVariant("active") << "当前使用中" << false << "secondary"
                                << "active";
        // A status outside the known ones still offers the install button, but its pill is muted
        // where a missing plan's is amber.
        QTest::newRow("other") << QVariant("broken") << "安装并启用" << true << "primary"
                               << "muted";
    }
    void plan_card_button_follows_status() {
        QFETCH(QVariant, status);
        QFETCH(QString, button);
        QFETCH(bool, enabled);
        QFETCH(QString, style_class);
        QFETCH(QString, pill_tone);
        QVariantMap entries =
            plan({{"key", "varno"}, {"title", "工作室方案"}, {"status_label", "状态"}});
        // An invalid variant stands for no status at all, so the key is left out of the map
        // instead of being stored with an invalid value.
        if (status.isValid())
            entries.insert(QStringLiteral("status"), status);
        int applied = 0;
        std::unique_ptr<QFrame> card(power_plan_card(entries, [&] { ++applied; }));
        auto* push = card->findChild<QPushButton*>(QStringLiteral("planButton"));
        QCOMPARE(push->text(), button);
        QCOMPARE(push->isEnabled(), enabled);
        QCOMPARE(push->property("class").toString(), style_class);
        QCOMPARE(push->minimumSize(), QSize(120, 36));
        // The pill is checked against status_pill_style(), so this test covers which tone is
        // chosen and leaves the colours to the pill tests.
        QCOMPARE(card->findChild<QLabel*>(QStringLiteral("planStatus"))->styleSheet(),
                 status_pill_style(pill_tone));
        QTest::mouseClick(push, Qt::LeftButton);
        // Qt ignores clicks on a disabled button, so the callback must not run for the active
        // plan; in the other rows one click runs it exactly once.
        QCOMPARE(applied, enabled ? 1 : 0);
    }

    void active_plan_card_has_accent_border_and_tint() {
        std::unique_ptr<QFrame> active(
            power_plan_card(plan({{"key", "varno_intel"}, {"status", "active"}}), {}));
        // The fill is the border colour with an alpha of 0x14 in front, 20 of 255 or about 8
        // percent. The empty callback will do because this test clicks nothing.
        QVERIFY(active->styleSheet().contains(QStringLiteral("background: #145b9fd4")));
        QVERIFY(active->styleSheet().contains(QStringLiteral("border: 1px solid #5b9fd4")));
        // The key is the same and just the status is gone, so the neutral colours show that the
        // highlight comes from the status and not from the plan.
        std::unique_ptr<QFrame> other(power_plan_card(plan({{"key", "varno_intel"}}), {}));
        QVERIFY(other->styleSheet().contains(QStringLiteral("background: #11141c")));
        QVERIFY(other->styleSheet().contains(QStringLiteral("border: 1px solid #252a36")));
    }

    void plan_card_shows_at_most_four_feature_tags_data() {
        QTest::addColumn<QStringList>("features");
        QTest::addColumn<QStringList>("shown");
        // Tags past the fourth are dropped from the end, so the order of the features decides
        // which ones are seen.
        QTest::newRow("six") << QStringList{"a", "b", "c", "d", "e", "f"}
                             << QStringList{"a", "b", "c", "d"};
        // An entry made up of spaces counts as blank, just like an empty one, and leaves no empty
        // tag behind.
        QTest::newRow("blanks skipped") << QStringList{" ", "a", "", "b"} << QStringList{"a", "b"};
        QTest::newRow("all blank") << QStringList{" ", ""} << QStringList{};
        QTest::newRow("none") << QStringList{} << QStringList{};
    }
    void plan_card_shows_at_most_four_feature_tags() {
        QFETCH(QStringList, features);
        QFETCH(QStringList, shown);
        std::unique_ptr<QFrame> card(
            power_plan_card(plan({{"key", "varno"}, {"features", features}}), {}));
        QCOMPARE(label_texts(card.get(), QStringLiteral("planFeature")), shown);
    }

    void plan_card_series_line_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("rail");
        QTest::newRow("studio") << "varno_amd"
                                << "工作室方案  ·  AMD"
                                << "#d97757";
        QTest::newRow("system") << "high_perf"
                                << "工作室方案  ·  系统"
                                << "#c4a574";
        // A key that is not recognised is labelled as a custom plan and gets #c084fc for its
        // strip, so plans from elsewhere still show a complete card.
        QTest::newRow("unknown") << "my_plan"
                                 << "方案  ·  自定义"
                                 << "#c084fc";
        QTest::newRow("missing key") << ""
                                     << "方案  ·  自定义"
                                     << "#c084fc";
    }
    void plan_card_series_line() {
        QFETCH(QString, key);
        QFETCH(QString, series);
        QFETCH(QString, rail);
        std::unique_ptr<QFrame> card(power_plan_card(plan({{"key", key}}), {}));
        QCOMPARE(card->findChild<QLabel*>(QStringLiteral("planSeries"))->text(), series);
        QVERIFY(card->styleSheet().contains(QStringLiteral("border-left: 4px solid ") + rail));
    }

    void plan_card_strip_keeps_the_rounded_corners() {
        QWidget host;
        // Black appears in none of the card's expected colours, so a black pixel can only be the
        // host showing through. The rule reaches the card as well, but the card's own sheet takes
        // precedence.
        host.setStyleSheet(QStringLiteral("QWidget { background: #000000; }"));
        auto* layout = new QVBoxLayout(&host);
        // Without margins the card fills the host, which puts its corners exactly at the corners
        // of the picture.
        layout->setContentsMargins(0, 0, 0, 0);
        QFrame* card = power_plan_card(plan({{"key", "varno"}}), {});
        // The layout makes the card a child of the host, which deletes it; that is why no
        // unique_ptr holds it here.
        layout->addWidget(card);
        host.resize(420, 200);
        host.show();
        // The layout has to have run before the geometry is read, or the sample points would miss
        // the card.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QImage image = host.grab().toImage();
        const QRect box = card->geometry();
        // The corner pixels lie outside the rounded card: no strip colour there.
        QCOMPARE(image.pixelColor(box.topLeft()).name(), QStringLiteral("#000000"));
        // bottomLeft() is the last row inside the rectangle, not the one below it, so the point
        // still lies within the picture.
        QCOMPARE(image.pixelColor(box.bottomLeft()).name(), QStringLiteral("#000000"));
        // Half way down, the strip is there in the plan's colour.
        QCOMPARE(image.pixelColor(box.left() + 1, box.center().y()).name(),
                 QStringLiteral("#c4a574"));
    }

    void nav_button_shows_active_look_at_once() {
        NavButton button(QStringLiteral("首页"), QStringLiteral("home"));
        // The size fixes the sample point: at a height of 42, (1, 21) is half way down and inside
        // the 3 px left border.
        button.resize(200, 42);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QCOMPARE(button.property("class").toString(), QStringLiteral("navItem"));
        QVERIFY(button.grab().toImage().pixelColor(1, 21) != QColor(0xa8, 0x55, 0xf7));

        button.set_active(true);
        QVERIFY(button.is_active());
        // The 3 px accent border on the left is drawn by the very next grab.
        QCOMPARE(button.grab().toImage().pixelColor(1, 21), QColor(0xa8, 0x55, 0xf7));

        button.set_active(false);
        // Switching back has to undo both the class and the painted border; checking the class
        // alone would miss a button that was not restyled.
        QCOMPARE(button.property("class").toString(), QStringLiteral("navItem"));
        QVERIFY(button.grab().toImage().pixelColor(1, 21) != QColor(0xa8, 0x55, 0xf7));
    }

    void nav_button_focus_is_an_outline_inside_the_item() {
        NavButton button(QStringLiteral("首页"), QStringLiteral("home"));
        QCOMPARE(button.focusPolicy(), Qt::TabFocus);  // a click leaves no focus outline
        button.resize(200, 42);
        button.show();
        // A widget reports focus only while its window is active, so being exposed is not enough
        // here, unlike in the test above.
        QVERIFY(QTest::qWaitForWindowActive(&button));
        // Has to be taken before setFocus(), since it is the reference for the text position
        // below.
        const QImage unfocused = button.grab().toImage();
        button.setFocus(Qt::TabFocusReason);
        QVERIFY(button.hasFocus());
        const QImage focused = button.grab().toImage();
        // The accent outline runs along every edge; the text sits where it did.
        const QColor accent(0xa8, 0x55, 0xf7);
        // At 200 by 42 the samples are the outermost pixels: x 0 on the left, x 199 on the right
        // and y 0 at the top.
        QCOMPARE(focused.pixelColor(0, 21), accent);
        QCOMPARE(focused.pixelColor(199, 21), accent);
        QCOMPARE(focused.pixelColor(100, 0), accent);
        // Leaves out 2 px on every side (200 - 4 = 196, 42 - 4 = 38). The rest must be identical,
        // so the outline may be at most 2 px wide and must not shift the contents.
        QCOMPARE(focused.copy(2, 2, 196, 38), unfocused.copy(2, 2, 196, 38));
    }

    void scroll_wrapper_holds_a_frameless_resizing_area() {
        // The scroll area takes ownership of this widget, so deleting the wrapper frees it and it
        // must not be deleted here.
        auto* inner = new QWidget;
        std::unique_ptr<QWidget> wrapper(wrap_scroll(inner));
        auto* area = wrapper->findChild<QScrollArea*>();
        QVERIFY(area);
        // Makes the inner page follow the width of the area; otherwise it would keep its own size
        // when the window is resized.
        QVERIFY(area->widgetResizable());
        QCOMPARE(area->frameShape(), QFrame::NoFrame);
        QCOMPARE(area->widget(), inner);
        QCOMPARE(wrapper->layout()->contentsMargins(), QMargins());
    }

    void about_page_shows_version_publisher_and_features() {
        // The page gets a callback that merely records the address, so the click below opens no
        // browser. The list is captured by reference and has to outlive the page.
        QStringList opened;
        AboutPage page(QStringLiteral("https://home.test/"),
                       [&](const QString& address) { opened << address; });
        QCOMPARE(page.title(), QStringLiteral("关于"));
        QCOMPARE(page.subtitle(), QStringLiteral("专业 PC 性能优化与硬件调校控制中心。"));
        // The version is written out here, so raising it means changing this expectation as well.
        QCOMPARE(page.findChild<QLabel*>(QStringLiteral("aboutVersion"))->text(),
                 QStringLiteral("v3.0.2"));
        const QStringList texts = label_texts(&page, {});
        QVERIFY(texts.contains(QStringLiteral("VARNO × TARSK超频工作室")));
        QVERIFY(texts.contains(QStringLiteral("Pellucor")));
        QVERIFY(texts.contains(QStringLiteral(
            "诚实展示系统状态，不伪造提速结果。优化默认需确认；高危项会提示备份与回滚。")));
        // The tags are UTF-8 literals: they are converted for the comparison and used unchanged as
        // the failure message.
        for (const char* tag :
             {"系统优化", "系统延迟", "电源计划", "游戏优化", "系统清理", "安全日志"}) {
            QVERIFY2(texts.contains(QString::fromUtf8(tag)), tag);
        }
        auto* open = page.findChild<QPushButton*>(QStringLiteral("aboutOpenHomepage"));
        QCOMPARE(open->text(), QStringLiteral("打开官网"));
        QTest::mouseClick(open, Qt::LeftButton);
        // Comparing the whole list checks two things at once: the address arrives unchanged, and
        // one click calls back just once.
        QCOMPARE(opened, QStringList{QStringLiteral("https://home.test/")});
    }
};

QTEST_MAIN(WidgetsTest)
#include "test_widgets.moc"
