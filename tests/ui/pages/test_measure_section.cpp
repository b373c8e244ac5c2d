// The 效果测评 section on a simulated PC whose probe gives fixed samples: a measurement runs on
// a worker and shows its figures and histogram, "与上次对比" needs two and then lists every
// figure with its verdict, a running measurement can be cancelled, and the offer after a batch
// starts one.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include "../../support/sandbox_fixture.h"
#include "ui/pages/measure_section.h"

using namespace pellucor;
using namespace pellucor::ui;

namespace {

// Eleven delays spaced so that each falls in a different histogram band. Moving one into a
// neighbour's band would break the test that expects a count of 1 everywhere.
constexpr const char* kFixedProbe = R"({
  "latency_probe": {
    "timer_resolution": {"current_ms": 1.0, "finest_ms": 0.5, "coarsest_ms": 15.625},
    "late_us": [5, 15, 30, 60, 150, 300, 700, 1500, 3000, 7000, 20000],
    "processors": [{"interrupt_share": 0.01, "deferred_share": 0.02}]
  }
})";

// The count is checked first because wait() sees only new emissions and would time out on a signal
// that had already arrived. For the same reason a spy used again must be emptied between rounds.
bool finished(QSignalSpy& spy) {
    return spy.count() > 0 || spy.wait(30000);
}

}  // namespace

class TestMeasureSection : public QObject {
    Q_OBJECT
private slots:
    void starts_with_ten_seconds_and_no_figures() {
        auto machine = testing::make_sandbox(kFixedProbe);
        MeasureSection section(*machine);
        // The length runs from 3 to 120 seconds and starts at 10.
        QCOMPARE(section.length_box()->value(), 10);
        QCOMPARE(section.length_box()->minimum(), 3);
        QCOMPARE(section.length_box()->maximum(), 120);
        QVERIFY(section.histogram()->bands().empty());
        QVERIFY(!section.offer_button()->isVisible());
    }

    void a_measurement_shows_its_figures_and_every_band() {
        auto machine = testing::make_sandbox(kFixedProbe);
        MeasureSection section(*machine);
        QSignalSpy done(&section, &MeasureSection::measurement_finished);
        section.start_button()->click();
        QVERIFY(section.busy());
        QVERIFY(!section.start_button()->isEnabled());
        // click() does nothing on a disabled button. The single finished signal checked below
        // confirms that no second run was started.
        section.start_button()->click();  // refused while one runs
        QVERIFY(finished(done));
        QCOMPARE(done.count(), 1);
        // The signal's argument is true for a completed measurement and false for a cancelled one.
        QCOMPARE(done.first().first().toBool(), true);
        QVERIFY(section.status_label()->text().startsWith(QStringLiteral("已保存测量 ")));
        QVERIFY(section.figures_label()->text().contains(QStringLiteral("样本 11")));
        QVERIFY(section.figures_label()->text().contains(QStringLiteral("当前 1.000 ms")));
        // Eleven samples over eleven bands, so the loop below expects exactly one in each.
        QCOMPARE(section.histogram()->bands().size(), std::size_t{11});
        for (const auto& [label, count] : section.histogram()->bands())
            QCOMPARE(count, quint64{1});
    }

    void comparing_needs_two_measurements_then_judges_each_figure() {
        auto machine = testing::make_sandbox(kFixedProbe);
        MeasureSection section(*machine);
        QSignalSpy compared(&section, &MeasureSection::comparison_shown);
        // Nothing has been measured yet, so the comparison reports false and the status line gives
        // the reason.
        section.compare_button()->click();
        QVERIFY(finished(compared));
        // takeFirst() also empties the spy, so the later finished(compared) waits for the second
        // comparison instead of accepting this one.
        QCOMPARE(compared.takeFirst().first().toBool(), false);
        QCOMPARE(section.status_label()->text(),
                 QStringLiteral("至少需要两次系统延迟测量才能对比"));

        QSignalSpy done(&section, &MeasureSection::measurement_finished);
        for (int round = 0; round < 2; ++round) {
            section.start_measurement();
            QVERIFY(finished(done));
            // Without this the second round would see the first round's signal and go on before
            // its own measurement had ended.
            done.clear();
        }
        section.compare_button()->click();
        QVERIFY(finished(compared));
        QCOMPARE(compared.takeFirst().first().toBool(), true);
        QTableWidget* table = section.comparison_table();
        QCOMPARE(table->rowCount(), 9);  // six figures, three readings
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("平均"));
        // Eleven samples: too few for a verdict on p99.
        QCOMPARE(table->item(3, 0)->text(), QStringLiteral("p99"));
        // The p99 row is still listed, with a dash in column 4 and the reason in column 5.
        QCOMPARE(table->item(3, 4)->text(), QStringLiteral("—"));
        QVERIFY(table->item(3, 5)->text().startsWith(QStringLiteral("样本太少")));
    }

    void a_running_measurement_can_be_cancelled() {
        // The host's own probe, so the session really runs.
        auto machine = testing::make_sandbox();
        MeasureSection section(*machine);
        // Far longer than the 10 second limit checked below, so a cancel that let the session run
        // its full length would fail.
        section.length_box()->setValue(30);
        QSignalSpy done(&section, &MeasureSection::measurement_finished);
        QElapsedTimer clock;
        clock.start();
        section.start_measurement();
        QVERIFY(section.cancel_button()->isEnabled());
        // Keeps the event loop running for a moment, so the cancel lands on a measurement already
        // under way.
        QTest::qWait(300);
        section.cancel_button()->click();
        QVERIFY(finished(done));
        QCOMPARE(done.first().first().toBool(), false);
        QCOMPARE(section.status_label()->text(), QStringLiteral("测量已取消"));
        QVERIFY(clock.elapsed() < 10000);
        QVERIFY(!section.busy());
    }

    void the_offer_after_a_batch_starts_a_measurement() {
        auto machine = testing::make_sandbox(kFixedProbe);
        MeasureSection section(*machine);
        // isVisible() is false for a child of a hidden widget, so the section must be shown before
        // the offer can count as visible.
        section.show();
        section.offer_measurement();
        QVERIFY(section.offer_button()->isVisible());
        QSignalSpy done(&section, &MeasureSection::measurement_finished);
        section.offer_button()->click();
        QVERIFY(finished(done));
        // Accepting the offer also takes it away; it must not remain once the measurement has
        // finished.
        QVERIFY(!section.offer_button()->isVisible());
    }
};

QTEST_MAIN(TestMeasureSection)
#include "test_measure_section.moc"
