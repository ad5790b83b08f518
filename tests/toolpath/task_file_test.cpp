/*
 * Checks the binary task file format from both sides: the writer must produce bytes laid out here
 * by hand, and the reader must turn the same bytes back into the task. SampleTask and SampleBytes
 * are that pair and have to be kept in step field by field. Version 103 adds line lists, nozzle
 * offsets and auxiliary layers to 102, and 104 packs the points, so the main tests run for all
 * three. Further tests cover refused and cut files, the CTaskFileSave that runs beside the
 * estimate, layers left on file until needed, and old files surviving a failed save.
 */
#include "toolpath/task_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/rewrite_faults.h"
#include "test_files.h"
#include "toolpath/path_plan.h"

using zq::test::Bytes;
using zq::test::ReadFileBytes;
using zq::test::WriteFileBytes;

namespace {

// The value transform, from the file table: factors rounded to float.
float S(int n) {
    return static_cast<float>(std::sin(static_cast<double>(n)) + 2.0);
}
float C(int n) {
    return static_cast<float>(std::cos(static_cast<double>(n)) + 2.0);
}

using TaskFileTest = zq::test::FileTest;

// ---- the sample task and its bytes, written by hand from the file tables ----

MaterialRecord SampleMaterial() {
    MaterialRecord m;
    m.SetName("PLA");
    m.m_nMaterialId = 1;
    m.m_nNozzleTemp = 210;
    m.m_nPlatformTemp = 60;
    m.m_nColor = 0xFFFFFF;
    m.m_fCarried = 1.0f;
    m.m_fDensity = 1.05f;
    return m;
}

// 24 bytes of name, four integers and five floats make 60 bytes, the record size that the cuts in
// TruncatedFilesFailAtTheirSection count with.
void AppendMaterialBytes(Bytes& b) {
    b.Text("PLA", 24).I32(1).I32(210).I32(60).I32(0xFFFFFF).F32(0).F32(0).F32(0).F32(1.0f).F32(1.05f);
}

// The 39 words of a parameter block in file order, 156 bytes. Except for the speed scale they
// repeat the defaults that a new block starts with, so a changed default fails the byte tests.
// Nothing but position ties a word to its field, so a new field must go in at its exact place.
void AppendDefaultParams(Bytes& b) {
    for (int i = 0; i < 4; ++i) b.F32(-123.0f);
    b.F32(1.0f).F32(0);  // speed scale set to 1 in the sample
    for (float v :
         {-10.0f, -10.0f, -10.0f, -10.0f, -10.0f, -10.0f, -1.0f, -1.0f, -1.0f, -100.0f, -100.0f, -100.0f})
        b.F32(v);
    b.F32(0).F32(-1.0f).F32(-1.0f).F32(1000.0f).F32(0).F32(0).F32(0).F32(-1.0f).F32(-1.0f);
    for (int i = 0; i < 4; ++i) b.I32(1);
    for (int i = 0; i < 4; ++i) b.F32(1.0f);
    for (int i = 0; i < 4; ++i) b.F32(50.0f);
}

// The spans give packed words that are easy to check: x runs over 65, so 32.5 packs to 32500; y
// over 6.5, so 1.0 packs to 10000; speed over 10, so 35 packs to 32500. z is the same throughout
// and has no range.
const TaskPoint kSamplePoints[3] = {{0.0f, 0.0f, 0.2f, 0.5f, 30.0f, 1},
                                    {32.5f, 1.0f, 0.2f, 0.75f, 35.0f, 0},
                                    {65.0f, 6.5f, 0.2f, 1.25f, 40.0f, 2}};

std::unique_ptr<CScanLayer> SampleLayer(float height, bool withLines) {
    auto l = std::make_unique<CScanLayer>();
    l->m_fHeight = height;
    // Layer and path get different indices, material 2 against 3 and nozzle 0 against extruder 1,
    // so fields mixed up between the two show in the comparison.
    l->m_nMaterialIndex = 2;
    l->m_nNozzleIndex = 0;
    l->m_nFlags = 0x40 | (1 << 16);
    l->m_fTime = 3.0f;
    l->m_fExtrusion = 2.5f;
    TaskPath p;
    p.m_nKind = 100;
    p.m_nFlags = 4;
    p.m_fHeight = height;
    p.m_nMaterialIndex = 3;
    p.m_nExtruderIndex = 1;
    p.m_fSpeed = 30.0f;
    p.m_fAccel = 500.0f;
    p.m_nTemperature = 210;
    p.m_fTime = 3.0f;
    p.m_fExtrusion = 2.0f;
    p.m_Points.assign(std::begin(kSamplePoints), std::end(kSamplePoints));
    // m_LineLists[1] stays a list without lines, while m_LineLists[2] ends in a line without text:
    // two cases that the file stores differently.
    if (withLines) {
        l->m_LineLists[0] = {"T1"};
        l->m_LineLists[1] = {};
        l->m_LineLists[2] = {"; kept", ""};
        p.m_LineLists[0] = {"M106"};
    }
    l->m_Paths.push_back(std::move(p));
    return l;
}

std::unique_ptr<CPathPlan> SampleTask() {
    auto t = std::make_unique<CPathPlan>();
    TaskInfo& i = t->m_TaskInfo;
    // The length of 8 is given because the text holds zero bytes, and a string copy would stop
    // after the first letter.
    std::memcpy(i.m_TaskName, "c\0u\0b\0e\0", 8);
    std::memcpy(i.m_UserName, "me", 2);
    i.m_nReserved = 5;
    i.m_nPlacement[0] = 7;
    i.m_nPlacement[1] = -9;
    i.m_nExportMark = kTaskExportMark;
    i.m_nFlags = 0x10000;
    i.m_nLayerCount = 1;
    i.m_fLayerThick = 0.2f;
    i.m_fPathWidth = 0.4f;
    i.m_fHeight = 3.5f;
    i.m_fPrintTime = 12.5f;
    i.m_fNozzleDiameter = 0.4f;
    const float bounds[6] = {-1.0f, 65, -2.0f, 6.5f, 0.1f, 0.2f};
    std::copy(std::begin(bounds), std::end(bounds), i.m_fBounds);
    i.m_PrinterModels = {10105};
    i.AddMaterial(SampleMaterial(), 1.5f, NozzleOffset{{0.5f, -0.5f, 0.0f}, {0, 0, 0}});
    t->m_PrintParam.m_fSpeedScale = 1.0f;
    t->m_StartLines = {"M104 S210", "G28"};
    t->m_EndLines = {"M84"};
    t->m_Layers.push_back(SampleLayer(0.2f, true));
    auto aux = SampleLayer(0.2f, true);
    // The nozzle index is what tells the auxiliary layer from the main one, so the reader test can
    // see that each list got its own layer.
    aux->m_nNozzleIndex = 1;
    t->m_AuxLayers.push_back(std::move(aux));
    return t;
}

// Line lists come before the data they belong to: three for a layer, two for a path, and none in
// version 102. The two heights use different factors, S(1) for the layer and C(1) for the path,
// and the last integer of each header is a count, here one path and three points.
void AppendLayerBytes(Bytes& b, int version, float height, int nozzle) {
    if (version >= 103) b.Lines({"T1"}).Lines({}).Lines({"; kept", ""});
    b.F32(height * S(1)).I32(2).I32(nozzle).I32(0x40 | (1 << 16)).F32(3.0f).F32(2.5f).I32(1);
    if (version >= 103) b.Lines({"M106"}).Lines({});
    b.I32(100)
        .I32(4)
        .F32(height * C(1))
        .I32(3)
        .I32(1)
        .F32(30.0f)
        .F32(500.0f)
        .I32(210)
        .F32(3.0f)
        .F32(2.0f)
        .I32(3);
    if (version >= 104) {
        // Range: smallest x, y, z, speed; then (largest - smallest) / 65000.
        b.F32(0.0f).F32(0.0f).F32(0.2f).F32(30.0f);
        // z has no range, so its step is 0 and its words below are 0.
        b.F32(65.0f / 65000.0f).F32(6.5f / 65000.0f).F32(0.0f).F32(10.0f / 65000.0f);
        // A packed point takes 13 bytes: three 16-bit words for x, y and z, the extrusion as a
        // full float, a word for speed and a byte for flags. The form of the older versions takes
        // 24.
        b.U16(0).U16(0).U16(0).F32(0.5f).U16(0).U8(1);
        b.U16(32500).U16(10000).U16(0).F32(0.75f).U16(32500).U8(0);
        b.U16(65000).U16(65000).U16(0).F32(1.25f).U16(65000).U8(2);
    } else {
        // Here the coordinates are scaled, each by its own factor, while extrusion, speed and the
        // flags go in as they are.
        for (const auto& p : kSamplePoints)
            b.F32(p.x * S(1)).F32(p.y * C(1)).F32(p.z * S(3)).F32(p.e).F32(p.v).I32(p.nFlag);
    }
}

// The sample's task info and parameter block, before its line lists.
Bytes SampleHeaderBytes(int version) {
    Bytes b;
    // Both name fields are 64 bytes, 8 + 56 for the first, so with the version word in front the
    // next field starts at 132. The offsets used by TaskInfoRefusal rest on this layout.
    b.I32(version).Raw({'c', 0, 'u', 0, 'b', 0, 'e', 0}).Zeros(56).Text("me", 64);
    // The export mark stands as a plain number and not as kTaskExportMark, so a change of the
    // constant, which would change the format, fails here.
    b.I32(5).I32(7).I32(-9).I32(0x123456).I32(0x10000).I32(1);
    b.F32(0.2f).F32(0.4f).F32(3.5f).F32(12.5f).F32(0.4f);
    b.F32(-1.0f).F32(65).F32(-2.0f).F32(6.5f).F32(0.1f).F32(0.2f);
    b.I32(0);             // first printer list
    b.I32(1).I32(10105);  // printer models
    b.I32(1);
    AppendMaterialBytes(b);
    b.F32(1.5f);
    if (version >= 103) b.F32(0.5f).F32(-0.5f).F32(0.0f).Zeros(12);
    AppendDefaultParams(b);
    return b;
}

std::vector<std::uint8_t> SampleBytes(int version) {
    Bytes b = SampleHeaderBytes(version);
    // The two lists take 24 + 11 = 35 bytes: 4 bytes of count for a list, then 4 bytes of length
    // before the text of each line.
    if (version >= 103) b.Lines({"M104 S210", "G28"}).Lines({"M84"});
    b.I32(1);
    AppendLayerBytes(b, version, 0.2f, 0);
    if (version >= 103) {
        b.I32(1);
        AppendLayerBytes(b, version, 0.2f, 1);
    }
    return b.data();
}

// ---- the fixture: our writer gives these bytes, our reader takes them ----

class TaskFileVersion : public TaskFileTest, public ::testing::WithParamInterface<int> {};

TEST_P(TaskFileVersion, WriterProducesTheTableBytes) {
    const int version = GetParam();
    auto task = SampleTask();
    const std::string path = PathOf("sample.tsk");
    ASSERT_EQ(1, task->SaveToFile(path.c_str(), 0, version));
    EXPECT_EQ(version, task->m_TaskInfo.m_nVersion);
    EXPECT_EQ(SampleBytes(version), ReadFileBytes(path));
}

// The head changed while the layers are written (as the estimate does) lands in the file,
// and the file has SaveToFile's bytes of the changed task.
TEST_P(TaskFileVersion, SaveBesideTheEstimateWritesTheFinishedHead) {
    const int version = GetParam();
    auto task = SampleTask();
    // The fields that an estimate fills in are blanked and get their values once the save object
    // exists. They keep their size, which Finish depends on: a head of another size is refused, as
    // SaveBesideTheEstimateRefusesAHeadOfAnotherSize shows.
    task->m_TaskInfo.m_fPrintTime = 0.0f;
    task->m_TaskInfo.m_MaterialAmounts[0] = 0.0f;
    std::fill(std::begin(task->m_TaskInfo.m_fBounds), std::end(task->m_TaskInfo.m_fBounds), 0.0f);
    const std::string path = PathOf("beside.tsk");
    CTaskFileSave save(*task, path.c_str(), version);
    const auto finished = SampleTask();
    task->m_TaskInfo.m_fPrintTime = finished->m_TaskInfo.m_fPrintTime;
    task->m_TaskInfo.m_MaterialAmounts = finished->m_TaskInfo.m_MaterialAmounts;
    std::copy(std::begin(finished->m_TaskInfo.m_fBounds), std::end(finished->m_TaskInfo.m_fBounds),
              task->m_TaskInfo.m_fBounds);
    ASSERT_EQ(1, save.Finish());
    EXPECT_EQ(version, task->m_TaskInfo.m_nVersion);
    EXPECT_EQ(SampleBytes(version), ReadFileBytes(path));
    EXPECT_EQ(0, zq::test::CountTemporaries(PathOf("")));
}

TEST_P(TaskFileVersion, ReaderTakesTheTableBytes) {
    const int version = GetParam();
    const std::string path = PathOf("fixture.tsk");
    WriteFileBytes(path, SampleBytes(version));
    CPathPlan task;
    ASSERT_EQ(1, task.LoadTaskFile(path.c_str(), 0, nullptr, nullptr));
    const auto expected = SampleTask();
    TaskInfo info = expected->m_TaskInfo;
    info.m_nVersion = version;
    // Version 102 does not store the offsets, so the reader is left with one default entry for the
    // material rather than an empty list.
    if (version < 103) info.m_NozzleOffsets[0] = NozzleOffset{};
    EXPECT_EQ(info, task.m_TaskInfo);
    EXPECT_EQ(expected->m_PrintParam, task.m_PrintParam);
    EXPECT_EQ(version >= 103 ? expected->m_StartLines : LineList{}, task.m_StartLines);
    ASSERT_EQ(version >= 103 ? 1u : 0u, task.m_AuxLayers.size());
    ASSERT_EQ(1u, task.m_Layers.size());
    CScanLayer& l = *task.m_Layers[0];
    EXPECT_EQ(CScanLayer::SCANLAYER_IN_MEM, l.m_nStoreMode);
    EXPECT_FLOAT_EQ(0.2f, l.m_fHeight);
    EXPECT_EQ(2, l.m_nMaterialIndex);
    EXPECT_EQ(0, l.m_nNozzleIndex);
    EXPECT_EQ(0x40 | (1 << 16), l.m_nFlags);
    EXPECT_EQ(3.0f, l.m_fTime);
    EXPECT_EQ(2.5f, l.m_fExtrusion);
    if (version >= 103) {
        EXPECT_EQ(1, task.m_AuxLayers[0]->m_nNozzleIndex);
        EXPECT_EQ(2, task.m_AuxLayers[0]->m_nMaterialIndex);
    }
    if (version >= 103) {
        EXPECT_EQ((LineList{"; kept", ""}), l.m_LineLists[2]);
    }
    ASSERT_EQ(1u, l.m_Paths.size());
    const TaskPath& p = l.m_Paths[0];
    EXPECT_EQ(100, p.m_nKind);
    EXPECT_EQ(4, p.m_nFlags);
    EXPECT_FLOAT_EQ(0.2f, p.m_fHeight);
    EXPECT_EQ(3, p.m_nMaterialIndex);
    EXPECT_EQ(1, p.m_nExtruderIndex);
    EXPECT_EQ(30.0f, p.m_fSpeed);
    EXPECT_EQ(500.0f, p.m_fAccel);
    EXPECT_EQ(210, p.m_nTemperature);
    EXPECT_EQ(3.0f, p.m_fTime);
    EXPECT_EQ(2.0f, p.m_fExtrusion);
    ASSERT_EQ(3u, p.m_Points.size());
    for (int k = 0; k < 3; ++k) {
        const TaskPoint& got = p.m_Points[k];
        const TaskPoint& want = kSamplePoints[k];
        // The tolerance is one step of the packed form, 0.001 for x, since words are cut off and
        // not rounded. The older versions are held to the same bound. Extrusion is stored as a
        // full float in all three, so it must match exactly.
        EXPECT_NEAR(want.x, got.x, 65.0 / 65000) << k;
        EXPECT_NEAR(want.y, got.y, 6.5 / 65000) << k;
        EXPECT_FLOAT_EQ(want.z, got.z) << k;
        EXPECT_NEAR(want.v, got.v, 10.0 / 65000) << k;
        EXPECT_EQ(want.e, got.e) << k;
        EXPECT_EQ(want.nFlag, got.nFlag) << k;
    }
    EXPECT_EQ(p.m_Points[0], l.m_StartPoint);
    EXPECT_EQ(nullptr, l.m_File);  // a layer in memory does not hold the file
}

INSTANTIATE_TEST_SUITE_P(Versions, TaskFileVersion, ::testing::Values(102, 103, 104));

TEST_F(TaskFileTest, LaterVersionsReadLike104) {
    auto bytes = SampleBytes(104);
    // The version is stored low byte first, so this one byte turns 104 into 105.
    bytes[0] = 105;
    const std::string path = PathOf("v105.tsk");
    WriteFileBytes(path, bytes);
    CPathPlan task;
    ASSERT_EQ(1, task.LoadTaskFile(path.c_str(), 0, nullptr, nullptr));
    EXPECT_EQ(105, task.m_TaskInfo.m_nVersion);
    EXPECT_EQ(1u, task.m_AuxLayers.size());
}

TEST_F(TaskFileTest, HeaderOnlyStopsAfterTheParameters) {
    const std::string path = PathOf("h.tsk");
    WriteFileBytes(path, SampleBytes(104));
    CPathPlan task;
    ASSERT_EQ(1, task.LoadTaskFile(path.c_str(), 1, nullptr, nullptr));
    EXPECT_EQ(1, task.m_TaskInfo.m_nLayerCount);
    EXPECT_TRUE(task.m_Layers.empty());
}

TEST(TaskFilePoints, SameValueChannelHasScaleZeroAndReadsBackExactly) {
    // x alone differs between the points. In the other channels the step is 0, so decoding returns
    // the smallest value itself without rounding: 0.3f comes back as 0.3f.
    const std::vector<TaskPoint> pts = {{1, 2, 0.3f, 0, 7, 0}, {4, 2, 0.3f, 0, 7, 0}};
    const PointRange r = ComputePointRange(pts);
    EXPECT_EQ(0.0f, r.m_fScale[1]);
    EXPECT_EQ(0.0f, r.m_fScale[2]);
    EXPECT_EQ(0.0f, r.m_fScale[3]);
    std::uint8_t b[kPackedPointSize];
    EncodePackedPoint(pts[1], r, b);
    EXPECT_EQ(0, b[4] | b[5]);  // qz
    const TaskPoint back = DecodePackedPoint(b, r);
    EXPECT_EQ(0.3f, back.z);
    EXPECT_EQ(2.0f, back.y);
    EXPECT_EQ(7.0f, back.v);
}

TEST(TaskFilePoints, RangeSkipsNaN) {
    const std::vector<TaskPoint> pts = {{NAN, 1, 0, 0, 0, 0}, {2, 1, 0, 0, 0, 0}, {6, 1, 0, 0, 0, 0}};
    const PointRange r = ComputePointRange(pts);
    EXPECT_EQ(2.0f, r.m_fMin[0]);
    EXPECT_EQ(4.0f / 65000.0f, r.m_fScale[0]);
    std::uint8_t b[kPackedPointSize];
    EncodePackedPoint(pts[0], r, b);  // NaN cannot be packed: it lands on the smallest value
    EXPECT_EQ(0, b[0] | b[1]);
}

// The range and the packed words as the plain per-value rules give them: each channel's
// smallest and largest value but NaN (the first on ties), and the steps truncated toward
// zero, 0 for NaN or no range, 65000 at most.
TEST(TaskFilePoints, RangeAndPackedWordsAreThoseOfThePlainRules) {
    std::mt19937 rng(83);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Roughly 5 in 100 values are NaN, 5 are a zero of either sign, 2 are infinite and 8 are 3.5
    // so that ties occur; the rest spread evenly over a span of scale centred on zero. The fixed
    // seed brings up the same series on each run.
    auto value = [&](float scale) {
        const float u = unit(rng);
        if (u < 0.05f) return NAN;
        if (u < 0.1f) return u < 0.075f ? 0.0f : -0.0f;
        if (u < 0.12f) return u < 0.11f ? INFINITY : -INFINITY;
        if (u < 0.2f) return 3.5f;  // ties
        return scale * (unit(rng) - 0.5f);
    };
    for (int run = 0; run < 300; ++run) {
        std::vector<TaskPoint> pts(1 + rng() % 40);
        for (TaskPoint& p : pts)
            p = {value(200), value(200), value(run % 3 == 0 ? 0.0f : 9.0f), value(5), value(90), 0};
        float lo[4], hi[4];
        for (int i = 0; i < 4; ++i) {
            // Starting from inverted infinities lets the first real value win. std::min and
            // std::max return their first argument on a tie, so of 0.0 and -0.0 the earlier one
            // stays; the signbit checks below are needed for that, as == holds the two equal.
            lo[i] = INFINITY;
            hi[i] = -INFINITY;
            for (const TaskPoint& p : pts) {
                const float v = i == 0 ? p.x : i == 1 ? p.y : i == 2 ? p.z : p.v;
                if (std::isnan(v)) continue;
                lo[i] = std::min(lo[i], v);
                hi[i] = std::max(hi[i], v);
            }
            if (lo[i] > hi[i]) lo[i] = hi[i] = 0.0f;
        }
        const PointRange r = ComputePointRange(pts);
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(std::signbit(lo[i]), std::signbit(r.m_fMin[i])) << run;
            ASSERT_EQ(std::signbit(hi[i]), std::signbit(r.m_fMax[i])) << run;
            ASSERT_EQ(lo[i], r.m_fMin[i]) << run;
            ASSERT_EQ(hi[i], r.m_fMax[i]) << run;
        }
        for (const TaskPoint& p : pts) {
            std::uint8_t b[kPackedPointSize];
            EncodePackedPoint(p, r, b);
            const float v[4] = {p.x, p.y, p.z, p.v};
            // Byte positions of the x, y, z and speed words; the extrusion fills bytes 6 to 9.
            const int at[4] = {0, 2, 4, 10};
            for (int i = 0; i < 4; ++i) {
                std::uint16_t want = 0;
                if (hi[i] > lo[i]) {
                    // The differences are taken in float and the division in double; another order
                    // could truncate to a neighbouring step. With an infinite range, infinity over
                    // infinity gives NaN, which fails q >= 0.0 and leaves 0.
                    const double q = std::trunc(static_cast<double>(v[i] - lo[i]) * 65000.0 /
                                                static_cast<double>(hi[i] - lo[i]));
                    if (q >= 0.0) want = static_cast<std::uint16_t>(std::min(q, 65000.0));
                }
                ASSERT_EQ(want, b[at[i]] | (b[at[i] + 1] << 8)) << run << " " << i;
            }
        }
    }
}

// ---- round trips of a larger task, field by field ----

std::unique_ptr<CPathPlan> RandomTask(unsigned seed) {
    // The seed fixes the coordinates; the other values follow from the indices. Layer li has li +
    // 2 paths, so the three layers hold 2, 3 and 4, and SharedFileOutlivesTheTaskThatOpenedIt
    // counts on the 4. Auxiliary layers are not added.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> xy(-80.0f, 80.0f);
    auto t = std::make_unique<CPathPlan>();
    t->m_TaskInfo.m_nLayerCount = 3;
    t->m_TaskInfo.m_fLayerThick = 0.15f;
    t->m_TaskInfo.m_fNozzleDiameter = 0.4f;
    t->m_TaskInfo.m_FirstPrinterList = {3, 4};
    t->m_TaskInfo.AddMaterial(SampleMaterial(), 2.0f, NozzleOffset{{1, 2, 3}, {0, 0, 0}});
    t->m_TaskInfo.AddMaterial(SampleMaterial(), 0.5f, NozzleOffset{{-1, 0, 0}, {0, 0, 0}});
    t->m_StartLines = {std::string(127, 'a')};
    for (int li = 0; li < 3; ++li) {
        auto l = std::make_unique<CScanLayer>();
        l->m_fHeight = 0.15f * static_cast<float>(li + 1);
        l->m_nFlags = (li + 1) << 16;
        l->m_fTime = 1.5f + static_cast<float>(li);
        l->m_fExtrusion = 0.75f * static_cast<float>(li + 1);
        l->m_nMaterialIndex = li % 2;
        l->m_nNozzleIndex = 1 - li % 2;
        for (int pi = 0; pi < li + 2; ++pi) {
            TaskPath p;
            p.m_nKind = 200 + pi;
            p.m_fHeight = l->m_fHeight;
            p.m_fSpeed = 40.0f;
            p.m_nFlags = 4 << pi;
            p.m_nMaterialIndex = pi % 2;
            p.m_nExtruderIndex = 1 - pi % 2;
            p.m_fAccel = 800.0f + static_cast<float>(pi);
            p.m_nTemperature = 205 + pi;
            p.m_fTime = 2.25f * static_cast<float>(pi + 1);
            p.m_fExtrusion = 0.5f * static_cast<float>(pi + 1);
            const int n = pi == 0 ? 300 : 5 + pi;  // 300 points: one run of 256 and a short one
            for (int k = 0; k < n; ++k)
                p.m_Points.push_back({xy(rng), xy(rng), l->m_fHeight, 0.01f * static_cast<float>(k),
                                      20.0f + static_cast<float>(k % 7), k % 3});
            p.m_LineLists[1] = {"; path " + std::to_string(pi)};
            l->m_Paths.push_back(std::move(p));
        }
        t->m_Layers.push_back(std::move(l));
    }
    return t;
}

// Compares what the three versions have in common, and path lines from 103 on; nozzle offsets and
// start lines are left to the caller. An ASSERT that fails here leaves this function but not the
// calling test.
void ExpectSameTask(const CPathPlan& want, const CPathPlan& got, int version) {
    EXPECT_EQ(want.m_TaskInfo.m_Materials, got.m_TaskInfo.m_Materials);
    EXPECT_EQ(want.m_TaskInfo.m_MaterialAmounts, got.m_TaskInfo.m_MaterialAmounts);
    EXPECT_EQ(want.m_TaskInfo.m_FirstPrinterList, got.m_TaskInfo.m_FirstPrinterList);
    EXPECT_EQ(want.m_PrintParam, got.m_PrintParam);
    ASSERT_EQ(want.m_Layers.size(), got.m_Layers.size());
    for (std::size_t li = 0; li < want.m_Layers.size(); ++li) {
        const CScanLayer& a = *want.m_Layers[li];
        const CScanLayer& b = *got.m_Layers[li];
        EXPECT_FLOAT_EQ(a.m_fHeight, b.m_fHeight);
        EXPECT_EQ(a.m_nFlags, b.m_nFlags);
        EXPECT_EQ(a.m_fTime, b.m_fTime);
        EXPECT_EQ(a.m_fExtrusion, b.m_fExtrusion);
        EXPECT_EQ(a.m_nMaterialIndex, b.m_nMaterialIndex);
        EXPECT_EQ(a.m_nNozzleIndex, b.m_nNozzleIndex);
        ASSERT_EQ(a.m_Paths.size(), b.m_Paths.size());
        for (std::size_t pi = 0; pi < a.m_Paths.size(); ++pi) {
            const TaskPath& pa = a.m_Paths[pi];
            const TaskPath& pb = b.m_Paths[pi];
            EXPECT_EQ(pa.m_nKind, pb.m_nKind);
            EXPECT_EQ(pa.m_nFlags, pb.m_nFlags);
            EXPECT_FLOAT_EQ(pa.m_fHeight, pb.m_fHeight);
            EXPECT_EQ(pa.m_nMaterialIndex, pb.m_nMaterialIndex);
            EXPECT_EQ(pa.m_nExtruderIndex, pb.m_nExtruderIndex);
            EXPECT_EQ(pa.m_fSpeed, pb.m_fSpeed);
            EXPECT_EQ(pa.m_fAccel, pb.m_fAccel);
            EXPECT_EQ(pa.m_nTemperature, pb.m_nTemperature);
            EXPECT_EQ(pa.m_fTime, pb.m_fTime);
            EXPECT_EQ(pa.m_fExtrusion, pb.m_fExtrusion);
            if (version >= 103) {
                EXPECT_EQ(pa.m_LineLists[1], pb.m_LineLists[1]);
            }
            ASSERT_EQ(pa.m_Points.size(), pb.m_Points.size());
            // The steps are worked out from the wanted points, since each path has its own range
            // and so its own precision: with x between -80 and 80 a step is at most 160 / 65000,
            // about 0.0025.
            const PointRange r = ComputePointRange(pa.m_Points);
            for (std::size_t k = 0; k < pa.m_Points.size(); ++k) {
                const TaskPoint& p = pa.m_Points[k];
                const TaskPoint& q = pb.m_Points[k];
                if (version >= 104) {
                    // Truncation loses less than one step; the extra hundredth and the 1e-6 cover
                    // float rounding.
                    ASSERT_NEAR(p.x, q.x, r.m_fScale[0] * 1.01 + 1e-6) << li << "/" << pi << "/" << k;
                    ASSERT_NEAR(p.y, q.y, r.m_fScale[1] * 1.01 + 1e-6);
                    ASSERT_NEAR(p.v, q.v, r.m_fScale[3] * 1.01 + 1e-6);
                    ASSERT_EQ(p.z, q.z);
                } else {
                    // The older forms multiply by a factor on writing and undo it on reading,
                    // which costs a few float roundings, so the error grows with the value.
                    ASSERT_NEAR(p.x, q.x, std::fabs(p.x) * 3e-7 + 1e-6);
                    ASSERT_NEAR(p.y, q.y, std::fabs(p.y) * 3e-7 + 1e-6);
                    ASSERT_NEAR(p.z, q.z, std::fabs(p.z) * 3e-7);
                    ASSERT_EQ(p.v, q.v);
                }
                ASSERT_EQ(p.e, q.e);
                ASSERT_EQ(p.nFlag, q.nFlag);
            }
        }
    }
}

TEST_P(TaskFileVersion, RoundTripIsEqualFieldByField) {
    const int version = GetParam();
    auto task = RandomTask(9);
    const std::string path = PathOf("round.tsk");
    ASSERT_EQ(1, task->SaveToFile(path.c_str(), 0, version));
    CPathPlan back;
    ASSERT_EQ(1, back.LoadTaskFile(path.c_str(), 0, nullptr, nullptr));
    ExpectSameTask(*task, back, version);
    if (version >= 103) {
        EXPECT_EQ(task->m_TaskInfo.m_NozzleOffsets, back.m_TaskInfo.m_NozzleOffsets);
        EXPECT_EQ(task->m_StartLines, back.m_StartLines);
    } else {
        EXPECT_EQ(std::vector<NozzleOffset>(2), back.m_TaskInfo.m_NozzleOffsets);
    }
}

// ---- refusals of the reader ----

struct CorruptInfoCase {
    const char* name;
    std::size_t offset;  // byte to overwrite in the version-104 sample
    std::vector<std::uint8_t> bytes;
    const char* message;
};

// Gives the 4 bytes of a value as the file holds them. The argument picks the overload: Le(101) is
// an integer and Le(101.0f) a float, so the suffix matters in the case list.
std::vector<std::uint8_t> Le(float f) {
    Bytes b;
    b.F32(f);
    return b.data();
}
std::vector<std::uint8_t> Le(std::int32_t v) {
    Bytes b;
    b.I32(v);
    return b.data();
}

// Offsets in the information block: 132 reserved word, 152 layer count, 156 thickness,
// 172 nozzle diameter, 200 first printer list count, 204 printer-model count, 212
// material count.
class TaskInfoRefusal : public TaskFileTest, public ::testing::WithParamInterface<CorruptInfoCase> {};

TEST_P(TaskInfoRefusal, FailsWithItsMessage) {
    const auto& c = GetParam();
    auto bytes = SampleBytes(104);
    // Overwrites four bytes in place; the rest of the sample stays valid, so the changed value
    // alone causes the refusal.
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
    const std::string path = PathOf("bad.tsk");
    WriteFileBytes(path, bytes);
    CPathPlan task;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(0, task.LoadTaskFile(path.c_str(), 0, nullptr, nullptr));
    EXPECT_EQ(std::string(c.message) + "\n", ::testing::internal::GetCapturedStdout());
    EXPECT_TRUE(task.m_Layers.empty());
}

// NaN compares false with any bound, so a range check that looked for values too small or too
// large would let NozzleNaN pass; the check has to ask whether the value is inside.
INSTANTIATE_TEST_SUITE_P(
    Cases, TaskInfoRefusal,
    ::testing::Values(CorruptInfoCase{"Version101", 0, Le(101), "Can't load low version task file"},
                      CorruptInfoCase{"NozzleTiny", 172, Le(0.0005f), "Can't read taks info"},
                      CorruptInfoCase{"NozzleHuge", 172, Le(11.0f), "Can't read taks info"},
                      CorruptInfoCase{"NozzleNaN", 172, Le(NAN), "Can't read taks info"},
                      CorruptInfoCase{"NoLayers", 152, Le(0), "Can't read taks info"},
                      CorruptInfoCase{"TooManyLayers", 152, Le(100001), "Can't read taks info"},
                      CorruptInfoCase{"ThickLayers", 156, Le(101.0f), "Can't read taks info"},
                      CorruptInfoCase{"LongFirstList", 200, Le(257), "Can't read taks info"},
                      CorruptInfoCase{"LongModelList", 204, Le(257), "Can't read taks info"},
                      CorruptInfoCase{"NoMaterial", 212, Le(0), "Can't read taks info"},
                      CorruptInfoCase{"TooManyMaterials", 212, Le(257), "Can't read taks info"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaskFileTest, TruncatedFilesFailAtTheirSection) {
    // The cuts fall inside a section, so a read there comes up short: 495 + 2 keeps 2 of the 4
    // bytes of the layer count, 499 + 30 ends 30 bytes into the first layer, and with the last 10
    // bytes gone the final point, 24 bytes in version 103, is incomplete.
    const auto full = SampleBytes(103);
    struct Cut {
        std::size_t keep;
        const char* message;
    };
    // 216 + 60 + 4 + 24 = 304 information bytes, 156 parameter bytes, 35 bytes of lines.
    const Cut cuts[] = {{100, "Can't read taks info"},
                        {300, "Can't read taks info"},
                        {304 + 100, "can't read print param"},
                        {304 + 156 + 35 + 2, "Can't read layer number"},
                        {304 + 156 + 35 + 4 + 30, "Can't read layer data"},
                        {full.size() - 10, "Can't read auxi layer data"}};
    for (const auto& c : cuts) {
        const std::string path = PathOf("cut.tsk");
        WriteFileBytes(path, std::vector<std::uint8_t>(full.begin(),
                                                       full.begin() + static_cast<std::ptrdiff_t>(c.keep)));
        CPathPlan task;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(0, task.LoadTaskFile(path.c_str(), 0, nullptr, nullptr)) << c.keep;
        EXPECT_EQ(std::string(c.message) + "\n", ::testing::internal::GetCapturedStdout()) << c.keep;
    }
}

TEST_F(TaskFileTest, EmptyLayerIsWrittenButNotReadBack) {
    for (bool emptyPath : {false, true}) {
        // The first round drops the path and the second keeps it without points. The writer takes
        // both, but the reader wants at least one path in a layer and one point in a path.
        auto task = SampleTask();
        if (emptyPath)
            task->m_Layers[0]->m_Paths[0].m_Points.clear();
        else
            task->m_Layers[0]->m_Paths.clear();
        const std::string path = PathOf("empty.tsk");
        ASSERT_EQ(1, task->SaveToFile(path.c_str(), 0, 104));
        CPathPlan back;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(0, back.LoadTaskFile(path.c_str(), 0, nullptr, nullptr));
        EXPECT_EQ("Can't read layer data\n", ::testing::internal::GetCapturedStdout());
    }
}

TEST_F(TaskFileTest, CancelBeforeTheFirstLayerReadsNone) {
    const std::string path = PathOf("c.tsk");
    WriteFileBytes(path, SampleBytes(103));
    CPathPlan task;
    const int cancel = 1;
    int progress = -1;
    EXPECT_EQ(0, task.LoadTaskFile(path.c_str(), 0, &cancel, &progress));
    EXPECT_TRUE(task.m_Layers.empty());
    // Still the caller's value: cancel is looked at before progress is written.
    EXPECT_EQ(-1, progress);
}

TEST_F(TaskFileTest, ProgressCountsLayers) {
    auto task = RandomTask(3);
    const std::string path = PathOf("p.tsk");
    ASSERT_EQ(1, task->SaveToFile(path.c_str(), 0, 104));
    CPathPlan back;
    const int cancel = 0;
    int progress = -1;
    ASSERT_EQ(1, back.LoadTaskFile(path.c_str(), 0, &cancel, &progress));
    EXPECT_EQ(66, progress);  // 100 * 2 / 3 before the last layer
}

TEST_F(TaskFileTest, MissingFile) {
    CPathPlan task;
    EXPECT_EQ(0, task.LoadTaskFile(PathOf("none.tsk").c_str(), 0, nullptr, nullptr));
}

// ---- line lists ----

TEST(TaskFileLines, LengthLimitAndEmptyStrings) {
    // Lengths 0 and 127 are accepted; 128 is one too many and gives -3. The second line has length
    // 0 and must come back as an empty string rather than be dropped. The entry already in the
    // list shows that reading replaces the content and does not add to it.
    for (int len : {0, 127, 128}) {
        Bytes b;
        b.I32(2)
            .I32(len)
            .Text(std::string(static_cast<std::size_t>(len), 'q'), static_cast<std::size_t>(len))
            .I32(0);
        std::FILE* f = fmemopen(const_cast<std::uint8_t*>(b.data().data()), b.size(), "rb");
        ASSERT_NE(nullptr, f);
        LineList lines = {"old"};
        const int r = ReadLineList(f, lines);
        std::fclose(f);
        if (len <= 127) {
            EXPECT_EQ(0, r);
            EXPECT_EQ((LineList{std::string(static_cast<std::size_t>(len), 'q'), ""}), lines);
        } else {
            EXPECT_EQ(-3, r);
        }
    }
}

TEST(TaskFileLines, ReadFailuresByStep) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        int result;
    };
    // The three inputs stop inside the count (2 of 4 bytes), inside the length (2 of 4) and inside
    // the text (2 of 5 characters), and give -1, -2 and -4. The -3 between them is a length over
    // the limit.
    Bytes cnt;
    cnt.U16(1);
    Bytes len;
    len.I32(1).U16(3);
    Bytes text;
    text.I32(1).I32(5).Text("ab", 2);
    for (const Case& c : {Case{cnt.data(), -1}, Case{len.data(), -2}, Case{text.data(), -4}}) {
        // fmemopen reads from this buffer and does not copy it, so the vector has to live until
        // fclose.
        std::vector<std::uint8_t> copy = c.bytes;
        std::FILE* f = fmemopen(copy.data(), copy.size(), "rb");
        LineList lines;
        EXPECT_EQ(c.result, ReadLineList(f, lines));
        std::fclose(f);
    }
}

TEST(TaskFileLines, NegativeCountIsAnEmptyList) {
    Bytes b;
    // The 7 stands for whatever follows the list: the position after the read shows that it was
    // left for the next field.
    b.I32(-1).I32(7);
    std::vector<std::uint8_t> copy = b.data();
    std::FILE* f = fmemopen(copy.data(), copy.size(), "rb");
    ASSERT_NE(nullptr, f);
    LineList lines = {"old"};
    EXPECT_EQ(0, ReadLineList(f, lines));
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(4, std::ftell(f)) << "only the count is read";
    std::fclose(f);
}

TEST_F(TaskFileTest, NegativeLineCountsReadAsEmptyLists) {
    Bytes b = SampleHeaderBytes(103);
    // Start lines with a count of -1, one end line, then the layer count. Had the reader used up
    // more than the count, the end lines and the layers after it would be out of place.
    b.I32(-1).Lines({"M84"}).I32(1);
    AppendLayerBytes(b, 103, 0.2f, 0);
    b.I32(1);
    AppendLayerBytes(b, 103, 0.2f, 1);
    const std::string path = PathOf("negative.tsk");
    WriteFileBytes(path, b.data());
    CPathPlan task;
    ASSERT_EQ(1, task.LoadTaskFile(path.c_str(), 0, nullptr, nullptr));
    EXPECT_TRUE(task.m_StartLines.empty());
    EXPECT_EQ(LineList{"M84"}, task.m_EndLines);
    ASSERT_EQ(1u, task.m_Layers.size());
    EXPECT_EQ(3u, task.m_Layers[0]->GetPaths()->front().m_Points.size());
}

// A path line of 128 bytes (longer than the format holds) whose bytes, read as what follows
// it, would make a whole task: the reader stops at the refused line instead.
TEST_F(TaskFileTest, NothingIsReadPastARefusedLine) {
    // Writes what follows the first line list of a path in version 103: the second list, the path
    // data, one point and a zero count of auxiliary layers. That is 4 + 44 + 24 + 4 = 76 bytes.
    const auto pathRest = [](Bytes& b, float x) {
        b.Lines({});
        b.I32(100).I32(4).F32(0.2f * C(1)).I32(0).I32(0).F32(30.0f).F32(500.0f).I32(210).F32(0).F32(0).I32(1);
        b.F32(x * S(1)).F32(2.0f * C(1)).F32(0.2f * S(1)).F32(0).F32(30.0f).I32(0);
        b.I32(0);  // no auxiliary layers
    };
    Bytes line;
    pathRest(line, 99.0f);
    // Pads the 76 bytes to 128, one more than the longest line allowed.
    line.Zeros(128 - line.size());
    Bytes b = SampleHeaderBytes(103);
    b.Lines({}).Lines({}).I32(1);
    b.Lines({}).Lines({}).Lines({});
    b.F32(0.2f * S(1)).I32(0).I32(0).I32(0).F32(0).F32(0).I32(1);
    // The refused line, and after it the true rest of the file with x = 1. A reader that went on
    // after refusing the length would take the text for the rest of the path and load a task with
    // a point at x = 99.
    b.I32(1).I32(128).Raw(line.data());
    pathRest(b, 1.0f);
    const std::string path = PathOf("long-line.tsk");
    WriteFileBytes(path, b.data());

    CPathPlan task;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(0, task.LoadTaskFile(path.c_str(), 0, nullptr, nullptr));
    EXPECT_EQ("Can't read layer data\n", ::testing::internal::GetCapturedStdout());
    EXPECT_TRUE(task.m_Layers.empty());
}

TEST_F(TaskFileTest, WriterRefusesLinesTheReaderWouldRefuse) {
    auto task = SampleTask();
    // One character over the limit. The save refuses it with 0, as such a file could not be loaded
    // again.
    task->m_EndLines = {std::string(128, 'z')};
    EXPECT_EQ(0, task->SaveToFile(PathOf("long.tsk").c_str(), 0, 103));
    // Version 102 stores no line lists, so the same task is fine there.
    EXPECT_EQ(1, task->SaveToFile(PathOf("long102.tsk").c_str(), 0, 102));
}

// ---- writer failures ----

TEST_F(TaskFileTest, WriterFailures) {
    auto task = SampleTask();
    // -1 stands for a target that cannot be written, 0 for a task or version that is refused.
    EXPECT_EQ(-1, task->SaveToFile(PathOf("no/such/dir/x.tsk").c_str(), 0, 104));
    // A device is never replaced by a task file (a full disk is in TaskFileRewrite).
    EXPECT_EQ(-1, task->SaveToFile("/dev/full", 0, 104));
    EXPECT_EQ(0, task->SaveToFile(PathOf("old.tsk").c_str(), 0, 101));
}

// The save beside the estimate answers as SaveToFile does, and a refused one keeps the old
// file and leaves no temporary.
TEST_F(TaskFileTest, SaveBesideTheEstimateAnswersAsSaveToFile) {
    const auto none = [](CPathPlan&) {};
    // 0x100 needs nine bits: too wide for the flag byte of version 104, but it fits the 32-bit
    // field of 103.
    const auto wideFlag = [](CPathPlan& t) { t.m_Layers[0]->m_Paths[0].m_Points[1].nFlag = 0x100; };
    const auto longLine = [](CPathPlan& t) {
        t.m_Layers[0]->m_LineLists[0] = {std::string(kLineMaxLength + 1, 'x')};
    };
    const auto badAux = [](CPathPlan& t) { t.m_AuxLayers[0]->m_Paths[0].m_Points[0].nFlag = 0x200; };
    struct Case {
        const char* name;
        std::string path;  // empty: none
        bool oldFile;      // a file of ours is there before
        int version;
        std::function<void(CPathPlan&)> spoil;
    };
    const Case cases[] = {
        {"no folder", PathOf("no/such/dir/x.tsk"), false, 104, none},
        {"a device", "/dev/full", false, 104, none},
        {"no path", "", false, 104, none},
        {"old version", PathOf("old.tsk"), true, 101, none},
        {"flag too wide", PathOf("wide.tsk"), true, 104, wideFlag},
        {"wide flag fits 103", PathOf("wide103.tsk"), true, 103, wideFlag},
        {"line too long", PathOf("line.tsk"), true, 104, longLine},
        {"auxiliary layer refused", PathOf("aux.tsk"), true, 104, badAux},
        {"plain 102", PathOf("plain102.tsk"), true, 102, none},
        {"plain 104", PathOf("plain104.tsk"), true, 104, none},
    };
    const std::vector<std::uint8_t> old{1, 2, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* path = c.path.empty() ? nullptr : c.path.c_str();
        auto plain = SampleTask();
        c.spoil(*plain);
        // SaveToFile sets the standard: its result and, when it succeeds over an old file, its
        // bytes. These are read before the old content is put back for the second save; a refused
        // save is expected to leave that old content.
        const int expected = plain->SaveToFile(path, 0, c.version);
        const auto expectedBytes = expected == 1 && c.oldFile ? ReadFileBytes(c.path) : old;
        if (c.oldFile) WriteFileBytes(c.path, old);
        auto task = SampleTask();
        c.spoil(*task);
        CTaskFileSave save(*task, path, c.version);
        EXPECT_EQ(expected, save.Finish());
        if (c.oldFile) EXPECT_EQ(expectedBytes, ReadFileBytes(c.path));
        EXPECT_EQ(0, zq::test::CountTemporaries(PathOf("")));
    }
}

// A head that grew while the layers were written no longer fits its place: refused.
TEST_F(TaskFileTest, SaveBesideTheEstimateRefusesAHeadOfAnotherSize) {
    const std::string path = PathOf("grown.tsk");
    const std::vector<std::uint8_t> old{9, 8, 7};
    WriteFileBytes(path, old);
    auto task = SampleTask();
    {
        CTaskFileSave save(*task, path.c_str(), 104);
        // One more printer model makes the head 4 bytes longer, so it would run into the layers
        // placed behind a head of the old size.
        task->m_TaskInfo.m_PrinterModels.push_back(10106);
        EXPECT_EQ(0, save.Finish());
    }
    EXPECT_EQ(old, ReadFileBytes(path));
    EXPECT_EQ(0, zq::test::CountTemporaries(PathOf("")));
}

// Dropped before Finish (the estimate failed): the old file stays and no temporary is left.
TEST_F(TaskFileTest, UnfinishedSaveBesideTheEstimateKeepsTheOldFile) {
    const std::string path = PathOf("dropped.tsk");
    const std::vector<std::uint8_t> old{4, 5, 6};
    WriteFileBytes(path, old);
    auto task = RandomTask(5);
    { CTaskFileSave save(*task, path.c_str(), 104); }
    EXPECT_EQ(old, ReadFileBytes(path));
    EXPECT_EQ(0, zq::test::CountTemporaries(PathOf("")));
}

TEST_F(TaskFileTest, FlagsWiderThanTheVersionFieldAreRefused) {
    auto task = SampleTask();
    task->m_Layers[0]->m_Paths[0].m_Points[1].nFlag = 0x100;
    EXPECT_EQ(0, task->SaveToFile(PathOf("f104.tsk").c_str(), 0, 104));
    ASSERT_EQ(1, task->SaveToFile(PathOf("f103.tsk").c_str(), 0, 103));
    CPathPlan back;
    ASSERT_EQ(1, back.LoadTaskFile(PathOf("f103.tsk").c_str(), 0, nullptr, nullptr));
    EXPECT_EQ(0x100, back.m_Layers[0]->m_Paths[0].m_Points[1].nFlag);

    // A negative flag does not fit the byte either. SaveToTaskFile is called directly here because
    // it tells the reason, where SaveToFile answers with 0.
    task->m_Layers[0]->m_Paths[0].m_Points[1].nFlag = -1;
    std::FILE* f = std::fopen(PathOf("layer.bin").c_str(), "wb");
    EXPECT_EQ(kSaveLayerFlagTooWide, SaveToTaskFile(*task->m_Layers[0], f, 104));
    std::fclose(f);
}

// ---- layers kept on file ----

TEST_F(TaskFileTest, FileKeptLayersReadOnDemand) {
    const std::string path = PathOf("kept.tsk");
    ASSERT_EQ(1, RandomTask(5)->SaveToFile(path.c_str(), 0, 104));
    CPathPlan mem;
    ASSERT_EQ(1, mem.LoadTaskFile(path.c_str(), 0, nullptr, nullptr));
    CPathPlan kept;
    // Has to be set before the load: it decides whether the layers keep their points in memory or
    // a share of the open file.
    kept.m_bKeepOnFile = 1;
    ASSERT_EQ(1, kept.LoadTaskFile(path.c_str(), 0, nullptr, nullptr));
    ASSERT_NE(nullptr, kept.m_File);
    ASSERT_EQ(3u, kept.m_Layers.size());
    CScanLayer& l = *kept.m_Layers[1];
    EXPECT_EQ(CScanLayer::SCANLAYER_IN_FILE, l.m_nStoreMode);
    EXPECT_TRUE(l.m_Paths.empty());
    // GetPaths loads the layer's points from the file into m_Paths. ReleasePaths empties that list
    // again, so what was read through the pointer must not be used after it.
    TaskPathList* paths = l.GetPaths();
    ASSERT_NE(nullptr, paths);
    EXPECT_EQ(mem.m_Layers[1]->m_Paths, *paths);
    l.ReleasePaths();
    EXPECT_TRUE(l.m_Paths.empty());

    float lo[3], hi[3], mlo[3], mhi[3];
    CPathPlan::GetLayersBounds(kept.m_Layers, lo, hi);
    CPathPlan::GetLayersBounds(mem.m_Layers, mlo, mhi);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(mlo[i], lo[i]);
        EXPECT_EQ(mhi[i], hi[i]);
    }
    TaskPoint start;
    kept.m_Layers[2]->GetStartPoint(start);
    EXPECT_EQ(mem.m_Layers[2]->m_Paths[0].m_Points[0], start);
}

TEST_F(TaskFileTest, PendingPlacementMatchesTheSameMovesInMemory) {
    const std::string path = PathOf("moved.tsk");
    ASSERT_EQ(1, RandomTask(6)->SaveToFile(path.c_str(), 0, 103));
    CPathPlan mem;
    ASSERT_EQ(1, mem.LoadTaskFile(path.c_str(), 0, nullptr, nullptr));
    CPathPlan kept;
    kept.m_bKeepOnFile = 1;
    ASSERT_EQ(1, kept.LoadTaskFile(path.c_str(), 0, nullptr, nullptr));

    const float d1[3] = {1.5f, -2.0f, 0.25f};
    const float d2[3] = {-0.5f, 4.0f, 0.0f};
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    // Rows of three with the shift in the last row: the new x is c x - s y + 7 and the new y is s
    // x + c y - 3.
    const float rot[9] = {c, s, 0, -s, c, 0, 7.0f, -3.0f, 0.5f};
    // The same moves go to both tasks. In memory they change the points at once; for layers on
    // file they are gathered in m_fPlacement and take effect on the points when GetPaths reads
    // them.
    for (CPathPlan* t : {&mem, &kept}) {
        CPathPlan::OffsetLayers(t->m_Layers, d1);
        CPathPlan::OffsetLayers(t->m_Layers, d2);
        CPathPlan::MoveLayers(t->m_Layers, rot);
    }
    // Offsets (1, 2, 0.25) pending, then the rotation composed after them.
    EXPECT_FLOAT_EQ(c * 1.0f - s * 2.0f + 7.0f, kept.m_Layers[0]->m_fPlacement[6]);
    // The offsets add up to 0.25 in z and the matrix shifts by 0.5 more. For x the gathered offset
    // is (1, 2), so element 6 is 0.955 - 0.591 + 7, about 7.364.
    EXPECT_FLOAT_EQ(0.75f, kept.m_Layers[0]->m_fPlacement[8]);
    for (std::size_t li = 0; li < mem.m_Layers.size(); ++li) {
        const TaskPathList* paths = kept.m_Layers[li]->GetPaths();
        ASSERT_NE(nullptr, paths);
        const TaskPathList& want = mem.m_Layers[li]->m_Paths;
        ASSERT_EQ(want.size(), paths->size());
        for (std::size_t pi = 0; pi < want.size(); ++pi) {
            for (std::size_t k = 0; k < want[pi].m_Points.size(); ++k) {
                const TaskPoint& a = want[pi].m_Points[k];
                const TaskPoint& b = (*paths)[pi].m_Points[k];
                ASSERT_NEAR(a.x, b.x, 1e-4);
                ASSERT_NEAR(a.y, b.y, 1e-4);
                ASSERT_NEAR(a.z, b.z, 1e-5);
            }
        }
    }

    // Saved elsewhere, the file holds the moved points.
    const std::string saved = PathOf("saved.tsk");
    ASSERT_EQ(1, kept.SaveToFile(saved.c_str(), 0, 103));
    CPathPlan back;
    ASSERT_EQ(1, back.LoadTaskFile(saved.c_str(), 0, nullptr, nullptr));
    EXPECT_NEAR(mem.m_Layers[0]->m_Paths[0].m_Points[3].x, back.m_Layers[0]->m_Paths[0].m_Points[3].x, 1e-4);
    EXPECT_NEAR(mem.m_Layers[0]->m_Paths[0].m_Points[3].y, back.m_Layers[0]->m_Paths[0].m_Points[3].y, 1e-4);
}

TEST_F(TaskFileTest, SharedFileOutlivesTheTaskThatOpenedIt) {
    const std::string path = PathOf("shared.tsk");
    ASSERT_EQ(1, RandomTask(8)->SaveToFile(path.c_str(), 0, 104));
    auto original = std::make_unique<CPathPlan>();
    original->m_bKeepOnFile = 1;
    ASSERT_EQ(1, original->LoadTaskFile(path.c_str(), 0, nullptr, nullptr));
    std::weak_ptr<std::FILE> watch = original->m_File;
    CPathPlan copy;
    copy.CopyFrom(*original);
    CScanLayer layerCopy;
    layerCopy.CopyFrom(*original->m_Layers[0]);
    // The opening task goes first; the copies made by CopyFrom hold shares of the same file and
    // can still read their layers.
    original.reset();
    ASSERT_FALSE(watch.expired());
    ASSERT_NE(nullptr, copy.m_Layers[2]->GetPaths());
    EXPECT_EQ(4u, copy.m_Layers[2]->m_Paths.size());
    ASSERT_NE(nullptr, layerCopy.GetPaths());
    // The task holds a share and so do its layers, so both have to go.
    copy.m_Layers.clear();
    copy.m_File.reset();
    EXPECT_FALSE(watch.expired());  // the copied layer still uses it
    layerCopy.m_File.reset();
    EXPECT_TRUE(watch.expired());  // closed once, after its last user
}

TEST_F(TaskFileTest, UnreadableFileKeptLayerFailsTheSave) {
    CScanLayer l;
    // Marked as on file but with no m_File set, the layer has nothing to read from. GetPaths then
    // gives null, the save reports it, and the bounds stay at their inverted start of 1e10 and
    // -1e10, smallest above largest.
    l.m_nStoreMode = CScanLayer::SCANLAYER_IN_FILE;
    l.m_nVersion = 104;
    std::FILE* f = std::fopen(PathOf("layer.bin").c_str(), "wb");
    EXPECT_EQ(kSaveLayerUnreadable, SaveToTaskFile(l, f, 104));
    std::fclose(f);
    EXPECT_EQ(nullptr, l.GetPaths());
    float lo[3], hi[3];
    l.GetBounds(lo, hi);
    EXPECT_EQ(1e10f, lo[0]);
    EXPECT_EQ(-1e10f, hi[0]);
}

// Saving over an old task file: every failed or killed save keeps the old task whole.
class TaskFileRewrite : public TaskFileTest, public ::testing::WithParamInterface<zq::test::RewriteFault> {};

TEST_P(TaskFileRewrite, OldTaskStaysWhole) {
    auto task = SampleTask();
    const std::string path = PathOf("job.tsk");
    ASSERT_EQ(1, task->SaveToFile(path.c_str(), 0, 104));
    // The first save puts the old file in place undisturbed; the lambda is the save that meets the
    // fault, and it returns true when that save claims success.
    zq::test::ExpectOldFileSurvives(path, GetParam(),
                                    [&] { return task->SaveToFile(path.c_str(), 0, 104) == 1; });
}

TEST_P(TaskFileRewrite, OldTaskStaysWholeWhenSavedBesideTheEstimate) {
    auto task = SampleTask();
    const std::string path = PathOf("job.tsk");
    ASSERT_EQ(1, task->SaveToFile(path.c_str(), 0, 104));
    zq::test::ExpectOldFileSurvives(path, GetParam(), [&] {
        CTaskFileSave save(*task, path.c_str(), 104);
        // Changes the head between the start of the save and Finish, as the estimate does, and
        // makes the new file differ from the old one.
        task->m_TaskInfo.m_fPrintTime += 1.0f;
        return save.Finish() == 1;
    });
}

INSTANTIATE_TEST_SUITE_P(Faults, TaskFileRewrite, ::testing::ValuesIn(zq::test::kAllRewriteFaults),
                         [](const auto& info) {
                             return std::string(zq::test::RewriteFaultName(info.param));
                         });

}  // namespace
