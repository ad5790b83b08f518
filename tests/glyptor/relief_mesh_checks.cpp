/*
 * Builds synthetic pictures and measures lists of triangles, so that tests can judge a mesh by its
 * extents, closedness, area, volume and normals instead of comparing coordinates one by one. The
 * cross product of two triangle sides underlies the area and normal checks, while the volume is
 * taken straight from the corner coordinates. The checks only read the list they are given, and
 * apart from the delegate's call counters nothing is remembered between calls.
 */
#include "relief_mesh_checks.h"

#include <cmath>
#include <map>
#include <tuple>

#include <opencv2/core/core_c.h>

namespace glyptor_test {

void RecordingDelegate::ClearSurfaces(std::vector<Surface>& surfaces) {
    if (clearCalls == 0) {
        // Tested before the increment below, so only the first clear records a count; the field
        // stays -1 if no clear happens.
        addsBeforeFirstClear = addCalls;
    }
    ++clearCalls;
    // Swapping with a temporary also releases the capacity, which clear() need not do.
    std::vector<Surface>().swap(surfaces);
}

void RecordingDelegate::AddSurface(std::vector<Surface>& surfaces, const Surface& surface) {
    ++addCalls;
    surfaces.push_back(surface);
}

// The caller owns the returned image and must release it. Values are narrowed to a byte, so 256
// would be stored as 0.
IplImage* MakePicture(int width, int height, int channels, const std::function<int(int, int)>& value) {
    IplImage* image = cvCreateImage(cvSize(width, height), IPL_DEPTH_8U, channels);
    for (int r = 0; r < height; ++r) {
        // Rows are found through widthStep because OpenCV may pad them beyond width * channels
        // bytes.
        auto* line = reinterpret_cast<unsigned char*>(image->imageData + r * image->widthStep);
        for (int c = 0; c < width; ++c) {
            for (int ch = 0; ch < channels; ++ch) {
                line[c * channels + ch] = static_cast<unsigned char>(value(r, c));
            }
        }
    }
    return image;
}

Box BoundingBox(const std::vector<Surface>& surfaces) {
    // An empty list returns these inverted limits, with lo above hi.
    Box box{{1e300, 1e300, 1e300}, {-1e300, -1e300, -1e300}};
    for (const Surface& s : surfaces) {
        for (const double* p : {s.p1, s.p2, s.p3}) {
            for (int k = 0; k < 3; ++k) {
                box.lo[k] = std::min(box.lo[k], p[k]);
                box.hi[k] = std::max(box.hi[k], p[k]);
            }
        }
    }
    return box;
}

namespace {

using Vertex = std::tuple<double, double, double>;
// Corners are compared exactly, so two that differ only by rounding count as different vertices.
Vertex V(const double* p) {
    return {p[0], p[1], p[2]};
}

std::array<double, 3> Cross(const double* a, const double* b, const double* c) {
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

}  // namespace

// Counts must match as well as directions: an edge used twice one way needs two uses the other
// way. A T-junction fails here, and an empty list passes.
bool EdgesBalanced(const std::vector<Surface>& surfaces) {
    std::map<std::pair<Vertex, Vertex>, int> edges;
    for (const Surface& s : surfaces) {
        const Vertex v[3] = {V(s.p1), V(s.p2), V(s.p3)};
        for (int k = 0; k < 3; ++k) {
            const Vertex& a = v[k];
            const Vertex& b = v[(k + 1) % 3];
            // A collapsed side is its own reverse and says nothing about closure.
            if (a != b) {
                ++edges[{a, b}];
            }
        }
    }
    for (const auto& [edge, count] : edges) {
        const auto it = edges.find({edge.second, edge.first});
        if (it == edges.end() || it->second != count) {
            return false;
        }
    }
    return true;
}

std::array<double, 3> AreaVectorSum(const std::vector<Surface>& surfaces) {
    std::array<double, 3> sum{0, 0, 0};
    for (const Surface& s : surfaces) {
        const auto n = Cross(s.p1, s.p2, s.p3);
        for (int k = 0; k < 3; ++k) {
            sum[k] += n[k] / 2;
        }
    }
    return sum;
}

double TotalArea(const std::vector<Surface>& surfaces) {
    double area = 0;
    for (const Surface& s : surfaces) {
        const auto n = Cross(s.p1, s.p2, s.p3);
        area += std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
    }
    return area;
}

// Adds the signed tetrahedra between the origin and each triangle; (1,0,0), (0,1,0), (0,0,1) gives
// 1/6. For an open mesh the result depends on where the origin lies.
double SignedVolume(const std::vector<Surface>& surfaces) {
    double volume = 0;
    for (const Surface& s : surfaces) {
        const double* a = s.p1;
        const double* b = s.p2;
        const double* c = s.p3;
        volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                   a[2] * (b[0] * c[1] - b[1] * c[0])) /
                  6;
    }
    return volume;
}

int NormalConventionViolations(const std::vector<Surface>& surfaces) {
    int bad = 0;
    for (const Surface& s : surfaces) {
        const auto n = Cross(s.p1, s.p2, s.p3);
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (len < 1e-9) {
            continue;  // degenerate: the library writes (0, 0, 0) or keeps the previous one
        }
        for (int k = 0; k < 3; ++k) {
            // The stored normal points against the computed one, so their sum should be near zero.
            if (std::fabs(s.normal[k] + n[k] / len) > 1e-3) {
                ++bad;
                break;
            }
        }
    }
    return bad;
}

// The steps run in this order, and && stops at the first failure.
bool RunToHeights(CImageProcess& engine) {
    return engine.Preprocess() && engine.GetImageInformation() && engine.CaculateHeight();
}

}  // namespace glyptor_test
