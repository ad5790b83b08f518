// The task model: opening a task file with a pending placement, moving, its refusals and
// its path render data.

#include <gtest/gtest.h>

#include <memory>

#include "model/task_model.h"
#include "reader_test_support.h"
#include "toolpath/path_plan.h"

namespace {

namespace fs = std::filesystem;
using zq::test::ReaderTest;

// The override's host-file read fails for every path, so a successful OpenFile in these tests
// cannot owe its result to it.
class ShownTask : public TaskModel {
public:
    bool ReadFromHostFile(const std::wstring& /*path*/) override { return false; }
};

// Needs at least two tags, because one tag would divide zero by zero. Heights spread evenly from 0
// to 5: two tags give 0 and 5, four give 0, 1.67, 3.33 and 5.
fs::path WriteTask(const fs::path& folder, const std::vector<int>& tags) {
    std::vector<float> heights;
    for (size_t i = 0; i < tags.size(); ++i) heights.push_back(5.0f * i / (tags.size() - 1));
    const fs::path file = folder / "shown.tsk";
    EXPECT_TRUE(zq::test::WriteRectangleTask(file, heights, tags, 20, 10));
    return file;
}

TEST_F(ReaderTest, TaskModelPlacesAPendingTargetAndKeepsTheEmptyOwnBox) {
    ShownTask m;
    m.m_fTargetX = 100, m.m_fTargetY = 80, m.m_fTargetZ = 0;
    m.m_bPlacePending = 1;
    // The 20 by 10 rectangle ends up centred on the target (100, 80), hence 90 to 110 in x and 75
    // to 85 in y. Opening also uses up the pending flag.
    ASSERT_TRUE(m.OpenFile(WriteTask(m_root.path(), {0, 0}).wstring()));
    EXPECT_EQ(m.m_nKind, kModelPrintTask);
    EXPECT_EQ(m.m_bPlacePending, 0);
    EXPECT_NEAR(m.m_boundBox.m_ptMin.x, 90, 1e-4);
    EXPECT_NEAR(m.m_boundBox.m_ptMin.y, 75, 1e-4);
    EXPECT_NEAR(m.m_boundBox.m_ptMax.x, 110, 1e-4);
    EXPECT_NEAR(m.m_boundBox.m_ptMax.y, 85, 1e-4);
    EXPECT_NEAR(m.m_boundBox.m_ptMax.z, 5, 1e-4);
    // The expected number is the float 1e20 widened to double, the minimum of a box that nothing
    // was added to. The placed extents live in m_boundBox.
    EXPECT_EQ(m.GetBoundBox().m_ptMin.x, 1.0000000200408773e20);
    EXPECT_NEAR(m.GetTransformedBoundBox(nullptr).m_ptMax.x, 110, 1e-4);

    // Only the translation of a matrix moves the task.
    const double rotateAndMove[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
    // The last row moves x by 5, so 90 becomes 95. Had the quarter turn counted too, the box would
    // be 10 wide and 20 deep.
    m.ApplyTransform(rotateAndMove);
    EXPECT_NEAR(m.m_boundBox.m_ptMin.x, 95, 1e-4);
    EXPECT_NEAR(m.m_boundBox.m_ptMax.y, 85, 1e-4);
    m.ApplyTransform(nullptr);
    EXPECT_NEAR(m.m_boundBox.m_ptMin.x, 95, 1e-4);

    EXPECT_EQ(m.Clone(), nullptr);
    std::wstring path = L"/tmp/x.zq3";
    EXPECT_FALSE(m.SaveToFile(path));
    SliceProgress progress;
    EXPECT_EQ(m.Slice(progress, nullptr), 0);
    EXPECT_FALSE(m.MarkOverhangFacets(30));
}

TEST_F(ReaderTest, TaskModelEmitsOneRecordPerRunOfEqualLayerTags) {
    ShownTask m;
    // The tags 0, 0, 1, 0 form three runs: the later 0 does not join the first run.
    ASSERT_TRUE(m.OpenFile(WriteTask(m_root.path(), {0, 0, 1, 0}).wstring()));
    m.PrepareViewData();
    ASSERT_EQ(m.m_viewData->GetDataModelSize(), 1);
    const DataModel& r = *m.m_viewData->FirstDataModel();
    EXPECT_EQ(r.m_isPathPreview, 1);
    ASSERT_EQ(r.m_lineRecords.size(), 3u);
    EXPECT_EQ(r.m_lineRecords[0].vertices.size(), 3u * 2 * (4 + 2));  // two layers, each closed
    EXPECT_EQ(r.m_lineRecords[1].flags, 1 << 16);
    // It adds without clearing: a second preparation doubles the records.
    m.PrepareViewData();
    EXPECT_EQ(r.m_lineRecords.size(), 6u);
}

TEST_F(ReaderTest, TaskModelRefusesAFileThatIsNoTask) {
    ShownTask m;
    // The short name is set even when the content is refused, while the kind stays as it was for a
    // plain file.
    EXPECT_FALSE(m.OpenFile(Write("bad.tsk", "not a task").wstring()));
    EXPECT_EQ(m.m_nKind, kModelFromFile);
    EXPECT_EQ(m.m_strShortName, L"bad.tsk");
}

}  // namespace
