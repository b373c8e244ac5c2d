// Helpers shared by the tests of the sandbox's own behaviour: small machines built from JSON
// literals, temporary state folders, and console output read back the way the engine reads it.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sandbox/sandbox_platform.h"

namespace pellucor::platform {

// Readable failure messages for the seam's values (defined with the contract test helpers).
void PrintTo(const RegValue& value, std::ostream* os);
void PrintTo(const SysError& error, std::ostream* os);
void PrintTo(FileKind kind, std::ostream* os);

}  // namespace pellucor::platform

namespace pellucor::sandbox::testing {

using json = nlohmann::ordered_json;

// The error number of a result, 0 when it succeeded.
template <class T>
int error_code(const platform::Result<T>& result) {
    return result ? 0 : result.error().code;
}

// For EXPECT_TRUE / ASSERT_TRUE: a failed call shows its error number and text.
template <class T>
::testing::AssertionResult succeeded(const platform::Result<T>& result) {
    if (result)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "error " << result.error().code << ": " << result.error().text;
}

// An in-memory machine from a JSON literal.
inline std::unique_ptr<SandboxPlatform> machine(const std::string& profile,
                                                bool standard_user = false) {
    return SandboxPlatform::from_profile(json::parse(profile), SandboxOptions{standard_user});
}

// A folder of its own for one test, removed afterwards.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Writes `text` to a file in the folder and returns its path.
    std::filesystem::path write(const std::string& name, const std::string& text) const;

private:
    std::filesystem::path path_;
};

std::string read_bytes(const std::filesystem::path& file);

// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(const std::string& bytes);

// What a console program printed, decoded from the machine's ANSI code page.
struct Printed {
    int exit_code = 0;
    std::string out;
    std::string err;
};

// Runs argv and decodes both streams; a start failure fails the test.
Printed run_decoded(platform::Platform& pc, const std::vector<std::string>& argv);

// The value of a registry entry, or the error number when it cannot be read.
platform::Result<platform::RegValue> query(platform::Platform& pc, platform::Hive hive,
                                           const std::string& key, const std::string& name);

}  // namespace pellucor::sandbox::testing
