// The frame-time reader: both column styles give exact figures (the 1% low is the average FPS
// of the slowest 1% of frames), and a malformed or foreign file is refused naming its line.
#include "core/measure/frame_times.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/sandbox_fixture.h"

namespace pellucor::measure {
namespace {

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(PELLUCOR_FIXTURES_DIR) + "/frames/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct CaptureCase {
    const char* file;
    const char* column;
    std::size_t frames;
    double avg_fps;
    double low_1_fps;
    double low_01_fps;
    double p99_ms;
    double long_frame_pct;
};

TEST(FrameTimes, captures_of_both_styles_give_exact_figures) {
    const CaptureCase cases[] = {
        // 198 frames of 10 ms, one of 30 and one of 50: the slowest 1% are the 30 and the 50.
        {"presentmon_200.csv", "MsBetweenPresents", 200, 200 * 1000.0 / 2060, 25, 20, 10, 1},
        // 99 frames of 16 ms and one of 32 (with a byte-order mark before the header); the 32 ms
        // frame is twice the median, not longer, so no frame counts as long.
        {"frametime_100.csv", "FrameTime", 100, 100 * 1000.0 / 1616, 31.25, 31.25, 16, 0},
    };
    auto machine = testing::make_sandbox();
    for (const CaptureCase& c : cases) {
        auto imported = import_frame_times(*machine, fixture(c.file), c.file, "");
        ASSERT_TRUE(std::holds_alternative<Measurement>(imported))
            << c.file << ": " << std::get<std::string>(imported);
        const Measurement& m = std::get<Measurement>(imported);
        EXPECT_EQ(m.details["column"], c.column);
        EXPECT_EQ(m.figures["samples"], c.frames) << c.file;
        EXPECT_DOUBLE_EQ(m.figures["avg_fps"].get<double>(), c.avg_fps) << c.file;
        EXPECT_DOUBLE_EQ(m.figures["low_1_fps"].get<double>(), c.low_1_fps) << c.file;
        EXPECT_DOUBLE_EQ(m.figures["low_01_fps"].get<double>(), c.low_01_fps) << c.file;
        EXPECT_DOUBLE_EQ(m.figures["p99_ms"].get<double>(), c.p99_ms) << c.file;
        EXPECT_DOUBLE_EQ(m.figures["long_frame_pct"].get<double>(), c.long_frame_pct) << c.file;
    }
}

struct BadCase {
    const char* name;
    std::string text;
    const char* message;
};

TEST(FrameTimes, malformed_and_foreign_files_are_refused_naming_the_line) {
    const BadCase cases[] = {
        {"a bad value in a capture", fixture("presentmon_bad_line.csv"),
         "第 6 行的 MsBetweenPresents 不是有效的帧时间：“abc”"},
        {"empty", "", "不是帧时间记录：文件是空的"},
        {"no frame column", "Name,Value\nx,1\n",
         "不是帧时间记录：第 1 行的表头没有 MsBetweenPresents 或 FrameTime 列"},
        {"a header only", "Frame,FrameTime\n", "帧时间记录里没有任何帧"},
        {"a short line", "Frame,FrameTime\n1,16\n\n2\n", "第 4 行缺少 FrameTime 列"},
        {"zero", "FrameTime\n16\n0\n", "第 3 行的 FrameTime 不是有效的帧时间：“0”"},
        {"negative", "FrameTime\n-4\n", "第 2 行的 FrameTime 不是有效的帧时间：“-4”"},
        {"a number with trailing text", "FrameTime\n16ms\n",
         "第 2 行的 FrameTime 不是有效的帧时间：“16ms”"},
        {"binary", std::string("PK\x03\x04\0\0", 6), "不是帧时间记录：文件不是文本"},
    };
    for (const BadCase& c : cases) {
        const auto read = read_frame_times(c.text);
        ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.name;
        EXPECT_EQ(std::get<std::string>(read), c.message) << c.name;
    }
}

TEST(FrameTimes, quoted_fields_and_the_preferred_column) {
    const auto read =
        read_frame_times("\"Application, x\",FrameTime,MsBetweenPresents\n\"a,b\",99,12.5\n");
    ASSERT_TRUE(std::holds_alternative<FrameTimes>(read));
    EXPECT_EQ(std::get<FrameTimes>(read).column, "MsBetweenPresents");
    EXPECT_EQ(std::get<FrameTimes>(read).ms, std::vector<double>{12.5});
}

}  // namespace
}  // namespace pellucor::measure
