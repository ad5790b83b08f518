// Loading popup, error-state events and task-access signals of the status decoding, with an
// emulated USB printer reporting one status code at a time.

#include "cloud/back_service.h"
#include "common/sync_helpers.h"
#include "print_config_fixture.h"
#include "printer/usb_fixture.h"

namespace {

// Runs the status decoding against one emulated USB printer. Report puts a code into the emulated
// state and polls once in the same thread, so a test sees the effects of that poll as soon as
// Report returns. The fixture's own Calls() list and the task-list semaphore then show what the
// poll set off.
class StatusSequence : public zq::test::PrintConfigFixture {
protected:
    void SetUp() override {
        PrintConfigFixture::SetUp();
        m_usb.Install();
        m_printer = m_usb.OpenPrinter("1234567");
        // The record list belongs to a shared instance and may already hold entries, so tests
        // index and count from this baseline instead of from zero.
        m_recordsBefore = BackService::instance().RecordsSnapshot().size();
    }
    void TearDown() override {
        m_usb.Remove();
        PrintConfigFixture::TearDown();
    }
    void NetworkPrinter() {
        PrinterInfo r;
        r.m_nHardwareVer = 10001;
        m_config->SetPrinterInfo(r);
    }
    int Report(int status) {
        // Only slot 16 changes; values a test has put into other slots stay in place across
        // reports.
        m_printer->WithState([&](zq::peers::PrinterState& s) { s.systemVariables[16] = status; });
        return m_config->UpdatePrinterStatus();
    }
    int Signals() {
        int n = 0;
        while (WaitSemaphore(TaskListChangedSemaphore, 0) == 0) ++n;
        return n;
    }
    std::vector<std::string> PopupCalls() {
        std::vector<std::string> names;
        for (const auto& call : Calls()) names.push_back(call.first);
        return names;
    }

    zq::test::UsbEnvironment m_usb;
    std::shared_ptr<zq::peers::EmulatedUsbPrinter> m_printer;
    size_t m_recordsBefore = 0;
};

TEST_F(StatusSequence, LoadingPopupOpensOnceAndClosesOnce) {
    NetworkPrinter();
    ASSERT_EQ(Report(11), 0);
    ASSERT_EQ(Report(27), 0);
    // Code 11 opens the popup, 27 leaves it open, and the first 1 closes it. The second 1 finds
    // nothing open and must not add another close call.
    ASSERT_EQ(Report(1), 0);
    ASSERT_EQ(Report(1), 0);
    EXPECT_EQ(PopupCalls(), (std::vector<std::string>{"Popup.loading", "Popup.Close"}));
}

TEST_F(StatusSequence, LinkFailureClosesTheOpenPopup) {
    NetworkPrinter();
    ASSERT_EQ(Report(11), 0);
    m_printer->Unplug();
    EXPECT_NE(m_config->UpdatePrinterStatus(), 0);
    EXPECT_EQ(PopupCalls(), (std::vector<std::string>{"Popup.loading", "Popup.Close"}));
    EXPECT_EQ(m_config->m_nPrinterStatus, 11);  // a failed read decodes nothing
    // The raw block falls back to 255, the no-status byte, while the decoded status above keeps
    // its last good value.
    EXPECT_EQ(m_config->StatusBlockCopy().m_nStatusCode, 255);
}

TEST_F(StatusSequence, AnErrorStatusIsCountedOnceUntilAnotherError) {
    // The first 4 adds a record and its repeat does not. The 1 in between does not clear the
    // remembered error, so the next 4 adds nothing either; the first 5 differs and adds the second
    // record.
    for (int s : {4, 4, 1, 4, 5, 5}) ASSERT_EQ(Report(s), 0);
    const auto records = BackService::instance().RecordsSnapshot();
    // This has to be an assertion, because the lines below index the two new records.
    ASSERT_EQ(records.size(), m_recordsBefore + 2);
    EXPECT_EQ(records[m_recordsBefore].at("bstype"), "error_status");
    EXPECT_EQ(records[m_recordsBefore].at("error_status"), "4");
    EXPECT_EQ(records[m_recordsBefore + 1].at("error_status"), "5");
}

TEST_F(StatusSequence, ProgressOnlyWhilePrintingOrPaused) {
    // The time of 300 and the percentage of 65 are present from the start, so the zeros under
    // status 4 come from the status and not from missing data.
    m_printer->WithState([](zq::peers::PrinterState& s) {
        s.systemVariables[77] = 300;
        s.systemVariables[76] = 65;
    });
    ASSERT_EQ(Report(4), 0);
    EXPECT_EQ(m_config->m_nRemainPercent, 0);
    EXPECT_EQ(m_config->m_nRemainTime, 0);
    ASSERT_EQ(Report(3), 0);
    EXPECT_EQ(m_config->m_nRemainPercent, 65);
    EXPECT_EQ(m_config->m_nRemainTime, 300);
}

TEST_F(StatusSequence, StatusChangeWakesTheOpenTaskList) {
    NetworkPrinter();
    ASSERT_EQ(Report(1), 0);
    // Drops whatever the first report signalled, so that the next count belongs to the change from
    // 1 to 2 alone.
    Signals();
    ASSERT_EQ(Report(2), 0);
    EXPECT_EQ(Signals(), 0);  // the view is closed
    m_config->m_bTaskListPageOpen = true;
    ASSERT_EQ(Report(1), 0);
    // A lower bound, since one status change may signal more than once.
    EXPECT_GE(Signals(), 1);
    EXPECT_TRUE(TaskListRefreshDelay);
}

// The status byte is signed: 128 and above decode as negative codes, 255 as -1 (no status),
// and a negative code means no printer for the task list.
struct StatusByteCase {
    int byte;
    int status;
};

class StatusByte : public StatusSequence, public ::testing::WithParamInterface<StatusByteCase> {};

TEST_P(StatusByte, DecodesAsASignedByte) {
    const StatusByteCase& c = GetParam();
    ASSERT_EQ(Report(c.byte), 0);
    // The block keeps the byte as sent, while the decoded status subtracts 256 from 128 upwards:
    // 200 becomes -56.
    EXPECT_EQ(m_config->StatusBlockCopy().m_nStatusCode, c.byte);
    EXPECT_EQ(m_config->m_nPrinterStatus, c.status);
    EXPECT_EQ(m_config->GetTaskAccessState(), c.status < 0 ? -1 : 1);
}

INSTANTIATE_TEST_SUITE_P(Bytes, StatusByte,
                         ::testing::Values(StatusByteCase{127, 127}, StatusByteCase{128, -128},
                                           StatusByteCase{200, -56}, StatusByteCase{254, -2},
                                           StatusByteCase{255, -1}),
                         [](const auto& info) { return "Byte" + std::to_string(info.param.byte); });

struct AccessCase {
    int from;
    int to;
    int signals;
};

// Sets the access state directly, so no emulated printer is needed.
class TaskAccess : public zq::test::PrintConfigFixture, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(TaskAccess, SignalsWhenCrossingAccess) {
    m_config->m_bTaskListPageOpen = true;
    m_config->SetTaskAccessState(GetParam().from);
    // Setting the starting state can itself signal, so the semaphore is emptied before the step
    // under test.
    while (WaitSemaphore(TaskListChangedSemaphore, 0) == 0) {
    }
    m_config->SetTaskAccessState(GetParam().to);
    int n = 0;
    while (WaitSemaphore(TaskListChangedSemaphore, 0) == 0) ++n;
    EXPECT_EQ(n, GetParam().signals);
    EXPECT_EQ(m_config->GetTaskAccessState(), GetParam().to);
}

// Moving from 0 to 1 or from 1 to -1 crosses between access and no access and signals once. Moving
// from 1 to 2 stays on the same side, and 1 to 1 changes nothing.
INSTANTIATE_TEST_SUITE_P(Cases, TaskAccess,
                         ::testing::Values(AccessCase{1, 2, 0}, AccessCase{0, 1, 1}, AccessCase{1, -1, 1},
                                           AccessCase{1, 1, 0}));

}  // namespace
