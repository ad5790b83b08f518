// A 1000 x 800 picture turned into a relief for each shape, the whole pipeline per
// iteration. Reports triangles per second and each shape's own peak resident memory: the
// process's high-water mark is reset before the shape (Linux /proc/self/clear_refs), so the
// figure is the peak during that shape, and the growth over the memory held before it.

#include <benchmark/benchmark.h>
#include <opencv2/core/core_c.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "glyptor/image_process.h"

namespace {

class CountingDelegate : public IVSufaceDelegate {
public:
    void ClearSurfaces(std::vector<Surface>& surfaces) override { std::vector<Surface>().swap(surfaces); }
    void AddSurface(std::vector<Surface>& surfaces, const Surface& surface) override {
        surfaces.push_back(surface);
    }
};

IplImage* MakePhoto() {
    IplImage* image = cvCreateImage(cvSize(1000, 800), IPL_DEPTH_8U, 3);
    for (int r = 0; r < image->height; ++r) {
        auto* line = reinterpret_cast<unsigned char*>(image->imageData + r * image->widthStep);
        for (int c = 0; c < image->width; ++c) {
            const double d = std::hypot(r - 400.0, c - 500.0);
            line[3 * c + 0] = static_cast<unsigned char>((c * 255) / 1000);
            line[3 * c + 1] = static_cast<unsigned char>(128 + 127 * std::sin(d / 20));
            line[3 * c + 2] = static_cast<unsigned char>((r * 255) / 800);
        }
    }
    return image;
}

struct ShapeSetup {
    SHAPE shape;
    double w, h, z;
    float margin;
};

const ShapeSetup kShapes[] = {
    {SHAPE_CYLINDER, 30, 100, 1, 0},      {SHAPE_OTHER, 30, 80, 1, 0},          {SHAPE_CONE, 100, 100, 60, 0},
    {SHAPE_SQUARE, 100, 100, 100, 0},     {SHAPE_SQUARE_LIGHT, 100, 80, 50, 0}, {SHAPE_BOARD, 100, 80, 1, 0},
    {SHAPE_SQUARE_SOLID, 110, 70, 2, 10}, {SHAPE_TEXT, 100, 80, 1, 0},
};

// A "VmHWM:" or "VmRSS:" figure of /proc/self/status in KiB; -1 when missing.
long StatusKiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    }
    return -1;
}

// Sets the high-water mark back to the present resident size.
void ResetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_Relief(benchmark::State& state) {
    const ShapeSetup& setup = kShapes[state.range(0)];
    ResetPeakRss();
    const long before = StatusKiB("VmRSS:");
    IplImage* photo = MakePhoto();
    CImageProcess engine;
    engine.OpenImage(photo);
    cvReleaseImage(&photo);
    engine.SetShape(setup.shape);
    engine.setModelSize(setup.w, setup.h, setup.z);
    engine.setMargin(setup.margin, setup.margin, setup.margin, setup.margin);
    CountingDelegate delegate;
    std::vector<Surface> surfaces;
    double triangles = 0;
    for (auto _ : state) {
        const int code = engine.image2thereD(surfaces, &delegate, nullptr);
        if (code != 0) {
            state.SkipWithError("pipeline failed");
            break;
        }
        triangles += static_cast<double>(surfaces.size());
        benchmark::DoNotOptimize(surfaces.data());
    }
    state.SetLabel("shape " + std::to_string(setup.shape));
    state.counters["triangles"] = static_cast<double>(surfaces.size());
    state.counters["triangles_per_s"] = benchmark::Counter(triangles, benchmark::Counter::kIsRate);
    const long peak = StatusKiB("VmHWM:");
    state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["growth_MiB"] = static_cast<double>(peak - before) / 1024.0;
}

BENCHMARK(BM_Relief)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
