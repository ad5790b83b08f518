// STL file to task file: read the mesh, slice it, export the task with its estimate and
// write the task file, as the print of one model does. bench/slice_to_task_side_by_side.sh
// runs it next to CuraEngine on the same files.
//   bench_slice_to_task --write-sphere=PATH     the 1,000,000-facet sphere as binary STL
//   bench_slice_to_task --write-part=PATH       a 100,000-facet gear with a bore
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
#include <string>

#include "bench_meshes.h"
#include "common/config_store.h"
#include "geometry/stl_model.h"
#include "slicer/sliced_models.h"
#include "toolpath/path_plan.h"
#include "toolpath/print_material.h"
#include "toolpath/print_set.h"
#include "toolpath/printer_info.h"
#include "toolpath/slice_model.h"
#include "toolpath/task_export.h"

namespace {

// Two shells of 0.4 mm, 0.2 mm layers, every sixth fill line of a 0.4 mm pitch inside
// (2.4 mm apart), three skin layers, no raft: the settings CuraEngine gets in the script.
SliceParam BenchParams(double layer) {
    SliceParam p;
    p.LayerThick = layer;
    p.LoopWidth = p.HatchWidth = p.SupportWidth = 0.4;
    p.OffsetTime = 2;
    p.HatchInterval = 6;
    p.SupportInterval = 8;
    p.SurfAngle = 45;
    p.SurfLayer = 3;
    p.SupportAngle = 30;
    p.SupportArea = 3;
    p.SupportLayer = 3;
    p.PartSupportHatchScale = 0.8;
    p.RaftLayerThick = 0.3;
    p.RaftPathWidth = 0.6;
    p.bNoRaft = 1;
    p.bRaftOutlineOnly = 1;
    return p;
}

struct BenchPrint {
    PrinterInfo printer;
    CPrintMaterial material;
    VH_MAT_PRINTSET set;
    DirectPrintParam settings;

    BenchPrint() {
        for (double& s : printer.m_dStepsPerUnit) s = 80.0;
        printer.m_nVar75 = 20000000;
        printer.m_dPlateXMin = printer.m_dPlateYMin = -150;
        printer.m_dPlateXMax = printer.m_dPlateYMax = 150;
        std::strcpy(material.b2, "PLA");
        material.b4 = 210;
        material.b5 = 60;
        material.b8 = 1.0f;
        InitPrintSet(set);
        set.p2 = 0.4f;
        set.p3 = 0.2f;
        set.p5 = 1.0f;
        set.p6 = 210;
        for (int i = 0; i < 3; ++i) {
            set.p11[i] = 0.4f;
            set.p12[i] = 50.0f;
            set.p13[i] = 0.08f;
            set.p15[i] = 1500.0f;
        }
    }
};

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The whole road for one mesh; 1 when the task file was written.
int SliceToTask(CSTLModel& mesh, const char* out, double layer, bool report, Clock::time_point start) {
    BenchPrint print;
    SliceParam param = BenchParams(layer);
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
        std::printf("slice %d, export %d: %d layers, estimate %.0f s, %.1f g\n", sliced, exported,
                    task.m_TaskInfo.m_nLayerCount, task.m_TaskInfo.m_fPrintTime,
                    task.m_TaskInfo.m_MaterialAmounts.empty() ? 0.0 : task.m_TaskInfo.m_MaterialAmounts[0]);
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
        if (std::strncmp(argv[i], "--slice=", 8) == 0) slice = argv[i] + 8;
        if (std::strncmp(argv[i], "--out=", 6) == 0) out = argv[i] + 6;
        if (std::strncmp(argv[i], "--layer=", 8) == 0) layer = std::atof(argv[i] + 8);
        if (std::strncmp(argv[i], "--threads=", 10) == 0) {
            // The slicer reads its thread count from the settings, as in the program.
            ResetConfigTree();
            if (WriteConfigValue("Global", "SliceThreads", argv[i] + 10, false) != 0) return 1;
        }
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
