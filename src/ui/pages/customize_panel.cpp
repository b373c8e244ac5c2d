/*
 * Builds the rows for a list of settings and moves values both ways between the controls and the
 * operations supplied by the caller. A user's change becomes an ApplyJob in `pending_`, leaves it
 * through a per-setting timer or a flush, and reaches `apply_settings_batch` on a worker; the
 * outcome returns to `_on_batch_done`, which reports it and then either flushes what queued up
 * meanwhile or reads the states again. Reads run as a separate job whose results `show_states`
 * puts into the controls. `refreshing_` and `batch_job_` together decide whether the page accepts
 * input, so each change to either is followed by `update_enabled`.
 */
#include "ui/pages/customize_panel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/journal/selection.h"
#include "ui/design_tokens.h"
#include "ui/pages/journal_views.h"
#include "ui/style_text.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace pellucor::ui {

namespace {

// The most lines the failure dialog shows; a batch with 11 failure lines shows the first 8.
constexpr int kMaxFailureLines = 8;

QLabel* styled_text(const QString& text, const char* style) {
    auto* label = new QLabel(text);
    label->setStyleSheet(styled(style));
    return label;
}

// The state beside a setting, in one of the looks "stateOff" (unknown, off, still reading),
// "stateOn" or "stateChoice" (a dropdown's option).
void set_state_label(QLabel* label, const QString& text, const char* look) {
    label->setText(text);
    set_look(label, look);
}

// The batch as the selection its journal run keeps: the toggles as settings states, the
// dropdowns as the chosen option.
nlohmann::ordered_json batch_selection(const QVector<ApplyJob>& jobs) {
    // For example, a toggle "a" with value 1 and a dropdown "b" with value 2 give a settings entry
    // a = true and a separate "dropdowns" object {"b": 2}. The value of a dropdown is the option's
    // index, not the data stored with the option.
    journal::Selection selection;
    nlohmann::ordered_json dropdowns = nlohmann::ordered_json::object();
    for (const ApplyJob& job : jobs) {
        if (job.kind == QLatin1String("dropdown"))
            dropdowns[job.id.toStdString()] = job.value;
        else
            selection.settings[job.id.toStdString()] = job.value != 0;
    }
    nlohmann::ordered_json out = journal::selection_to_json(selection);
    // The key is added only when the batch has a dropdown, so a batch of toggles alone keeps
    // exactly the form `selection_to_json` gives.
    if (!dropdowns.empty())
        out["dropdowns"] = dropdowns;
    return out;
}

}  // namespace

namespace {

// Appends exactly one result per job, in job order. A standard exception from one write becomes
// that job's failed result with its text as the message, so the writes after it are still made.
QVector<JobResult> apply_each(const QVector<ApplyJob>& jobs, const PanelOperations& operations) {
    QVector<JobResult> results;
    for (const ApplyJob& job : jobs) {
        const std::string id = job.id.toStdString();
        ActionResult result;
        try {
            if (job.kind == QLatin1String("dropdown")) {
                // The dropdown operation is optional, and calling an empty std::function would
                // throw, so its absence is answered with a failed result of its own. The toggle
                // operation has no such check and is expected to be set.
                result = operations.apply_dropdown ? operations.apply_dropdown(id, job.value)
                                                   : ActionResult{false, "下拉应用不可用"};
            } else {
                result = operations.apply_toggle(id, job.value != 0);
            }
        } catch (const std::exception& e) {
            result = {false, e.what()};
        }
        results.append({job.id, result.ok, QString::fromStdString(result.message)});
    }
    return results;
}

}  // namespace

BatchOutcome apply_settings_batch(QVector<ApplyJob> jobs, const PanelOperations& operations,
                                  const PanelJournal& journal) {
    BatchOutcome outcome;
    // `jobs` is moved from here on, so everything below reads `outcome.jobs`.
    outcome.jobs = std::move(jobs);
    // Journaling needs both the machine and `bind`. With either missing the writes go through the
    // plain operations, and the run id and note stay empty.
    if (journal.machine == nullptr || !journal.bind) {
        outcome.results = apply_each(outcome.jobs, operations);
        return outcome;
    }
    const JournaledRun run =
        journal_page_run(*journal.machine, journal.origin, batch_selection(outcome.jobs),
                         [&](platform::Platform& machine) {
                             // The operations are bound again to the machine handed in by the run,
                             // because writes made through the panel's own operations would not
                             // pass through that view. The results leave the callback through the
                             // captured `outcome`.
                             outcome.results = apply_each(outcome.jobs, journal.bind(machine));
                         });
    outcome.run_id = run.run_id;
    outcome.journal_note = run.note;
    return outcome;
}

CustomizePanel::CustomizePanel(QVector<SettingSpec> settings, const QStringList& section_order,
                               const QString& intro, PanelOperations operations,
                               bool compact_layout, QWidget* parent)
    : QWidget(parent),
      settings_(std::move(settings)),
      operations_(std::move(operations)),
      compact_(compact_layout) {
    // Lets `label_of` and `_apply_recommendations` find a setting by its id later on.
    for (const SettingSpec& spec : settings_)
        by_id_.insert(spec.id, spec);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);

    auto* intro_frame = new QFrame;
    intro_frame->setObjectName(QStringLiteral("customizeIntro"));
    intro_frame->setStyleSheet(
        styled("QFrame#customizeIntro { background: {surface_1}; border: 1px solid {border};"
               " border-left: 4px solid {accent}; border-radius: {r_md}px; }"));
    auto* intro_layout = new QVBoxLayout(intro_frame);
    intro_layout->setContentsMargins(16, 14, 16, 14);
    QLabel* intro_text =
        styled_text(intro, "QLabel { color: {text_2}; font-size: 13px; background: transparent; }");
    intro_text->setWordWrap(true);
    intro_layout->addWidget(intro_text);
    elevation_ = new ElevationOffer;
    intro_layout->addWidget(elevation_);
    outer->addWidget(intro_frame);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    content_ = new QWidget;
    auto* sections = new QVBoxLayout(content_);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(12);
    // Sections follow `section_order`, and rows keep the catalogue's order inside a section. A
    // title without settings adds no frame, and a setting whose section is not listed gets no row,
    // which is why `refresh_states` checks for a state label before reading it.
    for (const QString& title : section_order) {
        QVector<SettingSpec> rows;
        for (const SettingSpec& spec : settings_) {
            if (spec.section == title)
                rows.append(spec);
        }
        if (!rows.isEmpty())
            sections->addWidget(build_section(title, rows));
    }
    sections->addStretch();
    scroll->setWidget(content_);
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    refresh_button_ = new QPushButton(QStringLiteral("刷新状态"));
    recommend_button_ = new QPushButton(QStringLiteral("恢复推荐项"));
    apply_all_button_ = new QPushButton(QStringLiteral("应用全部勾选"));
    refresh_button_->setProperty("class", "secondary");
    recommend_button_->setProperty("class", "secondary");
    apply_all_button_->setProperty("class", "primary");
    connect(refresh_button_, &QPushButton::clicked, this, &CustomizePanel::refresh_states);
    connect(recommend_button_, &QPushButton::clicked, this,
            &CustomizePanel::_apply_recommendations);
    connect(apply_all_button_, &QPushButton::clicked, this, &CustomizePanel::_apply_all);
    buttons->addWidget(refresh_button_);
    buttons->addWidget(recommend_button_);
    buttons->addStretch();
    buttons->addWidget(apply_all_button_);
    outer->addLayout(buttons);

    // Must come after all controls exist: from here on changes are taken as the user's. The first
    // read follows at once, and its `update_enabled` call dereferences `content_` and the three
    // buttons.
    ui_ready_ = true;
    refresh_states();
}

QWidget* CustomizePanel::build_section(const QString& title, const QVector<SettingSpec>& rows) {
    auto* section = new QFrame;
    section->setObjectName(
        QStringLiteral("customizeSection"));  // styled by the application's sheet
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    layout->addWidget(look_label(title, "sectionTitle"));
    for (const SettingSpec& spec : rows)
        layout->addWidget(build_row(spec));
    return section;
}

// Registers the row's widgets under the setting's id; the other methods reach them only through
// those maps. An id is in either `dropdowns_` or `check_boxes_`, and that membership later decides
// how the setting is read and written.
QWidget* CustomizePanel::build_row(const SettingSpec& spec) {
    auto* row = new QFrame;
    row->setObjectName(QStringLiteral("customizeRow"));  // styled by the application's sheet
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    const QString id = spec.id;
    // A dropdown needs both of its optional operations. If one is missing the setting gets a check
    // box instead, and is then read with `get_state` and written with `apply_toggle`.
    const bool dropdown = spec.control_type == QLatin1String("dropdown") &&
                          operations_.get_dropdown_index && operations_.apply_dropdown;
    if (dropdown) {
        auto* column = new QVBoxLayout;
        column->addWidget(styled_text(
            spec.label, "QLabel { color: {text}; font-size: 13px; font-weight: 650; }"));
        auto* combo = new QComboBox;
        combo->setMinimumWidth(160);
        combo->setMaximumWidth(280);
        for (const auto& [label, value] : spec.dropdown_options)
            combo->addItem(label, QVariant::fromValue(value));
        // Connected after the options are added, since adding the first item to an empty combo box
        // moves the current index from -1 to 0 and would emit the signal. The id is captured by
        // value because `spec` is only a reference.
        connect(combo, &QComboBox::currentIndexChanged, this, [this, id] { _schedule_apply(id); });
        column->addWidget(combo, 0, Qt::AlignLeft);
        top->addLayout(column, 1);
        dropdowns_.insert(id, combo);
    } else {
        auto* box = new QCheckBox(spec.label);
        // Until the first read comes back, the recommendation alone decides.
        box->setChecked(default_checked_for(spec.recommendation.toStdString(), std::nullopt));
        connect(box, &QCheckBox::toggled, this, [this, id] { _schedule_apply(id); });
        top->addWidget(box, 1);
        check_boxes_.insert(id, box);
        // The map sorts by id, so this list keeps the order of the rows for the batches built from
        // all check boxes.
        check_order_.append(id);
    }
    auto* state = new QLabel;
    state->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    state->setMinimumWidth(64);
    set_state_label(state, QStringLiteral("检测中…"), "stateOff");
    top->addWidget(state);
    state_labels_.insert(id, state);
    layout->addLayout(top);

    if (!spec.description.isEmpty()) {
        auto* description = new QLabel(spec.description);
        set_look(description, "note12");
        description->setWordWrap(true);
        layout->addWidget(description);
    }
    // "depends" gets no recommendation line, nor does any row in the compact layout;
    // `recommendation_text` then returns null for that id.
    if (!compact_ && spec.recommendation != QLatin1String("depends") &&
        operations_.recommendation_label_fn) {
        const std::string word = spec.recommendation.toStdString();
        auto* recommendation =
            new QLabel(QString::fromStdString(operations_.recommendation_label_fn(word)));
        set_look(recommendation, "note11");
        layout->addWidget(recommendation);
        recommendation_labels_.insert(id, recommendation);
    }
    return row;
}

void CustomizePanel::refresh_states() {
    // One read runs at a time. Requests made meanwhile are kept as a single flag, so three calls
    // during a read lead to one more read when it has been shown, not three.
    if (refreshing_) {
        refresh_again_ = true;
        return;
    }
    refreshing_ = true;
    update_enabled();
    // The list of what to read is made here, on the panel's thread, so that the worker needs
    // neither the widgets nor the maps.
    QVector<StateRead> wanted;
    for (const SettingSpec& spec : settings_) {
        if (state_labels_.contains(spec.id))
            wanted.append({spec.id, dropdowns_.contains(spec.id), 0, {}, false});
    }
    // The worker captures this copy rather than `this`, so it touches no member of the panel.
    const PanelOperations operations = operations_;
    start_job(this,
              Job<QVector<StateRead>>{
                  .work =
                      [wanted, operations](JobScope<>&) {
                          QVector<StateRead> reads = wanted;
                          for (StateRead& read : reads) {
                              const std::string id = read.id.toStdString();
                              if (read.dropdown) {
                                  read.index = operations.get_dropdown_index(id);
                              } else {
                                  read.state = operations.get_state(id);
                                  // An empty state means the setting could not be determined. The
                                  // tick to show instead is worked out here too, so `show_states`
                                  // calls no catalogue operation.
                                  if (!read.state)
                                      read.fallback_checked = operations.default_checked_fn(id);
                              }
                          }
                          return reads;
                      },
                  .done = [this](QVector<StateRead> reads) { show_states(reads); },
                  .failed =
                      [this](const QString& error) {
                          // Cleared on failure as well; otherwise the page would stay disabled and
                          // later refreshes would only set the repeat flag. Labels and controls
                          // keep what they showed before.
                          refreshing_ = false;
                          update_enabled();
                          emit status_message(QStringLiteral("读取设置状态失败：%1").arg(error));
                      }});
}

void CustomizePanel::show_states(const QVector<StateRead>& reads) {
    for (const StateRead& read : reads) {
        QLabel* label = state_labels_.value(read.id);
        if (read.dropdown) {
            QComboBox* combo = dropdowns_.value(read.id);
            // With three options the indices 0 to 2 are accepted. For -1 or 3 the combo box keeps
            // its selection and the label shows a dash.
            const bool known = read.index >= 0 && read.index < combo->count();
            if (known) {
                const QSignalBlocker quiet(combo);
                combo->setCurrentIndex(read.index);
            }
            set_state_label(label, known ? combo->itemText(read.index) : QStringLiteral("—"),
                            "stateChoice");
            continue;
        }
        if (!read.state) {
            set_state_label(label, QStringLiteral("未知"), "stateOff");
        } else if (*read.state) {
            set_state_label(label, QStringLiteral("已开启"), "stateOn");
        } else {
            set_state_label(label, QStringLiteral("已关闭"), "stateOff");
        }
        QCheckBox* box = check_boxes_.value(read.id);
        // A box that holds the keyboard focus keeps its tick, although its state label has already
        // been updated.
        if (box && !box->hasFocus()) {
            const QSignalBlocker quiet(box);
            // The state that was read wins, including a plain false; the fallback counts only when
            // the state is unknown.
            box->setChecked(read.state.value_or(read.fallback_checked));
        }
    }
    // Has to be cleared before the repeated `refresh_states` below, which would otherwise see a
    // read in progress and only set the flag again.
    refreshing_ = false;
    update_enabled();
    emit status_message(QStringLiteral("设置状态已刷新"));
    emit states_refreshed();
    if (refresh_again_) {
        refresh_again_ = false;
        refresh_states();
    }
}

void CustomizePanel::_schedule_apply(const QString& id) {
    // Changes the panel makes itself come with signals blocked; these are the user's, except
    // while the page is built or states are being read, when they are not taken.
    if (!ui_ready_ || refreshing_)
        return;
    if (QComboBox* combo = dropdowns_.value(id)) {
        queue_job({QStringLiteral("dropdown"), id, combo->currentIndex()});
    } else if (QCheckBox* box = check_boxes_.value(id)) {
        queue_job({QStringLiteral("toggle"), id, box->isChecked() ? 1 : 0});
    } else {
        return;
    }
    // A reference into the map, so the timer created below is stored for the next change. Each
    // setting has a timer of its own, and changing one does not delay another.
    QTimer*& timer = debounce_timers_[id];
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(_DEBOUNCE_MS);
        connect(timer, &QTimer::timeout, this, [this, id] {
            // The job is looked up when the timer fires, not captured, so the latest queued value
            // is written. Finding none is normal: a flush may already have taken it into a batch.
            const auto it = std::find_if(pending_.begin(), pending_.end(),
                                         [&](const ApplyJob& job) { return job.id == id; });
            if (it == pending_.end())
                return;
            // Copied first, because erasing invalidates the iterator.
            const ApplyJob job = *it;
            pending_.erase(it);
            _run_jobs({job});
        });
    }
    // Starting a running timer begins its interval anew: clicks at 0, 200 and 400 ms lead to one
    // write at about 850 ms.
    timer->start();
}

void CustomizePanel::queue_job(const ApplyJob& job) {
    // Keeps `pending_` to one job per setting. With a=1, b=0 waiting, queueing a=0 gives a=0, b=0,
    // and "a" is written once.
    const auto it = std::find_if(pending_.begin(), pending_.end(),
                                 [&](const ApplyJob& queued) { return queued.id == job.id; });
    if (it != pending_.end()) {
        *it = job;  // the newer value, in the older one's place
    } else {
        pending_.append(job);
    }
}

void CustomizePanel::_run_jobs(QVector<ApplyJob> jobs) {
    if (jobs.isEmpty())
        return;
    // Only one batch runs at a time, so two workers never write settings concurrently. Jobs that
    // arrive during a batch go back into `pending_` and are tried again after the debounce
    // interval.
    if (batch_job_.running()) {
        for (const ApplyJob& job : jobs)
            queue_job(job);
        QTimer::singleShot(_DEBOUNCE_MS, this, &CustomizePanel::_flush_pending);
        return;
    }
    emit status_message(jobs.size() == 1
                            ? QStringLiteral("正在应用：%1…").arg(label_of(jobs.front().id))
                            : QStringLiteral("正在批量应用 %1 项…").arg(jobs.size()));
    // Jobs, operations and journal are captured by value, so the worker does not depend on the
    // panel's members, and a later `set_journal` affects only later batches.
    batch_job_ = start_job_with_fallback<BatchOutcome>(
        this,
        [jobs, operations = operations_, journal = journal_] {
            return apply_settings_batch(jobs, operations, journal);
        },
        [this](BatchOutcome outcome) { _on_batch_done(outcome); },
        // A batch that threw wrote nothing the panel can vouch for: every write failed.
        [jobs](const QString& error) {
            // Keeps the rule of one result per job: two jobs and one error give two failed results
            // with the same text. The run id and journal note stay empty.
            BatchOutcome failed{jobs, {}, {}, {}};
            for (const ApplyJob& job : jobs)
                failed.results.append({job.id, false, error});
            return failed;
        });
    // Runs after `batch_job_` is assigned, since it asks that handle whether a batch is running.
    update_enabled();
}

void CustomizePanel::_flush_pending() {
    if (pending_.isEmpty())
        return;
    QVector<ApplyJob> jobs;
    // `pending_` is emptied before `_run_jobs` is called, because that method may put the jobs
    // straight back when a batch is still running.
    jobs.swap(pending_);
    _run_jobs(std::move(jobs));
}

void CustomizePanel::_on_batch_done(const BatchOutcome& outcome) {
    const QVector<JobResult>& results = outcome.results;
    const int job_count = static_cast<int>(outcome.jobs.size());
    // The handle is reset first so that `update_enabled`, and a batch started later, no longer see
    // this one as running.
    batch_job_ = {};
    update_enabled();
    if (!outcome.run_id.isEmpty())
        last_run_id_ = outcome.run_id;

    std::vector<ActionResult> lines;
    for (const JobResult& result : results)
        lines.push_back({result.ok, result.message.toStdString()});
    elevation_->offer_for(lines);
    QStringList failures;
    // The journal's note heads the list and counts as a failure, so the dialog can appear even
    // when every write succeeded.
    if (!outcome.journal_note.isEmpty())
        failures.append(outcome.journal_note);
    for (const JobResult& result : results) {
        if (!result.ok) {
            failures.append(QStringLiteral("%1：%2").arg(
                label_of(result.id),
                result.message.isEmpty() ? QStringLiteral("写入失败") : result.message));
        }
    }
    if (!failures.isEmpty()) {
        emit status_message(QStringLiteral("部分设置应用失败"));
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("应用失败"),
                                    failures.mid(0, kMaxFailureLines).join(QLatin1Char('\n')),
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Opens without waiting for an answer, so the signal and the follow-up below are not held
        // back; the box deletes itself when closed.
        box->open();
    } else if (job_count == 1) {
        emit status_message(QStringLiteral("已应用：%1").arg(label_of(results.front().id)));
    } else {
        emit status_message(QStringLiteral("已应用 %1 项设置").arg(job_count));
    }
    emit batch_reported(results);
    // States are read again only once nothing is queued. A read at this point would put the stored
    // value back into a control whose newer change is still waiting to be written.
    if (!pending_.isEmpty()) {
        QTimer::singleShot(kFlushAfterBatchMs, this, &CustomizePanel::_flush_pending);
    } else {
        refresh_states();
    }
}

void CustomizePanel::_apply_all() {
    QVector<ApplyJob> jobs;
    // Takes the present tick of each check box in row order, whether or not it differs from the
    // last state read. Settings shown as dropdowns are not part of this batch.
    for (const QString& id : check_order_)
        jobs.append({QStringLiteral("toggle"), id, check_boxes_.value(id)->isChecked() ? 1 : 0});
    pending_.clear();
    for (QTimer* timer : debounce_timers_)
        timer->stop();
    _run_jobs(std::move(jobs));
}

void CustomizePanel::_apply_recommendations() {
    for (const QString& id : check_order_) {
        QCheckBox* box = check_boxes_.value(id);
        // Without blocked signals each changed box would queue a job and start its own timer;
        // instead `_apply_all` sends all ticks as one batch.
        const QSignalBlocker quiet(box);
        // Only "on" ticks the box; any other word clears it.
        box->setChecked(by_id_.value(id).recommendation == QLatin1String("on"));
    }
    _apply_all();
}

void CustomizePanel::update_enabled() {
    const bool idle = !batch_job_.running() && !refreshing_;
    // Disabling the container disables every row in it at once. The intro frame with the elevation
    // offer lies outside it and stays usable.
    content_->setEnabled(idle);
    refresh_button_->setEnabled(idle);
    recommend_button_->setEnabled(idle);
    apply_all_button_->setEnabled(idle);
}

QString CustomizePanel::label_of(const QString& id) const {
    // An unknown id gives an empty label, because `value` returns a default-constructed setting.
    return by_id_.value(id).label;
}

}  // namespace pellucor::ui
