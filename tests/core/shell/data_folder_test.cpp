/*
 * Checks on a simulated PC that the data folder's path is built from LOCALAPPDATA, that asking for
 * the path creates nothing, and that ensure_data_folder then makes the folder; the check for a
 * missing folder must therefore come before that call.
 */
#include "core/shell/data_folder.h"

#include <gtest/gtest.h>

#include "support/sandbox_fixture.h"

namespace pellucor::core {
namespace {

TEST(DataFolder, LiesInLocalAppDataAndIsCreatedOnRequest) {
    auto machine =
        testing::make_sandbox(R"({"env": {"LOCALAPPDATA": "C:\\Users\\xm\\AppData\\Local"}})");
    const auto folder = data_folder(*machine);
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, "C:\\Users\\xm\\AppData\\Local\\Pellucor");
    EXPECT_EQ(machine->files().kind(*folder), platform::FileKind::missing);
    ASSERT_TRUE(ensure_data_folder(*machine));
    EXPECT_EQ(machine->files().kind(*folder), platform::FileKind::folder);
    EXPECT_EQ(*data_path(*machine, "cleanup_history.json"),
              "C:\\Users\\xm\\AppData\\Local\\Pellucor\\cleanup_history.json");
}

}  // namespace
}  // namespace pellucor::core
