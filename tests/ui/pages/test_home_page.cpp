// The dashboard: live cells, score, the panels filled once on a worker, the refresh timer
// following visibility, the shortcut row and the memory trim through the bridge.
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <future>
#include <memory>

#include "core/bridge/features_api.h"
#include "modal_helpers.h"
#include "platform/sandbox/sandbox_platform.h"
#include "ui/design_tokens.h"
#include "ui/jobs.h"
#include "ui/pages/home_page.h"

using namespace pellucor;
using namespace pellucor::ui;
using pellucor::testing::when_modal;

namespace {

// A machine with every live figure fixed: 25 % memory in use, C:\ 92 % full.
constexpr const char* kMachine = R"({
    "registry": {
        "HKLM\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0": {
            "ProcessorNameString": {"type": "REG_SZ", "data": "AMD Ryzen 7 7800X3D 8-Core Processor"}
        }
    },
    "gpus": [{"Name": "NVIDIA GeForce RTX 4070", "AdapterCompatibility": "NVIDIA",
              "DriverVersion": "32.0.15.6094", "PNPDeviceID": "PCI\\VEN_10DE&DEV_2786"}],
    "metrics": {
        "memory_total": 17179869184, "memory_available": 12884901888,
        "physical_cores": 8, "logical_cores": 16, "cpu_percent": 70.0, "cpu_freq_mhz": 4200,
        "temperatures": {},
        "drives": [{"mount": "C:\\", "total": 107374182400, "free": 8589934592}],
        "disk_counters": {"read_bytes": 0, "write_bytes": 0},
        "net_counters": {"bytes_sent": 0, "bytes_recv": 0},
        "interfaces": [{"name": "以太网", "up": true, "ipv4": ["192.168.1.20"]}]
    }
})";

// Builds the platform that the page reads its figures from. The page takes it by reference, so
// each test keeps the returned pointer alive longer than the page.
std::unique_ptr<sandbox::SandboxPlatform> machine(const char* profile = kMachine) {
    return sandbox::SandboxPlatform::from_profile(nlohmann::ordered_json::parse(profile), {});
}

// Sets just the four figures the cells and tones depend on. The rest keep their defaults, so clock
// and temperature are absent until a test assigns them.
Snapshot snapshot_with(double cpu, double ram, double recv, double sent) {
    Snapshot s;
    s.cpu_percent = cpu;
    s.ram_percent = ram;
    s.net_recv_mb_s = recv;
    s.net_sent_mb_s = sent;
    return s;
}

// Asks the page for a reading and waits until it shows it; false when it never came back.
bool refreshed(HomePage& page, bool light) {
    QSignalSpy shown(&page, &HomePage::live_refreshed);
    page.refresh(light);
    // QSignalSpy::wait() reacts to signals that arrive after it starts. That works because the
    // page reports from the event loop, never from inside refresh().
    return shown.wait(10000);
}

QString colour(const char* token) {
    return QString::fromUtf8(token);
}

bool styled_with(QWidget* widget, const QString& colour) {
    // A substring test: the colour may stand anywhere in the widget's own style sheet, whichever
    // property it sets.
    return widget->styleSheet().contains(colour);
}

}  // namespace

// The first tests call the free formatting functions with hand-made values; the later ones drive a
// whole HomePage on a sandbox machine. Those declare machine, JobRunner and page in that order.
// Destruction runs backwards, so the page goes first, then the jobs end, and the machine they read
// from goes last.
class HomePageTest : public QObject {
    Q_OBJECT

private slots:
    // Both steps belong to the higher band: 65 is already warn and 85 already danger, while 64.9
    // and 84.9 stay in the band below.
    void cpu_tone_steps_at_65_and_85_data() {
        QTest::addColumn<double>("cpu");
        QTest::addColumn<QString>("tone");
        QTest::newRow("64.9") << 64.9 << colour(TOKENS.ok);
        QTest::newRow("65") << 65.0 << colour(TOKENS.warn);
        QTest::newRow("84.9") << 84.9 << colour(TOKENS.warn);
        QTest::newRow("85") << 85.0 << colour(TOKENS.danger);
    }
    void cpu_tone_steps_at_65_and_85() {
        QFETCH(double, cpu);
        QFETCH(QString, tone);
        QCOMPARE(cpu_cell(snapshot_with(cpu, 0, 0, 0)).tone, tone);
    }

    void cpu_sub_line_names_clock_and_missing_sensor() {
        // 12.4 shows as 12%, and 3600 MHz becomes 3.60 GHz. No temperature is set, so the
        // placeholder 温度待测 takes its place.
        Snapshot s = snapshot_with(12.4, 0, 0, 0);
        s.cpu_freq_mhz = 3600;
        const CellReading reading = cpu_cell(s);
        QCOMPARE(reading.value, QStringLiteral("12%"));
        QCOMPARE(reading.sub, QStringLiteral("3.60 GHz · 温度待测"));
        // A clock of 0 means unknown: the part is left out together with its separator, so the
        // line starts with the temperature. 61.4 is shown as 61°C.
        s.cpu_freq_mhz = 0;
        s.cpu_temp_c = 61.4;
        QCOMPARE(cpu_cell(s).sub, QStringLiteral("61°C"));
    }

    void memory_cell_shows_used_over_total() {
        // 37.5 is a tie and has to round up to 38. It agrees with the 6 of 16 GB set below.
        Snapshot s = snapshot_with(0, 37.5, 0, 0);
        s.ram_used_gb = 6;
        s.ram_total_gb = 16;
        const CellReading reading = ram_cell(s);
        QCOMPARE(reading.value, QStringLiteral("38%"));
        QCOMPARE(reading.sub, QStringLiteral("6.00 GB / 16.00 GB"));
    }

    // The number of decimals depends on the size before rounding. 9.96 is under 10, so it keeps
    // one decimal and reads 10.0 GB; 10.4 is over 10 and reads 10 GB.
    void drive_free_space_rounds_by_size_data() {
        QTest::addColumn<double>("free_gb");
        QTest::addColumn<QString>("value");
        QTest::newRow("9.96 GB") << 9.96 << QStringLiteral("10.0 GB");
        QTest::newRow("10.4 GB") << 10.4 << QStringLiteral("10 GB");
        QTest::newRow("0.5 GB") << 0.5 << QStringLiteral("0.5 GB");
    }
    void drive_free_space_rounds_by_size() {
        QFETCH(double, free_gb);
        QFETCH(QString, value);
        const std::uint64_t total = 100ull << 30;
        // From GB to bytes by 2^30, with the fraction of a byte cut off. The loss is far too small
        // to change the displayed digits.
        const auto free = static_cast<std::uint64_t>(free_gb * 1073741824.0);
        const CellReading reading =
            disk_cell(platform::DriveUsage{total, total - free, free}, Snapshot{});
        QCOMPARE(reading.value, value);
    }

    void drive_sub_line_and_unreadable_drive() {
        Snapshot s;
        s.disk_read_mb_s = 1.25;
        s.disk_write_mb_s = 0.04;
        const std::uint64_t total = 100ull << 30;
        // DriveUsage takes total, used and free in that order. Here 75 of 100 GB are used, which
        // gives both the 75% and the warn tone.
        const CellReading reading =
            disk_cell(platform::DriveUsage{total, total / 4 * 3, total / 4}, s);
        // One decimal for the rates: the tie 1.25 comes out as 1.2, and 0.04 as 0.0.
        QCOMPARE(reading.sub, QStringLiteral("空闲 · 已用 75% · 读 1.2 / 写 0.0 MB/s"));
        QCOMPARE(reading.tone, colour(TOKENS.warn));
        // The same snapshot still holds disk rates, but without a drive reading they are not
        // shown: both lines become a dash and the tone is the muted one.
        const CellReading missing = disk_cell(std::nullopt, s);
        QCOMPARE(missing.value, QStringLiteral("—"));
        QCOMPARE(missing.sub, QStringLiteral("—"));
        QCOMPARE(missing.tone, colour(TOKENS.text_3));
    }

    // The cell shows the sum of both directions. 0.25 + 0.25 is 0.5 MB, times 1024 gives 512 KB/s;
    // 0.75 + 0.25 reaches 1 and switches to MB/s. 0.01 MB is 10.24 KB, shown as 10, and still
    // counts as idle although it is not zero.
    void network_throughput_units_and_idle_tone_data() {
        QTest::addColumn<double>("recv");
        QTest::addColumn<double>("sent");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("busy");
        QTest::newRow("half a MB") << 0.25 << 0.25 << QStringLiteral("512 KB/s") << true;
        QTest::newRow("one MB") << 0.75 << 0.25 << QStringLiteral("1.0 MB/s") << true;
        QTest::newRow("idle") << 0.01 << 0.0 << QStringLiteral("10 KB/s") << false;
    }
    void network_throughput_units_and_idle_tone() {
        QFETCH(double, recv);
        QFETCH(double, sent);
        QFETCH(QString, value);
        QFETCH(bool, busy);
        const CellReading reading = net_cell(snapshot_with(0, 0, recv, sent));
        QCOMPARE(reading.value, value);
        QCOMPARE(reading.tone, busy ? QStringLiteral("#5eead4") : colour(TOKENS.text));
    }

    // The score is 100 minus the memory percentage with its fraction cut off: 24.9 gives 100 - 24
    // = 76, and 55.5 gives 45 just as 55 does. 45 still has the middle status and 44 the worst
    // one. 100.5 counts as 100 and ends at 0.
    void score_follows_memory_use_data() {
        QTest::addColumn<double>("memory");
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("status");
        QTest::newRow("24.9") << 24.9 << 76 << QStringLiteral("系统状态良好");
        QTest::newRow("55") << 55.0 << 45 << QStringLiteral("负载偏高，可考虑清理");
        QTest::newRow("55.5") << 55.5 << 45 << QStringLiteral("负载偏高，可考虑清理");
        QTest::newRow("56") << 56.0 << 44 << QStringLiteral("资源紧张，建议优化");
        QTest::newRow("over 100") << 100.5 << 0 << QStringLiteral("资源紧张，建议优化");
    }
    void score_follows_memory_use() {
        QFETCH(double, memory);
        QFETCH(int, score);
        QFETCH(QString, status);
        QCOMPARE(memory_score(memory), score);
        // The status is derived from the score, not from the percentage, so both steps are checked
        // in sequence.
        QCOMPARE(health_for_score(memory_score(memory)).text, status);
    }

    void info_rows_escape_text_and_colour_progress_data() {
        QTest::addColumn<double>("percent");
        QTest::addColumn<QString>("fill");
        QTest::newRow("92") << 92.0 << colour(TOKENS.danger);
        QTest::newRow("80") << 80.0 << colour(TOKENS.warn);
        QTest::newRow("50") << 50.0 << QStringLiteral("#5eead4");
    }
    void info_rows_escape_text_and_colour_progress() {
        QFETCH(double, percent);
        QFETCH(QString, fill);
        // The first row carries <, >, & and a double quote, each of which must be escaped, and a
        // dash as meta. The second has a value of two spaces, which has to be treated as empty and
        // shown as a dash.
        const QString html =
            format_info_html({{QStringLiteral("磁盘"), QStringLiteral("<C:\\> & \"x\""),
                               QStringLiteral("—"), percent},
                              {QStringLiteral("空"), QStringLiteral("  "), QString(), {}}});
        QVERIFY(html.contains(QStringLiteral("&lt;C:\\&gt; &amp; &quot;x&quot;")));
        // arg() prints the double 92.0 as 92, so the attribute is expected without decimals.
        QVERIFY(html.contains(QStringLiteral("data-progress=\"%1\"").arg(percent)));
        QVERIFY(html.contains(QStringLiteral("bgcolor=\"%1\"").arg(fill)));
        QVERIFY(html.contains(QStringLiteral(">—</div>")));          // the blank value
        QCOMPARE(html.count(QStringLiteral("margin-top: 3px")), 0);  // "—" meta left out
    }

    void memory_trim_message_prefers_messages_then_error() {
        // Only the first message is shown, even when several are given.
        QCOMPARE(memory_clean_message({{"ok", true}, {"messages", {"已整理 12 个进程", "b"}}}),
                 QStringLiteral("已整理 12 个进程"));
        // An empty messages array falls through to the error text.
        QCOMPARE(memory_clean_message({{"ok", false},
                                       {"messages", nlohmann::ordered_json::array()},
                                       {"error", "拒绝访问"}}),
                 QStringLiteral("拒绝访问"));
        // With neither messages nor error the text is 完成. A null result takes the same way and
        // must not throw.
        QCOMPARE(memory_clean_message({{"ok", true}}), QStringLiteral("完成"));
        QCOMPARE(memory_clean_message(nullptr), QStringLiteral("完成"));
    }

    void refresh_fills_cells_score_and_panels_once() {
        auto pc = machine();
        JobRunner jobs;  // made after the machine: its jobs end first
        HomePage page(*pc, {}, {});
        // Attached before the first refresh, so that a fast worker cannot finish the panels
        // unseen.
        QSignalSpy filled(&page, &HomePage::panels_refreshed);
        QVERIFY(refreshed(page, false));
        // The panels are filled by a worker of their own. When the live figures arrive that work
        // may still run or may already be done, so both are accepted.
        QVERIFY(page.panels_loading() || filled.count() == 1);
        QCOMPARE(page.cell_value(QStringLiteral("cpu"))->text(), QStringLiteral("70%"));
        QVERIFY(styled_with(page.cell_value(QStringLiteral("cpu")), colour(TOKENS.warn)));
        QVERIFY(styled_with(page.cell_bar(QStringLiteral("cpu")), colour(TOKENS.warn)));
        QCOMPARE(page.cell_sub(QStringLiteral("cpu"))->text(),
                 QStringLiteral("4.20 GHz · 温度待测"));
        // 12 of 16 GB are available, so 4 GB or 25% are in use, and the score below is 100 - 25 =
        // 75.
        QCOMPARE(page.cell_value(QStringLiteral("ram"))->text(), QStringLiteral("25%"));
        // 8589934592 bytes are exactly 8 GB, which is under 10 and so keeps one decimal.
        QCOMPARE(page.cell_value(QStringLiteral("disk"))->text(), QStringLiteral("8.0 GB"));
        QCOMPARE(page.cell_value(QStringLiteral("net"))->text(), QStringLiteral("0 KB/s"));
        QCOMPARE(page.score_label()->text(), QStringLiteral("75"));
        QCOMPARE(page.status_label()->text(), QStringLiteral("系统状态良好"));

        // The count is looked at first because wait() would time out if the signal had already
        // come.
        QVERIFY(filled.count() == 1 || filled.wait(10000));
        QVERIFY(page.panels_filled());
        const QString hardware = page.hardware_view()->toPlainText();
        QVERIFY2(hardware.contains(QStringLiteral("AMD Ryzen 7 7800X3D 8-Core Processor")),
                 qPrintable(hardware));
        QVERIFY2(hardware.contains(QStringLiteral("RTX 4070")), qPrintable(hardware));
        QVERIFY(hardware.contains(QStringLiteral("8 核 / 16 线程")));
        QVERIFY(hardware.contains(QStringLiteral("C:\\ 共 100.00 GB")));
        QVERIFY(page.hardware_view()->toHtml().contains(QStringLiteral("#ef4444")));  // 92 % used
        const QString environment = page.environment_view()->toPlainText();
        QVERIFY2(environment.contains(QStringLiteral("192.168.1.20")), qPrintable(environment));
        QVERIFY(environment.contains(QStringLiteral("网卡 以太网")));
        QVERIFY(environment.contains(QStringLiteral("当前活动方案")));

        // Light refreshes leave the filled panels alone.
        QVERIFY(refreshed(page, true));
        // The light refresh has reported by now, so a second fill would show here as loading or
        // below as a second signal.
        QVERIFY(!page.panels_loading());
        QCOMPARE(filled.count(), 1);
    }

    void panels_read_before_the_first_refresh_show_the_waiting_hint() {
        auto pc = machine();
        JobRunner jobs;  // made after the machine: its jobs end first
        HomePage page(*pc, {}, {});
        // Building the page reads nothing by itself; until a refresh is asked for, the views hold
        // these placeholder texts.
        QVERIFY(page.environment_view()->toPlainText().contains(QStringLiteral("正在读取…")));
        QVERIFY(page.hardware_view()->toPlainText().contains(QStringLiteral("提示")));
    }

    void failed_snapshot_changes_nothing() {
        // One unavailable metric is enough to make the whole snapshot fail, so the CPU cell keeps
        // its dash as well.
        auto pc = machine(R"({"metrics": {"unavailable": ["memory_total"]}})");
        JobRunner jobs;  // made after the machine: its jobs end first
        HomePage page(*pc, {}, {});
        QSignalSpy shown(&page, &HomePage::live_refreshed);
        page.refresh(true);
        // The signal is sent for a failed reading too, with false as its argument. A caller
        // waiting for the end of a refresh is therefore not left hanging.
        QVERIFY(shown.wait(10000));
        QCOMPARE(shown.first().first().toBool(), false);
        QCOMPARE(page.score_label()->text(), QStringLiteral("—"));
        QCOMPARE(page.cell_value(QStringLiteral("cpu"))->text(), QStringLiteral("—"));
        QVERIFY(!page.panels_loading());
    }

    void reading_is_taken_off_the_ui_thread_and_one_at_a_time() {
        auto pc = machine();
        JobRunner jobs;  // made after the machine: its jobs end first
        HomePage page(*pc, {}, {});
        QSignalSpy shown(&page, &HomePage::live_refreshed);
        page.refresh(true);
        // The call returns before the reading: the cells wait for the worker to report.
        QVERIFY(page.live_reading());
        QCOMPARE(page.cell_value(QStringLiteral("cpu"))->text(), QStringLiteral("—"));
        page.refresh(false);  // skipped while the first reading runs; its full refresh is kept
        QVERIFY(shown.wait(10000));
        // Gives a wrongly started second reading time to report; without the pause the count of 1
        // would prove little.
        QTest::qWait(50);
        QCOMPARE(shown.count(), 1);
        QVERIFY(!page.live_reading());
        QCOMPARE(page.cell_value(QStringLiteral("cpu"))->text(), QStringLiteral("70%"));
        // The second call asked for a full refresh and was skipped, yet the panels get filled, so
        // the wish was carried over to the running reading. The fill may already be over at this
        // point.
        QVERIFY(page.panels_loading() || page.panels_filled());
    }

    void timer_runs_only_while_visible() {
        auto pc = machine();
        JobRunner jobs;  // made after the machine: its jobs end first
        HomePage page(*pc, {}, {});
        // The constructor leaves the timer stopped; showing the page is what starts it.
        QVERIFY(!page.refresh_timer()->isActive());
        page.show();
        // Showing a window is asynchronous on some platforms, so the test waits until it is really
        // on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(page.refresh_timer()->isActive());
        QCOMPARE(page.refresh_timer()->interval(), 1000);
        page.hide();
        // Checked with no event loop in between: the timer has to stop within hide() itself, so a
        // hidden page takes no further readings.
        QVERIFY(!page.refresh_timer()->isActive());
        page.show();
        QVERIFY(page.refresh_timer()->isActive());
    }

    void shortcuts_navigate_to_their_pages() {
        auto pc = machine();
        JobRunner jobs;  // made after the machine: its jobs end first
        // Declared before the page, as the navigation callback holds a reference to it.
        QStringList visited;
        HomePage page(*pc, {}, [&](const QString& id) { visited << id; });
        for (QPushButton* button : page.shortcut_buttons())
            button->click();
        // click() runs the callback directly, so the list is complete here. It fixes the order of
        // the buttons as well as their targets.
        QCOMPARE(visited, (QStringList{QStringLiteral("perf"), QStringLiteral("latency"),
                                       QStringLiteral("power"), QStringLiteral("cleanup")}));
    }

    void cancelled_memory_trim_runs_nothing() {
        auto pc = machine();
        JobRunner jobs;  // made after the machine: its jobs end first
        // A plain int is enough here, as the bridge must not be called at all.
        int calls = 0;
        HomePage page(*pc,
                      [&](const std::string&, const nlohmann::ordered_json&) {
                          ++calls;
                          return FeatureResult{{"ok", true}};
                      },
                      {});
        // The answer is arranged before clean_memory(), because that call asks its question and
        // waits for the reply before it returns.
        when_modal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
        page.clean_memory();
        QCOMPARE(calls, 0);
        QVERIFY(page.memory_button()->isEnabled());
    }

    void memory_trim_runs_on_a_worker_and_shows_its_message() {
        auto pc = machine();
        JobRunner jobs;  // made after the machine: its jobs end first
        // Holds the bridge call open until the test lets go, so the running state below can be
        // checked without depending on timing.
        std::promise<void> release;
        // A shared_future can be copied, which keeps the lambda that captures it copyable; a plain
        // future would make it move-only.
        std::shared_future<void> released = release.get_future().share();
        // Atomic because the bridge callback writes it on a worker thread while the test reads it.
        std::atomic<bool> confirmed{false};
        HomePage page(
            *pc,
            [&, released](const std::string& operation, const nlohmann::ordered_json& args) {
                // Both flags default to false when missing, so the call passes only if the page
                // sends confirm and terminate explicitly as true.
                confirmed = operation == "api_memory_clean" && args.value("confirm", false) &&
                            args.value("terminate", false);
                released.wait();
                return FeatureResult{{"ok", true}, {"messages", {"已整理 3 个进程的工作集"}}};
            },
            {});
        QSignalSpy finished(&page, &HomePage::memory_clean_finished);
        when_modal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        page.clean_memory();
        // The bridge is still working: the window is free and the button refuses a second run.
        QVERIFY(page.memory_clean_running());
        QVERIFY(!page.memory_button()->isEnabled());
        // No answer is arranged for this call, so it must return without opening its question box;
        // otherwise it would block here.
        page.clean_memory();
        QString shown;
        // The handler for the result box has to be in place before the bridge is released, since
        // that box opens once the result is back.
        when_modal<QMessageBox>([&](QMessageBox* box) {
            shown = box->windowTitle() + QLatin1Char('|') + box->text();
            box->accept();
        });
        release.set_value();
        QVERIFY(finished.wait(5000));
        // Read after the finished signal, when the bridge callback has surely run.
        QVERIFY(confirmed);
        QCOMPARE(finished.first().first().toString(), QStringLiteral("已整理 3 个进程的工作集"));
        // Polled rather than compared at once, because the signal may be seen before the box has
        // been handled.
        QTRY_COMPARE(shown, QStringLiteral("内存清理|已整理 3 个进程的工作集"));
        QVERIFY(page.memory_button()->isEnabled());
    }

    void memory_trim_failure_shows_the_bridge_error() {
        auto pc = machine();
        JobRunner jobs;  // made after the machine: its jobs end first
        HomePage page(*pc,
                      [](const std::string&, const nlohmann::ordered_json&) {
                          return FeatureResult{{"ok", false}, {"error", "需要管理员权限"}};
                      },
                      {});
        QSignalSpy finished(&page, &HomePage::memory_clean_finished);
        when_modal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        page.clean_memory();
        // Arranged only now, after the question box has used up the first handler. This bridge
        // answers at once, but the result is delivered when wait() runs the event loop.
        when_modal<QMessageBox>([](QMessageBox* box) { box->accept(); });
        QVERIFY(finished.wait(5000));
        // A failure travels through the same signal as a success. With no messages in the result,
        // the error text is what arrives.
        QCOMPARE(finished.first().first().toString(), QStringLiteral("需要管理员权限"));
    }
};

QTEST_MAIN(HomePageTest)
#include "test_home_page.moc"
