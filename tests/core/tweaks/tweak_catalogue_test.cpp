// The index of tweaks by function name that pellucor-cli's `tweak NAME` walks.
#include "core/tweaks/tweak_catalogue.h"

#include <gtest/gtest.h>

#include <set>

#include "support/sandbox_fixture.h"

namespace pellucor {
namespace {

TEST(TweakCatalogue, names_every_operation_once_and_finds_them_exactly) {
    std::set<std::string_view> names;
    for (const TweakOperation& operation : tweak_operations())
        EXPECT_TRUE(names.insert(operation.name).second) << operation.name;
    // Core 11 (with the priority restore), privacy 15, experience and services 5, GPU 9,
    // slimming 28.
    EXPECT_EQ(names.size(), 70u);
    EXPECT_NE(find_tweak("disable_hyper_v"), nullptr);
    EXPECT_EQ(find_tweak("Disable_Hyper_V"), nullptr);
    EXPECT_EQ(find_tweak("_apply_combo"), nullptr);
}

TEST(TweakCatalogue, plain_values_come_back_as_counts_and_texts) {
    auto machine = testing::make_sandbox();
    ExplorerRestarter restarter(*machine);
    TweakContext ctx{*machine, restarter, HostsBlockSettings{}};
    EXPECT_EQ(std::get<int>(find_tweak("count_startup_items")->run(ctx)), 0);
    EXPECT_TRUE(
        std::get<std::string>(find_tweak("visual_effects_hint")->run(ctx)).starts_with("建议"));
    EXPECT_EQ(std::get<ActionResult>(find_tweak("disable_activity_feed")->run(ctx)),
              (ActionResult{true, "已禁用活动源（Activity Feed）。"}));
}

}  // namespace
}  // namespace pellucor
