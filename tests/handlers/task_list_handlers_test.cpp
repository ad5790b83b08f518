// The job list of a network-generation printer through the dispatcher: the list thread's
// pushes (once per change, texts from the printer escaped in the page script), its cancel,
// and the actions on listed jobs, each on its own request's parameters.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "common/digest.h"
#include "handlers/page_worker.h"
#include "platform/main_queue.h"
#include "printer_page_fixture.h"

namespace zq::test {
namespace {

class TaskListTest : public PrintPageTest {
protected:
    // Replaces the fake printer's whole job list, so the jobs a test counts afterwards are exactly
    // the ids given here, less what its requests deleted.
    void SetJobs(std::vector<int32_t> ids) {
        m_words->With([&](peers::WordState& s) {
            s.jobs.clear();
            for (int32_t id : ids) s.jobs.push_back({id, {}, 1, "Ada"});
        });
    }
    // Counts the recorded words whose second byte, the command id, is 0x0A. The size check comes
    // first because a one-byte word has no w[1] to read.
    size_t ListFetches() {
        const auto words = m_words->Snapshot().words;
        return std::count_if(words.begin(), words.end(),
                             [](const std::vector<uint8_t>& w) { return w.size() > 1 && w[1] == 0x0A; });
    }
    // Keeps the order in which the page received the scripts, so ListEvents()[1] is the second
    // push. The prefix match drops the other scripts, such as popups.
    std::vector<std::string> ListEvents() {
        std::vector<std::string> events;
        for (const std::string& e : Events())
            if (e.rfind("SYNC.updateTaskList(", 0) == 0) events.push_back(e);
        return events;
    }
    // Looks for a word with this command id and a 32-bit argument, stored low byte first from the
    // third byte on. For id 0x46 and argument 1, bytes 1 to 5 are 46 01 00 00 00. Shorter words
    // cannot hold an argument and are passed over.
    bool WordSent(uint8_t id, int32_t argument) {
        for (const auto& w : m_words->Snapshot().words)
            if (w.size() >= 6 && w[1] == id &&
                static_cast<int32_t>(w[2] | w[3] << 8 | w[4] << 16 | w[5] << 24) == argument)
                return true;
        return false;
    }
};

TEST_F(TaskListTest, ListsArePushedOncePerChangeUntilCancelled) {
    m_words->With([](peers::WordState& s) {
        // The name holds an apostrophe and escaped double quotes, the characters that could end or
        // change the single-quoted script string. In the expected push the apostrophe gains a
        // backslash and each backslash before a quote is doubled.
        s.listPages[0] = std::vector<std::string>{R"({"jobs":[{"jobid":5,"name":"it's \"x\""}]})"};
        s.listPages[1] = std::vector<std::string>{"[]"};
    });
    // This state comes back as "hostStatus":"2", added at the end of the job list's own object.
    m_config->m_nTaskAccessState = 2;
    EXPECT_EQ(Send("async_get_task_list"), "");
    EXPECT_TRUE(m_config->m_bTaskListPageOpen.load());
    ASSERT_TRUE(platform::MainQueue::PumpUntil([&] { return ListFetches() >= 6; }, std::chrono::seconds(20)));
    platform::MainQueue::Pump();
    // After at least six list fetches there is still a single push: an unchanged list is read
    // again but not sent again.
    EXPECT_EQ(ListEvents(),
              std::vector<std::string>{
                  R"(SYNC.updateTaskList('{"tasklist":{"jobs":[{"jobid":5,"name":"it\'s \\"x\\""}],)"
                  R"("hostStatus":"2"},"historylist":[]}');)"});
    // A change is pushed on the next pass.
    m_words->With([](peers::WordState& s) { s.listPages[0] = std::vector<std::string>{R"({"jobs":[]})"}; });
    SignalSemaphore(TaskListChangedSemaphore);
    ASSERT_TRUE(
        platform::MainQueue::PumpUntil([&] { return ListEvents().size() == 2; }, std::chrono::seconds(20)));
    EXPECT_EQ(ListEvents()[1],
              R"(SYNC.updateTaskList('{"tasklist":{"jobs":[],"hostStatus":"2"},"historylist":[]}');)");
    // The digest is taken over the bare JSON, without the SYNC.updateTaskList call around it.
    EXPECT_EQ(LastTaskListDigest(),
              MD5HexString(R"({"tasklist":{"jobs":[],"hostStatus":"2"},"historylist":[]})"));

    EXPECT_EQ(Answer("async_cancel_get_task_list"), "none");
    WaitForWorkers();
    EXPECT_FALSE(m_config->m_bTaskListPageOpen.load());
    EXPECT_EQ(TaskListStopFlag.load(), 1);
    // Reopened without a change: nothing new is pushed.
    const size_t fetches = ListFetches();
    // Clears the recorded scripts so that the final check sees only what is pushed after the
    // reopening.
    m_view.Clear();
    Send("async_get_task_list");
    // Two more fetches show that the reopened list was really read again; without this wait the
    // empty event list at the end would prove nothing.
    ASSERT_TRUE(platform::MainQueue::PumpUntil([&] { return ListFetches() >= fetches + 2; },
                                               std::chrono::seconds(20)));
    Send("async_cancel_get_task_list");
    WaitForWorkers();
    EXPECT_TRUE(ListEvents().empty());
}

TEST_F(TaskListTest, OneListThreadAtATimeThatTheStopJoins) {
    // Between two passes the thread only wakes for the semaphore.
    TaskListTiming timing = FastTaskListTiming();
    // The wait step is as long as the 20-second limit of the pumps below, so the second push has
    // to come from a wake-up and not from a wait that ran out.
    timing.waitStepMs = 20000;
    SetTaskListTiming(timing);
    m_words->With([](peers::WordState& s) {
        s.listPages[0] = std::vector<std::string>{R"({"jobs":[]})"};
        s.listPages[1] = std::vector<std::string>{"[]"};
    });
    Send("async_get_task_list");
    ASSERT_TRUE(
        platform::MainQueue::PumpUntil([&] { return ListEvents().size() == 1; }, std::chrono::seconds(20)));
    // The list changes; the page opens again, then closes and opens while the thread runs
    // (each open wakes it): still one thread, and it pushes the change.
    m_words->With([](peers::WordState& s) {
        s.listPages[0] = std::vector<std::string>{R"({"jobs":[{"jobid":3,"name":"gear"}]})"};
    });
    Send("async_get_task_list");
    // There is no WaitForWorkers after this cancel, so the next open meets a thread that may not
    // have ended yet.
    Send("async_cancel_get_task_list");
    Send("async_get_task_list");
    EXPECT_TRUE(TaskListThreadRunning());
    EXPECT_EQ(RunningPageWorkers(), 1u);
    ASSERT_TRUE(
        platform::MainQueue::PumpUntil([&] { return ListEvents().size() == 2; }, std::chrono::seconds(20)));
    EXPECT_NE(ListEvents()[1].find(R"("jobid":3)"), std::string::npos) << ListEvents()[1];
    // The stop wakes it and waits for its end, however long its waits are.
    StopTaskListThread();
    // Checked at once, without pumping: StopTaskListThread must not return before the thread has
    // ended.
    EXPECT_FALSE(TaskListThreadRunning());
    EXPECT_EQ(RunningPageWorkers(), 0u);
    // The next open starts a new one.
    Send("async_get_task_list");
    EXPECT_TRUE(TaskListThreadRunning());
    EXPECT_EQ(RunningPageWorkers(), 1u);
    StopTaskListThread();
    EXPECT_EQ(RunningPageWorkers(), 0u);
}

TEST_F(TaskListTest, UnreadableListsArePushedAsEmptyTexts) {
    m_words->With([](peers::WordState& s) {
        // Neither text parses as JSON. Each list is replaced by an empty string, and hostStatus is
        // left out because there is no object to hold it.
        s.listPages[0] = std::vector<std::string>{"not json"};
        s.listPages[1] = std::vector<std::string>{"["};
    });
    Send("async_get_task_list");
    ASSERT_TRUE(
        platform::MainQueue::PumpUntil([&] { return !ListEvents().empty(); }, std::chrono::seconds(20)));
    Send("async_cancel_get_task_list");
    WaitForWorkers();
    EXPECT_EQ(ListEvents().front(), R"(SYNC.updateTaskList('{"tasklist":"","historylist":""}');)");
}

TEST_F(TaskListTest, OverlappingDeletesEachDeleteTheirOwnJob) {
    // The second delete waits for the busy flag as long as the first holds it, however slow
    // the machine: the flag's waits are measured on a clock that stands still.
    PrinterCtrlTimings timings = FastWordTimings();
    // A clock that returns the same instant on each call makes the elapsed time zero, so a wait
    // limit measured on it is never reached.
    timings.lockClock = [] { return std::chrono::steady_clock::time_point(); };
    PrinterCtrl::SetTimings(timings);
    SetJobs({1, 2, 3});
    m_words->With([](peers::WordState& s) { s.faults.grantAccess = true; });
    // Send is used instead of Answer so that the second delete is requested without waiting for
    // the first to finish.
    Send("async_delete_task", Params({{"nStyle", "0"}, {"nId", "1"}}));
    Send("async_delete_task", Params({{"nStyle", "0"}, {"nId", "2"}}));
    WaitForWorkers();
    EXPECT_EQ(DecodedReplies(), (std::vector<std::string>{Done(), Done()}));
    const peers::WordState s = m_words->Snapshot();
    ASSERT_EQ(s.jobs.size(), 1u);
    // Only job 3 is left, so each request deleted the job of its own parameters, although the
    // shared TaskActionId ends up holding the later id, 2.
    EXPECT_EQ(s.jobs[0].id, 3);
    EXPECT_EQ(TaskActionId.load(), 2);
}

TEST_F(TaskListTest, DeleteRefusedByThePrinterShowsTheDialog) {
    SetJobs({1});
    m_words->With([](peers::WordState& s) { s.faults.grantAccess = false; });
    EXPECT_EQ(Answer("async_delete_task", Params({{"nStyle", "0"}, {"nId", "1"}})), Error());
    EXPECT_EQ(m_dialogs->shown.size(), 1u);
    // The refused job must still be listed: a refusal changes nothing on the printer.
    EXPECT_EQ(m_words->Snapshot().jobs.size(), 1u);
}

TEST_F(TaskListTest, MovesGoUpForAPositiveStepAndDownOtherwise) {
    SetJobs({1, 2});
    m_words->With([](peers::WordState& s) { s.faults.grantAccess = true; });
    EXPECT_EQ(Answer("async_modify_task_right", Params({{"nStyle", "0"}, {"nId", "2"}, {"nStep", "1"}})),
              Done());
    EXPECT_EQ(Answer("async_modify_task_right", Params({{"nStyle", "0"}, {"nId", "1"}, {"nStep", "0"}})),
              Done());
    // Step 1 for job 2 sends command 0x0D, and step 0 for job 1 sends 0x0E, so zero counts as
    // down. Checking the id with the command shows that the two requests were not mixed up.
    EXPECT_TRUE(WordSent(0x0D, 2));
    EXPECT_TRUE(WordSent(0x0E, 1));
    EXPECT_EQ(TaskActionStep.load(), 0);
}

TEST_F(TaskListTest, ReprintSendsTheListedIds) {
    m_words->With([](peers::WordState& s) { s.faults.grantAccess = true; });
    EXPECT_EQ(Answer("async_reprint_task", R"({"nNO":["2"],"nId":["7","9"]})"), Done());
    // The count comes from nId, which has two entries here, and not from nNO, which has one.
    EXPECT_EQ(ReprintTaskCount.load(), 2);
    EXPECT_EQ(ReprintTaskIds(), (std::vector<std::string>{"7", "9"}));
}

TEST_F(TaskListTest, PrintFromTheListWhoseStartTimesOutFails) {
    SetJobs({4});
    m_words->With([](peers::WordState& s) {
        s.faults.grantAccess = true;
        s.variables[315] = 1;  // the start never ends
    });
    EXPECT_EQ(Answer("async_print_task_InList", Params({{"nId", "4"}})), Error());
    EXPECT_EQ(InListJobId.load(), 4);
    // The loading popup has to be closed on the failing path too, or it would stay over the page.
    EXPECT_EQ(Events(), (std::vector<std::string>{"Popup.loading();", "Popup.Close();"}));
    EXPECT_EQ(m_dialogs->shown.size(), 1u);
}

TEST_F(TaskListTest, PrintFromTheListWaitsForThePrinterToStart) {
    SetJobs({4});
    m_words->With([](peers::WordState& s) {
        s.faults.grantAccess = true;
        s.variables[315] = 0;
    });
    m_config->m_nPrinterStatus = 1;
    Send("async_print_task_InList", Params({{"nId", "4"}}));
    // Once the start's exit code was read, the status refresh sees the printer printing.
    ASSERT_TRUE(platform::MainQueue::PumpUntil([&] { return WordSent(0x46, 1); }, std::chrono::seconds(20)));
    // The status may change only after the pump above has seen word 0x46; the order of these steps
    // is what the test relies on.
    m_config->m_nPrinterStatus = 11;
    m_config->m_nPrinterStatus = 2;
    WaitForWorkers();
    EXPECT_EQ(DecodedReplies(), std::vector<std::string>{Done()});
    EXPECT_EQ(Events(), (std::vector<std::string>{"Popup.loading();", "Popup.Close();"}));
}

TEST_F(PrintPageTest, LoopWidthsOfThePrintSet) {
    const std::string answer = Answer("async_print_get_loopwidth_info");
    // Only the presence of both keys is checked, not the widths; a failure prints the whole
    // answer.
    EXPECT_NE(answer.find("\"loopwidth_defalut\""), std::string::npos) << answer;
    EXPECT_NE(answer.find("\"loopwidth_list\""), std::string::npos) << answer;
}

}  // namespace
}  // namespace zq::test
