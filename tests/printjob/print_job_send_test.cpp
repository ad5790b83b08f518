// Sending sliced cube tasks to an emulated network-generation printer: the archive for older
// network modules, the task-by-task upload and job creation for newer ones, the checks that
// end a send before anything is uploaded, the user's cancel, and the watcher.

#include <zip.h>

#include <filesystem>
#include <fstream>

#include "common/data_folders.h"
#include "common/error_code.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "platform/file_panel.h"
#include "print_job_fixture.h"
#include "printer/printer_ctrl.h"

namespace {

namespace peers = zq::peers;
using zq::test::Eventually;

// Runs the network send and the task save against an emulated printer, then reads the outcome from
// the printer's word state, the task files on disk, the shared send progress and the process
// semaphores. SetUp links an idle printer and asks for two copies; a test then picks a module
// version where the route matters, adds cubes to the scene and calls the model. The cancel tests
// run the send on its own thread, because the gate holds its blocks until a signal has become a
// cancel flag.
class NetworkSend : public zq::test::WordFixture, public zq::test::PrintJobEnvironment {
protected:
    void SetUp() override {
        WordFixture::SetUp();
        InstallJob();
        m_config->SetPrinterInfo(zq::test::NetworkPrinterRecord());
        m_config->m_nPrinterStatus = 1;
        m_config->m_nPrintTimes = 2;
        m_gate.InstallOn(*m_printer, m_words);
        m_recordsBefore = BackService::instance().RecordsSnapshot().size();
    }
    // The gate is opened first so that no upload stays held at a block while the job is removed.
    // The rest undoes SetUp in reverse order.
    void TearDown() override {
        m_gate.Open();
        RemoveJob();
        WordFixture::TearDown();
    }
    // Variable 256 decides the route of a send: 66820 (0x10504) still takes the archive, while
    // 66821 (0x10505) takes the upload of single tasks.
    void Version(int32_t v) {
        m_words->With([v](peers::WordState& s) { s.variables[256] = v; });
    }
    // The position in scene.tasks becomes the number in the file suffix: the first cube "a" is
    // written as a.tsk0 and a second "a" as a.tsk1.
    void AddCube(const std::string& name, int layers = 5) {
        scene.tasks.push_back(zq::test::CubeTask(zq::test::NetworkPrinterRecord(), name, layers));
    }
    size_t NewRecords() { return BackService::instance().RecordsSnapshot().size() - m_recordsBefore; }
    std::wstring TaskFile(const std::string& name) {
        return GetTaskFolderPath() + L"/" + StringToWString(name);
    }
    // A file that does not load gives -1, so a comparison with 102 or 104 also fails when the send
    // wrote nothing.
    static int FileVersion(const std::wstring& path) {
        CPathPlan task;
        if (task.LoadTaskFile(WStringToString(path).c_str(), 1, nullptr, nullptr) != 1) return -1;
        return task.m_TaskInfo.m_nVersion;
    }

    // Starts a 40-layer upload held at its first block, signals the semaphore once blocks
    // flow, waits for the cancel flag and lets the upload finish; result is its answer.
    void SendAndSignalDuringTheUpload(int semaphore, int& result) {
        Version(66821);
        AddCube("a", 40);
        // Closed before the thread starts, or all 40 layers could be through before the signal is
        // given.
        m_gate.Close();
        int time = 0, material = 0;
        // The lambda writes to these locals and to the caller's result by reference, so result may
        // be read, and the locals may go out of scope, only after the join.
        std::thread send([&] { result = model->Print_SendData_NewPrinter(time, material); });
        ASSERT_TRUE(Eventually([&] { return m_gate.blocks.load() > 0; }));
        SignalSemaphore(ProcessSemaphores[semaphore]);
        // The flag must be up before the gate opens; otherwise the upload could run to its end
        // before the cancel is noticed.
        ASSERT_TRUE(Eventually([&] { return model->m_sendProgress.cancel.load() == 1; }));
        m_gate.Open();
        send.join();
    }
    zq::test::GatedWords m_gate;
    size_t m_recordsBefore = 0;
};

TEST_F(NetworkSend, OlderModulesGetOneArchiveOfVersion102Files) {
    Version(66820);
    AddCube("a");
    AddCube("b");
    int time = 0, material = 0;
    ASSERT_EQ(0, model->Print_SendData_NewPrinter(time, material));
    EXPECT_GT(time, 0);

    EXPECT_EQ(102, FileVersion(TaskFile("a.tsk0")));
    EXPECT_EQ(102, FileVersion(TaskFile("b.tsk1")));
    const peers::WordState s = m_words->Snapshot();
    // Two cubes, yet one stored task and one job: the printer sees the archive as a single upload.
    ASSERT_EQ(1u, s.tasks.size());
    ASSERT_EQ(1u, s.jobs.size());
    // The number of copies is the m_nPrintTimes of 2 that SetUp put into the configuration.
    EXPECT_EQ(2, s.jobs[0].copies);
    // The stored upload is the archive on disk, whose members are the task files in order.
    const std::wstring archive = GetTaskFolderPath() + L"/temp.zip";
    std::ifstream in(std::filesystem::path(archive), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, s.tasks[0].bytes);
    int error = 0;
    zip_t* zip = zip_open(WStringToString(archive).c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(nullptr, zip);
    ASSERT_EQ(2, zip_get_num_entries(zip, 0));
    EXPECT_STREQ("a.tsk0", zip_get_name(zip, 0, 0));
    EXPECT_STREQ("b.tsk1", zip_get_name(zip, 1, 0));
    zip_close(zip);
    // Idle printer: the added job is started.
    EXPECT_EQ(0, s.variables.at(316));
    // A completed send turns the requested 2 into -1. A refused one leaves the 2 alone, as
    // NetworkSendCheck expects.
    EXPECT_EQ(-1, m_config->m_nPrintTimes.load());
    EXPECT_EQ(0, model->m_sendProgress.result.load());
    EXPECT_TRUE(Called("SYNC.showLoading"));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(NetworkSend, NewerModulesGetTheFilesOneByOneAsOneJob) {
    Version(66821);
    AddCube("a");
    // The name is repeated on purpose: only the number in the suffix keeps the second file from
    // replacing the first.
    AddCube("a");
    int time = 0, material = 0;
    ASSERT_EQ(0, model->Print_SendData_NewPrinter(time, material));
    EXPECT_EQ(104, FileVersion(TaskFile("a.tsk0")));
    EXPECT_EQ(104, FileVersion(TaskFile("a.tsk1")));
    const peers::WordState s = m_words->Snapshot();
    ASSERT_EQ(2u, s.tasks.size());
    EXPECT_EQ("a.tsk0", s.tasks[0].name);
    EXPECT_EQ("a.tsk1", s.tasks[1].name);
    ASSERT_EQ(1u, s.jobs.size());
    // The printer's task ids count from 1 in upload order, and the one job has to list both.
    EXPECT_EQ((std::vector<int32_t>{1, 2}), s.jobs[0].taskIds);
    EXPECT_EQ(2, s.jobs[0].copies);
    EXPECT_EQ(0, s.variables.at(316));
    EXPECT_TRUE(Called("Popup.loading"));
    EXPECT_TRUE(Called("Popup.Close"));
    // The watcher saw the result and ended.
    SendWatcherThreadHandle.Join();
    EXPECT_EQ(0, model->m_sendProgress.result.load());
}

TEST_F(NetworkSend, APrinterThatPrintsOnlyStoresTheArchive) {
    Version(0x10501);
    // Status 2 instead of SetUp's 1 is what keeps the job from being started. The version, 66817,
    // selects the archive route.
    m_config->m_nPrinterStatus = 2;
    AddCube("a");
    int time = 0, material = 0;
    ASSERT_EQ(0, model->Print_SendData_NewPrinter(time, material));
    // The variable is absent, not merely different from 0: the start that writes 316 for an idle
    // printer was never sent.
    EXPECT_EQ(0u, m_words->Snapshot().variables.count(316));
    ASSERT_EQ(1u, Messages().size());
    EXPECT_EQ(TranslateText(L"SEND OK"), Messages()[0].text);
    EXPECT_NE(std::string::npos, Log().find("[SEND END] (only send , not print, printer status:2)"));
}

struct CheckCase {
    const char* name;
    double nozzle;       // the printer's nozzle diameter
    int material;        // the printer's material id
    double plateHeight;  // the printer's nozzle height
    double left;         // kg of material left
    int code;
};

class NetworkSendCheck : public NetworkSend, public ::testing::WithParamInterface<CheckCase> {};

// The printer check's codes that were once let through end the send as every other one does:
// nothing is uploaded and nothing is recorded as printed.
TEST_P(NetworkSendCheck, EndsTheSendBeforeAnyUpload) {
    const CheckCase& c = GetParam();
    PrinterInfo record = zq::test::NetworkPrinterRecord();
    // The task is built from the unchanged printer record, so it disagrees with the record
    // configured below in exactly the value under test.
    AddCube("a");
    record.m_dNozzleDiameter = c.nozzle;
    record.m_nMaterialId = c.material;
    record.m_dNozzleHeight = c.plateHeight;
    record.m_dCartridge1A = c.left;
    m_config->SetPrinterInfo(record);
    Version(66821);
    int time = 0, material = 0;
    EXPECT_EQ(c.code, model->Print_SendData_NewPrinter(time, material));
    const peers::WordState s = m_words->Snapshot();
    EXPECT_TRUE(s.tasks.empty());
    // The stored tasks, the words received and the blocks counted at the gate must all agree that
    // no upload began.
    for (const auto& w : Words()) EXPECT_NE(0x3C, w[1]);
    EXPECT_EQ(0, m_gate.blocks.load());
    // A wait of 0 only polls. Even a refused send has to signal the job's end, or whoever waits
    // for it would hang.
    EXPECT_EQ(0, WaitSemaphore(ProcessSemaphores[JobDoneSemaphore], 0));
    EXPECT_EQ(2, m_config->m_nPrintTimes.load());
}

INSTANTIATE_TEST_SUITE_P(Cases, NetworkSendCheck,
                         ::testing::Values(CheckCase{"Nozzle", 0.6, 7, 200, 1, -1000},
                                           CheckCase{"Material", 0.4, 8, 200, 1, -1001},
                                           CheckCase{"BuildVolume", 0.4, 7, 0.5, 1, -1004},
                                           CheckCase{"MaterialShort", 0.4, 7, 200, 0, -901}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetworkSend, NoPrinterLinked) {
    m_config->m_nPrinterStatus = -1;
    AddCube("a");
    int time = 0, material = 0;
    EXPECT_EQ(-811, model->Print_SendData_NewPrinter(time, material));
    // The refusal comes before any exchange, so not even the module version is asked for.
    EXPECT_TRUE(Words().empty());
}

TEST_F(NetworkSend, AStopDuringTheUploadCancelsIt) {
    // Starts at 1, which is neither success nor the cancel code, so a result that was never
    // written cannot pass.
    int result = 1;
    ASSERT_NO_FATAL_FAILURE(SendAndSignalDuringTheUpload(UserStopSemaphore, result));
    EXPECT_EQ(-1602, result);
    EXPECT_EQ(-1602, model->m_sendProgress.result.load());
    EXPECT_TRUE(m_words->Snapshot().jobs.empty());
}

// The watcher must not put back -1 over a result the sender stored before it began.
TEST_F(NetworkSend, AWatcherStartedLateLeavesTheResultAlone) {
    // The order matters: preparing the progress comes first, then the sender's result, and only
    // then the watcher, which thus finds a send that is already over.
    PrepareSendProgress(model->m_sendProgress);
    model->m_sendProgress.result = -1602;
    SendWatcherThreadHandle.Start([this] { model->SendCancelWatcher(&model->m_sendProgress); });
    ASSERT_TRUE(Eventually([] { return WaitSemaphore(ProcessSemaphores[JobDoneSemaphore], 0) == 0; }));
    SendWatcherThreadHandle.Join();
    EXPECT_EQ(-1602, model->m_sendProgress.result.load());
}

TEST_F(NetworkSend, ExitCancelsARunningUpload) {
    int result = 1;
    ASSERT_NO_FATAL_FAILURE(SendAndSignalDuringTheUpload(AppExitSemaphore, result));
    // The exit signal must end the watcher as well as the upload; this join would block if it kept
    // running.
    SendWatcherThreadHandle.Join();
    EXPECT_FALSE(SendWatcherThreadHandle.Joinable());
    EXPECT_EQ(-1602, result);
}

TEST_F(NetworkSend, SavedTasksGetFreeNames) {
    AddCube("a");
    AddCube("a");
    const std::wstring folder = m_root.path().wstring() + L"/out";
    std::filesystem::create_directories(std::filesystem::path(folder));
    std::ofstream(std::filesystem::path(folder + L"/a.tsk")) << "x";
    std::ofstream(std::filesystem::path(folder + L"/a_0.tsk")) << "x";
    platform::ScriptedPanels panels;
    // One answer is queued for two tasks, so the folder has to be chosen once for the whole save.
    panels.openAnswers.push_back(std::vector<std::wstring>{folder});
    EXPECT_EQ(0, model->Print_SaveTask());
    // a.tsk and a_0.tsk are taken, so the first cube becomes a_1.tsk. The second must also see
    // that new file and moves on to a_2.tsk.
    EXPECT_EQ(104, FileVersion(folder + L"/a_1.tsk"));
    EXPECT_EQ(104, FileVersion(folder + L"/a_2.tsk"));
}

}  // namespace
