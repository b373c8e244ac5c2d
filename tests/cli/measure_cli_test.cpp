// pellucor-cli's measure group on a sandbox whose profile fixes the probe's samples: a run is
// saved and listed, two equal runs compare as no difference, a frame capture reports its 1%
// low exactly, and bad input gets a clear message and exit code.
#include <random>

#include "cli_fixture.h"

namespace pellucor::cli {
namespace {

class MeasureCli : public CliTest {
protected:
    // A machine whose probe always yields the same 3000 samples.
    std::vector<std::string> on_fixed_probe(std::vector<std::string> args) {
        std::mt19937 random(7);
        std::lognormal_distribution<double> late(std::log(80.0), 0.5);
        json samples = json::array();
        for (int i = 0; i < 3000; ++i)
            samples.push_back(std::round(late(random)));
        const json profile = {{"latency_probe", {{"late_us", samples}}}};
        args.insert(args.begin(), {"--profile", write_file("probe.json", profile.dump()).string()});
        return args;
    }
};

TEST_F(MeasureCli, two_equal_runs_are_saved_listed_and_compare_as_no_difference) {
    const CliRun first = cli(on_fixed_probe({"measure", "run", "--seconds", "3", "--label", "前"}));
    ASSERT_EQ(first.exit_code, kExitOk) << first.result.dump(2);
    EXPECT_EQ(first.result["label"], "前");
    EXPECT_EQ(first.result["figures"]["samples"], 3000);
    EXPECT_FALSE(first.result.contains("samples")) << "the binned samples stay in the file";
    const CliRun second = cli({"measure", "run", "--seconds", "3"});
    ASSERT_EQ(second.exit_code, kExitOk);

    const CliRun list = cli({"measure", "list"});
    ASSERT_EQ(list.result["measurements"].size(), 2u);
    EXPECT_EQ(list.result["measurements"][0]["id"], second.result["id"]);

    const CliRun compared =
        cli({"measure", "compare", first.result["id"].get<std::string>(), "latest"});
    ASSERT_EQ(compared.exit_code, kExitOk) << compared.result.dump(2);
    for (const json& figure : compared.result["figures"]) {
        // 3000 samples: too few for p99.9, and the maximum is never tested; those say why.
        if (figure["verdict"].is_null()) {
            EXPECT_FALSE(figure["reason"].get<std::string>().empty()) << figure.dump();
        } else {
            EXPECT_EQ(figure["verdict"], "无显著差异") << figure.dump();
        }
        EXPECT_EQ(figure["difference"], 0) << figure.dump();
    }
    EXPECT_EQ(compared.result["figures"][3]["key"], "p99_us");
    EXPECT_EQ(compared.result["figures"][3]["verdict"], "无显著差异");

    const CliRun shown = cli({"measure", "show", first.result["id"].get<std::string>()});
    EXPECT_EQ(shown.result["label"], "前");
    EXPECT_EQ(cli({"measure", "show", "nope"}).result["error"], "找不到测量: nope");
}

TEST_F(MeasureCli, a_frame_capture_reports_its_lows_exactly) {
    const CliRun run =
        cli({"measure", "frames", std::string(PELLUCOR_FIXTURES_DIR) + "/frames/presentmon_200.csv",
             "--label", "游戏"});
    ASSERT_EQ(run.exit_code, kExitOk) << run.result.dump(2);
    EXPECT_EQ(run.result["kind"], "frames");
    EXPECT_EQ(run.result["figures"]["low_1_fps"], 25.0);
    EXPECT_EQ(run.result["figures"]["low_01_fps"], 20.0);
}

struct BadCall {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    const char* error_part;
};

TEST_F(MeasureCli, bad_calls_get_a_clear_message) {
    const std::string bad = std::string(PELLUCOR_FIXTURES_DIR) + "/frames/presentmon_bad_line.csv";
    const BadCall calls[] = {
        {"too short", {"measure", "run", "--seconds", "2"}, kExitUsage, "3 到 120"},
        {"too long", {"measure", "run", "--seconds", "121"}, kExitUsage, "3 到 120"},
        {"not a number", {"measure", "run", "--seconds", "ten"}, kExitUsage, "3 到 120"},
        {"unknown verb", {"measure", "fly"}, kExitUsage, "measure 需要"},
        {"missing file",
         {"measure", "frames", "/nonexistent/capture.csv"},
         kExitFailed,
         "找不到文件"},
        {"bad line", {"measure", "frames", bad}, kExitFailed, "第 6 行"},
        {"nothing saved", {"measure", "compare", "latest", "latest"}, kExitFailed, "找不到测量"},
    };
    for (const BadCall& call : calls) {
        const CliRun run = cli(call.args);
        EXPECT_EQ(run.exit_code, call.exit_code) << call.name;
        EXPECT_NE(run.result.value("error", "").find(call.error_part), std::string::npos)
            << call.name << ": " << run.result.dump();
    }
}

TEST_F(MeasureCli, a_capture_and_a_latency_run_are_not_compared) {
    ASSERT_EQ(cli(on_fixed_probe({"measure", "run", "--seconds", "3"})).exit_code, kExitOk);
    const std::string capture = std::string(PELLUCOR_FIXTURES_DIR) + "/frames/frametime_100.csv";
    const CliRun frames = cli({"measure", "frames", capture});
    ASSERT_EQ(frames.exit_code, kExitOk);
    const CliRun compared =
        cli({"measure", "compare", "latest",
             cli({"measure", "list"}).result["measurements"][1]["id"].get<std::string>()});
    EXPECT_EQ(compared.exit_code, kExitFailed);
    EXPECT_EQ(compared.result["error"], "两次测量的种类不同（系统延迟与帧时间），无法对比");
}

}  // namespace
}  // namespace pellucor::cli
