/*
 * Checks the semaphore, spin flag, cursor, printer state and modal session helpers, using real
 * threads where the behaviour depends on them. The threaded cases synchronise by joining, by
 * atomics or by pumping the main queue, so results are read only once the other thread has
 * finished with them. The printer state, the cursor and the installed handlers are shared by the
 * whole process. Tests that change them put them back or remove them at the end, and a new test
 * has to do the same.
 */
#include "common/sync_helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/cursor.h"
#include "platform/main_queue.h"
#include "platform/modal_session.h"

namespace {

using namespace std::chrono_literals;

// A zero time-out polls: 0 means a signal was taken, anything else that none was pending. The last
// wait fails because the one signal is already used up.
TEST(SyncHelpers, WaitTakesOneSignalEach) {
    SemaphoreHandle s = platform::MakeSemaphore();
    EXPECT_NE(WaitSemaphore(s, 0), 0);
    SignalSemaphore(s);
    EXPECT_EQ(WaitSemaphore(s, 0), 0);
    EXPECT_NE(WaitSemaphore(s, 0), 0);
}

TEST(SyncHelpers, WaitEndsWithTheSignalNotTheTimeOut) {
    SemaphoreHandle s = platform::MakeSemaphore();
    long woke = -1;
    // Signals only after the main thread is counted as waiting, so the signal has to wake a waiter
    // rather than be stored for later.
    std::thread signaller([&] {
        while (s->Waiting() == 0) std::this_thread::sleep_for(1ms);
        woke = SignalSemaphore(s);
    });
    EXPECT_EQ(WaitSemaphore(s, 60000), 0);
    // Joining first makes it valid to read woke, a plain long written by the other thread.
    signaller.join();
    EXPECT_NE(woke, 0);
}

TEST(SyncHelpers, WaitKeepsTheSemaphoreAliveWhileItRuns) {
    SemaphoreHandle s = platform::MakeSemaphore();
    std::weak_ptr<platform::CountingSemaphore> watch = s;
    std::thread waiter([copy = s] { WaitSemaphore(copy, 20); });
    // From here the thread's captured copy is the only owner. The weak pointer expires once that
    // copy goes, which shows that the wait leaves no reference behind.
    s.reset();
    waiter.join();
    EXPECT_TRUE(watch.expired());
}

TEST(SyncHelpers, DrainDiscardsUpToTwentySignals) {
    SemaphoreHandle s = platform::MakeSemaphore();
    for (int i = 0; i < 25; ++i) SignalSemaphore(s);
    // One drain takes at most 20 of the 25 signals, leaving 5; the second takes those. The result
    // is 1 each time, so it does not tell how many were taken.
    EXPECT_EQ(DrainSemaphore(s), 1);
    EXPECT_EQ(s->Pending(), 5);
    EXPECT_EQ(DrainSemaphore(s), 1);
    EXPECT_EQ(DrainSemaphore(s), 1);  // none pending: returns at once
    EXPECT_EQ(s->Pending(), 0);
}

// The result is the flag's earlier state: false means the caller has just taken it, true that
// somebody already held it.
TEST(SyncHelpers, TryLockReportsWhetherTheFlagWasHeld) {
    SpinFlag flag{0};
    EXPECT_FALSE(TryLockSpinFlag(&flag));
    EXPECT_EQ(flag.load(), 1);
    EXPECT_TRUE(TryLockSpinFlag(&flag));
    EXPECT_EQ(flag.load(), 1);
    UnlockSpinFlag(&flag);
    EXPECT_EQ(flag.load(), 0);
}

TEST(SyncHelpers, LockWaitsForTheHolder) {
    SpinFlag flag{0};
    LockSpinFlag(&flag);
    std::atomic<bool> released{false}, acquired{false}, acquiredBeforeRelease{false};
    std::thread other([&] {
        LockSpinFlag(&flag);
        acquiredBeforeRelease = !released.load();
        acquired = true;
        UnlockSpinFlag(&flag);
    });
    // Gives the other thread time to reach the lock. If it starts late, the next check still
    // passes, so a slow machine causes no false failure.
    std::this_thread::sleep_for(25ms);
    EXPECT_FALSE(acquired);
    // Must be set before the unlock; otherwise the other thread could get the flag and still read
    // false, and be recorded as having acquired it too early.
    released = true;
    UnlockSpinFlag(&flag);
    other.join();
    EXPECT_TRUE(acquired);
    EXPECT_FALSE(acquiredBeforeRelease);
}

TEST(SyncHelpers, SpinFlagGuardsASharedRecord) {
    SpinFlag flag{0};
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                LockSpinFlag(&flag);
                // A plain long on purpose: only the flag keeps the 4 x 200 increments from
                // overlapping, and a lost one would leave less than 800.
                ++counter;
                UnlockSpinFlag(&flag);
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter, 800);
}

TEST(SyncHelpers, CursorChangesRunOnTheMainThread) {
    std::vector<std::pair<platform::CursorKind, bool>> installed;
    platform::SetContentViewCursorHandler([&](platform::CursorKind kind) {
        installed.emplace_back(kind, platform::MainQueue::IsMainThread());
    });
    std::atomic<bool> done{false};
    std::thread worker([&] {
        ShowForbiddenCursor();
        ShowArrowCursor();
        done = true;
    });
    // The main thread has to pump here before it joins, since the worker's cursor changes are
    // carried out on this thread.
    EXPECT_TRUE(platform::MainQueue::PumpUntil([&] { return done.load(); }, 30s));
    worker.join();
    ShowForbiddenCursor();  // on the main thread itself: directly, without a hand-over
    // The handler captures the local vector by reference, so it must be gone before the test
    // returns.
    platform::SetContentViewCursorHandler(nullptr);
    ASSERT_EQ(installed.size(), 3u);
    EXPECT_EQ(installed[0], std::make_pair(platform::CursorKind::kOperationNotAllowed, true));
    EXPECT_EQ(installed[1], std::make_pair(platform::CursorKind::kArrow, true));
    EXPECT_EQ(installed[2].first, platform::CursorKind::kOperationNotAllowed);
    EXPECT_EQ(platform::ContentViewCursor(), platform::CursorKind::kOperationNotAllowed);
    platform::SetContentViewCursor(platform::CursorKind::kArrow);
}

TEST(SyncHelpers, PrinterConnectStateStartsAtZero) {
    EXPECT_EQ(GetPrinterConnectState(), 0);
    SetPrinterConnectState(3);
    EXPECT_EQ(GetPrinterConnectState(), 3);
    // Back to zero, because the state outlives the test and this one expects zero at its start.
    SetPrinterConnectState(0);
}

TEST(SyncHelpers, ConnectStateChangesOnlyFromTheExpectedState) {
    SetPrinterConnectState(0);
    // Two threads race to start connecting; exactly one wins.
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            // The change happens only if the state is still 0. The first thread moves it to 3; the
            // others then find 3 and get false, so winners ends at 1.
            if (ChangePrinterConnectState(0, 3)) ++winners;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(winners, 1);
    EXPECT_EQ(GetPrinterConnectState(), 3);
    EXPECT_FALSE(ChangePrinterConnectState(1, 2));
    EXPECT_EQ(GetPrinterConnectState(), 3);
    SetPrinterConnectState(0);
}

TEST(SyncHelpers, ScreenResolutionOnlyLogs) {
    ::testing::internal::CaptureStderr();
    GetScreenResolution();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ERROR: GetScreenResolution() is not support on mac\r\n\n");
}

TEST(SyncHelpers, StopModalSessionEndsTheRunningLoop) {
    int stops = 0;
    // With no handler installed the call must simply return; the count of 1 at the end comes from
    // the second call alone.
    StopModalSession();  // none runs
    platform::SetStopModalHandler([&] { ++stops; });
    StopModalSession();
    platform::SetStopModalHandler(nullptr);
    EXPECT_EQ(stops, 1);
}

}  // namespace
