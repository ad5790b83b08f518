// A 1,000,000-facet binary STL (a wavy sheet made here) through the scene's load worker up to
// the first drawn frame, beside the bare mesh load of the same file.

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "geometry/stl_model.h"
#include "model/data_manager.h"
#include "platform/offscreen_gl.h"
#include "scene/model_controller.h"
#include "scene/scene_services.h"
#include "view/gl_sence.h"

namespace {

constexpr int kColumns = 1000;
constexpr int kRows = 500;  // 2 * 1000 * 500 facets

bool WriteSheetStl(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    char header[80] = "wavy sheet for bench_scene_load";
    std::fwrite(header, 1, sizeof header, f);
    const std::uint32_t count = 2u * kColumns * kRows;
    std::fwrite(&count, 4, 1, f);
    auto height = [](int i, int j) {
        return static_cast<float>(5.0 + 3.0 * std::sin(i * 0.05) * std::cos(j * 0.07));
    };
    auto corner = [&](int i, int j, float* out) {
        out[0] = i * 0.15f;
        out[1] = j * 0.3f;
        out[2] = height(i, j);
    };
    for (int i = 0; i < kColumns; ++i) {
        for (int j = 0; j < kRows; ++j) {
            float rec[2][12] = {};
            corner(i, j, rec[0] + 3);
            corner(i + 1, j, rec[0] + 6);
            corner(i + 1, j + 1, rec[0] + 9);
            corner(i, j, rec[1] + 3);
            corner(i + 1, j + 1, rec[1] + 6);
            corner(i, j + 1, rec[1] + 9);
            const std::uint16_t attribute = 0;
            for (auto& r : rec) {
                std::fwrite(r, 4, 12, f);
                std::fwrite(&attribute, 2, 1, f);
            }
        }
    }
    return std::fclose(f) == 0;
}

bool g_sheetWritten = false;

// One file per run: benchmarks running side by side must not rewrite each other's input.
const std::string& SheetPath() {
    static const std::string path = [] {
        const std::string name = "zq_bench_sheet_1m_" + std::to_string(getpid()) + ".stl";
        std::string p = (std::filesystem::temp_directory_path() / name).string();
        if (!WriteSheetStl(p)) std::abort();
        g_sheetWritten = true;
        return p;
    }();
    return path;
}

void BM_BareMeshLoad(benchmark::State& state) {
    const std::string& path = SheetPath();
    for (auto _ : state) {
        auto mesh = std::make_unique<CSTLModel>();
        if (mesh->ReadSTL(path.c_str(), 0) != 1) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(mesh->m_nFacetCount);
        // Freeing the mesh is no part of the load, as on the worker's side.
        state.PauseTiming();
        mesh.reset();
        state.ResumeTiming();
    }
}
// Wall time, and the CPU time of the whole process (the load worker's included), which
// another program's load on the machine changes far less.
BENCHMARK(BM_BareMeshLoad)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_LoadWorkerToFirstFrame(benchmark::State& state) {
    const std::string& path = SheetPath();
    std::string error;
    auto context = platform::OffscreenGLContext::Create(&error);
    if (!context || !context->ResizeFrame(1280, 800, 0)) {
        state.SkipWithError(("no offscreen GL context: " + error).c_str());
        return;
    }
    ModelController* controller = ModelController::instance();
    controller->InitScene();
    GLSence* scene = GLSence::instance();
    const std::wstring wide(path.begin(), path.end());
    for (auto _ : state) {
        controller->Load3DModel(wide);
        controller->JoinLoadWorker();
        context->BindFrame();
        scene->Draw(1280, 800);
        glFinish();
        state.PauseTiming();
        controller->DeleteAllModels();
        scene->ClearDrawList();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadWorkerToFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    // As the program's start-up does: the folders below the scene reach it through these.
    InstallSceneServices();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Before main returns, while the path itself still lives.
    if (g_sheetWritten) std::remove(SheetPath().c_str());
    return 0;
}
