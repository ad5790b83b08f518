// The built-in relief frames and the surface helpers of the framed relief shapes.
#include "model/relief_frames.h"

#include <cfloat>
#include <cmath>

namespace relief_frame_tables {
extern const float kTemplateVertices[562][3];
extern const int kTemplateTriangles[1136][3];
extern const float kPhotoVertices[373][3];
extern const int kPhotoTriangles[742][3];
}  // namespace relief_frame_tables

const ReliefFrameMesh& TemplateReliefFrame() {
    // Built on the first call and shared by later ones. The counts are literals that must match
    // the table extents, because AppendFrameSurfaces loops up to triangleCount without another
    // check.
    static const ReliefFrameMesh frame{relief_frame_tables::kTemplateVertices,
                                       562,
                                       relief_frame_tables::kTemplateTriangles,
                                       1136,
                                       {70.0f, 0.0f, -70.0f},
                                       L"T001.zq3"};
    return frame;
}

const ReliefFrameMesh& PhotoReliefFrame() {
    static const ReliefFrameMesh frame{relief_frame_tables::kPhotoVertices,
                                       373,
                                       relief_frame_tables::kPhotoTriangles,
                                       742,
                                       {0.0f, 0.0f, 0.0f},
                                       L"PhotoFrame.zq3"};
    return frame;
}

bool AppendFrameSurfaces(const ReliefFrameMesh& frame, std::vector<Surface>& surfaces, bool withNormals,
                         const std::function<bool()>& cancelled) {
    surfaces.reserve(surfaces.size() + static_cast<size_t>(frame.triangleCount));
    for (int t = 0; t < frame.triangleCount; ++t) {
        // An empty function means the run cannot be cancelled; it has to be tested first because
        // calling an empty std::function throws.
        if (cancelled && cancelled()) return false;
        Surface s{};
        double* corners[3] = {s.p1, s.p2, s.p3};
        for (int k = 0; k < 3; ++k) {
            const float* v = frame.vertices[frame.triangles[t][k]];
            // The shift is added in single precision and the sum widened afterwards: x = 1.5 in
            // the template frame becomes 71.5, while digits beyond float precision are rounded
            // away.
            for (int c = 0; c < 3; ++c) corners[k][c] = static_cast<double>(v[c] + frame.shift[c]);
        }
        if (withNormals) {
            const double u[3] = {s.p2[0] - s.p1[0], s.p2[1] - s.p1[1], s.p2[2] - s.p1[2]};
            const double w[3] = {s.p3[0] - s.p1[0], s.p3[1] - s.p1[1], s.p3[2] - s.p1[2]};
            const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                                 u[0] * w[1] - u[1] * w[0]};
            const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // A triangle without area has a zero cross product; it keeps the zero normal that s
            // was initialised with, and the division is skipped.
            if (length > 0)
                for (int c = 0; c < 3; ++c) s.normal[c] = n[c] / length;
        }
        surfaces.push_back(s);
    }
    return true;
}

SurfaceExtent ComputeSurfaceExtent(const std::vector<Surface>& surfaces) {
    // The range starts inside out so that the first vertex replaces all four limits; fmin and fmax
    // also pass over a NaN coordinate instead of spreading it.
    SurfaceExtent e{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const Surface& s : surfaces)
        for (const double* p : {s.p1, s.p2, s.p3}) {
            const float x = static_cast<float>(p[0]), y = static_cast<float>(p[1]);
            e.minX = std::fmin(e.minX, x);
            e.maxX = std::fmax(e.maxX, x);
            e.minY = std::fmin(e.minY, y);
            e.maxY = std::fmax(e.maxY, y);
        }
    return e;
}
