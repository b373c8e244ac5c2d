/*
 * Pins the product, version, data folder and publisher texts exactly, so a new version number has
 * to be changed in both version tests.
 */
#include "core/shell/version.h"

#include <gtest/gtest.h>

namespace pellucor::core {
namespace {

TEST(Version, label_names_product_and_version) {
    EXPECT_EQ(version_label(), "Pellucor v3.0.2");
}

TEST(Version, four_part_version_is_dotted) {
    EXPECT_EQ(version_info_dotted(), "3.0.2.0");
}

TEST(Version, data_folder_is_named_after_the_product) {
    EXPECT_EQ(APP_DATA_DIR, "Pellucor");
    EXPECT_EQ(PUBLISHER, "VARNO × TARSK超频工作室");
}

}  // namespace
}  // namespace pellucor::core
