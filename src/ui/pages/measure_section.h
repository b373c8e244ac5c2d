// The "效果测评" section of the 系统延迟 page: a latency measurement of chosen length on a
// worker with its progress, the figures and a histogram of wake-up lateness, and "与上次对比",
// the two newest measurements side by side with a verdict per figure.
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QWidget>
#include <memory>
#include <vector>

#include "core/measure/comparison.h"
#include "core/measure/measurement.h"
#include "platform/platform.h"
#include "ui/jobs.h"

namespace pellucor::ui {

// Bars of the lateness bands, drawn with QPainter.
class LatenessHistogram : public QWidget {
    Q_OBJECT
public:
    explicit LatenessHistogram(QWidget* parent = nullptr);
    void set_bands(std::vector<std::pair<QString, quint64>> bands);
    const std::vector<std::pair<QString, quint64>>& bands() const { return bands_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::pair<QString, quint64>> bands_;
};

class MeasureSection : public QWidget {
    Q_OBJECT
public:
    explicit MeasureSection(platform::Platform& platform, QWidget* parent = nullptr);
    ~MeasureSection() override;

    QSpinBox* length_box() const { return length_; }
    QPushButton* start_button() const { return start_; }
    QPushButton* cancel_button() const { return cancel_; }
    QPushButton* compare_button() const { return compare_; }
    QPushButton* offer_button() const { return offer_; }
    QProgressBar* progress_bar() const { return progress_; }
    QLabel* figures_label() const { return figures_; }
    QLabel* status_label() const { return status_; }
    LatenessHistogram* histogram() const { return histogram_; }
    QTableWidget* comparison_table() const { return table_; }
    bool busy() const { return busy_; }

    void start_measurement();
    void cancel_measurement();
    void compare_with_last();
    // After a batch of changes: offers "测量效果" to measure what it did.
    void offer_measurement();

signals:
    void measurement_finished(bool ok);
    void comparison_shown(bool ok);

private:
    struct ProbeJob {
        std::optional<measure::Measurement> saved;
        QString error;
    };
    struct CompareJob {
        std::optional<measure::Comparison> comparison;
        measure::Measurement before;
        measure::Measurement after;
        QString error;
    };

    void set_busy(bool on);
    void probe_done(ProbeJob job);
    void compare_done(CompareJob job);
    void job_failed(const QString& error);
    void show_measurement(const measure::Measurement& m);
    void show_comparison(const CompareJob& job);

    platform::Platform& platform_;
    QSpinBox* length_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* compare_ = nullptr;
    QPushButton* offer_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* figures_ = nullptr;
    LatenessHistogram* histogram_ = nullptr;
    QTableWidget* table_ = nullptr;
    bool busy_ = false;
    JobHandle probe_job_;
};

}  // namespace pellucor::ui
