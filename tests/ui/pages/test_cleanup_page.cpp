// The 系统清理 page against a scripted bridge: the junk list with its group filter and hidden
// ticks, totals and approximate wording, cleaning, the registry and folder tools with their
// confirmations, the memory tab, and the busy state while a worker runs.
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <future>
#include <map>
#include <mutex>

#include "core/bridge/features_api.h"
#include "modal_helpers.h"
#include "platform/sandbox/sandbox_platform.h"
#include "ui/jobs.h"
#include "ui/pages/cleanup_page.h"
#include "ui/widgets.h"

using namespace pellucor;
using namespace pellucor::ui;
using json = nlohmann::ordered_json;
using pellucor::testing::when_modal;

namespace {

// Answers each operation with a scripted result and records every call; `gate`, when set,
// holds the answers back until the test opens it.
struct ScriptedBridge {
    // Results by operation name, returned by the worker as they stand. Tests change this map
    // without the lock, so they do it before a job starts or after its finishing signal has
    // arrived, as the failed rescan does.
    std::map<std::string, json> answers;
    // Operation and arguments in the order answered. Tests read `back()` once the page has
    // signalled the end of a job, when the last entry is that job's call.
    std::vector<std::pair<std::string, json>> calls;
    std::mutex mutex;
    // A default-made shared_future is not valid, so calls pass straight through unless a test
    // assigns one. It has to be assigned before the job starts.
    std::shared_future<void> gate;

    // The returned function keeps a pointer to this bridge and runs on a worker thread, so the
    // bridge must outlive the page. Each test therefore declares it first.
    BridgeCall call() {
        return [this](const std::string& operation, const json& args) {
            // The wait comes before the lock. A held call would otherwise keep the mutex and block
            // `count` on the test thread. It also means a call is recorded only after the gate
            // opens.
            if (gate.valid())
                gate.wait();
            std::lock_guard lock(mutex);
            calls.emplace_back(operation, args);
            const auto it = answers.find(operation);
            // An operation without a script gets an ordinary failure map, not an exception, so a
            // missing answer shows up as error text on the page.
            return it == answers.end() ? json{{"ok", false}, {"error", "no answer"}} : it->second;
        };
    }
    // Takes the lock because a worker may be appending to `calls` at the same moment.
    std::size_t count(const std::string& operation) {
        std::lock_guard lock(mutex);
        return static_cast<std::size_t>(std::count_if(
            calls.begin(), calls.end(), [&](const auto& c) { return c.first == operation; }));
    }
};

// One entry of a scan answer. `size_human` is deliberately plain bytes, "1024 B", while the page's
// own totals read "1.0 KB" style, so a check can tell which of the two texts a label shows.
json category(const char* key, const char* group, double bytes, bool selected,
              const char* description = "说明") {
    return {{"key", key},
            {"name", std::string("名称-") + key},
            {"description", description},
            {"size_bytes", bytes},
            {"file_count", 3},
            {"size_human", std::to_string(static_cast<long long>(bytes)) + " B"},
            {"selected", selected},
            {"group", group}};
}

// Two system categories (one empty), a browser, a game and an office category.
json scan_answer() {
    // The sizes add up to the stated total: 1024 + 0 + 2048 + 3072 + 1024 = 7168. The default
    // ticks that count are temp, chrome and wps, 4096 bytes or "4.0 KB". The last entry has
    // neither group nor description, which exercises the page's fallbacks for both.
    return {{"ok", true},
            {"total_bytes", 7168},
            {"total_human", "7.00 KB"},
            {"categories",
             {category("temp", "系统", 1024, true), category("logs", "系统", 0, true),
              category("chrome", "浏览器", 2048, true), category("steam", "游戏", 3072, false),
              category("wps", "", 1024, true, "")}}};
}

// Call this before the action that opens the box: the box blocks inside its own event loop, and
// only a poll queued earlier can press the button. The poll gives up after five seconds.
void answer_next_box(QMessageBox::StandardButton button) {
    when_modal<QMessageBox>([button](QMessageBox* box) { box->button(button)->click(); });
}

// False both for an unticked row and for a key with no row on show, since looking up an absent key
// yields a null pointer. Tests that care about the difference check the row itself as well.
bool ticked(CleanupPage& page, const char* key) {
    QCheckBox* box = page.category_checks().value(QString::fromUtf8(key));
    return box && box->isChecked();
}

// Scans and waits until every row is shown (a list is filled a few rows per turn).
void scan(CleanupPage& page) {
    // The spy has to exist before the scan starts, or a quick result could be missed.
    // `junk_scanned` also arrives for a failed scan, so this helper serves those tests too.
    QSignalSpy done(&page, &CleanupPage::junk_scanned);
    page.scan_junk();
    QVERIFY(done.wait(5000));
    QTRY_VERIFY(!page.rows_pending());
}

// A small machine with junk in two system folders, a registry value pointing at a missing
// program and an empty folder in Downloads.
std::unique_ptr<sandbox::SandboxPlatform> sandbox_machine() {
    // Used both for the env entries and for the file paths, so that TEMP and the junk file under
    // it name the same folder.
    const std::string local = "C:\\Users\\bob\\AppData\\Local";
    // The two junk files differ in size, 2048 and 4096 bytes, so an amount tells which one was
    // counted. A path ending in a backslash stands for a folder: `old` is empty, while `kept`
    // holds a file and must survive the folder tool. Commands starting with "reg export" are
    // scripted to exit with 0.
    const json profile = {
        {"admin", true},
        {"env",
         {{"USERPROFILE", "C:\\Users\\bob"},
          {"LOCALAPPDATA", local},
          {"APPDATA", "C:\\Users\\bob\\AppData\\Roaming"},
          {"SystemRoot", "C:\\Windows"},
          {"TEMP", local + "\\Temp"},
          {"ProgramData", "C:\\ProgramData"},
          {"SystemDrive", "C:"}}},
        {"files",
         {{local + "\\Temp\\setup.tmp", 2048},
          {"C:\\Windows\\Temp\\update.log", 4096},
          {"C:\\Users\\bob\\Downloads\\old\\", 0},
          {"C:\\Users\\bob\\Downloads\\kept\\a.txt", 1}}},
        {"registry",
         {{"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
           {{"Gone", {{"type", "REG_SZ"}, {"data", "C:\\Old\\gone.exe --tray"}}}}}}},
        {"commands", {{"reg export", {{"exit", 0}}}}}};
    return sandbox::SandboxPlatform::from_profile(profile, {});
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in `_data` supplies the
// rows for the slot it is named after. Each test builds its own bridge or machine and its own
// page, so none depends on the order they run in.
class CleanupPageTest : public QObject {
    Q_OBJECT

private slots:
    // Units step by 1024 and carry one decimal, except plain bytes, which have none: 1536 / 1024
    // gives "1.5 KB".
    void page_size_text_data() {
        QTest::addColumn<double>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("bytes") << 512.0 << QStringLiteral("512 B");
        // A negative size is shown as zero, not with a minus sign.
        QTest::newRow("negative") << -5.0 << QStringLiteral("0 B");
        QTest::newRow("kb") << 1536.0 << QStringLiteral("1.5 KB");
        QTest::newRow("gb") << 1073741824.0 << QStringLiteral("1.0 GB");
        // 1024 to the fifth power. TB is the largest unit, so the number grows past 1023 where a
        // further unit might be expected.
        QTest::newRow("beyond tb") << 1125899906842624.0 << QStringLiteral("1024.0 TB");
    }
    void page_size_text() {
        QFETCH(double, bytes);
        QFETCH(QString, text);
        QCOMPARE(cleanup_size_text(bytes), text);
    }

    void starts_unscanned_with_the_four_tabs() {
        ScriptedBridge bridge;
        CleanupPage page(bridge.call());
        QStringList tabs;
        for (int i = 0; i < page.tabs()->count(); ++i)
            tabs << page.tabs()->tabText(i);
        QCOMPARE(tabs, (QStringList{"垃圾清理", "注册表", "空文件夹", "内存"}));
        QCOMPARE(page.total_label()->text(), QStringLiteral("—"));
        QCOMPARE(page.junk_pill()->text(), QStringLiteral("未扫描"));
        QCOMPARE(page.hint_label()->text(), QStringLiteral("点击「扫描」检测可释放空间"));
        // Cleaning needs findings from a scan first, and the same holds for the registry and
        // folder tools. The memory tool has no scan step, so its button is the one enabled from
        // the start.
        QVERIFY(!page.junk_clean_button()->isEnabled());
        QVERIFY(!page.tool(CleanupPage::RegistryTool).act->isEnabled());
        QVERIFY(!page.tool(CleanupPage::FolderTool).act->isEnabled());
        QVERIFY(page.tool(CleanupPage::MemoryTool).act->isEnabled());
        QVERIFY(page.log_panel()->isHidden());
        // Building the page must not start any operation; a scan runs only when asked for.
        QVERIFY(bridge.calls.empty());
    }

    void scan_lists_categories_with_defaults_and_totals() {
        ScriptedBridge bridge;
        bridge.answers["api_cleanup_scan"] = scan_answer();
        CleanupPage page(bridge.call());
        scan(page);
        QCOMPARE(page.category_checks().size(), 5);
        QVERIFY(ticked(page, "temp") && ticked(page, "chrome") && ticked(page, "wps"));
        QVERIFY(!ticked(page, "steam"));
        // An empty category cannot be ticked whatever its default.
        QVERIFY(!page.category_checks().value("logs")->isEnabled());
        QVERIFY(!ticked(page, "logs"));
        // Keys come back in scan order, which is also the order sent to the cleaner.
        QCOMPARE(page.selected_keys(), (QStringList{"temp", "chrome", "wps"}));
        // 1024 + 2048 + 1024 = 4096 bytes: only ticked rows count, so steam's 3072 is left out.
        QCOMPARE(page.total_label()->text(), QStringLiteral("4.0 KB"));
        // The second number counts every category of the scan, including the empty one that cannot
        // be ticked.
        QCOMPARE(page.hint_label()->text(), QStringLiteral("已勾选 3 / 5 类"));
        QCOMPARE(page.junk_pill()->text(), QStringLiteral("4.0 KB"));
        QCOMPARE(page.log_pill()->text(), QStringLiteral("4.0 KB"));
        QVERIFY(page.junk_clean_button()->isEnabled());
        const QStringList log = page.log_panel()->toPlainText().split('\n');
        // The log quotes the answer's own total over all categories, so it reads 7.00 KB while the
        // labels above show 4.0 KB for the ticks.
        QCOMPARE(log.first(), QStringLiteral("预计可释放 7.00 KB"));
        QCOMPARE(log.at(5), QStringLiteral("· [系统] 名称-wps: 1024 B（3） — "));
        page.toggle_log();
        QVERIFY(!page.log_panel()->isHidden());
        QCOMPARE(page.log_toggle()->text(), QStringLiteral("收起详情"));
    }

    void a_long_list_is_shown_a_few_rows_per_turn_and_its_ticks_count_meanwhile() {
        json categories = json::array();
        for (int i = 0; i < 20; ++i) {
            const std::string key = "c" + std::to_string(i);
            // Groups alternate, every size is above zero so that each row can be ticked, and only
            // c3 starts unticked: 20 rows, 19 ticks.
            categories.push_back(category(key.c_str(), i % 2 ? "浏览器" : "系统", 1024, i != 3));
        }
        ScriptedBridge bridge;
        bridge.answers["api_cleanup_scan"] = {{"ok", true}, {"categories", categories}};
        CleanupPage page(bridge.call());
        // The `scan` helper is no use here, as it waits until all rows are built and would hide
        // the half-filled state this test looks at.
        QSignalSpy done(&page, &CleanupPage::junk_scanned);
        page.scan_junk();
        QVERIFY(done.wait(5000));
        // The result's handler built only the first rows; the rest wait for later turns, their
        // ticks already in the total.
        QVERIFY(page.rows_pending());
        // Only an upper bound, so the number of rows built per turn can change without breaking
        // the test.
        QVERIFY(page.category_checks().size() < 20);
        QCOMPARE(page.selected_keys().size(), 19);
        QCOMPARE(page.hint_label()->text(), QStringLiteral("已勾选 19 / 20 类"));
        QTRY_VERIFY(!page.rows_pending());
        QCOMPARE(page.category_checks().size(), 20);
        QVERIFY(!ticked(page, "c3"));
        QCOMPARE(page.selected_keys().size(), 19);

        // A filter switch while rows wait keeps their ticks; "清空" reaches rows not built yet.
        page.set_filter(QStringLiteral("全部"));
        QVERIFY(page.rows_pending());
        // Clearing has to finish the waiting rows at once. If they were built later from their
        // defaults, ticks would come back after the user had cleared them.
        page.clear_selection();
        QVERIFY(!page.rows_pending());
        QCOMPARE(page.selected_keys(), QStringList{});
        // Reaches c3 as well, whose default is unticked, hence 20 and not 19.
        page.select_all();
        QCOMPARE(page.selected_keys().size(), 20);
    }

    void filter_shows_one_group_and_unseen_groups_count_as_unticked() {
        ScriptedBridge bridge;
        bridge.answers["api_cleanup_scan"] = scan_answer();
        CleanupPage page(bridge.call());
        // Set before the scan, so rows of the other groups are never built before the check on the
        // selection.
        page.set_filter(QStringLiteral("游戏"));
        scan(page);
        // The map of checkboxes holds only the rows of the current filter, not the whole scan.
        QCOMPARE(page.category_checks().keys(), QStringList{"steam"});
        // temp, chrome and wps are ticked by default but have not been on screen, so they are not
        // selected: nothing is cleaned that the user has had no chance to see. steam is visible
        // but unticked by default.
        QCOMPARE(page.selected_keys(), QStringList{});
        QCOMPARE(page.hint_label()->text(), QStringLiteral("已勾选 0 / 5 类"));
        QCOMPARE(page.junk_pill()->text(), QStringLiteral("未勾选"));
        page.category_checks().value("steam")->setChecked(true);
        page.set_filter(QStringLiteral("全部"));
        // Never shown: they take their defaults now; the game tick made earlier survives.
        QCOMPARE(page.selected_keys(), (QStringList{"temp", "chrome", "steam", "wps"}));
    }

    void ticks_survive_filter_switches_and_clear_stays_in_its_group() {
        ScriptedBridge bridge;
        bridge.answers["api_cleanup_scan"] = scan_answer();
        CleanupPage page(bridge.call());
        scan(page);
        // Both ticks are turned against their defaults, so a page that fell back to defaults on a
        // filter switch would fail below.
        page.category_checks().value("chrome")->setChecked(false);
        page.category_checks().value("steam")->setChecked(true);
        page.set_filter(QStringLiteral("系统"));
        // The keys of this map are sorted by name, unlike `selected_keys`, which follows the scan.
        // wps is here because an empty group counts as 系统, and logs because an empty category
        // still gets a row.
        QCOMPARE(page.category_checks().keys(), (QStringList{"logs", "temp", "wps"}));
        page.clear_selection();
        // temp and wps were visible and lost their ticks; steam was hidden by the filter and keeps
        // its own.
        QCOMPARE(page.selected_keys(), QStringList{"steam"});
        page.set_filter(QStringLiteral("浏览器"));
        // chrome is ticked by default, so this shows that the user's choice is remembered over the
        // default when its row is built again.
        QVERIFY(!ticked(page, "chrome"));
        page.set_filter(QStringLiteral("全部"));
        QCOMPARE(page.selected_keys(), QStringList{"steam"});
        page.select_all();
        // logs stays out even after selecting all, because it has nothing to clean.
        QCOMPARE(page.selected_keys(), (QStringList{"temp", "chrome", "steam", "wps"}));
    }

    void filter_without_matches_says_so() {
        ScriptedBridge bridge;
        bridge.answers["api_cleanup_scan"] = scan_answer();
        CleanupPage page(bridge.call());
        // No category of the scripted scan belongs to this group, so the list stays empty before
        // and after the scan and only the explaining text changes.
        page.set_filter(QStringLiteral("国内"));
        QVERIFY(page.list_holder()->findChildren<QLabel*>().first()->text().contains(
            QStringLiteral("点击下方「扫描」查看可释放空间。")));
        scan(page);
        QCOMPARE(page.list_holder()->findChildren<QLabel*>().first()->text(),
                 QStringLiteral("当前筛选「国内」下没有项目。"));
        // The scan is known all the same: the other groups keep their defaults.
        QCOMPARE(page.hint_label()->text(), QStringLiteral("已勾选 0 / 5 类"));
    }

    void cleaning_sends_ticked_keys_in_scan_order_and_resets_the_tab() {
        ScriptedBridge bridge;
        bridge.answers["api_cleanup_scan"] = scan_answer();
        // A partly successful run: `ok` is false, yet the answer carries results per category. The
        // page must report what was freed and reset, unlike the next test, where the answer holds
        // nothing but an error.
        bridge.answers["api_cleanup_run"] = {
            {"ok", false},
            {"freed_bytes", 3072},
            {"cleaned_files", 6},
            {"freed_human", "3.00 KB"},
            {"errors", {"浏览器缓存: 拒绝访问"}},
            {"left", {"temp: 1 个文件正在使用或无权限，已跳过"}},
            {"category_results",
             {{"temp", {{"freed_bytes", 1024}, {"freed_human", "1.00 KB"}}},
              {"chrome", {{"freed_bytes", 2048}, {"freed_human", "2.00 KB"}}}}},
            {"skipped", {"chrome: 位置经过链接或交接点，已跳过：C:\\Cache（C:\\Cache 是链接）"}}};
        CleanupPage page(bridge.call());
        scan(page);
        // Leaves temp and chrome, the 2 categories the question has to name.
        page.category_checks().value("wps")->setChecked(false);
        QString question;
        // Captures by reference, which works because the box runs inside `clean_junk`: the text is
        // filled in before that call returns.
        when_modal<QMessageBox>([&](QMessageBox* box) {
            question = box->windowTitle() + '|' + box->text();
            box->button(QMessageBox::Yes)->click();
        });
        QSignalSpy cleaned(&page, &CleanupPage::junk_cleaned);
        page.clean_junk();
        QVERIFY(cleaned.wait(5000));
        QCOMPARE(question,
                 QStringLiteral("确认清理|将清理 2 "
                                "个类别的系统垃圾。\n部分项目可能需要管理员权限。\n\n确定继续？"));
        // Checks the order as well as the content, since JSON arrays compare element by element.
        QVERIFY(bridge.calls.back().second["keys"] == json({"temp", "chrome"}));
        QVERIFY(bridge.calls.back().second["confirm"] == json(true));
        // Pins the order of the sections: amount freed, each category, what was left behind,
        // places skipped, and errors last.
        QCOMPARE(
            page.log_panel()->toPlainText(),
            QStringLiteral("已释放约 3.00 KB，处理 6 个文件。\n· temp: 1.00 KB\n· chrome: 2.00 KB"
                           "\n\n未能清理：\n· temp: 1 个文件正在使用或无权限，已跳过"
                           "\n\n未清理的位置：\n· chrome: "
                           "位置经过链接或交接点，已跳过：C:\\Cache（C:\\Cache 是链接）"
                           "\n\n部分失败：\n· 浏览器缓存: 拒绝访问"));
        QCOMPARE(page.log_pill()->text(), QStringLiteral("释放 3.00 KB"));
        // After a clean the scanned sizes no longer hold, so the rows and ticks are dropped and a
        // new scan is needed before cleaning again.
        QCOMPARE(page.total_label()->text(), QStringLiteral("—"));
        QCOMPARE(page.junk_pill()->text(), QStringLiteral("未扫描"));
        QVERIFY(page.category_checks().isEmpty());
        QVERIFY(!page.junk_clean_button()->isEnabled());
    }

    void failed_cleaning_keeps_rows_and_selection() {
        ScriptedBridge bridge;
        bridge.answers["api_cleanup_scan"] = scan_answer();
        // No results at all, only an error, so the page treats the run as failed and the findings
        // as still valid.
        bridge.answers["api_cleanup_run"] = {{"ok", false}, {"error", "需要 confirm=true"}};
        CleanupPage page(bridge.call());
        scan(page);
        answer_next_box(QMessageBox::Yes);
        QSignalSpy cleaned(&page, &CleanupPage::junk_cleaned);
        page.clean_junk();
        QVERIFY(cleaned.wait(5000));
        QCOMPARE(page.log_panel()->toPlainText(), QStringLiteral("需要 confirm=true"));
        QCOMPARE(page.log_pill()->text(), QStringLiteral("失败"));
        // The selection survives, so the user can try again without another scan.
        QCOMPARE(page.selected_keys(), (QStringList{"temp", "chrome", "wps"}));
        QVERIFY(page.junk_clean_button()->isEnabled());
    }

    void cleaning_without_ticks_or_confirmation_runs_nothing() {
        ScriptedBridge bridge;
        bridge.answers["api_cleanup_scan"] = scan_answer();
        CleanupPage page(bridge.call());
        scan(page);
        // First path that must run nothing: ticks are present but the question is answered with
        // No.
        answer_next_box(QMessageBox::No);
        page.clean_junk();
        page.set_filter(QStringLiteral("全部"));
        page.clear_selection();
        QString told;
        // Second path: with nothing ticked the page shows a notice in place of the question, and
        // `accept` closes it whatever its button is.
        when_modal<QMessageBox>([&](QMessageBox* box) {
            told = box->windowTitle() + '|' + box->text();
            box->accept();
        });
        page.clean_junk();
        QCOMPARE(told, QStringLiteral("提示|请至少勾选一个清理项目。"));
        QCOMPARE(bridge.count("api_cleanup_run"), std::size_t{0});
    }

    void failed_scan_keeps_the_previous_rows() {
        ScriptedBridge bridge;
        bridge.answers["api_cleanup_scan"] = scan_answer();
        CleanupPage page(bridge.call());
        scan(page);
        // A bare string where an object is expected. The page must report it as an invalid result
        // and not try to read fields from it.
        bridge.answers["api_cleanup_scan"] = "not a map";
        scan(page);
        QCOMPARE(page.log_panel()->toPlainText(), QStringLiteral("无效结果"));
        QCOMPARE(page.junk_pill()->text(), QStringLiteral("失败"));
        // Still the five rows of the first scan; the failed one replaces the log and the pill
        // only.
        QCOMPARE(page.category_checks().size(), 5);
    }

    void a_running_scan_locks_the_tab_and_refuses_a_second_run() {
        ScriptedBridge bridge;
        bridge.answers["api_cleanup_scan"] = scan_answer();
        // Holds the worker inside the bridge, so the busy state can be checked without racing
        // against a quick answer.
        std::promise<void> open;
        bridge.gate = open.get_future().share();
        CleanupPage page(bridge.call());
        QSignalSpy done(&page, &CleanupPage::junk_scanned);
        page.scan_junk();
        QVERIFY(page.junk_busy());
        QVERIFY(!page.junk_scan_button()->isEnabled());
        QCOMPARE(page.junk_scan_button()->text(), QStringLiteral("扫描中…"));
        QVERIFY(!page.filter_button(QStringLiteral("系统"))->isEnabled());
        QCOMPARE(page.junk_pill()->text(), QStringLiteral("扫描中"));
        // Asked for while the first scan is held. It must be dropped, not queued for later.
        page.scan_junk();
        open.set_value();
        QVERIFY(done.wait(5000));
        // Gives a wrongly queued second scan time to reach the bridge; without the pause the count
        // below could be taken too early to notice it.
        QTest::qWait(50);
        QCOMPARE(bridge.count("api_cleanup_scan"), std::size_t{1});
        QCOMPARE(page.junk_scan_button()->text(), QStringLiteral("扫描"));
        QVERIFY(page.filter_button(QStringLiteral("系统"))->isEnabled());
    }

    void registry_tool_lists_confirms_and_cleans() {
        ScriptedBridge bridge;
        json items = json::array();
        for (int i = 0; i < 200; ++i) {
            items.push_back({{"hive", "HKCU"},
                             {"key_path", "Software\\App" + std::to_string(i)},
                             {"reason", "文件不存在"},
                             {"path", "HKCU\\Software\\App" + std::to_string(i)}});
        }
        items[1]["path"] = "";
        items[2]["reason"] = "";
        // The count is larger than the list on purpose: the pill shows the reported 250, while the
        // panel and the question speak of the 200 entries actually received.
        bridge.answers["api_registry_scan"] = {{"ok", true}, {"count", 250}, {"items", items}};
        bridge.answers["api_registry_clean"] = {
            {"ok", true}, {"cleaned", 200}, {"errors", json::array()}};
        CleanupPage page(bridge.call());
        const CleanupPage::ToolTab& tool = page.tool(CleanupPage::RegistryTool);
        // One spy serves both the scan and the clean, as each `wait` returns on the next emission.
        QSignalSpy finished(&page, &CleanupPage::tool_finished);
        page.scan_registry();
        QVERIFY(!tool.scan->isEnabled());
        QVERIFY(finished.wait(5000));
        const QStringList lines = tool.panel->toPlainText().split('\n');
        QCOMPARE(lines.size(), 200);
        QCOMPARE(lines[0], QStringLiteral("HKCU\\Software\\App0 — 文件不存在"));
        QCOMPARE(lines[1], QStringLiteral("Software\\App1 — 文件不存在"));
        QCOMPARE(lines[2], QStringLiteral("HKCU\\Software\\App2"));
        QCOMPARE(tool.pill->text(), QStringLiteral("250 项"));
        QVERIFY(tool.act->isEnabled());

        QString question;
        when_modal<QMessageBox>([&](QMessageBox* box) {
            question = box->windowTitle() + '|' + box->text();
            box->button(QMessageBox::Yes)->click();
        });
        page.clean_registry();
        QVERIFY(finished.wait(5000));
        QCOMPARE(question, QStringLiteral("确认清理|将清理 200 条无效注册表项。\n\n确定继续？"));
        QCOMPARE(bridge.calls.back().first, std::string("api_registry_clean"));
        // The entries go back exactly as the scan gave them; the fallbacks used for display must
        // not leak into what is sent.
        QVERIFY(bridge.calls.back().second["items"] == items);
        QVERIFY(bridge.calls.back().second["confirm"] == json(true));
        QCOMPARE(tool.panel->toPlainText(), QStringLiteral("已处理约 200 项。"));
        QCOMPARE(tool.pill->text(), QStringLiteral("已清理"));
        // The findings are used up, so a further clean needs a new scan.
        QVERIFY(!tool.act->isEnabled());
    }

    void registry_clean_with_errors_is_a_failure_and_keeps_the_findings() {
        ScriptedBridge bridge;
        bridge.answers["api_registry_scan"] = {
            {"ok", true}, {"count", 1}, {"items", {{{"path", "HKLM\\X"}, {"reason", "r"}}}}};
        // Nothing was cleaned, so the panel opens with the plain 完成 in place of a count, and the
        // errors follow.
        bridge.answers["api_registry_clean"] = {
            {"ok", false}, {"cleaned", 0}, {"errors", {"拒绝访问"}}};
        CleanupPage page(bridge.call());
        const CleanupPage::ToolTab& tool = page.tool(CleanupPage::RegistryTool);
        QSignalSpy finished(&page, &CleanupPage::tool_finished);
        page.scan_registry();
        QVERIFY(finished.wait(5000));
        answer_next_box(QMessageBox::Yes);
        page.clean_registry();
        QVERIFY(finished.wait(5000));
        QCOMPARE(tool.panel->toPlainText(), QStringLiteral("完成\n\n部分失败：\n· 拒绝访问"));
        QCOMPARE(tool.pill->text(), QStringLiteral("失败"));
        // The findings are kept after a failure, so the clean can be repeated directly.
        QVERIFY(tool.act->isEnabled());
    }

    void folder_tool_caps_the_list_and_deletes_after_confirmation() {
        ScriptedBridge bridge;
        // One folder more than the 300 the page takes, so the cap shows in every check below.
        json folders = json::array();
        for (int i = 0; i < 301; ++i)
            folders.push_back("C:\\Users\\u\\AppData\\Local\\Empty" + std::to_string(i));
        bridge.answers["api_empty_folders_scan"] = {
            {"ok", true}, {"count", 301}, {"folders", folders}};
        bridge.answers["api_empty_folders_delete"] = {
            {"ok", true}, {"deleted", 300}, {"errors", json::array()}};
        CleanupPage page(bridge.call());
        const CleanupPage::ToolTab& tool = page.tool(CleanupPage::FolderTool);
        QSignalSpy finished(&page, &CleanupPage::tool_finished);
        page.scan_folders();
        QVERIFY(finished.wait(5000));
        QCOMPARE(tool.panel->toPlainText().split('\n').size(), 300);
        // Here the pill shows the capped number, not the reported 301, unlike the registry tool,
        // which shows the reported count.
        QCOMPARE(tool.pill->text(), QStringLiteral("300 个"));
        // Declining deletes nothing.
        answer_next_box(QMessageBox::No);
        page.delete_folders();
        QCOMPARE(bridge.count("api_empty_folders_delete"), std::size_t{0});
        QString question;
        when_modal<QMessageBox>([&](QMessageBox* box) {
            question = box->windowTitle() + '|' + box->text();
            box->button(QMessageBox::Yes)->click();
        });
        page.delete_folders();
        QVERIFY(finished.wait(5000));
        QCOMPARE(question, QStringLiteral("确认删除|将删除 300 个空文件夹。\n\n确定继续？"));
        // Only the listed 300 are sent, so no folder is deleted that the user was not shown.
        QCOMPARE(bridge.calls.back().second["paths"].size(), std::size_t{300});
        QCOMPARE(tool.panel->toPlainText(), QStringLiteral("已删除约 300 个空文件夹。"));
        QCOMPARE(tool.pill->text(), QStringLiteral("已删除"));
        QVERIFY(!tool.act->isEnabled());
    }

    void tool_scans_report_clean_and_failure_data() {
        QTest::addColumn<int>("which");
        // The enum travels as an int, a type test columns accept without further registration, and
        // is cast back in the test.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("clean_text");
        QTest::newRow("registry") << int(CleanupPage::RegistryTool) << "api_registry_scan"
                                  << "未发现可清理项。";
        QTest::newRow("folders") << int(CleanupPage::FolderTool) << "api_empty_folders_scan"
                                 << "未发现空文件夹。";
    }
    void tool_scans_report_clean_and_failure() {
        QFETCH(int, which);
        QFETCH(QString, operation);
        QFETCH(QString, clean_text);
        const auto tool_id = static_cast<CleanupPage::Tool>(which);
        ScriptedBridge bridge;
        // Has no list at all, only a zero count; the page must take that as clean and not as an
        // invalid answer.
        bridge.answers[operation.toStdString()] = {{"ok", true}, {"count", 0}};
        CleanupPage page(bridge.call());
        const CleanupPage::ToolTab& tool = page.tool(tool_id);
        QSignalSpy finished(&page, &CleanupPage::tool_finished);
        // Presses the real button, which lets one body cover both tools and also checks that each
        // button is wired to its own operation.
        tool.scan->click();
        QVERIFY(finished.wait(5000));
        QCOMPARE(tool.panel->toPlainText(), clean_text);
        QCOMPARE(tool.pill->text(), QStringLiteral("干净"));
        QVERIFY(!tool.act->isEnabled());
        // Without an `error` text the page has to supply its own wording.
        bridge.answers[operation.toStdString()] = {{"ok", false}};
        tool.scan->click();
        QVERIFY(finished.wait(5000));
        QCOMPARE(tool.panel->toPlainText(), QStringLiteral("扫描失败"));
        QCOMPARE(tool.pill->text(), QStringLiteral("失败"));
    }

    void junk_clean_on_a_sandbox_removes_only_ticked_files_and_records_history() {
        auto pc = sandbox_machine();
        JobRunner jobs;  // made after the machine: its jobs end first
        // From here on the page talks to the real operations running on the sandbox machine, not
        // to scripted answers.
        CleanupPage page(bridge_on(*pc));
        scan(page);
        // On failure the message is the page's log, which says why the scan brought no such
        // category.
        QVERIFY2(page.category_checks().contains("temp_user"),
                 qPrintable(page.log_panel()->toPlainText()));
        // Drops the default ticks first, so that temp_user is the only category cleaned and the
        // other temp file can prove that unticked ones are left alone.
        page.clear_selection();
        page.category_checks().value("temp_user")->setChecked(true);
        QCOMPARE(page.total_label()->text(), QStringLiteral("2.0 KB"));
        answer_next_box(QMessageBox::Yes);
        QSignalSpy cleaned(&page, &CleanupPage::junk_cleaned);
        page.clean_junk();
        QVERIFY(cleaned.wait(10000));
        // Asks the machine directly, past the page, so the record is checked at its source.
        const json history = call(*pc, "api_cleanup_history", json::object());
        QCOMPARE(history["records"].size(), std::size_t{1});
        QVERIFY(history["records"][0]["freed_bytes"] == json(2048));
        const QString freed = QString::fromStdString(history.value("total_freed_human", ""));
        // The amount is taken from the history, and only the start of the log is compared, because
        // sections may follow it.
        QVERIFY2(page.log_panel()->toPlainText().startsWith(
                     QStringLiteral("已释放约 %1，处理 1 个文件。").arg(freed)),
                 qPrintable(page.log_panel()->toPlainText()));
        QCOMPARE(page.log_pill()->text(), QStringLiteral("释放 %1").arg(freed));
        auto& files = pc->files();
        QVERIFY(files.kind("C:\\Users\\bob\\AppData\\Local\\Temp\\setup.tmp") ==
                platform::FileKind::missing);
        // Junk by the same scan, but not ticked, so it must still be there.
        QVERIFY(files.kind("C:\\Windows\\Temp\\update.log") == platform::FileKind::file);
    }

    void registry_and_folder_tools_work_through_the_bridge_on_a_sandbox() {
        auto pc = sandbox_machine();
        JobRunner jobs;  // made after the machine: its jobs end first
        CleanupPage page(bridge_on(*pc));
        QSignalSpy finished(&page, &CleanupPage::tool_finished);
        const CleanupPage::ToolTab& registry = page.tool(CleanupPage::RegistryTool);
        page.scan_registry();
        QVERIFY(finished.wait(10000));
        QVERIFY2(registry.panel->toPlainText().contains(QStringLiteral("Run")),
                 qPrintable(registry.panel->toPlainText()));
        QCOMPARE(registry.pill->text(), QStringLiteral("1 项"));
        answer_next_box(QMessageBox::Yes);
        page.clean_registry();
        QVERIFY(finished.wait(10000));
        QCOMPARE(registry.panel->toPlainText(), QStringLiteral("已处理约 1 项。"));
        // A second scan proves the value is gone from the registry, beyond the page merely saying
        // so.
        page.scan_registry();
        QVERIFY(finished.wait(10000));
        QCOMPARE(registry.panel->toPlainText(), QStringLiteral("未发现可清理项。"));

        const CleanupPage::ToolTab& folders = page.tool(CleanupPage::FolderTool);
        page.scan_folders();
        QVERIFY(finished.wait(10000));
        QVERIFY2(folders.panel->toPlainText().split('\n').contains(
                     QStringLiteral("C:\\Users\\bob\\Downloads\\old")),
                 qPrintable(folders.panel->toPlainText()));
        answer_next_box(QMessageBox::Yes);
        page.delete_folders();
        QVERIFY(finished.wait(10000));
        // Only the opening words are compared; which folders went is checked on the machine's
        // files right below.
        QVERIFY2(folders.panel->toPlainText().startsWith(QStringLiteral("已删除约")),
                 qPrintable(folders.panel->toPlainText()));
        QVERIFY(pc->files().kind("C:\\Users\\bob\\Downloads\\old") == platform::FileKind::missing);
        QVERIFY(pc->files().kind("C:\\Users\\bob\\Downloads\\kept\\a.txt") ==
                platform::FileKind::file);
    }

    void memory_tab_shows_the_first_message_or_the_error_data() {
        // The scripted answer is carried as JSON text and parsed in the test, since a column needs
        // a type Qt can store.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("danger");
        // Two messages, of which only the first may reach the panel.
        QTest::newRow("messages") << R"({"ok": true, "messages": ["已整理 5 个进程", "x"]})"
                                  << "已整理 5 个进程" << false;
        QTest::newRow("error") << R"({"ok": false, "messages": [], "error": "拒绝访问"})"
                               << "拒绝访问" << true;
        // An empty answer does not count as a failure: the page falls back to 完成 and keeps the
        // normal pill style.
        QTest::newRow("bare") << R"({})"
                              << "完成" << false;
    }
    void memory_tab_shows_the_first_message_or_the_error() {
        QFETCH(QString, answer);
        QFETCH(QString, text);
        QFETCH(bool, danger);
        ScriptedBridge bridge;
        bridge.answers["api_memory_clean"] = json::parse(answer.toStdString());
        CleanupPage page(bridge.call());
        const CleanupPage::ToolTab& tool = page.tool(CleanupPage::MemoryTool);
        QSignalSpy finished(&page, &CleanupPage::tool_finished);
        answer_next_box(QMessageBox::Yes);
        page.clean_memory();
        // Checked before the event loop runs again: the result can only be delivered inside
        // `wait`, so the button must still be locked here.
        QVERIFY(!tool.act->isEnabled());
        QVERIFY(finished.wait(5000));
        QCOMPARE(tool.panel->toPlainText(), text);
        // The same words for success and error; only the pill's style, compared next, tells them
        // apart.
        QCOMPARE(tool.pill->text(), QStringLiteral("已执行"));
        QCOMPARE(tool.pill->styleSheet(), ui::status_pill_style(danger ? QStringLiteral("danger")
                                                                       : QStringLiteral("active")));
        // Compares the whole argument object, so an added or missing argument fails as well.
        QVERIFY(bridge.calls.back().second == json({{"confirm", true}, {"terminate", true}}));
        // Unlike the other tools, this one can run again at once, as it uses up no findings.
        QVERIFY(tool.act->isEnabled());
    }
};

// Supplies `main` with an application object for the widgets. As the test class with Q_OBJECT
// lives in a .cpp file, its generated .moc has to be included here, after the class is defined.
QTEST_MAIN(CleanupPageTest)
#include "test_cleanup_page.moc"
