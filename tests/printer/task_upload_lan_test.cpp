// Task upload over the network command channel to an emulated printer on loopback.

#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "common/local_config.h"
#include "lan_fixture.h"
#include "model/t_model.h"
#include "params/print_params.h"
#include "peers/printer_emulator/word_decoder.h"
#include "printer/link/cvh_wifi.h"
#include "printer/link/link_transport.h"
#include "printer/printer_ctrl.h"
#include "printjob/print_config.h"
#include "printjob/print_config_fixture.h"
#include "slicer/sliced_models.h"
#include "support/file_text.h"
#include "toolpath/path_plan.h"
#include "toolpath/slice_setup.h"
#include "toolpath/task_export.h"
#include "usb_fixture.h"

namespace {

namespace peers = zq::peers;
using zq::test::Bytes;

// Connects PrinterCtrl to one emulated printer through the real search and connect steps, then
// switches it to network mode. The emulator passes what it receives to a word decoder, and m_words
// lets a test look at the words and tasks that arrived.
class LanUploadTest : public zq::test::LanFixture {
protected:
    void SetUp() override {
        LanFixture::SetUp();
        // An ASSERT that fails in the base SetUp returns only from that function, so the failure
        // has to be asked for here before going on.
        if (HasFatalFailure()) return;
        PrinterCtrlTimings t = zq::test::FastCtrlTimings();
        t.exitCodePoll = t.uploadEndPause = t.apSearchingPause = std::chrono::milliseconds(0);
        PrinterCtrl::SetTimings(t);
        ResetLinkState();
        ResetLocalConfig();
        CPrintConfig::instance()->m_pPrinterInfo->m_nHardwareVer = 10000;
        auto decoder = std::make_shared<peers::ClassicDecoder>();
        // The word decoder is hooked into the classic decoder and given to the printer before
        // StartAll, so that no word of the session is missed.
        m_words = peers::WordDecoder::InstallOn(*decoder);
        m_printer = &AddPrinter(2, 700);
        m_printer->UseClassicDecoder(decoder);
        StartAll();
        // The socket comes from discovery and connection and is then handed to the network channel
        // by the global setters below. TearDown closes it through the channel, so tests must not
        // close it themselves.
        int socket = -1;
        ASSERT_EQ(PrinterWIFI::instance()->SearchPrinters(1), 1);
        ASSERT_EQ(PrinterWIFI::instance()->ConnectPrinterWithSystemSN("700", socket), 0);
        ::SetWifiSockin(socket);
        ::SetWifiWaitTime(2);
        ::SetWifiMode(1);
    }
    void TearDown() override {
        ::SetWifiMode(0);
        WifiChannel().CloseSocket();
        ResetLinkState();
        ResetLocalConfig();
        *CPrintConfig::instance()->m_pPrinterInfo = PrinterInfo();
        // Timings, link state, configuration and printer info are shared by the whole process, so
        // each goes back to its default before the base class takes the printers down.
        PrinterCtrl::SetTimings(PrinterCtrlTimings{});
        LanFixture::TearDown();
    }
    std::wstring WriteTask(size_t size) {
        // The fixed seed gives the same bytes on each run. They stay in m_file for comparison with
        // what the printer stored.
        std::mt19937 gen(3);
        m_file.resize(size);
        for (auto& b : m_file) b = static_cast<uint8_t>(gen());
        const auto path = m_root.path() / "lan.task";
        // The stream is a temporary, flushed and closed at the end of this statement, so the file
        // is complete before its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(m_file.data()), static_cast<std::streamsize>(m_file.size()));
        return path.wstring();
    }

    // Points to an emulator owned by the fixture; it dangles once m_printers is cleared.
    peers::PrinterEmulator* m_printer = nullptr;
    std::shared_ptr<peers::WordDecoder> m_words;
    Bytes m_file;
    TaskSendProgress m_progress;
};

TEST_F(LanUploadTest, NetworkBlocksCarry4085BytesAndTheFileArrivesWhole) {
    PrinterCtrl* ctrl = PrinterCtrl::instance();
    ASSERT_TRUE(ctrl->IsWifiMode());
    EXPECT_EQ(ctrl->StartToSendTask(WriteTask(3 * 4085 + 100), m_progress, 1), 0);
    const peers::WordState s = m_words->Snapshot();
    ASSERT_EQ(s.tasks.size(), 1u);
    EXPECT_EQ(s.tasks[0].bytes, m_file);
    size_t blocks = 0;
    for (const Bytes& w : s.words) {
        if (w[1] != 0x3E) continue;
        // 12355 bytes make three full blocks and one of 100. A full block word is 4085 data bytes
        // + 10 bytes in front of them = 4095; the last is shorter, so only the first three are
        // measured.
        if (blocks++ < 3) {
            EXPECT_EQ(w.size(), 4095u);
        }
    }
    EXPECT_EQ(blocks, 4u);
    std::string list;
    EXPECT_EQ(ctrl->GetPrintJobList(0, list), 0);
    EXPECT_NE(list.find("\"jobid\":1"), std::string::npos);
}

TEST_F(LanUploadTest, ExactlyOneBlockOf4085Bytes) {
    // The boundary case: the file ends exactly where the block does, with no remainder to send.
    EXPECT_EQ(PrinterCtrl::instance()->StartToSendTask(WriteTask(4085), m_progress, 1), 0);
    const peers::WordState s = m_words->Snapshot();
    ASSERT_EQ(s.tasks.size(), 1u);
    EXPECT_EQ(s.tasks[0].bytes, m_file);
}

TEST_F(LanUploadTest, ADroppedConnectionMidUploadIsAFailure) {
    peers::LanFaults faults;
    faults.dropAfterFrames = 4;  // the version read, the header, one block, then gone
    m_printer->SetFaults(faults);
    // 20425 bytes need five blocks, so the connection is lost while data is still to be sent. No
    // partial task may be kept.
    const int result = PrinterCtrl::instance()->StartToSendTask(WriteTask(5 * 4085), m_progress, 1);
    EXPECT_EQ(result, -504);  // the blocks failed, then the end word could not be sent
    EXPECT_TRUE(m_words->Snapshot().tasks.empty());
}

// A task file of the task export, from a model file to the bytes the printer keeps.
class SlicedTaskUploadTest : public LanUploadTest, public zq::test::PrintConfigEnvironment {
protected:
    void SetUp() override {
        Install();
        FreeSlicedModels();
        ResetExportState();
        zq::test::ConfigureSlicing(*m_config, m_material);
        if (HasFatalFailure()) return;
        // Copied before LanUploadTest::SetUp, which writes a hardware version into the shared
        // printer info; slicing works with the values from before that.
        m_printerInfo = m_config->PrinterInfoCopy();
        LanUploadTest::SetUp();
    }
    void TearDown() override {
        // Undone in reverse order: the link first, then the sliced models and export state, and
        // last the configuration that Install put in place.
        LanUploadTest::TearDown();
        FreeSlicedModels();
        ResetExportState();
        Remove();
    }

    // A 10 mm cube, every facet wound counter-clockwise seen from outside.
    std::filesystem::path WriteCube() {
        // Two triangles for each of the six faces, nine floats being three corners. The first goes
        // (0,0,0), (0,10,0), (10,10,0); the cross product of its edges points to -z, which is
        // outward for the bottom face.
        const std::vector<std::array<float, 9>> facets = {
            {0, 0, 0, 0, 10, 0, 10, 10, 0},    {0, 0, 0, 10, 10, 0, 10, 0, 0},
            {0, 0, 10, 10, 0, 10, 10, 10, 10}, {0, 0, 10, 10, 10, 10, 0, 10, 10},
            {0, 0, 0, 10, 0, 0, 10, 0, 10},    {0, 0, 0, 10, 0, 10, 0, 0, 10},
            {0, 10, 0, 0, 10, 10, 10, 10, 10}, {0, 10, 0, 10, 10, 10, 10, 10, 0},
            {0, 0, 0, 0, 0, 10, 0, 10, 10},    {0, 0, 0, 0, 10, 10, 0, 10, 0},
            {10, 0, 0, 10, 10, 0, 10, 10, 10}, {10, 0, 0, 10, 10, 10, 10, 0, 10},
        };
        // ASCII: the binary form of these whole numbers has no byte the type check would
        // take for binary.
        std::ostringstream text;
        text << "solid cube\n";
        for (const auto& f : facets) {
            // The normals are written as zeros, so the order of the corners is all the file says
            // about inside and outside.
            text << " facet normal 0 0 0\n  outer loop\n";
            for (int v = 0; v < 3; ++v)
                text << "   vertex " << f[3 * v] << ' ' << f[3 * v + 1] << ' ' << f[3 * v + 2] << '\n';
            text << "  endloop\n endfacet\n";
        }
        text << "endsolid cube\n";
        const auto path = m_root.path() / "cube.stl";
        std::ofstream(path) << text.str();
        return path;
    }

    CPrintMaterial m_material;
    PrinterInfo m_printerInfo;
};

TEST_F(SlicedTaskUploadTest, AnExportedTaskFileArrivesByteForByte) {
    TModel model;
    ASSERT_TRUE(model.OpenFile(WriteCube().wstring()));
    LoopWidthChoices choices;
    PrintParams::instance()->GetSliceParam(model.m_sliceParam, choices, 0, 0, 0.0);
    VH_MAT_PRINTSET set = zq::test::TestPrintSet();
    ExportProgress exportProgress;
    zq::test::BindSlicing(model, m_printerInfo, m_material, set, exportProgress);
    SliceProgress progress;
    // Slicing also runs the export through what BindSlicing attached: the export result and
    // m_pTask are ready as soon as Slice returns.
    ASSERT_EQ(1, model.Slice(progress, nullptr));
    ASSERT_EQ(kExportDone, exportProgress.result);
    ASSERT_NE(nullptr, model.m_pTask);
    const auto tsk = m_root.path() / "cube.tsk";
    ASSERT_EQ(1, model.m_pTask->SaveToFile(tsk.string().c_str(), 0, 104));
    // Read back from disk before the upload, so the comparison is with the bytes in the file and
    // not with the task in memory.
    const std::string text = zq::test::ReadFileText(tsk);
    const Bytes file(text.begin(), text.end());
    // Several network blocks, so that the upload is more than one write.
    ASSERT_GT(file.size(), 4085u);

    EXPECT_EQ(PrinterCtrl::instance()->StartToSendTask(tsk.wstring(), m_progress, 1), 0);
    const peers::WordState s = m_words->Snapshot();
    ASSERT_EQ(s.tasks.size(), 1u);
    EXPECT_EQ(s.tasks[0].bytes, file);

    // Loading the file again shows that the compared bytes are a usable task and not just equal
    // ones.
    CPathPlan back;
    ASSERT_EQ(1, back.LoadTaskFile(tsk.string().c_str(), 0, nullptr, nullptr));
    EXPECT_FALSE(back.m_Layers.empty());
    // 10 mm at 0.2 mm a layer is 50 layers; 48 to 52 are accepted.
    EXPECT_NEAR(10.0 / 0.2, back.m_TaskInfo.m_nLayerCount, 2.0);
}

}  // namespace
