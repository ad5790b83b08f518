// From model file to task file: STL files written by Debian's openscad are opened as scene
// models, sliced with the print parameters of a test printer and material, exported to a
// task file and read back with the task reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/config_store.h"
#include "common/worker_pool.h"
#include "model/reader_test_support.h"
#include "model/t_model.h"
#include "params/print_params.h"
#include "printjob/print_config_fixture.h"
#include "slice_setup.h"
#include "slicer/sliced_models.h"
#include "toolpath/print_job.h"
#include "toolpath/print_set.h"
#include "toolpath/slice_model.h"
#include "toolpath/task_export.h"

namespace {

namespace fs = std::filesystem;

using zq::test::TestPrintSet;

struct Shape {
    const char* name;
    const char* scad;
    double height;
    double outline = 0.0;  // length of the first shell of a middle layer, 0: not checked
    double secondShell = 0.0;
    double interiorArea = 0.0;  // inside the second shell
    double interiorRing = 0.0;  // the ring around the sparse interior lines
};

// Slicing works through process-wide state (the sliced model list and the export state) besides
// the fixture's own configuration, so both are cleared before and after each test.
class SliceToTask : public zq::test::PrintConfigFixture, public ::testing::WithParamInterface<Shape> {
protected:
    // The base SetUp comes first because it provides m_config. A skip here, or a failed ASSERT
    // inside ConfigureSlicing, also keeps the test body from running.
    void SetUp() override {
        PrintConfigFixture::SetUp();
        if (zq::test::RunProgram({"openscad", "--version"}) < 0) GTEST_SKIP() << "openscad is not installed";
        FreeSlicedModels();
        ResetExportState();
        zq::test::ConfigureSlicing(*m_config, material);
    }
    void TearDown() override {
        FreeSlicedModels();
        ResetExportState();
        PrintConfigFixture::TearDown();
    }

    // The stream is a temporary, so the script is flushed and closed at the end of its statement,
    // before openscad reads it. EXPECT is used because an ASSERT cannot leave a function that
    // returns a value.
    fs::path WriteStl(const Shape& shape) {
        const fs::path scad = m_root.path() / (std::string(shape.name) + ".scad");
        const fs::path stl = m_root.path() / (std::string(shape.name) + ".stl");
        std::ofstream(scad) << shape.scad;
        EXPECT_EQ(0, zq::test::RunProgram({"openscad", "-o", stl.string(), scad.string()}));
        return stl;
    }

    // A member, because BindSlicing puts its address into a model that is local to the test body,
    // and it has to outlive that model.
    CPrintMaterial material;
};

// The result is the index into the per-role arrays of the print set (p12 speeds, p14 temperature
// offsets). Bit 0x4 wins when both bits are set, and a path with neither is role 0, the outline.
int Role(const TaskPath& path) {
    if ((path.m_nFlags & 0x4) != 0) return 1;
    if ((path.m_nFlags & 0x8) != 0) return 2;
    return 0;
}

// Measured in the plane only, so a change in z adds nothing. A path of no or one point has length
// 0.
double PathLength(const TaskPath& path) {
    double length = 0.0;
    for (std::size_t i = 1; i < path.m_Points.size(); ++i)
        length += std::hypot(path.m_Points[i].x - path.m_Points[i - 1].x,
                             path.m_Points[i].y - path.m_Points[i - 1].y);
    return length;
}

bool IsRaftKind(int kind) {
    return kind >= 2000 && kind < 2500;
}

TEST_P(SliceToTask, ModelFileBecomesATaskFile) {
    const Shape& shape = GetParam();
    const fs::path stl = WriteStl(shape);
    TModel model;
    ASSERT_TRUE(model.OpenFile(stl.wstring()));
    LoopWidthChoices choices;
    // The slice parameters have to be in the model before Slice runs; the 0.2 below shows that the
    // layer thickness stored by ConfigureSlicing arrived there.
    PrintParams::instance()->GetSliceParam(model.m_sliceParam, choices, 0, 0, 0.0);
    EXPECT_DOUBLE_EQ(0.2, model.m_sliceParam.LayerThick);

    PrinterInfo printer = m_config->PrinterInfoCopy();
    // The expectations below read this constant copy, while the model gets a pointer to a separate
    // one, so nothing written through that pointer can shift them.
    const VH_MAT_PRINTSET set = TestPrintSet();
    VH_MAT_PRINTSET boundSet = set;
    ExportProgress exportProgress;
    zq::test::BindSlicing(model, printer, material, boundSet, exportProgress);

    SliceProgress progress;
    ASSERT_EQ(1, model.Slice(progress, nullptr));
    EXPECT_EQ(kExportDone, exportProgress.result);
    EXPECT_EQ(0, SlicedModels.GetCount());
    ASSERT_NE(nullptr, model.m_pTask);

    const fs::path tsk = m_root.path() / (std::string(shape.name) + ".tsk");
    // The checks that follow use the task read back from disk, so they cover the writer and the
    // reader as well as the slicer.
    ASSERT_EQ(1, model.m_pTask->SaveToFile(tsk.string().c_str(), 0, 104));
    CPathPlan back;
    ASSERT_EQ(1, back.LoadTaskFile(tsk.string().c_str(), 0, nullptr, nullptr));

    // Layer count: every height of the part (without a raft the base layers are dropped).
    EXPECT_NEAR(shape.height / 0.2, back.m_TaskInfo.m_nLayerCount, 2.0);
    // Calling back() on an empty vector is undefined, so this has to stop the test before the top
    // height is taken.
    ASSERT_FALSE(back.m_Layers.empty());

    double extruded = 0.0, covered = 0.0;
    int modelLayers = 0;
    const float top = back.m_Layers.back()->m_fHeight;
    for (auto& layer : back.m_Layers) {
        TaskPathList* paths = layer->GetPaths();
        ASSERT_NE(nullptr, paths);
        if (layer->m_nMaterialIndex == 0) ++modelLayers;
        // With layers 0.2 apart, the window of 0.15 to either side catches one layer or two: for a
        // top of 20 the layer at 10.0 is in, those at 9.8 and 10.2 are out.
        const bool middle = std::fabs(layer->m_fHeight - top / 2) < 0.15 && layer->m_nMaterialIndex == 0;
        double outline = 0.0, fill = 0.0;
        for (const TaskPath& path : *paths) {
            const int role = Role(path);
            // Each role prints 5 degrees hotter than the one before: 210, 215 and 220.
            EXPECT_EQ(set.p6 + set.p14[role], path.m_nTemperature) << path.m_nKind;
            const double length = PathLength(path);
            // The speed checks apply only to layers whose upper 16 flag bits hold more than 1.
            // Outlines under 30 mm are left out here, as their speed is not compared.
            if (role == 0 && length >= 30.0 && (layer->m_nFlags >> 16) > 1) {
                EXPECT_FLOAT_EQ(set.p12[0], path.m_fSpeed);
            }
            if (role == 1 && path.m_nKind != 200 && !IsRaftKind(path.m_nKind) &&
                (layer->m_nFlags >> 16) > 1) {
                // Short further shells and interior rings slow down with their length.
                const bool shortRing = (path.m_nKind == 101 || path.m_nKind == 301) && length < 30.0;
                // A ring of 15 mm runs at half speed, 22.5 instead of 45. The factor stops falling
                // at 0.3, reached at 9 mm, so a 6 mm ring still runs at 13.5.
                const double scale = shortRing ? std::max(0.3, length / 30.0) : 1.0;
                EXPECT_NEAR(set.p12[1] * scale, path.m_fSpeed, 1e-3) << path.m_nKind;
            }
            // The longest role 0 path stands for the outline, while the role 1 paths are summed.
            // Both totals start again with each layer.
            if (middle && role == 0) outline = std::max(outline, length);
            if (middle && role == 1) fill += length;
            if (IsRaftKind(path.m_nKind)) continue;
            // The first point only starts the path, so its e value is not counted. With p13 = 0.4
            // * 0.2, a 10 mm path should extrude 0.8 mm³.
            for (std::size_t i = 1; i < path.m_Points.size(); ++i) extruded += path.m_Points[i].e;
            covered += length * 0.4 * 0.2;
        }
        // The outline stroke is the first shell, entered from the fill next to it.
        if (middle && shape.outline > 0) {
            // For the cube this accepts 76.8 to 88.4 mm; the wider upper side leaves room for the
            // entry stroke.
            EXPECT_GT(outline, 0.98 * shape.outline);
            EXPECT_LT(outline, shape.outline + 10.0);
            // The second shell, the ring of the sparse interior and its lines, every
            // HatchInterval-th line of the pitch.
            const double asked = shape.secondShell + shape.interiorRing +
                                 shape.interiorArea / (0.4 * model.m_sliceParam.HatchInterval);
            // Parallel lines need area / spacing of length: 338.56 mm² at 0.4 mm would take 846.4
            // mm, which the interval then divides.
            EXPECT_NEAR(asked, fill, 0.08 * asked);
        }
    }
    EXPECT_GT(modelLayers, 0);
    EXPECT_NEAR(covered, extruded, 0.03 * covered);
    // Without this, a task with no extruding paths would pass the comparison above as 0 against 0.
    EXPECT_GT(covered, 0.0);

    // The estimate is the program time of a job over the task.
    CPrintJob job;
    job.AddTask(&back);
    // The offsets are reset before CreatePrintJob so that the job is timed with default offsets.
    for (NozzleOffset& offset : job.m_JobInfo.m_NozzleOffsets) offset = NozzleOffset{};
    job.CreatePrintJob(printer);
    job.ClearTasks(0);
    EXPECT_NEAR(job.m_JobInfo.m_fPrintTime, back.m_TaskInfo.m_fPrintTime, 1e-4 * job.m_JobInfo.m_fPrintTime);
    EXPECT_GT(back.m_TaskInfo.m_fPrintTime, 0.0f);
    // The job counts material in units 10,000 times smaller than the task does. The added 1e-9
    // keeps the tolerance above zero when the amount is 0.
    EXPECT_NEAR(job.m_JobInfo.m_MaterialAmounts[0] * 1e-4, back.m_TaskInfo.m_MaterialAmounts[0],
                1e-4 * back.m_TaskInfo.m_MaterialAmounts[0] + 1e-9);
    EXPECT_FALSE(job.m_ProgBuffer.GetList()->empty());
}

// The outline of a middle layer is the first shell: the section inset by half a line width.
INSTANTIATE_TEST_SUITE_P(
    Shapes, SliceToTask,
    ::testing::Values(Shape{"cube", "cube(20);", 20.0, 4 * (20 - 0.4), 4 * (20 - 1.2), 18.4 * 18.4, 4 * 18.4},
                      Shape{"cylinder", "cylinder(r=10, h=20, $fn=64);", 20.0, 2 * M_PI*(10 - 0.2),
                            2 * M_PI*(10 - 0.6), M_PI * 9.2 * 9.2, 2 * M_PI * 9.2},
                      Shape{"overhang", "cube([10, 10, 10]); translate([-5, -5, 10]) cube([20, 20, 4]);",
                            14.0, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The task file of a model sliced on one thread and on several: byte for byte the same.
class SliceThreadsToTask : public SliceToTask {
protected:
    // SetUp runs once per test but this runs several times in it, so the shared slicing state is
    // cleared again here. The thread count is part of the file name, which keeps the runs from
    // overwriting each other.
    std::string TaskBytes(const fs::path& stl, const char* threads, const std::string& name) {
        EXPECT_EQ(0, WriteConfigValue("Global", "SliceThreads", threads, false));
        EXPECT_EQ(std::atoi(threads), SliceThreadCount());
        FreeSlicedModels();
        ResetExportState();
        TModel model;
        EXPECT_TRUE(model.OpenFile(stl.wstring()));
        LoopWidthChoices choices;
        PrintParams::instance()->GetSliceParam(model.m_sliceParam, choices, 0, 0, 0.0);
        PrinterInfo printer = m_config->PrinterInfoCopy();
        VH_MAT_PRINTSET set = TestPrintSet();
        ExportProgress exportProgress;
        zq::test::BindSlicing(model, printer, material, set, exportProgress);
        SliceProgress progress;
        EXPECT_EQ(1, model.Slice(progress, nullptr));
        // An empty result makes the caller's size checks fail, where going on would dereference
        // null.
        if (model.m_pTask == nullptr) return {};
        const fs::path tsk = m_root.path() / (name + "-" + threads + ".tsk");
        EXPECT_EQ(1, model.m_pTask->SaveToFile(tsk.string().c_str(), 0, 104));
        std::ifstream in(tsk, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_P(SliceThreadsToTask, TheTaskFileIsTheSameOnOneThreadAndOnSeveral) {
    const Shape& shape = GetParam();
    const fs::path stl = WriteStl(shape);
    const std::string one = TaskBytes(stl, "1", shape.name);
    // The lower limit rules out two failed runs comparing equal as empty strings.
    ASSERT_GT(one.size(), 1000u);
    for (const char* threads : {"3", "8"}) {
        const std::string many = TaskBytes(stl, threads, shape.name);
        // The sizes must agree before std::mismatch is used, because it walks the second string
        // for the full length of the first.
        ASSERT_EQ(one.size(), many.size()) << threads;
        EXPECT_TRUE(one == many) << "first difference at byte "
                                 << std::mismatch(one.begin(), one.end(), many.begin()).first - one.begin()
                                 << " on " << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SliceThreadsToTask,
    ::testing::Values(
        Shape{"overhang", "cube([10, 10, 10]); translate([-5, -5, 10]) cube([20, 20, 4]);", 14.0},
        Shape{"bored_sphere",
              "difference() { sphere(r=12, $fn=48); cylinder(r=4, h=30, center=true, $fn=32); }", 24.0},
        Shape{"screw",
              "cylinder(r=3, h=2, $fn=6); linear_extrude(height=12, twist=-720) "
              "translate([0.3, 0]) circle(r=1.5, $fn=24);",
              14.0}),
    [](const auto& info) { return std::string(info.param.name); });

// The thread setting: a whole number from 1 to 1024, anything else left to the slicer (one
// thread per core for the estimate).
struct ThreadSetting {
    const char* text;  // null: the key is absent
    int threads;       // 0: the core count
};

class SliceThreadSetting : public zq::test::PrintConfigFixture,
                           public ::testing::WithParamInterface<ThreadSetting> {};

TEST_P(SliceThreadSetting, ReadsTheConfiguredCount) {
    const ThreadSetting& c = GetParam();
    // A null text leaves the key unwritten, which is a different case from writing a value that is
    // refused.
    if (c.text != nullptr) {
        ASSERT_EQ(0, WriteConfigValue("Global", "SliceThreads", c.text, false));
    }
    EXPECT_EQ(c.threads, ConfiguredSliceThreads());
    // ConfiguredSliceThreads reports the setting, with 0 for none usable; SliceThreadCount turns
    // that 0 into the core count.
    EXPECT_EQ(c.threads == 0 ? CoreCount() : c.threads, SliceThreadCount());
}

// Both sides of the upper limit are covered: 1024 is taken, 1025 gives 0. A trailing blank spoils
// a number, and the last value exceeds even 64 bits, so it must be refused rather than wrapped
// into range.
INSTANTIATE_TEST_SUITE_P(Values, SliceThreadSetting,
                         ::testing::Values(ThreadSetting{nullptr, 0}, ThreadSetting{"1", 1},
                                           ThreadSetting{"6", 6}, ThreadSetting{"1024", 1024},
                                           ThreadSetting{"0", 0}, ThreadSetting{"-2", 0},
                                           ThreadSetting{"1025", 0}, ThreadSetting{"4 ", 0},
                                           ThreadSetting{"four", 0}, ThreadSetting{"", 0},
                                           ThreadSetting{"99999999999999999999", 0}));

}  // namespace
