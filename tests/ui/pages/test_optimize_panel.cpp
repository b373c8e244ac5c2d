// The 系统优化 page on a simulated PC: the boxes and their defaults, select-all and clear, the
// two risk dialogs, a run on the worker with its lines in order, the counts and the summary.
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QtTest>

#include "core/journal/change_journal.h"
#include "modal_helpers.h"
#include "platform/sandbox/profile.h"
#include "platform/sandbox/sandbox_platform.h"
#include "ui/jobs.h"
#include "ui/pages/optimize_panel.h"
#include "ui/risk_guard.h"
#include "ui/theme.h"

using namespace pellucor;
using namespace pellucor::ui;
using pellucor::OptimizeResult;
using pellucor::testing::when_modal;

namespace {

// Parses the profile and hands the caller the simulated PC to own. The pages and jobs in the tests
// work on it through a reference or on the worker, so it must outlive them. An empty object leaves
// the machine at the sandbox's defaults; text that is not JSON makes the parse throw.
std::unique_ptr<sandbox::SandboxPlatform> machine(const char* profile = "{}",
                                                  bool standard_user = false) {
    return sandbox::SandboxPlatform::from_profile(nlohmann::ordered_json::parse(profile),
                                                  sandbox::SandboxOptions{standard_user});
}

// Names come out in the order of the page's box list, not in the order of ticking, so comparing
// with a list checks order as well as membership.
QStringList ticked(const OptimizePanel& page) {
    QStringList names;
    for (QCheckBox* box : page.checkboxes()) {
        if (box->isChecked())
            names << box->objectName();
    }
    return names;
}

// Waits for the end of a run, answering the "优化提示" box when it shows.
bool wait_for_run(OptimizePanel& page, QString* warning = nullptr) {
    // Set up before the wait, because the box opens while the wait below is running the event
    // loop. The handler keeps the pointer, so the caller's string has to live until the box is
    // answered.
    when_modal<QMessageBox>([warning](QMessageBox* box) {
        // Title and text are joined by a bar so that one string can check both.
        if (warning)
            *warning = box->windowTitle() + "|" + box->text();
        box->accept();
    });
    // The condition is tested before any waiting, so a call made before the run has started
    // returns true at once. After 20 seconds the result is false, which the caller has to check.
    return QTest::qWaitFor([&] { return !page.is_running(); }, 20000);
}

// The machine's registry as its state file writes it.
nlohmann::ordered_json registry_of(const sandbox::SandboxPlatform& pc) {
    // The change journal is passed as an empty array because only the registry part is kept. The
    // result is a copy, so a snapshot taken before a run does not follow later writes.
    return sandbox::machine_to_json(pc.machine(), nlohmann::ordered_json::array())["registry"];
}

// Clearing first matters: a fresh page already has seven boxes ticked, and they would otherwise
// join the run. The names must be those of existing boxes, since the pointer returned for them is
// used directly.
void tick_only(OptimizePanel& page, const QStringList& fields) {
    page._deselect_all();
    for (const QString& field : fields)
        page.checkbox(field)->setChecked(true);
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. Each test builds its own machine, job runner and page, so no ticks or
// registry values pass from one test to another.
class OptimizePanelTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so the pages below are built with the theme
    // already in place.
    void initTestCase() { configure_app_theme(*qApp); }

    void preview_lists_the_planned_changes_and_changes_nothing() {
        auto pc = machine(R"({"admin": true})");
        JobRunner jobs;  // made after the machine: its jobs end first
        OptimizePanel page(*pc);
        tick_only(page, {"chk_perf_mmcss"});
        // The whole registry is kept, not just the values the ticked option concerns, so a stray
        // write anywhere in it would show.
        const auto before = registry_of(*pc);
        // The spy must exist before the click, or a signal sent early would go uncounted.
        QSignalSpy shown(&page, &OptimizePanel::preview_shown);
        page.preview_button()->click();
        QVERIFY(page.is_running());
        page.preview_button()->click();  // a second press while busy is refused
        QVERIFY(shown.wait(20000));
        QCOMPARE(shown.count(), 1);
        QVERIFY(page.preview_dialog() != nullptr);
        auto* view = page.preview_dialog()->findChild<QTextBrowser*>(QStringLiteral("planView"));
        QVERIFY(view->toPlainText().contains(QStringLiteral("SystemResponsiveness")));
        QVERIFY(view->toPlainText().contains(QStringLiteral("→")));
        QVERIFY(registry_of(*pc) == before);
        page.preview_dialog()->close();
    }

    void undo_after_a_run_puts_the_values_back() {
        auto pc = machine(R"({"admin": true})");
        JobRunner jobs;  // made after the machine: its jobs end first
        OptimizePanel page(*pc);
        tick_only(page, {"chk_perf_mmcss"});
        QVERIFY(!page.undo_button()->isEnabled());
        const auto before = registry_of(*pc);
        page._run_optimize();
        QVERIFY(wait_for_run(page));
        QVERIFY(!page.last_run_id().isEmpty());
        QVERIFY(page.undo_button()->isEnabled());
        // Without this check the comparison after the undo would also hold for a run that wrote
        // nothing.
        QVERIFY(!(registry_of(*pc) == before));

        QSignalSpy undone(&page, &OptimizePanel::undo_finished);
        page.undo_button()->click();
        QVERIFY(undone.wait(20000));
        // Equality of the whole registry means that values the run created must be gone again, not
        // merely reset.
        QVERIFY(registry_of(*pc) == before);
        QVERIFY(page.result_view()->toPlainText().contains(QStringLiteral("已还原")));
        // A run can be undone once: the button goes back to its disabled state afterwards.
        QVERIFY(!page.undo_button()->isEnabled());
    }

    void fresh_page_shows_seven_ticked_boxes_and_the_waiting_view() {
        auto pc = machine();
        JobRunner jobs;  // made after the machine: its jobs end first
        OptimizePanel page(*pc);
        QCOMPARE(page.checkboxes().size(), std::size_t{67});
        // The seven defaults in page order; a new default box or a changed order has to be entered
        // here.
        QCOMPARE(ticked(page), (QStringList{"chk_perf_mmcss", "chk_perf_keyboard", "chk_priv_ads",
                                            "chk_priv_activity", "chk_priv_cortana",
                                            "chk_priv_copilot", "chk_priv_cdm"}));
        const QString text = page.result_view()->toPlainText();
        QVERIFY(text.contains(QStringLiteral("成功 0")));
        QVERIFY(text.contains(QStringLiteral("失败 0")));
        QVERIFY(text.contains(QStringLiteral("等待执行…")));
        auto* tabs = page.findChild<QTabWidget*>(QStringLiteral("optTabs"));
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(2), QStringLiteral("精简"));
        QCOMPARE(page.checkbox("chk_ws_core_isolation")->toolTip(),
                 QStringLiteral("关闭 HVCI；可提升兼容性，安全性降低，建议重启"));
        QCOMPARE(OptimizePanel::_gpu_label().size(), 8);
        QCOMPARE(OptimizePanel::_gpu_label().value("chk_gpu_nvidia_async"),
                 QStringLiteral("禁用 Async P-States（中等风险）"));
        // The live facts arrive from their worker.
        QVERIFY(QTest::qWaitFor([&] { return page.startup_label()->text() != "—"; }, 10000));
        // Only the beginning is compared, so the rest of the text may vary with the machine.
        QVERIFY(page.startup_label()->text().startsWith(QStringLiteral("当前检测到 ")));
    }

    void option_map_has_one_entry_per_box_plus_foreground_cpu() {
        auto pc = machine();
        JobRunner jobs;  // made after the machine: its jobs end first
        OptimizePanel page(*pc);
        page._select_all();
        const OptionMap options = page._collect_options();
        // 67 boxes and the one entry without a box, foreground_cpu, make 68.
        QCOMPARE(options.size(), std::size_t{68});
        // Stays false even with all boxes ticked, because no tick stands behind it.
        QCOMPARE(options.at("foreground_cpu"), false);
        QVERIFY(options.at("ws_disable_delivery_opt"));
        QVERIFY(!options.contains("power_high"));
        // Each key of the map must be a name the runner knows. The flag is printed on failure, as
        // the loop alone would not tell which one was wrong.
        for (const auto& [flag, on] : options)
            QVERIFY2(is_runner_flag(flag), flag.c_str());
        page._deselect_all();
        QVERIFY(ticked(page).isEmpty());
    }

    void a_default_run_shows_each_line_as_it_arrives_then_the_summary() {
        auto pc = machine();
        JobRunner jobs;  // made after the machine: its jobs end first
        OptimizePanel page(*pc);
        QSignalSpy status(&page, &OptimizePanel::status_message);
        page._run_optimize();
        QVERIFY(page.is_running());
        page._run_optimize();  // a second click during the run does nothing
        QVERIFY(wait_for_run(page));
        // Seven default boxes, one line for each on this machine.
        QCOMPARE(page.result_lines().size(), std::size_t{7});
        for (const auto& [ok, message] : page.result_lines())
            QVERIFY2(ok, qPrintable(message));
        // One message for the start and one for the end. A second run from the repeated click
        // would have added to them.
        QCOMPARE(status.size(), 2);
        QCOMPARE(status[0][0].toString(), QStringLiteral("正在执行优化…"));
        QCOMPARE(status[1][0].toString(), QStringLiteral("优化完成"));
        const QString text = page.result_view()->toPlainText();
        QVERIFY(text.contains(QStringLiteral("成功 7")));
        QVERIFY(text.contains(QStringLiteral("执行完成")));
        // With no failures the summary leaves out the failure count; compare the mixed run in the
        // next test.
        QVERIFY(text.endsWith(QStringLiteral("执行完毕：成功 7 项")));
        // The first line is the scheduler's, the last the content push's: runner order.
        QVERIFY(page.result_lines().front().second.contains(QStringLiteral("MMCSS")));
    }

    void failures_are_counted_and_repeated_in_the_warning() {
        auto pc = machine("{}", /*standard_user=*/true);
        JobRunner jobs;  // made after the machine: its jobs end first
        OptimizePanel page(*pc);
        // For a standard user one of these two options succeeds and the other fails, which gives
        // the mixed counts of 1 and 1.
        tick_only(page, {"chk_opt_dns", "chk_perf_keyboard"});
        QString warning;
        page._run_optimize();
        QVERIFY(wait_for_run(page, &warning));
        QCOMPARE(page.result_lines().size(), std::size_t{2});
        QVERIFY(warning.startsWith(QStringLiteral("优化提示|")));
        QVERIFY(page.result_view()->toPlainText().endsWith(
            QStringLiteral("执行完毕：成功 1 项，失败 1 项")));
    }

    void nothing_ticked_reports_the_one_error() {
        auto pc = machine();
        JobRunner jobs;  // made after the machine: its jobs end first
        OptimizePanel page(*pc);
        page._deselect_all();
        QSignalSpy status(&page, &OptimizePanel::status_message);
        QString warning;
        page._run_optimize();
        QVERIFY(wait_for_run(page, &warning));
        QCOMPARE(warning, QStringLiteral("优化提示|请至少勾选一项优化。"));
        // The last message is taken because a starting message may come before it.
        QCOMPARE(status.last()[0].toString(), QStringLiteral("优化部分失败"));
        const QString text = page.result_view()->toPlainText();
        QVERIFY(text.contains(QStringLiteral("成功 0")));
        QVERIFY(text.contains(QStringLiteral("执行完成")));
        // The two texts differ in their last character: 执行完成 is the header, 执行完毕 opens the summary
        // line. An empty selection gets the header but no summary.
        QVERIFY(!text.contains(QStringLiteral("执行完毕")));
    }

    // The first column answers the warning, the next two answer the word prompt, and the last says
    // whether the run may start.
    void confirm_word_cases_data() {
        QTest::addColumn<bool>("say_yes");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accept_input");
        QTest::addColumn<bool>("goes_on");
        // Blanks around the word are ignored, so this row goes on.
        QTest::newRow("word with blanks") << true << QStringLiteral("  确认 ") << true << true;
        QTest::newRow("wrong word") << true << QStringLiteral("确定") << true << false;
        // The right word is typed here and the prompt then cancelled, so the row shows that
        // cancelling wins over the text.
        QTest::newRow("input cancelled") << true << QStringLiteral("确认") << false << false;
        // The typed text and the input answer go unused in this row, as no word prompt follows a
        // No.
        QTest::newRow("warning declined") << false << QString() << false << false;
    }

    // The handlers are set up inside one another because each dialog opens after the one before it
    // has been answered. They capture locals by reference, which works because all the dialogs are
    // answered within this function.
    void confirm_word_cases() {
        QFETCH(bool, say_yes);
        QFETCH(QString, typed);
        QFETCH(bool, accept_input);
        QFETCH(bool, goes_on);
        auto pc = machine();
        JobRunner jobs;  // made after the machine: its jobs end first
        OptimizePanel page(*pc);
        // Ticked in the opposite order to the one in the expected warning, so the test also shows
        // that the warning keeps an order of its own.
        tick_only(page, {"chk_ws_biometrics", "chk_ws_wu"});
        QString warning_text;
        QString cancelled;
        when_modal<QMessageBox>([&](QMessageBox* box) {
            warning_text = box->text();
            QCOMPARE(box->windowTitle(), QStringLiteral("高危优化确认"));
            // No is the default, so pressing Enter by habit declines.
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
            // The button itself is clicked so that the box reports which answer was chosen.
            box->button(say_yes ? QMessageBox::Yes : QMessageBox::No)->click();
            // No word prompt follows a No, so a handler must not be left waiting for one.
            if (!say_yes)
                return;
            when_modal<QInputDialog>([&](QInputDialog* ask) {
                QCOMPARE(ask->windowTitle(), QStringLiteral("二次确认"));
                QCOMPARE(ask->labelText(), QStringLiteral("请输入「确认」以继续执行高危项："));
                ask->setTextValue(typed);
                accept_input ? ask->accept() : ask->reject();
                // A wrong word and a cancelled prompt both lead to the same notice, which has to
                // be closed before the page returns.
                if (!goes_on) {
                    when_modal<QMessageBox>([&](QMessageBox* info) {
                        cancelled = info->windowTitle() + "|" + info->text();
                        info->accept();
                    });
                }
            });
        });
        QSignalSpy status(&page, &OptimizePanel::status_message);
        page._run_optimize();
        // The folder is written with %LOCALAPPDATA% unexpanded, so the text is the same on any
        // account.
        const QString expected_warning = QStringLiteral(
            "你勾选了高危优化项，可能影响系统安全或常用功能：\n\n"
            "· 禁用 Windows 更新（可能长期缺少安全补丁）\n"
            "· 禁用生物识别（Windows Hello 指纹/人脸将不可用）\n\n"
            "继续前将尝试：\n1）创建系统还原点\n"
            "2）导出相关注册表备份（%LOCALAPPDATA%\\Pellucor\\restore_backups）\n\n是否继续？");
        QCOMPARE(warning_text, expected_warning);
        // A refusal at either dialog ends before the run: no starting message is sent, and the
        // view keeps its waiting text.
        if (!goes_on) {
            QVERIFY(!page.is_running());
            QCOMPARE(status.size(), 1);
            QCOMPARE(status[0][0].toString(), QStringLiteral("已取消优化"));
            QVERIFY(page.result_view()->toPlainText().contains(QStringLiteral("等待执行…")));
            // Declining the warning shows no further notice, so the string stays empty in that
            // row.
            if (say_yes)
                QCOMPARE(cancelled, QStringLiteral("已取消|未输入正确确认词，已取消本次优化。"));
            return;
        }
        QVERIFY(wait_for_run(page));
        // The backup's four lines first, then the two tweaks in runner order.
        const auto& lines = page.result_lines();
        // Four backup lines and two tweak lines make six.
        QCOMPARE(lines.size(), std::size_t{6});
        QCOMPARE(lines[0].second, QStringLiteral("正在创建系统还原点…"));
        QCOMPARE(lines[1].second, QStringLiteral("已创建系统还原点：Pellucor-高危优化前"));
        QCOMPARE(lines[2].second, QStringLiteral("正在导出注册表备份…"));
        // None of the keys to export exists on this fresh machine, so the export reports that. The
        // folder's path follows the colon and is left out of the comparison.
        QVERIFY(
            lines[3].second.startsWith(QStringLiteral("相关注册表键当前不存在；已建立备份目录：")));
    }

    // Lines arriving one by one change the view in place; it must read exactly as a full render
    // of the same lines, header and summary would, counts and dots in their colours included.
    void lines_added_in_place_read_as_a_full_render() {
        auto pc = machine();
        JobRunner jobs;  // made after the machine: its jobs end first
        OptimizePanel page(*pc);
        // Markup characters in the texts make escaping part of the comparison, and the alternating
        // results make both counts and both dot colours change along the way.
        const std::vector<std::pair<bool, QString>> lines{{true, QStringLiteral("第一 <a>")},
                                                          {false, QStringLiteral("第二 & 失败")},
                                                          {true, QStringLiteral("第三")},
                                                          {false, QStringLiteral("第四")}};
        QTextDocument expected;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Called directly instead of through a worker, so the view can be checked after each
            // line.
            page._on_optimize_progress(lines[i].first, lines[i].second);
            const std::vector<std::pair<bool, QString>> shown(lines.begin(), lines.begin() + i + 1);
            // Both sides are compared as text documents, so the HTML may be built differently as
            // long as it reads the same.
            expected.setHtml(_render_result_html(shown, QStringLiteral("正在执行…")));
            QCOMPARE(page.result_view()->toPlainText(), expected.toPlainText());
        }
        QString warning;
        // The result below contains failures, so the page opens its warning before the call
        // returns; the handler has to be ready by then.
        when_modal<QMessageBox>([&warning](QMessageBox* box) {
            warning = box->windowTitle();
            box->accept();
        });
        // These texts are shorter than those in the lines, for example 第一 against 第一 <a>. The
        // expected view keeps the longer ones, so finishing must add the header and summary
        // without rebuilding the lines from the result.
        page._on_optimize_done(OptimizeResult{{"第一", "第三"}, {"第二", "第四"}});
        QCOMPARE(warning, QStringLiteral("优化提示"));
        expected.setHtml(_render_result_html(lines, QStringLiteral("执行完成"),
                                             QStringLiteral("执行完毕：成功 2 项，失败 2 项")));
        QCOMPARE(page.result_view()->toPlainText(), expected.toPlainText());
        // Same colours, block by block, as the full render.
        QTextBlock got = page.result_view()->document()->firstBlock();
        // Walks both documents in step, one text block at a time.
        for (QTextBlock want = expected.firstBlock(); want.isValid(); want = want.next()) {
            QVERIFY(got.isValid());
            // One colour name for each run of equal formatting. Comparing the lists therefore also
            // catches a block split into a different number of coloured pieces.
            QStringList want_colours, got_colours;
            for (auto it = want.begin(); !it.atEnd(); ++it)
                want_colours << it.fragment().charFormat().foreground().color().name();
            for (auto it = got.begin(); !it.atEnd(); ++it)
                got_colours << it.fragment().charFormat().foreground().color().name();
            QCOMPARE(got_colours, want_colours);
            got = got.next();
        }
        // The view must end with the expected document; extra blocks at its end would pass the
        // loop unseen.
        QVERIFY(!got.isValid());
    }

    void messages_are_shown_literally() {
        const QString html = _render_result_html({{true, QStringLiteral("a<b> & \"c\"")}},
                                                 QStringLiteral("<h>"), QStringLiteral("s&"));
        // The ampersand has to be replaced before the angle brackets. In the other order < would
        // become &lt; and then &amp;lt;.
        QVERIFY(html.contains(QStringLiteral("a&lt;b&gt; &amp; &quot;c&quot;")));
        QVERIFY(html.contains(QStringLiteral("&lt;h&gt;")));
        QVERIFY(html.contains(QStringLiteral("s&amp;")));
        // Text that already looks escaped is escaped again, so the user sees the entity exactly as
        // it was written.
        QCOMPARE(_esc(QStringLiteral("&lt;")), QStringLiteral("&amp;lt;"));
    }

    // "保存选择…" writes the ticks of this page and of the latency page; "载入选择…" puts them
    // back into the ticks without running anything.
    void a_saved_selection_loads_back_into_the_ticks_of_both_pages() {
        auto pc = machine(R"({"admin": true})");
        JobRunner jobs;  // made after the machine: its jobs end first
        OptimizePanel page(*pc);
        LatencyPanel latency(*pc);
        // Links the two pages, so that saving and loading cover the latency ticks too.
        page.set_latency_panel(&latency);
        tick_only(page, {"chk_priv_telemetry", "chk_ux_visual"});
        // Sets all the boxes, on or off, so that no tick from the panel's initial state gets into
        // the file.
        for (const auto& [id, box] : latency.tweak_boxes())
            box->setChecked(id == QLatin1String("nagle") || id == QLatin1String("mmcss_resp"));
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("mine.json"));

        // Presses the button, picks `file` in its dialog, and waits for the page's answer.
        const auto pick_file = [&](QPushButton* button, QFileDialog::AcceptMode mode,
                                   QSignalSpy& answered) {
            button->click();
            // The dialog can be fetched right after the click, so opening it does not block the
            // page.
            QFileDialog* dialog = page.selection_dialog();
            if (dialog == nullptr || dialog->acceptMode() != mode)
                return false;
            dialog->selectFile(file);
            // The cast is needed because accept() is protected in QFileDialog but public in
            // QDialog. It is virtual, so the file dialog's own version still runs.
            static_cast<QDialog*>(dialog)->accept();  // as the dialog's own button does
            // The first argument of either signal tells whether the file was saved or loaded.
            return answered.wait(20000) && answered.front().front().toBool();
        };
        QSignalSpy saved(&page, &OptimizePanel::selection_saved);
        QVERIFY(pick_file(page.save_selection_button(), QFileDialog::AcceptSave, saved));
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        std::string problem;
        const auto selection =
            journal::selection_from_text(written.readAll().toStdString(), problem);
        QVERIFY2(selection.has_value(), problem.c_str());
        // The file holds the runner's flag names, not the box names: chk_priv_telemetry becomes
        // disable_telemetry. They stand in page order, although telemetry was ticked first.
        QCOMPARE(selection->flags,
                 (std::vector<std::string>{"ux_disable_visual", "disable_telemetry"}));
        QCOMPARE(selection->latency, (std::vector<std::string>{"mmcss_resp", "nagle"}));

        // Moves both pages away from the saved state, one to all ticks and the other to none, so
        // that loading has to clear boxes as well as set them.
        page._select_all();
        latency.clear_checks();
        const auto before = registry_of(*pc);
        QSignalSpy loaded(&page, &OptimizePanel::selection_loaded);
        QVERIFY(pick_file(page.load_selection_button(), QFileDialog::AcceptOpen, loaded));
        QCOMPARE(ticked(page), (QStringList{"chk_ux_visual", "chk_priv_telemetry"}));
        QStringList latency_ticks;
        for (const auto& [id, box] : latency.tweak_boxes()) {
            if (box->isChecked())
                latency_ticks << id;
        }
        QCOMPARE(latency_ticks, (QStringList{"mmcss_resp", "nagle"}));
        QCOMPARE(registry_of(*pc), before);  // loaded, not run
        // Neither saving nor loading may leave a run in the change journal.
        QVERIFY(journal::load_runs(*pc).runs.empty());
    }

    // A link standing where the selection is saved is replaced by the file; what it points at
    // keeps its bytes.
    void saving_over_a_link_leaves_its_target_unchanged() {
        auto pc = machine();
        JobRunner jobs;  // made after the machine: its jobs end first
        OptimizePanel page(*pc);
        tick_only(page, {"chk_priv_telemetry"});
        QTemporaryDir folder;
        const QString victim = folder.filePath(QStringLiteral("victim.txt"));
        const QString file = folder.filePath(QStringLiteral("mine.json"));
        {
            // The inner scope closes the file before the save, so its bytes are on disk by then.
            QFile out(victim);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("precious");
        }
        // The second name is the link, and it is the path the selection is saved to.
        QVERIFY(QFile::link(victim, file));
        QSignalSpy saved(&page, &OptimizePanel::selection_saved);
        page.save_selection_to(file);
        QVERIFY(saved.wait(20000));
        QCOMPARE(saved.front().front().toBool(), true);
        QFile kept(victim);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("precious"));
        // Together with the content check below, this shows that an ordinary file now stands in
        // the link's place.
        QVERIFY(!QFileInfo(file).isSymLink());
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().contains("disable_telemetry"));
    }

    // The problem text is looked for inside the message, not compared with all of it. Empty bytes
    // mean that no file is created.
    void a_bad_selection_file_says_why_and_leaves_the_ticks_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem");
        QTest::newRow("not json") << QByteArray("{\"format\": ") << "不是 Pellucor 的选择文件";
        // Format and version are right here, so the one unknown flag is enough to have the file
        // refused.
        QTest::newRow("unknown flag")
            << QByteArray(R"({"format": "pellucor-selection", "version": 1,)"
                          R"( "optimize": {"flags": ["format_disk"]}})")
            << "未知的优化选项: format_disk";
        QTest::newRow("unknown latency id")
            << QByteArray(R"({"format": "pellucor-selection", "version": 1, "latency": ["warp"]})")
            << "未知的延迟优化项: warp";
        QTest::newRow("missing file") << QByteArray() << "无法打开选择文件";
    }

    void a_bad_selection_file_says_why_and_leaves_the_ticks() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        auto pc = machine();
        JobRunner jobs;  // made after the machine: its jobs end first
        OptimizePanel page(*pc);
        // One box outside the defaults, so that unchanged ticks can be told from a page that was
        // reset.
        tick_only(page, {"chk_opt_dns"});
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("bad.json"));
        if (!bytes.isEmpty()) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        QSignalSpy loaded(&page, &OptimizePanel::selection_loaded);
        page.load_selection_from(file);
        QVERIFY(loaded.wait(20000));
        QCOMPARE(loaded.front().front().toBool(), false);
        // The box is found as a child of the page because it is still open when the signal
        // arrives; it does not hold up the page as the run's warning does.
        auto* box = page.findChild<QMessageBox*>(QStringLiteral("selectionProblem"));
        QVERIFY(box != nullptr);
        QVERIFY2(box->text().contains(problem), qPrintable(box->text()));
        QVERIFY(box->text().contains(QStringLiteral("勾选未改动")));
        QCOMPARE(ticked(page), QStringList{"chk_opt_dns"});
    }
};

// Supplies main() with the application object that the widgets need. The class is defined in this
// source file, so its generated moc code has to be included after it.
QTEST_MAIN(OptimizePanelTest)
#include "test_optimize_panel.moc"
