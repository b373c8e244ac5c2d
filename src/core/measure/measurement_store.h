// Saved measurements: one JSON file per measurement in the per-user data folder's
// "measurements" folder, written by atomic replace, the newest kMaxMeasurements kept. Each is
// stamped with the newest change-journal run at the time it was saved, so the measurements
// taken before and after a run are found by themselves.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/measure/measurement.h"
#include "platform/platform.h"

namespace pellucor::measure {

inline constexpr std::size_t kMaxMeasurements = 100;
inline constexpr const char* kMeasurementsFolder = "measurements";

// Stamps the measurement with a fresh id, the local time and the newest journal run, and
// writes it; the oldest beyond kMaxMeasurements are removed. The saved measurement, or the
// reason it could not be saved.
std::variant<Measurement, std::string> save_measurement(platform::Platform& platform,
                                                        Measurement measurement);

struct MeasurementListing {
    std::vector<Measurement> measurements;  // newest first
    std::vector<std::string> notes;         // files that could not be read
};

MeasurementListing load_measurements(platform::Platform& platform);

// A measurement by reference: its id, "latest", "before:RUN" (the newest one taken before
// journal run RUN was made) or "after:RUN" (the newest one taken while RUN was the newest
// run). The measurement, or a Chinese text saying why there is none.
std::variant<Measurement, std::string> find_measurement(const MeasurementListing& listing,
                                                        const std::string& reference);

}  // namespace pellucor::measure
