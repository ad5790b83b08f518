#include "toolpath/scan_layer.h"

#include <gtest/gtest.h>

#include "toolpath/path_plan.h"

namespace {

TaskPath MakePath(std::initializer_list<TaskPoint> points, float height = 0.2f) {
    TaskPath p;
    p.m_fHeight = height;
    p.m_fSpeed = 10.0f;
    p.m_Points = points;
    return p;
}

std::unique_ptr<CScanLayer> LayerAt(float h) {
    auto l = std::make_unique<CScanLayer>();
    l->m_fHeight = h;
    return l;
}

TEST(CScanLayer, DefaultsOfAFreshLayer) {
    CScanLayer l;
    EXPECT_EQ(CScanLayer::SCANLAYER_IN_MEM, l.m_nStoreMode);
    EXPECT_EQ(-1, l.m_nMaterialIndex);
    EXPECT_EQ(-1, l.m_nNozzleIndex);
    EXPECT_EQ(-1, l.m_nVersion);
    EXPECT_EQ(-1, l.m_nFileOffset);
    EXPECT_TRUE(l.HasDefaultPlacement());
    EXPECT_EQ(-1e10f, l.m_StartPoint.x);
    EXPECT_EQ(0.25f, l.m_fLayerThick);
}

TEST(CScanLayer, ModifyFeedSpeedLeavesFirstPointAndShortPaths) {
    CScanLayer l;
    l.m_Paths.push_back(MakePath({{0, 0, 0, 5, 1, 0}, {1, 0, 0, 2, 1, 0}, {2, 0, 0, 3, 1, 0}}));
    l.m_Paths.push_back(MakePath({{0, 0, 0, 4, 1, 0}}));
    l.ModifyFeedSpeed(2.0f, 30.0f);
    const auto& p = l.m_Paths[0];
    EXPECT_EQ(30.0f, p.m_fSpeed);
    EXPECT_EQ(5.0f, p.m_Points[0].e);
    EXPECT_EQ(1.0f, p.m_Points[0].v);
    EXPECT_EQ(4.0f, p.m_Points[1].e);
    EXPECT_EQ(30.0f, p.m_Points[1].v);
    EXPECT_EQ(6.0f, p.m_Points[2].e);
    EXPECT_EQ(10.0f, l.m_Paths[1].m_fSpeed);
    EXPECT_EQ(4.0f, l.m_Paths[1].m_Points[0].e);

    const TaskPathList before = l.m_Paths;
    l.ModifyFeedSpeed(0, 0);
    EXPECT_EQ(before, l.m_Paths);
}

TEST(CScanLayer, ModifyTemperatureSetsEveryPath) {
    CScanLayer l;
    l.m_Paths.push_back(MakePath({{0, 0, 0, 0, 0, 0}}));
    l.m_Paths.push_back(MakePath({}));
    l.ModifyTemperature(215);
    EXPECT_EQ(215, l.m_Paths[0].m_nTemperature);
    EXPECT_EQ(215, l.m_Paths[1].m_nTemperature);
}

TEST(CScanLayerDeathTest, FeedAndTemperatureNeedALayerInMemory) {
    CScanLayer l;
    l.m_nStoreMode = CScanLayer::SCANLAYER_IN_FILE;
    EXPECT_DEATH(l.ModifyFeedSpeed(1.0f, 1.0f), "m_nStoreMode == CScanLayer::SCANLAYER_IN_MEM");
    EXPECT_DEATH(l.ModifyTemperature(200), "m_nStoreMode == CScanLayer::SCANLAYER_IN_MEM");
}

TEST(CScanLayer, TransformMovesXYAndAddsZShiftToHeights) {
    CScanLayer l;
    l.m_fHeight = 1.0f;
    l.m_Paths.push_back(MakePath({{1, 2, 1, 0, 0, 0}}, 1.0f));
    // Rotation by 90 degrees, shift (10, 20, 0.5); m2 and m5 would mix z in if used.
    const float m[9] = {0, 1, 99, -1, 0, 99, 10, 20, 0.5f};
    l.Transform(m);
    const auto& p = l.m_Paths[0].m_Points[0];
    EXPECT_FLOAT_EQ(8.0f, p.x);
    EXPECT_FLOAT_EQ(21.0f, p.y);
    EXPECT_FLOAT_EQ(1.5f, p.z);
    EXPECT_FLOAT_EQ(1.5f, l.m_Paths[0].m_fHeight);
    EXPECT_FLOAT_EQ(1.5f, l.m_fHeight);
    EXPECT_EQ(-1e10f, l.m_StartPoint.x);
}

TEST(CScanLayer, OffsetMovesPointsBoundsAndStartButNotHeights) {
    CScanLayer l;
    l.m_fHeight = 0.4f;
    l.m_Paths.push_back(MakePath({{1, 1, 0.4f, 0, 0, 0}, {3, 2, 0.4f, 0, 0, 0}}, 0.4f));
    float lo[3];
    float hi[3];
    l.GetBounds(lo, hi);
    TaskPoint start;
    l.GetStartPoint(start);
    const float d[3] = {1, -1, 2};
    l.Offset(d);
    l.GetBounds(lo, hi);
    EXPECT_EQ(2.0f, lo[0]);
    EXPECT_EQ(0.0f, lo[1]);
    EXPECT_FLOAT_EQ(2.4f, lo[2]);
    EXPECT_EQ(4.0f, hi[0]);
    EXPECT_EQ(1.0f, hi[1]);
    l.GetStartPoint(start);
    EXPECT_EQ(2.0f, start.x);
    EXPECT_FLOAT_EQ(2.4f, start.z);
    EXPECT_EQ(0.4f, l.m_fHeight);
    EXPECT_EQ(0.4f, l.m_Paths[0].m_fHeight);
}

TEST(CScanLayer, BoundsTakeZFromPathHeights) {
    CScanLayer l;
    l.m_Paths.push_back(MakePath({{1, 5, 9, 0, 0, 0}}, 0.2f));
    l.m_Paths.push_back(MakePath({{-1, 6, 9, 0, 0, 0}}, 0.6f));
    float lo[3];
    float hi[3];
    l.GetBounds(lo, hi);
    EXPECT_EQ(-1.0f, lo[0]);
    EXPECT_EQ(5.0f, lo[1]);
    EXPECT_EQ(0.2f, lo[2]);
    EXPECT_EQ(1.0f, hi[0]);
    EXPECT_EQ(6.0f, hi[1]);
    EXPECT_EQ(0.6f, hi[2]);
}

TEST(CScanLayer, CopyFromDeepCopiesPathsInMemory) {
    CScanLayer src;
    src.m_nFlags = 0x40;
    src.m_LineLists[1] = {"G4 P0"};
    src.m_Paths.push_back(MakePath({{1, 2, 3, 4, 5, 6}}));
    src.m_Paths[0].m_LineLists[0] = {"M117"};
    CScanLayer copy;
    copy.CopyFrom(src);
    src.m_Paths[0].m_Points[0].x = 100;
    EXPECT_EQ(1.0f, copy.m_Paths[0].m_Points[0].x);
    EXPECT_EQ(0x40, copy.m_nFlags);
    EXPECT_EQ(src.m_LineLists[1], copy.m_LineLists[1]);
    EXPECT_EQ(LineList{"M117"}, copy.m_Paths[0].m_LineLists[0]);
}

TEST(InsertLayerByHeight, EqualHeightsKeepInsertionOrder) {
    ScanLayerList list;
    for (float h : {0.2f, 0.4f, 0.4f}) InsertLayerByHeight(list, LayerAt(h));
    list[1]->m_nFlags = 1;
    list[2]->m_nFlags = 2;
    auto later = LayerAt(0.4f);
    later->m_nFlags = 3;
    InsertLayerByHeight(list, std::move(later));
    InsertLayerByHeight(list, LayerAt(0.3f));
    ASSERT_EQ(5u, list.size());
    EXPECT_EQ(0.2f, list[0]->m_fHeight);
    EXPECT_EQ(0.3f, list[1]->m_fHeight);
    EXPECT_EQ(1, list[2]->m_nFlags);
    EXPECT_EQ(2, list[3]->m_nFlags);
    EXPECT_EQ(3, list[4]->m_nFlags);
}

TEST(CPathPlan, LayersBoundsOfAnEmptyListAreUnknown) {
    ScanLayerList none;
    float lo[3];
    float hi[3];
    CPathPlan::GetLayersBounds(none, lo, hi);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(1e10f, lo[i]);
        EXPECT_EQ(-1e10f, hi[i]);
    }
}

TEST(CPathPlan, DefaultsAndBoundBox) {
    CPathPlan task;
    EXPECT_EQ(104, task.m_TaskInfo.m_nVersion);
    EXPECT_EQ(-123.0f, task.m_PrintParam.m_fTemperature[0]);
    EXPECT_EQ(0, task.m_bKeepOnFile);
    auto l = LayerAt(0.2f);
    l->m_Paths.push_back(MakePath({{1, 2, 0, 0, 0, 0}, {5, -3, 0, 0, 0, 0}}, 0.2f));
    task.m_Layers.push_back(std::move(l));
    auto l2 = LayerAt(0.4f);
    l2->m_Paths.push_back(MakePath({{0, 0, 0, 0, 0, 0}}, 0.4f));
    task.m_Layers.push_back(std::move(l2));
    task.UpdateBoundBox();
    const float expected[6] = {0, 5, -3, 2, 0.2f, 0.4f};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(expected[i], task.m_TaskInfo.m_fBounds[i]) << i;

    const float d[3] = {1, 1, 0};
    CPathPlan::OffsetLayers(task.m_Layers, d);
    const float move[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CPathPlan::MoveLayers(task.m_Layers, move);
    task.UpdateBoundBox();
    EXPECT_EQ(1.0f, task.m_TaskInfo.m_fBounds[0]);
    EXPECT_FLOAT_EQ(1.4f, task.m_TaskInfo.m_fBounds[5]);
}

TEST(CPathPlan, CopyFromCopiesLayersButNotAuxiliaryOnes) {
    CPathPlan src;
    src.m_TaskInfo.m_nLayerCount = 1;
    src.m_StartLines = {"M104 S200"};
    src.m_Layers.push_back(LayerAt(0.3f));
    src.m_AuxLayers.push_back(LayerAt(0.3f));
    src.m_PrintParam.m_fSpeedScale = 1.0f;
    CPathPlan copy;
    EXPECT_EQ(1, copy.CopyFrom(src));
    EXPECT_EQ(src.m_TaskInfo, copy.m_TaskInfo);
    EXPECT_EQ(src.m_PrintParam, copy.m_PrintParam);
    EXPECT_EQ(src.m_StartLines, copy.m_StartLines);
    ASSERT_EQ(1u, copy.m_Layers.size());
    EXPECT_NE(src.m_Layers[0].get(), copy.m_Layers[0].get());
    EXPECT_TRUE(copy.m_AuxLayers.empty());
}

}  // namespace
