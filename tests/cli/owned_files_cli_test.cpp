// Files pellucor-cli keeps for the user (the kept selection of "保持优化", a saved selection)
// are written where they belong and nowhere else: a link planted at the temporary name the
// write once used, or standing at the file itself, leaves what it points at unchanged.
#include "cli/cli_fixture.h"

namespace pellucor::cli {
namespace {

constexpr const char* kTelemetrySelection = R"({"format": "pellucor-selection", "version": 1,
    "optimize": {"flags": ["disable_telemetry"]}})";

std::string file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(CliTest, a_link_at_the_temporary_name_or_the_file_leaves_its_target_unchanged) {
    const fs::path selection = write_file("selection.json", kTelemetrySelection);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* written;  // the file the command writes, in the test's folder
    };
    const Case cases[] = {
        {"keep on", {"keep", "on", "--selection", selection.string()}, "keep-selection.json"},
        {"--save-selection",
         {"optimize", "--disable-telemetry", "--preview", "--save-selection",
          (root_ / "saved.json").string()},
         "saved.json"},
    };
    for (const Case& c : cases) {
        for (const std::string& link_at :
             {std::string(c.written) + ".tmp", std::string(c.written)}) {
            SCOPED_TRACE(std::string(c.name) + ", link at " + link_at);
            const fs::path victim = write_file("victim.txt", "precious");
            fs::remove(root_ / c.written);
            fs::create_symlink(victim, root_ / link_at);
            const CliRun run = cli(c.args);
            EXPECT_EQ(run.exit_code, 0) << run.result.dump(2) << run.err;
            EXPECT_EQ(file_bytes(victim), "precious");
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root_ / c.written)));
            EXPECT_NE(file_bytes(root_ / c.written).find("disable_telemetry"), std::string::npos);
            fs::remove(root_ / link_at);
        }
    }
}

}  // namespace
}  // namespace pellucor::cli
