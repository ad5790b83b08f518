// STL file to task file: read the mesh, slice it, export the task with its estimate and
// write the task file, as the print page's Slice does. bench/slice_to_task_side_by_side.sh
// runs it next to CuraEngine on the same files.
//   bench_slice_to_task --write-sphere=PATH     the 1,000,000-facet sphere as binary STL
//   bench_slice_to_task --write-part=PATH       a 100,000-facet gear with a bore
//   bench_slice_to_task --write-copies=N,IN,OUT N copies of the STL IN in a row, as one STL
//   bench_slice_to_task [ROAD] [--layer=0.2] --cura-settings
//                                               CuraEngine's -s settings for the same print
//   bench_slice_to_task [ROAD] --slice=STL --out=TSK [--layer=0.2] [--threads=N]
//                                               one run, with the time of every step and the
//                                               work done, on N threads (default or 0: as
//                                               many as the work is worth, at most one per
//                                               core the process may run on; with N = 1
//                                               the file is read on that thread too)
// ROAD: the page's road of a fresh install by default ("Model is not solid" ticked, support
// and raft on, the default quality and fill); --solid unticks "Model is not solid";
// --no-support-no-raft ticks "No support" and "No raft", as the comparison with CuraEngine
// needs. Without --slice or --cura-settings: Google Benchmark runs of the whole road on a
// smaller sphere (the road flags apply to them too).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>

#include "bench_meshes.h"
#include "common/config_store.h"
#include "geometry/stl_model.h"
#include "params/slice_param_records.h"
#include "shell/tools/vendor_materials.h"
#include "slicer/sliced_models.h"
#include "toolpath/path_plan.h"
#include "toolpath/print_material.h"
#include "toolpath/print_set.h"
#include "toolpath/printer_info.h"
#include "toolpath/slice_model.h"
#include "toolpath/task_export.h"

namespace {

// Which of the page's layer settings differ from a fresh install's.
struct Road {
    bool solid = false;
    bool noSupportNoRaft = false;
};
Road g_road;

// The print the page slices on a fresh install: the default printer (10112) with the 0.4 mm
// nozzle, the shipped material file's PLA and its print set for the print record's quality
// and layer thickness, the layer record's presets; the slicing values are assembled from
// them by the code the page's slice request runs (params/slice_param_records.h).
struct BenchPrint {
    PrinterInfo printer;
    CPrintMaterial material;
    VH_MAT_PRINTSET set;
    PrintParamRecord print;
    LayerParamRecord layerRecord = LayerParamPresets();
    DirectPrintParam settings;

    BenchPrint(double layer, Road road) {
        for (double& s : printer.m_dStepsPerUnit) s = 80.0;
        printer.m_nVar75 = 20000000;
        printer.m_nSystemType = 10112;
        printer.m_dNozzleDiameter = 0.4;
        printer.m_dPlateXMin = printer.m_dPlateYMin = -150;
        printer.m_dPlateXMax = printer.m_dPlateYMax = 150;
        // The record holds the thickness as the page's text (at most 7 characters).
        char text[32];
        std::snprintf(text, sizeof text, "%g", layer);
        std::memset(print.dLayerThick, 0, sizeof print.dLayerThick);
        std::memcpy(print.dLayerThick, text, std::min(std::strlen(text), sizeof print.dLayerThick - 1));
        if (road.solid) layerRecord.bUnSolidModel = 0;
        if (road.noSupportNoRaft) layerRecord.bNoSupport = layerRecord.bNoRaft = 1;
        settings.m_nFlags = PrintOptionBits(layerRecord, print);
        InitPrintSet(set);
        // Only the one material: the whole table costs a small part's run a few per cent.
        if (BuildVendorMaterial("PLA", material)) {
            if (const VH_MAT_PRINTSET* found = material.FindPrintSet(
                    printer.m_nSystemType, print.nPrintQuality, static_cast<float>(printer.m_dNozzleDiameter),
                    static_cast<float>(LayerTextValue(print.dLayerThick))))
                set = *found;
        }
    }

    SliceParam Params() const {
        SliceParam p;
        p.LayerThick = LayerTextValue(print.dLayerThick);
        if (const FillStyle* fill = FindFillStyle(print.nFillStyle)) {
            p.HatchMode = fill->hatchMode;
            p.HatchInterval = fill->hatchInterval;
        }
        ApplyLayerAndPrintSet(p, layerRecord, set);
        return p;
    }
};

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The process's peak resident memory so far in MiB (Linux), or -1.
double PeakMiB() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return -1.0;
    char line[256];
    double kb = -1.0;
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atof(line + 6);
    std::fclose(f);
    return kb < 0 ? -1.0 : kb / 1024.0;
}

// The work of a task: its model layers and the length of its paths by kind.
struct TaskWork {
    int layers = 0;
    double walls = 0, skin = 0, infill = 0, support = 0, raft = 0;
};

TaskWork CountWork(CPathPlan& task) {
    TaskWork w;
    for (const auto& scan : task.m_Layers) {
        // A base layer (flag 0x10) carries its area and length in its index fields.
        const bool raft = (scan->m_nFlags & 0x10) != 0;
        if (!raft && scan->m_nMaterialIndex == 0) ++w.layers;
        const TaskPathList* paths = scan->GetPaths();
        if (paths == nullptr) continue;
        for (const TaskPath& path : *paths) {
            double length = 0.0;
            for (std::size_t i = 1; i < path.m_Points.size(); ++i)
                length += std::hypot(path.m_Points[i].x - path.m_Points[i - 1].x,
                                     path.m_Points[i].y - path.m_Points[i - 1].y);
            // The slicer's hatch kinds: 100, 102 skin and 200 lines on support, 300-302
            // interior, 1000 and above support, 2000-2499 base layers; the first shell's
            // loops and the further shells (101) are the walls.
            const int k = path.m_nKind;
            auto bucket = [&]() -> double& {
                if (raft || (k >= 2000 && k < 2500)) return w.raft;
                if (k >= 1000 || (path.m_nFlags & 0x8) != 0) return w.support;
                if (k >= 300 && k <= 302) return w.infill;
                if (k == 100 || k == 102 || k == 200) return w.skin;
                return w.walls;
            };
            bucket() += length;
        }
    }
    return w;
}

// The whole road for one mesh; 1 when the task file was written.
int SliceToTask(CSTLModel& mesh, const char* out, double layer, bool report, Clock::time_point start) {
    BenchPrint print(layer, g_road);
    SliceParam param = print.Params();
    SliceProgress progress;
    FreeSlicedModels();
    const auto read = Clock::now();
    const double readPeak = report ? PeakMiB() : 0.0;
    const int sliced = SliceModel(mesh, nullptr, param, progress, nullptr);
    const auto cut = Clock::now();
    const double slicePeak = report ? PeakMiB() : 0.0;
    std::uint8_t name[64] = {'b', 0};
    std::uint8_t user[64] = {'b', 0};
    CPathPlan task;
    ExportProgress exportProgress;
    const int exported = PrintModelToTask_V2(print.printer, 1, print.material, print.set, print.settings,
                                             &exportProgress, out, name, user, &task);
    const auto done = Clock::now();
    if (report) {
        // The layers' extrusion in the extruder's sends, and what that is in grams: one mm
        // of 1.75 mm filament is 28.9 * pi / 4 sends.
        double sends = 0.0;
        for (const auto& scan : task.m_Layers) sends += scan->m_fExtrusion;
        const double filamentMm = sends / (28.9 * std::numbers::pi / 4.0);
        const double grams = filamentMm * std::numbers::pi * 0.875 * 0.875 * print.material.b8 / 1000.0;
        const double amount =
            task.m_TaskInfo.m_MaterialAmounts.empty() ? 0.0 : task.m_TaskInfo.m_MaterialAmounts[0];
        std::printf(
            "slice %d, export %d: %d layers, estimate %.0f s, material %.1f g (task amount), "
            "extrusion %.0f sends = %.0f mm of filament = %.1f g\n",
            sliced, exported, task.m_TaskInfo.m_nLayerCount, task.m_TaskInfo.m_fPrintTime, amount, sends,
            filamentMm, grams);
        const TaskWork w = CountWork(task);
        std::printf(
            "work: %d layers, walls %.0f mm, skin %.0f mm, infill %.0f mm, support %.0f mm, raft %.0f mm\n",
            w.layers, w.walls, w.skin, w.infill, w.support, w.raft);
        std::printf("read %.3f s, slice %.3f s, export and write %.3f s, all %.3f s\n", Seconds(start, read),
                    Seconds(read, cut), Seconds(cut, done), Seconds(start, done));
        std::printf("peak memory: after the read %.1f MiB, the slice %.1f MiB, the export %.1f MiB\n", readPeak,
                    slicePeak, PeakMiB());
    }
    return sliced == kSliceModelDone && exported == kExportDone ? 1 : 0;
}

void BM_SphereToTask(benchmark::State& state) {
    auto mesh = BumpySphere(static_cast<int>(state.range(0)), 2 * static_cast<int>(state.range(0)));
    mesh->PrepareSurfaces();
    const std::string out = "/tmp/zq-bench-slice-to-task.tsk";
    for (auto _ : state) benchmark::DoNotOptimize(SliceToTask(*mesh, out.c_str(), 0.2, false, Clock::now()));
    std::remove(out.c_str());
    state.counters["facets"] = mesh->GetFacetCount();
}
BENCHMARK(BM_SphereToTask)->Arg(50)->Arg(160)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const char* slice = nullptr;
    const char* out = nullptr;
    double layer = 0.2;
    bool cura = false;
    bool readOnCallingThread = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write-sphere=", 15) == 0) {
            // 2 * 1000 * 500 facets.
            auto mesh = BumpySphere(501, 1000);
            return mesh->WriteBinarySTL(argv[i] + 15) == 1 ? 0 : 1;
        }
        if (std::strncmp(argv[i], "--write-part=", 13) == 0) {
            auto mesh = GearWithBore(12500);
            return mesh->WriteBinarySTL(argv[i] + 13) == 1 ? 0 : 1;
        }
        if (std::strncmp(argv[i], "--write-copies=", 15) == 0) {
            // N,IN,OUT
            const std::string copies = argv[i] + 15;
            const std::size_t a = copies.find(',');
            const std::size_t b = a == std::string::npos ? a : copies.find(',', a + 1);
            if (b == std::string::npos) return 1;
            const int count = std::atoi(copies.substr(0, a).c_str());
            CSTLModel mesh;
            if (count < 1 || mesh.ReadSTL(copies.substr(a + 1, b - a - 1).c_str(), 0) != 1) return 1;
            return CopiesInARow(mesh, count)->WriteBinarySTL(copies.substr(b + 1).c_str()) == 1 ? 0 : 1;
        }
        if (std::strcmp(argv[i], "--cura-settings") == 0) cura = true;
        if (std::strcmp(argv[i], "--solid") == 0) g_road.solid = true;
        if (std::strcmp(argv[i], "--no-support-no-raft") == 0) g_road.noSupportNoRaft = true;
        if (std::strncmp(argv[i], "--slice=", 8) == 0) slice = argv[i] + 8;
        if (std::strncmp(argv[i], "--out=", 6) == 0) out = argv[i] + 6;
        if (std::strncmp(argv[i], "--layer=", 8) == 0) layer = std::atof(argv[i] + 8);
        if (std::strncmp(argv[i], "--threads=", 10) == 0) {
            // The slicer reads its thread count from the settings, as in the program.
            ResetConfigTree();
            if (WriteConfigValue("Global", "SliceThreads", argv[i] + 10, false) != 0) return 1;
            // One thread is the measure of processor time: the reader keeps to it too.
            readOnCallingThread = std::atoi(argv[i] + 10) == 1;
        }
    }
    if (cura) {
        // CuraEngine's settings for the same print. Standalone CuraEngine takes every setting
        // it is not given from its `default_value`, never from the `value` formulas that Cura
        // itself evaluates, so the widths derived from the line width, the skin-edge support
        // and the infill layer thickness are given too. Support and adhesion follow the road
        // (CuraEngine has no counterpart of ours: compare with --no-support-no-raft).
        const BenchPrint print(layer, g_road);
        const SliceParam p = print.Params();
        std::printf(
            "-s layer_height=%g -s layer_height_0=%g -s infill_sparse_thickness=%g "
            "-s wall_line_count=%d -s wall_line_width=%g -s wall_line_width_0=%g -s wall_line_width_x=%g "
            "-s line_width=%g -s skin_line_width=%g -s infill_line_width=%g "
            "-s top_layers=%d -s bottom_layers=%d -s initial_bottom_layers=%d -s skin_edge_support_layers=0 "
            "-s infill_pattern=lines -s infill_line_distance=%g "
            "-s support_enable=%s -s adhesion_type=%s\n",
            p.LayerThick, p.LayerThick, p.LayerThick, std::abs(p.OffsetTime), p.LoopWidth, p.LoopWidth,
            p.LoopWidth, p.HatchWidth, p.HatchWidth, p.HatchWidth, p.SurfLayer, p.SurfLayer, p.SurfLayer,
            p.HatchInterval * p.HatchWidth, p.SupportArea >= 1000 ? "false" : "true",
            p.bNoRaft != 0 ? "none" : "raft");
        return 0;
    }
    if (slice != nullptr) {
        const auto start = Clock::now();
        auto mesh = std::make_unique<CSTLModel>();
        mesh->m_bReadOnCallingThread = readOnCallingThread;
        if (mesh->ReadSTL(slice, 0) != 1) return 1;
        mesh->PrepareSurfaces();
        std::printf("%d facets\n", mesh->GetFacetCount());
        return SliceToTask(*mesh, out, layer, true, start) == 1 ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
