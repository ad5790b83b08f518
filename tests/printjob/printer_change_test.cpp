// The printer change handling: one run per second, the plate and the stored record of the
// new printer, the output port of the crate models and the touch-screen firmware notice.

#include <gtest/gtest.h>

#include "common/process_semaphores.h"
#include "peers/printer_emulator/word_decoder.h"
#include "printer_link_fixture.h"
#include "toolpath/printer_info.h"

namespace zq::test {
namespace {

// Checks what follows when the program takes on another printer, by calling PrinterChanged and
// then running by hand the jobs it queues. The link fixture's services put those jobs, the plate
// sizes and the upgrade notices into lists instead of acting on them, and SetUp replaces just the
// clock, so a test decides which second it is. Linked puts an emulated USB printer in place
// without a queued change, and RunUpdate carries the change out. A second change in one test needs
// m_now moved on first, or it is refused.
class PrinterChange : public PrinterLinkFixture {
protected:
    void SetUp() override {
        PrinterLinkFixture::SetUp();
        if (HasFatalFailure()) return;
        // The fixture's recorders are kept by changing a copy of the services; its own clock gives
        // a new second at each call and so would hide the limit of one run per second.
        PrinterChangeServices services = GetPrinterChangeServices();
        services.clock = [this] { return m_now.load(); };
        SetPrinterChangeServices(services);
    }
    // A USB printer of `type` linked, its change not yet handled.
    std::shared_ptr<peers::EmulatedUsbPrinter> Linked(int32_t type, int32_t hardware = 500) {
        auto printer = m_usb.AddPrinter("1234567");
        printer->WithState([&](peers::PrinterState& s) {
            LoadInformation(s, 1234567, type, hardware);
            s.outPorts[17] = 1;
        });
        EXPECT_EQ(m_model->ConnectPrinter_USB(L"1234567"), 0);
        EXPECT_EQ(m_config->UpdatePrinterInformation(false), 0);
        return printer;
    }
    // Runs the change itself; the three cloud jobs it starts are counted and dropped.
    size_t RunUpdate() {
        // Jobs are taken out under the lock but run without it, because a running job queues more
        // through runDetached, which takes the same mutex. Those land in the now empty m_jobs,
        // where PendingJobs counts them.
        std::vector<std::function<void()>> jobs;
        {
            std::lock_guard lock(m_mutex);
            jobs.swap(m_jobs);
        }
        for (auto& job : jobs) job();
        const size_t started = PendingJobs();
        DropJobs();
        return started;
    }

    std::atomic<long> m_now{1000};
};

TEST_F(PrinterChange, AtMostOneRunPerSecond) {
    m_config->PrinterChanged();
    TakeLog();
    m_config->PrinterChanged();
    EXPECT_NE(TakeLog().find("PrinterChanged error: call func once in 1 second"), std::string::npos);
    EXPECT_EQ(PendingJobs(), 1u);
    m_now = 1001;
    m_config->PrinterChanged();
    EXPECT_EQ(PendingJobs(), 2u);
}

TEST_F(PrinterChange, PlateRecordAndWaitersFollowTheNewPrinter) {
    Linked(10001);
    // A post left from linking would satisfy the wait below, so the count is cleared just before
    // the change.
    DrainSemaphore(ProcessSemaphores[PrinterUpdatedSemaphore]);
    m_config->PrinterChanged();
    EXPECT_EQ(RunUpdate(), 3u);
    ASSERT_EQ(m_planes.size(), 1u);
    EXPECT_EQ(m_planes[0], (std::vector<float>{-100, -90, 0, 100, 90, 150}));
    PrinterInfo stored;
    ASSERT_EQ(m_config->ReadVHPrintFromConfig("Printer1234567", stored), 0);
    EXPECT_EQ(stored.m_nSystemType, 10001);
    EXPECT_EQ(WaitSemaphore(ProcessSemaphores[PrinterUpdatedSemaphore], 0), 0);
    EXPECT_EQ(m_config->m_nConnectType.load(), 0);
    const std::vector<PageCall> calls = Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].first, "SYNC.closeLeftButton");
}

TEST_F(PrinterChange, PrinterWithoutBuildHeightKeepsThePlate) {
    PrinterInfo record = m_config->PrinterInfoCopy();
    record.m_dNozzleMaxHeight = 0;
    // No printer is linked here: the record alone says height 0 and serial 42, which gives the
    // section name Printer42.
    std::strcpy(record.m_strSystemSN, "42");
    m_config->SetPrinterInfo(record);
    m_config->PrinterChanged();
    EXPECT_EQ(RunUpdate(), 3u);
    EXPECT_TRUE(m_planes.empty());
    PrinterInfo stored;
    EXPECT_EQ(m_config->ReadVHPrintFromConfig("Printer42", stored), 0);
}

TEST_F(PrinterChange, CrateModelSwitchesPort17OffOnlyWhenIdle) {
    auto printer = Linked(10114);
    m_config->m_nPrinterStatus = 2;
    m_config->PrinterChanged();
    RunUpdate();
    int port = -1;
    printer->WithState([&port](peers::PrinterState& s) { port = s.outPorts[17]; });
    EXPECT_EQ(port, 1);
    // Still at 1000 the second change would be refused, and port 17 would stay at 1 whatever the
    // status.
    m_now = 1001;
    m_config->m_nPrinterStatus = 1;
    m_config->PrinterChanged();
    RunUpdate();
    printer->WithState([&port](peers::PrinterState& s) { port = s.outPorts[17]; });
    EXPECT_EQ(port, 0);
}

struct TouchScreenCase {
    int32_t type;
    int32_t hardware;
    int32_t version;  // bytes 2, 1, 0: major, minor, patch
    bool notice;
};

class TouchScreen : public PrinterChange, public ::testing::WithParamInterface<TouchScreenCase> {};

TEST_P(TouchScreen, OlderFirmwareGetsTheUpgradeNotice) {
    const TouchScreenCase& c = GetParam();
    auto printer = Linked(c.type, c.hardware);
    auto words = peers::WordDecoder::InstallOn(printer->Decoder());
    words->With([&c](peers::WordState& s) { s.variables[256] = c.version; });
    m_config->PrinterChanged();
    RunUpdate();
    ASSERT_EQ(m_notices.size(), c.notice ? 1u : 0u);
    if (c.notice) {
        EXPECT_NE(m_notices[0].find(L": 1.4.6"), std::wstring::npos);
    }
}

// 0x010200 is 1.2.0 and gets the notice on type 10116, 0x010404 is 1.4.4 and does not; 0x000909,
// 0.9.9, gets none either, so this is no plain less-than. Type 10112 gets it with hardware 10000
// but not with 500.
INSTANTIATE_TEST_SUITE_P(Cases, TouchScreen,
                         ::testing::Values(TouchScreenCase{10116, 500, 0x010200, true},
                                           TouchScreenCase{10116, 500, 0x010404, false},
                                           TouchScreenCase{10116, 500, 0x000909, false},
                                           TouchScreenCase{10115, 500, 0x010001, true},
                                           TouchScreenCase{10112, 10000, 0x010200, true},
                                           TouchScreenCase{10112, 500, 0x010200, false},
                                           TouchScreenCase{10001, 500, 0x010200, false}));

TEST_F(PrinterChange, NotifyPrinterChangedWakesTheStatusPoll) {
    DrainSemaphore(ProcessSemaphores[StatusWakeSemaphore]);
    // The change job is queued but not run here, so the wake-up comes from the call itself.
    m_model->NotifyPrinterChanged();
    EXPECT_EQ(PendingJobs(), 1u);
    EXPECT_EQ(WaitSemaphore(ProcessSemaphores[StatusWakeSemaphore], 0), 0);
}

}  // namespace
}  // namespace zq::test
