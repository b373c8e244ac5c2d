// A pellucor-cli test runs each call as a script would: a fresh process state on one sandbox
// folder of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/cli.h"

namespace pellucor::cli {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

struct CliRun {
    int exit_code;
    json result;
    std::string err;
    std::string headline;  // the verdict line a command for management tools prints first
};

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder of its own, so parallel runs of this suite never share a machine.
        std::string pattern = (fs::temp_directory_path() / "pellucor-cli-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    // Runs one CLI call on this test's sandbox folder.
    CliRun cli(std::vector<std::string> args, bool with_sandbox = true) {
        if (with_sandbox) {
            // Never the developer's own settings file.
            args.insert(args.begin(), {"--sandbox", (root_ / "machine").string(), "--settings",
                                       (root_ / "pellucor.ini").string()});
        }
        std::ostringstream out;
        std::ostringstream err;
        const int code = run_cli(args, out, err);
        std::string text = out.str();
        std::string headline;
        if (!text.starts_with('{')) {
            const std::size_t end = text.find('\n');
            headline = text.substr(0, end);
            text.erase(0, end == std::string::npos ? text.size() : end + 1);
        }
        return {code, json::parse(text), err.str(), headline};
    }

    fs::path write_file(const std::string& name, const std::string& text) {
        std::ofstream(root_ / name) << text;
        return root_ / name;
    }

    fs::path root_;
};

}  // namespace pellucor::cli
