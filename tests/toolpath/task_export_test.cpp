/*
 * Builds small sliced models by hand, exports them to a CPathPlan task and checks the layers,
 * paths, material amounts, times and files that come out. A test appends models to the global
 * SlicedModels list, and an Export call takes the one at its head, whether it succeeds or is
 * refused. The list and the export state are global, so the fixture clears both before and after a
 * test. Further tests call SetLoopProcessValues, ExportSlicedLayers, FillPrintParams and
 * EstimateThreads directly. Exported tasks are also run through CPrintJob, whose print time has to
 * match the estimate stored in the task.
 */
#include "toolpath/task_export.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "geometry/layer.h"
#include "geometry/loop.h"
#include "slicer/layer_model.h"
#include "slicer/sliced_models.h"
#include "support/print_sets.h"
#include "support/temp_data_root.h"
#include "test_files.h"
#include "toolpath/print_job.h"
#include "toolpath/print_material.h"
#include "toolpath/print_param_block.h"
#include "toolpath/print_set.h"
#include "toolpath/printer_info.h"
#include "toolpath/slice_model.h"

namespace {

// The start point is added again as the fifth point, so the closing side exists as a segment of
// its own: SquareLoop(0, 0, 20, 20) gives five points and four sides of 20 mm. The loop is a bare
// new pointer, and the callers here hand it straight to AddLoop.
CLoop* SquareLoop(double x0, double y0, double x1, double y1) {
    auto* loop = new CLoop(0);
    loop->Closed = 1;
    CPoint2DList& list = loop->EnsurePoints();
    for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}})
        list.AddTail(CPoint2D(x, y));
    loop->CalcBoundBox();
    return loop;
}

// The arguments are both x values and then both y values, unlike SquareLoop. Lines run along x and
// alternate in direction, so the end of one lies next to the start of the next: with x from 30 to
// 40 the first goes 30 to 40 and the second 40 to 30.
CHatch* Lines(double x0, double x1, double y0, double y1, double pitch, int kind) {
    auto* hatch = new CHatch;
    hatch->type = kind;
    bool forward = true;
    // y grows by repeated addition and picks up rounding error, so the small tolerance keeps the
    // last line at y1. From 0.4 to 19.6 in steps of 0.4 that makes 49 lines, from 0 to 10 in steps
    // of 1 it makes 11.
    for (double y = y0; y <= y1 + 1e-9; y += pitch) {
        CPoint2D a(forward ? x0 : x1, y), b(forward ? x1 : x0, y);
        hatch->AddTail(CEdge2D(a, b));
        forward = !forward;
    }
    return hatch;
}

// A layer: one 20 mm square outline filled with lines; optionally support lines beside it.
CLayer* SlicedLayer(double h, bool withSupport, bool withFill = true) {
    auto* layer = new CLayer;
    layer->height = h;
    layer->LoopWidth = 0.4;
    layer->HatchWidth = 0.4;
    layer->SupportWidth = 0.4;
    layer->AddLoop(SquareLoop(0, 0, 20, 20));
    // The fill stays 0.4 mm, one LoopWidth, inside the outline on all four sides. The two hatches
    // differ in kind, 300 for fill and 3000 for support.
    if (withFill) layer->hatches.AddTail(Lines(0.4, 19.6, 0.4, 19.6, 0.4, 300));
    if (withSupport) layer->hatches.AddTail(Lines(30, 40, 0, 10, 1.0, 3000));
    layer->CalcBoundBox();
    return layer;
}

// A layer with a round outline around the square: coordinates of every digit.
CLayer* RoundLayer(double h) {
    CLayer* layer = SlicedLayer(h, true);
    auto* loop = new CLoop(0);
    loop->Closed = 1;
    CPoint2DList& list = loop->EnsurePoints();
    // 91 points at steps of 0.0698 rad reach 6.282 rad, just short of a full turn, so the last
    // point falls about 0.017 mm from the first rather than on it. The radius of 14.3 mm clears
    // the square's corners, which lie 14.14 mm from the same centre.
    for (int i = 0; i <= 90; ++i)
        list.AddTail(CPoint2D(10.0 + 14.3 * std::cos(i * 0.0698), 10.0 + 14.3 * std::sin(i * 0.0698)));
    loop->CalcBoundBox();
    layer->AddLoop(loop);
    layer->CalcBoundBox();
    return layer;
}

CLayerModel* SlicedCube(int layers, bool withSupport = false, bool withFill = true) {
    auto* model = new CLayerModel;
    for (int i = 0; i < layers; ++i) model->AddLayer(SlicedLayer(0.2 * (i + 1), withSupport, withFill));
    return model;
}

CPrintMaterial TestMaterial(float density = 1.0f) {
    CPrintMaterial m;
    // At 38 characters this is longer than the name kept in a task;
    // ModelLayersAreNumberedAndCarryThePrintSet expects the first 23 of them back.
    std::strcpy(m.b2, "PLA of a long name beyond twenty-three");
    m.b4 = 210;
    m.b5 = 60;
    m.b8 = density;
    m.b9[0] = m.b9[1] = m.b9[2] = 0.0f;
    m.b10 = 1.0f;
    return m;
}

PrinterInfo TestPrinter() {
    PrinterInfo p;
    for (double& s : p.m_dStepsPerUnit) s = 80.0;
    p.m_nVar75 = 20000000;
    p.m_nSystemType = 10105;
    p.m_nMaterialId = 7;
    return p;
}

class TaskExport : public ::testing::Test {
protected:
    // Some tests end with models still on the list, as after a refused export, and others move
    // ExportIndex, so a test must not start from the state of the last one.
    void SetUp() override {
        FreeSlicedModels();
        ResetExportState();
    }
    void TearDown() override {
        FreeSlicedModels();
        ResetExportState();
    }

    // Exports the model at the head of SlicedModels into task and returns the result code, which
    // also lands in progress.result. The default material and print set are built anew for each
    // call and live until it returns, so the references stay valid throughout.
    int Export(CPathPlan& task, const char* path = nullptr, const CPrintMaterial& material = TestMaterial(),
               const VH_MAT_PRINTSET& set = zq::test::SampleTaskPrintSet()) {
        // Two bytes per character, low byte first; the initializer zeroes the rest of the 64
        // bytes, which ends the name.
        std::uint8_t name[64] = {'c', 0, 'u', 0, 'b', 0, 'e', 0};
        std::uint8_t user[64] = {'u', 0};
        return PrintModelToTask_V2(printer, 1, material, set, settings, &progress, path, name, user, &task);
    }

    PrinterInfo printer = TestPrinter();
    DirectPrintParam settings;
    ExportProgress progress;
};

// An outline shorter than 30 mm is slowed by its length over 30 mm, to 0.3 of the speed at
// the least; the values of its points are the extrusion of the segments that end there.
TEST(SetLoopProcessValues, ShortOutlinesAreSlowedByTheirLength) {
    PrintParamBlock w;
    DefaultPrintParams(w);
    SetParamWord(w, 4, 1.0f);    // speed scale
    SetParamWord(w, 6, 40.0f);   // outline speed
    SetParamWord(w, 5, 1.0f);    // extrusion scale
    SetParamWord(w, 12, 0.05f);  // outline extrusion per mm
    const double speed = static_cast<double>(GetParamWord(w, 6)) * GetParamWord(w, 4);
    const double k = static_cast<double>(GetParamWord(w, 12)) * GetParamWord(w, 5);
    struct Case {
        double side;
        double factor;
    };
    // The factor is the perimeter over 30 mm, kept within 0.3 and 1. A 3 mm side gives 12 / 30 =
    // 0.4, so speed 16 of 40; 1.5 mm gives 6 / 30 = 0.2, raised to 0.3; 7.5 mm gives exactly 30 mm
    // and full speed.
    const Case cases[] = {{3.0, 12.0 / 30.0}, {1.5, 0.3}, {7.4, 29.6 / 30.0}, {7.5, 1.0}, {12.0, 1.0}};
    CLayer work;
    work.height = 0.4;
    double x = 0.0;
    for (const Case& c : cases) {
        work.AddLoop(SquareLoop(x, 0.0, x + c.side, c.side));
        x += c.side + 5.0;
    }
    SetLoopProcessValues(work, w, 0, 0);
    ASSERT_GT(speed, 0.0);
    ASSERT_GT(k, 0.0);
    // The loop below takes cases by position, so an extra loop in the layer would read past the
    // array; equal counts are required first. It also relies on the loops keeping the order in
    // which they were added.
    ASSERT_EQ(std::size(cases), static_cast<std::size_t>(work.loops.GetCount()));
    std::size_t i = 0;
    for (const CLoop* loop : work.loops) {
        const Case& c = cases[i++];
        EXPECT_FLOAT_EQ(static_cast<float>(speed * c.factor), static_cast<float>(loop->exportValue1))
            << c.side;
        // The tail point ends the last side, so its value is the extrusion of one side and not of
        // the whole outline: 0.05 x 3 = 0.15 for the first case.
        EXPECT_FLOAT_EQ(static_cast<float>(k * c.side), GetPointValue(loop->points->GetTail())) << c.side;
    }
}

TEST_F(TaskExport, EmptyListGivesNothingSliced) {
    // Stale counts, as from a batch that did not finish: an export that finds the list empty has
    // to set both back to zero, or the next batch would go on counting from them.
    SlicedModelCount = 3;
    ExportIndex = 2;
    CPathPlan task;
    EXPECT_EQ(kExportNothingSliced, Export(task));
    EXPECT_EQ(kExportNothingSliced, progress.result);
    EXPECT_EQ(0, SlicedModelCount);
    EXPECT_EQ(0, ExportIndex);
}

TEST_F(TaskExport, ModelLayersAreNumberedAndCarryThePrintSet) {
    AppendSlicedModel(SlicedCube(3));
    CPathPlan task;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(kExportDone, Export(task));
    EXPECT_NE(std::string::npos,
              ::testing::internal::GetCapturedStdout().find("begin PrintModelToTask_V2()"));
    EXPECT_EQ(0, SlicedModels.GetCount());
    EXPECT_EQ(1, ExportIndex);

    ASSERT_EQ(3u, task.m_Layers.size());
    for (int i = 0; i < 3; ++i) {
        const CScanLayer& layer = *task.m_Layers[i];
        // The bits from 16 up hold the layer number counted from 1, so the second layer carries 2
        // << 16 beside the exported flag.
        EXPECT_EQ(((i + 1) << 16) | kLayerFlagExported, layer.m_nFlags);
        EXPECT_EQ(0, layer.m_nMaterialIndex);
        // Heights from the lowest sliced layer, plus the model-above-support word.
        EXPECT_NEAR(0.2 * i + task.m_PrintParam.m_fModelAboveSupport, layer.m_fHeight, 1e-5);
        ASSERT_FALSE(layer.m_Paths.empty());
        const TaskPath& outline = layer.m_Paths.front();
        EXPECT_EQ(210, outline.m_nTemperature);             // p6 + p14 role 0
        EXPECT_FLOAT_EQ(2.0f, outline.m_Points.front().e);  // the retract length p9
    }
    const TaskInfo& info = task.m_TaskInfo;
    EXPECT_EQ(kTaskExportMark, info.m_nExportMark);
    EXPECT_EQ(3, info.m_nLayerCount);
    EXPECT_EQ(std::vector<std::int32_t>{10105}, info.m_PrinterModels);
    ASSERT_EQ(2u, info.m_Materials.size());
    EXPECT_EQ("PLA of a long name beyo", info.m_Materials[0].GetName());
    EXPECT_EQ(7, info.m_Materials[0].m_nMaterialId);
    EXPECT_EQ(0xFFFFFF, info.m_Materials[0].m_nColor);
    EXPECT_EQ(info.m_Materials[0], info.m_Materials[1]);
    EXPECT_EQ('c', info.m_TaskName[0]);
    EXPECT_GT(info.m_fPrintTime, 0.0f);
    EXPECT_GT(info.m_MaterialAmounts[0], 0.0f);
    EXPECT_FLOAT_EQ(0.0f, info.m_MaterialAmounts[1]);
    EXPECT_EQ(kExportDone, progress.result);
    EXPECT_DOUBLE_EQ(info.m_fPrintTime, progress.printTime);
}

TEST_F(TaskExport, ExtrusionFollowsTheSegmentLengths) {
    AppendSlicedModel(SlicedCube(1));
    CPathPlan task;
    ASSERT_EQ(kExportDone, Export(task));
    const PrintParamBlock& w = task.m_PrintParam;
    const TaskPath& outline = task.m_Layers.front()->m_Paths.front();
    double length = 0.0, extruded = 0.0;
    // Starts at 1 because the first point carries the retract length and not the extrusion of a
    // segment. The path's m_fExtrusion leaves it out too: with that 2.0 included, the sums would
    // miss the 1e-4 tolerance.
    for (std::size_t i = 1; i < outline.m_Points.size(); ++i) {
        const TaskPoint &a = outline.m_Points[i - 1], &b = outline.m_Points[i];
        length += std::hypot(b.x - a.x, b.y - a.y);
        extruded += b.e;
    }
    EXPECT_NEAR(w.m_fRoleExtrusion[0] * w.m_fExtrusionScale * length, extruded, 1e-4);
    EXPECT_NEAR(extruded, outline.m_fExtrusion, 1e-4);
}

TEST_F(TaskExport, SupportLinesGoToTheSecondSlot) {
    AppendSlicedModel(SlicedCube(2, true));
    CPathPlan task;
    ASSERT_EQ(kExportDone, Export(task));
    int support = 0;
    for (const auto& layer : task.m_Layers) {
        // Index 1 is the support slot. Each of the two sliced layers yields a support layer
        // besides its model layer, which gives the count of two below.
        if (layer->m_nMaterialIndex != 1) continue;
        ++support;
        EXPECT_EQ(1, layer->m_nNozzleIndex);
        for (const TaskPath& path : layer->m_Paths) EXPECT_EQ(8, path.m_nFlags & 0x8);
    }
    EXPECT_EQ(2, support);
    EXPECT_GT(task.m_TaskInfo.m_MaterialAmounts[1], 0.0f);
    EXPECT_NEAR(progress.material,
                task.m_TaskInfo.m_MaterialAmounts[0] + task.m_TaskInfo.m_MaterialAmounts[1], 1e-6);
    EXPECT_NEAR(progress.material1, task.m_TaskInfo.m_MaterialAmounts[1], 1e-6);
}

TEST_F(TaskExport, PauseListFlagsTheCountedModelLayers) {
    AppendSlicedModel(SlicedCube(8, true));
    // Pause numbers are counted from 1 over the model layers. Support layers in between neither
    // advance the count nor take the flag, so 3 means the third model layer and not the third
    // entry of m_Layers.
    settings.m_nPauseLayers[0] = 3;
    settings.m_nPauseLayers[1] = 7;
    CPathPlan task;
    ASSERT_EQ(kExportDone, Export(task));
    int n = 0;
    for (const auto& layer : task.m_Layers) {
        if (layer->m_nMaterialIndex != 0) {
            EXPECT_EQ(0, layer->m_nFlags & kLayerFlagPause);
            continue;
        }
        ++n;
        EXPECT_EQ(n == 3 || n == 7, (layer->m_nFlags & kLayerFlagPause) != 0) << n;
    }
    EXPECT_EQ(8, n);
}

TEST_F(TaskExport, EstimateEqualsTheProgramTimeOfAJobOverTheTask) {
    AppendSlicedModel(SlicedCube(4, true));
    CPathPlan task;
    ASSERT_EQ(kExportDone, Export(task));
    CPrintJob job;
    job.AddTask(&task);
    // Cleared between AddTask and CreatePrintJob, so that the program is built with zero nozzle
    // offsets whatever the task brought in.
    for (NozzleOffset& offset : job.m_JobInfo.m_NozzleOffsets) offset = NozzleOffset{};
    job.CreatePrintJob(printer);
    job.ClearTasks(0);
    EXPECT_FLOAT_EQ(job.m_JobInfo.m_fPrintTime, task.m_TaskInfo.m_fPrintTime);
}

// What one job run leaves behind, copied out so that runs can be compared after their jobs are
// gone. nextRand is the first rand() value after the run: it matches between two runs that drew
// equally often from the same seed.
struct JobTotals {
    std::vector<ProgCmd> records;
    float time = 0.0f;
    std::vector<float> amounts;
    int nextRand = 0;
};

JobTotals RunJob(CPathPlan& task, const PrinterInfo& printer, bool withText, int estimateThreads) {
    // The same seed starts each run, or nextRand and whatever depends on rand() would differ
    // between runs that did the same work.
    std::srand(59);
    CPrintJob job;
    std::FILE* text = withText ? std::tmpfile() : nullptr;
    job.m_pTextFile = text;
    if (estimateThreads > 0) job.SetEstimateOnly(estimateThreads);
    job.AddTask(&task);
    for (NozzleOffset& offset : job.m_JobInfo.m_NozzleOffsets) offset = NozzleOffset{};
    EXPECT_EQ(1, job.CreatePrintJob(printer));
    // The caller runs the same task through four jobs in turn, so this one has to let go of it
    // without destroying it.
    job.ClearTasks(0);
    if (text != nullptr) std::fclose(text);
    const std::deque<ProgCmd>& list = *job.m_ProgBuffer.GetList();
    return JobTotals{
        {list.begin(), list.end()}, job.m_JobInfo.m_fPrintTime, job.m_JobInfo.m_MaterialAmounts, std::rand()};
}

// The exported paths through a job that writes the text and compiles it back, through one
// that builds the parsed lines straight, and through estimates: the same records, the same
// time and amounts to the bit, rand() left in the same place.
TEST_F(TaskExport, TextJobDirectJobAndEstimateAgreeOnExportedPaths) {
    auto* model = new CLayerModel;
    for (int i = 0; i < 6; ++i)
        model->AddLayer(i % 2 == 0 ? RoundLayer(0.2 * (i + 1)) : SlicedLayer(0.2 * (i + 1), true));
    AppendSlicedModel(model);
    CPathPlan task;
    ASSERT_EQ(kExportDone, Export(task));
    const JobTotals text = RunJob(task, printer, true, 0);
    ASSERT_GT(text.records.size(), 1000u);
    for (int estimate : {0, 1, 4}) {
        const JobTotals other = RunJob(task, printer, false, estimate);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(text.time), std::bit_cast<std::uint32_t>(other.time))
            << estimate;
        EXPECT_EQ(text.amounts, other.amounts) << estimate;
        EXPECT_EQ(text.nextRand, other.nextRand) << estimate;
        if (estimate == 0) {
            EXPECT_EQ(text.records, other.records);
        }
    }
    // The task's own estimate is that time.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(text.time),
              std::bit_cast<std::uint32_t>(task.m_TaskInfo.m_fPrintTime));
}

TEST_F(TaskExport, DensityIsAppliedOnce) {
    AppendSlicedModel(SlicedCube(2));
    CPathPlan plain;
    ASSERT_EQ(kExportDone, Export(plain, nullptr, TestMaterial(1.0f)));
    // Puts the export state back so that the second export starts where the first did and density
    // is the one difference.
    ResetExportState();
    AppendSlicedModel(SlicedCube(2));
    CPathPlan dense;
    ASSERT_EQ(kExportDone, Export(dense, nullptr, TestMaterial(1.25f)));
    // Applied twice, a density of 1.25 would give 1.5625 times the plain amount, far outside this
    // tolerance.
    EXPECT_NEAR(1.25 * plain.m_TaskInfo.m_MaterialAmounts[0], dense.m_TaskInfo.m_MaterialAmounts[0],
                1e-6 * plain.m_TaskInfo.m_MaterialAmounts[0] + 1e-9);
}

TEST_F(TaskExport, ZeroPrintSetWidthIsRefusedAndTheModelIsTakenOff) {
    AppendSlicedModel(SlicedCube(2));
    AppendSlicedModel(SlicedCube(3));
    VH_MAT_PRINTSET set = zq::test::SampleTaskPrintSet();
    set.p11[1] = 0.0f;
    CPathPlan task;
    EXPECT_EQ(kExportWriteFailed, Export(task, nullptr, TestMaterial(), set));
    EXPECT_EQ(kExportWriteFailed, progress.result);
    EXPECT_TRUE(task.m_Layers.empty());
    ASSERT_EQ(1, SlicedModels.GetCount());
    // The model left over has three layers, so it was the refused two-layer one at the head that
    // was taken off.
    EXPECT_EQ(3, SlicedModels.GetHead()->GetLayerCount());
}

// A part thinner than one layer slices to a model without layers: it is refused as nothing
// sliced and taken off the list, and the next model of the batch exports as before.
TEST_F(TaskExport, ModelWithoutLayersIsRefusedAndTakenOff) {
    AppendSlicedModel(new CLayerModel);
    AppendSlicedModel(SlicedCube(2));
    CPathPlan empty;
    EXPECT_EQ(kExportNothingSliced, Export(empty));
    EXPECT_EQ(kExportNothingSliced, progress.result);
    EXPECT_TRUE(empty.m_Layers.empty());
    ASSERT_EQ(1, SlicedModels.GetCount());
    EXPECT_EQ(2, SlicedModels.GetHead()->GetLayerCount());
    CPathPlan next;
    EXPECT_EQ(kExportDone, Export(next));
    EXPECT_FALSE(next.m_Layers.empty());
}

TEST_F(TaskExport, WritesATaskFileThatReadsBack) {
    zq::test::TempDataRoot root;
    const std::string path = (root.path() / "cube.tsk").string();
    AppendSlicedModel(SlicedCube(3));
    CPathPlan task;
    ASSERT_EQ(kExportDone, Export(task, path.c_str()));
    CPathPlan back;
    ASSERT_EQ(1, back.LoadTaskFile(path.c_str(), 0, nullptr, nullptr));
    EXPECT_EQ(task.m_Layers.size(), back.m_Layers.size());
    EXPECT_FLOAT_EQ(task.m_TaskInfo.m_fPrintTime, back.m_TaskInfo.m_fPrintTime);
    // The layers are written while the estimate runs, the information block after it: the
    // file is the one the finished task saves to.
    EXPECT_GT(task.m_TaskInfo.m_fPrintTime, 0.0f);
    const std::string again104 = (root.path() / "again.tsk").string();
    ASSERT_EQ(1, task.SaveToFile(again104.c_str(), 0, 104));
    EXPECT_EQ(zq::test::ReadFileBytes(again104), zq::test::ReadFileBytes(path));

    AppendSlicedModel(SlicedCube(1));
    CPathPlan again;
    // The folder does not exist, so the write fails; the model is taken off the list all the same.
    EXPECT_EQ(kExportWriteFailed, Export(again, (root.path() / "no" / "such" / "dir.tsk").string().c_str()));
    EXPECT_EQ(0, SlicedModels.GetCount());
}

TEST_F(TaskExport, BatchProgressIsContinuous) {
    AppendSlicedModel(SlicedCube(2));
    AppendSlicedModel(SlicedCube(2));
    CPathPlan a, b;
    ASSERT_EQ(kExportDone, Export(a));
    // Two models of two layers each, times two, give 8 steps. The total covers the whole batch
    // from the first export on and must not be worked out anew at the second, when one model is
    // left.
    EXPECT_EQ(2 * 2 * 2, progress.total);
    ASSERT_EQ(kExportDone, Export(b));
    EXPECT_EQ(2, ExportIndex);
    EXPECT_EQ(2 * 2 * 2, progress.total);
    EXPECT_GE(progress.current, 2 * 3);
}

// Emptying each sliced layer as it is exported gives the same paths as keeping them, and
// leaves nothing of the layers behind; without it the model is left as it was.
TEST_F(TaskExport, DroppingExportedLayersKeepsThePaths) {
    auto model = [] {
        auto m = std::unique_ptr<CLayerModel>(SlicedCube(3, true));
        m->AddLayer(RoundLayer(0.8));
        return m;
    };
    // Calls the layer export directly, so the setup is done here: a fresh export state, default
    // parameters and a path width. Both runs start the same, which is why the results are compared
    // below for equality and not within a tolerance.
    auto exported = [](CLayerModel& layers, bool drop, CPathPlan& task) {
        ResetExportState();
        DefaultPrintParams(task.m_PrintParam);
        task.m_TaskInfo.m_fPathWidth = 0.4f;
        ExportSlicedLayers(layers, task, 0, nullptr, drop);
    };
    const auto kept = model();
    const auto dropped = model();
    CPathPlan a, b;
    exported(*kept, false, a);
    exported(*dropped, true, b);
    ASSERT_EQ(8u, a.m_Layers.size());
    ASSERT_EQ(a.m_Layers.size(), b.m_Layers.size());
    for (std::size_t i = 0; i < a.m_Layers.size(); ++i) {
        const CScanLayer &x = *a.m_Layers[i], &y = *b.m_Layers[i];
        EXPECT_EQ(x.m_nFlags, y.m_nFlags);
        EXPECT_EQ(x.m_fHeight, y.m_fHeight);
        ASSERT_EQ(x.m_Paths.size(), y.m_Paths.size()) << i;
        for (std::size_t k = 0; k < x.m_Paths.size(); ++k) {
            const TaskPath &p = x.m_Paths[k], &q = y.m_Paths[k];
            EXPECT_EQ(p.m_nKind, q.m_nKind);
            ASSERT_EQ(p.m_Points.size(), q.m_Points.size());
            for (std::size_t j = 0; j < p.m_Points.size(); ++j) {
                EXPECT_EQ(p.m_Points[j].x, q.m_Points[j].x);
                EXPECT_EQ(p.m_Points[j].y, q.m_Points[j].y);
                EXPECT_EQ(p.m_Points[j].e, q.m_Points[j].e);
            }
        }
    }
    ASSERT_EQ(4, dropped->GetLayerCount());
    ASSERT_EQ(4, kept->GetLayerCount());
    // GetLayer counts from 1. Dropping empties the layers but keeps them in the model, so both
    // models still have four.
    for (int i = 1; i <= 4; ++i) {
        EXPECT_TRUE(dropped->GetLayer(i)->loops.IsEmpty());
        EXPECT_TRUE(dropped->GetLayer(i)->hatches.IsEmpty());
        EXPECT_FALSE(kept->GetLayer(i)->loops.IsEmpty());
        EXPECT_FALSE(kept->GetLayer(i)->hatches.IsEmpty());
    }
}

struct StartCase {
    CPoint3D start;
    double oddX, oddY, evenX, evenY;
};

class LayerStart : public TaskExport, public ::testing::WithParamInterface<StartCase> {};

// Odd layers begin near (x, y); even layers near (x + m / 1000, y + m % 1000) for m = trunc(z).
TEST_P(LayerStart, SeatsOddAndEvenLayers) {
    // The z value carries the shift of the even layers: 20020 splits into 20 and 20, so start (0,
    // 0) moves to (20, 20), while 20 splits into 0 and 20, so (20, 0) moves to (20, 20) as well.
    LayerStartPoint = GetParam().start;
    // Outlines only: each is re-seated at its point nearest the ordering position.
    AppendSlicedModel(SlicedCube(2, false, false));
    CPathPlan task;
    ASSERT_EQ(kExportDone, Export(task));
    ASSERT_EQ(2u, task.m_Layers.size());
    const TaskPoint& odd = task.m_Layers[0]->m_Paths.front().m_Points.front();
    const TaskPoint& even = task.m_Layers[1]->m_Paths.front().m_Points.front();
    EXPECT_LT(std::hypot(odd.x - GetParam().oddX, odd.y - GetParam().oddY), 1.0) << odd.x << "," << odd.y;
    if (!std::isnan(GetParam().evenX)) {
        EXPECT_LT(std::hypot(even.x - GetParam().evenX, even.y - GetParam().evenY), 1.0)
            << even.x << "," << even.y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, LayerStart,
    ::testing::Values(  // z = 0: the even layer begins where the previous ordering ended.
        StartCase{CPoint3D(20, 20, 0), 20, 20, NAN, NAN}, StartCase{CPoint3D(0, 0, 20020), 0, 0, 20, 20},
        StartCase{CPoint3D(20, 0, 20), 20, 0, 20, 20}));

struct FillCase {
    float nozzle;
    std::int32_t spacing[4];
};

class FillPrintParamsSpacing : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillPrintParamsSpacing, RaftLineSpacingByNozzle) {
    PrintParamBlock block;
    DefaultPrintParams(block);
    DirectPrintParam settings;
    // FillPrintParams returns the nozzle diameter of the print set besides filling the block.
    EXPECT_FLOAT_EQ(
        GetParam().nozzle,
        FillPrintParams(block, 1, TestMaterial(), zq::test::SampleTaskPrintSet(GetParam().nozzle), settings));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(GetParam().spacing[i], block.m_nRaftSpacing[i]);
    EXPECT_FLOAT_EQ(210.0f, block.m_fTemperature[0]);
    EXPECT_FLOAT_EQ(60.0f, block.m_fTemperature[2]);
    EXPECT_FLOAT_EQ(5.0f, block.m_fStartTempOffset);
    EXPECT_FLOAT_EQ(0.8f, block.m_fCarried);  // trim = p22 x loop width
    EXPECT_FLOAT_EQ(5.0f, block.m_fRaftExtrusion[0]);
    EXPECT_FLOAT_EQ(25.0f, block.m_fRaftSpeed[3]);
    // (1 - (50 / 100 - 0)) x layer 0.2
    EXPECT_NEAR(0.1f, block.m_fModelAboveSupport, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Nozzles, FillPrintParamsSpacing,
                         ::testing::Values(FillCase{0.2f, {4, 4, 2, 2}}, FillCase{0.4f, {8, 8, 2, 2}}));

// Layers whose paths hold these many points each.
void AddPathLayers(CPathPlan& task, const std::vector<std::vector<std::size_t>>& layers) {
    for (const auto& counts : layers) {
        auto layer = std::make_unique<CScanLayer>();
        for (std::size_t n : counts) {
            TaskPath path;
            path.m_Points.resize(n);
            layer->m_Paths.push_back(std::move(path));
        }
        task.m_Layers.push_back(std::move(layer));
    }
}

// An estimate takes one thread per kEstimatePointsPerThread points of all the layers' paths,
// at least one and at most the slice's thread count.
TEST(EstimateThreads, OnePerPointsOfAllPathsWithinOneAndTheSliceThreads) {
    const std::size_t k = static_cast<std::size_t>(kEstimatePointsPerThread);
    const int most = SliceThreadCount();
    struct Case {
        std::vector<std::vector<std::size_t>> layers;
        int threads;
    };
    // Points are summed over paths and layers and the division rounds down: four halves less one
    // point make 2k - 1 and one thread, four halves make 2k and two, 3.5k makes three. The min
    // with most keeps the cases true where fewer threads are available. The half cases need an
    // even kEstimatePointsPerThread.
    const Case cases[] = {
        {{}, 1},
        {{{}}, 1},
        {{{k - 1}}, 1},
        {{{k / 2, k / 2}, {k / 2, k / 2 - 1}}, 1},
        {{{k / 2, k / 2}, {k / 2, k / 2}}, std::min(2, most)},
        {{{k}, {k}, {k, k / 2}}, std::min(3, most)},
        {{{1000 * k}}, most},
    };
    for (const Case& c : cases) {
        CPathPlan task;
        AddPathLayers(task, c.layers);
        EXPECT_EQ(c.threads, EstimateThreads(task)) << c.layers.size() << " layers";
    }
}

TEST(FillPrintParams, EasyPeelLowersTheAdhesion) {
    PrintParamBlock block;
    DefaultPrintParams(block);
    DirectPrintParam settings;
    // With this flag 30 percent of the 0.2 mm layer is taken off instead of the 50 in
    // RaftLineSpacingByNozzle, so the word becomes 0.14 and not 0.1.
    settings.m_nFlags = 0x8;
    FillPrintParams(block, 1, TestMaterial(), zq::test::SampleTaskPrintSet(), settings);
    EXPECT_NEAR((1.0f - 0.3f) * 0.2f, block.m_fModelAboveSupport, 1e-6);
    // The block still holds 0.14 from the first call, so the second has to overwrite it: with 2 as
    // the second argument the word is zero even with the flag set.
    FillPrintParams(block, 2, TestMaterial(), zq::test::SampleTaskPrintSet(), settings);
    EXPECT_FLOAT_EQ(0.0f, block.m_fModelAboveSupport);
}

}  // namespace
