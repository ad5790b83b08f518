#pragma once
// Meshes for the section tests, built in code: solids made of unit cells (the boundary
// faces between filled and empty cells, two facets each, counter-clockwise from outside),
// a cone, a torus, a winding ramp, and broken variants (a facet left out, a shell turned inside out).

#include <array>
#include <cmath>
#include <numbers>
#include <set>
#include <tuple>
#include <vector>

#include "geometry/layer.h"
#include "geometry/loop.h"
#include "geometry/mesh_builders.h"
#include "geometry/stl_model.h"

namespace zq::test {

using Cell = std::array<int, 3>;

// Boundary of the union of unit cells (side `size`, cell (0,0,0) at `origin`). Cells that
// touch only along an edge would make a non-manifold mesh; the shapes below avoid them.
inline std::vector<STLTriangle> CellSolid(const std::vector<Cell>& cells, double size = 1.0,
                                          CPoint3D origin = CPoint3D(0, 0, 0)) {
    const std::set<Cell> filled(cells.begin(), cells.end());
    std::vector<STLTriangle> out;
    auto corner = [&](const Cell& c) {
        return CPoint3D(origin.x + c[0] * size, origin.y + c[1] * size, origin.z + c[2] * size);
    };
    for (const Cell& c : cells) {
        for (int axis = 0; axis < 3; ++axis) {
            // u x v = axis.
            const int u = (axis + 1) % 3;
            const int v = (axis + 2) % 3;
            for (int sign = -1; sign <= 1; sign += 2) {
                Cell n = c;
                n[axis] += sign;
                if (filled.count(n) != 0) continue;
                Cell base = c;
                if (sign > 0) base[axis] += 1;
                Cell pu = base, puv = base, pv = base;
                pu[u] += 1;
                puv[u] += 1;
                puv[v] += 1;
                pv[v] += 1;
                const CPoint3D p0 = corner(base), p1 = corner(pu), p2 = corner(puv), p3 = corner(pv);
                if (sign > 0) {
                    out.push_back(Tri(p0, p1, p2));
                    out.push_back(Tri(p0, p2, p3));
                } else {
                    out.push_back(Tri(p0, p2, p1));
                    out.push_back(Tri(p0, p3, p2));
                }
            }
        }
    }
    return out;
}

// 3 x 3 x 1 cells with the middle column left out: a 3 x 3 block with a 1 x 1 hole.
inline std::vector<Cell> HoledBlockCells() {
    std::vector<Cell> cells;
    for (int x = 0; x < 3; ++x) {
        for (int y = 0; y < 3; ++y) {
            if (x != 1 || y != 1) cells.push_back({x, y, 0});
        }
    }
    return cells;
}

// A U profile in the x-z plane extruded 1 along y: base row z = 0 (x 0..2), arms x = 0 and
// x = 2 for z = 1..2. Below z = 1 one loop, above it two.
inline std::vector<Cell> UProfileCells() {
    return {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 1}, {2, 0, 1}, {0, 0, 2}, {2, 0, 2}};
}

// A T: a 1 x 1 stem (z 0..2) under a 3 x 1 bar (z 2..3) that overhangs on both sides.
inline std::vector<Cell> TCells() {
    return {{1, 0, 0}, {1, 0, 1}, {0, 0, 2}, {1, 0, 2}, {2, 0, 2}};
}

// Cone with its apex up, base radius r at z = 0, height h, n sides.
inline std::vector<STLTriangle> ConeTriangles(double r, double h, int n) {
    std::vector<STLTriangle> out;
    const CPoint3D apex(0, 0, h), centre(0, 0, 0);
    for (int i = 0; i < n; ++i) {
        const double a0 = 2 * std::numbers::pi * i / n, a1 = 2 * std::numbers::pi * (i + 1) / n;
        const CPoint3D p0(r * std::cos(a0), r * std::sin(a0), 0), p1(r * std::cos(a1), r * std::sin(a1), 0);
        out.push_back(Tri(p0, p1, apex));
        out.push_back(Tri(centre, p1, p0));
    }
    return out;
}

// Torus around the z axis: tube radius r around a circle of radius R, n x m quads.
inline std::vector<STLTriangle> TorusTriangles(double R, double r, int n, int m) {
    std::vector<STLTriangle> out;
    auto at = [&](int i, int j) {
        const double u = 2 * std::numbers::pi * (i % n) / n, v = 2 * std::numbers::pi * (j % m) / m;
        return CPoint3D((R + r * std::cos(v)) * std::cos(u), (R + r * std::cos(v)) * std::sin(u),
                        r * std::sin(v));
    };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j) {
            const CPoint3D a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            out.push_back(Tri(a, b, c));
            out.push_back(Tri(a, c, d));
        }
    }
    return out;
}

// A ramp winding round the z axis between radii r and R, `thick` thick, rising `rise` per
// segment of `perTurn` to a turn, `segments` long: a nearly flat top and bottom as tall as
// the ramp, like a screw's thread.
inline std::vector<STLTriangle> HelicalRampTriangles(double r, double R, double rise, double thick, int perTurn,
                                                     int segments) {
    std::vector<STLTriangle> out;
    auto at = [&](double radius, int k, double dz) {
        const double a = 2 * std::numbers::pi * k / perTurn;
        return CPoint3D(radius * std::cos(a), radius * std::sin(a), k * rise + dz);
    };
    auto quad = [&out](const CPoint3D& a, const CPoint3D& b, const CPoint3D& c, const CPoint3D& d) {
        out.push_back(Tri(a, b, c));
        out.push_back(Tri(a, c, d));
    };
    for (int k = 0; k < segments; ++k) {
        quad(at(r, k, thick), at(R, k, thick), at(R, k + 1, thick), at(r, k + 1, thick));
        quad(at(r, k + 1, 0), at(R, k + 1, 0), at(R, k, 0), at(r, k, 0));
        quad(at(R, k, 0), at(R, k + 1, 0), at(R, k + 1, thick), at(R, k, thick));
        quad(at(r, k + 1, 0), at(r, k, 0), at(r, k, thick), at(r, k + 1, thick));
    }
    quad(at(R, 0, 0), at(R, 0, thick), at(r, 0, thick), at(r, 0, 0));
    quad(at(r, segments, 0), at(r, segments, thick), at(R, segments, thick), at(R, segments, 0));
    return out;
}

inline std::vector<STLTriangle> Flipped(std::vector<STLTriangle> triangles) {
    for (STLTriangle& t : triangles) std::swap(t.m_Corner[1], t.m_Corner[2]);
    return triangles;
}

// Signed volume enclosed by a surface's facets (divergence theorem, in double); the sum
// over a closed mesh's surfaces is its volume.
inline double SurfaceVolume(const CFeatureSurface& surface) {
    double sum = 0.0;
    for (int i = 0; i < surface.GetSize(); ++i) {
        const tagVertexNode* a = surface[i]->m_pVertex[0];
        const tagVertexNode* b = surface[i]->m_pVertex[1];
        const tagVertexNode* c = surface[i]->m_pVertex[2];
        sum += a->x * (b->y * c->z - b->z * c->y) - a->y * (b->x * c->z - b->z * c->x) +
               a->z * (b->x * c->y - b->y * c->x);
    }
    return sum / 6.0;
}

inline double MeshVolume(const CSTLModel& mesh) {
    double sum = 0.0;
    for (int s = 0; s < mesh.m_Surfaces.GetSize(); ++s) sum += SurfaceVolume(*mesh.m_Surfaces[s]);
    return sum;
}

// Signed area of a loop's polyline (shoelace), positive counter-clockwise.
inline double LoopArea(const CLoop& loop) {
    double sum = 0.0;
    if (loop.points == nullptr) return 0.0;
    for (auto* n = loop.points->m_pNodeHead; n != nullptr && n->pNext != nullptr; n = n->pNext) {
        sum += n->data.x * n->pNext->data.y - n->pNext->data.x * n->data.y;
    }
    return sum / 2;
}

// Sum over every loop of the layer, nested ones included.
inline double LayerArea(CLayer& layer) {
    layer.BuildNesting();
    double sum = 0.0;
    for (const CLoop* loop : layer.allLoops) sum += LoopArea(*loop);
    return sum;
}

inline int CountLoops(CLayer& layer) {
    layer.BuildNesting();
    return layer.allLoops.GetCount();
}

}  // namespace zq::test
