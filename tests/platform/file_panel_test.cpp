/*
 * Open and save requests are answered from a script while a ScriptedPanels object is in scope, and
 * come back cancelled when nothing is there to run a panel.
 */
#include "platform/file_panel.h"

#include <gtest/gtest.h>

namespace {

TEST(FilePanels, WithoutARunnerEveryPanelIsCancelled) {
    EXPECT_FALSE(platform::RunOpenPanel({}).has_value());
    EXPECT_FALSE(platform::RunSavePanel({}).has_value());
}

TEST(FilePanels, ScriptedAnswersComeInOrderThenCancel) {
    {
        platform::ScriptedPanels panels;
        panels.openAnswers.push_back(std::vector<std::wstring>{L"/a"});
        panels.openAnswers.push_back(std::nullopt);
        EXPECT_EQ(platform::RunOpenPanel({}),
                  std::optional<std::vector<std::wstring>>(std::vector<std::wstring>{L"/a"}));
        EXPECT_FALSE(platform::RunOpenPanel({}).has_value());
        EXPECT_FALSE(platform::RunOpenPanel({}).has_value());
        // The third request found no answer left, yet it is recorded like the others.
        EXPECT_EQ(panels.openRequests.size(), 3u);
    }
    EXPECT_FALSE(platform::RunSavePanel({}).has_value());  // the script ended with its scope
}

}  // namespace
