// Times the junk scan against `du -sb` over the same folders (200,000 files in the junk
// locations of a sandbox machine) and the empty-folder scan against `find -type d -empty` (a
// tree of 250,000 folders with fewer empty ones than a report holds, so both walk all of it).
// Prints the median of five runs of each, after one to warm the cache, and their ratios. Not a
// test: run by hand.
//
// `cleanup_bench [DIR]`: with DIR the machine is kept in that folder and its trees are reused by
// the next run on the same folder (writing them takes minutes on a slow disk); without it the
// machine is a temporary one, removed at the end.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/cleanup/cleanup.h"
#include "core/cleanup/empty_folders.h"
#include "platform/sandbox/sandbox_platform.h"

namespace fs = std::filesystem;
using namespace pellucor;

namespace {

double seconds_of(const auto& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median of a few runs, after one to warm the cache.
double median_of(int runs, const auto& run) {
    run();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(seconds_of(run));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void shell(const std::string& command) {
    if (std::system(command.c_str()) != 0)
        std::cerr << "failed: " << command << '\n';
}

std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

// Spreads `files` files over folders of 100 below `folder`, with a little content each.
void fill(const fs::path& folder, int files) {
    for (int i = 0; i < files; ++i) {
        const fs::path dir = folder / ("d" + std::to_string(i / 100));
        if (i % 100 == 0)
            fs::create_directories(dir);
        std::ofstream(dir / ("f" + std::to_string(i) + ".tmp")) << std::string(i % 512, 'x');
    }
}

}  // namespace

// Marks a tree as complete so a later run on a kept machine does not write it again.
bool tree_ready(const fs::path& marker) {
    return fs::exists(marker);
}

void mark_ready(const fs::path& marker) {
    std::ofstream(marker) << "complete\n";
}

std::unique_ptr<sandbox::SandboxPlatform> bench_machine(const nlohmann::ordered_json& profile,
                                                        int argc, char** argv) {
    if (argc < 2)
        return sandbox::SandboxPlatform::from_profile(profile);
    const fs::path dir = argv[1];
    fs::create_directories(dir);
    const fs::path profile_file = dir.parent_path() / (dir.filename().string() + ".profile.json");
    std::ofstream(profile_file) << profile.dump(2);
    std::vector<std::string> warnings;
    auto pc = sandbox::SandboxPlatform::open_folder(dir, std::nullopt, profile_file, {}, warnings);
    for (const std::string& warning : warnings)
        std::cerr << warning << '\n';
    return pc;
}

int main(int argc, char** argv) {
    const nlohmann::ordered_json profile = {{"admin", true},
                                            {"env",
                                             {{"USERPROFILE", "C:\\Users\\bench"},
                                              {"LOCALAPPDATA", "C:\\Users\\bench\\AppData\\Local"},
                                              {"APPDATA", "C:\\Users\\bench\\AppData\\Roaming"},
                                              {"TEMP", "C:\\Users\\bench\\AppData\\Local\\Temp"},
                                              {"SystemRoot", "C:\\Windows"}}}};
    auto pc = bench_machine(profile, argc, argv);
    const fs::path junk_marker = pc->drive_root() / "bench_junk_tree_ready";
    const bool junk_ready = tree_ready(junk_marker);
    const std::vector<std::pair<std::string, int>> junk = {
        {"C:\\Users\\bench\\AppData\\Local\\Temp", 80000},
        {"C:\\Windows\\Temp", 30000},
        {"C:\\Users\\bench\\AppData\\Local\\Google\\Chrome\\User Data\\Default\\Cache", 40000},
        {"C:\\Windows\\Logs", 20000},
        {"C:\\Users\\bench\\AppData\\Local\\npm-cache", 30000},
    };
    std::string du_args;
    for (const auto& [location, files] : junk) {
        std::string slashed = location.substr(3);
        for (char& c : slashed)
            c = c == '\\' ? '/' : c;
        const fs::path folder = pc->drive_root() / "C" / slashed;
        if (!junk_ready)
            fill(folder, files);
        du_args += " " + quoted(folder);
    }
    mark_ready(junk_marker);
    std::cout << "junk tree: 200000 files in " << junk.size() << " locations"
              << (junk_ready ? " (reused)\n" : "\n");
    std::uint64_t found = 0;
    const double ours = median_of(5, [&] {
        found = 0;
        for (const auto& c : core::scan_all_categories(*pc))
            found += c.file_count;
    });
    const double du = median_of(5, [&] { shell("du -sb" + du_args + " > /dev/null"); });
    std::cout << "scan_all_categories: " << ours << " s (" << found << " files)\n"
              << "du -sb:              " << du << " s\n"
              << "ratio:               " << ours / du << "\n";

    // 250,000 folders below Downloads\tree: chains of three in groups of ten, each chain's
    // innermost folder holding a file but one in a hundred.
    constexpr int kFolders = 250000;
    const fs::path downloads = pc->drive_root() / "C/Users/bench/Downloads/tree";
    const fs::path empty_marker = pc->drive_root() / "bench_empty_tree_250k_ready";
    const bool empty_ready = tree_ready(empty_marker);
    int made = 0;
    for (int group = 0; made < kFolders; ++group) {
        const fs::path top = downloads / ("g" + std::to_string(group));
        for (int i = 0; i < 10 && made < kFolders; ++i) {
            const fs::path leaf = top / ("a" + std::to_string(i)) / "b" / "c";
            if (!empty_ready)
                fs::create_directories(leaf);
            made += i == 0 ? 4 : 3;
            if (!empty_ready && (group * 10 + i) % 100 != 0)
                std::ofstream(leaf / "keep.txt") << "k";
        }
    }
    mark_ready(empty_marker);
    std::size_t empty = 0;
    const double scan = median_of(5, [&] {
        empty = core::scan_empty_folders(*pc, {"C:\\Users\\bench\\Downloads\\tree"}).count();
    });
    const double find =
        median_of(5, [&] { shell("find " + quoted(downloads) + " -type d -empty > /dev/null"); });
    std::cout << "empty-folder tree: " << made << " folders\n"
              << "scan_empty_folders: " << scan << " s (" << empty << " found)\n"
              << "find -type d -empty: " << find << " s\n"
              << "ratio:              " << scan / find << "\n";
    return 0;
}
