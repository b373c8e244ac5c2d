#include "contract_test.h"

#include <vector>

namespace pellucor::platform {

void PrintTo(const RegValue& value, std::ostream* os) {
    *os << reg_type_name(value.type) << " text=\"" << value.text << "\" number=" << value.number
        << " strings=[";
    for (const std::string& s : value.strings)
        *os << '"' << s << "\" ";
    *os << "] bytes=" << ::testing::PrintToString(value.bytes);
}

void PrintTo(const SysError& error, std::ostream* os) {
    *os << "error " << error.code << " (" << error.text << ")";
}

void PrintTo(FileKind kind, std::ostream* os) {
    static constexpr const char* kNames[] = {"missing", "file", "folder", "link", "unknown"};
    *os << kNames[static_cast<int>(kind)];
}

}  // namespace pellucor::platform

namespace pellucor::contract {

namespace {

using platform::RegAccess;

// Deletes the key at `path` below HKEY_CURRENT_USER with everything under it, through the
// seam's own calls (delete_subkey removes leaf keys only).
void delete_key_tree(platform::Registry& registry, const std::string& path) {
    if (auto key = registry.open_key(platform::Hive::current_user, path, RegAccess::all)) {
        std::vector<std::string> children;
        for (auto child = (*key)->enum_subkey(0); child;
             child = (*key)->enum_subkey(static_cast<std::uint32_t>(children.size()))) {
            children.push_back(*child);
        }
        for (const std::string& child : children)
            delete_key_tree(registry, path + "\\" + child);
    }
    const std::size_t slash = path.rfind('\\');
    const std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash);
    if (auto key = registry.open_key(platform::Hive::current_user, parent, RegAccess::all)) {
        (*key)->delete_subkey(path.substr(slash == std::string::npos ? 0 : slash + 1));
    }
}

void delete_folder_tree(platform::Files& files, const std::string& folder) {
    auto entries = files.list_folder(folder);
    if (entries) {
        for (const platform::FileEntry& entry : *entries) {
            const std::string path = folder + "\\" + entry.name;
            if (entry.kind == platform::FileKind::folder) {
                delete_folder_tree(files, path);
            } else {
                files.remove_file(path);
            }
        }
    }
    files.remove_empty_folder(folder);
}

}  // namespace

void ContractTest::TearDown() {
    if (!backend_.platform)
        return;
    delete_key_tree(registry(), backend_.scratch_key);
    delete_folder_tree(files(), backend_.scratch_folder);
}

std::string ContractTest::key_path(const std::string& sub) const {
    return sub.empty() ? backend_.scratch_key : backend_.scratch_key + "\\" + sub;
}

std::unique_ptr<platform::RegKey> ContractTest::create_key(const std::string& sub) {
    return must(registry().create_key(platform::Hive::current_user, key_path(sub), RegAccess::all),
                "create_key " + key_path(sub));
}

platform::Result<std::unique_ptr<platform::RegKey>> ContractTest::open_key(const std::string& sub,
                                                                           RegAccess access) {
    return registry().open_key(platform::Hive::current_user, key_path(sub), access);
}

std::string ContractTest::file_path(const std::string& name) const {
    return backend_.scratch_folder + "\\" + name;
}

void ContractTest::write(const std::string& name, const std::string& bytes) {
    // A name with folders in it gets them first, as a test's small tree needs.
    if (const auto slash = name.find_last_of('\\'); slash != std::string::npos)
        must(files().create_folders(file_path(name.substr(0, slash))), "create_folders " + name);
    must(files().write_file(file_path(name), bytes), "write_file " + name);
}

}  // namespace pellucor::contract
