#include "common/installed.h"

#include <gtest/gtest.h>

namespace {

struct Service {
    int id = 0;
};

Service g_lazy{7};
int g_asked = 0;
// Counts its calls, which shows whether the holder caches the answer.
Service* LazySource() {
    ++g_asked;
    return &g_lazy;
}

// The test environment installs before main: the holder itself must need no start-up code.
constinit Installed<Service> g_early(&g_lazy);

TEST(Installed, TheStandInAnswersUntilAnObjectIsInstalledAndAgainOnceItIsTakenBack) {
    Service standIn{1}, object{2};
    Installed<Service> installed(&standIn);
    EXPECT_EQ(&installed.Get("Ask"), &standIn);
    installed.Install(&object);
    EXPECT_EQ(&installed.Get("Ask"), &object);
    installed.Install(nullptr);
    EXPECT_EQ(installed.Find(), &standIn);
    EXPECT_EQ(g_early.Find(), &g_lazy);
}

TEST(Installed, ASourceIsAskedOnEveryUseAndNotBefore) {
    Installed<Service> installed;
    EXPECT_EQ(installed.Find(), nullptr);
    g_asked = 0;
    installed.InstallSource(&LazySource);
    EXPECT_EQ(g_asked, 0);
    EXPECT_EQ(installed.Find(), &g_lazy);
    EXPECT_EQ(&installed.Get("Ask"), &g_lazy);
    // One call each for Find and Get.
    EXPECT_EQ(g_asked, 2);

    // Whichever came last is what answers.
    Service object;
    installed.Install(&object);
    EXPECT_EQ(installed.Find(), &object);
    EXPECT_EQ(g_asked, 2);
    installed.InstallSource(&LazySource);
    EXPECT_EQ(installed.Find(), &g_lazy);
    installed.InstallSource(nullptr);
    EXPECT_EQ(installed.Find(), nullptr);
}

TEST(Installed, AskingWithNothingInstalledIsAFaultThatNamesTheAsker) {
    Installed<Service> installed;
    // The failing call runs in a child process, and its stderr must contain the name passed to
    // Get.
    EXPECT_DEATH(installed.Get("ServiceInUse"), "ServiceInUse");
}

}  // namespace
