#pragma once
// The printer pages under test: the recorded main page and its real dispatcher in front of
// emulated printers. PrinterPageTest links printers over the emulated USB bus (older ones
// speaking the classic commands, network-generation ones the "E" words too) and over the
// loopback LAN; PrintPageTest adds a print job's scene of ready-made cube tasks in front of
// a network-generation printer on USB. The status poll, the job list and the printer waits
// are stepped or shortened: no test sleeps for real.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/page_flags.h"
#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "common/text_conversions.h"
#include "handlers/printer_page_state.h"
#include "handlers/printer_status_poll.h"
#include "page_test_env.h"
#include "peers/printer_emulator/word_decoder.h"
#include "platform/workspace.h"
#include "printer/word_fixture.h"
#include "printjob/print_job_fixture.h"
#include "printjob/printer_link_fixture.h"

namespace zq::test {

// The poll's waits answered at once: a pass sees a wake signal that is already there.
inline StatusPollClock SteppedPollClock() {
    StatusPollClock clock;
    clock.waitWake = [](uint32_t) { return WaitSemaphore(ProcessSemaphores[StatusWakeSemaphore], 0) == 0; };
    clock.pause = [](std::chrono::milliseconds) {};
    return clock;
}

inline TaskListTiming FastTaskListTiming() {
    TaskListTiming t;
    t.waitStepMs = 1;
    t.statusChangeDelay = std::chrono::milliseconds(0);
    t.retryPause = std::chrono::milliseconds(0);
    t.startPause = std::chrono::milliseconds(0);
    t.startWaitStepMs = 1;
    return t;
}

// What the page handlers share process-wide, back to its start.
inline void ResetPrinterPageState() {
    ApListBusy = 0;
    PrinterListPageShown = 0;
    TaskListStopFlag = 0;
    SetLastTaskListDigest("");
    UsbDeviceReconfigured = 0;
    StatusPollPaused = 0;
    TaskListDelayFlag = false;
    PrintTaskJobPosition = 10;
}

inline void DrainPageSemaphores() {
    for (SemaphoreHandle s : {ProcessSemaphores[StatusWakeSemaphore],
                              ProcessSemaphores[StatusCancelSemaphore], ProcessSemaphores[AppExitSemaphore],
                              ProcessSemaphores[UserStopSemaphore], TaskListChangedSemaphore})
        while (WaitSemaphore(s, 0) == 0) {
        }
}

class PrinterPageTest : public PrinterLinkFixture, public PageEnvironment {
protected:
    void SetUp() override {
        PrinterLinkFixture::SetUp();
        if (HasFatalFailure()) return;
        SetUpPage();
        PrinterCtrl::SetTimings(FastWordTimings());
        ResetPrinterPageState();
        DrainPageSemaphores();
        SetStatusPollClock(SteppedPollClock());
        SetTaskListTiming(FastTaskListTiming());
        platform::SetDefaultHandlerOpener([this](const std::string& target) {
            m_opened.push_back(target);
            return false;
        });
    }
    void TearDown() override {
        // Long-running page threads end before the printers go.
        StopTaskListThread();
        SignalSemaphore(ProcessSemaphores[StatusCancelSemaphore]);
        TearDownPage();
        DrainPageSemaphores();
        platform::SetDefaultHandlerOpener({});
        SetStatusPollClock({});
        SetTaskListTiming(TaskListTiming{});
        ResetPrinterPageState();
        PrinterCtrl::instance()->UnlockSilent();
        PrinterLinkFixture::TearDown();
    }

    // A USB printer whose record says which generation it is; a network-generation one
    // answers the "E" words too.
    std::shared_ptr<peers::EmulatedUsbPrinter> AddUsb(const std::string& serial, bool networkGeneration,
                                                      int32_t type = 10001) {
        auto printer = m_usb.AddPrinter(serial);
        printer->WithState([&](peers::PrinterState& s) {
            LoadInformation(s, std::stoi(serial), type, networkGeneration ? 10000 : 500);
        });
        if (networkGeneration) m_words = peers::WordDecoder::InstallOn(printer->Decoder());
        return printer;
    }
    // Links it through the page, as the printer list does.
    std::shared_ptr<peers::EmulatedUsbPrinter> LinkUsb(const std::string& serial, bool networkGeneration) {
        auto printer = AddUsb(serial, networkGeneration);
        EXPECT_EQ(Answer("async_connect_usb", Params({{"psn", serial}})), Done());
        DropJobs();
        DrainPageSemaphores();
        printer->ClearFrames();
        return printer;
    }
    std::string Call(int id) { return Answer("async_call_function", Params({{"ID", std::to_string(id)}})); }
    // The texts of the dialogs shown so far.
    std::vector<std::wstring> DialogTexts() const {
        std::vector<std::wstring> texts;
        for (const auto& shown : m_dialogs->shown)
            texts.push_back(shown.messageText + L"|" + shown.informativeText);
        return texts;
    }

    // The error dialog of that code was shown (its message first).
    bool ErrorShown(size_t index, int code) const {
        if (index >= m_dialogs->shown.size()) return false;
        const std::wstring head = CErrorCode::instance()->GetErrorMessage(code) + L"\r";
        return m_dialogs->shown[index].messageText.compare(0, head.size(), head) == 0;
    }

    std::shared_ptr<peers::WordDecoder> m_words;
    std::vector<std::string> m_opened;
};

class PrintPageTest : public WordFixture, public PrintJobEnvironment, public PageEnvironment {
protected:
    using PageEnvironment::Answer;

    void SetUp() override {
        WordFixture::SetUp();
        InstallJob();
        SetUpPage();
        ResetPrinterPageState();
        DrainPageSemaphores();
        SetTaskListTiming(FastTaskListTiming());
        m_config->SetPrinterInfo(NetworkPrinterRecord());
        m_config->m_nPrinterStatus = 1;
        SetPrinterConnectState(1);
        m_words->With([](peers::WordState& s) { s.variables[256] = 66821; });
        m_printer->WithState([](peers::PrinterState& s) {
            s.systemVariables[0] = 3;
            s.systemVariables[16] = 1;
            s.statusBlock[0] = 3;
            s.statusBlock[1] = 1;
        });
        m_gate.InstallOn(*m_printer, m_words);
    }
    void TearDown() override {
        m_gate.Open();
        StopTaskListThread();
        TearDownPage();
        RemoveJob();
        DrainPageSemaphores();
        SetTaskListTiming(TaskListTiming{});
        ResetPrinterPageState();
        SetPrinterConnectState(0);
        WordFixture::TearDown();
    }
    std::string Call(int id) { return Answer("async_call_function", Params({{"ID", std::to_string(id)}})); }

    GatedWords m_gate;
};

}  // namespace zq::test
