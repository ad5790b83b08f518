// Streaming a sliced cube to an emulated older printer: the job slot and its information
// block, the refusal of a busy printer, and the direct print's own copy of the record.

#include <algorithm>
#include <cstring>

#include "common/error_code.h"
#include "print_job_fixture.h"
#include "printer/direct_print_fixture.h"
#include "printer/printer_ctrl.h"

namespace {

namespace peers = zq::peers;

class OlderSend : public zq::test::DirectPrintUsbFixture, public zq::test::PrintJobEnvironment {
protected:
    void SetUp() override {
        DirectPrintUsbFixture::SetUp();
        InstallJob();
    }
    void TearDown() override {
        RemoveJob();
        DirectPrintUsbFixture::TearDown();
    }
    void Linked(int firmware) {
        PrinterInfo record = zq::test::OlderPrinter(firmware);
        record.m_dNozzleDiameter = 0.4;
        record.m_dNozzleHeight = record.m_dNozzleMaxHeight = 200;
        m_config->SetPrinterInfo(record);
        m_config->m_nPrinterStatus = 1;
        scene.tasks.push_back(zq::test::CubeTask(record, "cube", 3));
    }
};

struct StreamCase {
    int firmware;
    uint32_t position;
    int block;
};

class OlderStream : public OlderSend, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(OlderStream, FillsTheSlotAndMarksItValidAfterTheStream) {
    Linked(GetParam().firmware);
    int time = 0, material = 0;
    ASSERT_EQ(0, model->Print_SendData_OldPrinter(GetParam().position, time, material));
    EXPECT_GT(time, 0);
    const peers::PrinterState s = State();
    ASSERT_EQ(1u, s.dataBlocks.count(GetParam().block));
    const std::vector<uint8_t>& block = s.dataBlocks.at(GetParam().block);
    ASSERT_EQ(60u, block.size());
    EXPECT_EQ(0x80, block[0]);
    EXPECT_EQ(20, block[1]);  // 0.2 mm layers
    EXPECT_EQ(2, block[2]);   // option bits 12 to 15 are 0
    EXPECT_EQ((std::vector<uint8_t>{'c', 0, 'u', 0, 'b', 0, 'e', 0}),
              std::vector<uint8_t>(block.begin() + 13, block.begin() + 21));
    for (size_t i = 45; i < 60; ++i) EXPECT_EQ(0, block[i]) << i;
    EXPECT_EQ(0, model->m_sendProgress.result.load());
    // The command stream counts its percentage; the card form only its full buffers.
    if (GetParam().firmware < 347) {
        EXPECT_EQ(100, model->m_sendProgress.percent.load());
    }
    // The streamed program ended up on the printer.
    EXPECT_TRUE(!s.sdSaves.empty() || !s.streamedRecords.empty());
    SendWatcherThreadHandle.Join();
}

INSTANTIATE_TEST_SUITE_P(Cases, OlderStream,
                         ::testing::Values(StreamCase{346, 3, 103}, StreamCase{347, 12, 109},
                                           StreamCase{360, 0, 100}));

TEST_F(OlderSend, APrintingPrinterIsNotTouched) {
    Linked(360);
    m_config->m_nPrinterStatus = 2;
    m_printer->ClearFrames();
    int time = 0, material = 0;
    EXPECT_EQ(-800, model->Print_SendData_OldPrinter(0, time, material));
    EXPECT_TRUE(m_printer->Frames().empty());
    EXPECT_FALSE(SendWatcherThreadHandle.Joinable());
}

TEST_F(OlderSend, AFailedStreamLeavesTheSlotInvalid) {
    Linked(360);
    zq::peers::UsbFaults faults;
    faults.failWritesOf = '/';
    m_printer->SetFaults(faults);
    // Nothing is stored on the card either.
    m_printer->WithState([](peers::PrinterState& s) { s.loseSdSaves = 1000000; });
    int time = 0, material = 0;
    const int r = model->Print_SendData_OldPrinter(4, time, material);
    EXPECT_NE(0, r);
    EXPECT_EQ(r, model->m_sendProgress.result.load());
    const peers::PrinterState s = State();
    ASSERT_EQ(1u, s.dataBlocks.count(104));
    EXPECT_EQ(0, s.dataBlocks.at(104)[0]);
    SendWatcherThreadHandle.Join();
}

// The direct print moves the second nozzle's offset for its own compile; the caller's record
// and the copy written back to the printer keep the stored offset.
TEST_F(OlderSend, DirectPrintKeepsTheStoredSecondNozzleOffset) {
    PrinterInfo printer = zq::test::OlderPrinter(360);
    printer.m_dBlock14[2] = 1.75;
    zq::test::OwnedModels models;
    models.Add(zq::test::SquareModel(2));
    DirectPrintParam settings = zq::test::PrintSettings();
    settings.m_bDoubleNozzle = 0;
    settings.m_dSupportFraction = 0.25;
    DirectPrintProgress control;
    const CompilerTemperatures temperatures = zq::test::PrintTemperatures();
    PrinterCtrl::instance()->PrintModel(&models.list, printer, 0, settings, nullptr, control, &temperatures);
    EXPECT_DOUBLE_EQ(1.75, printer.m_dBlock14[2]);
    EXPECT_GT(printer.m_dCartridge1B, 0.0);  // the material used is still charged
    // Block 14 on the printer's card (its offsets as floats) carries the stored offset, never
    // the print's own.
    const peers::PrinterState state = State();
    ASSERT_EQ(1u, state.dataBlocks.count(14));
    const std::vector<uint8_t>& block = state.dataBlocks.at(14);
    auto holds = [&](float value) {
        uint8_t pattern[4];
        std::memcpy(pattern, &value, 4);
        return std::search(block.begin(), block.end(), pattern, pattern + 4) != block.end();
    };
    EXPECT_TRUE(holds(1.75f));
    EXPECT_FALSE(holds(static_cast<float>(0.75 * 0.2)));
}

}  // namespace
