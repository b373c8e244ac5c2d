// The registry both backends must model: kinds round-trip, enumeration, case rules and the
// Windows error numbers the engine relies on.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "contract_test.h"

namespace pellucor::contract {
namespace {

using platform::Hive;
using platform::RegAccess;
using platform::RegType;
using platform::RegValue;

// The arguments follow the order of the value's members. Those a kind does not use stay empty or
// 0, so that a value read back can equal the one written.
RegValue make(RegType type, std::string text = {}, std::uint64_t number = 0,
              std::vector<std::string> strings = {}, std::string bytes = {}) {
    return {type, std::move(text), number, std::move(strings), std::move(bytes)};
}

// The label becomes part of the test's name, so it must be unique in the table and use only
// letters, digits and underscores.
struct KindCase {
    const char* label;
    RegValue value;
};

// The table leans on edge cases: empty data of several kinds, text outside ASCII, a number with
// all 32 bits set, and a 64-bit number whose bytes all differ, so that a lost half or a swapped
// order shows. The binary entry gives its length because it starts with a NUL.
const KindCase kKindCases[] = {
    {"sz", RegValue::sz("hello")},
    {"sz_chinese", RegValue::sz("高性能 电源")},
    {"sz_empty", RegValue::sz("")},
    {"dword_zero", RegValue::dword(0)},
    {"dword_all_bits", RegValue::dword(0xFFFFFFFFu)},
    {"qword_large", make(RegType::qword, {}, 0x123456789ABCDEF0ull)},
    {"multi_sz", make(RegType::multi_sz, {}, 0, {"first", "with blank", "第三"})},
    {"multi_sz_empty", make(RegType::multi_sz)},
    {"expand_sz_unexpanded", make(RegType::expand_sz, "%SystemRoot%\\System32")},
    {"binary_with_nul", make(RegType::binary, {}, 0, {}, std::string("\x00\x01\xff\x7f", 4))},
    {"binary_empty", make(RegType::binary)},
};

// Joining the fixture with a parameter gives each row its own backend through SetUp, so no row
// sees a value another one wrote.
class RegistryKinds : public ContractTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(RegistryKinds, value_reads_back_as_written) {
    auto key = create_key();
    ASSERT_TRUE(succeeded(key->set_value("Value", GetParam().value)));
    // The whole value is compared, its type included, so the right data under the wrong kind
    // fails.
    EXPECT_EQ(must(key->query_value("Value"), "query_value"), GetParam().value);
}

// The label replaces the default index in the name, as in
// Contract/RegistryKinds.value_reads_back_as_written/dword_zero, so a failure names its row.
INSTANTIATE_TEST_SUITE_P(Contract, RegistryKinds, ::testing::ValuesIn(kKindCases),
                         [](const auto& test) { return std::string(test.param.label); });

using RegistryContract = ContractTest;

TEST_F(RegistryContract, create_key_makes_every_missing_parent) {
    // The returned handle is dropped at once; the keys must outlast it.
    create_key("a\\b\\c");
    auto middle = must(open_key("a\\b"), "open a\\b");
    // Enumeration gives the name relative to its parent, "c" and not the path.
    EXPECT_EQ(must(middle->enum_subkey(0), "enum_subkey"), "c");
    EXPECT_TRUE(succeeded(open_key("a\\b\\c")));
}

TEST_F(RegistryContract, set_value_replaces_a_value_of_another_kind) {
    // Neighbouring entries differ in kind and mostly in size, so a type or tail left over from the
    // previous write would break the comparison. 1 << 40 does not fit in 32 bits.
    const std::vector<RegValue> sequence = {
        RegValue::sz("text"),
        RegValue::dword(7),
        make(RegType::multi_sz, {}, 0, {"x", "y"}),
        make(RegType::binary, {}, 0, {}, "raw"),
        make(RegType::qword, {}, 1ull << 40),
        RegValue::sz("text again"),
    };
    auto key = create_key();
    for (const RegValue& value : sequence) {
        ASSERT_TRUE(succeeded(key->set_value("Changing", value)));
        EXPECT_EQ(must(key->query_value("Changing"), "query_value"), value);
    }
}

TEST_F(RegistryContract, empty_name_is_the_default_value) {
    auto key = create_key();
    ASSERT_TRUE(succeeded(key->set_value("", RegValue::sz("default text"))));
    EXPECT_EQ(must(key->query_value(""), "query default"), RegValue::sz("default text"));
    // The default value takes part in the enumeration under an empty name. It is the only value
    // written, so it sits at index 0.
    const platform::NamedRegValue only = must(key->enum_value(0), "enum_value");
    EXPECT_EQ(only.name, "");
    EXPECT_EQ(only.value, RegValue::sz("default text"));
}

TEST_F(RegistryContract, values_enumerate_by_index_until_259) {
    const std::map<std::string, RegValue> written = {
        {"Alpha", RegValue::dword(1)},
        {"Beta", RegValue::sz("two")},
        {"Gamma", make(RegType::qword, {}, 3)},
    };
    auto key = create_key();
    for (const auto& [name, value] : written)
        ASSERT_TRUE(succeeded(key->set_value(name, value)));

    // Collecting into a map makes the comparison independent of the order in which the values are
    // listed.
    std::map<std::string, RegValue> seen;
    std::uint32_t index = 0;
    // The loop ends at the first failure of any sort. After three values index is 3, and the same
    // index is asked again below to prove that the failure was the regular end.
    for (auto entry = key->enum_value(index); entry; entry = key->enum_value(++index)) {
        seen[entry->name] = entry->value;
    }
    EXPECT_EQ(error_code(key->enum_value(index)), platform::win_error::no_more_items);
    EXPECT_EQ(seen, written);
}

TEST_F(RegistryContract, subkeys_enumerate_by_index_until_259) {
    // The names stand in sorted order because the list seen is sorted before the two are compared.
    const std::vector<std::string> names = {"One", "Three", "Two"};
    for (const std::string& name : names)
        create_key(name);
    auto key = must(open_key(""), "open scratch key");

    std::vector<std::string> seen;
    std::uint32_t index = 0;
    for (auto name = key->enum_subkey(index); name; name = key->enum_subkey(++index)) {
        seen.push_back(*name);
    }
    EXPECT_EQ(error_code(key->enum_subkey(index)), platform::win_error::no_more_items);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, names);
}

TEST_F(RegistryContract, missing_value_and_missing_key_are_error_2) {
    auto key = create_key();
    // The key itself exists here, so the error belongs to the value. A missing key gives the same
    // number, so the number alone does not tell a caller which of the two is absent.
    const auto value = key->query_value("NoSuchValue");
    ASSERT_EQ(error_code(value), platform::win_error::file_not_found);
    EXPECT_FALSE(value.error().text.empty());
    EXPECT_EQ(error_code(open_key("NoSuchKey")), platform::win_error::file_not_found);
    EXPECT_EQ(error_code(key->delete_value("NoSuchValue")), platform::win_error::file_not_found);
}

// A user's hive file that is not there cannot be loaded, nothing is left under HKEY_USERS, and
// there is nothing to unload.
TEST_F(RegistryContract, a_hive_file_that_is_not_there_does_not_load_with_2) {
    // The same mount name goes through all three calls in turn: a load that fails must not leave a
    // key of that name behind, and the unload then finds nothing.
    const std::string mount = "Pellucor_ContractTest";
    EXPECT_EQ(error_code(registry().load_hive(mount, file_path("NTUSER.DAT"))),
              platform::win_error::file_not_found);
    EXPECT_EQ(error_code(registry().open_key(Hive::users, mount, RegAccess::read)),
              platform::win_error::file_not_found);
    EXPECT_EQ(error_code(registry().unload_hive(mount)), platform::win_error::file_not_found);
}

// The counterpart of upper_ascii, used for the second spelling of a path. Bytes outside A to Z
// pass unchanged, so UTF-8 text stays whole.
std::string lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

TEST_F(RegistryContract, key_and_value_names_ignore_case_and_keep_it) {
    ASSERT_TRUE(succeeded(create_key("MixedCase")->set_value("ValueName", RegValue::dword(42))));
    // The folding covers the full path, with the scratch key's own part, so the parents must
    // ignore case as well as the last name.
    for (const std::string& path :
         {upper_ascii(key_path("MixedCase")), lower_ascii(key_path("MixedCase"))}) {
        auto key = must(registry().open_key(Hive::current_user, path, RegAccess::read), path);
        EXPECT_EQ(must(key->query_value("VALUENAME"), "query VALUENAME"), RegValue::dword(42));
        // Lookups ignore case, but the enumeration must return the spelling used at creation, not
        // the one used to open or query.
        EXPECT_EQ(must(key->enum_value(0), "enum_value").name, "ValueName");
    }
    EXPECT_EQ(must(must(open_key(""), "open")->enum_subkey(0), "enum_subkey"), "MixedCase");
}

TEST_F(RegistryContract, delete_value_removes_only_that_value) {
    auto key = create_key();
    ASSERT_TRUE(succeeded(key->set_value("Gone", RegValue::dword(1))));
    ASSERT_TRUE(succeeded(key->set_value("Kept", RegValue::dword(2))));
    ASSERT_TRUE(succeeded(key->delete_value("Gone")));
    // The deleted value must be gone and its neighbour unchanged; a backend that cleared the whole
    // key would pass this line and fail the next.
    EXPECT_EQ(error_code(key->query_value("Gone")), platform::win_error::file_not_found);
    EXPECT_EQ(must(key->query_value("Kept"), "query Kept"), RegValue::dword(2));
}

TEST_F(RegistryContract, delete_subkey_removes_a_key_without_subkeys) {
    // The key holds a value on purpose: values do not block the deletion, only subkeys do.
    ASSERT_TRUE(succeeded(create_key("Leaf")->set_value("Data", RegValue::sz("x"))));
    // create_key on the existing scratch key serves as a way to open it for changes, since
    // open_key asks for read access by default.
    ASSERT_TRUE(succeeded(create_key()->delete_subkey("Leaf")));
    EXPECT_EQ(error_code(open_key("Leaf")), platform::win_error::file_not_found);
}

TEST_F(RegistryContract, delete_subkey_refuses_a_key_with_subkeys_with_5) {
    // One call makes both keys. Deleting the parent must fail as a whole, so the child is opened
    // afterwards to show that nothing below was removed.
    create_key("Parent\\Child");
    EXPECT_EQ(error_code(create_key()->delete_subkey("Parent")),
              platform::win_error::access_denied);
    EXPECT_TRUE(succeeded(open_key("Parent\\Child")));
}

}  // namespace
}  // namespace pellucor::contract
