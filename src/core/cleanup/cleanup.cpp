/*
 * Finds, measures and deletes the disk clutter of a fixed catalogue of cleanup categories. A
 * static table gives each category key its Windows path patterns, a way of handling them and, for
 * some, a discovery step that probes the disk or registry. Scanning and cleaning both begin by
 * locating every category, because a location nested in another category's folder belongs to the
 * inner category and the outer walk steps around it. Locations that would swallow a protected
 * folder or a drive root are refused at that stage, and each remaining one is checked again for
 * links just before it is walked. Measuring and cleaning share that walk, and their figures add up
 * in Measure values.
 */
#include "core/cleanup/cleanup.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "core/shell/data_folder.h"
#include "core/text.h"

namespace pellucor::core {

using platform::FileKind;

namespace {

// How a category's locations are handled.
enum class Handling {
    contents,     // each folder's contents go, the folder stays; a file location goes
    whole_tree,   // each folder goes as a whole
    thumbnails,   // only the thumbnail and icon databases directly in the folder
    recycle_bin,  // the shell's recycle bin
};

// Extra locations found on the disk or in the registry, added after the fixed ones.
enum class Discovery { none, browsers, webview2, steam_shaders, steam_html, im, discord, teams };

// Ties a category key to its places on disk. The key has to match the one in CLEANUP_CATEGORIES,
// since the two tables are joined only by that text.
struct LocationRow {
    const char* key;
    Handling handling;
    Discovery discovery;
    // An entry whose variable cannot be resolved is dropped for this run, and the others still
    // count. An entry may name a single file, as MEMORY.DMP does under crash_dumps.
    std::vector<const char*> fixed;  // Windows paths with %NAME% references
};

// Built once on first use and not changed afterwards, so the row pointers that location_row hands
// out stay valid. Entries may nest within a row (Logs and Logs\CBS) or across rows (Recent and the
// jump list folders); outermost and locate_every_category sort these out.
const std::vector<LocationRow>& location_table() {
    static const std::vector<LocationRow> rows = {
        {"temp_user", Handling::contents, Discovery::none, {"%TEMP%"}},
        {"temp_system", Handling::contents, Discovery::none, {"%SystemRoot%\\Temp"}},
        {"recycle", Handling::recycle_bin, Discovery::none, {}},
        {"inet_cache",
         Handling::contents,
         Discovery::none,
         {"%LOCALAPPDATA%\\Microsoft\\Windows\\INetCache",
          "%LOCALAPPDATA%\\Microsoft\\Windows\\Temporary Internet Files",
          "%USERPROFILE%\\AppData\\Local\\Microsoft\\Windows\\INetCache"}},
        {"delivery_opt",
         Handling::contents,
         Discovery::none,
         {"%SystemRoot%\\SoftwareDistribution\\DeliveryOptimization\\Cache",
          "%SystemRoot%\\ServiceProfiles\\NetworkService\\AppData\\Local\\Microsoft\\Windows\\"
          "DeliveryOptimization\\Cache"}},
        {"windows_logs",
         Handling::contents,
         Discovery::none,
         {"%SystemRoot%\\Logs", "%SystemRoot%\\Logs\\CBS",
          "%SystemRoot%\\SoftwareDistribution\\Download"}},
        {"crash_dumps",
         Handling::contents,
         Discovery::none,
         {"%LOCALAPPDATA%\\CrashDumps", "%SystemRoot%\\Minidump", "%SystemRoot%\\LiveKernelReports",
          "%SystemRoot%\\MEMORY.DMP"}},
        {"wer_reports",
         Handling::contents,
         Discovery::none,
         {"%LOCALAPPDATA%\\Microsoft\\Windows\\WER", "%ProgramData%\\Microsoft\\Windows\\WER"}},
        {"thumbnail",
         Handling::thumbnails,
         Discovery::none,
         {"%LOCALAPPDATA%\\Microsoft\\Windows\\Explorer"}},
        {"font_cache",
         Handling::contents,
         Discovery::none,
         {"%SystemRoot%\\ServiceProfiles\\LocalService\\AppData\\Local\\FontCache",
          "%LOCALAPPDATA%\\FontCache"}},
        {"recent", Handling::contents, Discovery::none, {"%APPDATA%\\Microsoft\\Windows\\Recent"}},
        {"print_spool",
         Handling::contents,
         Discovery::none,
         {"%SystemRoot%\\System32\\spool\\PRINTERS"}},
        {"jumplists",
         Handling::contents,
         Discovery::none,
         {"%APPDATA%\\Microsoft\\Windows\\Recent\\AutomaticDestinations",
          "%APPDATA%\\Microsoft\\Windows\\Recent\\CustomDestinations"}},
        {"feedback_diag",
         Handling::contents,
         Discovery::none,
         {"%LOCALAPPDATA%\\Diagnostics", "%LOCALAPPDATA%\\ElevatedDiagnostics",
          "%ProgramData%\\Microsoft\\Diagnosis", "%SystemRoot%\\System32\\LogFiles"}},
        {"downloaded_program_files",
         Handling::contents,
         Discovery::none,
         {"%SystemRoot%\\Downloaded Program Files"}},
        {"upgrade_leftovers",
         Handling::whole_tree,
         Discovery::none,
         {"%SystemDrive%\\$WINDOWS.~BT", "%SystemDrive%\\$WINDOWS.~WS"}},
        {"windows_old", Handling::whole_tree, Discovery::none, {"%SystemDrive%\\Windows.old"}},
        {"prefetch", Handling::contents, Discovery::none, {"%SystemRoot%\\Prefetch"}},
        {"browser_cache", Handling::contents, Discovery::browsers, {}},
        {"webview2_cache", Handling::contents, Discovery::webview2, {}},
        {"shader_cache",
         Handling::contents,
         Discovery::steam_shaders,
         {"%LOCALAPPDATA%\\NVIDIA\\GLCache", "%LOCALAPPDATA%\\NVIDIA\\DXCache",
          "%LOCALAPPDATA%\\NVIDIA Corporation\\NV_Cache",
          "%ProgramData%\\NVIDIA Corporation\\NV_Cache", "%LOCALAPPDATA%\\AMD\\DxCache",
          "%LOCALAPPDATA%\\AMD\\DxcCache", "%LOCALAPPDATA%\\AMD\\GLCache",
          "%LOCALAPPDATA%\\AMD\\VkCache", "%LOCALAPPDATA%\\AMD\\OglCache",
          "%LOCALAPPDATA%\\Intel\\ShaderCache",
          "%USERPROFILE%\\AppData\\LocalLow\\Intel\\ShaderCache", "%LOCALAPPDATA%\\D3DSCache"}},
        {"gpu_vendor_cache",
         Handling::contents,
         Discovery::none,
         {"%LOCALAPPDATA%\\NVIDIA Corporation\\NVIDIA GeForce Experience\\CefCache",
          "%LOCALAPPDATA%\\NVIDIA Corporation\\NVIDIA App\\CefCache",
          "%ProgramData%\\NVIDIA Corporation\\Downloader", "%LOCALAPPDATA%\\AMD\\DVR",
          "%LOCALAPPDATA%\\Intel\\DST\\Cache"}},
        {"discord_cache",
         Handling::contents,
         Discovery::discord,
         {"%APPDATA%\\discord\\Cache", "%APPDATA%\\discord\\Code Cache",
          "%APPDATA%\\discord\\GPUCache"}},
        {"xbox_gamebar",
         Handling::contents,
         Discovery::none,
         {"%LOCALAPPDATA%\\Packages\\Microsoft.XboxGamingOverlay_8wekyb3d8bbwe\\LocalCache",
          "%LOCALAPPDATA%\\Packages\\Microsoft.XboxApp_8wekyb3d8bbwe\\LocalCache",
          "%LOCALAPPDATA%\\Packages\\Microsoft.GamingApp_8wekyb3d8bbwe\\LocalCache"}},
        {"game_launchers",
         Handling::contents,
         Discovery::none,
         {"%LOCALAPPDATA%\\EpicGamesLauncher\\Saved\\webcache",
          "%LOCALAPPDATA%\\EpicGamesLauncher\\Saved\\webcache_4430",
          "%LOCALAPPDATA%\\EpicGamesLauncher\\Saved\\Logs",
          "%LOCALAPPDATA%\\EpicGamesLauncher\\Saved\\Crashes",
          "%ProgramData%\\Epic\\EpicGamesLauncher\\Data\\EMS",
          "%LOCALAPPDATA%\\Battle.net\\Cache",
          "%LOCALAPPDATA%\\Battle.net\\Logs",
          "%APPDATA%\\Battle.net\\Cache",
          "%LOCALAPPDATA%\\Origin\\ThinSetup",
          "%LOCALAPPDATA%\\Electronic Arts\\EA Desktop\\CEF",
          "%LOCALAPPDATA%\\Electronic Arts\\EA Desktop\\Logs",
          "%LOCALAPPDATA%\\Ubisoft Game Launcher\\cache",
          "%LOCALAPPDATA%\\Ubisoft Game Launcher\\logs",
          "%LOCALAPPDATA%\\Riot Games\\Riot Client\\Logs",
          "%LOCALAPPDATA%\\Riot Games\\Riot Client\\CefCache",
          "%LOCALAPPDATA%\\Riot Games\\Riot Client\\GPUCache",
          "%LOCALAPPDATA%\\Rockstar Games\\Launcher\\logs",
          "%LOCALAPPDATA%\\GOG.com\\Galaxy\\cache",
          "%LOCALAPPDATA%\\GOG.com\\Galaxy\\logs",
          "%LOCALAPPDATA%\\Amazon Games\\cache",
          "%LOCALAPPDATA%\\Playnite\\cache"}},
        {"steam_html", Handling::contents, Discovery::steam_html, {}},
        {"teams_cache",
         Handling::contents,
         Discovery::teams,
         {"%APPDATA%\\Microsoft\\Teams\\Cache", "%APPDATA%\\Microsoft\\Teams\\blob_storage",
          "%APPDATA%\\Microsoft\\Teams\\GPUCache",
          "%LOCALAPPDATA%\\Packages\\MSTeams_8wekyb3d8bbwe\\LocalCache\\Microsoft\\MSTeams"}},
        {"office_temp",
         Handling::contents,
         Discovery::none,
         {"%LOCALAPPDATA%\\Microsoft\\Office\\16.0\\OfficeFileCache",
          "%LOCALAPPDATA%\\Microsoft\\Office\\15.0\\OfficeFileCache",
          "%LOCALAPPDATA%\\Microsoft\\Office\\UnsavedFiles",
          "%LOCALAPPDATA%\\Microsoft\\Windows\\OfficeFileCache"}},
        {"meeting_apps",
         Handling::contents,
         Discovery::none,
         {"%APPDATA%\\Zoom\\logs", "%APPDATA%\\Zoom\\data\\WebviewCache", "%APPDATA%\\Slack\\Cache",
          "%APPDATA%\\Slack\\Code Cache", "%APPDATA%\\Slack\\GPUCache",
          "%APPDATA%\\Telegram Desktop\\tdata\\user_data\\cache"}},
        {"adobe_cache",
         Handling::contents,
         Discovery::none,
         {"%LOCALAPPDATA%\\Adobe\\Acrobat\\DC\\Cache",
          "%APPDATA%\\Adobe\\Common\\Media Cache Files", "%APPDATA%\\Adobe\\Common\\Media Cache",
          "%APPDATA%\\Adobe\\Common\\Peak Files"}},
        {"java_cache",
         Handling::contents,
         Discovery::none,
         {"%USERPROFILE%\\AppData\\LocalLow\\Sun\\Java\\Deployment\\cache",
          "%USERPROFILE%\\AppData\\LocalLow\\Oracle\\Java\\Deployment\\cache"}},
        {"spotify_cache",
         Handling::contents,
         Discovery::none,
         {"%LOCALAPPDATA%\\Spotify\\Storage", "%LOCALAPPDATA%\\Spotify\\Data",
          "%APPDATA%\\Spotify\\Storage"}},
        {"dev_caches",
         Handling::contents,
         Discovery::none,
         {"%LOCALAPPDATA%\\pip\\Cache", "%LOCALAPPDATA%\\npm-cache", "%APPDATA%\\npm-cache",
          "%LOCALAPPDATA%\\NuGet\\v3-cache", "%LOCALAPPDATA%\\Yarn\\Cache",
          "%USERPROFILE%\\.cache\\yarn", "%USERPROFILE%\\.npm\\_cacache",
          "%LOCALAPPDATA%\\pnpm-cache", "%LOCALAPPDATA%\\Cargo\\registry\\cache",
          "%USERPROFILE%\\.gradle\\caches"}},
        {"media_cn",
         Handling::contents,
         Discovery::none,
         {"%LOCALAPPDATA%\\Netease\\CloudMusic\\Cache",
          "%LOCALAPPDATA%\\Netease\\CloudMusic\\webdata\\cache",
          "%APPDATA%\\Tencent\\QQMusic\\cache", "%LOCALAPPDATA%\\Tencent\\QQMusic\\cache",
          "%LOCALAPPDATA%\\Kingsoft\\WPS Office\\cache",
          "%APPDATA%\\Kingsoft\\office6\\data\\cache", "%LOCALAPPDATA%\\Youku\\YoukuClient\\Cache",
          "%LOCALAPPDATA%\\iQIYI\\iQIYI\\Cache", "%LOCALAPPDATA%\\Bilibili\\bilibili\\Cache"}},
        {"cloud_cn",
         Handling::contents,
         Discovery::none,
         {"%LOCALAPPDATA%\\Baidu\\BaiduNetdisk\\Cache", "%LOCALAPPDATA%\\BaiduYunGuanjia\\Cache",
          "%LOCALAPPDATA%\\Thunder Network\\Thunder\\Data\\Temp",
          "%LOCALAPPDATA%\\Thunder Network\\Thunder\\Data\\Log",
          "%APPDATA%\\Thunder Network\\Thunder\\Logs", "%LOCALAPPDATA%\\AliYunDrive\\Cache",
          "%LOCALAPPDATA%\\123pan\\Cache"}},
        {"im_cache",
         Handling::contents,
         Discovery::im,
         {"%APPDATA%\\Tencent\\WeChat\\log", "%LOCALAPPDATA%\\Tencent\\WeChat\\log",
          "%APPDATA%\\DingTalk\\cache", "%LOCALAPPDATA%\\DingTalk\\Cache"}},
    };
    return rows;
}

// Linear search with an exact, case-sensitive match. The public functions use the null result to
// treat an unknown key as a category with nothing in it.
const LocationRow* location_row(const std::string& key) {
    for (const LocationRow& row : location_table()) {
        if (key == row.key)
            return &row;
    }
    return nullptr;
}

// ---- environment ------------------------------------------------------------------------------

// Base folders with the defaults Windows itself would have; a variable without a default that
// is unset or empty gives nothing.
std::optional<std::string> base_folder(platform::Platform& platform, const std::string& name) {
    // Keys are lower case because the lookup uses the folded name: with SystemRoot unset,
    // "SystemRoot" becomes "systemroot" and gives C:\Windows. LOCALAPPDATA and APPDATA have no
    // entry here, so locations built on them disappear when the variable is unset.
    static const std::map<std::string, std::string> defaults = {
        {"systemroot", "C:\\Windows"},
        {"programdata", "C:\\ProgramData"},
        {"systemdrive", "C:"},
        {"programfiles", "C:\\Program Files"},
        {"programfiles(x86)", "C:\\Program Files (x86)"},
    };
    auto value = platform.environment().get(name);
    // A value of blanks counts as unset. Otherwise "%TEMP%" could expand to an empty path, or
    // "%APPDATA%\npm-cache" to a path with no base folder.
    if (value && !text::trimmed(*value).empty())
        return text::trimmed(*value);
    const std::string folded = text::lower_ascii(name);
    // The profile's fallback has to be asked of the platform, as it differs per user and cannot
    // stand in the static map.
    if (folded == "userprofile")
        return platform.environment().home_folder();
    if (const auto it = defaults.find(folded); it != defaults.end())
        return it->second;
    return std::nullopt;
}

// Expands every %NAME% reference; nullopt when one names a folder this machine lacks.
std::optional<std::string> expand_location(platform::Platform& platform, const std::string& text) {
    // Failing on an unknown variable matters because the result may be deleted: a half-expanded
    // path would name some other place.
    return expand_variables(
        text, [&](const std::string& name) { return base_folder(platform, name); },
        UnknownVariable::fail);
}

// The subfolders of a folder, in listing order; links are not subfolders.
std::vector<std::string> subfolders(platform::Platform& platform, const std::string& folder) {
    std::vector<std::string> names;
    // A folder that cannot be listed looks the same as an empty one, so discovery finds nothing
    // there and carries on.
    auto entries = platform.files().list_folder(folder);
    if (!entries)
        return names;
    for (const platform::FileEntry& entry : *entries) {
        if (entry.kind == FileKind::folder)
            names.push_back(entry.name);
    }
    return names;
}

// True for a real folder alone; a missing path, a file or a path whose kind is a link gives false.
bool is_folder(platform::Platform& platform, const std::string& path) {
    return platform.files().kind(path) == FileKind::folder;
}

// ---- discovery --------------------------------------------------------------------------------

void add_chromium_profile_caches(platform::Platform& platform, const std::string& user_data,
                                 std::vector<std::string>& out) {
    // Adds four cache paths per profile without checking that they exist, since a missing location
    // later measures as zero and cleans as nothing.
    for (const std::string& name : subfolders(platform, user_data)) {
        // "Default", "Profile 1" and "Guest Profile" pass, while "System Profile" or "Crashpad" do
        // not. The test is case sensitive and keeps the caches of non-profile folders out of the
        // list.
        if (name != "Default" && name != "Guest Profile" && !name.starts_with("Profile"))
            continue;
        const std::string profile = join_windows_path(user_data, name);
        for (const char* cache :
             {"Cache", "Code Cache", "GPUCache", "Service Worker\\CacheStorage"})
            out.push_back(join_windows_path(profile, cache));
    }
}

// Collects cache folders from the browsers' usual places. The two base folders are looked up
// separately, so a machine lacking one still gets the locations under the other.
void add_browsers(platform::Platform& platform, std::vector<std::string>& out) {
    const auto local = base_folder(platform, "LOCALAPPDATA");
    if (local) {
        // The flag marks browsers whose root is itself a profile, so that caches lie directly in
        // it.
        const std::vector<std::pair<const char*, bool>> roots = {
            {"Google\\Chrome\\User Data", false},
            {"Microsoft\\Edge\\User Data", false},
            {"BraveSoftware\\Brave-Browser\\User Data", false},
            {"Vivaldi\\User Data", false},
            {"Chromium\\User Data", false},
            {"Opera Software\\Opera Stable", true},
            {"Opera Software\\Opera GX Stable", true},
        };
        for (const auto& [relative, opera] : roots) {
            const std::string root = join_windows_path(*local, relative);
            // An Opera root gets its own three caches here and is then still searched for profile
            // subfolders below, which covers both layouts.
            if (opera) {
                for (const char* cache : {"Cache", "Code Cache", "GPUCache"})
                    out.push_back(join_windows_path(root, cache));
            }
            add_chromium_profile_caches(platform, root, out);
        }
    }
    if (const auto roaming = base_folder(platform, "APPDATA")) {
        const std::string profiles = join_windows_path(*roaming, "Mozilla\\Firefox\\Profiles");
        // Every subfolder is taken as a profile, without the name filter used for Chromium,
        // because Firefox profile folders carry generated names.
        for (const std::string& name : subfolders(platform, profiles)) {
            for (const char* cache : {"cache2", "startupCache", "thumbnails"})
                out.push_back(join_windows_path(join_windows_path(profiles, name), cache));
        }
    }
}

// Probes the application folders under LOCALAPPDATA, and one level below them, for embedded
// browser caches. Nothing tells which applications have one, so each candidate is tested and only
// existing folders are added.
void add_webview2(platform::Platform& platform, std::vector<std::string>& out) {
    const auto local = base_folder(platform, "LOCALAPPDATA");
    if (!local)
        return;
    // The two limits bound the probing: at most 80 * 4 checks for the applications and 80 * 40 * 3
    // for their subfolders, 9920 in all, plus 81 folder listings. Applications beyond the limit,
    // in listing order, are not looked at.
    constexpr std::size_t kMaxApps = 80;
    constexpr std::size_t kMaxInner = 40;
    auto add_existing = [&](const std::string& folder, std::initializer_list<const char*> caches) {
        for (const char* cache : caches) {
            const std::string path = join_windows_path(folder, cache);
            if (is_folder(platform, path))
                out.push_back(path);
        }
    };
    std::vector<std::string> apps = subfolders(platform, *local);
    // Taking the minimum makes this a pure cut: 200 names become 80, while 30 stay 30 and are not
    // padded with empty names.
    apps.resize(std::min(apps.size(), kMaxApps));
    for (const std::string& app : apps) {
        const std::string d = join_windows_path(*local, app);
        add_existing(d, {"EBWebView\\Default\\Cache", "EBWebView\\Default\\Code Cache",
                         "EBWebView\\Default\\GPUCache", "WebView2\\Default\\Cache"});
        std::vector<std::string> inner = subfolders(platform, d);
        inner.resize(std::min(inner.size(), kMaxInner));
        for (const std::string& name : inner) {
            add_existing(join_windows_path(d, name),
                         {"EBWebView\\Default\\Cache", "EBWebView\\Default\\Code Cache",
                          "EBWebView\\Default\\GPUCache"});
        }
    }
}

// Reads one string value. A missing key, a missing value and a value of another type all give an
// empty string, which steam_roots skips as a candidate. Variables in an expandable string are
// returned unexpanded.
std::string registry_text(platform::Platform& platform, platform::Hive hive, const std::string& key,
                          const std::string& name) {
    auto opened = platform.registry().open_key(hive, key, platform::RegAccess::read);
    if (!opened)
        return {};
    auto value = (*opened)->query_value(name);
    if (!value ||
        (value->type != platform::RegType::sz && value->type != platform::RegType::expand_sz)) {
        return {};
    }
    return text::trimmed(value->text);
}

// The library folders named by a Steam libraryfolders.vdf: the fourth piece of every line
// holding "path" between double quotes.
std::vector<std::string> steam_libraries(const std::string& vdf) {
    std::vector<std::string> folders;
    std::size_t at = 0;
    // Cleaned to valid UTF-8 first, so the paths cut out of it are valid text as well.
    const std::string clean = text::valid_utf8(vdf);
    // The bound is inclusive so that a last line without a newline is still read; `at` then
    // becomes size + 1 and ends the loop.
    while (at <= clean.size()) {
        std::size_t end = clean.find('\n', at);
        if (end == std::string::npos)
            end = clean.size();
        const std::string line = clean.substr(at, end - at);
        at = end + 1;
        if (text::lower_ascii(line).find("\"path\"") == std::string::npos)
            continue;
        // Splitting on quotes turns a line holding "path" and then "D:\\Games" into: indentation,
        // path, the gap, D:\\Games, and an empty tail. Index 3 is therefore the value.
        std::vector<std::string> pieces;
        std::size_t from = 0;
        for (std::size_t quote; (quote = line.find('"', from)) != std::string::npos;
             from = quote + 1) {
            pieces.push_back(line.substr(from, quote - from));
        }
        // The text after the last quote is a piece too, even when empty. A line with fewer than
        // four pieces has no value after the key and is passed over.
        pieces.push_back(line.substr(from));
        if (pieces.size() < 4)
            continue;
        std::string path = pieces[3];
        // The file writes backslashes doubled, so D:\\Games\\Steam becomes D:\Games\Steam. Each
        // replacement shortens the text by one character, which guarantees that the loop ends.
        for (std::size_t p; (p = path.find("\\\\")) != std::string::npos;)
            path.replace(p, 2, "\\");
        path = text::trimmed(path);
        // Only paths with a colon, such as D:\Games, are kept; relative text or a stray value
        // would otherwise become a location to clean.
        if (path.size() >= 2 && path.find(':') != std::string::npos)
            folders.push_back(path);
    }
    return folders;
}

// A Steam folder: the install folder holds the client's own caches and logs, a library folder
// only games and their shader caches.
struct SteamRoot {
    std::string path;
    // Decides which caches raw_locations may add for this root: shader caches for both kinds, the
    // client's folders only when this is false.
    bool library = false;
};

// Gathers the Steam folders present on this machine, each once. Candidates come from the registry
// first, then from the usual install places, and every install folder taken contributes the
// libraries listed in its own file.
std::vector<SteamRoot> steam_roots(platform::Platform& platform) {
    using platform::Hive;
    // The order matters because the first mention of a folder fixes its kind. If an earlier
    // install lists D:\Steam as a library, the later fixed candidate D:\Steam is turned away and
    // the folder stays a library.
    std::vector<std::string> candidates = {
        registry_text(platform, Hive::current_user, "Software\\Valve\\Steam", "SteamPath"),
        registry_text(platform, Hive::local_machine, "SOFTWARE\\WOW6432Node\\Valve\\Steam",
                      "InstallPath"),
        registry_text(platform, Hive::local_machine, "SOFTWARE\\Valve\\Steam", "InstallPath"),
    };
    for (const char* fixed : {"%ProgramFiles(x86)%\\Steam", "%ProgramFiles%\\Steam"}) {
        if (auto path = expand_location(platform, fixed))
            candidates.push_back(*path);
    }
    candidates.push_back("D:\\Steam");
    candidates.push_back("E:\\Steam");
    std::vector<SteamRoot> roots;
    std::set<std::string> taken;
    // Accepts a path if it is an existing folder not seen before, and reports whether it did. The
    // insertion comes last in the condition, so a path that is not a folder leaves no trace in
    // `taken`.
    auto take = [&](const std::string& path, bool library) {
        // Compared without regard to case, because the registry and the library file may spell the
        // same folder differently.
        const std::string canonical = text::lower_ascii(normalized_path(path));
        if (canonical.empty() || !is_folder(platform, path) || !taken.insert(canonical).second)
            return false;
        roots.push_back({path, library});
        return true;
    };
    for (const std::string& candidate : candidates) {
        // A candidate already taken is skipped along with its library file, so that file is not
        // read twice.
        if (candidate.empty() || !take(candidate, false))
            continue;
        auto vdf = platform.files().read_file(
            join_windows_path(candidate, "steamapps\\libraryfolders.vdf"));
        if (!vdf)
            continue;
        // An install folder usually lists itself here as a library; it is in `taken` already and
        // so keeps its install kind.
        for (const std::string& library : steam_libraries(*vdf))
            take(library, true);
    }
    return roots;
}

// Adds the cache subfolders of each WeChat and QQ account found in the user's documents. Only
// named subfolders such as FileStorage\Cache are listed, not the account folder itself, which also
// holds the user's own data.
void add_im(platform::Platform& platform, std::vector<std::string>& out) {
    const auto profile = base_folder(platform, "USERPROFILE");
    if (!profile)
        return;
    std::string documents = join_windows_path(*profile, "Documents");
    // Falls back to the profile folder itself when it has no real Documents folder, for example
    // when that name is a link.
    if (!is_folder(platform, documents))
        documents = *profile;
    const std::string wechat = join_windows_path(documents, "WeChat Files");
    for (const std::string& name : subfolders(platform, wechat)) {
        // Skips shared folders such as "All Users", which do not belong to one account.
        if (name.starts_with("All"))
            continue;
        for (const char* cache :
             {"FileStorage\\Cache", "FileStorage\\Temp", "FileStorage\\Image\\Thumb"})
            out.push_back(join_windows_path(join_windows_path(wechat, name), cache));
    }
    const std::string tencent = join_windows_path(documents, "Tencent Files");
    for (const std::string& name : subfolders(platform, tencent)) {
        for (const char* cache : {"Image\\.thumb", "FileRecv\\.thumb", "AppTemp"})
            out.push_back(join_windows_path(join_windows_path(tencent, name), cache));
    }
}

// The category's raw list: discovered locations that come first, the fixed list, then those
// that come after it.
std::vector<std::string> raw_locations(platform::Platform& platform, const LocationRow& row) {
    std::vector<std::string> out;
    // Treats an Electron style application folder as Chromium user data and adds the caches of its
    // profile subfolders. The caches directly in the folder come from the row's fixed list.
    auto add_chromium_under = [&](const char* folder) {
        if (auto path = expand_location(platform, folder))
            add_chromium_profile_caches(platform, *path, out);
    };
    if (row.discovery == Discovery::discord)
        add_chromium_under("%APPDATA%\\discord");
    if (row.discovery == Discovery::teams)
        add_chromium_under("%APPDATA%\\Microsoft\\Teams");
    if (row.discovery == Discovery::browsers)
        add_browsers(platform, out);
    if (row.discovery == Discovery::webview2)
        add_webview2(platform, out);
    // The platform's temp folder is added besides %TEMP%. The two are often the same path, in
    // which case own_locations keeps one.
    if (std::string(row.key) == "temp_user")
        out.push_back(platform.environment().temp_folder());
    for (const char* fixed : row.fixed) {
        if (auto path = expand_location(platform, fixed))
            out.push_back(*path);
    }
    if (row.discovery == Discovery::steam_shaders || row.discovery == Discovery::steam_html) {
        // Both Steam categories use the same root search and differ only in the subfolders they
        // append, so the shader caches stay out of the steam_html figures.
        const bool shaders = row.discovery == Discovery::steam_shaders;
        const std::vector<const char*> shader = {"steamapps\\shadercache"};
        const std::vector<const char*> client = {
            "appcache\\httpcache", "appcache\\librarycache", "depotcache", "logs", "dumps",
            "config\\htmlcache"};
        for (const SteamRoot& root : steam_roots(platform)) {
            // The client's folders exist only where Steam is installed; a library, or an
            // install folder that is a drive root, has the user's own "logs" or "dumps" there.
            if (!shaders && (root.library || normalized_path(root.path).size() <= 3))
                continue;
            for (const char* relative : shaders ? shader : client)
                out.push_back(join_windows_path(root.path, relative));
        }
    }
    if (row.discovery == Discovery::im)
        add_im(platform, out);
    return out;
}

// ---- measuring and cleaning -------------------------------------------------------------------

// Locations that lie inside another location of the same list are walked with it, once.
std::vector<std::string> outermost(const std::vector<std::string>& locations) {
    std::vector<std::string> kept;
    for (const std::string& location : locations) {
        const bool inside_other =
            std::any_of(locations.begin(), locations.end(), [&](const auto& o) {
                // The strict length test means that two spellings of equal length do not rule each
                // other out; without it both could vanish from the list.
                return &o != &location && o.size() < location.size() && path_within(location, o);
            });
        if (!inside_other)
            kept.push_back(location);
    }
    return kept;
}

// Other categories' locations that a walk of this category leaves to them.
class LeftAlone {
public:
    // Keeps a reference and makes no copy, so the vector has to outlive this object. walk_category
    // passes a list owned by the located map, which lasts through the whole walk.
    explicit LeftAlone(const std::vector<std::string>& locations) : locations_(locations) {}

    // Asked for each entry before it is touched. With an empty list this and below() are false,
    // and the walk takes whole subtrees.
    bool is(const std::string& path) const {
        return std::any_of(locations_.begin(), locations_.end(),
                           [&](const std::string& l) { return same_place(l, path); });
    }
    // True when one of them lies below `path`: the walk has to go in and step around it.
    bool below(const std::string& path) const {
        return std::any_of(locations_.begin(), locations_.end(), [&](const std::string& l) {
            return path_within(l, path) && !same_place(l, path);
        });
    }

private:
    // Two paths that each lie within the other are the same place. This leaves the comparison
    // rules to path_within instead of comparing the raw text.
    static bool same_place(const std::string& a, const std::string& b) {
        return path_within(a, b) && path_within(b, a);
    }
    const std::vector<std::string>& locations_;
};

void add(Measure& total, const Measure& more) {
    total.bytes += more.bytes;
    total.files += more.files;
    total.left += more.left;
}

// Leaves `left` at its default; only the removing functions count files that stayed behind.
Measure figures_of(const platform::TreeFigures& tree) {
    return {tree.bytes, tree.files};
}

// A removal that failed because the entry was already gone counts neither way.
bool vanished(const platform::SysError& error) {
    // Either the entry itself or a folder on its way is gone. Temporary files often disappear
    // between listing and removal, and reporting those as left behind would mislead the user.
    return error.code == platform::win_error::file_not_found ||
           error.code == platform::win_error::path_not_found;
}

// Declared ahead because measure_around and measure_entry call each other while descending.
Measure measure_entry(platform::Platform& platform, const std::string& path, FileKind kind,
                      const LeftAlone& others);

// The entries of a folder that holds another category's location, that one stepped around.
Measure measure_around(platform::Platform& platform, const std::string& folder,
                       const LeftAlone& others) {
    Measure total;
    auto entries = platform.files().list_folder(folder);
    if (!entries)
        return total;
    for (const platform::FileEntry& entry : *entries) {
        const std::string path = join_windows_path(folder, entry.name);
        // The other category's folder is skipped whole. An entry that merely has such a folder
        // below it goes on to measure_entry, which comes back here one level deeper.
        if (!others.is(path))
            add(total, measure_entry(platform, path, entry.kind, others));
    }
    return total;
}

// Gives the bytes and file count of one entry. A subtree is measured in a single platform call
// unless it holds another category's location, in which case it is walked entry by entry.
Measure measure_entry(platform::Platform& platform, const std::string& path, FileKind kind,
                      const LeftAlone& others) {
    switch (kind) {
        case FileKind::file: {
            auto size = platform.files().file_size(path);
            // A file whose size cannot be read counts as nothing at all, not as one file of zero
            // bytes.
            return size ? Measure{*size, 1} : Measure{};
        }
        case FileKind::folder: {
            if (others.below(path))
                return measure_around(platform, path, others);
            auto found = platform.files().measure_tree(path);
            return found ? figures_of(*found) : Measure{};
        }
        default:  // missing, or a link whose target may be anything
            return {};
    }
}

// The starting kind is asked of the disk, as a location may be a folder, a single file, a link or
// missing.
Measure measure_location(platform::Platform& platform, const std::string& location,
                         const LeftAlone& others) {
    return measure_entry(platform, location, platform.files().kind(location), others);
}

// The size comes from the caller, since it can no longer be read after the removal. Success gives
// {size, 1}, a vanished file gives zeros, and other failures give {0, 0, 1}, one file left.
Measure remove_one_file(platform::Platform& platform, const std::string& path, std::uint64_t size) {
    const platform::Status removed = platform.files().remove_file(path);
    if (removed)
        return {size, 1};
    return vanished(removed.error()) ? Measure{} : Measure{0, 0, 1};
}

// A removed link counts as one file of zero bytes, because what it points to stays and no content
// is freed.
Measure remove_link(platform::Platform& platform, const std::string& path) {
    const platform::Status removed = platform.files().remove_link(path);
    if (removed)
        return {0, 1};
    return vanished(removed.error()) ? Measure{} : Measure{0, 0, 1};
}

// A whole folder: what went, and the files still in it afterwards, which its removal had to
// leave (in use or denied).
Measure remove_folder(platform::Platform& platform, const std::string& path) {
    // The removal may be partial: files that could be deleted are gone and counted, while others
    // hold the folder in place. The outcome is therefore judged by looking at the disk again
    // below.
    auto removed = platform.files().remove_tree(path);
    if (!removed && vanished(removed.error()))
        return {};
    Measure freed = removed ? figures_of(*removed) : Measure{};
    // Checked after success and failure alike. If 100 files were there and 3 are locked, the
    // folder still exists and `left` becomes 3; if it is gone, `left` stays at its default.
    if (platform.files().kind(path) == FileKind::folder) {
        auto stayed = platform.files().measure_tree(path);
        // A folder that can no longer be measured reports zero files left, as there is no figure
        // to give.
        freed.left = stayed ? stayed->files : 0;
    }
    return freed;
}

// Declared ahead because remove_entry cleans a subfolder with this function, which in turn calls
// remove_entry for the entries inside.
Measure clean_contents(platform::Platform& platform, const std::string& folder,
                       const LeftAlone& others);

// Removes an entry of a cleaned folder: a file, a link (as a link) or a whole subfolder; a
// subfolder that holds another category's location is cleaned around it instead.
Measure remove_entry(platform::Platform& platform, const std::string& path,
                     const platform::FileEntry& entry, const LeftAlone& others) {
    // Comes before the switch so that another category's location is spared whatever its kind,
    // file or folder.
    if (others.is(path))
        return {};
    switch (entry.kind) {
        case FileKind::file:
            return remove_one_file(platform, path, entry.size);
        case FileKind::link:
            return remove_link(platform, path);
        case FileKind::folder:
            // The recursive branch keeps the subfolder itself, as it still has to hold the other
            // category's location. The other branch takes the whole tree at once.
            return others.below(path) ? clean_contents(platform, path, others)
                                      : remove_folder(platform, path);
        default:
            return {};
    }
}

// Empties a folder and keeps the folder itself. One entry that cannot be removed does not stop the
// others; it only raises the `left` count of the sum. A folder that cannot be listed gives zeros.
Measure clean_contents(platform::Platform& platform, const std::string& folder,
                       const LeftAlone& others) {
    Measure freed;
    auto entries = platform.files().list_folder(folder);
    if (!entries)
        return freed;
    for (const platform::FileEntry& entry : *entries)
        add(freed, remove_entry(platform, join_windows_path(folder, entry.name), entry, others));
    return freed;
}

// Chooses between removing a file, emptying a folder and removing a folder whole, according to
// what is on the disk and the row's handling.
Measure clean_location(platform::Platform& platform, const std::string& location, Handling handling,
                       const LeftAlone& others) {
    const FileKind kind = platform.files().kind(location);
    if (kind == FileKind::file) {
        auto size = platform.files().file_size(location);
        // An unreadable size does not prevent the removal; the file then counts as one file with
        // zero bytes freed.
        return remove_one_file(platform, location, size ? *size : 0);
    }
    if (kind != FileKind::folder)
        return {};  // missing, or a link that is never followed
    // Even a whole_tree row is reduced to cleaning the contents when another category's location
    // lies inside, since removing the tree would take that location with it.
    if (handling != Handling::whole_tree || others.below(location))
        return clean_contents(platform, location, others);
    return remove_folder(platform, location);
}

// Matches "thumbcache_256.db" and "iconcache_16.db" in any letter case. The other files in
// Explorer's folder have to stay, which is why this category does not use the plain contents
// handling.
bool is_thumbnail_database(const std::string& name) {
    const std::string folded = text::lower_ascii(name);
    return folded.ends_with(".db") &&
           (folded.starts_with("thumbcache_") || folded.starts_with("iconcache_"));
}

// Thumbnail databases directly in each folder: measured, or removed when `remove`.
Measure thumbnails(platform::Platform& platform, const std::vector<std::string>& folders,
                   const LeftAlone& others, bool remove) {
    Measure total;
    for (const std::string& folder : folders) {
        auto entries = platform.files().list_folder(folder);
        if (!entries)
            continue;
        for (const platform::FileEntry& entry : *entries) {
            const std::string path = join_windows_path(folder, entry.name);
            // The kind test keeps links and subfolders out even if their names match, so nothing
            // below the folder's first level is touched.
            if (entry.kind != FileKind::file || !is_thumbnail_database(entry.name) ||
                others.is(path))
                continue;
            // Both cases use the size from the listing, so a scan and a cleaning that removes
            // every database report the same bytes.
            add(total,
                remove ? remove_one_file(platform, path, entry.size) : Measure{entry.size, 1});
        }
    }
    return total;
}

// The bin's items are counted as files. If the shell gives no information, the bin looks empty.
Measure recycle_bin_size(platform::Platform& platform) {
    auto info = platform.shell().recycle_bin();
    return info ? Measure{info->bytes, info->items} : Measure{};
}

// Joins the refused locations into one sentence, with a separator before each one but the first.
std::string refusal_text(const CategoryLocations& where) {
    std::string text = "位置受保护，已跳过：";
    for (std::size_t i = 0; i < where.refused.size(); ++i)
        text += (i ? "；" : "") + where.refused[i];
    return text;
}

}  // namespace

// ---- public -------------------------------------------------------------------------------------

const std::vector<CleanupCategoryRow>& CLEANUP_CATEGORIES() {
    // Each row gives key, display name, group, description and whether it is ticked at first. The
    // order here is the order of the list and of a scan. A key missing from location_table would
    // show up with zero size and clean nothing, without an error.
    static const std::vector<CleanupCategoryRow> rows = {
        {"temp_user", "用户临时文件", "系统", "当前用户的 Temp 目录缓存", true},
        {"temp_system", "系统临时文件", "系统", "Windows\\Temp 系统临时目录", true},
        {"recycle", "回收站", "系统", "清空回收站中的已删除文件", true},
        {"inet_cache", "Internet 临时文件", "系统", "Windows INetCache / 临时 Internet 文件", true},
        {"delivery_opt", "传递优化缓存", "系统",
         "Windows 传递优化（Delivery Optimization）下载缓存", true},
        {"windows_logs", "Windows 日志", "系统", "Windows 日志、CBS 日志与更新下载缓存", true},
        {"crash_dumps", "崩溃转储", "系统", "用户 CrashDumps、Minidump、LiveKernelReports", true},
        {"wer_reports", "错误报告", "系统", "Windows 错误报告（WER）本地存档", true},
        {"thumbnail", "缩略图缓存", "系统", "资源管理器缩略图数据库", true},
        {"font_cache", "字体缓存", "系统", "系统字体缓存（清理后会自动重建）", true},
        {"recent", "最近访问记录", "系统", "最近打开的文件快捷方式", true},
        {"print_spool", "打印队列残留", "系统", "打印机后台 PRINTERS 目录中的残留任务文件", true},
        {"jumplists", "跳转列表", "系统", "任务栏「最近」跳转列表缓存", false},
        {"feedback_diag", "诊断与反馈日志", "系统", "Diagnostics、Diagnosis、System32\\LogFiles",
         false},
        {"downloaded_program_files", "已下载的程序文件", "系统",
         "Windows\\Downloaded Program Files 遗留组件", false},
        {"upgrade_leftovers", "升级临时目录", "系统",
         "$WINDOWS.~BT / $WINDOWS.~WS 升级残留（体积大，需管理员）", false},
        {"windows_old", "Windows.old", "系统",
         "升级残留的旧系统目录（体积大，需管理员，清理不可恢复）", false},
        {"prefetch", "预读取文件", "系统",
         "Windows Prefetch 预读取（可加速启动，清理后首次启动略慢）", false},
        {"browser_cache", "浏览器缓存", "浏览器",
         "Chrome / Edge / Firefox / Brave / Opera 等缓存（含多配置）", true},
        {"webview2_cache", "WebView2 缓存", "浏览器",
         "各应用 EBWebView / WebView2 Cache（扫描较多目录）", false},
        {"shader_cache", "着色器缓存", "游戏",
         "NVIDIA / AMD / Intel / DirectX / Steam 着色器缓存（清理后游戏首次启动会重新编译）", true},
        {"gpu_vendor_cache", "显卡控制面板缓存", "游戏", "NVIDIA / AMD / Intel 控制面板与下载缓存",
         true},
        {"discord_cache", "Discord 缓存", "游戏", "Discord 桌面版 Cache / GPUCache", true},
        {"xbox_gamebar", "Xbox / 游戏栏缓存", "游戏", "Xbox 应用与游戏栏 LocalCache", false},
        {"game_launchers", "游戏平台缓存", "游戏",
         "Epic / Battle.net / EA / Ubisoft / Riot / GOG 等日志与缓存", false},
        {"steam_html", "Steam 缓存/日志", "游戏",
         "Steam httpcache、logs、dumps（不含游戏本体与着色器）", false},
        {"teams_cache", "Teams 缓存", "办公", "Microsoft Teams 缓存与临时数据", true},
        {"office_temp", "Office 缓存", "办公", "Office 文件缓存与未保存临时文件", true},
        {"meeting_apps", "会议/协作缓存", "办公", "Zoom / Slack / Telegram 缓存与日志", false},
        {"adobe_cache", "Adobe 缓存", "办公", "Acrobat / Premiere 等 Media Cache", false},
        {"java_cache", "Java 部署缓存", "办公", "Sun / Oracle Java Deployment cache", false},
        {"spotify_cache", "Spotify 缓存", "办公", "Spotify 本地流媒体缓存", false},
        {"dev_caches", "开发工具缓存", "办公",
         "pip / npm / NuGet / Yarn / pnpm / Cargo / Gradle 本地缓存", false},
        {"media_cn", "国内影音/WPS 缓存", "国内", "网易云、QQ 音乐、优酷、爱奇艺、B 站、WPS 等缓存",
         false},
        {"cloud_cn", "网盘/下载工具缓存", "国内", "百度网盘、迅雷、阿里云盘、123 云盘等缓存与日志",
         false},
        {"im_cache", "微信/QQ 缓存", "国内",
         "微信 FileStorage 缓存与 QQ 图片缩略缓存（不含聊天记录本体）", false},
    };
    return rows;
}

// Lists folders that no cleaned location may contain or equal. Places inside them remain allowed:
// LOCALAPPDATA\CrashDumps can be cleaned although LOCALAPPDATA is listed, but a location such as
// C:\Users is refused because the profile lies in it.
std::vector<std::string> protected_folders(platform::Platform& platform) {
    std::vector<std::string> folders;
    auto add_path = [&](const std::optional<std::string>& path) {
        if (!path)
            return;
        // Normalised here once, so callers can compare directly; an empty result is dropped, as it
        // names no folder to guard.
        const std::string normal = normalized_path(*path);
        if (!normal.empty())
            folders.push_back(normal);
    };
    for (const char* name : {"SystemRoot", "windir", "ProgramFiles", "ProgramFiles(x86)",
                             "ProgramW6432", "ProgramData", "LOCALAPPDATA", "APPDATA"}) {
        add_path(base_folder(platform, name));
    }
    // The variable and the platform's own answer may differ, so the folders of both profiles are
    // guarded. When they agree the entries appear twice, which changes no comparison.
    for (const std::string& profile : {base_folder(platform, "USERPROFILE").value_or(""),
                                       platform.environment().home_folder()}) {
        // With no profile, joining would produce bare names such as "Documents", which guard
        // nothing.
        if (normalized_path(profile).empty())
            continue;
        add_path(profile);
        for (const char* inside :
             {"Documents", "Desktop", "Downloads", "Pictures", "Music", "Videos"}) {
            add_path(join_windows_path(profile, inside));
        }
    }
    // Guards the folder that data_folder gives for this program, so a cleaning cannot take it away
    // along with a folder around it.
    if (auto data = data_folder(platform))
        add_path(*data);
    return folders;
}

namespace {

// A row's own locations, made unique; those it must never clean are refused.
CategoryLocations own_locations(platform::Platform& platform, const LocationRow& row,
                                const std::vector<std::string>& guarded) {
    CategoryLocations where;
    std::set<std::string> seen;
    for (const std::string& raw : raw_locations(platform, row)) {
        const std::string location = text::trimmed(raw);
        // The first spelling wins and later repeats are dropped regardless of case. This is how
        // the temp folder and %TEMP% become one location when they agree.
        if (location.empty() || !seen.insert(text::lower_ascii(location)).second)
            continue;
        // The length test below relies on the normal form: "D:\" has three characters, so TEMP set
        // to a drive root is refused, and an empty form is refused as well.
        const std::string normal = normalized_path(location);
        // A relative location would resolve against the working folder; a drive root, or a
        // folder that holds one the user or Windows cannot lose, is never cleaned.
        const bool unsafe = normal.empty() || normal.size() <= 3 ||
                            std::any_of(guarded.begin(), guarded.end(), [&](const std::string& g) {
                                // The direction matters: the question is whether the guarded
                                // folder lies in the location, not the reverse. TEMP set to the
                                // user's profile folder is refused this way, while a Temp folder
                                // inside the profile passes.
                                return path_within(g, normal);
                            });
        (unsafe ? where.refused : where.locations).push_back(location);
    }
    return where;
}

// A location as compared for nesting: normalised, case folded, ending in a backslash.
std::string nesting_form(const std::string& location) {
    std::string form = text::lower_ascii(normalized_path(location));
    // The closing backslash makes a prefix test respect folder names: "c:\windows\logs\" is no
    // prefix of "c:\windows\logsold\", though without the backslash it would be.
    return form.ends_with('\\') ? form : form + '\\';
}

// Every row's locations by key. A location that lies inside another row's location belongs to
// its own row alone: the outer row notes it among `others_inside` and steps around it.
std::map<std::string, CategoryLocations> locate_every_category(platform::Platform& platform) {
    // Fetched once and shared by all rows, so every category is judged against the same list.
    const std::vector<std::string> guarded = protected_folders(platform);
    std::map<std::string, CategoryLocations> located;
    // One accepted location with its owner. The form is worked out once for the comparisons, while
    // the location keeps its original spelling for `others_inside`.
    struct Owned {
        std::string form;
        std::string location;
        std::string key;
    };
    // Filled completely before the nesting pass below, because a row may contain locations of a
    // row that comes later in the table.
    std::vector<Owned> owned;
    for (const LocationRow& row : location_table()) {
        CategoryLocations where = own_locations(platform, row, guarded);
        for (const std::string& location : where.locations)
            owned.push_back({nesting_form(location), location, row.key});
        located.emplace(row.key, std::move(where));
    }
    for (auto& [key, where] : located) {
        for (const std::string& location : where.locations) {
            const std::string outer = nesting_form(location);
            for (const Owned& inner : owned) {
                // Nesting within one row is left to outermost, hence the key test. For example
                // "...\recent\" is a prefix of "...\recent\automaticdestinations\", so the recent
                // category notes the jump list folder and steps around it. Equal places have forms
                // of equal length and do not exclude each other.
                if (inner.key != key && inner.form.size() > outer.size() &&
                    inner.form.starts_with(outer))
                    where.others_inside.push_back(inner.location);
            }
        }
    }
    return located;
}

// Selects what walk_category does at each location, so that a scan and a cleaning pass through the
// same checks.
enum class Act { measure, clean };

// Why a location must be left alone as it stands on the disk now (empty when there is nothing
// worth saying), looked at one folder at a time from the drive's root: a link or junction
// anywhere on its way would lead the cleaning somewhere else, and the folder it really names
// may be one that must never be cleaned.
std::optional<std::string> left_alone(platform::Platform& platform, const std::string& location,
                                      const std::vector<std::string>& guarded) {
    // Three outcomes: nullopt means go ahead, an empty string means skip without a word, and any
    // other text is the reason to show the user. A path that cannot be examined is skipped, not
    // tried.
    auto walked = platform.files().walk_path(location);
    if (!walked)
        return "无法检查位置，已跳过：" + location + "（" + walked.error().text + "）";
    if (!walked->link.empty()) {
        // Where the link leads nothing of the location is there: nothing to leave.
        if (platform.files().resolved_kind(location) == FileKind::missing)
            return "";
        return "位置经过链接或交接点，已跳过：" + location + "（" + walked->link + " 是链接）";
    }
    // own_locations judged the path as it was written; the same two tests are repeated on the path
    // the walk really arrived at.
    const std::string real = normalized_path(walked->path);
    const bool guarded_inside = std::any_of(guarded.begin(), guarded.end(),
                                            [&](const auto& g) { return path_within(g, real); });
    if (real.size() <= 3 || guarded_inside)
        return "位置受保护，已跳过：" + location;
    return std::nullopt;
}

// Measures or cleans a category's locations; `refusal` receives why a category with a location
// that must never be cleaned was left alone.
Measure walk_category(platform::Platform& platform, const LocationRow& row,
                      const CategoryLocations& where, Act act, std::string& refusal) {
    // One refused location stops the whole category, including locations that would be acceptable,
    // and the reason names each refused one. Nothing is measured or removed in that case.
    if (!where.refused.empty()) {
        refusal = refusal_text(where);
        return {};
    }
    const LeftAlone others(where.others_inside);
    // Read again for this category instead of being carried over from the locating step, so the
    // check uses the folders as they are now.
    const std::vector<std::string> guarded = protected_folders(platform);
    Measure total;
    // Thumbnail folders are looked at one level deep, so a folder nested in another would not be
    // covered by it and must stay in the list. All other handlings descend, and there the nested
    // ones are dropped.
    const std::vector<std::string> walked =
        row.handling == Handling::thumbnails ? where.locations : outermost(where.locations);
    for (const std::string& location : walked) {
        // Looked at afresh right before it is acted on.
        if (auto left = left_alone(platform, location, guarded)) {
            // Several reasons are gathered in one text with a separator between them. Unlike a
            // refused location, a skipped one here does not stop the rest of the category.
            if (!left->empty())
                refusal += (refusal.empty() ? "" : "；") + *left;
            continue;
        }
        if (row.handling == Handling::thumbnails)
            add(total, thumbnails(platform, {location}, others, act == Act::clean));
        else if (act == Act::clean)
            add(total, clean_location(platform, location, row.handling, others));
        else
            add(total, measure_location(platform, location, others));
    }
    return total;
}

// Measures one category; `skipped` receives the reason when it must not be measured.
Measure measure_category(platform::Platform& platform, const std::string& key,
                         const std::map<std::string, CategoryLocations>& located,
                         std::string& skipped) {
    // A key without a row measures as zero and gives no reason.
    const LocationRow* row = location_row(key);
    if (!row)
        return {};
    // Handled before the path walk, because the bin has no locations in the table and is reached
    // through the shell.
    if (row->handling == Handling::recycle_bin)
        return recycle_bin_size(platform);
    // The map must come from locate_every_category, which makes an entry for each table row; at()
    // then cannot throw for a key that has a row.
    return walk_category(platform, *row, located.at(key), Act::measure, skipped);
}

// Empties the bin; what really went counts even when the call failed, and the failure gives
// `error`.
Measure empty_recycle_bin(platform::Platform& platform, std::string& error) {
    // The amount freed is the difference between two readings. With 10 items of 500 bytes before
    // and 3 items of 200 bytes after, the result is 300 bytes and 7 items, even if the call
    // reported a failure.
    const Measure before = recycle_bin_size(platform);
    const platform::Status emptied = platform.shell().empty_recycle_bin();
    const Measure after = recycle_bin_size(platform);
    if (!emptied)
        error = "回收站未能清空：" + emptied.error().text;
    // Taking the minimum guards the unsigned subtraction: if items are thrown into the bin
    // meanwhile and `after` exceeds `before`, the result is 0 and does not wrap to a huge number.
    return {before.bytes - std::min(before.bytes, after.bytes),
            before.files - std::min(before.files, after.files)};
}

// Cleans one category and files its messages in the shared result, prefixed with the key. A
// failure to empty the bin goes to `errors`; locations deliberately left alone go to `skipped`.
Measure clean_category(platform::Platform& platform, const std::string& key,
                       const std::map<std::string, CategoryLocations>& located,
                       CleanupResult& result) {
    const LocationRow* row = location_row(key);
    if (!row)
        return {};
    if (row->handling == Handling::recycle_bin) {
        std::string error;
        const Measure freed = empty_recycle_bin(platform, error);
        if (!error.empty())
            result.errors.push_back(key + ": " + error);
        return freed;
    }
    std::string refusal;
    const Measure freed = walk_category(platform, *row, located.at(key), Act::clean, refusal);
    if (!refusal.empty())
        result.skipped.push_back(key + ": " + refusal);
    return freed;
}

}  // namespace

// Locates all categories even though one is wanted, because `others_inside` depends on the
// locations of the other rows. The entry is copied out before the temporary map ends.
CategoryLocations category_locations(platform::Platform& platform, const std::string& key) {
    if (!location_row(key))
        return {};
    return locate_every_category(platform).at(key);
}

// Fills in the catalogue data without touching the disk; sizes and counts are set later by
// scan_all_categories.
std::vector<CleanupCategory> get_cleanup_categories() {
    std::vector<CleanupCategory> list;
    for (const CleanupCategoryRow& row : CLEANUP_CATEGORIES()) {
        CleanupCategory c;
        c.key = row.key;
        c.name = row.name;
        c.description = row.description;
        c.selected = row.selected;
        c.group = row.group;
        list.push_back(std::move(c));
    }
    return list;
}

// Measures a single category on a fresh look at the disk. The reason for a skipped category is
// dropped here, so a zero may mean empty, unknown or refused.
Measure scan_category(platform::Platform& platform, const std::string& key) {
    if (!location_row(key))
        return {};
    std::string skipped;
    return measure_category(platform, key, locate_every_category(platform), skipped);
}

// Measures every category in catalogue order and returns the list with sizes, counts and reasons
// filled in. The locations are worked out once for all of them, as that step probes disk and
// registry.
std::vector<CleanupCategory> scan_all_categories(platform::Platform& platform,
                                                 const ScanProgress& progress) {
    std::vector<CleanupCategory> list = get_cleanup_categories();
    const auto located = locate_every_category(platform);
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Called before the category is measured, with an index from 0 to size - 1, so there is no
        // final call when everything is done. An empty callback is allowed.
        if (progress)
            progress(i, list.size(), list[i].key);
        // The reason is written straight into the list entry through the reference parameter.
        const Measure m = measure_category(platform, list[i].key, located, list[i].skipped);
        list[i].size_bytes = m.bytes;
        list[i].file_count = m.files;
    }
    return list;
}

// Cleans the given keys in order. Each key adds one entry to category_results, an unknown key with
// 0 bytes. A key given twice is cleaned twice, and its second entry counts only what the first
// pass left or what appeared since.
CleanupResult clean_categories(platform::Platform& platform, const std::vector<std::string>& keys) {
    CleanupResult result;
    // Located once, before anything is removed, so the division between categories stays the same
    // for the whole run even as folders disappear. walk_category still checks each location again
    // right before acting.
    const auto located = locate_every_category(platform);
    for (const std::string& key : keys) {
        const Measure freed = clean_category(platform, key, located, result);
        result.category_results.emplace_back(key, freed.bytes);
        // Only categories with files that stayed are listed, so an empty list means no removal
        // reported leftovers.
        if (freed.left > 0)
            result.left_files.emplace_back(key, freed.left);
        result.freed_bytes += freed.bytes;
        result.cleaned_files += freed.files;
    }
    return result;
}

std::string left_files_text(std::uint64_t files) {
    return std::to_string(files) + " 个文件正在使用或无权限，已跳过";
}

std::string format_size(std::uint64_t n) {
    char buffer[64];
    const double value = static_cast<double>(n);
    if (n >= 1073741824ull)
        std::snprintf(buffer, sizeof buffer, "%.2f GB", value / 1073741824.0);
    else if (n >= 1048576ull)
        std::snprintf(buffer, sizeof buffer, "%.1f MB", value / 1048576.0);
    else if (n >= 1024ull)
        std::snprintf(buffer, sizeof buffer, "%.1f KB", value / 1024.0);
    else
        std::snprintf(buffer, sizeof buffer, "%llu B", static_cast<unsigned long long>(n));
    return buffer;
}

// Stays in megabytes whatever the size: 52428800 gives "50.0 MB". Zero and negative values give "0
// MB", while a single byte rounds down to "0.0 MB".
std::string format_size_mb(std::int64_t n) {
    if (n <= 0)
        return "0 MB";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f MB", static_cast<double>(n) / 1048576.0);
    return buffer;
}

}  // namespace pellucor::core
