#include "toolpath/raft_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

PrinterInfo Plate(int code, double x0, double x1, double y0, double y1) {
    PrinterInfo p;
    p.m_nSystemType = code;
    p.m_dPlateXMin = x0;
    p.m_dPlateXMax = x1;
    p.m_dPlateYMin = y0;
    p.m_dPlateYMax = y1;
    return p;
}

std::unique_ptr<CPathPlan> Task(float x0, float y0, float x1, float y1, float spacing0, float width) {
    auto t = std::make_unique<CPathPlan>();
    MaterialRecord m;
    m.m_nNozzleTemp = 210;
    t->m_TaskInfo.AddMaterial(m, 0);
    DefaultPrintParams(t->m_PrintParam);
    PrintParamBlock& b = t->m_PrintParam;
    b.m_fRaftLayerThick = 0.3f;
    b.m_fRaftPathWidth = width;
    b.m_nRaftSpacing[0] = b.m_nRaftSpacing[1] = static_cast<std::int32_t>(spacing0);
    b.m_nRaftSpacing[2] = b.m_nRaftSpacing[3] = 2;
    b.m_fStartTempOffset = 5;
    auto layer = std::make_unique<CScanLayer>();
    layer->m_fHeight = 0.2f;
    TaskPath p;
    p.m_Points = {TaskPoint{x0, y0}, TaskPoint{x1, y0}, TaskPoint{x1, y1}, TaskPoint{x0, y1}};
    layer->m_Paths.push_back(p);
    t->m_Layers.push_back(std::move(layer));
    return t;
}

TEST(RaftGenerator, CompensationGridFollowsTheModelCode) {
    CRaftGenerator g;
    PrinterInfo p = Plate(10116, -120, 0, -50, 50);
    p.m_dPlatformLevel[0] = 1.0;  // column 0, row 0
    g.SetPrinter(p);
    EXPECT_DOUBLE_EQ(1.0, g.m_CompTable.GetValue(-90, -40));
    EXPECT_DOUBLE_EQ(0.0, g.m_CompTable.GetValue(-10, -40));
    CRaftGenerator h;
    p.m_nSystemType = 10105;
    h.SetPrinter(p);
    EXPECT_DOUBLE_EQ(1.0, h.m_CompTable.GetValue(-110, -40));
    EXPECT_DOUBLE_EQ(0.5, h.m_CompTable.GetValue(-95, -40));
    EXPECT_DOUBLE_EQ(0.0, h.m_CompTable.GetValue(-50, -40));
}

TEST(RaftGenerator, LayerTemperaturesTakeTheBoost) {
    CRaftGenerator g;
    auto t = Task(0, 0, 40, 20, 4, 0.5f);
    g.UpdateRaftParam(*t);
    EXPECT_EQ(215, g.GetLayerTemperature(0));
    EXPECT_EQ(212, g.GetLayerTemperature(1));
    EXPECT_EQ(210, g.GetLayerTemperature(2));
    EXPECT_EQ(210, g.GetLayerTemperature(3));
}

TEST(RaftGenerator, FlatPlateLayersAtTheirHeights) {
    CRaftGenerator g;
    g.SetPrinter(Plate(1, -100, 100, -100, 100));
    auto t = Task(0, 0, 40, 20, 4, 0.5f);
    CPathPlan raft;
    ASSERT_EQ(1, g.CreateRaft({t.get()}, raft));
    ASSERT_EQ(5u, raft.m_Layers.size());
    for (int n = 0; n < 4; ++n) {
        const CScanLayer& layer = *raft.m_Layers[n + 1];
        EXPECT_FLOAT_EQ(n * 0.3f, layer.m_fHeight);
        ASSERT_FALSE(layer.m_Paths.empty()) << n;
        for (const TaskPath& p : layer.m_Paths) {
            ASSERT_FALSE(p.m_Points.empty());
            // Layer 0 starts 1 mm higher; every other point lies at n x thickness.
            EXPECT_FLOAT_EQ(n * 0.3f + (n == 0 ? 1.0f : 0.0f), p.m_Points[0].z);
            for (std::size_t i = n == 0 ? 2 : 1; i < p.m_Points.size(); ++i) {
                const TaskPoint& a = p.m_Points[i - 1];
                const TaskPoint& b = p.m_Points[i];
                EXPECT_FLOAT_EQ(n * 0.3f, b.z);
                EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y), b.e, 1e-3);  // factor 1
            }
        }
    }
    // The prime line: 2 mm right of the outline (40 + 2 margin + 2), 60 long.
    const TaskPath& prime = raft.m_Layers[0]->m_Paths[0];
    ASSERT_EQ(3u, prime.m_Points.size());
    EXPECT_NEAR(44.0f, prime.m_Points[0].x, 0.2);
    EXPECT_FLOAT_EQ(60.0f, prime.m_Points[2].y - prime.m_Points[0].y);
}

TEST(RaftGenerator, PrimeLineStaysOnThePlate) {
    CRaftGenerator g;
    g.SetPrinter(Plate(1, -100, 100, -25, 25));
    ScanLayerList layers;
    g.AddPrimeLine(200, layers, 150, -40, 0, 60);
    const TaskPath& p = layers[0]->m_Paths[0];
    EXPECT_FLOAT_EQ(101.0f, p.m_Points[0].x);
    EXPECT_FLOAT_EQ(40.0f, p.m_Points[2].y - p.m_Points[0].y);
    EXPECT_FLOAT_EQ(-25.0f, p.m_Points[0].y);
}

TEST(RaftGenerator, AllOnRaftGivesThePrimeLineAlone) {
    CRaftGenerator g;
    g.SetPrinter(Plate(1, -100, 100, -100, 100));
    auto t = Task(0, 0, 40, 20, 4, 0.5f);
    t->m_TaskInfo.m_nFlags |= kTaskFlagOnRaft;
    CPathPlan raft;
    ASSERT_EQ(1, g.CreateRaft({t.get()}, raft));
    EXPECT_EQ(1u, raft.m_Layers.size());
    EXPECT_EQ('N', raft.m_TaskInfo.m_TaskName[0]);
    EXPECT_EQ(0, g.CreateRaft({}, raft));
}

// Zero or broken spacing and width from a task no longer divide by zero.
TEST(RaftGenerator, ZeroSpacingOrWidthTakesTheSmallestValue) {
    for (auto [spacing, width] :
         {std::pair{0.0f, 0.5f}, std::pair{-3.0f, 0.5f}, std::pair{4.0f, 0.0f}, std::pair{4.0f, NAN}}) {
        CRaftGenerator g;
        g.SetPrinter(Plate(1, -100, 100, -100, 100));
        auto t = Task(0, 0, 4, 4, spacing, width);
        CPathPlan raft;
        ASSERT_EQ(1, g.CreateRaft({t.get()}, raft));
        EXPECT_EQ(5u, raft.m_Layers.size());
    }
}

TEST(RaftGenerator, SteepCorrectionSplitsTheMove) {
    CRaftGenerator g;
    PrinterInfo p = Plate(1, -100, 100, -100, 100);
    g.SetPrinter(p);
    g.m_CompTable.SetSize(2, 2, 0, 10, 0, 10);
    g.m_CompTable.SetAt(1, 0, 0.35);
    g.m_CompTable.SetAt(1, 1, 0.35);
    g.m_fRaftLayerThick = 0.3f;
    const Path path = {IntPoint(0, 0), IntPoint(100, 0)};
    const auto pts = g.AddPathPoints(path, 0, false, 1.0f);
    ASSERT_EQ(6u, pts.size());  // start, lowered start, 4 steps
    EXPECT_NEAR(-0.35f, pts.back().z, 1e-6);
    EXPECT_NEAR(2.5f, pts[2].x, 1e-6);
}

TEST(RaftGenerator, ChainsJoinSharedEndsAndNearStarts) {
    // A and B share (0, 10); the next chain starts 1.5 mm (appended) or 2 mm (new path)
    // right of B's end; joining distance 2 mm = 20 units.
    for (auto [start, chains] : {std::pair{65, 1u}, std::pair{70, 2u}}) {
        const Paths segs = {{IntPoint(0, 0), IntPoint(0, 100)},
                            {IntPoint(0, 100), IntPoint(50, 100)},
                            {IntPoint(start, 100), IntPoint(start, 300)}};
        const Paths out = CRaftGenerator::ChainSegments(segs, 20);
        ASSERT_EQ(chains, out.size()) << start;
        EXPECT_EQ(chains == 1 ? 5u : 3u, out[0].size());
    }
}

// The end-point map gives the scan's chains.
TEST(RaftGenerator, ChainIndexMatchesThePlainScan) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> u(0, 12);
    for (int round = 0; round < 30; ++round) {
        Paths segs;
        for (int i = 0; i < 80; ++i) segs.push_back({IntPoint(u(rng), u(rng)), IntPoint(u(rng), u(rng))});
        EXPECT_EQ(CRaftGenerator::ChainSegments(segs, 3, true),
                  CRaftGenerator::ChainSegments(segs, 3, false));
    }
}

TEST(RaftGenerator, HatchFillsASquare) {
    const Paths square = {{IntPoint(0, 0), IntPoint(100, 0), IntPoint(100, 100), IntPoint(0, 100)}};
    const Paths lines = CRaftGenerator::HatchAlongX(square, ClipperLib::IntRect{0, 0, 100, 100}, 5, 20);
    int fill = 0;
    for (const Path& p : lines) {
        if (p[0].X == p[1].X && p[0].Y == 0 && p[1].Y == 100) ++fill;
    }
    // x = 0 (its crossings are the corners where the sides along x begin), 20 ... 80;
    // x = 100 is no line (k s < right side).
    EXPECT_EQ(5, fill);
    const Paths chained = CRaftGenerator::ChainSegments(lines, 20);
    EXPECT_EQ(1u, chained.size());
}

}  // namespace
