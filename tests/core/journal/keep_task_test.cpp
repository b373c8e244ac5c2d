// The task definition of "保持优化": what a user's paths become in its XML. A path with XML's
// own characters must stay one path, and one with spaces one argument.
#include "core/journal/keep_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pellucor::journal {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(KeepTaskXml, paths_are_escaped_and_quoted_as_one_argument_each) {
    const std::string xml =
        keep_task_xml(keep_task_action("C:\\Tools & <Games>\\pellucor-cli.exe", {},
                                       "C:\\Program Files\\Pellucor\\keep \"a\".json"));
    EXPECT_THAT(xml,
                HasSubstr("<Command>C:\\Tools &amp; &lt;Games&gt;\\pellucor-cli.exe</Command>"));
    EXPECT_THAT(xml,
                HasSubstr("<Arguments>drift --reapply --selection "
                          "&quot;C:\\Program Files\\Pellucor\\keep \\&quot;a\\&quot;.json&quot; "
                          "--all-users</Arguments>"));
    EXPECT_THAT(xml, Not(HasSubstr("<Games>")));
}

TEST(KeepTaskXml, launch_options_come_before_the_command) {
    const KeepTaskAction action =
        keep_task_action("cli", {"--sandbox", "/srv/pc 1"}, "/srv/keep.json");
    EXPECT_EQ(action.arguments,
              (std::vector<std::string>{"--sandbox", "/srv/pc 1", "drift", "--reapply",
                                        "--selection", "/srv/keep.json", "--all-users"}));
}

}  // namespace
}  // namespace pellucor::journal
