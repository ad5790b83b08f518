/*
 * Checks how CPrintJob turns tasks into a printable program and how that program is kept on disk.
 * Added tasks are summed into m_JobInfo, their layers are merged by height, and generation puts
 * records into m_ProgBuffer. Saving writes the job information followed by those records, and
 * loading fills the same two members again. The file tests skip generation and fill both members
 * by hand, so the expected bytes are known exactly.
 */
#include "toolpath/print_job.h"

#include <gtest/gtest.h>

#include <future>

#include "support/rewrite_faults.h"
#include "test_files.h"
#include "toolpath/printer_info.h"

using zq::test::Bytes;
using zq::test::ReadFileBytes;
using zq::test::WriteFileBytes;

namespace {

// A record is its code and four integers, 20 bytes in a file. All four are set so that byte
// comparisons don't depend on what a new ProgCmd holds.
ProgCmd Rec(int code, int a = 0) {
    ProgCmd c;
    c.m_nCode = code;
    c.SetInt(1, a);
    c.SetInt(2, 0);
    c.SetInt(3, 0);
    c.SetInt(4, 0);
    return c;
}

// The caller keeps ownership when it passes get() to AddTask. The thickness is set on the task and
// not on its layers, which lets the merge test see it arrive there.
std::unique_ptr<CPathPlan> TaskWith(std::initializer_list<float> heights, int flags = 0) {
    auto t = std::make_unique<CPathPlan>();
    t->m_TaskInfo.m_nFlags = flags;
    t->m_TaskInfo.m_fLayerThick = 0.3f;
    t->m_TaskInfo.m_nLayerCount = static_cast<int>(heights.size());
    for (float h : heights) {
        auto l = std::make_unique<CScanLayer>();
        l->m_fHeight = h;
        t->m_Layers.push_back(std::move(l));
    }
    return t;
}

TEST(CPrintJob, Defaults) {
    CPrintJob job;
    EXPECT_EQ(104, job.m_JobInfo.m_nVersion);
    EXPECT_EQ(2147483647, job.m_nBurstLimit);
    EXPECT_EQ(1, job.m_nNozzle);
    EXPECT_EQ(-1, job.m_nCurNozzle);
    EXPECT_EQ(-2147483648.0f, job.m_fLastAuxHeight);
    EXPECT_NE(nullptr, job.m_ProgBuffer.GetList());
}

TEST(CPrintJob, AddTaskCopiesTheFirstAndSumsTheRest) {
    auto a = TaskWith({0.2f, 0.4f}, 0x200000 | kTaskFlagOnRaft);
    a->m_TaskInfo.m_nLayerCount = 10;
    a->m_TaskInfo.m_fHeight = 5.0f;
    a->m_TaskInfo.m_fPrintTime = 100.0f;
    a->m_TaskInfo.AddMaterial(MaterialRecord{}, 1.0f);
    a->m_TaskInfo.AddMaterial(MaterialRecord{}, 2.0f);
    // The 0x20 bit is there to be lost: the first task's flags are taken whole, but of this task's
    // flags only the other two reach the job.
    auto b = TaskWith({0.2f}, kTaskFlagEndProgram6 | kTaskFlagForSender | 0x20);
    b->m_TaskInfo.m_nLayerCount = 20;
    b->m_TaskInfo.m_fHeight = 3.0f;
    b->m_TaskInfo.m_fPrintTime = 50.0f;
    b->m_TaskInfo.AddMaterial(MaterialRecord{}, 0.5f);

    CPrintJob job;
    job.AddTask(a.get());
    EXPECT_EQ(2, job.m_nNozzle);
    job.AddTask(b.get());
    // Layer count and height take the larger value, while print time is added up.
    EXPECT_EQ(20, job.m_JobInfo.m_nLayerCount);
    EXPECT_EQ(5.0f, job.m_JobInfo.m_fHeight);
    EXPECT_EQ(150.0f, job.m_JobInfo.m_fPrintTime);
    // Amounts are added by material position: 1.0 + 0.5 for the first, and 2.0 unchanged because
    // the second task has no second material.
    EXPECT_EQ((std::vector<float>{1.5f, 2.0f}), job.m_JobInfo.m_MaterialAmounts);
    EXPECT_EQ(0x200000 | kTaskFlagOnRaft | kTaskFlagEndProgram6 | kTaskFlagForSender, job.m_JobInfo.m_nFlags);
    ASSERT_EQ(2u, job.m_TaskList.size());
    job.ClearTasks(0);
    EXPECT_TRUE(job.m_TaskList.empty());
    EXPECT_EQ(0.2f, a->m_Layers[0]->m_fHeight);  // not deleted
}

TEST(CPrintJob, ClearTasksCanDeleteThem) {
    CPrintJob job;
    // release() gives up the test's ownership, so ClearTasks(1) has to delete the task.
    job.AddTask(TaskWith({0.1f}).release());
    job.ClearTasks(1);  // the sanitizer reports a leak otherwise
    EXPECT_TRUE(job.m_TaskList.empty());
}

TEST(CPrintJob, SetCommandListsStopsAtEndMarkOr64) {
    ProgCmd start[64];
    ProgCmd end[70];
    ProgCmd extra[64];
    // A negative code ends a list, whether it is -1 here or -5 in the third list. The end list has
    // no such mark, so it is cut after 64 records and its last kept parameter is 63.
    start[0] = Rec(-1);
    for (int i = 0; i < 70; ++i) end[i] = Rec(10, i);
    for (int i = 0; i < 64; ++i) extra[i] = Rec(i < 3 ? 2 : -5);
    CPrintJob job;
    job.SetCommandLists(start, end, extra);
    EXPECT_TRUE(job.m_StartCmds.empty());
    ASSERT_EQ(64u, job.m_EndCmds.size());
    EXPECT_EQ(63, job.m_EndCmds.back().GetInt(1));
    EXPECT_EQ(3u, job.m_ExtraCmds.size());
}

TEST(CPrintJob, CreatePrintJobMergesLayersByHeight) {
    auto a = TaskWith({0.2f, 0.5f, 0.8f}, kTaskFlagOnRaft);
    a->m_Layers[0]->m_nFlags = kLayerFlagModelRaft;  // the model's own raft: left out
    a->m_TaskInfo.m_fPrintTime = 10.0f;
    auto b = TaskWith({0.3f, 0.5f});
    // The differing thickness shows which task a merged layer came from: 0.1 for this one, 0.3 for
    // the other.
    b->m_TaskInfo.m_fLayerThick = 0.1f;
    b->m_TaskInfo.m_fPrintTime = 5.0f;
    CPrintJob job;
    job.AddTask(a.get());
    job.AddTask(b.get());
    ScanLayerList working;
    ASSERT_EQ(1, job.CollectLayers(working));
    ASSERT_EQ(4u, working.size());
    const float heights[] = {0.3f, 0.5f, 0.5f, 0.8f};
    // The first two printed layers of the task on a raft are marked; a's 0.5 comes first.
    const int flags[] = {0, kLayerFlagFirstOnRaft, 0, kLayerFlagFirstOnRaft};
    const float thick[] = {0.1f, 0.3f, 0.1f, 0.3f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(heights[i], working[i]->m_fHeight) << i;
        EXPECT_EQ(flags[i], working[i]->m_nFlags) << i;
        EXPECT_EQ(thick[i], working[i]->m_fLayerThick) << i;
    }
    // Collecting the layers sets the plan to the sum of the task times, 10 + 5; generation
    // replaces it below.
    EXPECT_EQ(15.0f, job.m_fPlannedTime);

    ASSERT_EQ(1, job.CreatePrintJob(PrinterInfo{}));
    EXPECT_TRUE(job.m_ProgBuffer.IsFinished());
    // After generation the plan is the generated program's time: layers without paths
    // take none.
    EXPECT_EQ(0.0f, job.m_JobInfo.m_fPrintTime);
    EXPECT_EQ(job.m_JobInfo.m_fPrintTime, job.m_fPlannedTime);
    // The tasks themselves are untouched.
    EXPECT_EQ(kLayerFlagModelRaft, a->m_Layers[0]->m_nFlags);
    // This is the 0.5 layer that was marked in the working list, so the mark was put on a copy.
    EXPECT_EQ(0, a->m_Layers[1]->m_nFlags);
}

TEST(CPrintJob, StopFlagEndsCreationEarly) {
    auto a = TaskWith({0.2f, 0.4f});
    CPrintJob job;
    job.AddTask(a.get());
    job.m_nStop = 1;
    EXPECT_EQ(0, job.CreatePrintJob(PrinterInfo{}));
    // A stopped job returns 0 but still marks its buffer finished, so whoever checks that flag
    // sees the end in this case too.
    EXPECT_TRUE(job.m_ProgBuffer.IsFinished());
}

using ProgCmdFileTest = zq::test::FileTest;

// Information block of version 102 with one material, then two records, from the tables.
std::vector<std::uint8_t> ProgCmdFileBytes() {
    Bytes b;
    b.I32(102).Zeros(128);
    b.I32(0).I32(0).I32(0).I32(0).I32(0).I32(3);
    b.F32(0.2f).F32(0.4f).F32(1.0f).F32(60.0f).F32(0.4f);
    b.Zeros(24);
    b.I32(0).I32(0).I32(1);
    b.Text("ABS", 24).I32(2).I32(230).I32(90).I32(0xFFFFFF).Zeros(12).F32(1.0f).F32(1.05f).F32(0.75f);
    b.I32(6).I32(210).I32(1500).I32(0).I32(0);
    b.I32(1).I32(0).I32(0).I32(0).I32(0);
    return b.data();
}

void FillJobInfo(CPrintJob& job) {
    TaskInfo& i = job.m_JobInfo;
    i.m_nLayerCount = 3;
    i.m_fLayerThick = 0.2f;
    i.m_fPathWidth = 0.4f;
    i.m_fHeight = 1.0f;
    i.m_fPrintTime = 60.0f;
    i.m_fNozzleDiameter = 0.4f;
    MaterialRecord m;
    m.SetName("ABS");
    m.m_nMaterialId = 2;
    m.m_nNozzleTemp = 230;
    m.m_nPlatformTemp = 90;
    m.m_nColor = 0xFFFFFF;
    m.m_fCarried = 1.0f;
    m.m_fDensity = 1.05f;
    i.AddMaterial(m, 0.75f);
}

TEST_F(ProgCmdFileTest, SaveWritesInfoThenRawRecords) {
    CPrintJob job;
    FillJobInfo(job);
    job.m_ProgBuffer.Put(Rec(6, 210));
    // Rec sets just the first parameter, so the second is changed in the stored record.
    job.m_ProgBuffer.GetList()->back().SetInt(2, 1500);
    job.m_ProgBuffer.Put(Rec(1));
    job.m_ProgBuffer.SetFinished();
    const std::string path = PathOf("job.bin");
    // The version written comes from this argument; the job's own m_nVersion is still at its
    // default of 104.
    ASSERT_EQ(1, job.SaveProgCmdFile(path.c_str(), 102));
    EXPECT_EQ(ProgCmdFileBytes(), ReadFileBytes(path));
}

TEST_F(ProgCmdFileTest, SaveBeforeGenerationDoesNotWait) {
    CPrintJob job;
    FillJobInfo(job);
    job.m_ProgBuffer.Put(Rec(1));
    const std::string path = PathOf("early.bin");
    // The finished flag is not set: the save must still come back.
    auto result = std::async(std::launch::async, [&] { return job.SaveProgCmdFile(path.c_str(), 104); });
    ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(20)));
    EXPECT_EQ(1, result.get());
    EXPECT_EQ(300u + 20u, ReadFileBytes(path).size());  // information block, one record
}

TEST_F(ProgCmdFileTest, LoadReadsInfoAndRecords) {
    const std::string path = PathOf("in.bin");
    WriteFileBytes(path, ProgCmdFileBytes());
    CPrintJob job;
    ASSERT_EQ(1, job.LoadProgCmdFile(path.c_str(), 0));
    // The version from the file replaces the default of 104.
    EXPECT_EQ(102, job.m_JobInfo.m_nVersion);
    EXPECT_EQ("ABS", job.m_JobInfo.m_Materials.at(0).GetName());
    const auto* list = job.m_ProgBuffer.GetList();
    ASSERT_EQ(2u, list->size());
    EXPECT_EQ(6, (*list)[0].m_nCode);
    EXPECT_EQ(1500, (*list)[0].GetInt(2));
    EXPECT_EQ(1, (*list)[1].m_nCode);
}

TEST_F(ProgCmdFileTest, LoadFailures) {
    CPrintJob job;
    EXPECT_EQ(0, job.LoadProgCmdFile(PathOf("missing.bin").c_str(), 0));

    auto bytes = ProgCmdFileBytes();
    const std::string cut = PathOf("cut.bin");
    // Dropping 7 bytes leaves 13 of the last record's 20, and the incomplete record fails the
    // whole load.
    WriteFileBytes(cut, std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 7));  // partial record
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(0, job.LoadProgCmdFile(cut.c_str(), 0));

    auto bad = bytes;
    // The version is stored low byte first, so changing this one byte turns 102 into 50.
    bad[0] = 50;  // version below 102
    const std::string corrupt = PathOf("corrupt.bin");
    WriteFileBytes(corrupt, bad);
    EXPECT_EQ(0, job.LoadProgCmdFile(corrupt.c_str(), 0));
    // The capture spans both loads, so this also shows that the partial record printed nothing.
    EXPECT_EQ("Can't load low version task file\n", ::testing::internal::GetCapturedStdout());
}

TEST_F(ProgCmdFileTest, LoadSkippingTheInfoTakesEverythingAsRecords) {
    Bytes b;
    // Each record is 20 bytes: 4 + 4 + 12 for the first and 4 + 16 for the second. With the last
    // argument at 1, reading starts at the first byte.
    b.I32(5).I32(250).Zeros(12).I32(1).Zeros(16);
    const std::string path = PathOf("raw.bin");
    WriteFileBytes(path, b.data());
    CPrintJob job;
    ASSERT_EQ(1, job.LoadProgCmdFile(path.c_str(), 1));
    ASSERT_EQ(2u, job.m_ProgBuffer.GetList()->size());
    EXPECT_EQ(250, job.m_ProgBuffer.GetList()->front().GetInt(1));
}

TEST_F(ProgCmdFileTest, SaveFailsWhenTheDataCannotBeWritten) {
    CPrintJob job;
    FillJobInfo(job);
    EXPECT_EQ(0, job.SaveProgCmdFile(PathOf("no/dir/x.bin").c_str(), 104));
    // On Linux this device refuses writes as a full disk would, a different failure from the
    // missing directory above.
    EXPECT_EQ(0, job.SaveProgCmdFile("/dev/full", 104));
}

// Joins the file fixture with a fault parameter, so the test below runs once for each listed
// fault.
class ProgCmdFileRewrite : public ProgCmdFileTest,
                           public ::testing::WithParamInterface<zq::test::RewriteFault> {};

TEST_P(ProgCmdFileRewrite, OldFileStaysWhole) {
    CPrintJob job;
    FillJobInfo(job);
    job.m_ProgBuffer.Put(Rec(6, 210));
    job.m_ProgBuffer.Put(Rec(1));
    job.m_ProgBuffer.SetFinished();
    const std::string path = PathOf("job.bin");
    // This save must succeed, as it makes the old file that the second save, run under the fault,
    // has to leave whole.
    ASSERT_EQ(1, job.SaveProgCmdFile(path.c_str(), 104));
    zq::test::ExpectOldFileSurvives(path, GetParam(),
                                    [&] { return job.SaveProgCmdFile(path.c_str(), 104) == 1; });
}

INSTANTIATE_TEST_SUITE_P(Faults, ProgCmdFileRewrite, ::testing::ValuesIn(zq::test::kAllRewriteFaults),
                         [](const auto& info) {
                             // GoogleTest builds the test name from this string, so it must be
                             // unique per fault and hold only letters, digits and underscores.
                             return std::string(zq::test::RewriteFaultName(info.param));
                         });

}  // namespace
