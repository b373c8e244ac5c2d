// The main window: start page, navigation, header, administrator badge and the page slots.
#include <QApplication>
#include <QScrollArea>
#include <QSignalSpy>
#include <QtTest>

#include "fake_platform.h"
#include "ui/jobs.h"
#include "ui/main_window.h"
#include "ui/pages/power_page.h"
#include "ui/theme.h"

using namespace pellucor;
using namespace pellucor::ui;

namespace {

// One list serves as the expected order of both the sidebar and the stack, so a page's index here
// is its index in each; "power", for example, is 3. A new page has to be added at its right
// position.
const QStringList kSlotOrder{"home",      "perf",    "latency",  "power",    "game",
                             "shortcuts", "cleanup", "security", "settings", "about"};

// Collects every active button instead of stopping at the first, so comparing with a one-element
// list proves both that the right button is lit and that no other one is.
QStringList active_buttons(const OptimizerMainWindow& window) {
    QStringList active;
    for (NavButton* button : window.nav_buttons()) {
        if (button->is_active())
            active << button->page_id();
    }
    return active;
}

// Builds a two-line settings text, a `[links]` section with one `homepage` key, and parses it as a
// real file's text would be. A parse error is not looked at; a lost address would show up in the
// test that clicks the button.
core::IniDocument settings_with_homepage(const char* address) {
    std::string error;
    return core::IniDocument::parse(std::string("[links]\nhomepage=") + address + "\n", &error);
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other slots, so that every window is built with the program's theme in
    // place.
    void initTestCase() { configure_app_theme(*qApp); }

    void starts_on_home_with_its_header() {
        testing::FakePlatform platform;
        JobRunner jobs;  // made after the machine: its jobs end first
        // Locals are destroyed in reverse order: the window first, then the runner, and the
        // platform last. Keep this order of declarations in new tests, as the window is given a
        // reference to the platform.
        OptimizerMainWindow window(platform, {});
        QCOMPARE(window.windowTitle(), QStringLiteral("Pellucor"));
        QCOMPARE(window.current_page_id(), QStringLiteral("home"));
        QCOMPARE(active_buttons(window), QStringList{QStringLiteral("home")});
        QCOMPARE(window.header_title()->text(), QStringLiteral("首页"));
        QCOMPARE(window.header_hint()->text(), QStringLiteral("专业电脑性能控制中心"));
        QCOMPARE(window.status_label()->text(), QString());
    }

    void sidebar_lists_ten_pages_in_order() {
        testing::FakePlatform platform;
        JobRunner jobs;  // made after the machine: its jobs end first
        OptimizerMainWindow window(platform, {});
        QStringList ids;
        QStringList texts;
        for (NavButton* button : window.nav_buttons()) {
            ids << button->page_id();
            texts << button->text();
            QCOMPARE(button->minimumHeight(), 42);
            QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        }
        // Ids and texts are gathered in the same pass, so equal positions in the two expected
        // lists describe the same button.
        QCOMPARE(ids, kSlotOrder);
        QCOMPARE(texts, (QStringList{"首页", "系统优化", "系统延迟", "电源计划", "游戏优化",
                                     "系统快捷", "系统清理", "安全中心", "设置", "关于"}));
    }

    // Built step by step (as the start-up does while the gate waits) the window ends up the same.
    void stack_holds_the_slots_in_table_order_with_their_scroll_areas_data() {
        QTest::addColumn<bool>("stepwise");
        QTest::newRow("pages built at once") << false;
        QTest::newRow("pages built step by step") << true;
    }
    void stack_holds_the_slots_in_table_order_with_their_scroll_areas() {
        QFETCH(bool, stepwise);
        testing::FakePlatform platform;
        JobRunner jobs;  // made after the machine: its jobs end first
        OptimizerMainWindow window(platform, {}, {}, nullptr,
                                   stepwise ? PageBuilding::stepwise : PageBuilding::now);
        if (stepwise) {
            // With stepwise building the constructor leaves the stack empty; every page comes from
            // `build_next_page`.
            QCOMPARE(window.stack()->count(), 0);
            // Counts calls, not true answers. Nine calls return true and raise `steps` from 1 to
            // 10; the tenth returns false and ends the loop, and the starting 1 stands for it. One
            // more call must return false again and, as the later count of 10 shows, add no page.
            int steps = 1;
            while (window.build_next_page())
                ++steps;
            QCOMPARE(steps, 10);
            QVERIFY(!window.build_next_page());
        }
        // From here on both rows share the same checks, which is what proves that the two ways of
        // building end in the same window.
        QVERIFY(window.pages_built());
        QCOMPARE(window.current_page_id(), QStringLiteral("home"));
        QCOMPARE(active_buttons(window), QStringList{QStringLiteral("home")});
        QCOMPARE(window.stack()->count(), 10);
        // These two slots have no scroll area as a direct child; the other eight must have one.
        const QStringList unscrolled{"home", "cleanup"};
        for (int i = 0; i < kSlotOrder.size(); ++i) {
            QWidget* slot = window.page_slot(kSlotOrder[i]);
            // `indexOf` gives -1 for a widget that is not in the stack, so this catches a missing
            // slot as well as a misplaced one.
            QCOMPARE(window.stack()->indexOf(slot), i);
            // Pages may hold scroll areas of their own; the wrapper's is its direct child.
            const bool scrolled =
                slot->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
            QCOMPARE(scrolled, !unscrolled.contains(kSlotOrder[i]));
        }
        // The cleanup slot is the page itself, with no wrapper around it. Security and power sit
        // inside a scrolling wrapper, so for them the slot is only an ancestor of the page.
        QCOMPARE(window.page_slot(QStringLiteral("cleanup")), window.cleanup_page());
        QVERIFY(window.page_slot(QStringLiteral("security"))->isAncestorOf(window.security_page()));
        QVERIFY(window.page_slot(QStringLiteral("power"))->isAncestorOf(window.power_page()));
    }

    // Home has no row: the window opens on it, so a `_go` that did nothing would pass there. Every
    // row listed has to change the page, both header texts and the lit button.
    void go_switches_page_header_and_active_button_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("hint");
        QTest::newRow("perf") << "perf"
                              << "系统优化"
                              << "勾选优化项 · 分层执行 · 结果可回看";
        QTest::newRow("latency") << "latency"
                                 << "系统延迟"
                                 << "MMCSS · 定时器 · 输入 · UI · 网络 · 中断/DPC";
        QTest::newRow("power") << "power"
                               << "电源计划"
                               << "工作室调校电源方案";
        QTest::newRow("game") << "game"
                              << "游戏优化"
                              << "游戏相关系统开关";
        QTest::newRow("shortcuts") << "shortcuts"
                                   << "系统快捷"
                                   << "控制面板 · 设备管理器 · 网络 · 维护工具";
        QTest::newRow("cleanup") << "cleanup"
                                 << "系统清理"
                                 << "扫描 · 勾选 · 清理";
        QTest::newRow("security") << "security"
                                  << "安全中心"
                                  << "系统事件与快捷检查";
        QTest::newRow("settings") << "settings"
                                  << "设置"
                                  << "系统偏好与行为设置";
        QTest::newRow("about") << "about"
                               << "关于"
                               << "版本与产品信息";
    }
    void go_switches_page_header_and_active_button() {
        QFETCH(QString, page);
        QFETCH(QString, title);
        QFETCH(QString, hint);
        testing::FakePlatform platform;
        JobRunner jobs;  // made after the machine: its jobs end first
        OptimizerMainWindow window(platform, {});
        window._go(page);
        QCOMPARE(window.current_page_id(), page);
        QCOMPARE(active_buttons(window), QStringList{page});
        QCOMPARE(window.header_title()->text(), title);
        QCOMPARE(window.header_hint()->text(), hint);
    }

    void clicking_a_nav_button_goes_to_its_page() {
        testing::FakePlatform platform;
        JobRunner jobs;  // made after the machine: its jobs end first
        OptimizerMainWindow window(platform, {});
        // The last button is "about", the last id in `kSlotOrder`.
        QTest::mouseClick(window.nav_buttons().back(), Qt::LeftButton);
        QCOMPARE(window.current_page_id(), QStringLiteral("about"));
        QCOMPARE(active_buttons(window), QStringList{QStringLiteral("about")});
    }

    // The first item holds the focus when the window opens; once another page is chosen with
    // the mouse, no item but the keyboard's may keep the focus outline.
    void the_opening_focus_leaves_the_first_item_when_another_page_shows() {
        testing::FakePlatform platform;
        JobRunner jobs;  // made after the machine: its jobs end first
        OptimizerMainWindow window(platform, {});
        window.show();
        // A widget reports focus only while its window is the active one, so the checks below need
        // this wait first.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        NavButton* first = window.nav_buttons().front();
        // Sets the state by hand rather than relying on which widget the platform focuses when the
        // window opens.
        first->setFocus(Qt::TabFocusReason);
        QVERIFY(first->hasFocus());
        QTest::mouseClick(window.nav_buttons().back(), Qt::LeftButton);
        QCOMPARE(window.current_page_id(), QStringLiteral("about"));
        QVERIFY(!first->hasFocus());
        // Pressed from the keyboard, an item keeps the focus it was given.
        NavButton* power = window.nav_buttons()[3];
        // Index 3 is "power" in `kSlotOrder`. The key click sends both press and release of Space,
        // and a button counts as clicked on the release. The page changes as it does with the
        // mouse, but this time the focus must stay.
        power->setFocus(Qt::TabFocusReason);
        QTest::keyClick(power, Qt::Key_Space);
        QCOMPARE(window.current_page_id(), QStringLiteral("power"));
        QVERIFY(power->hasFocus());
    }

    // The last row passes a page's visible title, which must not be accepted in place of its id.
    void go_with_unknown_id_changes_nothing_data() {
        QTest::addColumn<QString>("page");
        QTest::newRow("unknown") << "nowhere";
        QTest::newRow("empty") << "";
        QTest::newRow("title instead of id") << "关于";
    }
    void go_with_unknown_id_changes_nothing() {
        QFETCH(QString, page);
        testing::FakePlatform platform;
        JobRunner jobs;  // made after the machine: its jobs end first
        OptimizerMainWindow window(platform, {});
        // Leaves home first: falling back to the start page on an unknown id would go unnoticed if
        // the test began there.
        window._go(QStringLiteral("game"));
        // Made after the first `_go`, so it counts only what the unknown id sets off. A refused id
        // must not make the power page load either.
        QSignalSpy loads(window.power_page(), &PowerPage::load_requested);
        window._go(page);
        QCOMPARE(window.current_page_id(), QStringLiteral("game"));
        QCOMPARE(active_buttons(window), QStringList{QStringLiteral("game")});
        QCOMPARE(window.header_title()->text(), QStringLiteral("游戏优化"));
        QCOMPARE(window.header_hint()->text(), QStringLiteral("游戏相关系统开关"));
        QCOMPARE(loads.count(), 0);
    }

    void power_page_loads_on_every_visit_only() {
        testing::FakePlatform platform;
        JobRunner jobs;  // made after the machine: its jobs end first
        OptimizerMainWindow window(platform, {});
        QSignalSpy loads(window.power_page(), &PowerPage::load_requested);
        // Visits the nine other pages first, to show that neither building the window nor opening
        // another page asks for a load.
        for (const QString& page : kSlotOrder) {
            if (page != QLatin1String("power"))
                window._go(page);
        }
        QCOMPARE(loads.count(), 0);
        window._go(QStringLiteral("power"));
        QCOMPARE(loads.count(), 1);
        // Going to the page already shown counts as a visit too and asks for a second load. A
        // shortcut that returned early for the current page would break this.
        window._go(QStringLiteral("power"));
        QCOMPARE(loads.count(), 2);
        // Leaving and coming back gives the third load: only the arrival at "power" adds one, not
        // the stop at home.
        window._go(QStringLiteral("home"));
        window._go(QStringLiteral("power"));
        QCOMPARE(loads.count(), 3);
    }

    void badge_shows_the_rights_decided_at_start_data() {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("background");
        QTest::newRow("administrator") << true << "● 管理员"
                                       << "#22c55e"
                                       << "rgba(34, 197, 94, 0.14)";
        QTest::newRow("standard user") << false << "● 普通用户"
                                       << "#f59e0b"
                                       << "rgba(245, 158, 11, 0.14)";
    }
    void badge_shows_the_rights_decided_at_start() {
        QFETCH(bool, admin);
        QFETCH(QString, text);
        QFETCH(QString, colour);
        QFETCH(QString, background);
        testing::FakePlatform platform;
        JobRunner jobs;  // made after the machine: its jobs end first
        // Has to be set before the window is made, because the badge takes its value during
        // construction.
        platform.shell_.admin = admin;
        OptimizerMainWindow window(platform, {});
        QCOMPARE(window.admin_badge()->text(), text);
        // Looks for a fragment such as `color: #22c55e;` inside the style sheet, so the spacing
        // and the closing semicolon count, while other rules in the sheet may change freely.
        QVERIFY(
            window.admin_badge()->styleSheet().contains(QStringLiteral("color: %1;").arg(colour)));
        QVERIFY(window.admin_badge()->styleSheet().contains(
            QStringLiteral("background: %1;").arg(background)));
        // Never updated while the program runs.
        platform.shell_.admin = !admin;
        // The rights were flipped just before; changing the page gives the window an occasion to
        // read them again, and the text must stay as it was.
        window._go(QStringLiteral("about"));
        QCOMPARE(window.admin_badge()->text(), text);
    }

    void failing_admin_check_shows_standard_user() {
        testing::FakePlatform platform;
        JobRunner jobs;  // made after the machine: its jobs end first
        // The fake would answer "administrator", so only the throwing check can explain the
        // standard user's badge. The exception must not leave the constructor either.
        platform.shell_.admin = true;
        platform.shell_.admin_check_throws = true;
        OptimizerMainWindow window(platform, {});
        QCOMPARE(window.admin_badge()->text(), QStringLiteral("● 普通用户"));
    }

    void cannot_be_made_smaller_than_1180_by_720() {
        testing::FakePlatform platform;
        JobRunner jobs;  // made after the machine: its jobs end first
        OptimizerMainWindow window(platform, {});
        QCOMPARE(window.minimumSize(), QSize(1180, 720));
        window.show();
        // Asks for less than the minimum in both directions; Qt holds a resize to the minimum
        // size. The checks use "at least", since a window may end up larger than the minimum.
        window.resize(600, 400);
        QVERIFY(window.width() >= 1180);
        QVERIFY(window.height() >= 720);
    }

    void elevation_callback_is_kept_and_not_called() {
        testing::FakePlatform platform;
        JobRunner jobs;  // made after the machine: its jobs end first
        // Declared before the window because the callback kept by the window refers to it.
        int calls = 0;
        OptimizerMainWindow window(platform, {}, [&](const QString&) {
            ++calls;
            return false;
        });
        // Visits all ten pages, as opening one that needs administrator rights might otherwise ask
        // for them unprompted. The callback must still be held at the end, with a count of zero.
        for (const QString& page : kSlotOrder)
            window._go(page);
        QVERIFY(window.on_request_admin());
        QCOMPARE(calls, 0);
    }

    void about_button_opens_the_configured_homepage() {
        testing::FakePlatform platform;
        JobRunner jobs;  // made after the machine: its jobs end first
        // The address comes from the settings passed in, so the test does not depend on a built-in
        // default.
        OptimizerMainWindow window(platform, settings_with_homepage("https://pellucor.example/"));
        window._go(QStringLiteral("about"));
        // Found by object name, so renaming the button in the page breaks this test even when its
        // text stays the same.
        auto* open = window.findChild<QPushButton*>(QStringLiteral("aboutOpenHomepage"));
        QTest::mouseClick(open, Qt::LeftButton);
        // The fake shell records addresses instead of opening them. Comparing the whole list
        // checks that one click opens exactly one address, unchanged.
        QCOMPARE(platform.shell_.opened, std::vector<std::string>{"https://pellucor.example/"});
    }

    void opening_size_fits_the_pages_within_the_screen_data() {
        QTest::addColumn<QSize>("content");
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("opened");
        // Width and height are each raised to the 1180 x 720 minimum and then held within the
        // screen. Here 1300 x 860 is above the one and inside the other, so it stays as it is.
        QTest::newRow("pages need more than the minimum")
            << QSize(1300, 860) << QSize(1920, 1040) << QSize(1300, 860);
        // Both sides are too small: 1000 becomes 1180 and 600 becomes 720.
        QTest::newRow("pages need less than the minimum")
            << QSize(1000, 600) << QSize(1920, 1040) << QSize(1180, 720);
        // Only the height meets the screen's edge: 1300 fits into 1366, while 860 is cut to 728,
        // still above the minimum of 720.
        QTest::newRow("a screen smaller than the pages")
            << QSize(1300, 860) << QSize(1366, 728) << QSize(1300, 728);
    }
    void opening_size_fits_the_pages_within_the_screen() {
        QFETCH(QSize, content);
        QFETCH(QSize, available);
        QFETCH(QSize, opened);
        QCOMPARE(opening_size(content, QSize(1180, 720), available), opened);
    }

    // On a 1920 x 1080 screen the home page's labels all get at least their smallest height: the
    // score of the hero was cut off at the 720 px that Qt's adjustSize allows there.
    void opens_with_nothing_on_the_home_page_squeezed() {
        testing::FakePlatform platform;
        JobRunner jobs;  // made after the machine: its jobs end first
        OptimizerMainWindow window(platform, {});
        // The usable area is passed in rather than read from the real screen, so the result does
        // not depend on the machine running the test. It comes before `show` so that the first
        // layout already has the final size.
        window.fit_to_screen(QSize(1920, 1040));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto labels = window.page_slot(QStringLiteral("home"))->findChildren<QLabel*>();
        // Without this check an empty list would let the loop below pass without testing anything.
        QVERIFY(!labels.isEmpty());
        for (const QLabel* label : labels) {
            // Labels hidden on purpose get no up-to-date height from the layout and would fail for
            // no reason. A failure prints the label's text to tell which one was squeezed.
            if (label->isVisibleTo(&window)) {
                QVERIFY2(label->height() >= label->minimumSizeHint().height(),
                         qPrintable(label->text()));
            }
        }
    }
};

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
