// The direct print and SD blocks over the network command channel to an emulated older
// printer on loopback, and the Wi-Fi reconnection wait of the SD form.

#include <thread>

#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "direct_print_fixture.h"
#include "lan_fixture.h"
#include "printer/link/cvh_wifi.h"
#include "printer/link/link_transport.h"
#include "printer/printer_ctrl.h"

namespace {

using namespace zq::test;
namespace peers = zq::peers;

// Sends direct prints and SD blocks to an emulated printer over a loopback connection and checks
// that the records arrive unchanged. SetUp resets the process-wide link and sender state,
// connects, and installs an observer that gathers the compiled records in m_compiled, which the
// tests compare with the state the emulator recorded. The lost-link tests go through
// SendAfterDrop, where a second thread plays the user and talks to the sender through m_control.
class DirectPrintLanTest : public LanFixture {
protected:
    void SetUp() override {
        LanFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the setup would go on with a broken fixture.
        if (HasFatalFailure()) return;
        PrinterCtrl::SetTimings(FastCtrlTimings());
        SetPrinterLinkTimings(FastLinkTimings());
        SetDirectPrintTimings(NoDirectPrintWaits());
        ResetLinkState();
        ResetBlockSendState();
        m_printer = &AddPrinter(2, 700);
        m_printer->UseClassicDecoder(std::make_shared<peers::ClassicDecoder>());
        m_printer->WithState([](peers::PrinterState& s) {
            s.systemVariables[0] = 3;
            s.systemVariables[16] = 1;
        });
        StartAll();
        Connect();
        SetDirectPrintProgramObserver([this](const std::vector<ProgCmd>& records) {
            m_compiled.insert(m_compiled.end(), records.begin(), records.end());
        });
    }
    void TearDown() override {
        // The observer holds this fixture's address, so it has to go before the fixture does.
        SetDirectPrintProgramObserver({});
        ::SetWifiMode(0);
        WifiChannel().CloseSocket();
        ResetLinkState();
        ResetBlockSendState();
        SetDirectPrintTimings(DirectPrintTimings{});
        SetPrinterLinkTimings(PrinterLinkTimings{});
        PrinterCtrl::SetTimings(PrinterCtrlTimings{});
        FreeSlicedModels();
        LanFixture::TearDown();
    }
    // Also runs on the answering thread after a drop. The search must find exactly one printer,
    // and the socket and Wi-Fi mode are published only once the connection by serial has
    // succeeded; a failed assertion leaves them as they were.
    void Connect() {
        int socket = -1;
        ASSERT_EQ(PrinterWIFI::instance()->SearchPrinters(1), 1);
        ASSERT_EQ(PrinterWIFI::instance()->ConnectPrinterWithSystemSN("700", socket), 0);
        ::SetWifiSockin(socket);
        ::SetWifiWaitTime(1);
        ::SetWifiMode(1);
    }
    peers::PrinterState State() {
        peers::PrinterState copy;
        m_printer->WithState([&](peers::PrinterState& s) { copy = s; });
        return copy;
    }
    // The emulator reads the stream on its own thread: wait until it has taken `count` records.
    std::vector<peers::RecordBytes> Streamed(size_t count) {
        // On a timeout the short list is returned, so the caller has to check the size before it
        // erases or compares. The list may also be longer than count.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (State().streamedRecords.size() < count && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return State().streamedRecords;
    }

    // SD blocks of `count` records over a connection that drops after `dropAfter` frames;
    // `user` answers the reconnection prompt on its own thread (none: no progress record).
    int SendAfterDrop(int dropAfter, int count, ProgCmdList& sent,
                      std::function<void(DirectPrintProgress&)> user) {
        // The sender waits for a reconnection only when it has a progress record; without a user
        // none is set and a lost link ends the send.
        if (user) ReconnectState = &m_control;
        peers::LanFaults faults;
        faults.dropAfterFrames = dropAfter;
        m_printer->SetFaults(faults);
        std::thread answer([&] {
            if (!user) return;
            AwaitPrompt(m_control, 4);
            user(m_control);
        });
        ProgCmdList list = NumberedRecords(count);
        sent = list;
        testing::internal::CaptureStdout();
        const int result = SendCmdbyNewWifiMode(list, 1, nullptr);
        testing::internal::GetCapturedStdout();
        // The thread uses user by reference and must finish before this function returns;
        // destroying it unjoined would end the process.
        answer.join();
        return result;
    }

    peers::PrinterEmulator* m_printer = nullptr;
    std::vector<ProgCmd> m_compiled;
    DirectPrintProgress m_control;
};

TEST_F(DirectPrintLanTest, AStreamedPrintArrivesWhole) {
    ASSERT_TRUE(PrinterCtrl::instance()->IsWifiMode());
    PrinterInfo printer = OlderPrinter(330);
    DirectPrintParam settings = PrintSettings();
    const CompilerTemperatures temperatures = PrintTemperatures();
    C2DCompTable table;
    DirectPrintProgress control;
    OwnedModels models;
    models.Add(SquareModel(3));
    EXPECT_EQ(PrinterCtrl::instance()->PrintModel(&models.list, printer, 0, settings, &table, control,
                                                  &temperatures),
              kDirectPrintDone);
    std::vector<peers::RecordBytes> expected;
    for (const ProgCmd& r : m_compiled)
        if (r.m_nCode != ProgCmd::kRunStoredProgram) expected.push_back(BytesOf(r));
    // The records sent ahead of the first layer do not pass the observer, so they are added to the
    // awaited count and then cut from the front.
    constexpr size_t kStartRecords = 7;
    auto got = Streamed(expected.size() + kStartRecords);
    ASSERT_EQ(got.size(), expected.size() + kStartRecords);
    got.erase(got.begin(), got.begin() + kStartRecords);
    EXPECT_EQ(got, expected);
    // On Wi-Fi the window never asks for room.
    for (const peers::ReceivedPacket& p : m_printer->CommandFrames()) {
        if (p.type == 0x200E) {
            EXPECT_NE(p.bytes[9], 'F');
        }
    }
}

TEST_F(DirectPrintLanTest, AnSdPrintArrivesWhole) {
    PrinterInfo printer = OlderPrinter(350);
    DirectPrintParam settings = PrintSettings();
    const CompilerTemperatures temperatures = PrintTemperatures();
    C2DCompTable table;
    DirectPrintProgress control;
    OwnedModels models;
    models.Add(SquareModel(3));
    EXPECT_EQ(PrintModel(&models.list, printer, 0, settings, &table, control, &temperatures),
              kDirectPrintDone);
    std::vector<peers::RecordBytes> expected = BytesOf(m_compiled);
    ProgCmd end;
    end.m_nCode = 1;
    // The buffer is sent full, with code 1 records behind the program. The resize would also cut a
    // longer program, so the model has to compile to at most one buffer.
    expected.resize(kSdBufferRecords, BytesOf(end));
    std::vector<peers::RecordBytes> saved;
    for (const peers::SdSave& save : State().sdSaves)
        saved.insert(saved.end(), save.records.begin(), save.records.end());
    EXPECT_EQ(saved, expected);
}

TEST_F(DirectPrintLanTest, ALostLinkWaitsForTheReconnectionAndSendsTheBufferAgain) {
    OnePacketForm = 1;
    ProgCmdList sent;
    EXPECT_EQ(SendAfterDrop(40, kSdBufferRecords, sent,
                            [this](DirectPrintProgress& control) {
                                // The order matters: the drop fault is lifted first so that the
                                // new connection stays up, the old socket closes, the new one is
                                // published, and only then does the prompt release the sender.
                                m_printer->SetFaults(peers::LanFaults{});
                                WifiChannel().CloseSocket();
                                Connect();
                                control.prompt.store(1);
                            }),
              1);
    ExpectLastBufferSaved(State(), sent);
}

TEST_F(DirectPrintLanTest, ACancelledReconnectionFailsTheSend) {
    ProgCmdList sent;
    EXPECT_EQ(SendAfterDrop(10, 100, sent,
                            [](DirectPrintProgress& control) {
                                // Cancel is stored before the prompt changes, so a sender that
                                // wakes on the prompt already finds it.
                                control.cancel.store(1);
                                control.prompt.store(0);
                            }),
              0);
}

TEST_F(DirectPrintLanTest, TheReconnectionWaitEndsWhenTheProgramExits) {
    ProgCmdList sent;
    EXPECT_EQ(
        SendAfterDrop(10, 100, sent,
                      [](DirectPrintProgress&) { SignalSemaphore(ProcessSemaphores[AppExitSemaphore]); }),
        0);
    // The 4 is still there because nobody answered; the exit semaphore alone ended the wait.
    EXPECT_EQ(m_control.prompt.load(), 4);
    // The semaphore belongs to the process; left signalled it would end the waits of later tests.
    DrainSemaphore(ProcessSemaphores[AppExitSemaphore]);
}

TEST_F(DirectPrintLanTest, WithoutAReconnectionRecordALostLinkFailsAtOnce) {
    ProgCmdList sent;
    EXPECT_EQ(SendAfterDrop(10, 100, sent, {}), 0);
}

}  // namespace
