#pragma once
// Solids for the support tests, built in code: solids of revolution (a mushroom), prisms
// extruded from a profile in the x-z plane (a keel hanging from a block), rotated copies,
// and the checks the support meshes must pass (closed and outward-facing).

#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

#include "geometry/mesh_builders.h"
#include "geometry/stl_model.h"

namespace zq::test {

// Area of a regular n-gon of circumradius r: what a revolved solid's circles become.
inline double PolygonArea(int n, double r) {
    return 0.5 * n * std::sin(2 * std::numbers::pi / n) * r * r;
}

// The profile (radius, z), from the axis at the bottom to the axis at the top, turned
// around the z axis in n steps; closed, counter-clockwise from outside.
inline std::vector<STLTriangle> Revolved(const std::vector<std::pair<double, double>>& profile, int n) {
    std::vector<STLTriangle> out;
    auto at = [&](std::size_t i, int j) {
        const double phi = 2 * std::numbers::pi * (j % n) / n;
        return CPoint3D(profile[i].first * std::cos(phi), profile[i].first * std::sin(phi),
                        profile[i].second);
    };
    for (std::size_t i = 0; i + 1 < profile.size(); ++i) {
        for (int j = 0; j < n; ++j) {
            const CPoint3D a = at(i, j), b = at(i, j + 1), c = at(i + 1, j + 1), d = at(i + 1, j);
            if (profile[i].first != 0) out.push_back(Tri(a, b, c));
            if (profile[i + 1].first != 0) out.push_back(Tri(a, c, d));
        }
    }
    return out;
}

// Stem of radius r and height h under a cap of radius R and thickness t.
inline std::vector<STLTriangle> Mushroom(double r, double h, double R, double t, int n) {
    return Revolved({{0, 0}, {r, 0}, {r, h}, {R, h}, {R, h + t}, {0, h + t}}, n);
}

// A convex profile in the x-z plane (counter-clockwise seen from -y) extruded from y = 0 to
// y = depth in `segments` equal steps; the caps are fans from the first profile point.
inline std::vector<STLTriangle> Extruded(const std::vector<std::pair<double, double>>& xz, double depth,
                                         int segments) {
    std::vector<STLTriangle> out;
    auto p = [&](std::size_t i, int k) {
        return CPoint3D(xz[i % xz.size()].first, depth * k / segments, xz[i % xz.size()].second);
    };
    for (std::size_t i = 0; i < xz.size(); ++i) {
        for (int k = 0; k < segments; ++k) {
            out.push_back(Tri(p(i, k), p(i + 1, k + 1), p(i + 1, k)));
            out.push_back(Tri(p(i, k), p(i, k + 1), p(i + 1, k + 1)));
        }
    }
    for (std::size_t i = 1; i + 1 < xz.size(); ++i) {
        out.push_back(Tri(p(0, 0), p(i, 0), p(i + 1, 0)));
        out.push_back(Tri(p(0, segments), p(i + 1, segments), p(i, segments)));
    }
    return out;
}

// A keel along y: a V with its edge at z = 0 (x = 5), sides rising at 60 degrees to a top
// at z = 5 * sqrt(3); the sides' normals have z = -0.5, so with a 50-degree limit they are
// not down-facing and the bottom edge is a hanging crease of `segments` pieces.
inline std::vector<STLTriangle> Keel(double length, int segments) {
    const double top = 5 * std::sqrt(3.0);
    return Extruded({{5, 0}, {10, top}, {0, top}}, length, segments);
}

// Rotated about the x axis by `degrees`.
inline std::vector<STLTriangle> RotatedX(std::vector<STLTriangle> triangles, double degrees) {
    const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
    for (STLTriangle& t : triangles) {
        for (CPoint3D& p : t.m_Corner) p = CPoint3D(p.x, c * p.y - s * p.z, s * p.y + c * p.z);
    }
    return triangles;
}

inline std::vector<STLTriangle> Translated(std::vector<STLTriangle> triangles, double dx, double dy,
                                           double dz) {
    for (STLTriangle& t : triangles) {
        for (CPoint3D& p : t.m_Corner) p = CPoint3D(p.x + dx, p.y + dy, p.z + dz);
    }
    return triangles;
}

inline std::vector<const CFacet*> AllFacets(const CSTLModel& m) {
    std::vector<const CFacet*> out;
    for (int s = 0; s < m.m_Surfaces.GetSize(); ++s) {
        for (int i = 0; i < m.m_Surfaces[s]->GetSize(); ++i) out.push_back((*m.m_Surfaces[s])[i]);
    }
    return out;
}

// Directed edges used by a facet minus those of the reverse direction: empty for a closed,
// consistently oriented mesh; otherwise the open (or doubled) edges.
inline std::vector<std::pair<const tagVertexNode*, const tagVertexNode*>> OpenEdges(const CSTLModel& m) {
    std::map<std::pair<const tagVertexNode*, const tagVertexNode*>, int> uses;
    for (const CFacet* f : AllFacets(m)) {
        for (int e = 0; e < 3; ++e) ++uses[{f->m_pVertex[e], f->m_pVertex[(e + 1) % 3]}];
    }
    std::vector<std::pair<const tagVertexNode*, const tagVertexNode*>> open;
    for (const auto& [edge, n] : uses) {
        auto back = uses.find({edge.second, edge.first});
        if (n != 1 || back == uses.end() || back->second != 1) open.push_back(edge);
    }
    return open;
}

// Signed volume (divergence theorem): positive when the normals point outward.
inline double SignedVolume(const CSTLModel& m) {
    double v = 0;
    for (const CFacet* f : AllFacets(m)) {
        const tagVertexNode *a = f->m_pVertex[0], *b = f->m_pVertex[1], *c = f->m_pVertex[2];
        v += a->x * (b->y * c->z - b->z * c->y) - a->y * (b->x * c->z - b->z * c->x) +
             a->z * (b->x * c->y - b->y * c->x);
    }
    return v / 6;
}

inline std::vector<CSTLModel*> SupportModels(CSTLModel& m) {
    std::vector<CSTLModel*> out;
    for (CSTLModel* s : m.m_SupportModels) out.push_back(s);
    return out;
}

}  // namespace zq::test
