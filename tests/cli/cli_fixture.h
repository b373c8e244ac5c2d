// A pellucor-cli test runs each call as a script would: a fresh process state on one sandbox
// folder of the test's own.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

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

    // Runs pellucor-cli on this test's sandbox folder as a process of its own, its output thrown
    // away, and kills it with SIGKILL once `ready` holds (polled for up to 50 s). Whether it
    // was the kill that ended it.
    bool kill_cli_when(std::vector<std::string> command, const std::function<bool()>& ready) {
        std::vector<std::string> args = {PELLUCOR_CLI_PROGRAM, "--sandbox",
                                         (root_ / "machine").string(), "--settings",
                                         (root_ / "pellucor.ini").string()};
        args.insert(args.end(), command.begin(), command.end());
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (spawned != 0)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(50);
        while (!ready() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(pid, SIGKILL);
        int status = 0;
        return ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status);
    }

    fs::path write_file(const std::string& name, const std::string& text) {
        std::ofstream(root_ / name) << text;
        return root_ / name;
    }

    fs::path root_;
};

}  // namespace pellucor::cli
