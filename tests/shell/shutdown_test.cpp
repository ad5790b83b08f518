// The status thread and the shutdown: every loop ends on the exit signal, every worker is
// joined, and workers that wait for the main thread do not hold the shutdown up.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/data_folders.h"
#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "common/worker_threads.h"
#include "handlers/page_worker.h"
#include "platform/main_queue.h"
#include "printer/link/link_transport.h"
#include "printjob/print_job_scene.h"
#include "shell/startup_worker.h"
#include "store/store_ctrl.h"
#include "support/temp_data_root.h"

namespace {

using namespace std::chrono_literals;

const std::vector<std::string> kShutdownLines = {
    "DestroyALL BEGIN",
    "thread backservice exit",
    "Send Exit Signal",
    "SuspendOperation exit",
    "CloseALLDB exit",
    "thread update_other_status exit",
    "thread slice exit",
    "thread slice_monitor exit",
    "thread read_3dmodel exit",
    "thread upload_enter exit",
    "All print thread exit",
    "thread 5 exit",
    "thread 6 exit",
    "All graph thread exit",
    "thread exit:resume operation",
    "DestroyALL END",
};

class Shutdown : public ::testing::Test {
protected:
    void SetUp() override {
        InitSystemTempPath();
        CreateProcessSemaphores();
        platform::MainQueue::BindCurrentThread();
        StartupThreadServices services;
        services.statusPeriodMs = 1;
        services.updateGraphStatus = [this] { ++m_updates; };
        services.shutdownObserver = [this](const std::string& line) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(line);
        };
        SetStartupThreadServices(services);
    }
    void TearDown() override {
        for (WorkerThreadHandle* handle :
             {&StatusThreadHandle, &SliceThreadHandle, &SliceMonitorThreadHandle, &StoreUploadThreadHandle,
              &ViewMenuThreadHandle, &ModelSaveThreadHandle, &MeshRepairThreadHandle})
            handle->Join();
        ProgramWorkerThreads.Join();
        CancelLinkExchanges(false);
        platform::MainQueue::RefuseHandOvers(false);
        platform::MainQueue::Pump();
        // The shutdown closed the store and cancelled the transfers: later tests use them.
        StoreCtrl::instance()->ResumeWorkers();
        SetStartupThreadServices(StartupThreadServices{});
        CreateProcessSemaphores();
        SystemTempPath.clear();
    }
    std::vector<std::string> Lines() {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    static bool AllEmpty() {
        for (WorkerThreadHandle* handle :
             {&StatusThreadHandle, &SliceThreadHandle, &SliceMonitorThreadHandle, &StoreUploadThreadHandle,
              &ViewMenuThreadHandle, &ModelSaveThreadHandle, &MeshRepairThreadHandle})
            if (handle->Joinable()) return false;
        return true;
    }

    zq::test::TempDataRoot m_root;
    std::atomic<int> m_updates{0};
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

TEST_F(Shutdown, WithNothingStartedLogsEveryStepInOrder) {
    EXPECT_EQ(DestroyALL(), 0);
    EXPECT_EQ(Lines(), kShutdownLines);
    // A second run repeats the signals and joins nothing twice.
    EXPECT_EQ(DestroyALL(), 0);
    EXPECT_EQ(Lines().size(), 2 * kShutdownLines.size());
}

TEST_F(Shutdown, StopsTheReliefConversionAfterSuspendingTheModelsAndBeforeTheDatabase) {
    StartupThreadServices services = GetStartupThreadServices();
    services.stopReliefConversion = [this] {
        std::lock_guard lock(m_mutex);
        m_lines.push_back("relief stopped");
    };
    SetStartupThreadServices(services);
    EXPECT_EQ(DestroyALL(), 0);
    std::vector<std::string> expected = kShutdownLines;
    const auto at = std::find(expected.begin(), expected.end(), "SuspendOperation exit");
    ASSERT_NE(at, expected.end());
    expected.insert(at + 1, "relief stopped");
    EXPECT_EQ(Lines(), expected);
}

TEST_F(Shutdown, StatusThreadUpdatesUntilTheExitSignal) {
    StartStatusThread();
    ASSERT_TRUE(platform::MainQueue::PumpUntil([this] { return m_updates.load() >= 3; }, 10s));
    EXPECT_EQ(DestroyALL(), 0);
    EXPECT_FALSE(StatusThreadHandle.Joinable());
    const int after = m_updates.load();
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(m_updates.load(), after);
}

// The status poll hands a page event to the main thread while the shutdown joins it, and
// job workers are busy in their loops, one of them blocked in a hand-over already.
TEST_F(Shutdown, WorkersWaitingForTheMainThreadDoNotDeadlockTheJoins) {
    std::atomic<int> pageCalls{0};
    StartupThreadServices services = GetStartupThreadServices();
    services.updateGraphStatus = [&pageCalls] {
        platform::MainQueue::RunSync([&pageCalls] { ++pageCalls; });
    };
    SetStartupThreadServices(services);
    StartStatusThread();
    ASSERT_TRUE(platform::MainQueue::PumpUntil([&] { return pageCalls.load() >= 2; }, 10s));

    std::atomic<bool> handedOver{false};
    // Blocked in a hand-over before the shutdown begins: nothing pumps until the joins do.
    SliceThreadHandle.Start([&handedOver] {
        handedOver = true;
        platform::MainQueue::RunSync([] {});
    });
    // A loop that waits on the exit semaphore and hands over between waits.
    SliceMonitorThreadHandle.Start([] {
        while (WaitSemaphore(ProcessSemaphores[AppExitSemaphore], 2) == kSemaphoreTimedOut)
            platform::MainQueue::RunSync([] {});
        // Refused from now on: returns at once.
        platform::MainQueue::RunSync([] { std::this_thread::sleep_for(20s); });
    });
    // A saving worker that shows a dialog after the exit: refused, it ends.
    ModelSaveThreadHandle.Start([] {
        while (WaitSemaphore(ProcessSemaphores[AppExitSemaphore], 2) == kSemaphoreTimedOut) {
        }
        platform::MainQueue::RunSync([] { std::this_thread::sleep_for(20s); });
    });
    while (!handedOver.load()) std::this_thread::sleep_for(1ms);

    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(DestroyALL(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
    EXPECT_TRUE(AllEmpty());
    EXPECT_EQ(Lines(), kShutdownLines);
}

TEST_F(Shutdown, ChainedWorkersRunInOrderWithoutBlockingTheCaller) {
    std::atomic<bool> release{false};
    std::mutex order;
    std::vector<int> ran;
    const auto record = [&](int n) {
        std::lock_guard lock(order);
        ran.push_back(n);
    };
    ViewMenuThreadHandle.StartAfter([&] {
        while (!release.load()) std::this_thread::sleep_for(1ms);
        record(1);
    });
    // The first body still runs: the second start returns at once and its body waits.
    ViewMenuThreadHandle.StartAfter([&] { record(2); });
    {
        std::lock_guard lock(order);
        EXPECT_TRUE(ran.empty());
    }
    release = true;
    // The shutdown's one join waits for both.
    ViewMenuThreadHandle.Join();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_FALSE(ViewMenuThreadHandle.Joinable());
}

TEST_F(Shutdown, HandOversAreRefusedOnlyFromOtherThreads) {
    platform::MainQueue::RefuseHandOvers(true);
    bool ranHere = false;
    platform::MainQueue::RunSync([&ranHere] { ranHere = true; });
    EXPECT_TRUE(ranHere);
    std::atomic<bool> ranThere{false};
    std::thread worker([&ranThere] { platform::MainQueue::RunSync([&ranThere] { ranThere = true; }); });
    worker.join();
    platform::MainQueue::Pump();
    EXPECT_FALSE(ranThere.load());
}

// The threads of this process as the kernel lists them.
std::set<std::string> ProcessThreads() {
    std::set<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(entry.path().filename().string());
    return ids;
}

// Workers of every kind started without a handle of their own run on after the exit signal
// until the main thread serves a hand-over; the shutdown's last joins serve it, so when it
// returns only the threads there were before are left.
TEST_F(Shutdown, NoWorkerThreadOutlivesTheShutdown) {
    // ThreadSanitizer starts a thread of its own with the first thread the process makes; one
    // thread made and joined first leaves it among those counted before.
    std::thread([] {}).join();
    const std::set<std::string> before = ProcessThreads();
    auto release = std::make_shared<std::atomic<bool>>(false);
    std::atomic<int> waiting{0};
    const auto untilExitAndHandOver = [release, &waiting] {
        ++waiting;
        while (WaitSemaphore(ProcessSemaphores[AppExitSemaphore], 1000) == kSemaphoreTimedOut) {
        }
        while (!release->load()) std::this_thread::yield();
    };
    StartDetachedWorker(untilExitAndHandOver);
    StartRequestWorker(nullptr,
                       [untilExitAndHandOver](const BrowserCallbackRef&) { untilExitAndHandOver(); });
    StartDetachedJobThread(untilExitAndHandOver);
    StartProgramThread(untilExitAndHandOver);
    WorkerThreadHandle replaced;
    replaced.StartReplacing(untilExitAndHandOver);
    // The replaced one is no longer this handle's to join.
    replaced.StartReplacing([] {});
    replaced.Join();
    ASSERT_TRUE(platform::MainQueue::PumpUntil([&waiting] { return waiting.load() == 5; }, 10s));
    // The hand-over that lets them end is queued after the named handles are joined: only a
    // join of these workers still serves the main queue then.
    StartupThreadServices services = GetStartupThreadServices();
    services.shutdownObserver = [release](const std::string& line) {
        if (line == "thread 6 exit") platform::MainQueue::Post([release] { release->store(true); });
    };
    SetStartupThreadServices(services);
    EXPECT_EQ(DestroyALL(), 0);
    EXPECT_EQ(ProgramWorkerThreads.Count(), 0u);
    EXPECT_EQ(ProcessThreads(), before);
}

}  // namespace
