/*
 * Checks that the process-wide semaphores exist from the start, are all different objects, and are
 * replaced by unsignalled ones when CreateProcessSemaphores runs. The global handles are shared by
 * both tests, which compare them through a set of pointers.
 */
#include "common/process_semaphores.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// A set drops duplicates, so two handles to one semaphore make the size smaller than expected.
std::set<platform::CountingSemaphore*> All() {
    std::set<platform::CountingSemaphore*> all;
    for (const SemaphoreHandle& entry : ProcessSemaphores) all.insert(entry.get());
    all.insert(TaskListChangedSemaphore.get());
    all.insert(BackServiceStopSemaphore.get());
    return all;
}

TEST(ProcessSemaphores, SixteenDistinctSemaphoresFromTheStart) {
    const auto all = All();
    EXPECT_EQ(all.size(), 16u);
    EXPECT_EQ(all.count(nullptr), 0u);
}

TEST(ProcessSemaphores, CreationGivesFreshSemaphoresWithCountZero) {
    // Raises two counts first, so that a semaphore kept from before would be noticed below.
    SignalSemaphore(ProcessSemaphores[AppExitSemaphore]);
    SignalSemaphore(BackServiceStopSemaphore);
    const SemaphoreHandle old = ProcessSemaphores[AppExitSemaphore];
    CreateProcessSemaphores();
    EXPECT_NE(ProcessSemaphores[AppExitSemaphore], old);
    EXPECT_EQ(All().size(), 16u);
    // A wait of zero only polls: timing out at once means that the count is zero.
    for (const SemaphoreHandle& entry : ProcessSemaphores)
        EXPECT_EQ(WaitSemaphore(entry, 0), kSemaphoreTimedOut);
    EXPECT_EQ(WaitSemaphore(TaskListChangedSemaphore, 0), kSemaphoreTimedOut);
    EXPECT_EQ(WaitSemaphore(BackServiceStopSemaphore, 0), kSemaphoreTimedOut);
}

}  // namespace
