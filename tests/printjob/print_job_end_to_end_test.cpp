// A whole print from the request to the printer and back: a sliced cube uploaded to an
// emulated network-generation printer and streamed to an emulated older one, its progress in
// the page status reply, pause, resume and stop; a printer that vanishes during the upload;
// and the program's exit during an upload and during slicing, after which every job thread
// has been joined.

#include <cjson/cJSON.h>

#include "common/translation.h"
#include "print_job_fixture.h"
#include "printer/direct_print_fixture.h"
#include "printer/printer_ctrl.h"

namespace {

namespace peers = zq::peers;
using zq::test::Eventually;

// Builds the whole page status and returns only its SliceAndSending part as text. The printed text
// is a separate allocation, so it is copied and freed apart from the tree. Each call counts as a
// read by the page, and some entries are reported only once, so an extra call can change what the
// next one returns.
std::string SliceAndSending() {
    cJSON* o = cJSON_CreateObject();
    CPrintConfig::instance()->BuildAppStatusJSON(o);
    char* text = cJSON_PrintUnformatted(cJSON_GetObjectItemCaseSensitive(o, "SliceAndSending"));
    std::string out = text;
    cJSON_free(text);
    cJSON_Delete(o);
    return out;
}

void SignalExit() {
    // A successful wait takes one count off a semaphore, so many signals are given to leave enough
    // for several threads that look at it repeatedly.
    for (int i = 0; i < 500; ++i) SignalSemaphore(ProcessSemaphores[AppExitSemaphore]);
}

// Every thread of the job ends once the program exits.
void ExpectJobThreadsJoin() {
    // All three are joined before anything is checked, so a failed expectation does not leave one
    // of them unjoined.
    SliceMonitorThreadHandle.Join();
    SliceThreadHandle.Join();
    SendWatcherThreadHandle.Join();
    EXPECT_FALSE(SliceMonitorThreadHandle.Joinable());
    EXPECT_FALSE(SliceThreadHandle.Joinable());
    EXPECT_FALSE(SendWatcherThreadHandle.Joinable());
}

class NetworkPrint : public zq::test::WordFixture, public zq::test::PrintJobEnvironment {
protected:
    void SetUp() override {
        WordFixture::SetUp();
        InstallJob();
        m_config->SetPrinterInfo(zq::test::NetworkPrinterRecord());
        m_config->m_nPrinterStatus = 1;
        m_words->With([](peers::WordState& s) { s.variables[256] = 66821; });
        // The job refreshes the printer's status: idle.
        m_printer->WithState([](peers::PrinterState& s) {
            // The status is kept in two places, the system variables and the status block, and
            // both are set alike so that either way of reading it gives idle.
            s.systemVariables[0] = 3;
            s.systemVariables[16] = 1;
            s.statusBlock[0] = 3;
            s.statusBlock[1] = 1;
        });
        m_gate.InstallOn(*m_printer, m_words);
        scene.tasks.push_back(zq::test::CubeTask(zq::test::NetworkPrinterRecord(), "cube", 30));
        // The record list belongs to a singleton and can hold entries of earlier tests, so the
        // tests count the growth from here.
        m_recordsBefore = BackService::instance().RecordsSnapshot().size();
    }
    void TearDown() override {
        // Must come before RemoveJob: an upload held at the gate cannot finish, and joining its
        // thread would wait forever.
        m_gate.Open();
        RemoveJob();
        WordFixture::TearDown();
    }
    void Exit(int32_t variable) {
        m_words->With([=](peers::WordState& s) { s.variables[variable] = 0; });
    }

    zq::test::GatedWords m_gate;
    size_t m_recordsBefore = 0;
};

TEST_F(NetworkPrint, ACubeIsUploadedPrintedPausedResumedAndStopped) {
    // Closed before the print starts, so that the very first block word is held and the upload is
    // certain to be under way when the status is read.
    m_gate.Close();
    ASSERT_EQ(0, model->Print(0, "", 0));
    // The counter is raised just before the wait at the gate, so a value above 0 means that a
    // block has arrived there.
    ASSERT_TRUE(Eventually([&] { return m_gate.blocks.load() > 0; }));
    EXPECT_NE(std::string::npos, SliceAndSending().find(R"("SendIsRuning":"1")"));
    m_gate.Open();
    AwaitJob();

    const peers::WordState s = m_words->Snapshot();
    ASSERT_EQ(1u, s.tasks.size());
    EXPECT_EQ("cube.tsk0", s.tasks[0].name);
    ASSERT_EQ(1u, s.jobs.size());
    EXPECT_EQ(0, s.variables.at(316));  // started
    EXPECT_TRUE(Errors().empty());
    // The message box comes from a thread of its own, which may still be running after the monitor
    // thread has ended.
    ASSERT_TRUE(Eventually([&] { return !Messages().empty(); }));
    EXPECT_EQ(PrintMessageCopy(), Messages()[0].text);
    // The confirmation says what happened, above the job's time and material.
    EXPECT_EQ(TranslateText(L"The job was sent to the printer"), Messages()[0].title);
    EXPECT_EQ(1u, BackService::instance().RecordsSnapshot().size() - m_recordsBefore);  // the print record
    // The end of the upload is reported once.
    EXPECT_NE(std::string::npos, SliceAndSending().find(R"("SendIsRuning":"0")"));
    EXPECT_EQ(std::string::npos, SliceAndSending().find("SendIsRuning"));

    // The test sets the status by hand before each operation, 2 for pause and stop and 3 for
    // resume, and puts 0 into the matching exit variable so that the call succeeds.
    m_config->m_nPrinterStatus = 2;
    Exit(312);
    EXPECT_EQ(0, model->Print_Pause());
    m_config->m_nPrinterStatus = 3;
    Exit(313);
    EXPECT_EQ(0, model->Print_Resume());
    m_config->m_nPrinterStatus = 2;
    Exit(314);
    EXPECT_EQ(0, model->Print_Stop());
}

TEST_F(NetworkPrint, APrinterThatVanishesFailsTheJobAndTheNextOneRuns) {
    m_gate.Close();
    ASSERT_EQ(0, model->Print(0, "", 0));
    ASSERT_TRUE(Eventually([&] { return m_gate.blocks.load() > 0; }));
    // Set while the gate is still closed. The handler looks at this flag before it waits, so the
    // block already held is still processed, and later words get no reply.
    m_gate.vanished = true;
    m_gate.Open();
    m_printer->Unplug();
    AwaitJob();
    // However many words go unanswered, the user is shown a single error.
    ASSERT_EQ(1u, Errors().size());
    EXPECT_NE(0, Errors()[0]);
    // The box with the job's figures does not read as a confirmation.
    ASSERT_TRUE(Eventually([&] { return !Messages().empty(); }));
    EXPECT_EQ(TranslateText(L"The job was not sent to the printer"), Messages()[0].title);
    EXPECT_EQ(0u, BackService::instance().RecordsSnapshot().size() - m_recordsBefore);
    // The sending mark must be cleared after a failure too.
    EXPECT_EQ(0u, PrinterCtrl::instance()->m_sending.load());
    EXPECT_TRUE(m_words->Snapshot().jobs.empty());

    // Back on the bus: the same program prints the next job.
    m_gate.vanished = false;
    m_printer->Plug();
    char list[4][kUsbSerialFieldSize];
    // Opens the device again by its serial number, the same one that NetworkPrinterRecord carries.
    ASSERT_EQ(1, UsbTransport().OpenDevice(4, list, "1234567"));
    m_config->m_nPrintTimes = 1;
    ASSERT_EQ(0, model->Print(0, "", 0));
    AwaitJob();
    // One job in total, since the failed attempt left none behind.
    EXPECT_EQ(1u, m_words->Snapshot().jobs.size());
}

TEST_F(NetworkPrint, ExitDuringTheUploadJoinsEveryThread) {
    m_gate.Close();
    ASSERT_EQ(0, model->Print(0, "", 0));
    ASSERT_TRUE(Eventually([&] { return m_gate.blocks.load() > 0; }));
    SignalExit();
    // The upload is held until the cancel mark is set. Opening the gate earlier could let the
    // upload finish before the exit was noticed, and the job would then exist on the printer.
    ASSERT_TRUE(Eventually([&] { return model->m_sendProgress.cancel.load() == 1; }));
    m_gate.Open();
    ExpectJobThreadsJoin();
    EXPECT_TRUE(m_words->Snapshot().jobs.empty());
}

TEST_F(NetworkPrint, ExitDuringSlicingJoinsEveryThread) {
    // The gate in the scene is not released before the joins, so the slicing can end only through
    // its stop flag.
    scene.Hold();
    ASSERT_EQ(0, model->Print(0, "", 0));
    ASSERT_TRUE(Eventually([&] { return scene.slicing.load(); }));
    EXPECT_NE(std::string::npos, SliceAndSending().find(R"("LayerIsRuning":"1")"));
    SignalExit();
    ExpectJobThreadsJoin();
    // Set only on the path where the slicing saw the stop flag, which shows that it was told to
    // end.
    EXPECT_TRUE(scene.stoppedSeen.load());
    EXPECT_TRUE(m_words->Snapshot().tasks.empty());
}

class OlderPrint : public zq::test::DirectPrintUsbFixture, public zq::test::PrintJobEnvironment {
protected:
    void SetUp() override {
        DirectPrintUsbFixture::SetUp();
        InstallJob();
        PrinterInfo record = zq::test::OlderPrinter(360);
        record.m_dNozzleDiameter = 0.4;
        record.m_dNozzleHeight = record.m_dNozzleMaxHeight = 200;
        m_config->SetPrinterInfo(record);
        m_config->m_nPrinterStatus = 1;
        scene.tasks.push_back(zq::test::CubeTask(record, "cube", 5));
    }
    void TearDown() override {
        RemoveJob();
        DirectPrintUsbFixture::TearDown();
    }
};

TEST_F(OlderPrint, ACubeIsStreamedIntoItsSlotPausedResumedAndStopped) {
    ASSERT_EQ(0, model->Print(2, "", 0));
    AwaitJob();
    // AwaitJob joins the monitor thread only; the watcher is joined as well before the errors and
    // the printer's state are read.
    SendWatcherThreadHandle.Join();
    EXPECT_TRUE(Errors().empty());
    const peers::PrinterState s = State();
    // The print was asked for with 2, and its data arrives in block 102.
    ASSERT_EQ(1u, s.dataBlocks.count(102));
    EXPECT_EQ(0x80, s.dataBlocks.at(102)[0]);
    EXPECT_EQ(0, model->ReprintIsEnable());
    m_printer->WithState([](peers::PrinterState& st) { st.systemVariables[0] = 3; });  // idle again

    m_config->m_nPrinterStatus = 2;
    EXPECT_EQ(0, model->Print_Pause());
    m_config->m_nPrinterStatus = 3;
    // Lets the wait for the heat-up end at once, as in the control tests.
    m_printer->WithState([](peers::PrinterState& st) { st.systemVariables[18] = 1; });
    EXPECT_EQ(0, model->Print_Resume());
    m_config->m_nPrinterStatus = 2;
    EXPECT_EQ(0, model->Print_Stop());
}

}  // namespace
