// Frame times from a capture the user recorded with a frame-time capture tool: a CSV file
// with a header line and one frame per line, read from its "MsBetweenPresents" column (or, in
// captures that have none, "FrameTime"), in milliseconds.
// Figures: average FPS (frames over the capture's time), the 1% and 0.1% lows (the average FPS
// of the slowest 1% / 0.1% of frames: 1000 over the mean frame time of the ceil(1% · n)
// longest frames), the frame-time p99 and the share of frames longer than twice the median.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "core/measure/measurement.h"
#include "platform/platform.h"

namespace pellucor::measure {

inline constexpr double kLongestFrameMs = 60000;

struct FrameTimes {
    std::string column;  // the column the frame times came from
    std::vector<double> ms;
};

// The frame times, or a Chinese text naming the line that is wrong.
std::variant<FrameTimes, std::string> read_frame_times(const std::string& csv);

// A frames measurement of the capture (unsaved), or the reader's text.
std::variant<Measurement, std::string> import_frame_times(platform::Platform& platform,
                                                          const std::string& csv,
                                                          const std::string& file_name,
                                                          const std::string& label);

}  // namespace pellucor::measure
