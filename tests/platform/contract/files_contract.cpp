// The file system as the cleanup engine and the scans use it: kinds, contents, sizes, listings
// and the two removals with their Windows error numbers.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "contract_test.h"

namespace pellucor::contract {
namespace {

using platform::FileKind;

using FilesContract = ContractTest;

TEST_F(FilesContract, kind_tells_missing_file_and_folder_apart) {
    write("present.txt", "x");
    ASSERT_TRUE(succeeded(files().create_folders(file_path("folder"))));
    // The second path lacks its parent folder as well. Windows has a separate error number for
    // that, and it must still come out as missing, not as another kind.
    const std::vector<std::pair<std::string, FileKind>> cases = {
        {file_path("absent.txt"), FileKind::missing},
        {file_path("absent\\below.txt"), FileKind::missing},
        {file_path("present.txt"), FileKind::file},
        {file_path("folder"), FileKind::folder},
        {backend_.scratch_folder, FileKind::folder},
    };
    for (const auto& [path, kind] : cases) {
        EXPECT_EQ(files().kind(path), kind) << path;
        EXPECT_EQ(files().resolved_kind(path), kind) << path;  // no link on the way
    }
}

TEST_F(FilesContract, written_bytes_read_back_with_their_size) {
    // Each entry overwrites the same file, so the order counts: the empty write comes after 70000
    // bytes and must leave size 0. The 5-byte entry has an explicit length because it starts with
    // a NUL, where a plain literal would end. 70000 is above 65536, so a size kept in 16 bits
    // would show.
    const std::vector<std::string> contents = {
        "hello", std::string("\x00\r\n\xff\xfe", 5), std::string(70000, 'z'),
        "",  // a shorter write replaces, it does not keep the old tail
    };
    for (const std::string& bytes : contents) {
        write("data.bin", bytes);
        EXPECT_EQ(must(files().read_file(file_path("data.bin")), "read_file"), bytes);
        EXPECT_EQ(must(files().file_size(file_path("data.bin")), "file_size"), bytes.size());
    }
}

// A reader that opened the file before the write goes on reading what it opened: the write
// never changes the old file in place, so a failure or a crash cannot leave it cut short.
TEST_F(FilesContract, a_write_swaps_the_file_whole_and_leaves_nothing_beside_it) {
    const std::string old_bytes = "127.0.0.1 localhost\r\n";
    write("hosts", old_bytes);
    const auto native = must(files().native_path(file_path("hosts")), "native_path");
    // The file is opened before the write and read to its end only after it. A write in place
    // would therefore show up as 'n' bytes in the 21 old ones.
    std::ifstream held(native, std::ios::binary);
    ASSERT_TRUE(held.is_open());
    // The result is kept, not asserted, because both outcomes are allowed. What is fixed is the
    // content that goes with each: new bytes after success, old bytes after a refusal.
    const auto replaced = files().write_file(file_path("hosts"), std::string(5000, 'n'));
    const std::string seen((std::istreambuf_iterator<char>(held)), {});
    // The reader lets go here, so its open handle cannot influence the read-back and the listing
    // that follow.
    held.close();
    if (replaced) {
        EXPECT_EQ(seen, old_bytes);
        EXPECT_EQ(must(files().read_file(file_path("hosts")), "read_file"), std::string(5000, 'n'));
    } else {
        // Refused while another program holds the file: the old content stays whole.
        EXPECT_EQ(must(files().read_file(file_path("hosts")), "read_file"), old_bytes);
    }
    // The test wrote a single file, so a second entry would be something the write left behind,
    // such as a temporary file. The names are collected only for the failure message.
    const auto entries = must(files().list_folder(backend_.scratch_folder), "list_folder");
    std::string names;
    for (const auto& entry : entries)
        names += entry.name + " ";
    // This has to stop the test on a mismatch, since the next line reads entries[0].
    ASSERT_EQ(entries.size(), 1u) << names << (replaced ? 0 : replaced.error().code);
    EXPECT_EQ(entries[0].name, "hosts");
}

TEST_F(FilesContract, missing_file_is_error_2) {
    // error_code gives 0 for success, so a call that unexpectedly succeeds fails this comparison
    // too.
    EXPECT_EQ(error_code(files().read_file(file_path("absent.txt"))),
              platform::win_error::file_not_found);
    EXPECT_EQ(error_code(files().remove_file(file_path("absent.txt"))),
              platform::win_error::file_not_found);
}

TEST_F(FilesContract, list_folder_reports_names_kinds_and_sizes) {
    write("a.txt", "abc");
    write("b.log", std::string(1500, 'b'));
    // Two levels are created but only "sub" may be listed: the listing does not descend, so there
    // are three entries and not four.
    ASSERT_TRUE(succeeded(files().create_folders(file_path("sub\\deeper"))));
    auto entries = must(files().list_folder(backend_.scratch_folder), "list_folder");
    // The order of a listing is not part of the contract. Sorting by name gives a.txt, b.log, sub,
    // which the indexes below depend on.
    std::sort(entries.begin(), entries.end(),
              [](const auto& x, const auto& y) { return x.name < y.name; });
    ASSERT_EQ(entries.size(), 3u);
    const std::vector<std::pair<std::string, FileKind>> expected = {
        {"a.txt", FileKind::file}, {"b.log", FileKind::file}, {"sub", FileKind::folder}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i].first);
        EXPECT_EQ(entries[i].kind, expected[i].second);
    }
    EXPECT_EQ(entries[0].size, 3u);
    EXPECT_EQ(entries[1].size, 1500u);
    // An empty folder is a success with no entries. must would throw on an error, and entries for
    // "." or ".." would make the list non-empty.
    EXPECT_TRUE(must(files().list_folder(file_path("sub\\deeper")), "list empty").empty());
}

TEST_F(FilesContract, create_folders_makes_parents_and_may_run_again) {
    // The second run finds the whole path in place and must still report success, so callers need
    // not check for the folder first.
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(succeeded(files().create_folders(file_path("x\\y\\z"))));
    }
    EXPECT_EQ(files().kind(file_path("x\\y\\z")), FileKind::folder);
}

TEST_F(FilesContract, remove_file_deletes_it) {
    write("doomed.tmp", "x");
    ASSERT_TRUE(succeeded(files().remove_file(file_path("doomed.tmp"))));
    EXPECT_EQ(files().kind(file_path("doomed.tmp")), FileKind::missing);
}

TEST_F(FilesContract, remove_empty_folder_refuses_a_folder_with_entries_with_145) {
    // The same call is made twice on the folder, first with an entry inside and then without. Only
    // the entry makes the difference between error 145 and success.
    ASSERT_TRUE(succeeded(files().create_folders(file_path("box"))));
    write("box\\item.txt", "x");
    EXPECT_EQ(error_code(files().remove_empty_folder(file_path("box"))),
              platform::win_error::dir_not_empty);
    // A refusal must leave the contents alone; the error number by itself would not show a file
    // deleted on the way.
    EXPECT_EQ(files().kind(file_path("box\\item.txt")), FileKind::file);

    ASSERT_TRUE(succeeded(files().remove_file(file_path("box\\item.txt"))));
    ASSERT_TRUE(succeeded(files().remove_empty_folder(file_path("box"))));
    EXPECT_EQ(files().kind(file_path("box")), FileKind::missing);
}

TEST_F(FilesContract, native_path_names_the_same_file) {
    write("mapped.txt", "four");
    // The native path is handed to the standard library, outside the files() interface, so it must
    // be usable as it stands. The size of 4 is that of "four".
    const auto native = must(files().native_path(file_path("mapped.txt")), "native_path");
    // With an error_code, file_size does not throw. It returns the largest value instead, so the
    // comparison fails and the message gives the reason.
    std::error_code error;
    EXPECT_EQ(std::filesystem::file_size(native, error), 4u) << native << ": " << error.message();
}

TEST_F(FilesContract, measure_tree_counts_every_file_below_a_folder) {
    write("m\\a.bin", "abc");
    write("m\\deep\\er\\b.bin", std::string(1000, 'b'));
    // The empty folder must add nothing: the totals stay 3 + 1000 = 1003 bytes in 2 files, and
    // folders are not counted as files.
    ASSERT_TRUE(succeeded(files().create_folders(file_path("m\\empty"))));
    const auto found = must(files().measure_tree(file_path("m")), "measure_tree");
    EXPECT_EQ(found.bytes, 1003u);
    EXPECT_EQ(found.files, 2u);
    // A file as the starting point is refused; it is not measured as a tree of one file.
    EXPECT_EQ(error_code(files().measure_tree(file_path("m\\a.bin"))),
              platform::win_error::invalid_parameter);
}

TEST_F(FilesContract, remove_tree_takes_the_folder_and_reports_what_went) {
    write("t\\a.bin", "abc");
    write("t\\sub\\b.bin", "de");
    // The totals describe what was removed, at all depths: 3 bytes from a.bin and 2 from sub\b.bin
    // make 5 bytes in 2 files.
    const auto removed = must(files().remove_tree(file_path("t")), "remove_tree");
    EXPECT_EQ(removed.bytes, 5u);
    EXPECT_EQ(removed.files, 2u);
    EXPECT_EQ(files().kind(file_path("t")), FileKind::missing);
    // A plain file must be refused and must still be there afterwards, so a wrong path cannot cost
    // a file.
    write("plain.txt", "x");
    EXPECT_EQ(error_code(files().remove_tree(file_path("plain.txt"))),
              platform::win_error::invalid_parameter);
    EXPECT_EQ(files().kind(file_path("plain.txt")), FileKind::file);
}

TEST_F(FilesContract, remove_link_refuses_what_is_not_a_link) {
    write("real.txt", "x");
    ASSERT_TRUE(succeeded(files().create_folders(file_path("realdir"))));
    // A file and a folder are both tried, since a link can stand for either. The kind is checked
    // after the refusal because an error alone does not prove that nothing was deleted.
    for (const char* name : {"real.txt", "realdir"}) {
        EXPECT_EQ(error_code(files().remove_link(file_path(name))),
                  platform::win_error::invalid_parameter)
            << name;
        EXPECT_NE(files().kind(file_path(name)), FileKind::missing) << name;
    }
}

}  // namespace
}  // namespace pellucor::contract
