/*
 * Measures how late the system wakes from short waits, shows the result as figures and a
 * histogram, and compares the two latest latency measurements in a table. Both actions follow one
 * path: a button handler sets the shared busy flag, a worker does the measuring or loading, and a
 * done or failed callback clears the flag, fills the widgets and emits a signal. Workers hand back
 * plain structs holding either a result or an error text, so widgets are touched from the
 * callbacks and not from the work itself. A comparison reads stored measurements, so at least two
 * latency runs must have been saved before it can succeed.
 */
#include "ui/pages/measure_section.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "core/measure/latency_probe.h"
#include "core/measure/measurement_store.h"
#include "ui/design_tokens.h"
#include "ui/style_text.h"

namespace pellucor::ui {

namespace {

using measure::Measurement;

// The frame rule matches by object name, so the constructor has to keep naming the frame
// "measureSection" or the background and accent edge vanish.
const char* const kSectionStyle =
    "QFrame#measureSection { background: {surface_1}; border: 1px solid {border};"
    " border-left: 3px solid {accent_3}; border-radius: {r_md}px; }"
    " QLabel { background: transparent; color: {text_2}; }"
    " QSpinBox { min-height: 30px; padding: 2px 6px; border-radius: 8px;"
    " background: {surface_2}; border: 1px solid {border}; color: {text}; }"
    " QProgressBar { background: {surface_2}; border: 1px solid {border}; border-radius: 6px;"
    " color: {text}; text-align: center; min-height: 16px; }"
    " QProgressBar::chunk { background: {accent}; border-radius: 5px; }"
    " QTableWidget { background: {surface_2}; color: {text}; border: none;"
    " gridline-color: {border}; }"
    " QHeaderView::section { background: {surface_1}; color: {text_2}; border: none;"
    " padding: 4px; }"
    " QPushButton { min-height: 30px; padding: 0px 12px; }";

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// NaN and infinity become a dash, which lets callers pass a missing figure straight through. With
// the default single decimal, 12.34 gives "12.3".
QString number(double value, int decimals = 1) {
    return std::isfinite(value) ? QString::number(value, 'f', decimals) : QStringLiteral("—");
}

// A key absent from the figures falls back to NaN and so prints as a dash, not as a misleading
// zero.
QString figure_text(const Measurement& m, const char* key, int decimals = 1) {
    return number(m.figures.value(key, std::nan("")), decimals);
}

// An "error" entry replaces the whole line with its text. Otherwise absent fields count as 0.0, so
// an empty object reads as 0.000 ms throughout.
QString resolution_text(const measure::json& resolution) {
    if (resolution.contains("error"))
        return QStringLiteral("计时器精度：无法读取（%1）")
            .arg(qs(resolution["error"].get<std::string>()));
    return QStringLiteral("计时器精度：当前 %1 ms（最细 %2，最粗 %3）")
        .arg(number(resolution.value("current_ms", 0.0), 3),
             number(resolution.value("finest_ms", 0.0), 3),
             number(resolution.value("coarsest_ms", 0.0), 3));
}

QString interrupts_text(const measure::json& interrupts) {
    if (interrupts.contains("error"))
        return QStringLiteral("中断与 DPC：无法读取（%1）")
            .arg(qs(interrupts["error"].get<std::string>()));
    QString text = QStringLiteral("中断 %1% · DPC %2%")
                       .arg(number(interrupts.value("interrupt_pct", 0.0), 2),
                            number(interrupts.value("deferred_pct", 0.0), 2));
    // The fallback is a null JSON value, which is not a number, so an absent or null processor
    // simply drops this segment and the get<int>() below is reached with a number.
    if (interrupts.value("busiest_processor", measure::json()).is_number())
        text += QStringLiteral(" · 最忙处理器 #%1（%2%）")
                    .arg(interrupts["busiest_processor"].get<int>())
                    .arg(number(interrupts.value("busiest_pct", 0.0), 2));
    return text;
}

// An empty optional compares unequal to both constants, so a line without a verdict gets the same
// neutral colour as one that is neither improved nor worse.
QString verdict_colour(const std::optional<std::string>& verdict) {
    if (verdict == measure::kImproved)
        return QString::fromUtf8(TOKENS.ok);
    if (verdict == measure::kWorse)
        return QString::fromUtf8(TOKENS.danger);
    return QString::fromUtf8(TOKENS.text_2);
}

// Enabled is the sole flag, which makes the cell neither selectable nor editable. The item has no
// parent here; the table takes ownership in setItem().
QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

}  // namespace

// ---- the histogram -------------------------------------------------------------------------

LatenessHistogram::LatenessHistogram(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(150);
}

// Replaces the previous bands entirely. update() queues a repaint instead of painting at once, and
// an empty list brings back the placeholder text.
void LatenessHistogram::set_bands(std::vector<std::pair<QString, quint64>> bands) {
    bands_ = std::move(bands);
    update();
}

void LatenessHistogram::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The margins hold the text drawn outside the bars: a full-height bar has its count starting
    // 16 px above it, within the 18 px on top, and the label ends 32 px below the bars, within the
    // 34 px at the bottom.
    const QRectF area = QRectF(rect()).adjusted(4, 18, -4, -34);
    painter.setPen(QColor(QString::fromUtf8(TOKENS.text_3)));
    if (bands_.empty()) {
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("尚无测量"));
        return;
    }
    // Starting at 1 rather than 0 keeps the division below defined when every band is empty; all
    // bars then have zero height.
    quint64 most = 1;
    for (const auto& band : bands_)
        most = std::max(most, band.second);
    const double slot = area.width() / static_cast<double>(bands_.size());
    QFont small = font();
    // pointSizeF() is -1 for a font sized in pixels, and the 6-point floor turns that into a
    // usable size as well as keeping small fonts legible.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.75));
    painter.setFont(small);
    for (std::size_t i = 0; i < bands_.size(); ++i) {
        const auto& [label, count] = bands_[i];
        // Heights on a square-root scale, so a tail of a few samples still shows beside the bulk.
        const double share = std::sqrt(static_cast<double>(count) / static_cast<double>(most));
        // Each band owns an equal slot and its bar fills the middle 70%. With a 700 px area and 7
        // bands, slot 1 starts 100 px in and its bar spans 115 to 185. For height, 4 samples
        // against a peak of 400 give a share of 0.1, where a linear scale would give 0.01.
        const double left = area.left() + slot * static_cast<double>(i);
        const QRectF bar(left + slot * 0.15, area.bottom() - area.height() * share, slot * 0.7,
                         area.height() * share);
        painter.fillRect(bar, QColor(QString::fromUtf8(TOKENS.accent)));
        painter.setPen(QColor(QString::fromUtf8(TOKENS.text_2)));
        // A zero count prints nothing, so empty bands show just their label.
        painter.drawText(QRectF(left, bar.top() - 16, slot, 14), Qt::AlignCenter,
                         count ? QString::number(count) : QString());
        painter.drawText(QRectF(left, area.bottom() + 4, slot, 28),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, label);
    }
}

// ---- the section ---------------------------------------------------------------------------

MeasureSection::MeasureSection(platform::Platform& platform, QWidget* parent)
    : QWidget(parent), platform_(platform) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("measureSection"));
    frame->setStyleSheet(styled(kSectionStyle));
    outer->addWidget(frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);

    auto* title = new QLabel(QStringLiteral("效果测评"));
    title->setStyleSheet(styled("QLabel { font-size: 13px; font-weight: 700; color: {text}; }"));
    layout->addWidget(title);
    auto* hint = new QLabel(QString::fromUtf8(measure::kMeasuresOnly) +
                            QStringLiteral("。反复请求 1 ms 的等待，记录每次唤醒迟到多久。"));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("测量时长")));
    length_ = new QSpinBox;
    // The range has to come before the value: a spin box starts at 0 to 99 and setValue() clamps
    // to whatever range is in force.
    length_->setRange(measure::kMinSeconds, measure::kMaxSeconds);
    length_->setValue(measure::kDefaultSeconds);
    length_->setSuffix(QStringLiteral(" 秒"));
    row->addWidget(length_);
    start_ = new QPushButton(QStringLiteral("开始测量"));
    start_->setProperty("class", "primary");
    cancel_ = new QPushButton(QStringLiteral("取消"));
    cancel_->setProperty("class", "secondary");
    cancel_->setEnabled(false);
    compare_ = new QPushButton(QStringLiteral("与上次对比"));
    compare_->setProperty("class", "secondary");
    offer_ = new QPushButton(QStringLiteral("测量效果"));
    offer_->setProperty("class", "primary");
    offer_->setToolTip(QStringLiteral("测量刚才的变更之后的系统延迟，再与上次对比"));
    // Stays hidden until offer_measurement() reveals it, and is hidden again once a measurement
    // has been saved.
    offer_->hide();
    for (QPushButton* b : {start_, cancel_, compare_, offer_}) {
        b->setCursor(Qt::PointingHandCursor);
        row->addWidget(b);
    }
    row->addStretch();
    layout->addLayout(row);
    connect(start_, &QPushButton::clicked, this, &MeasureSection::start_measurement);
    connect(offer_, &QPushButton::clicked, this, &MeasureSection::start_measurement);
    connect(cancel_, &QPushButton::clicked, this, &MeasureSection::cancel_measurement);
    connect(compare_, &QPushButton::clicked, this, &MeasureSection::compare_with_last);

    // The worker reports a fraction, which the progress callback multiplies by 100 and truncates:
    // 0.378 shows as 37.
    progress_ = new QProgressBar;
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->hide();
    layout->addWidget(progress_);
    status_ = new QLabel;
    status_->setWordWrap(true);
    layout->addWidget(status_);
    figures_ = new QLabel;
    figures_->setWordWrap(true);
    figures_->setTextFormat(Qt::RichText);
    layout->addWidget(figures_);
    histogram_ = new LatenessHistogram;
    layout->addWidget(histogram_);

    // The six columns match the cells show_comparison() fills by index, so a change to the order
    // here must be made there too. The table stays hidden until the first successful comparison.
    table_ = new QTableWidget(0, 6);
    table_->setHorizontalHeaderLabels({QStringLiteral("指标"), QStringLiteral("之前"),
                                       QStringLiteral("之后"), QStringLiteral("差值"),
                                       QStringLiteral("结论"), QStringLiteral("依据")});
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setMinimumHeight(260);
    table_->hide();
    layout->addWidget(table_);
}

MeasureSection::~MeasureSection() {
    // A running session sees the request at its next progress report, a tenth of a second on.
    probe_job_.cancel();
}

// One flag covers measuring and comparing, so neither can start during the other. The cancel
// button is left out because a comparison cannot be cancelled; the measurement handlers switch it
// themselves.
void MeasureSection::set_busy(bool on) {
    busy_ = on;
    start_->setEnabled(!on);
    offer_->setEnabled(!on);
    compare_->setEnabled(!on);
    length_->setEnabled(!on);
}

void MeasureSection::offer_measurement() {
    offer_->show();
    status_->setText(
        QStringLiteral("变更已完成：点击「测量效果」测量现在的系统延迟，再与上次对比。"));
}

void MeasureSection::start_measurement() {
    // The buttons are disabled while busy, so this catches direct calls. A second start would also
    // overwrite probe_job_, losing the handle needed to cancel the first run.
    if (busy_)
        return;
    set_busy(true);
    cancel_->setEnabled(true);
    progress_->setValue(0);
    progress_->show();
    status_->setText(QStringLiteral("正在测量（%1 秒）…").arg(length_->value()));
    // The length is read here, on the calling thread, so the worker gets a plain number and never
    // touches the spin box.
    const int seconds = length_->value();
    // The worker captures the platform by reference and not this section, so the platform must
    // outlive a job that is still winding down after the section is destroyed.
    platform::Platform& machine = platform_;
    probe_job_ = start_job(
        this,
        Job<ProbeJob, double>{
            .work = [&machine, seconds](JobScope<double>& scope) -> ProbeJob {
                // Progress and cancellation share this callback: it passes the fraction on, then
                // returns false once cancel has been requested, which tells the probe to stop.
                const auto report = [&scope](double done) {
                    scope.report(done);
                    return !scope.cancelled();
                };
                measure::ProbeOutcome outcome =
                    measure::run_latency_probe(machine, seconds, "", report);
                if (!outcome.measurement)
                    return {std::nullopt, QString::fromStdString(outcome.error)};
                // Saving is part of the job, so a measurement that ran but could not be stored
                // ends as a failure with the store's message. On success the returned record is
                // used, since its id is shown to the user.
                auto saved = measure::save_measurement(machine, std::move(*outcome.measurement));
                if (auto* problem = std::get_if<std::string>(&saved))
                    return {std::nullopt, QString::fromStdString(*problem)};
                return {std::get<Measurement>(std::move(saved)), {}};
            },
            .done = [this](ProbeJob job) { probe_done(std::move(job)); },
            .failed = [this](const QString& error) { job_failed(error); },
            .progress = [this](double done) { progress_->setValue(static_cast<int>(done * 100)); },
        });
}

// Merely requests the stop. The section remains busy until the job's callback arrives, and
// disabling the button shows that the request was taken.
void MeasureSection::cancel_measurement() {
    probe_job_.cancel();
    cancel_->setEnabled(false);
}

// Reached when the job itself fails, whereas a probe or save error arrives through probe_done().
// Both paths emit the signal with false, and both leave a visible offer button in place for
// another try.
void MeasureSection::job_failed(const QString& error) {
    set_busy(false);
    cancel_->setEnabled(false);
    progress_->hide();
    status_->setText(error);
    emit measurement_finished(false);
}

void MeasureSection::probe_done(ProbeJob job) {
    // Controls are released before any signal goes out, so a slot connected to
    // measurement_finished can start the next action without hitting the busy check.
    set_busy(false);
    cancel_->setEnabled(false);
    progress_->hide();
    if (!job.saved) {
        status_->setText(job.error.isEmpty() ? QStringLiteral("测量失败") : job.error);
        emit measurement_finished(false);
        return;
    }
    offer_->hide();
    status_->setText(QStringLiteral("已保存测量 %1").arg(qs(job.saved->id)));
    show_measurement(*job.saved);
    emit measurement_finished(true);
}

// Serves both a fresh measurement and the later half of a comparison. It leaves the status line
// alone, so callers can set that text beforehand.
void MeasureSection::show_measurement(const Measurement& m) {
    const auto& d = m.details;
    QString text =
        QStringLiteral(
            "<b>样本 %1</b> · 平均 %2 µs · p50 %3 · p90 %4 · <b>p99 %5</b> · "
            "p99.9 %6 · 最大 %7 µs<br>")
            .arg(figure_text(m, "samples", 0), figure_text(m, "mean_us"), figure_text(m, "p50_us"),
                 figure_text(m, "p90_us"), figure_text(m, "p99_us"), figure_text(m, "p999_us"),
                 figure_text(m, "max_us"));
    text += resolution_text(d.value("timer_resolution", measure::json::object())) +
            QStringLiteral("<br>") +
            interrupts_text(d.value("interrupts", measure::json::object())) +
            QStringLiteral("<br>测量对象：%1 · 方式：%2")
                .arg(qs(d.value("measured", "")).toHtmlEscaped(),
                     qs(d.value("method", "")).toHtmlEscaped());
    figures_->setText(text);
    std::vector<std::pair<QString, quint64>> bands;
    // Details without a histogram yield an empty list, which clears any earlier bars.
    for (const auto& band : d.value("histogram", measure::json::array()))
        bands.emplace_back(qs(band.value("label", "")), band.value("count", quint64{0}));
    histogram_->set_bands(std::move(bands));
}

void MeasureSection::compare_with_last() {
    if (busy_)
        return;
    set_busy(true);
    status_->setText(QStringLiteral("正在对比…"));
    platform::Platform& machine = platform_;
    start_job<CompareJob>(
        this,
        [&machine]() -> CompareJob {
            std::vector<Measurement> latest;
            // Keeps the first two latency entries and skips other kinds. The loop binds to a
            // member of the returned temporary, which keeps the whole result alive, so moving
            // entries out is valid.
            for (Measurement& m : measure::load_measurements(machine).measurements) {
                if (m.kind == measure::Kind::latency && latest.size() < 2)
                    latest.push_back(std::move(m));
            }
            if (latest.size() < 2)
                return {std::nullopt, {}, {}, QStringLiteral("至少需要两次系统延迟测量才能对比")};
            // The first entry found is taken as the later one, so this depends on the list being
            // newest first. For latency runs C, B, A in that order, B is "before" and C is
            // "after"; swapping them would flip the sign of the differences.
            return {measure::compare(latest[1], latest[0]), latest[1], latest[0], {}};
        },
        [this](CompareJob job) { compare_done(std::move(job)); },
        [this](const QString& error) {
            // A failed job is turned into a result without a comparison, so compare_done() handles
            // both kinds of failure and clears the busy flag in one place.
            compare_done({std::nullopt, {}, {}, error});
        });
}

void MeasureSection::compare_done(CompareJob job) {
    set_busy(false);
    // On failure the table and figures keep whatever they showed before; just the status text
    // changes.
    if (!job.comparison) {
        status_->setText(job.error.isEmpty() ? QStringLiteral("对比失败") : job.error);
        emit comparison_shown(false);
        return;
    }
    show_comparison(job);
    emit comparison_shown(true);
}

void MeasureSection::show_comparison(const CompareJob& job) {
    status_->setText(
        QStringLiteral("之前：%1（%2）　之后：%3（%4）")
            .arg(qs(job.before.id), qs(job.before.time), qs(job.after.id), qs(job.after.time)));
    show_measurement(job.after);
    std::vector<measure::FigureComparison> lines = job.comparison->figures;
    // Readings follow the figures in one list, so a single loop fills the table. Setting the row
    // count also drops surplus rows from an earlier, longer comparison.
    lines.insert(lines.end(), job.comparison->readings.begin(), job.comparison->readings.end());
    table_->setRowCount(static_cast<int>(lines.size()));
    for (int row = 0; row < table_->rowCount(); ++row) {
        const measure::FigureComparison& line = lines[static_cast<std::size_t>(row)];
        const QString unit = QLatin1Char(' ') + qs(line.unit);
        // Precision follows the unit: a difference of 0.5 appears as "+0.500 ms", "+0.50 %" or,
        // for other units, with one decimal.
        const int decimals = line.unit == "ms" ? 3 : (line.unit == "%" ? 2 : 1);
        table_->setItem(row, 0, cell(qs(line.label)));
        table_->setItem(row, 1, cell(number(line.before, decimals) + unit));
        table_->setItem(row, 2, cell(number(line.after, decimals) + unit));
        // Negative numbers bring their own minus sign, so just the plus is added. NaN is not
        // greater than zero and therefore shows as a bare dash with its unit.
        const QString sign = line.difference > 0 ? QStringLiteral("+") : QString();
        table_->setItem(row, 3, cell(sign + number(line.difference, decimals) + unit));
        QTableWidgetItem* verdict = cell(line.verdict ? qs(*line.verdict) : QStringLiteral("—"));
        verdict->setForeground(QColor(verdict_colour(line.verdict)));
        table_->setItem(row, 4, verdict);
        table_->setItem(row, 5, cell(qs(line.reason)));
    }
    table_->show();
}

}  // namespace pellucor::ui
