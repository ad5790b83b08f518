#pragma once
// Meshes built in code for the benchmarks.

#include <algorithm>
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

// A spur gear with a bore: 50 teeth on a 30 mm radius, a 10 mm bore, 10 mm thick; `n` points
// around each outline, 8 * n facets (walls and both caps as strips between the outlines).
inline std::unique_ptr<CSTLModel> GearWithBore(int n) {
    auto mesh = std::make_unique<CSTLModel>();
    const double height = 10.0;
    auto outer = [&](int i, double z) {
        const double phi = 2 * std::numbers::pi * (i % n) / n;
        // Trapezoid teeth: flat tops and roots joined by flanks.
        const double t = std::fmod(phi * 50 / (2 * std::numbers::pi), 1.0);
        const double rise = std::clamp(std::min(t, 1.0 - t) * 4.0 - 0.5, 0.0, 1.0);
        const double r = 28.0 + 4.0 * rise;
        return CPoint3D(r * std::cos(phi), r * std::sin(phi), z);
    };
    auto inner = [&](int i, double z) {
        const double phi = 2 * std::numbers::pi * (i % n) / n;
        return CPoint3D(10.0 * std::cos(phi), 10.0 * std::sin(phi), z);
    };
    auto add = [&](const CPoint3D& a, const CPoint3D& b, const CPoint3D& c) {
        STLTriangle t;
        t.m_Corner[0] = a, t.m_Corner[1] = b, t.m_Corner[2] = c;
        mesh->AddFacet(t);
    };
    for (int i = 0; i < n; ++i) {
        const int j = i + 1;
        // Outer wall faces out, the bore's wall faces the axis.
        add(outer(i, 0), outer(j, 0), outer(j, height));
        add(outer(i, 0), outer(j, height), outer(i, height));
        add(inner(i, 0), inner(j, height), inner(j, 0));
        add(inner(i, 0), inner(i, height), inner(j, height));
        // Top faces up, bottom down.
        add(inner(i, height), outer(j, height), inner(j, height));
        add(inner(i, height), outer(i, height), outer(j, height));
        add(inner(i, 0), inner(j, 0), outer(j, 0));
        add(inner(i, 0), outer(j, 0), outer(i, 0));
    }
    return mesh;
}

// `count` copies of a mesh in a row along x, 5 mm apart, as one mesh.
inline std::unique_ptr<CSTLModel> CopiesInARow(const CSTLModel& mesh, int count) {
    const CBoundBox3D box = mesh.m_VertexTree.m_Box;
    const double pitch = box.m_ptMax.x - box.m_ptMin.x + 5.0;
    auto copies = std::make_unique<CSTLModel>();
    for (int c = 0; c < count; ++c) {
        for (int s = 0; s < mesh.m_Surfaces.GetSize(); ++s) {
            const CFeatureSurface& surface = *mesh.m_Surfaces[s];
            for (int i = 0; i < surface.GetSize(); ++i) {
                STLTriangle t;
                for (int k = 0; k < 3; ++k) {
                    const CPoint3D& p = *surface[i]->m_pVertex[k];
                    t.m_Corner[k] = CPoint3D(p.x + c * pitch, p.y, p.z);
                }
                copies->AddFacet(t);
            }
        }
    }
    return copies;
}
