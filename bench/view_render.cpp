// Render data of a large model and one offscreen frame of it: a height-field mesh of N facets
// becomes a render part (vertex, normal, index, mirrored and edge lists, pick tree), and the
// part is drawn lit through vertex buffers into a 1280 x 800 frame of a surfaceless EGL
// context (Mesa llvmpipe), finished with glFinish.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/offscreen_gl.h"
#include "view/camera/scene_camera.h"
#include "view/gl_headers.h"
#include "view/view_data_renderer.h"

namespace {

// A wavy square of n x n cells, two facets a cell, 100 mm across.
void FillHeightField(DataModel& part, int n) {
    // n cells need n + 1 vertices a side: n = 2 gives 9 vertices and 8 facets. The lists are sized
    // first because the loops below write into them by index.
    const int side = n + 1;
    part.Resize(side * side, 2 * n * n);
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            const float x = 100.0f * i / n, y = 100.0f * j / n;
            const float z = 5.0f + 3.0f * std::sin(x * 0.2f) * std::cos(y * 0.2f);
            float* v = &part.m_vertices[3 * static_cast<size_t>(j * side + i)];
            v[0] = x + 50.0f;
            v[1] = y - 180.0f;
            v[2] = z;
            float* nrm = &part.m_normals[3 * static_cast<size_t>(j * side + i)];
            // Slopes of the height formula in x and y (3.0 * 0.2 = 0.6). The normal is (-dx, -dy,
            // 1) scaled to unit length; len is at least 1, so the division is always defined.
            const float dx = 0.6f * std::cos(x * 0.2f) * std::cos(y * 0.2f);
            const float dy = -0.6f * std::sin(x * 0.2f) * std::sin(y * 0.2f);
            const float len = std::sqrt(dx * dx + dy * dy + 1.0f);
            nrm[0] = -dx / len;
            nrm[1] = -dy / len;
            nrm[2] = 1.0f / len;
        }
    }
    size_t t = 0;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // Corners run counter-clockwise seen from above, matching the upward normals. With n =
            // 2 the first cell has a = 0, b = 1, c = 4, d = 3, giving facets (0, 1, 4) and (0, 4,
            // 3).
            const std::uint32_t a = j * side + i, b = a + 1, c = a + side + 1, d = a + side;
            const std::uint32_t tri[2][3] = {{a, b, c}, {a, c, d}};
            for (const auto& f : tri) {
                for (int k = 0; k < 3; ++k) {
                    part.m_indices[3 * t + k] = f[k];
                    // Mirroring flips the winding, so the corners are stored in reverse: (0, 1, 4)
                    // becomes (4, 1, 0).
                    part.m_mirroredIndices[3 * t + k] = f[2 - k];
                }
                ++t;
            }
        }
    }
    part.BuildEdgeIndices();
    part.BuildAABBTree();
}

int CellsFor(int facets) {
    // Solves 2 * n * n = facets and rounds, so the real count differs slightly: 10000 gives n = 71
    // and 10082 facets. The counters therefore use n, not the argument.
    return static_cast<int>(std::lround(std::sqrt(facets / 2.0)));
}

void BM_BuildRenderData(benchmark::State& state) {
    const int n = CellsFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Constructed inside the loop, so allocating and freeing the lists is part of the measured
        // time.
        DataModel part;
        FillHeightField(part, n);
        benchmark::DoNotOptimize(part.m_indices.data());
    }
    state.counters["facets"] = 2.0 * n * n;
    state.SetItemsProcessed(state.iterations() * 2 * n * n);
}
BENCHMARK(BM_BuildRenderData)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_DrawFrame(benchmark::State& state) {
    std::string error;
    auto context = platform::OffscreenGLContext::Create(&error);
    if (!context || !context->ResizeFrame(1280, 800, 0)) {
        state.SkipWithError(("no offscreen GL context: " + error).c_str());
        return;
    }
    const int n = CellsFor(static_cast<int>(state.range(0)));
    ViewData view;
    view.m_dataModels.push_back(new DataModel());
    FillHeightField(*view.m_dataModels[0], n);
    view.m_selected = 1;
    CSceneCamera camera;
    camera.SetAspect(1280.0f / 800.0f);
    camera.SetFitDistance(288.0f, 0.8f);
    camera.SetSceneOffset({109.5f, -132.5f, 105.0f});
    camera.BuildHomeOrientation();
    const float white[4] = {1, 1, 1, 1}, direction[4] = {0, -1, 1, 0};
    auto frame = [&] {
        glClearColor(0.2f, 0.2f, 0.2f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(glm::value_ptr(camera.GetSceneProjection()));
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(glm::value_ptr(camera.GetViewMatrix()));
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        // GL transforms a light position by the modelview matrix current at this call. Setting it
        // after the view matrix but before the part's matrix keeps the light fixed in the scene;
        // the zero fourth component makes it directional.
        glLightfv(GL_LIGHT0, GL_POSITION, direction);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glMultMatrixf(view.m_matrix);
        ViewDataRenderer(view).Draw(true);
        // Without this wait the timing could cover only the queuing of commands, not the drawing.
        glFinish();
    };
    frame();  // the first frame uploads the buffers
    for (auto _ : state) frame();
    state.counters["facets"] = 2.0 * n * n;
    state.SetItemsProcessed(state.iterations() * 2 * n * n);
    // Runs while the context, declared before the view, still exists.
    view.Destroy();
}
BENCHMARK(BM_DrawFrame)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
