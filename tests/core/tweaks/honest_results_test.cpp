// Tweaks that used to report success when nothing could be done.
#include <gtest/gtest.h>

#include "core/tweaks/gpu_optimize.h"
#include "core/tweaks/winscript_optimize.h"
#include "support/sandbox_fixture.h"

namespace pellucor {
namespace {

// The override makes the query exit with 1, which says nothing about the adapters present. The
// tweak must fail and pass on the query's error text.
TEST(HonestResults, GpuTweakFailsWhenTheAdapterQueryFails) {
    auto machine = testing::make_sandbox(
        R"({"commands": {"powershell": {"exit": 1, "stderr": "Get-CimInstance : 拒绝访问。"}}})");
    const ActionResult result = gpu_optimize::optimize_nvidia_disable_dynamic_pstate(*machine);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("无法检测显卡: Get-CimInstance : 拒绝访问。"), std::string::npos)
        << result.message;
}

// Here the query works and returns an empty list, so the skip is a true answer and ok stays true.
TEST(HonestResults, GpuTweakStillSkipsAMachineWithoutThatVendor) {
    auto machine = testing::make_sandbox(R"({"gpus": []})");
    const ActionResult result = gpu_optimize::optimize_nvidia_disable_dynamic_pstate(*machine);
    EXPECT_TRUE(result.ok);
    EXPECT_NE(result.message.find("已跳过"), std::string::npos) << result.message;
}

TEST(HonestResults, UpdateServicesThatCannotBeChangedAreAFailure) {
    const char* profile =
        R"({"services": {"gupdate": {"start": "auto"}, "gupdatem": {"start": "demand"},
                             "AdobeARMservice": {"start": "auto"}}})";
    // These services exist but a standard user may not change them, which makes both results
    // failures.
    auto standard_user = testing::make_sandbox(profile, true);
    EXPECT_FALSE(disable_google_updates(*standard_user).ok);
    EXPECT_FALSE(disable_adobe_updates(*standard_user).ok);

    auto admin = testing::make_sandbox(profile);
    EXPECT_EQ(disable_google_updates(*admin).message, "已禁用 Google 自动更新（服务处理 2/2）。");
    // One of the two Adobe services is in the profile. The other is left out of the count and does
    // not spoil the result.
    EXPECT_EQ(disable_adobe_updates(*admin).message,
              "已禁用 Adobe 自动更新（服务处理 1/2；计划任务已尝试禁用）。");
}

TEST(HonestResults, UpdateServicesThatAreNotInstalledStaySkipped) {
    // Even without administrator rights a missing service is no failure: there is nothing to
    // change, so the count is 0/2.
    auto machine = testing::make_sandbox("{}", true);
    EXPECT_EQ(disable_google_updates(*machine).message, "已禁用 Google 自动更新（服务处理 0/2）。");
}

}  // namespace
}  // namespace pellucor
