// The simulated disks: Windows paths map into the drive folder without regard to case and can
// never leave it, and a profile's "files" lay out sizes, texts and links.
#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "sandbox_test_support.h"

namespace pellucor::sandbox::testing {
namespace {

namespace fs = std::filesystem;
using platform::FileKind;
namespace win_error = platform::win_error;

// Builds simulated machines from JSON profiles, calls their file interface with Windows paths, and
// checks both the answers and what is left on the disks. native_path turns a Windows path into a
// host path, kind and resolved_kind classify it, and read_file shows the bytes; refusals are
// compared by error code. kProfile is the disk shared by the mapping and seeding tests, while the
// link, lock and tree tests bring their own profiles. In a profile a number is a file's size, a
// name ending in a backslash is a folder, and an object gives a text or a link target.
constexpr const char* kProfile = R"({"files": {
    "C:\\Windows\\System32\\drivers\\etc\\hosts": {"text": "127.0.0.1 localhost\r\n"},
    "C:\\Junk\\big.bin": 4096,
    "C:\\Junk\\note.txt": {"text": "hello"},
    "C:\\Junk\\cache\\": 0,
    "C:\\Junk\\shortcut": {"link_to": "C:\\Junk\\cache"}
}})";

// True when `inner` is `outer` or lies below it, judged on the paths' text.
bool lies_within(const fs::path& inner, const fs::path& outer) {
    // Both paths are normalised as text, so neither has to exist on the host. With outer /d, the
    // inner path /d/C/x gives C/x, /d itself gives a single dot, and /etc gives ../etc.
    const fs::path relative = inner.lexically_normal().lexically_relative(outer.lexically_normal());
    // An empty result means that no relative path exists, which counts as outside. It has to be
    // tested first, because begin() of an empty path must not be dereferenced.
    return !relative.empty() && *relative.begin() != "..";
}

TEST(WindowsPaths, map_without_regard_to_case) {
    const auto pc = machine(kProfile);
    auto& files = pc->files();
    const auto exact = files.native_path("C:\\Windows\\System32\\drivers\\etc\\hosts");
    const auto folded = files.native_path("c:\\WINDOWS\\system32\\DRIVERS\\Etc\\HOSTS");
    ASSERT_TRUE(succeeded(folded));
    // Equal host paths mean that both spellings reach one file, even on a host whose own file
    // system tells case apart.
    EXPECT_EQ(*folded, *exact);
    // Forward slashes work as separators too, here together with folded case.
    EXPECT_EQ(files.read_file("c:/windows/system32/drivers/etc/hosts").value(),
              "127.0.0.1 localhost\r\n");
    EXPECT_EQ(files.kind("C:\\WINDOWS\\System32"), FileKind::folder);
}

TEST(WindowsPaths, dot_dot_never_leaves_the_drive_folder) {
    const auto pc = machine(kProfile);
    // The paths climb from the root itself, climb after first going down, use forward slashes with
    // a lower-case drive letter, and aim from one drive at its neighbour's folder.
    for (const char* path : {"C:\\..\\..\\etc\\passwd", "C:\\Windows\\..\\..\\..\\..\\etc\\passwd",
                             "c:/../../../etc/passwd", "D:\\..\\C\\secret"}) {
        SCOPED_TRACE(path);
        const auto native = pc->files().native_path(path);
        ASSERT_TRUE(succeeded(native));
        EXPECT_TRUE(lies_within(*native, pc->drive_root())) << native->string();
    }
    // A climb at the root of a drive stays at the root, so both dot-dot parts vanish and
    // etc\passwd is left below the folder for C.
    EXPECT_EQ(*pc->files().native_path("C:\\..\\..\\etc\\passwd"),
              pc->drive_root() / "C" / "etc" / "passwd");
}

TEST(WindowsPaths, paths_not_on_a_drive_are_refused) {
    const auto pc = machine(kProfile);
    // Among these are a network share, a relative path, a path with a root but no drive letter,
    // and a stream name behind a file name.
    for (const char* path : {"\\\\server\\share\\file.txt", "relative\\file.txt", "",
                             "\\Windows\\hosts", "C:\\file.txt:stream"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(error_code(pc->files().native_path(path)), win_error::path_not_found);
        // kind returns no error code, so a path that cannot be mapped shows up as missing.
        EXPECT_EQ(pc->files().kind(path), FileKind::missing);
        EXPECT_EQ(error_code(pc->files().write_file(path, "x")), win_error::path_not_found);
    }
}

TEST(ProfileFiles, seed_sizes_texts_folders_and_links) {
    const auto pc = machine(kProfile);
    auto listed = pc->files().list_folder("C:\\Junk");
    ASSERT_TRUE(succeeded(listed));
    // The rows below are compared by index, so the listing is put in name order first and the test
    // does not depend on the order list_folder returns.
    std::sort(listed->begin(), listed->end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    // This has to stop the test on a mismatch, since the loop indexes the listing up to the number
    // of expected rows.
    ASSERT_EQ(listed->size(), 4u);
    // The size of note.txt is the length of its text, 5 for "hello". The folder and the link are
    // listed with size 0, and the link appears as itself, not as the folder it leads to.
    const std::vector<std::tuple<std::string, FileKind, std::uint64_t>> expected = {
        {"big.bin", FileKind::file, 4096},
        {"cache", FileKind::folder, 0},
        {"note.txt", FileKind::file, 5},
        {"shortcut", FileKind::link, 0},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [name, kind, size] = expected[i];
        EXPECT_EQ((*listed)[i].name, name);
        EXPECT_EQ((*listed)[i].kind, kind) << name;
        EXPECT_EQ((*listed)[i].size, size) << name;
    }
    EXPECT_EQ(pc->files().read_file("C:\\Junk\\note.txt").value(), "hello");
    // canonical follows links on the host's disk, so equal results show that the shortcut really
    // leads to the cache folder.
    EXPECT_EQ(fs::canonical(*pc->files().native_path("C:\\Junk\\shortcut")),
              fs::canonical(*pc->files().native_path("C:\\Junk\\cache")));
}

TEST(SandboxFiles, resolved_kind_follows_links_and_tells_missing_from_unknown) {
    // Drive E: is marked not ready although files are laid out on it. This lets the cases tell a
    // file that cannot be seen from one that is not there.
    const auto pc = machine(R"({"volumes": {"E:": "not_ready"}, "files": {
        "C:\\Apps\\tool.exe": 1,
        "C:\\Links\\tool.exe": {"link_to": "C:\\Apps\\tool.exe"},
        "C:\\Links\\apps": {"link_to": "C:\\Apps"},
        "C:\\Links\\gone": {"link_to": "C:\\Removed"},
        "C:\\Links\\card": {"link_to": "E:\\Photos"},
        "E:\\Photos\\a.jpg": 1}})");
    // kind does not follow a link in the last part of a path but does follow one further up, so
    // Links\apps is a link while Links\apps\tool.exe is a file. The card link can be seen on C:,
    // but its target is on the drive that is not ready, so only its resolved kind is unknown.
    const std::vector<std::tuple<const char*, FileKind, FileKind>> cases = {
        // path, kind, resolved kind
        {"C:\\Links\\tool.exe", FileKind::link, FileKind::file},
        {"C:\\Links\\apps", FileKind::link, FileKind::folder},
        {"C:\\Links\\apps\\tool.exe", FileKind::file, FileKind::file},
        {"C:\\Links\\gone", FileKind::link, FileKind::missing},
        {"C:\\Links\\card", FileKind::link, FileKind::unknown},
        {"C:\\Links\\nothing", FileKind::missing, FileKind::missing},
        {"E:\\Photos\\a.jpg", FileKind::unknown, FileKind::unknown},
        {"E:\\Photos\\none.jpg", FileKind::unknown, FileKind::unknown},
    };
    for (const auto& [path, kind, resolved] : cases) {
        EXPECT_EQ(pc->files().kind(path), kind) << path;
        EXPECT_EQ(pc->files().resolved_kind(path), resolved) << path;
    }
    // Every call on a drive that is not ready fails with the system's error for it.
    EXPECT_EQ(error_code(pc->files().read_file("E:\\Photos\\a.jpg")), win_error::not_ready);
    EXPECT_EQ(error_code(pc->files().list_folder("E:\\Photos")), win_error::not_ready);
    EXPECT_EQ(error_code(pc->files().remove_file("E:\\Photos\\a.jpg")), win_error::not_ready);
}

TEST(SandboxLinks, cleaning_calls_never_follow_a_link_out_of_their_folder) {
    const auto pc = machine(R"({"files": {
        "C:\\Keep\\precious.txt": {"text": "keep me"},
        "C:\\Keep\\inner\\more.txt": {"text": "me too"},
        "C:\\Cache\\junk.bin": 10,
        "C:\\Cache\\to-folder": {"link_to": "C:\\Keep"},
        "C:\\Cache\\sub\\to-file": {"link_to": "C:\\Keep\\precious.txt"},
        "C:\\CacheLink": {"link_to": "C:\\Keep"}}})");
    const auto found = pc->files().measure_tree("C:\\Cache");
    ASSERT_TRUE(succeeded(found));
    // Only junk.bin counts. Entering either link would add the texts under Keep to the 10 bytes.
    EXPECT_EQ(found->bytes, 10u);
    EXPECT_EQ(found->files, 1u);
    // A link is refused as the starting point as well, because working through it would reach
    // Keep.
    EXPECT_FALSE(succeeded(pc->files().remove_tree("C:\\CacheLink")));
    EXPECT_FALSE(succeeded(pc->files().measure_tree("C:\\CacheLink")));
    // remove_link takes away the link alone; the reads of Keep at the end confirm that its target
    // is still there.
    ASSERT_TRUE(succeeded(pc->files().remove_link("C:\\CacheLink")));
    const auto removed = pc->files().remove_tree("C:\\Cache");
    ASSERT_TRUE(succeeded(removed));
    // Removed links count as files but add no bytes, so the file count is 3 here where
    // measure_tree gave 1.
    EXPECT_EQ(removed->bytes, 10u);
    EXPECT_EQ(removed->files, 3u);  // the file and the two links
    EXPECT_EQ(pc->files().kind("C:\\Cache"), FileKind::missing);
    EXPECT_EQ(pc->files().read_file("C:\\Keep\\precious.txt").value(), "keep me");
    EXPECT_EQ(pc->files().read_file("C:\\Keep\\inner\\more.txt").value(), "me too");
}

TEST(SandboxFiles, measuring_a_tree_adds_up_the_files_at_every_depth) {
    const auto pc = machine(R"({"files": {
        "C:\\M\\a.bin": 1,
        "C:\\M\\d1\\b.bin": 20,
        "C:\\M\\d1\\d2\\d3\\c.bin": 300,
        "C:\\M\\d1\\d2\\e\\缓存.dat": 4000,
        "C:\\M\\d1\\up": {"link_to": "C:\\M"},
        "C:\\Other\\big.bin": 50000}})");
    const auto found = pc->files().measure_tree("C:\\M");
    ASSERT_TRUE(succeeded(found));
    // Each file fills its own decimal digit, 1 + 20 + 300 + 4000 = 4321, so a wrong sum shows
    // which file was skipped or counted twice. Following the link back up to M would count files
    // again, and big.bin lies outside the tree.
    EXPECT_EQ(found->bytes, 4321u);
    EXPECT_EQ(found->files, 4u);
    // A tree must start at a folder: a plain file gets a different error from a path that does not
    // exist.
    EXPECT_EQ(error_code(pc->files().measure_tree("C:\\M\\a.bin")), win_error::invalid_parameter);
    EXPECT_EQ(error_code(pc->files().measure_tree("C:\\Missing")), win_error::path_not_found);
}

TEST(SandboxLinks, a_locked_file_refuses_removal_with_error_32) {
    // The lock is written in another case than the file, so it only takes effect if locked names
    // are matched without regard to case.
    const auto pc = machine(R"({"files": {"C:\\T\\held.log": 5, "C:\\T\\free.log": 7},
        "locked_files": ["C:\\t\\HELD.log"]})");
    EXPECT_EQ(pc->files().remove_file("C:\\T\\held.log").error().code,
              platform::win_error::sharing_violation);
    // One held file does not fail the whole call. The rest is removed and the result counts only
    // that, 7 of the 12 bytes.
    const auto removed = pc->files().remove_tree("C:\\T");
    ASSERT_TRUE(succeeded(removed));
    EXPECT_EQ(removed->bytes, 7u);
    EXPECT_EQ(pc->files().kind("C:\\T\\held.log"), FileKind::file);
}

// A write goes to a new file of its own: a link planted at the name the temporary file once had,
// or standing at the file itself, leaves what it points at as it was.
TEST(SandboxLinks, a_write_never_follows_a_link_at_its_temporary_name_or_its_target) {
    const auto pc = machine(R"({"files": {
        "C:\\Keep\\precious.txt": {"text": "precious"},
        "C:\\Data\\history.json.tmp": {"link_to": "C:\\Keep\\precious.txt"},
        "C:\\Data\\linked.json": {"link_to": "C:\\Keep\\precious.txt"}}})");
    for (const char* written : {"C:\\Data\\history.json", "C:\\Data\\linked.json"}) {
        SCOPED_TRACE(written);
        ASSERT_TRUE(succeeded(pc->files().write_file(written, "new")));
        EXPECT_EQ(pc->files().read_file("C:\\Keep\\precious.txt").value(), "precious");
        // Reading back "new" would also work through a link, so the kind is checked to show that a
        // plain file now stands at the name.
        ASSERT_EQ(pc->files().kind(written), FileKind::file);
        EXPECT_EQ(pc->files().read_file(written).value(), "new");
    }
}

}  // namespace
}  // namespace pellucor::sandbox::testing
