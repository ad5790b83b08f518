// Running a G-code file on an emulated older printer: compiled from the printer's position,
// streamed and run at once, or stored in an SD slot and run from there.

#include <cstdlib>
#include <fstream>

#include "direct_print_fixture.h"
#include "printer/printer_ctrl.h"
#include "toolpath/gcode_run.h"
#include "toolpath/motion_program.h"

namespace {

using namespace zq::test;
namespace peers = zq::peers;

// Fixed so that two compilations of one file can be compared byte for byte; with different seeds
// their unused words would differ.
constexpr unsigned kSeed = 77;

class GCodeRunTest : public DirectPrintUsbFixture {
protected:
    void SetUp() override {
        DirectPrintUsbFixture::SetUp();
        m_path = (m_root.path() / "part.gcode").string();
        std::ofstream(m_path) << "; a small part\nG28\nG1 X10 Y10 F1200\nG1 X30 Y10 E2 F1800\n"
                                 "G1 X30 Y30 E4\nG1 X10 Y30 E6\nG1 X10 Y10 E8\nM104 S200\n";
    }

    // The same file compiled here, from the same seed of the unused words.
    std::vector<ProgCmd> Compiled(const PrinterInfo& printer) const {
        std::srand(kSeed);
        CMotionProgam program;
        // The scales and the timer frequency are set before the file is read and compiled, since
        // the expected records must be built with the same printer values as the library's.
        for (int axis = 0; axis < 4; ++axis)
            program.axisScale[axis] = static_cast<float>(printer.m_dStepsPerUnit[axis]);
        program.timerFrequency = 20000000;
        std::FILE* file = std::fopen(m_path.c_str(), "r");
        program.ReadGCodeFile(file);
        std::fclose(file);
        // The expected program starts at zero on all axes, so the comparisons hold only while the
        // emulated printer also stands at zero.
        const float start[kAxisCount] = {};
        program.Compile(start);
        return program.output;
    }

    // Seeds again, because Compiled has already used up part of the sequence. Code between this
    // seed and the compilation must not call rand, or the records stop matching. The step pointer
    // may be null.
    int Run(const PrinterInfo& printer, int mode, int slot, int* step) {
        std::srand(kSeed);
        return PrinterCtrl::instance()->LoadRunGCodeProgram(printer, m_path, mode, slot, step);
    }

    std::string m_path;
};

TEST_F(GCodeRunTest, ModeZeroStreamsEveryRecordAndStarts) {
    const PrinterInfo printer = OlderPrinter(330);
    const auto expected = BytesOf(Compiled(printer));
    ASSERT_FALSE(expected.empty());
    int step = -1;
    EXPECT_EQ(Run(printer, 0, 1, &step), 0);
    EXPECT_EQ(step, 100);
    const peers::PrinterState s = State();
    EXPECT_EQ(s.streamedRecords, expected);
    EXPECT_EQ(FramesOf('/').size(), expected.size());  // one record a packet
    // The start command must come last: the records are streamed first and then set running.
    EXPECT_EQ(s.motion.back(), "X");
}

TEST_F(GCodeRunTest, ModeZeroReportsAFailedSendAndStartsNothing) {
    const PrinterInfo printer = OlderPrinter(330);
    peers::UsbFaults faults;
    faults.failWritesOf = '/';
    m_printer->SetFaults(faults);
    EXPECT_EQ(Run(printer, 0, 1, nullptr), -3172);
    // The failed send must also keep back the start command, or the printer would run an
    // incomplete program.
    const auto motion = State().motion;
    EXPECT_EQ(std::find(motion.begin(), motion.end(), "X"), motion.end());
}

TEST_F(GCodeRunTest, ModeZeroGivesUpOnAPrinterThatNeverIdles) {
    const PrinterInfo printer = OlderPrinter(330);
    // Holds the first system variable at 2 at each 'S' query, so the wait for an idle printer runs
    // out. The result is the same -3172 as for a failed send, but here no record is sent at all.
    m_printer->Decoder().SetOpcodeHandler('S', [](const uint8_t*, size_t, peers::PrinterState& s) {
        s.systemVariables[0] = 2;
        return peers::Replies{{6}};
    });
    EXPECT_EQ(Run(printer, 0, 1, nullptr), -3172);
    EXPECT_TRUE(FramesOf('/').empty());
}

TEST_F(GCodeRunTest, ModeOneStoresTheProgramInItsSlotAndRunsIt) {
    const PrinterInfo printer = OlderPrinter(330);
    const auto expected = BytesOf(Compiled(printer));
    int step = -1;
    EXPECT_EQ(Run(printer, 1, 1, &step), 0);
    EXPECT_EQ(step, 100);
    EXPECT_EQ(JobSlot, 1);
    const peers::PrinterState s = State();
    EXPECT_EQ(s.streamedRecords, expected);
    const auto& m = s.motion;
    const auto into = std::find(m.begin(), m.end(), "l 1 1");
    const auto run = std::find(m.begin(), m.end(), "l 1 0");
    ASSERT_NE(into, m.end());
    ASSERT_NE(run, m.end());
    // The program has to be in slot 1 before it is run from there, so "l 1 1" must come before "l
    // 1 0".
    EXPECT_LT(into, run);
    EXPECT_EQ(m.back(), "X");
}

TEST_F(GCodeRunTest, ModeOneOnNewerFirmwareGoesAsSdBlocks) {
    const PrinterInfo printer = OlderPrinter(350);
    auto expected = BytesOf(Compiled(printer));
    ProgCmd end;
    end.m_nCode = 1;
    // Firmware 350 gets a full SD buffer, so the expected records are filled up with records of
    // code 1. The resize would cut a program longer than kSdBufferRecords, so the sample file must
    // stay small.
    expected.resize(kSdBufferRecords, BytesOf(end));
    EXPECT_EQ(Run(printer, 1, 1, nullptr), 0);
    const peers::PrinterState s = State();
    std::vector<peers::RecordBytes> saved;
    // Joins the saves in the order they arrived; a lost, repeated or swapped block makes the
    // result differ from the expected records.
    for (const peers::SdSave& save : s.sdSaves) {
        EXPECT_EQ(save.slot, 1);
        saved.insert(saved.end(), save.records.begin(), save.records.end());
    }
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(s.motion.back(), "X");
}

TEST_F(GCodeRunTest, OtherModesOnlyCompile) {
    EXPECT_EQ(Run(OlderPrinter(330), 2, 1, nullptr), 0);
    EXPECT_TRUE(FramesOf('/').empty());
}

TEST_F(GCodeRunTest, AMissingOrEmptyFileHasItsCode) {
    const PrinterInfo printer = OlderPrinter(330);
    EXPECT_EQ(PrinterCtrl::instance()->LoadRunGCodeProgram(printer, m_path + ".none", 1, 1, nullptr), -3173);
    // Opening the stream empties the old file. A comment and a blank line compile to nothing,
    // which has its own code, -3174, apart from the -3173 of a missing file, and the progress
    // stops at 2.
    std::ofstream(m_path) << "; nothing\n\n";
    int step = -1;
    EXPECT_EQ(PrinterCtrl::instance()->LoadRunGCodeProgram(printer, m_path, 1, 1, &step), -3174);
    EXPECT_EQ(step, 2);
}

}  // namespace
