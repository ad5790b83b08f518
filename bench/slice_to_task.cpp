// STL file to task file: read the mesh, slice it, export the task with its estimate and
// write the task file, as the print of one model does. bench/slice_to_task_side_by_side.sh
// runs it next to CuraEngine on the same files.
//   bench_slice_to_task --write-sphere=PATH     the 1,000,000-facet sphere as binary STL
//   bench_slice_to_task --write-part=PATH       a 100,000-facet gear with a bore
//   bench_slice_to_task [--layer=0.2] --cura-settings
//                                               CuraEngine's -s settings for the same print
//   bench_slice_to_task --slice=STL --out=TSK [--layer=0.2] [--threads=N]
//                                               one run, with the time of every step, on N
//                                               threads (default: one per core)
// Without arguments: Google Benchmark runs of the whole road on a smaller sphere.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>

#include "bench_meshes.h"
#include "common/config_store.h"
#include "geometry/stl_model.h"
#include "shell/tools/vendor_materials.h"
#include "slicer/sliced_models.h"
#include "toolpath/path_plan.h"
#include "toolpath/print_material.h"
#include "toolpath/print_set.h"
#include "toolpath/printer_info.h"
#include "toolpath/slice_model.h"
#include "toolpath/task_export.h"

namespace {

// The print set the program slices with out of the box: the shipped material file's PLA for
// the default printer (10112), the 0.4 mm nozzle, normal quality, at the layer thickness.
// The slicing values come from it as PrintParams::GetSliceParam takes them; infill every
// sixth line, three skin layers, no support and no raft: the settings CuraEngine gets in the
// script.
struct BenchPrint {
    PrinterInfo printer;
    CPrintMaterial material;
    VH_MAT_PRINTSET set;
    DirectPrintParam settings;

    explicit BenchPrint(double layer) {
        for (double& s : printer.m_dStepsPerUnit) s = 80.0;
        printer.m_nVar75 = 20000000;
        printer.m_dPlateXMin = printer.m_dPlateYMin = -150;
        printer.m_dPlateXMax = printer.m_dPlateYMax = 150;
        InitPrintSet(set);
        // Only the one material: the whole table costs a small part's run a few per cent.
        if (BuildVendorMaterial("PLA", material)) {
            if (const VH_MAT_PRINTSET* found =
                    material.FindPrintSet(10112, 0, 0.4f, static_cast<float>(layer)))
                set = *found;
        }
    }

    SliceParam Params(double layer) const {
        SliceParam p;
        p.LayerThick = layer;
        p.LoopWidth = set.p11[0];
        p.HatchWidth = set.p11[1];
        p.SupportWidth = set.p11[2];
        p.Overlap = set.p16;
        p.OffsetTime = set.p26;
        p.PartSupportHatchScale = set.p20;
        p.RaftLayerThick = set.p23;
        p.RaftPathWidth = set.p24;
        p.ToleranceCompensation = set.p27;
        p.HatchInterval = 6;
        p.SupportInterval = 8;
        // The layer presets (three skin and support layers) plus the thickness's layer
        // increment, as GetSliceParam adds it.
        const int k = layer < 0.06 ? 8 : layer < 0.11 ? 4 : layer < 0.16 ? 2 : layer < 0.21 ? 1 : 0;
        p.SurfAngle = 45;
        p.SurfLayer = 3 + k;
        p.SupportAngle = 30;
        p.SupportLayer = 3 + k;
        // "No support" on the page.
        p.SupportArea = 1005;
        p.BaseHeight = (k + 6.67) * layer;
        p.bNoRaft = 1;
        p.bRaftOutlineOnly = 1;
        return p;
    }
};

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The whole road for one mesh; 1 when the task file was written.
int SliceToTask(CSTLModel& mesh, const char* out, double layer, bool report, Clock::time_point start) {
    BenchPrint print(layer);
    SliceParam param = print.Params(layer);
    SliceProgress progress;
    FreeSlicedModels();
    const auto read = Clock::now();
    const int sliced = SliceModel(mesh, nullptr, param, progress, nullptr);
    const auto cut = Clock::now();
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
        std::printf("read %.3f s, slice %.3f s, export and write %.3f s, all %.3f s\n", Seconds(start, read),
                    Seconds(read, cut), Seconds(cut, done), Seconds(start, done));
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
        if (std::strcmp(argv[i], "--cura-settings") == 0) cura = true;
        if (std::strncmp(argv[i], "--slice=", 8) == 0) slice = argv[i] + 8;
        if (std::strncmp(argv[i], "--out=", 6) == 0) out = argv[i] + 6;
        if (std::strncmp(argv[i], "--layer=", 8) == 0) layer = std::atof(argv[i] + 8);
        if (std::strncmp(argv[i], "--threads=", 10) == 0) {
            // The slicer reads its thread count from the settings, as in the program.
            ResetConfigTree();
            if (WriteConfigValue("Global", "SliceThreads", argv[i] + 10, false) != 0) return 1;
        }
    }
    if (cura) {
        // CuraEngine's settings for the same print: layers, walls, skins, infill spacing; no
        // support, no adhesion, every skin count (the first bottom layers too) as ours.
        const BenchPrint print(layer);
        const SliceParam p = print.Params(layer);
        std::printf(
            "-s layer_height=%g -s layer_height_0=%g -s wall_line_count=%d -s wall_line_width=%g "
            "-s line_width=%g -s infill_line_width=%g -s top_layers=%d -s bottom_layers=%d "
            "-s initial_bottom_layers=%d -s infill_pattern=lines -s infill_line_distance=%g "
            "-s support_enable=false -s adhesion_type=none\n",
            layer, layer, std::abs(p.OffsetTime), p.LoopWidth, p.HatchWidth, p.HatchWidth, p.SurfLayer,
            p.SurfLayer, p.SurfLayer, p.HatchInterval * p.HatchWidth);
        return 0;
    }
    if (slice != nullptr) {
        const auto start = Clock::now();
        auto mesh = std::make_unique<CSTLModel>();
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
