#include "surface_emit.h"

#include <cmath>

#include "graphic_basic_algorithm.h"

namespace glyptor {

void EmitTriangle(const CvPoint3D32f& a, const CvPoint3D32f& b, const CvPoint3D32f& c,
                  std::vector<Surface>& surfaces, IVSufaceDelegate* delegate) {
    if (!delegate) {
        return;
    }
    Surface s{};
    const CvPoint3D32f* pts[3] = {&a, &b, &c};
    double* dst[3] = {s.p1, s.p2, s.p3};
    for (int k = 0; k < 3; ++k) {
        dst[k][0] = pts[k]->x;
        dst[k][1] = pts[k]->y;
        dst[k][2] = pts[k]->z;
    }
    GraphicBasicAlgorithm::CaculateVectorNormal(s.p1, s.p2, s.p3, s.normal);
    delegate->AddSurface(surfaces, s);
}

bool TruncCount(double value, int& count) {
    if (!std::isfinite(value) || value < 0 || value > 1e8) {
        return false;
    }
    count = static_cast<int>(value);
    return true;
}

}  // namespace glyptor
