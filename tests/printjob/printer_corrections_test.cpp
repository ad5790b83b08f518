// Platform heating, the axis corrections stored with the printer's record, the job slots of
// older printers and the touch-switch watcher, against an emulated older printer.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/modal_dialogs.h"
#include "common/sync_helpers.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "maintenance_fixture.h"
#include "platform/modal_session.h"

namespace zq::test {
namespace {

// Exercises the upkeep functions of the print model against an emulated printer: squareness and
// scale corrections, platform heating, emptying job slots and waiting for the touch switch. The
// correction tests lead from measured lengths to the fields of the printer's record, where
// StoredCorrections reads them back. Refusals are checked by the error code shown and, for
// squareness and heating, by the absence of frames to the printer. The touch-switch tests need two
// threads: the dialog blocks the test's thread while the watcher reads the input and ends the
// dialog through its modal token.
class Corrections : public MaintenanceFixture {};

// xy is expected as 2 * (x1 - x2) / (x1 + x2) + stored, xz as z / h + stored. With 100.5, 99.5,
// 50, 1 and 0.005 stored that is 0.01 + 0.005 = 0.015 and 0.02 + 0.005 = 0.025.
struct SquareCase {
    float x1, x2, h, z;
    double stored;
    float xy, xz;
};

class Squareness : public MaintenanceFixture, public ::testing::WithParamInterface<SquareCase> {};

TEST_P(Squareness, IsTheRatioPlusTheStoredValue) {
    const SquareCase& c = GetParam();
    SetRecord([&](PrinterInfo& r) {
        // Offsets 3 and 4 hold the stored squareness values; 2, used further down, holds the one
        // for the z scale.
        r.m_dOffsets[3] = c.stored;
        r.m_dOffsets[4] = c.stored;
    });
    float xy = 0, xz = 0;
    m_model->CalcVerticalXY(xy, c.x1, c.x2);
    m_model->CalcVerticalXZ(xz, c.h, c.z);
    EXPECT_FLOAT_EQ(xy, c.xy);
    EXPECT_FLOAT_EQ(xz, c.xz);
    // Without a known printer the stored values do not count.
    m_config->m_nPrinterStatus = -1;
    m_model->CalcVerticalXY(xy, c.x1, c.x2);
    EXPECT_FLOAT_EQ(xy, static_cast<float>((c.x1 - c.x2) * 2 / (c.x1 + c.x2)));
}

INSTANTIATE_TEST_SUITE_P(Lengths, Squareness,
                         ::testing::Values(SquareCase{100.5f, 99.5f, 100, 1, 0, 0.01f, 0.01f},
                                           SquareCase{110, 90, 100, -2, 0, 0.2f, -0.02f},
                                           SquareCase{100.5f, 99.5f, 50, 1, 0.005, 0.015f, 0.025f}));

TEST_F(Corrections, ScaleIsTheRelativeErrorLimitedToTwoPercent) {
    SetRecord([](PrinterInfo& r) { r.m_dOffsets[2] = 0.001; });
    float x = 0, y = 0, z = 0;
    // The lengths come in pairs, reference first: 100 and 101 give 0.01, while 100 and 105 give
    // 0.05, which is cut to 0.02.
    m_model->CalcScaleXYZ(x, y, z, 100, 101, 100, 105, 100, 99.9f);
    EXPECT_FLOAT_EQ(x, 0.01f);
    EXPECT_FLOAT_EQ(y, 0.02f);
    // -0.001 from the lengths and 0.001 from the record cancel out, and near 0 a comparison
    // relative to the value would be too strict, hence the fixed tolerance.
    EXPECT_NEAR(z, -0.001f + 0.001f, 1e-6);
    m_model->CalcScaleXYZ(x, y, z, 100, 90, 100, 100, 100, 100);
    EXPECT_FLOAT_EQ(x, -0.02f);
}

TEST_F(Corrections, SquarenessIsStoredInThePrintersRecord) {
    EXPECT_EQ(m_model->SetVertical(100.5f, 99.5f, 100, 1), 0);
    const auto fields = StoredCorrections();
    ASSERT_TRUE(fields.has_value());
    EXPECT_FLOAT_EQ(static_cast<float>(fields->xy), 0.01f);
    EXPECT_FLOAT_EQ(static_cast<float>(fields->xz), 0.01f);
    EXPECT_EQ(fields->xScale, 0);
    float xy = 0, xz = 0;
    m_model->GetVertical(xy, xz);
    EXPECT_FLOAT_EQ(xy, 0.01f);
    EXPECT_NE(TakeLog().find("SetVertical xy:0.01 xz:0.01"), std::string::npos);
    EXPECT_EQ(m_model->ResetVertical(), 0);
    const auto reset = StoredCorrections();
    ASSERT_TRUE(reset.has_value());
    EXPECT_EQ(reset->xy, 0);
    EXPECT_EQ(reset->xz, 0);
}

TEST_F(Corrections, ScalesAreStoredAndReset) {
    EXPECT_EQ(m_model->SetVerticalXYZ(100, 101, 100, 105, 200, 199), 0);
    auto fields = StoredCorrections();
    ASSERT_TRUE(fields.has_value());
    EXPECT_FLOAT_EQ(static_cast<float>(fields->xScale), 0.01f);
    EXPECT_FLOAT_EQ(static_cast<float>(fields->yScale), 0.02f);
    EXPECT_FLOAT_EQ(static_cast<float>(fields->zScale), -0.005f);
    float x = 0, y = 0, z = 0;
    m_model->GetScaleXYZ(x, y, z);
    EXPECT_FLOAT_EQ(y, 0.02f);
    EXPECT_EQ(m_model->ResetVerticalXYZ(), 0);
    fields = StoredCorrections();
    EXPECT_EQ(fields->xScale, 0);
    EXPECT_EQ(fields->yScale, 0);
    EXPECT_EQ(fields->zScale, 0);
}

struct RefusalCase {
    int status;
    float x1, x2, h, z;
    int code;
};

class SquarenessRefused : public MaintenanceFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SquarenessRefused, ShowsTheCodeAndWritesNothing) {
    const RefusalCase& c = GetParam();
    m_config->m_nPrinterStatus = c.status;
    EXPECT_EQ(m_model->SetVertical(c.x1, c.x2, c.h, c.z), c.code);
    EXPECT_TRUE(ErrorShown(c.code));
    // No frame left for the printer, so the values are checked before anything is written.
    EXPECT_TRUE(m_printer->Frames().empty());
}

// The first row has good lengths and is refused for its status. 110 and 90 give 0.2, and 6 over
// 100 gives 0.06, both beyond what is accepted; the rows with a length of 0 are refused for that
// length. -2200 belongs to the pair x1 and x2, -2201 to h and z.
INSTANTIATE_TEST_SUITE_P(
    Cases, SquarenessRefused,
    ::testing::Values(RefusalCase{-1, 100, 100, 100, 0, -811}, RefusalCase{1, 0, 100, 100, 0, -2200},
                      RefusalCase{1, 100, 0, 100, 0, -2200}, RefusalCase{1, 110, 90, 100, 0, -2200},
                      RefusalCase{1, 100, 100, 0, 0, -2201}, RefusalCase{1, 100, 100, 100, 6, -2201},
                      // Lengths that cancel out give no value at all.
                      RefusalCase{1, 100, -100, 100, 0, -2200}));

TEST_F(Corrections, ScalesNeedAKnownPrinter) {
    m_config->m_nPrinterStatus = -1;
    EXPECT_EQ(m_model->SetVerticalXYZ(100, 101, 100, 100, 100, 100), -811);
    EXPECT_TRUE(ErrorShown(-811));
}

using Heating = MaintenanceFixture;

TEST_F(Heating, PlatformHeatsForTheMinutesAskedAndStops) {
    EXPECT_EQ(m_model->PlatHeat_SetTime(5), 0);
    int on = 0;
    EXPECT_EQ(m_model->PlatHeat_GetStatus(on), 0);
    EXPECT_EQ(on, 1);
    m_printer->WithState([](peers::PrinterState& s) {
        // 300 s, halved by the link.
        EXPECT_EQ(s.systemVariables[22], 150);
        s.systemVariables[59] = 60;
        s.machine.heaters[2].target = 60;
    });
    m_time.Advance(20000);
    float temperature = 0;
    EXPECT_EQ(PrinterCtrl::instance()->GetTemperature(11, temperature), 0);
    EXPECT_FLOAT_EQ(temperature, 60);
    // 20 000 ms and 281 000 ms make 301 s, one more than the 300 s asked for, so heating has ended
    // by itself.
    m_time.Advance(281000);
    EXPECT_EQ(m_model->PlatHeat_GetStatus(on), 0);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(m_model->PlatHeat_SetTime(5), 0);
    EXPECT_EQ(m_model->PlatHeat_Stop(), 0);
    EXPECT_EQ(m_model->PlatHeat_GetStatus(on), 0);
    EXPECT_EQ(on, 0);
}

TEST_F(Heating, PlatformKeepsHeatingWhileAJobRuns) {
    for (int status : {2, 3}) {
        m_config->m_nPrinterStatus = status;
        EXPECT_EQ(m_model->PlatHeat_Stop(), -808);
    }
    EXPECT_TRUE(ErrorShown(-808));
    EXPECT_TRUE(m_printer->Frames().empty());
}

using JobSlots = MaintenanceFixture;

TEST_F(JobSlots, AreEmptiedWithThePagePromptOnlyWhenAsked) {
    const std::vector<uint8_t> used(60, 0x5A);
    m_printer->WithState([&](peers::PrinterState& s) {
        // Filled from 98 to 110, wider than the ten slots, so that clearing too far shows in
        // blocks 99 and 110.
        for (int block = 98; block <= 110; ++block) s.dataBlocks[block] = used;
    });
    m_model->DeleteAllPrintJobSlots(true);
    m_printer->WithState([&](peers::PrinterState& s) {
        for (int slot = 0; slot < 10; ++slot) EXPECT_TRUE(peers::JobSlotEmpty(s, slot)) << slot;
        EXPECT_EQ(s.dataBlocks[99], used);
        EXPECT_EQ(s.dataBlocks[110], used);
    });
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, "SYNC.promptMessageCustom");
    EXPECT_EQ(calls[0].second,
              std::vector<std::string>{WStringToString(TranslateText(L"Delete all printjob slot"))});
    // Clearing the card empties them without the prompt.
    m_printer->WithState([&](peers::PrinterState& s) { s.dataBlocks[105] = used; });
    // Block 105 belongs to slot 5. The count of page calls stays at the one from before, as
    // ClearSD puts up no prompt.
    EXPECT_EQ(m_model->ClearSD(), 0);
    m_printer->WithState([&](peers::PrinterState& s) { EXPECT_TRUE(peers::JobSlotEmpty(s, 5)); });
    EXPECT_EQ(Calls().size(), 1u);
}

TEST_F(JobSlots, NetworkGenerationPrintersHaveNone) {
    SetRecord([](PrinterInfo& r) { r.m_nHardwareVer = 10000; });
    m_model->DeleteAllPrintJobSlots(true);
    EXPECT_TRUE(m_printer->Frames().empty());
    EXPECT_TRUE(Calls().empty());
}

// The watcher beside a dialog: the dialog runs on this (the main) thread under its token.
class TouchSwitch : public MaintenanceFixture {
protected:
    // The levels input 7 reports on successive reads: 1 is pressed, 0 released.
    void Sequence(std::deque<int> levels) {
        m_printer->WithState([&](peers::PrinterState& s) { s.machine.inputSequence[7] = std::move(levels); });
    }
    // The prompt: the watcher on its own thread, the dialog open until something ends it.
    bool Prompt() {
        TouchSwitchResult = false;
        const platform::ModalToken token = platform::NewModalToken();
        // The watcher starts once the prompt is up, so that it ends the prompt's dialog rather
        // than one that has not opened yet.
        std::thread watcher([this, token] {
            // Bounded to 5000 tries of 1 ms, so the test ends even if the dialog does not open.
            for (int i = 0; i < 5000 && platform::RunningModalToken() != token; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            m_model->TouchSwitchWatcher(token);
        });
        m_dialogs->answers.push_back({0, {}, true});
        {
            platform::ModalTokenScope scope(token);
            ShowMessageBox(L"Please Touch Switch", L"", 7, L"OK", L"Cancel", L"");
        }
        watcher.join();
        return TouchSwitchResult.load();
    }
};

TEST_F(TouchSwitch, ReleasedThenPressedIsSeenAtOnce) {
    // Pressed, released, pressed: the first 1 is not a press, since the switch must be seen
    // released before a 1 counts.
    Sequence({1, 0, 1});
    const int64_t start = m_time.NowMs();
    EXPECT_TRUE(Prompt());
    EXPECT_LT(m_time.NowMs() - start, 2000);
    EXPECT_EQ(m_dialogs->shown.size(), 1u);
}

TEST_F(TouchSwitch, HeldDownFromTheStartIsNoPressAfterFifteenSeconds) {
    Sequence({1});
    const int64_t start = m_time.NowMs();
    EXPECT_FALSE(Prompt());
    EXPECT_GE(m_time.NowMs() - start, 15000);
}

TEST_F(TouchSwitch, AFailedReadEndsTheWatch) {
    Sequence({0});
    m_printer->SetFaults([] {
        peers::UsbFaults f;
        // Makes the writes of 'I' fail, so the level cannot be read; the watch must end with no
        // press reported.
        f.failWritesOf = 'I';
        return f;
    }());
    EXPECT_FALSE(Prompt());
}

TEST_F(TouchSwitch, EndsOnlyItsOwnDialog) {
    Sequence({1});
    TouchSwitchResult = false;
    const platform::ModalToken prompt = platform::NewModalToken();
    const platform::ModalToken other = platform::NewModalToken();
    // Another dialog is up while the watcher runs out; it must stay open.
    bool otherStillOpen = false;
    std::thread watcher([&] {
        while (platform::RunningModalToken() != other) std::this_thread::yield();
        // With the switch held down the watcher runs to its limit and then stops the prompt's
        // token, while the other dialog is the one running.
        m_model->TouchSwitchWatcher(prompt);
        // Read before StopModal, which is what lets the blocked test thread go on; the join makes
        // the plain bool visible to that thread.
        otherStillOpen = platform::RunningModalToken() == other;
        platform::StopModal(other);
    });
    m_dialogs->answers.push_back({0, {}, true});
    {
        platform::ModalTokenScope scope(other);
        ShowMessageBox(L"Something else", L"", 0, L"", L"", L"");
    }
    watcher.join();
    EXPECT_TRUE(otherStillOpen);
    // The prompt's dialog, opening late, ends at once: the watcher has already answered.
    {
        platform::ModalTokenScope scope(prompt);
        // The stop given earlier for this token still holds, so the dialog is not shown and the
        // count stays at 1.
        ShowMessageBox(L"Please Touch Switch", L"", 7, L"OK", L"Cancel", L"");
    }
    EXPECT_EQ(m_dialogs->shown.size(), 1u);
}

}  // namespace
}  // namespace zq::test
