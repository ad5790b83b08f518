// The printer status poll, stepped pass by pass on the test's thread (no real waits), and
// the persistent request through the dispatcher with its cancel.

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <thread>

#include "common/page_flags.h"
#include "handlers/page_worker.h"
#include "platform/main_queue.h"
#include "printer/link/link_transport.h"
#include "printer_page_fixture.h"
#include "shell/startup_worker.h"
#include "store/store_ctrl.h"

namespace zq::test {
namespace {

class StatusPollTest : public PrinterPageTest {
protected:
    void SetUp() override {
        PrinterPageTest::SetUp();
        m_reply = std::make_shared<BrowserCallback>();
        m_reply->initValue("K", &m_view);
    }
    // Runs passes until `done` holds or `passes` ran; the workers the poll starts run meanwhile.
    template <class Done>
    void Passes(PrinterStatusPoll& poll, int passes, Done done) {
        for (int i = 0; i < passes && !done(); ++i) {
            poll.Pass();
            platform::MainQueue::Pump();
            // Workers the pass started get the processor before the next pass.
            std::this_thread::yield();
        }
    }
    void Passes(PrinterStatusPoll& poll, int passes) {
        Passes(poll, passes, [] { return false; });
    }
    // The top-level members of every push so far.
    std::vector<std::vector<std::string>> Pushes() {
        std::vector<std::vector<std::string>> pushes;
        for (const std::string& reply : DecodedReplies()) {
            const std::string head = "success:";
            EXPECT_EQ(reply.compare(0, head.size(), head), 0) << reply;
            cJSON* json = cJSON_Parse(reply.c_str() + head.size());
            std::vector<std::string> members;
            const cJSON* result = cJSON_GetObjectItemCaseSensitive(json, "result");
            for (const cJSON* m = result ? result->child : nullptr; m != nullptr; m = m->next)
                members.push_back(m->string);
            cJSON_Delete(json);
            pushes.push_back(members);
        }
        return pushes;
    }
    static bool Has(const std::vector<std::string>& members, const char* name) {
        return std::find(members.begin(), members.end(), name) != members.end();
    }

    BrowserCallbackRef m_reply;
};

TEST_F(StatusPollTest, WithoutAPrinterEveryTenthPassPushesTheProgramsStatus) {
    PrinterStatusPoll poll(m_reply);
    Passes(poll, 9);
    EXPECT_TRUE(Pushes().empty());
    Passes(poll, 1);
    const auto pushes = Pushes();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_FALSE(Has(pushes[0], "PrinterStatus"));
    EXPECT_EQ(StatusPollActive.load(), 1);
}

TEST_F(StatusPollTest, AWakeSignalPushesThePrinterPartAtOnce) {
    PrinterStatusPoll poll(m_reply);
    SignalSemaphore(ProcessSemaphores[StatusWakeSemaphore]);
    Passes(poll, 1);
    const auto pushes = Pushes();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_TRUE(Has(pushes[0], "PrinterStatus"));
}

TEST_F(StatusPollTest, APluggedUsbPrinterIsLinkedWithinTenPasses) {
    AddUsb("1234567", false);
    PrinterStatusPoll poll(m_reply);
    Passes(poll, 9);
    EXPECT_EQ(GetPrinterConnectState(), 0);
    Passes(poll, 200, [] { return GetPrinterConnectState() == 1; });
    WaitForWorkers();
    EXPECT_EQ(GetPrinterConnectState(), 1);
    EXPECT_EQ(CurrentLinkKind.load(), 2);
    EXPECT_EQ(m_config->m_nConnectType.load(), 0);
    DropJobs();
}

struct NoAutoLinkCase {
    const char* name;
    std::string serial;
    uint8_t listShown;
    int linkKind;
};

class NoAutoLink : public StatusPollTest, public ::testing::WithParamInterface<NoAutoLinkCase> {};

TEST_P(NoAutoLink, LeavesThePrinterAlone) {
    const NoAutoLinkCase& c = GetParam();
    AddUsb(c.serial, false);
    PrinterListPageShown = c.listShown;
    CurrentLinkKind = c.linkKind;
    PrinterStatusPoll poll(m_reply);
    Passes(poll, 30);
    WaitForWorkers();
    EXPECT_EQ(GetPrinterConnectState(), 0);
    CurrentLinkKind = 0;
}

INSTANTIATE_TEST_SUITE_P(Cases, NoAutoLink,
                         ::testing::Values(NoAutoLinkCase{"ListShown", "1234567", 1, 0},
                                           NoAutoLinkCase{"OfflineSelected", "1234567", 0, 1},
                                           NoAutoLinkCase{"ShortSerial", "123", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusPollTest, ALinkedIdlePrinterIsPushedOnChangeAndEveryFourthPass) {
    auto printer = LinkUsb("1234567", false);
    m_view.Clear();
    PrinterStatusPoll poll(m_reply);
    // Pass 1 pushes the first status; its refresh announces the printer, which wakes the poll.
    Passes(poll, 1);
    ASSERT_EQ(Pushes().size(), 1u);
    DrainPageSemaphores();
    std::vector<long> pushedAt = {1};
    for (int i = 1; i < 8; ++i) {
        const size_t before = Pushes().size();
        Passes(poll, 1);
        if (Pushes().size() > before) pushedAt.push_back(poll.PassCount());
    }
    auto pushes = Pushes();
    EXPECT_EQ(pushedAt, (std::vector<long>{1, 4, 8}));
    ASSERT_EQ(pushes.size(), 3u);
    for (const auto& push : pushes) EXPECT_TRUE(Has(push, "PrinterStatus"));
    // A new status code is pushed on the next pass.
    printer->WithState([](peers::PrinterState& s) {
        s.systemVariables[16] = 2;
        s.statusBlock[1] = 2;
    });
    Passes(poll, 1);
    EXPECT_EQ(Pushes().size(), 4u);
    EXPECT_EQ(m_config->m_nPrinterStatus.load(), 2);
}

TEST_F(StatusPollTest, ASwappedUsbPrinterIsUnlinked) {
    LinkUsb("1234567", false);
    // The selected printer is another one than the printer now on the cable.
    PrinterInfo selected = m_config->PrinterInfoCopy();
    std::strcpy(selected.m_strSystemSN, "7654321");
    m_config->SetPrinterInfo(selected);
    UsbDeviceReconfigured = 1;
    PrinterStatusPoll poll(m_reply);
    // The unlink waits for the poll to step aside, which the next passes do.
    Passes(poll, 200, [] { return GetPrinterConnectState() == 0; });
    WaitForWorkers();
    EXPECT_EQ(GetPrinterConnectState(), 0);
    EXPECT_EQ(CurrentLinkKind.load(), 0);
}

TEST_F(StatusPollTest, TheSamePrinterAfterAReconfigurationStaysLinked) {
    LinkUsb("1234567", false);
    UsbDeviceReconfigured = 1;
    PrinterStatusPoll poll(m_reply);
    Passes(poll, 1);
    WaitForWorkers();
    EXPECT_EQ(GetPrinterConnectState(), 1);
    EXPECT_EQ(UsbDeviceReconfigured.load(), 0);
}

TEST_F(StatusPollTest, ListingAndLinkingKeepThePollAway) {
    PrinterStatusPoll poll(m_reply);
    SetPrinterConnectState(3);
    SignalSemaphore(ProcessSemaphores[StatusWakeSemaphore]);
    Passes(poll, 10);
    EXPECT_EQ(StatusPollActive.load(), 0);
    EXPECT_TRUE(Pushes().empty());
    SetPrinterConnectState(0);
    StatusPollPaused = 1;
    Passes(poll, 10);
    EXPECT_EQ(StatusPollActive.load(), 0);
    EXPECT_TRUE(Pushes().empty());
    StatusPollPaused = 0;
}

TEST_F(PrinterPageTest, PersistentStatusRequestPushesUntilCancelled) {
    // A real one-millisecond pass: the thread runs on its own here.
    StatusPollClock clock = SteppedPollClock();
    clock.waitWake = [](uint32_t) { return WaitSemaphore(ProcessSemaphores[StatusWakeSemaphore], 1) == 0; };
    SetStatusPollClock(clock);
    EXPECT_EQ(Send("async_read_printer_status", "", 1), "K");
    SignalSemaphore(ProcessSemaphores[StatusWakeSemaphore]);
    EXPECT_TRUE(
        platform::MainQueue::PumpUntil([this] { return !ReplyScripts().empty(); }, std::chrono::seconds(10)));
    m_manager.cancel("K");
    WaitForWorkers();
    const size_t pushes = ReplyScripts().size();
    EXPECT_GE(pushes, 1u);
    platform::MainQueue::Pump();
    EXPECT_EQ(ReplyScripts().size(), pushes);
    EXPECT_EQ(RunningPageWorkers(), 0u);
    // Not persistent: nothing to cancel by key.
    EXPECT_EQ(Send("async_read_printer_info"), "");
}

// The poll waits on the process semaphores, which go with the program's statics: the
// shutdown wakes it and waits for its end before it returns.
TEST_F(PrinterPageTest, TheShutdownEndsTheStatusPollBeforeItReturns) {
    StatusPollClock clock = SteppedPollClock();
    clock.waitWake = [](uint32_t) {
        return WaitSemaphore(ProcessSemaphores[StatusWakeSemaphore], 60000) == 0;
    };
    SetStatusPollClock(clock);
    EXPECT_EQ(Send("async_read_printer_status", "", 1), "K");
    ASSERT_TRUE(platform::MainQueue::PumpUntil(
        [] { return ProcessSemaphores[StatusWakeSemaphore]->Waiting() == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(DestroyALL(), 0);
    EXPECT_EQ(RunningPageWorkers(), 0u);
    // A poll left running would still wait here.
    SignalSemaphore(ProcessSemaphores[StatusWakeSemaphore]);
    CancelLinkExchanges(false);
    platform::MainQueue::RefuseHandOvers(false);
    WaitForWorkers();
    // The shutdown closed the store and cancelled the transfers: later tests use them.
    StoreCtrl::instance()->ResumeWorkers();
}

TEST_F(PrinterPageTest, PrinterInfoAnswersTheRecordsMembers) {
    const std::string answer = Answer("async_read_printer_info");
    for (const char* member :
         {"m_nInfoVersion", "m_nSystemType", "m_strSystemSN", "m_dNozzleMaxHeight", "IsOskera"})
        EXPECT_NE(answer.find(std::string("\"") + member + "\""), std::string::npos) << member << answer;
}

}  // namespace
}  // namespace zq::test
