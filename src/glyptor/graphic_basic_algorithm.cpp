/*
 * Computes a triangle's unit normal from the cross product of two of its edges.
 */
#include "graphic_basic_algorithm.h"

#include <cmath>

void GraphicBasicAlgorithm::CaculateVectorNormal(const double* p1, const double* p2, const double* p3,
                                                 double* out) {
    const double ux = p2[0] - p1[0], uy = p2[1] - p1[1], uz = p2[2] - p1[2];
    const double vx = p1[0] - p3[0], vy = p1[1] - p3[1], vz = p1[2] - p3[2];
    // For (0,0,0), (1,0,0), (0,1,0) the edges are (1,0,0) and (0,-1,0), which gives (0,0,-1).
    const float nx = static_cast<float>(uy * vz - uz * vy);
    const float ny = static_cast<float>(uz * vx - ux * vz);
    const float nz = static_cast<float>(ux * vy - uy * vx);
    const float len2 = nx * nx + ny * ny + nz * nz;
    // Avoids a division by zero; callers should preset out.
    if (len2 == 0.0f) {
        return;
    }
    const double len = std::sqrt(static_cast<double>(len2));
    out[0] = nx / len;
    out[1] = ny / len;
    out[2] = nz / len;
}
