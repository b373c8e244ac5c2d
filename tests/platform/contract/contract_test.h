// The fixture every platform contract test starts from: a fresh backend per test, helpers that
// turn a failed call into a test failure, and clean-up of the scratch key and folder.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

#include "contract_backend.h"

namespace pellucor::platform {

// Readable failure messages for the seam's values.
void PrintTo(const RegValue& value, std::ostream* os);
void PrintTo(const SysError& error, std::ostream* os);
void PrintTo(FileKind kind, std::ostream* os);

}  // namespace pellucor::platform

namespace pellucor::contract {

// The error number of a result, 0 when it succeeded.
template <class T>
int error_code(const platform::Result<T>& result) {
    return result ? 0 : result.error().code;
}

// ASCII letters in upper case; registry and environment names compare this way.
inline std::string upper_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// For EXPECT_TRUE / ASSERT_TRUE: a failed call shows its error number and text.
template <class T>
::testing::AssertionResult succeeded(const platform::Result<T>& result) {
    if (result)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "error " << result.error().code << ": " << result.error().text;
}

// The value of a result that the test needs in order to go on; a failure ends the test.
template <class T>
T must(platform::Result<T> result, const std::string& what) {
    if (!result) {
        throw std::runtime_error(what + " failed: " + std::to_string(result.error().code) + " " +
                                 result.error().text);
    }
    return std::move(result.value());
}

class ContractTest : public ::testing::Test {
protected:
    void SetUp() override { backend_ = make_contract_backend(); }
    void TearDown() override;

    platform::Platform& pc() { return *backend_.platform; }
    platform::Registry& registry() { return pc().registry(); }
    platform::Files& files() { return pc().files(); }

    // A key below the scratch key ("" is the scratch key itself).
    std::string key_path(const std::string& sub) const;
    std::unique_ptr<platform::RegKey> create_key(const std::string& sub = {});
    platform::Result<std::unique_ptr<platform::RegKey>> open_key(
        const std::string& sub, platform::RegAccess access = platform::RegAccess::read);

    // A Windows path below the scratch folder.
    std::string file_path(const std::string& name) const;
    void write(const std::string& name, const std::string& bytes);

    ContractBackend backend_;
};

}  // namespace pellucor::contract
