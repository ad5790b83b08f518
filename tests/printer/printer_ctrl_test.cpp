/*
 * Drives the process-wide PrinterCtrl against an emulated USB printer and checks what a caller can
 * observe. A test loads state or faults into the emulated printer, makes a call, then compares the
 * returned code with the frames sent, the error chain and the log text. The controller, the error
 * chain, the log and the configured printer record are shared by the whole process, so the fixture
 * deletes the log, blanks the record and frees the busy flag around each test. Tests that depend
 * on time install their own timings before the call they examine.
 */
#include "printer/printer_ctrl.h"

#include <filesystem>
#include <thread>

#include "common/log.h"
#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "printjob/print_config.h"
#include "support/file_text.h"
#include "usb_fixture.h"

namespace {

namespace peers = zq::peers;
using zq::test::Bytes;
using zq::test::UsbFixture;

// Opens the emulated printer on top of UsbFixture. The blank configured record matters because its
// m_nHardwareVer decides whether control requests go out; tests that need them set it to 10000.
class FacadeTest : public UsbFixture {
protected:
    void SetUp() override {
        UsbFixture::SetUp();
        // Log checks search the whole file, so text left by an earlier test could satisfy or spoil
        // them.
        DeleteLogFile();
        m_printer = OpenPrinter();
        *CPrintConfig::instance()->m_pPrinterInfo = PrinterInfo();
    }
    void TearDown() override {
        // A failed ASSERT can leave a test while it still holds the busy flag. Without this
        // release later tests would get -2 from their calls.
        PrinterCtrl::instance()->UnlockSilent();
        *CPrintConfig::instance()->m_pPrinterInfo = PrinterInfo();
        UsbFixture::TearDown();
    }
    // Returns the whole log as one string, read anew at each call, so a copy taken earlier does
    // not show later lines.
    std::string Log() const {
        std::wstring file;
        GetLogPath(file, true);
        return zq::test::ReadFileText(std::filesystem::path(file));
    }
    // The chain lists the newest code first, without its minus sign, joined by dots, and is "()"
    // when empty. At most n codes are returned, so a test expecting more than five must pass a
    // larger n.
    std::wstring Stack(unsigned n = 5) { return CErrorCode::instance()->GetErrorChain(n); }
    // The line's text part comes from the translation tables; the rest is fixed.
    std::string FailureLine(int code, const std::string& detail, const std::string& name) {
        (void)code;
        // The code is not part of the result: (-3147, "", "GetPrinterStatus") gives "[]
        // (GetPrinterStatus)". A match proves the detail and the name, while the code itself is
        // checked through the return value and the chain.
        return "[" + detail + "] (" + name + ")";
    }

    PrinterCtrl* m_ctrl = PrinterCtrl::instance();
    std::shared_ptr<peers::EmulatedUsbPrinter> m_printer;
};

// The flag is taken on the test's own thread and the calls still fail, so it is not recursive: a
// holder that calls a locking method gets -2 as well.
TEST_F(FacadeTest, BusyFlagHeldElsewhereGivesMinusTwoWithoutTouchingThePrinter) {
    ASSERT_TRUE(m_ctrl->TryLockOnce());
    int32_t value = 99;
    EXPECT_EQ(m_ctrl->GetSystemVar(3, value), -2);
    // The output argument keeps its old value when the flag is not obtained, so callers must look
    // at the return code first.
    EXPECT_EQ(value, 99);
    EXPECT_TRUE(m_printer->Frames().empty());
    EXPECT_EQ(Stack(), L"(2)");
    EXPECT_NE(Log().find(FailureLine(-2, "", "GetSystemVar")), std::string::npos);
    uint8_t idle = 7;
    EXPECT_EQ(m_ctrl->PrinterIsIdle(idle), -2);
    EXPECT_EQ(m_ctrl->SetWifiMode(0), 0);  // takes no flag
    EXPECT_FALSE(m_ctrl->TryLockOnce());   // the holder keeps it
    m_ctrl->Unlock(L"x");
    // Taking the flag again proves that Unlock really released it, and the line after gives it
    // back.
    EXPECT_TRUE(m_ctrl->TryLockOnce());
    m_ctrl->UnlockSilent();
}

TEST_F(FacadeTest, TwoThreadsBothGetTheirAnswer) {
    PrinterCtrlTimings t = zq::test::FastCtrlTimings();
    // The thread that loses the race has to keep retrying until the other one has finished its
    // exchange. With few attempts it could give up with -2 and the test would depend on
    // scheduling.
    t.lockAttempts = 500;
    PrinterCtrl::SetTimings(t);
    m_printer->WithState([](peers::PrinterState& s) { s.systemVariables[5] = 55; });
    int results[2] = {-1, -1};
    int32_t values[2] = {};
    // Each thread writes to its own array slots, and the slots are read after both joins, so the
    // test adds no data race of its own.
    std::thread a([&] { results[0] = m_ctrl->GetSystemVar(5, values[0]); });
    std::thread b([&] { results[1] = m_ctrl->GetSystemVar(5, values[1]); });
    a.join();
    b.join();
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_EQ(values[0], 55);
    EXPECT_EQ(values[1], 55);
}

// The same silent printer produces a different code for each operation, which lets a caller tell
// from the code alone which request failed.
TEST_F(FacadeTest, LinkFailureGivesTheOperationsCode) {
    peers::UsbFaults faults;
    faults.noAnswer = true;
    m_printer->SetFaults(faults);
    int32_t v = 0;
    EXPECT_EQ(m_ctrl->GetSystemVar(1, v), -3167);
    EXPECT_EQ(m_ctrl->IsSystemIdle(v), -3100);
    uint8_t idle = 0;
    EXPECT_EQ(m_ctrl->PrinterIsIdle(idle), -3181);
    EXPECT_EQ(m_ctrl->GetPrinterStatus_Int(v), -3147);
    EXPECT_EQ(m_ctrl->SetLedFreq(2), -3150);
    EXPECT_EQ(m_ctrl->GetInPort(1, v), -3122);
    // Six calls failed, so six codes are requested; the default of five would drop 3167, the
    // oldest.
    EXPECT_EQ(Stack(6), L"(3122.3150.3147.3181.3100.3167)");
    // GetPrinterStatus_Int writes its log line under the name GetPrinterStatus, so the name in the
    // log does not tell it apart from the block read.
    EXPECT_NE(Log().find(FailureLine(-3147, "", "GetPrinterStatus")), std::string::npos);
    EXPECT_EQ(m_ctrl->TryLockOnce(), true);  // every failure released the flag
    m_ctrl->UnlockSilent();
}

TEST_F(FacadeTest, WithNoPrinterLinkedFailedCallsAreAStateLoggedOnce) {
    // A fresh install polls and asks with no printer: the state, once, as information.
    m_printer->Unplug();
    // Unplugging alone leaves the transport open. Closing it as well makes the following calls run
    // with no printer linked, which is the state under test.
    UsbTransport().Close();
    // States already reported by earlier calls in this process would suppress the lines expected
    // below.
    ForgetReportedStates();
    int32_t v = 0;
    PrinterStatusBlock block;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_ctrl->GetPrinterStatus(block), -3153);
        EXPECT_EQ(m_ctrl->GetPrinterStatus_Int(v), -3147);
    }
    PrinterInfo record;
    EXPECT_EQ(m_ctrl->GetPrinterInfo(record), -3117);
    // The last pass of the loop pushed 3153 and then 3147, and GetPrinterInfo added 3117. The
    // chain records repeated failures even though the log mentions them once.
    EXPECT_EQ(Stack(3), L"(3117.3147.3153)");
    std::string log = Log();
    EXPECT_EQ(log.find("[!]error"), std::string::npos) << log;
    // The block read and the status word read report under one name, each code once.
    for (const std::string line : {"-3153[] (GetPrinterStatus)", "-3147[] (GetPrinterStatus)"}) {
        ASSERT_NE(log.find(line), std::string::npos) << log;
        // The second search starts one character past the first hit. The ASSERT above has to come
        // first, because npos + 1 would wrap to 0 and search from the beginning.
        EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "once: " << log;
    }
    EXPECT_NE(log.find("[] (GetPrinterInfo)"), std::string::npos) << log;

    // Linked again, a failure is an error.
    m_printer->Plug();
    // This successful exchange links the printer again before the fault is set, so the next
    // failure happens on a live link.
    EXPECT_EQ(m_ctrl->GetSystemVar(1, v), 0);
    peers::UsbFaults faults;
    faults.noAnswer = true;
    m_printer->SetFaults(faults);
    DeleteLogFile();
    EXPECT_EQ(m_ctrl->GetSystemVar(1, v), -3167);
    log = Log();
    EXPECT_NE(log.find("[!]error"), std::string::npos) << log;
}

TEST_F(FacadeTest, IdleAnswers) {
    // Variable 0 holds the running state: 3 is idle, and the wait tests use 2 as a state that is
    // not. Both idle queries turn 3 into 1.
    m_printer->WithState([](peers::PrinterState& s) { s.systemVariables[0] = 3; });
    int32_t idle = 0;
    EXPECT_EQ(m_ctrl->IsSystemIdle(idle), 0);
    EXPECT_EQ(idle, 1);
    uint8_t byte = 0;
    EXPECT_EQ(m_ctrl->PrinterIsIdle(byte), 0);
    EXPECT_EQ(byte, 1);
}

// Queues one reply per state, each a four-byte value followed by the closing byte 6, so that
// successive idle reads see a scripted sequence.
void QueueState(peers::EmulatedUsbPrinter& printer, std::initializer_list<int32_t> states) {
    for (int32_t s : states) {
        Bytes reply;
        zq::test::Put32(reply, static_cast<uint32_t>(s));
        reply.push_back(6);
        printer.QueueReply(reply);
    }
}

TEST_F(FacadeTest, WaitEndsOnTheThirdIdleAnswerInARow) {
    // The first 3 starts a run that the 2 breaks, and the next three 3s complete it on the fifth
    // read. The last 2 stays unread, hence five frames. In the expected log text five dots stand
    // for the reads, with a \r after the four that answered 3.
    QueueState(*m_printer, {3, 2, 3, 3, 3, 2});
    EXPECT_EQ(m_ctrl->WaitForPrinterIdle(10, 2), 0);
    EXPECT_EQ(m_printer->Frames().size(), 5u);
    std::string log = Log();
    std::erase(log, '\n');  // each log entry ends with its own line feed
    EXPECT_NE(log.find("wait 10 .\r..\r.\r.\r"), std::string::npos) << log;
}

TEST_F(FacadeTest, WaitTimesOutOnceTheClockMovedOn) {
    PrinterCtrlTimings t = zq::test::FastCtrlTimings();
    // The counter is shared with the lambda, so a copy kept in the timings stays valid after this
    // function returns. It advances by one second at each reading (1000, 1001, ...), so a limit of
    // 0 is exceeded without real waiting.
    auto now = std::make_shared<std::atomic<std::time_t>>(1000);
    t.wallClock = [now] { return now->fetch_add(1); };
    PrinterCtrl::SetTimings(t);
    QueueState(*m_printer, {2});
    EXPECT_EQ(m_ctrl->WaitForPrinterIdle(0), -3101);
    EXPECT_EQ(Stack(), L"(3101)");
}

// The failing idle read pushes 3100 and the wait pushes the same code again for itself. A timeout,
// by contrast, leaves a single 3101, since no inner call failed.
TEST_F(FacadeTest, WaitPassesOnTheIdleReadsCodeTwice) {
    peers::UsbFaults faults;
    faults.noAnswer = true;
    m_printer->SetFaults(faults);
    EXPECT_EQ(m_ctrl->WaitForPrinterIdle(5), -3100);
    EXPECT_EQ(Stack(), L"(3100.3100)");
    EXPECT_NE(Log().find(FailureLine(-3100, "", "WaitForPrinterIdle")), std::string::npos);
}

TEST_F(FacadeTest, ApplicationExitEndsTheWait) {
    m_printer->WithState([](peers::PrinterState& s) { s.systemVariables[0] = 2; });
    // Signals left over from earlier use are removed first, so that the wait is ended by exactly
    // the one raised here. Variable 0 stays at 2, so idleness cannot end it.
    DrainSemaphore(ProcessSemaphores[AppExitSemaphore]);
    SignalSemaphore(ProcessSemaphores[AppExitSemaphore]);
    EXPECT_EQ(m_ctrl->WaitForPrinterIdle(100), -3);
    EXPECT_EQ(m_printer->Frames().size(), 1u);
}

TEST_F(FacadeTest, ModelFlagFromVariable98) {
    // 0x20 sets the flag, while 0x1F fills the five bits below it and leaves it clear. A check for
    // any nonzero value would fail the second case.
    m_printer->WithState([](peers::PrinterState& s) { s.systemVariables[98] = 0x20; });
    EXPECT_TRUE(m_ctrl->TestModelFlag());
    m_printer->WithState([](peers::PrinterState& s) { s.systemVariables[98] = 0x1F; });
    EXPECT_FALSE(m_ctrl->TestModelFlag());
    EXPECT_TRUE(m_ctrl->KeepControl());
}

TEST_F(FacadeTest, InformationCodes) {
    PrinterInfo r;
    // A firmware number of 0 counts as no usable answer and gives -3117. Losing the printer at
    // frame 8, after the firmware and information reads, gives -3118 instead.
    m_printer->WithState([](peers::PrinterState& s) { s.firmwareNumber = 0; });
    EXPECT_EQ(m_ctrl->GetPrinterInfo(r), -3117);
    m_printer->WithState([](peers::PrinterState& s) { s.firmwareNumber = 300; });
    peers::UsbFaults faults;
    faults.unplugAtFrame = 8;
    m_printer->SetFaults(faults);
    m_printer->ClearFrames();
    EXPECT_EQ(m_ctrl->GetPrinterInfo(r), -3118);
}

TEST_F(FacadeTest, SavingOnAClassicPrinterSendsNoFollowUp) {
    PrinterInfo r;
    EXPECT_EQ(m_ctrl->SavePrinterInfoToSD(r), 0);
    for (const Bytes& f : m_printer->Frames()) EXPECT_NE(f[0], 'E');
}

TEST_F(FacadeTest, SavingOnANetworkPrinterAsksItToReadItsRecordAgain) {
    // This value in the configured record makes the controller treat the printer as a network
    // model; the blank record in the previous test sends no 'E' frame.
    CPrintConfig::instance()->m_pPrinterInfo->m_nHardwareVer = 10000;
    m_printer->Decoder().SetOpcodeHandler('E', [](const uint8_t*, size_t, peers::PrinterState&) {
        return peers::Replies{{0, 0, 4, 0, 0, 0, 0xBC, 0xFD, 0xFF, 0xFF, 6}};  // result word -580
    });
    PrinterInfo r;
    // The save itself goes through, and the result of the follow-up request becomes the return
    // value. The bytes BC FD FF FF, low byte first, are 0xFFFFFDBC, which is -580.
    EXPECT_EQ(m_ctrl->SavePrinterInfoToSD(r), -580);
    EXPECT_EQ(m_printer->Frames().back(), (Bytes{'E', 0x48}));
    EXPECT_EQ(Stack(), L"(580.580)");
}

TEST_F(FacadeTest, StopAllMoveWaitsForIdle) {
    m_printer->WithState([](peers::PrinterState& s) { s.systemVariables[0] = 3; });
    EXPECT_EQ(m_ctrl->StopAllMove(), 0);
    // A single idle answer is enough here, whereas WaitForPrinterIdle(10, 2) above needed three in
    // a row.
    EXPECT_EQ(m_printer->Frames().size(), 6u);  // four axes, the program, one idle read
}

TEST_F(FacadeTest, StopAllMoveOnABusyPrinterReportsTheWaitTwice) {
    PrinterCtrlTimings t = zq::test::FastCtrlTimings();
    // The clock moves one second per reading, so the wait reaches its limit whatever its length
    // while the test stays fast.
    auto now = std::make_shared<std::atomic<std::time_t>>(0);
    t.wallClock = [now] { return now->fetch_add(1); };
    PrinterCtrl::SetTimings(t);
    m_printer->WithState([](peers::PrinterState& s) { s.systemVariables[0] = 2; });
    // 'S' sets the emulated printer idle; keep it running.
    m_printer->Decoder().SetOpcodeHandler(
        'S', [](const uint8_t*, size_t, peers::PrinterState&) { return peers::Replies{{6}}; });
    EXPECT_EQ(m_ctrl->StopAllMove(), -3101);
    // One 3101 comes from the wait and the second from StopAllMove passing it on.
    EXPECT_EQ(Stack(), L"(3101.3101)");
}

TEST_F(FacadeTest, InitialPrinterEmptiesTheStackFirst) {
    // If the chain were not emptied first, the failed call below would read "(2.1)". Emptying
    // happens even when the busy flag cannot be taken.
    CErrorCode::instance()->Push(-1);
    ASSERT_TRUE(m_ctrl->TryLockOnce());
    EXPECT_EQ(m_ctrl->InitialPrinter(), -2);
    EXPECT_EQ(Stack(), L"(2)");
    m_ctrl->UnlockSilent();
    EXPECT_EQ(m_ctrl->InitialPrinter(), 0);
    EXPECT_EQ(Stack(), L"()");
}

// Control is requested with the word 1000 before anything else. A payload byte of 0 means refusal:
// the call stops after that one frame, and the code 4 enters the chain three times as it passes
// outward.
TEST_F(FacadeTest, InitialPrinterRefusedControlSendsNothing) {
    CPrintConfig::instance()->m_pPrinterInfo->m_nHardwareVer = 10000;
    m_printer->Decoder().SetOpcodeHandler('E', [](const uint8_t*, size_t, peers::PrinterState&) {
        return peers::Replies{{0, 0, 1, 0, 0, 0, 0, 6}};  // access refused
    });
    EXPECT_EQ(m_ctrl->InitialPrinter(), -4);
    ASSERT_EQ(m_printer->Frames().size(), 1u);
    Bytes word = {'E', 0x03};
    zq::test::Put32(word, 1000);
    EXPECT_EQ(m_printer->Frames()[0], word);
    EXPECT_EQ(Stack(), L"(4.4.4)");
}

TEST_F(FacadeTest, InitialPrinterWithControlReleasesIt) {
    CPrintConfig::instance()->m_pPrinterInfo->m_nHardwareVer = 10000;
    // The link keeps its own copy of the printer record beside the configured one, and this test
    // gives both the network hardware version.
    SetLinkPrinterInfo(*CPrintConfig::instance()->m_pPrinterInfo);
    m_printer->Decoder().SetOpcodeHandler('E', [](const uint8_t*, size_t, peers::PrinterState&) {
        return peers::Replies{{0, 0, 1, 0, 0, 0, 1, 6}};
    });
    EXPECT_EQ(m_ctrl->InitialPrinter(), 0);
    // The release uses the same request as taking control, with -1 in place of 1000. It must be
    // the last frame, after the initialisation is done.
    Bytes release = {'E', 0x03, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(m_printer->Frames().back(), release);
}

// The input port counts once variable 49 carries 0x100; before that the answer is -3177. With it,
// port value 0 gives 0 and port value 1 gives -3176.
TEST_F(FacadeTest, MaterialCheckerCodes) {
    EXPECT_EQ(m_ctrl->GetMatChecker1Status(), -3177);
    m_printer->WithState([](peers::PrinterState& s) {
        s.systemVariables[49] = 0x100;
        s.inPorts[0] = 0;
    });
    EXPECT_EQ(m_ctrl->GetMatChecker1Status(), 0);
    m_printer->WithState([](peers::PrinterState& s) { s.inPorts[0] = 1; });
    EXPECT_EQ(m_ctrl->GetMatChecker1Status(), -3176);
}

TEST_F(FacadeTest, ValueAnswersOnOldFirmware) {
    int32_t job = 5, layer = 6;
    EXPECT_EQ(m_ctrl->GetStopLayer(job, layer), -3168);
    EXPECT_EQ(job, 5);
    EXPECT_EQ(layer, 6);
    int32_t total = 9;
    EXPECT_EQ(m_ctrl->GetTotalPrintTime(total), -3170);
    uint8_t record[kCartridgeRecordSize];
    int amount = 0;
    // Success here does not mean there is a reading: on old firmware the call returns 0 and puts
    // -1 in the amount. GetSystemFuncs likewise returns 0 and clears the bits.
    EXPECT_EQ(m_ctrl->GetCurMaterialOnPrinter(record, amount), 0);
    EXPECT_EQ(amount, -1);
    int32_t bits = 3;
    EXPECT_EQ(m_ctrl->GetSystemFuncs(bits), 0);
    EXPECT_EQ(bits, 0);
}

TEST_F(FacadeTest, ValueAnswersOnNewFirmware) {
    // Sets the firmware the link believes it talks to, which is enough to enable these requests
    // without reading the printer record first.
    SetLinkFirmware(351, 1, 0);
    m_printer->WithState([](peers::PrinterState& s) {
        s.stopLayer = 40;
        s.stopJobWord = 10;
        s.totalPrintTime = 77;
    });
    int32_t job = 0, layer = 0, total = 0;
    EXPECT_EQ(m_ctrl->GetStopLayer(job, layer), 0);
    EXPECT_EQ(job, 10);
    EXPECT_EQ(layer, 40);
    EXPECT_EQ(m_ctrl->GetTotalPrintTime(total), 0);
    EXPECT_EQ(total, 77);
}

TEST_F(FacadeTest, UsbPrinterListAndConnect) {
    UsbTransport().Close();
    // An empty bus replaces the fixture's one, so the list finds nothing. That is a quiet result:
    // the count is overwritten with 0 and no code enters the chain.
    platform::SetUsbBus(std::make_shared<peers::EmulatedUsbBus>());
    PrinterInfo records[2];
    int count = 5;
    EXPECT_EQ(m_ctrl->GetUSBPrinterList_Info(2, records, count), kQuietResult);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Stack(), L"()");
    // The fixture's bus has to be back before connecting, since the printer with serial 1234567 is
    // on it and 7654321 is not.
    platform::SetUsbBus(m_bus);
    EXPECT_EQ(m_ctrl->ConnectUSBPrinter("7654321"), -3154);
    EXPECT_NE(Log().find(FailureLine(-3154, "7654321", "ConnectUSBPrinter")), std::string::npos);
    EXPECT_EQ(m_ctrl->ConnectUSBPrinter("1234567"), 0);
    EXPECT_NE(Log().find("ConnectUSBPrinter 1234567 OK \r\n"), std::string::npos);
}

TEST_F(FacadeTest, PasswordOfTheAccessPointStaysOutOfTheLog) {
    // The call is made to fail because failure lines carry a detail field, where an argument could
    // end up. The field stays empty for ConnectAP.
    peers::UsbFaults faults;
    faults.noAnswer = true;
    m_printer->SetFaults(faults);
    const uint8_t address[24] = {};
    EXPECT_EQ(m_ctrl->ConnectAP("home", "s3cret-pass", 1, 1, address), -3158);
    EXPECT_EQ(Log().find("s3cret-pass"), std::string::npos);
    EXPECT_NE(Log().find(FailureLine(-3158, "", "ConnectAP")), std::string::npos);
}

// Two records are stored, so entries 0 and 1 are filled and entry 2 receives code -1 as the end
// mark. A caller's table therefore needs one entry more than the program has records.
TEST_F(FacadeTest, StoredProgramReadsBackRecordByRecord) {
    m_printer->WithState([](peers::PrinterState& s) {
        peers::RecordBytes r{};
        r[0] = 3;
        s.storedPrograms[2] = {r, r};
    });
    ProgCmd table[64];
    EXPECT_EQ(m_ctrl->GetRomProg(2, table), 0);
    EXPECT_EQ(table[1].m_nCode, 3);
    EXPECT_EQ(table[2].m_nCode, -1);
    EXPECT_EQ(m_printer->Frames()[1], (Bytes{'L', 0x52, 1}));
    EXPECT_EQ(m_ctrl->GetRomProg(5, table), -3114);  // empty program
}

}  // namespace
