// The cleanup commands of pellucor-cli on a sandbox folder: the scan lists every category, a run
// removes junk and links but nothing they point at, and the history shows it.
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

namespace {

class CleanupCli : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "pellucor-clean-cli-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    json cli(const std::string& profile, std::vector<std::string> args,
             std::string* err = nullptr) {
        std::ofstream(root_ / "profile.json") << profile;
        args.insert(args.begin(), {"--sandbox", (root_ / "machine").string(), "--profile",
                                   (root_ / "profile.json").string(), "--settings",
                                   (root_ / "pellucor.ini").string()});
        std::ostringstream out;
        std::ostringstream errors;
        run_cli(args, out, errors);
        if (err)
            *err = errors.str();
        return json::parse(out.str());
    }

    fs::path root_;
};

std::string machine(const std::string& temp) {
    return R"({"admin": true, "env": {
        "USERPROFILE": "C:\\Users\\bob", "LOCALAPPDATA": "C:\\Users\\bob\\AppData\\Local",
        "APPDATA": "C:\\Users\\bob\\AppData\\Roaming", "TEMP": ")" +
           temp + R"("},
      "files": {
        "C:\\Users\\bob\\Documents\\thesis.docx": {"text": "years"},
        "C:\\Data\\keep\\a.bin": {"text": "kept"},
        "C:\\Users\\bob\\AppData\\Local\\Temp\\junk.tmp": 10,
        "C:\\Users\\bob\\AppData\\Local\\Temp\\to-file": {"link_to": "C:\\Users\\bob\\Documents\\thesis.docx"},
        "C:\\Users\\bob\\AppData\\Local\\Temp\\to-folder": {"link_to": "C:\\Data\\keep"}}})";
}

TEST_F(CleanupCli, scan_lists_the_categories_in_order_with_progress_on_stderr) {
    std::string err;
    const json scan =
        cli(machine("C:\\\\Users\\\\bob\\\\AppData\\\\Local\\\\Temp"), {"clean", "scan"}, &err);
    ASSERT_EQ(scan["categories"].size(), 36u);
    EXPECT_EQ(scan["categories"][0]["key"], "temp_user");
    EXPECT_EQ(scan["categories"][0]["file_count"], 1);
    EXPECT_EQ(scan["categories"][35]["key"], "im_cache");
    EXPECT_NE(err.find("[36/36] im_cache"), std::string::npos);
}

TEST_F(CleanupCli, run_removes_junk_and_links_and_keeps_their_targets) {
    const std::string profile = machine("C:\\\\Users\\\\bob\\\\AppData\\\\Local\\\\Temp");
    const json run = cli(profile, {"clean", "run", "temp_user"});
    EXPECT_EQ(run["ok"], true) << run.dump();
    EXPECT_EQ(run["cleaned_files"], 3);
    const fs::path drive = root_ / "machine";
    std::size_t left = 0;
    for (const auto& e : fs::recursive_directory_iterator(drive)) {
        const std::string p = e.path().generic_string();
        if (p.ends_with("Documents/thesis.docx") || p.ends_with("Data/keep/a.bin"))
            ++left;
        EXPECT_EQ(p.find("AppData/Local/Temp/"), std::string::npos) << p;
    }
    EXPECT_EQ(left, 2u);
    const json history = cli(profile, {"clean", "history"});
    ASSERT_EQ(history["records"].size(), 1u);
    EXPECT_EQ(history["records"][0]["cleaned_files"], 3);
}

TEST_F(CleanupCli, temp_set_to_the_profile_removes_nothing) {
    const json run = cli(machine("C:\\\\Users\\\\bob"), {"clean", "run", "temp_user"});
    EXPECT_EQ(run["freed_bytes"], 0);
    EXPECT_EQ(run["cleaned_files"], 0);
    EXPECT_EQ(run["skipped"].size(), 1u);
}

TEST_F(CleanupCli, registry_clean_of_a_key_the_scan_never_walks_is_refused) {
    const json r =
        cli(machine("C:\\\\Users\\\\bob\\\\AppData\\\\Local\\\\Temp"),
            {"call", "api_registry_clean", "--confirm", "true", "--items",
             R"([{"category": "卸载残留", "hive": "HKLM", "key_path": "SOFTWARE\\Microsoft"}])"});
    EXPECT_EQ(r["ok"], false);
    EXPECT_EQ(r["cleaned"], 0);
    ASSERT_EQ(r["errors"].size(), 1u);
    EXPECT_EQ(r["errors"][0], "HKLM\\SOFTWARE\\Microsoft: 不在扫描范围内，已拒绝");
}

}  // namespace
}  // namespace pellucor::cli
