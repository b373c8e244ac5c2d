/*
 * Gives the sandbox tests temporary folders, raw file access and decoded console output. A
 * command's bytes go through the machine's own decode_ansi, so expectations can be written as
 * UTF-8, while is_valid_utf8 is for tests that look at the bytes before decoding.
 */
#include "sandbox_test_support.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pellucor::sandbox::testing {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "pellucor-sandbox-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so `pattern` holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp " + pattern);
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // A test may have taken rights away, which would stop the removal. Errors go to `ignored`
    // because a destructor must not throw.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

fs::path TempFolder::write(const std::string& name, const std::string& text) const {
    const fs::path file = path_ / name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool is_valid_utf8(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // The lead byte's top bits give the length: 0xE6 >> 4 is 0xE, so three bytes. A stray
        // continuation byte gives 0.
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 0x2)
                return false;
        }
        i += length;
    }
    return true;
}

Printed run_decoded(platform::Platform& pc, const std::vector<std::string>& argv) {
    const auto ran = pc.commands().run(argv);
    EXPECT_TRUE(succeeded(ran));
    // EXPECT_TRUE does not stop the function; -1 stands for a program that did not start.
    if (!ran)
        return {-1, {}, {}};
    return {ran->exit_code, pc.environment().decode_ansi(ran->out),
            pc.environment().decode_ansi(ran->err)};
}

platform::Result<platform::RegValue> query(platform::Platform& pc, platform::Hive hive,
                                           const std::string& key, const std::string& name) {
    auto opened = pc.registry().open_key(hive, key, platform::RegAccess::read);
    if (!opened)
        return opened.error();
    return (*opened)->query_value(name);
}

}  // namespace pellucor::sandbox::testing
