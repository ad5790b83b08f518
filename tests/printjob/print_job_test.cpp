// The print request and its two job threads with a scene of our own and no printer: the
// refusals, the job slot, the preview with its totals, a stop during slicing, the slicing
// error, and the owner name that tasks and uploads carry.

#include <unistd.h>

#include <cstring>

#include "common/error_code.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "print_job_fixture.h"
#include "printer/printer_ctrl.h"

namespace {

using zq::test::Eventually;

class PrintJob : public ::testing::Test, public zq::test::PrintJobEnvironment {
protected:
    void SetUp() override { InstallJob(); }
    void TearDown() override {
        PrinterCtrl::instance()->m_sending = 0;
        RemoveJob();
    }
    // A task with the given time and material amounts.
    void AddTask(float time, std::vector<float> amounts) {
        auto task = std::make_unique<CPathPlan>();
        task->m_TaskInfo.m_fPrintTime = time;
        task->m_TaskInfo.m_MaterialAmounts = std::move(amounts);
        scene.tasks.push_back(std::move(task));
    }
    zq::test::TempDataRoot m_root;
};

struct Refusal {
    const char* name;
    bool slicing, sending, outside, image;
    int models;
    int code;
};

class PrintRefusal : public PrintJob, public ::testing::WithParamInterface<Refusal> {};

TEST_P(PrintRefusal, IsReportedWithoutADialogAndStartsNothing) {
    const Refusal& c = GetParam();
    scene.slicing = c.slicing;
    PrinterCtrl::instance()->m_sending = c.sending ? 1 : 0;
    scene.outside = c.outside;
    scene.image = c.image;
    scene.models = c.models;
    model->m_strPathWidth = "before";
    EXPECT_EQ(c.code, model->Print(0, "0.5", 1));
    // The page's reply carries the reason; no native dialog repeats it.
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(L"(" + std::to_wstring(-c.code) + L")", CErrorCode::instance()->GetErrorChain(1));
    EXPECT_EQ("before", model->m_strPathWidth);
    EXPECT_FALSE(SliceThreadHandle.Joinable());
    EXPECT_EQ(0, scene.sliceCalls.load());
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintRefusal,
                         ::testing::Values(Refusal{"Slicing", true, false, false, false, 1, -1506},
                                           Refusal{"Uploading", false, true, false, false, 1, -1506},
                                           Refusal{"OutsideTheVolume", false, false, true, false, 1, -401},
                                           Refusal{"PictureShownOverModels", false, false, false, true, 3,
                                                   -400},
                                           Refusal{"NoModel", false, false, false, false, 0, -400}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SlotCase {
    uint32_t position;
    int slot;
};

class PrintSlot : public PrintJob, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(PrintSlot, IsThePagePositionLessOneAtMostNine) {
    AddTask(10, {1});
    ASSERT_EQ(0, model->Print(GetParam().position, "", 1));
    AwaitJob();
    EXPECT_EQ(GetParam().slot, model->m_job.nPosition);
}

// The page's position minus one: 1 gives 0, 10 and above 9, and 0 (also an absent value)
// gives 9 because its unsigned value is the largest.
INSTANTIATE_TEST_SUITE_P(Cases, PrintSlot,
                         ::testing::Values(SlotCase{0, 0}, SlotCase{9, 9}, SlotCase{10, 9},
                                           SlotCase{static_cast<uint32_t>(-1), 9}));

TEST_F(PrintJob, PreviewReportsTotalsTruncatedAtEachAddition) {
    AddTask(100.7f, {3.9f, 0.5f});
    AddTask(50.6f, {1.2f});
    ASSERT_EQ(0, model->Print(0, "", 1));
    AwaitJob();
    EXPECT_EQ(1, scene.sliceCalls.load());
    EXPECT_TRUE(model->m_job.bPreview);
    EXPECT_EQ(1, model->m_progress.done);
    const auto calls = Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ("SYNC.showPrint", calls[calls.size() - 2].first);
    EXPECT_EQ("SYNC.getTimeAndWeight", calls.back().first);
    // 100 then 150; 3, then 3 (3.5 truncated), then 4; shown: 5.6 g, summed and rounded once.
    EXPECT_EQ((std::vector<std::string>{"150", "4", "5.6"}), calls.back().second);
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(Messages().empty());
}

// A small part's material is not lost to the whole grams: 0.2 g is shown as such.
TEST_F(PrintJob, PreviewShowsTheMaterialOfASmallPart) {
    AddTask(600.0f, {0.2f});
    ASSERT_EQ(0, model->Print(0, "", 1));
    AwaitJob();
    const auto calls = Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("SYNC.getTimeAndWeight", calls.back().first);
    EXPECT_EQ((std::vector<std::string>{"600", "0", "0.2"}), calls.back().second);
}

struct MaterialCase {
    std::vector<std::vector<float>> tasks;
    const char* shown;
};

class MaterialText : public ::testing::TestWithParam<MaterialCase> {};

TEST_P(MaterialText, IsSummedUnroundedAndRoundedOnce) {
    std::vector<std::unique_ptr<CPathPlan>> owned;
    std::vector<CPathPlan*> tasks;
    for (const auto& amounts : GetParam().tasks) {
        owned.push_back(std::make_unique<CPathPlan>());
        owned.back()->m_TaskInfo.m_MaterialAmounts = amounts;
        tasks.push_back(owned.back().get());
    }
    EXPECT_EQ(SlicedMaterialText(tasks), GetParam().shown);
}

// Tenths below 10 g, whole grams from there on; ten screws of 0.26 g are 2.6 g, not 0 g.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaterialText,
    ::testing::Values(MaterialCase{{}, "0.0"}, MaterialCase{{{0.2f}}, "0.2"}, MaterialCase{{{0.04f}}, "0.0"},
                      MaterialCase{{{0.26f, 0.26f, 0.26f, 0.26f, 0.26f}, {0.26f, 0.26f, 0.26f, 0.26f, 0.26f}},
                                   "2.6"},
                      MaterialCase{{{9.94f}}, "9.9"}, MaterialCase{{{9.96f}}, "10"},
                      MaterialCase{{{6.0f}, {6.46f}}, "12"}, MaterialCase{{{100.5f, 0.1f}}, "101"}));

TEST_F(PrintJob, UserStopDuringSlicingEndsTheMonitorQuietly) {
    AddTask(10, {1});
    scene.Hold();
    ASSERT_EQ(0, model->Print(0, "", 1));
    ASSERT_TRUE(Eventually([&] { return scene.slicing.load(); }));
    // A second request while this one slices is refused.
    EXPECT_EQ(-1506, model->Print(0, "", 1));
    model->Print_StopPreview();
    AwaitJob();
    EXPECT_TRUE(scene.stoppedSeen.load());
    EXPECT_EQ(1, model->m_progress.stop);
    EXPECT_FALSE(Called("SYNC.showPrint"));
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(PrintJob, ARequestRightAfterTheThreadsStartIsRefused) {
    AddTask(10, {1});
    scene.Hold();
    ASSERT_EQ(0, model->Print(0, "", 1));
    // Whether or not the scene has raised its own flag yet.
    EXPECT_EQ(-1506, model->Print(0, "", 1));
    scene.Release();
    AwaitJob();
    EXPECT_EQ(1, scene.sliceCalls.load());
}

TEST_F(PrintJob, ExitDuringSlicingEndsTheMonitor) {
    scene.Hold();
    ASSERT_EQ(0, model->Print(0, "", 1));
    SignalSemaphore(ProcessSemaphores[AppExitSemaphore]);
    AwaitJob();
    SliceThreadHandle.Join();
    EXPECT_TRUE(scene.stoppedSeen.load());
    EXPECT_FALSE(Called("SYNC.showPrint"));
}

TEST_F(PrintJob, ASlicingErrorIsShownOnceAndNothingIsSent) {
    scene.result = 0;
    ASSERT_EQ(0, model->Print(0, "", 0));
    AwaitJob();
    const auto messages = Messages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(TranslateText(L"ERROR: Slicing error"), messages[0].text);
    EXPECT_FALSE(Called("SYNC.showPrint"));
    // Slicing end and slicing error both signal the job's end.
    EXPECT_EQ(0, WaitSemaphore(ProcessSemaphores[JobDoneSemaphore], 0));
    EXPECT_EQ(0, WaitSemaphore(ProcessSemaphores[JobDoneSemaphore], 0));
}

TEST_F(PrintJob, StopPreviewWithoutAJobReturns) {
    ASSERT_FALSE(SliceThreadHandle.Joinable());
    model->Print_StopPreview();
    model->Print_StopPreview();
    // Both signals of each call are waiting for a job that is not there.
    EXPECT_EQ(0, WaitSemaphore(ProcessSemaphores[UserStopSemaphore], 0));
}

TEST_F(PrintJob, ANewJobDoesNotSeeAnEarlierStop) {
    SignalSemaphore(ProcessSemaphores[UserStopSemaphore]);
    AddTask(10, {1});
    ASSERT_EQ(0, model->Print(0, "", 1));
    AwaitJob();
    EXPECT_TRUE(Called("SYNC.showPrint"));
}

TEST_F(PrintJob, TimeAndMaterialTexts) {
    AddTask(3725.4f, {1.25f});
    AddTask(0.5f, {1.0f});
    std::wstring time, material;
    model->FormatTimeAndWeight(time, material);
    EXPECT_EQ(L"1" + TranslateText(L"H") + L" 2" + TranslateText(L"M") + L" 5" + TranslateText(L"S"), time);
    EXPECT_EQ(L"2.25", material);
}

TEST_F(PrintJob, OwnerNameIsTheLoginNameOrUser) {
    m_config->m_bLoggedIn = false;
    const char* login = getlogin();
    const std::wstring expected = login != nullptr && login[0] != '\0' ? Utf8ToWString(login) : L"user";
    EXPECT_EQ(expected, model->JobOwnerName());
}

TEST_F(PrintJob, OwnerNameOfALoggedInAccount) {
    m_config->m_bLoggedIn = true;
    ASSERT_EQ(0, m_config->SaveUserNameToConfig("Grace Hopper des Zweiten Weltkriegs und danach"));
    EXPECT_EQ(L"Grace Hopper des Zweiten Weltkriegs und danach", model->JobOwnerName());
    uint8_t buffer[64];
    std::memset(buffer, 0, sizeof buffer);
    model->JobOwnerNameToBuffer(buffer, sizeof buffer);
    // Cut at 32 units without a terminator.
    EXPECT_EQ('G', buffer[0]);
    EXPECT_EQ(0, buffer[1]);
    EXPECT_EQ('i', buffer[62]);  // the 32nd character
    EXPECT_EQ(0, buffer[63]);
}

struct ModeCase {
    int index;
    int mode;
};

class PrintModeTable : public ::testing::TestWithParam<ModeCase> {};

TEST_P(PrintModeTable, FollowsBitsTwelveToFifteen) {
    const int32_t word = (GetParam().index << 12) | 0x40fff;
    EXPECT_EQ(GetParam().mode, PrintModeOfOptionWord(word));
}

// Indexes 9 to 15 have no entry: they print in the mode of index 0.
INSTANTIATE_TEST_SUITE_P(Table, PrintModeTable,
                         ::testing::Values(ModeCase{0, 2}, ModeCase{1, 4}, ModeCase{2, 5}, ModeCase{3, 6},
                                           ModeCase{4, 3}, ModeCase{5, 2}, ModeCase{6, 1}, ModeCase{7, 0},
                                           ModeCase{8, 7}, ModeCase{9, 2}, ModeCase{15, 2}));

}  // namespace
