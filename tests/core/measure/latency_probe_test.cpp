// The latency probe on a sandbox whose profile fixes the probe's figures: the figures, the
// per-processor shares with the busiest processor, the length limits, cancelling, and saved
// measurements found again before and after a change-journal run.
#include "core/measure/latency_probe.h"

#include <gtest/gtest.h>

#include "core/journal/change_journal.h"
#include "core/measure/measurement_store.h"
#include "support/sandbox_fixture.h"

namespace pellucor::measure {
namespace {

using testing::make_sandbox;

// The ten samples are unsorted and hold one outlier, so the mean and the high percentiles part
// clearly from the median. The second processor is the busier one, which keeps its index 1 apart
// from a default of 0.
constexpr const char* kFixedProbe = R"({
  "latency_probe": {
    "timer_resolution": {"current_ms": 1.0, "finest_ms": 0.5, "coarsest_ms": 15.625},
    "late_us": [40, 10, 30, 20, 1000, 50, 60, 70, 80, 90],
    "processors": [
      {"interrupt_share": 0.01, "deferred_share": 0.02, "interrupts_per_second": 1000},
      {"interrupt_share": 0.04, "deferred_share": 0.03, "interrupts_per_second": 5000}
    ]
  }
})";

TEST(LatencyProbe, fixed_samples_give_exact_figures_and_say_which_machine) {
    auto machine = make_sandbox(kFixedProbe);
    // The length of 10 seconds matters for the interrupt count checked at the end; the number of
    // samples comes from the profile.
    const ProbeOutcome outcome = run_latency_probe(*machine, 10, "基线");
    ASSERT_TRUE(outcome.measurement) << outcome.error;
    const Measurement& m = *outcome.measurement;
    EXPECT_EQ(m.label, "基线");
    EXPECT_EQ(m.figures["samples"], 10);
    // The samples add up to 1450, so the mean is 145. Sorted they are 10 to 90 and then 1000: rank
    // 5 gives 50, rank 9 gives 90, and the 99th percentile needs rank 10, the outlier.
    EXPECT_EQ(m.figures["mean_us"], 145);
    EXPECT_EQ(m.figures["p50_us"], 50);
    EXPECT_EQ(m.figures["p90_us"], 90);
    EXPECT_EQ(m.figures["p99_us"], 1000);
    EXPECT_EQ(m.figures["max_us"], 1000);
    // The result has to say that it comes from fixed samples, so that it cannot pass for a
    // measurement of a real machine.
    EXPECT_NE(m.details["measured"].get<std::string>().find("固定样本"), std::string::npos);
    EXPECT_EQ(m.details["note"], kMeasuresOnly);
    EXPECT_EQ(m.details["timer_resolution"]["coarsest_ms"], 15.625);
    const auto& interrupts = m.details["interrupts"];
    // The total is the average over the processors: (0.01 + 0.04) / 2 is 2.5%, and the deferred
    // shares 0.02 and 0.03 give the same.
    EXPECT_NEAR(interrupts["interrupt_pct"].get<double>(), 2.5, 1e-9);
    EXPECT_NEAR(interrupts["deferred_pct"].get<double>(), 2.5, 1e-9);
    EXPECT_EQ(interrupts["busiest_processor"], 1);
    // The busiest processor is chosen by both shares together: 0.04 + 0.03 is 7%, against 3% for
    // the other.
    EXPECT_NEAR(interrupts["busiest_pct"].get<double>(), 7, 1e-9);
    // The profile gives a rate, the result a count: 5000 per second over 10 seconds.
    EXPECT_EQ(interrupts["processors"][1]["interrupts"], 50000);
}

TEST(LatencyProbe, lengths_outside_three_to_one_hundred_twenty_seconds_are_refused) {
    auto machine = make_sandbox(kFixedProbe);
    // 2 and 121 are the nearest lengths outside the range; 3 and 120 below show that both ends
    // belong to it.
    for (int seconds : {0, 2, 121, -5}) {
        const ProbeOutcome outcome = run_latency_probe(*machine, seconds, "");
        EXPECT_FALSE(outcome.measurement) << seconds;
        EXPECT_EQ(outcome.error, "测量时长应为 3 到 120 秒") << seconds;
    }
    EXPECT_TRUE(run_latency_probe(*machine, 3, "").measurement);
    EXPECT_TRUE(run_latency_probe(*machine, 120, "").measurement);
}

TEST(LatencyProbe, a_cancelled_session_is_no_measurement) {
    auto machine = make_sandbox(kFixedProbe);
    // The callback stops the session by returning false. The cancelled flag lets a caller tell
    // this from a failure, since the error text is filled in both cases.
    const ProbeOutcome outcome = run_latency_probe(*machine, 10, "", [](double) { return false; });
    EXPECT_FALSE(outcome.measurement);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.error, kCancelledText);
}

TEST(LatencyProbe, a_profile_with_a_wrong_probe_section_is_refused) {
    for (const char* profile :
         {R"({"latency_probe": {"late_us": [1, -2]}})", R"({"latency_probe": {"late_us": "fast"}})",
          R"({"latency_probe": {"timer": {}}})",
          R"({"latency_probe": {"processors": [{"irq": 1}]}})"}) {
        // The refusal comes while the sandbox is built, before a probe could run on half-read
        // data. Each profile has one mistake: a negative lateness, text in place of a list, or an
        // unknown key.
        EXPECT_ANY_THROW(make_sandbox(profile)) << profile;
    }
}

// Needs a machine with a fixed probe, because the measurement is taken without a check. It returns
// the stored form, whose id and journal run the tests read. Problems are thrown because ASSERT
// macros do not work in a function that returns a value.
Measurement saved(platform::Platform& machine, const std::string& label) {
    auto outcome = run_latency_probe(machine, 3, label);
    auto result = save_measurement(machine, std::move(*outcome.measurement));
    if (auto* problem = std::get_if<std::string>(&result))
        throw std::runtime_error(*problem);
    return std::get<Measurement>(result);
}

// Gives the error text in place of the label when nothing is found, so one kind of expectation
// covers both outcomes.
std::string label_found(const MeasurementListing& listing, const std::string& reference) {
    const auto found = find_measurement(listing, reference);
    return std::holds_alternative<Measurement>(found) ? std::get<Measurement>(found).label
                                                      : std::get<std::string>(found);
}

TEST(MeasurementStore, measurements_before_and_after_a_run_are_found_by_themselves) {
    auto machine = make_sandbox(kFixedProbe);
    saved(*machine, "first");
    saved(*machine, "before");
    // Two measurements precede the run, so "before:" has to pick the later of them and not simply
    // the oldest.
    const auto run = journal::record_run(*machine, "optimize", {}, [](platform::Platform& pc) {
        auto key = pc.registry().create_key(platform::Hive::current_user, "Software\\Demo",
                                            platform::RegAccess::all);
        (*key)->set_value("X", platform::RegValue::dword(1));
    });
    ASSERT_TRUE(run);
    const Measurement after = saved(*machine, "after");
    // The measurement taken after the run carries the run's id and origin, which ties it to that
    // change.
    EXPECT_EQ(after.journal_run["id"], *run);
    EXPECT_EQ(after.journal_run["origin"], "optimize");

    const MeasurementListing listing = load_measurements(*machine);
    ASSERT_EQ(listing.measurements.size(), 3u);
    // The listing is newest first.
    EXPECT_EQ(listing.measurements.front().label, "after");
    EXPECT_EQ(label_found(listing, "before:" + *run), "before");
    EXPECT_EQ(label_found(listing, "after:" + *run), "after");
    EXPECT_EQ(label_found(listing, "latest"), "after");
    EXPECT_EQ(label_found(listing, after.id), "after");
    EXPECT_EQ(label_found(listing, "after:20990101-000000-001"),
              "找不到测量: after:20990101-000000-001");
    // The saved samples come back as they were binned.
    EXPECT_EQ(listing.measurements.front().samples.size(), 10u);
}

TEST(MeasurementStore, the_newest_hundred_are_kept_and_a_damaged_file_is_noted) {
    auto machine = make_sandbox(kFixedProbe);
    // Labels run from 0 to kMaxMeasurements + 1, two more than are kept. The oldest two, 0 and 1,
    // must go, which leaves "2" at the back.
    for (std::size_t i = 0; i < kMaxMeasurements + 2; ++i)
        saved(*machine, std::to_string(i));
    const auto folder = "C:\\Users\\" + machine->environment().user_name() +
                        "\\AppData\\Local\\Pellucor\\measurements";
    // The JSON breaks off after the key. It is written after the last save and must take no place
    // among the kept measurements, only produce one note that names it.
    ASSERT_TRUE(machine->files().write_file(folder + "\\20000101-000000-01.json", "{\"id\":"));
    const MeasurementListing listing = load_measurements(*machine);
    EXPECT_EQ(listing.measurements.size(), kMaxMeasurements);
    EXPECT_EQ(listing.measurements.front().label, std::to_string(kMaxMeasurements + 1));
    EXPECT_EQ(listing.measurements.back().label, "2");
    ASSERT_EQ(listing.notes.size(), 1u);
    EXPECT_NE(listing.notes[0].find("20000101-000000-01"), std::string::npos);
}

}  // namespace
}  // namespace pellucor::measure
