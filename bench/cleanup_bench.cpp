// Times the junk scan against `du -sb` over the same folders (200,000 files in the junk
// locations of a sandbox machine) and the empty-folder scan against `find -type d -empty` (a
// tree of 50,000 folders). Prints both times and their ratios. Not a test: run by hand.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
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

// The fastest of a few runs, after one to warm the cache.
double best_of(int runs, const auto& run) {
    run();
    double best = 1e9;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, seconds_of(run));
    return best;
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

int main() {
    const nlohmann::ordered_json profile = {{"admin", true},
                                            {"env",
                                             {{"USERPROFILE", "C:\\Users\\bench"},
                                              {"LOCALAPPDATA", "C:\\Users\\bench\\AppData\\Local"},
                                              {"APPDATA", "C:\\Users\\bench\\AppData\\Roaming"},
                                              {"TEMP", "C:\\Users\\bench\\AppData\\Local\\Temp"},
                                              {"SystemRoot", "C:\\Windows"}}}};
    auto pc = sandbox::SandboxPlatform::from_profile(profile);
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
        fill(folder, files);
        du_args += " " + quoted(folder);
    }
    std::cout << "junk tree: 200000 files in " << junk.size() << " locations\n";
    std::uint64_t found = 0;
    const double ours = best_of(3, [&] {
        found = 0;
        for (const auto& c : core::scan_all_categories(*pc))
            found += c.file_count;
    });
    const double du = best_of(3, [&] { shell("du -sb" + du_args + " > /dev/null"); });
    std::cout << "scan_all_categories: " << ours << " s (" << found << " files)\n"
              << "du -sb:              " << du << " s\n"
              << "ratio:               " << ours / du << "\n";

    // 50,000 folders below Downloads: groups of ten nested three deep, one in seven holding a
    // file.
    const fs::path downloads = pc->drive_root() / "C/Users/bench/Downloads";
    int made = 0;
    for (int group = 0; made < 50000; ++group) {
        const fs::path top = downloads / ("g" + std::to_string(group));
        for (int i = 0; i < 10 && made < 50000; ++i) {
            const fs::path leaf = top / ("a" + std::to_string(i)) / "b" / "c";
            fs::create_directories(leaf);
            made += i == 0 ? 4 : 3;
            if ((group * 10 + i) % 7 == 0)
                std::ofstream(leaf / "keep.txt") << "k";
        }
    }
    std::size_t empty = 0;
    const double scan = best_of(
        3, [&] { empty = core::scan_empty_folders(*pc, {"C:\\Users\\bench\\Downloads"}).count(); });
    const double find =
        best_of(3, [&] { shell("find " + quoted(downloads) + " -type d -empty > /dev/null"); });
    std::cout << "empty-folder tree: " << made << " folders\n"
              << "scan_empty_folders: " << scan << " s (" << empty << " found)\n"
              << "find -type d -empty: " << find << " s\n"
              << "ratio:              " << scan / find << "\n";
    return 0;
}
