// The junk categories: the table, where each category lives, measuring and cleaning figures,
// the recycle bin, the size texts and the cleanup history.
#include "core/cleanup/cleanup.h"

#include <gtest/gtest.h>

#include "cleanup_fixture.h"
#include "core/bridge/features_api.h"
#include "core/cleanup/cleanup_history.h"

namespace pellucor {
namespace {

using json = nlohmann::ordered_json;

// Both arguments are spliced into the profile as raw JSON text. `files` holds members of the
// "files" object and may be empty; `more` lands after that object's closing brace, so it must
// begin with its own comma, as the recycle bin and registry cases do.
std::unique_ptr<sandbox::SandboxPlatform> bob(const std::string& files,
                                              const std::string& more = "") {
    return testing::make_sandbox(
        (std::string(R"({"admin": true, "env": {)") + testing::kBobEnv +
         R"(, "TEMP": "C:\\Users\\bob\\AppData\\Local\\Temp"}, "files": {)" + files + "}" + more +
         "}")
            .c_str());
}

TEST(CleanupCategories, the_table_keeps_its_keys_names_groups_and_defaults_in_order) {
    struct Row {
        const char* key;
        const char* name;
        const char* group;
        bool selected;
    };
    // The order matters as much as the content, because the table is compared by position and
    // other tests address categories by index, such as 0 for temp_user and 35 for im_cache.
    const std::vector<Row> expected = {
        {"temp_user", "用户临时文件", "系统", true},
        {"temp_system", "系统临时文件", "系统", true},
        {"recycle", "回收站", "系统", true},
        {"inet_cache", "Internet 临时文件", "系统", true},
        {"delivery_opt", "传递优化缓存", "系统", true},
        {"windows_logs", "Windows 日志", "系统", true},
        {"crash_dumps", "崩溃转储", "系统", true},
        {"wer_reports", "错误报告", "系统", true},
        {"thumbnail", "缩略图缓存", "系统", true},
        {"font_cache", "字体缓存", "系统", true},
        {"recent", "最近访问记录", "系统", true},
        {"print_spool", "打印队列残留", "系统", true},
        {"jumplists", "跳转列表", "系统", false},
        {"feedback_diag", "诊断与反馈日志", "系统", false},
        {"downloaded_program_files", "已下载的程序文件", "系统", false},
        {"upgrade_leftovers", "升级临时目录", "系统", false},
        {"windows_old", "Windows.old", "系统", false},
        {"prefetch", "预读取文件", "系统", false},
        {"browser_cache", "浏览器缓存", "浏览器", true},
        {"webview2_cache", "WebView2 缓存", "浏览器", false},
        {"shader_cache", "着色器缓存", "游戏", true},
        {"gpu_vendor_cache", "显卡控制面板缓存", "游戏", true},
        {"discord_cache", "Discord 缓存", "游戏", true},
        {"xbox_gamebar", "Xbox / 游戏栏缓存", "游戏", false},
        {"game_launchers", "游戏平台缓存", "游戏", false},
        {"steam_html", "Steam 缓存/日志", "游戏", false},
        {"teams_cache", "Teams 缓存", "办公", true},
        {"office_temp", "Office 缓存", "办公", true},
        {"meeting_apps", "会议/协作缓存", "办公", false},
        {"adobe_cache", "Adobe 缓存", "办公", false},
        {"java_cache", "Java 部署缓存", "办公", false},
        {"spotify_cache", "Spotify 缓存", "办公", false},
        {"dev_caches", "开发工具缓存", "办公", false},
        {"media_cn", "国内影音/WPS 缓存", "国内", false},
        {"cloud_cn", "网盘/下载工具缓存", "国内", false},
        {"im_cache", "微信/QQ 缓存", "国内", false},
    };
    const auto& table = core::CLEANUP_CATEGORIES();
    // Must stop the test on a mismatch: the loop runs over the table's size and would read past
    // the end of `expected` if the table were longer.
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_STREQ(table[i].key, expected[i].key);
        EXPECT_STREQ(table[i].name, expected[i].name);
        EXPECT_STREQ(table[i].group, expected[i].group);
        EXPECT_EQ(table[i].selected, expected[i].selected) << expected[i].key;
    }
    EXPECT_STREQ(table[15].description, "$WINDOWS.~BT / $WINDOWS.~WS 升级残留（体积大，需管理员）");
    EXPECT_STREQ(table[35].description,
                 "微信 FileStorage 缓存与 QQ 图片缩略缓存（不含聊天记录本体）");
}

TEST(CleanupCategories, format_size_steps_by_1024) {
    // The unit is chosen from the exact byte count before rounding. 1048575 is one byte short of a
    // megabyte, so it stays in KB and 1023.999 is printed as 1024.0. Bytes have no decimals, KB
    // and MB have one, GB has two.
    const std::vector<std::pair<std::uint64_t, const char*>> cases = {
        {0, "0 B"},          {1023, "1023 B"},        {1536, "1.5 KB"}, {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"}, {1073741824, "1.00 GB"},
    };
    for (const auto& [n, text] : cases)
        EXPECT_EQ(core::format_size(n), text) << n;
    EXPECT_EQ(core::format_size_mb(0), "0 MB");
    EXPECT_EQ(core::format_size_mb(1572864), "1.5 MB");
}

// CBS lies inside Logs, so a separate second pass over it would give 50 bytes and 3 files instead
// of 30 and 2.
TEST(CleanupCategories, nested_logs_are_measured_and_cleaned_once) {
    auto pc = bob(R"("C:\\Windows\\Logs\\a.log": 10, "C:\\Windows\\Logs\\CBS\\CBS.log": 20)");
    const core::Measure m = core::scan_category(*pc, "windows_logs");
    EXPECT_EQ(m.bytes, 30u);
    EXPECT_EQ(m.files, 2u);
    const auto result = core::clean_categories(*pc, {"windows_logs"});
    EXPECT_EQ(result.freed_bytes, 30u);
    EXPECT_EQ(result.cleaned_files, 2u);
}

TEST(CleanupCategories, inet_cache_at_the_default_place_is_listed_once) {
    // No cache files are planted, so the count is one of places to look in, not of files found
    // there.
    auto pc = bob("");
    const auto where = core::category_locations(*pc, "inet_cache");
    EXPECT_EQ(where.locations.size(), 2u);
}

TEST(CleanupCategories, thumbnail_cleaning_takes_only_the_databases) {
    // The names decide: the prefix must fit, and the extension matches in any case, so
    // IconCache_32.DB is taken with its 5 bytes. other.db has the right extension but not the
    // prefix, so its 100 bytes are neither measured nor removed. That leaves 7 + 5 = 12.
    auto pc = bob(R"(
        "C:\\Users\\bob\\AppData\\Local\\Microsoft\\Windows\\Explorer\\thumbcache_256.db": 7,
        "C:\\Users\\bob\\AppData\\Local\\Microsoft\\Windows\\Explorer\\IconCache_32.DB": 5,
        "C:\\Users\\bob\\AppData\\Local\\Microsoft\\Windows\\Explorer\\other.db": 100)");
    EXPECT_EQ(core::scan_category(*pc, "thumbnail").bytes, 12u);
    const auto result = core::clean_categories(*pc, {"thumbnail"});
    EXPECT_EQ(result.cleaned_files, 2u);
    EXPECT_EQ(
        pc->files().kind("C:\\Users\\bob\\AppData\\Local\\Microsoft\\Windows\\Explorer\\other.db"),
        platform::FileKind::file);
}

TEST(CleanupCategories, crash_dumps_include_memory_dmp_and_windows_old_goes_whole) {
    // MEMORY.DMP is a location that is itself a file, unlike the folders whose contents are
    // cleaned. The sizes are picked so that both categories together free 1000 + 24 = 1024 bytes.
    auto pc = bob(R"("C:\\Windows\\MEMORY.DMP": 1000, "C:\\Windows.old\\x\\y.dll": 24)");
    EXPECT_EQ(core::scan_category(*pc, "crash_dumps").bytes, 1000u);
    const auto result = core::clean_categories(*pc, {"crash_dumps", "windows_old", "no_such"});
    EXPECT_EQ(result.freed_bytes, 1024u);
    ASSERT_EQ(result.category_results.size(), 3u);
    // An unknown key is no failure: it gets a result entry with 0 bytes, in its place in the order
    // of the request.
    EXPECT_EQ(result.category_results[2], (std::pair<std::string, std::uint64_t>{"no_such", 0}));
    // For windows_old the folder itself has to go too, not just its contents.
    EXPECT_EQ(pc->files().kind("C:\\Windows.old"), platform::FileKind::missing);
}

TEST(CleanupCategories, recycle_bin_measures_and_empties_through_the_shell) {
    auto pc =
        bob("", R"(, "recycle_bin": [{"name": "a", "size": 300}, {"name": "b", "size": 200}])");
    const core::Measure m = core::scan_category(*pc, "recycle");
    EXPECT_EQ(m.bytes, 500u);
    EXPECT_EQ(m.files, 2u);
    // Naming the bin twice must not double the figures: 300 + 200 stays 500 bytes and two files.
    const auto result = core::clean_categories(*pc, {"recycle", "recycle"});
    EXPECT_EQ(result.freed_bytes, 500u);
    EXPECT_EQ(result.cleaned_files, 2u);
}

TEST(CleanupCategories, discovery_finds_browser_profiles_steam_libraries_and_wechat) {
    // The library path is escaped twice, once for JSON and once for the VDF text: four backslashes
    // here become two in the file and one in the path that is read. A trailing backslash on a name
    // plants a folder rather than a file.
    auto pc = bob(R"(
        "C:\\Users\\bob\\AppData\\Local\\Google\\Chrome\\User Data\\Default\\": 0,
        "C:\\Users\\bob\\AppData\\Local\\Google\\Chrome\\User Data\\Profile 2\\": 0,
        "C:\\Users\\bob\\AppData\\Local\\Google\\Chrome\\User Data\\System Profile\\": 0,
        "C:\\Games\\Steam\\steamapps\\libraryfolders.vdf":
            {"text": "\"libraryfolders\"\n{\n \"0\"\n {\n  \"path\"  \"D:\\\\SteamLibrary\"\n }\n}\n"},
        "D:\\SteamLibrary\\": 0,
        "C:\\Users\\bob\\Documents\\WeChat Files\\wxid_1\\": 0,
        "C:\\Users\\bob\\Documents\\WeChat Files\\All Users\\": 0)",
                  R"(, "registry": {"HKCU\\Software\\Valve\\Steam":
                        {"SteamPath": {"type": "REG_SZ", "data": "C:\\Games\\Steam"}}})");
    const auto browsers = core::category_locations(*pc, "browser_cache").locations;
    EXPECT_EQ(browsers.size(), 8u + 6u);  // two profiles, and the two Opera roots' own caches
    // System Profile exists beside Default and Profile 2 but must not be taken for a browsing
    // profile.
    EXPECT_EQ(
        std::count_if(browsers.begin(), browsers.end(),
                      [](const std::string& l) { return l.find("System Profile") != l.npos; }),
        0);
    // Steam's shader caches come last in the list, the install folder before the libraries, so
    // they are checked from the end and stay independent of how many other locations precede them.
    const auto shaders = core::category_locations(*pc, "shader_cache").locations;
    EXPECT_EQ(shaders[shaders.size() - 2], "C:\\Games\\Steam\\steamapps\\shadercache");
    EXPECT_EQ(shaders.back(), "D:\\SteamLibrary\\steamapps\\shadercache");
    const auto im = core::category_locations(*pc, "im_cache").locations;
    EXPECT_EQ(im.size(), 7u);
    // The fixed locations come first; the account folders found under WeChat Files start at index
    // 4.
    EXPECT_EQ(im[4], "C:\\Users\\bob\\Documents\\WeChat Files\\wxid_1\\FileStorage\\Cache");
}

TEST(CleanupCategories, scan_through_the_bridge_lists_every_category_in_table_order) {
    auto pc = bob(R"("C:\\Users\\bob\\AppData\\Local\\Temp\\x.tmp": 2048)");
    // x.tmp is the only junk planted, so the first category and the grand total must both show
    // 2048 bytes, which is 2.0 KB.
    const json scan = call(*pc, "api_cleanup_scan", json::object());
    ASSERT_EQ(scan["categories"].size(), 36u);
    EXPECT_EQ(scan["total_bytes"], 2048);
    EXPECT_EQ(scan["total_human"], "2.0 KB");
    const json& first = scan["categories"][0];
    EXPECT_EQ(first["key"], "temp_user");
    EXPECT_EQ(first["size_human"], "2.0 KB");
    EXPECT_EQ(first["group"], "系统");
    EXPECT_EQ(scan["categories"][35]["group"], "国内");
}

TEST(CleanupCategories, run_refuses_without_keys_before_touching_anything) {
    auto pc = bob("");
    // confirm is given, so the empty key list alone causes the refusal. The empty journal then
    // shows that the request was turned down before any journalled operation.
    EXPECT_EQ(call(*pc, "api_cleanup_run", {{"keys", json::array()}, {"confirm", true}}),
              json({{"ok", false}, {"error", "未选择清理类别"}}));
    EXPECT_TRUE(pc->journal().empty());
}

// ---- history ----

constexpr const char* kHistoryPath =
    "C:\\Users\\bob\\AppData\\Local\\Pellucor\\cleanup_history.json";

// Plants the Pellucor folder first, so that the write has a parent folder to go into, then loads
// whatever text is given as the history file. A failed write is reported here and not mistaken for
// an empty history.
core::CleanupHistory load_from(const std::string& text) {
    auto pc = bob(R"("C:\\Users\\bob\\AppData\\Local\\Pellucor\\": 0)");
    EXPECT_TRUE(pc->files().write_file(kHistoryPath, text).ok());
    return core::load_cleanup_history(*pc);
}

TEST(CleanupHistory, loading_is_tolerant_of_damage) {
    EXPECT_TRUE(load_from("[1, 2]").records.empty());
    EXPECT_TRUE(load_from("\xEF\xBB\xBF{\"records\": []}").records.empty());
    EXPECT_TRUE(load_from("{not json").records.empty());
    // Damage is handled record by record. A negative size becomes 0, the text "3" is read as 3,
    // and 12.9 is cut to 12. Records with a blank or absent time are dropped, as is the bare 7, so
    // their 9 bytes do not count. The total "abc" is unusable, so it is rebuilt from the kept
    // records: 0 + 12 = 12.
    const auto h = load_from(R"({"total_freed_bytes": "abc", "records": [
        {"time": "2025-03-01 14:05:09", "freed_bytes": -5, "cleaned_files": "3"},
        {"time": "  ", "freed_bytes": 9},
        {"freed_bytes": 9},
        7,
        {"time": "2025-03-01 14:05:10", "freed_bytes": 12.9, "cleaned_files": null}]})");
    ASSERT_EQ(h.records.size(), 2u);
    EXPECT_EQ(h.records[0].freed_bytes, 0u);
    EXPECT_EQ(h.records[0].cleaned_files, 3u);
    EXPECT_EQ(h.records[1].freed_bytes, 12u);
    EXPECT_EQ(h.total_freed_bytes, 12u);
}

TEST(CleanupHistory, recording_keeps_fifty_and_the_total_of_all_runs) {
    std::string records;
    // Writes t0 to t59 in file order, newest first. Loading keeps the first fifty, t0 to t49.
    for (int i = 0; i < 60; ++i)
        records += std::string(i ? "," : "") + R"({"time": "t)" + std::to_string(i) +
                   R"(", "freed_bytes": 1, "cleaned_files": 1})";
    auto pc = bob(R"("C:\\Users\\bob\\AppData\\Local\\Pellucor\\": 0)");
    ASSERT_TRUE(pc->files()
                    .write_file(kHistoryPath,
                                R"({"total_freed_bytes": 1000, "records": [)" + records + "]}")
                    .ok());
    EXPECT_EQ(core::load_cleanup_history(*pc).records.size(), 50u);
    core::CleanupResult run;
    run.cleaned_files = 3;  // freed nothing but processed files: still recorded
    const auto h = core::record_cleanup_result(*pc, run);
    ASSERT_EQ(h.records.size(), 50u);
    EXPECT_EQ(h.records[0].cleaned_files, 3u);
    // The new run goes in at the front and pushes out t49, so t48 is now the last of the fifty.
    EXPECT_EQ(h.records[49].time, "t48");
    // The stored total is kept although the remaining records add up to far less: it also covers
    // runs whose records have been dropped. This run freed 0 bytes and adds nothing.
    EXPECT_EQ(h.total_freed_bytes, 1000u);
    const std::string text = *pc->files().read_file(kHistoryPath);
    // Pins the file's form: CRLF line ends, two-space indent, the total before the records, and no
    // line end after the closing brace.
    EXPECT_TRUE(text.starts_with("{\r\n  \"total_freed_bytes\": 1000,\r\n  \"records\": [\r\n"));
    EXPECT_FALSE(text.ends_with("\n"));
}

TEST(CleanupHistory, a_run_that_did_nothing_leaves_an_absent_file_absent) {
    auto pc = bob("");
    // A default result has neither freed bytes nor cleaned files, so nothing is recorded and no
    // file is created. Compare the run above, where three processed files were enough for a
    // record.
    core::record_cleanup_result(*pc, core::CleanupResult{});
    EXPECT_EQ(pc->files().kind(kHistoryPath), platform::FileKind::missing);
}

}  // namespace
}  // namespace pellucor
