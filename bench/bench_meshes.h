#pragma once
// Meshes built in code for the benchmarks.

#include <cmath>
#include <memory>
#include <numbers>

#include "geometry/stl_model.h"

// rings x segments quads, caps as fans: 2 * segments * (rings - 1) facets. The radius
// varies with both angles so that the sections are not plain circles.
inline std::unique_ptr<CSTLModel> BumpySphere(int rings, int segments) {
    auto mesh = std::make_unique<CSTLModel>();
    const double R = 50.0;
    auto at = [&](int i, int j) {
        if (i == 0) return CPoint3D(0, 0, -R);
        if (i == rings) return CPoint3D(0, 0, R);
        const double theta = std::numbers::pi * i / rings - std::numbers::pi / 2;
        const double phi = 2 * std::numbers::pi * (j % segments) / segments;
        const double r = R * (1.0 + 0.05 * std::sin(7 * phi) * std::cos(5 * theta));
        return CPoint3D(r * std::cos(theta) * std::cos(phi), r * std::cos(theta) * std::sin(phi),
                        R * std::sin(theta));
    };
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            const CPoint3D a = at(i, j), b = at(i, j + 1), d = at(i + 1, j), e = at(i + 1, j + 1);
            STLTriangle t1, t2;
            t1.m_Corner[0] = a, t1.m_Corner[1] = b, t1.m_Corner[2] = e;
            t2.m_Corner[0] = a, t2.m_Corner[1] = e, t2.m_Corner[2] = d;
            if (i != 0) mesh->AddFacet(t1);
            if (i != rings - 1) mesh->AddFacet(t2);
        }
    }
    return mesh;
}
