// Loading a 1,000,000-facet binary STL (a fine UV sphere made here) into the indexed mesh
// with full vertex merging, and writing it as a compact mesh file.
//
//   bench_mesh_load                      Google Benchmark runs
//   bench_mesh_load --write=PATH [--facets=N] [--flip-every=K]
//                                        only writes the STL file (to compare with admesh);
//                                        N facets, rounded to whole segments (1,000,000 by
//                                        default): the rings stay, the segments grow, so the
//                                        poles' fans grow with N; every K-th facet reversed
//   bench_mesh_load --load=PATH          loads PATH once and prints counts and the time of
//                                        each stage: load, volume, teardown, and the whole
//                                        process from its start (to run under time -v)
//   bench_mesh_load --open=PATH          the program's open road and its Repair on PATH:
//                                        read at the scene's vertex tolerance, volume, area,
//                                        surfaces, then the orientation repair and the
//                                        surfaces again; prints the work done and the stages
//                                        (--count-turned also counts the facets turned over,
//                                        which costs memory of its own)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "geometry/stl_model.h"
#include "toolpath/model_services.h"

namespace {

constexpr int kRings = 501;
constexpr int kSegments = 1000;  // 2 * 1000 * 500 = 1,000,000 facets
// The vertex tolerance of the scene's models.
constexpr double kSceneVertexTolerance = 1e-6;

// Plain stdio writer: a closed UV sphere of radius 50 around (0, 0, 50).
// Every `flipEvery`-th facet is written with its winding reversed (none for 0).
bool WriteSphereStl(const std::string& path, int segments = kSegments, int flipEvery = 0) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    char header[80] = "UV sphere for bench_mesh_load";
    std::fwrite(header, 1, 80, f);
    const std::uint32_t count = 2u * segments * (kRings - 1);
    std::fwrite(&count, 4, 1, f);
    const double r = 50.0;
    auto at = [&](int i, int j, float out[3]) {
        if (i == 0 || i == kRings) {
            out[0] = 0.0f;
            out[1] = 0.0f;
            out[2] = static_cast<float>(i == 0 ? 0.0 : 2 * r);
            return;
        }
        const double theta = std::numbers::pi * i / kRings - std::numbers::pi / 2;
        const double phi = 2 * std::numbers::pi * (j % segments) / segments;
        out[0] = static_cast<float>(r * std::cos(theta) * std::cos(phi));
        out[1] = static_cast<float>(r * std::cos(theta) * std::sin(phi));
        out[2] = static_cast<float>(r + r * std::sin(theta));
    };
    long written = 0;
    auto emit = [&](const float* a, const float* b, const float* c) {
        if (flipEvery > 0 && ++written % flipEvery == 0) std::swap(b, c);
        float rec[12] = {0, 0, 0, a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]};
        std::fwrite(rec, 4, 12, f);
        const std::uint16_t attr = 0;
        std::fwrite(&attr, 2, 1, f);
    };
    for (int i = 0; i < kRings; ++i) {
        for (int j = 0; j < segments; ++j) {
            float a[3], b[3], d[3], e[3];
            at(i, j, a);
            at(i, j + 1, b);
            at(i + 1, j, d);
            at(i + 1, j + 1, e);
            if (i != 0) emit(a, b, e);
            if (i != kRings - 1) emit(a, e, d);
        }
    }
    return std::fclose(f) == 0;
}

const std::string& SpherePath() {
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / "zq_bench_sphere_1m.stl").string();
        if (!WriteSphereStl(p)) std::abort();
        return p;
    }();
    return path;
}

void BM_LoadBinaryStl(benchmark::State& state) {
    const std::string& path = SpherePath();
    for (auto _ : state) {
        CSTLModel m;
        if (m.ReadSTL(path.c_str(), 0) != 1) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(m.GetFacetCount());
        state.counters["facets"] = m.GetFacetCount();
        state.counters["vertices"] = m.m_VertexTree.m_nCount;
    }
}
BENCHMARK(BM_LoadBinaryStl)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WriteCompactMesh(benchmark::State& state) {
    CSTLModel m;
    m.ReadSTL(SpherePath().c_str(), 0);
    const std::string out = (std::filesystem::temp_directory_path() / "zq_bench_sphere_1m.zq3").string();
    for (auto _ : state) {
        if (m.WriteCSM(1, out.c_str(), 1, nullptr, 0) != 1) state.SkipWithError("write failed");
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(out));
    std::filesystem::remove(out);
}
BENCHMARK(BM_WriteCompactMesh)->Unit(benchmark::kMillisecond)->Iterations(3);

// The process's start time on the steady clock (from /proc/self/stat, in clock ticks
// since boot), so the figure includes start-up and the reading of the program itself.
std::chrono::steady_clock::time_point ProcessStart() {
    const auto now = std::chrono::steady_clock::now();
    FILE* f = std::fopen("/proc/self/stat", "r");
    if (f == nullptr) return now;
    char buffer[1024] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = '\0';
    const char* p = std::strrchr(buffer, ')');
    unsigned long long startTicks = 0;
    // Field 22 (starttime); p points at the end of field 2.
    for (int field = 2; p != nullptr && field < 22; ++field) p = std::strchr(p + 1, ' ');
    if (p == nullptr || std::sscanf(p + 1, "%llu", &startTicks) != 1) return now;
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const double sinceBoot = static_cast<double>(boot.tv_sec) + boot.tv_nsec * 1e-9;
    const double age =
        sinceBoot - static_cast<double>(startTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double>(age));
}

// The process's peak resident memory so far (VmHWM) in MB, or -1.
double PeakMegabytes() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    }
    std::fclose(f);
    return kib < 0 ? -1 : kib * 1024.0 / 1e6;
}

// The scene's open road (TModel::OpenFile) and Repair (the scene's repair operation) on one
// file, each stage timed, with what each stage found and changed.
int OpenAndRepair(const char* path, bool countTurned) {
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double>(b - a).count();
    };
    const auto start = Clock::now();
    auto* m = new CSTLModel;
    m->m_VertexTree.m_dTolerance = kSceneVertexTolerance;
    const int ok = m->ReadSTL(path, 0);
    // As the scene's open road does once the file is read.
    m->m_VertexTree.ReleaseLookups();
    const auto read = Clock::now();
    const double peakRead = PeakMegabytes();
    double area = 0.0;
    const double volume = m->CalcVolumeAndArea(area);
    const auto measured = Clock::now();
    m->PrepareSurfaces();
    const auto prepared = Clock::now();
    const double peakPrepared = PeakMegabytes();
    const int surfacesOpened = m->GetSurfaceCount();
    // A facet turned over has its normal reversed; the normal is the facet's own.
    std::vector<std::pair<const CFacet*, vec3f>> before;
    if (countTurned) {
        for (int s = 0; s < m->GetSurfaceCount(); ++s) {
            for (int i = 0; i < m->m_Surfaces[s]->GetSize(); ++i) {
                const CFacet* f = (*m->m_Surfaces[s])[i];
                before.emplace_back(f, f->m_Normal);
            }
        }
    }
    const auto counted = Clock::now();
    int progress = 0;
    RepairModel(*m, &progress);
    const auto repaired = Clock::now();
    const double peakRepaired = PeakMegabytes();
    long turned = 0;
    for (const auto& [f, n] : before) turned += dot(f->m_Normal, n) < 0 ? 1 : 0;
    const auto counting = Clock::now();
    const int facetCount = m->GetFacetCount();
    const int vertices = m->m_VertexTree.m_nCount;
    const int surfaces = m->GetSurfaceCount();
    const double repairedVolume = m->CalcVolume();
    const auto remeasured = Clock::now();
    delete m;
    const auto done = Clock::now();
    std::printf("read %d facets %d vertices %d volume %.3f area %.3f surfaces %d\n", ok, facetCount, vertices,
                volume, area, surfacesOpened);
    if (countTurned)
        std::printf("repair: facets turned over %ld, surfaces %d, volume %.3f\n", turned, surfaces,
                    repairedVolume);
    else
        std::printf("repair: surfaces %d, volume %.3f\n", surfaces, repairedVolume);
    std::printf(
        "read %.3f s, volume and area %.3f s, surfaces %.3f s, repair %.3f s, volume after it %.3f s, "
        "teardown %.3f s, whole process %.3f s\n",
        seconds(start, read), seconds(read, measured), seconds(measured, prepared),
        seconds(counted, repaired), seconds(counting, remeasured), seconds(remeasured, done),
        seconds(ProcessStart(), done));
    std::printf("peak memory after the read %.1f MB, the surfaces %.1f MB, the repair %.1f MB\n", peakRead,
                peakPrepared, peakRepaired);
    return ok == 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    int segments = kSegments;
    int flipEvery = 0;
    bool countTurned = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--facets=", 9) == 0)
            segments = std::max(1, static_cast<int>(std::atol(argv[i] + 9) / (2L * (kRings - 1))));
        if (std::strncmp(argv[i], "--flip-every=", 13) == 0) flipEvery = std::atoi(argv[i] + 13);
        if (std::strcmp(argv[i], "--count-turned") == 0) countTurned = true;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write=", 8) == 0)
            return WriteSphereStl(argv[i] + 8, segments, flipEvery) ? 0 : 1;
        if (std::strncmp(argv[i], "--open=", 7) == 0) return OpenAndRepair(argv[i] + 7, countTurned);
        if (std::strncmp(argv[i], "--load=", 7) == 0) {
            using Clock = std::chrono::steady_clock;
            auto seconds = [](Clock::time_point a, Clock::time_point b) {
                return std::chrono::duration<double>(b - a).count();
            };
            const auto start = Clock::now();
            auto* m = new CSTLModel;
            const int ok = m->ReadSTL(argv[i] + 7, 0);
            const auto loaded = Clock::now();
            const int facets = m->GetFacetCount();
            const int vertices = m->m_VertexTree.m_nCount;
            const double volume = m->CalcVolume();
            const auto measured = Clock::now();
            delete m;
            const auto done = Clock::now();
            std::printf("read %d facets %d vertices %d volume %.3f\n", ok, facets, vertices, volume);
            std::printf("load %.3f s, volume %.3f s, teardown %.3f s, whole process %.3f s\n",
                        seconds(start, loaded), seconds(loaded, measured), seconds(measured, done),
                        seconds(ProcessStart(), done));
            return ok == 1 ? 0 : 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(SpherePath());
    return 0;
}
