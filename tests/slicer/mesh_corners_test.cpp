// Closed meshes whose corners repeat exactly load with exactly their distinct corners, and
// their sections close at every height. The tolerance tree alone could send a corner past
// the vertex made from the very same coordinates once rotations had moved the nodes it was
// snapped on; the extra vertices then left the sections open.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <set>
#include <tuple>
#include <vector>

#include "geometry/stl_model.h"
#include "geometry/stl_slicer.h"

namespace {

using Corner = std::tuple<float, float, float>;

// Facets as an STL file holds them: corners rounded to float.
struct FloatMesh {
    std::vector<std::array<Corner, 3>> facets;
    void Add(const CPoint3D& a, const CPoint3D& b, const CPoint3D& c) {
        auto f = [](const CPoint3D& p) {
            return Corner{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
        };
        facets.push_back({f(a), f(b), f(c)});
    }
    std::size_t DistinctCorners() const {
        std::set<Corner> corners;
        for (const auto& t : facets) corners.insert(t.begin(), t.end());
        return corners.size();
    }
    void LoadInto(CSTLModel& mesh) const {
        for (const auto& t : facets) {
            STLTriangle tri;
            for (int k = 0; k < 3; ++k)
                tri.m_Corner[k] = CPoint3D(std::get<0>(t[k]), std::get<1>(t[k]), std::get<2>(t[k]));
            mesh.AddFacet(tri);
        }
    }
};

// The load benchmark's UV sphere: poles as single points, rings x segments.
FloatMesh UvSphere(int rings, int segments) {
    FloatMesh m;
    const double r = 50.0;
    auto at = [&](int i, int j) {
        if (i == 0 || i == rings) return CPoint3D(0, 0, i == 0 ? 0.0 : 2 * r);
        const double theta = std::numbers::pi * i / rings - std::numbers::pi / 2;
        const double phi = 2 * std::numbers::pi * (j % segments) / segments;
        return CPoint3D(r * std::cos(theta) * std::cos(phi), r * std::cos(theta) * std::sin(phi),
                        r + r * std::sin(theta));
    };
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            if (i != 0) m.Add(at(i, j), at(i, j + 1), at(i + 1, j + 1));
            if (i != rings - 1) m.Add(at(i, j), at(i + 1, j + 1), at(i + 1, j));
        }
    }
    return m;
}

// A sphere as OpenSCAD builds one: rings at the middle of equal latitude steps, each of
// `fragments` points, quads between rings split in two, the two end rings closed by fans.
FloatMesh ScadSphere(double radius, int fragments) {
    FloatMesh m;
    const int rings = (fragments + 1) / 2;
    auto at = [&](int ring, int k) {
        const double phi = std::numbers::pi * (ring + 0.5) / rings;
        const double r = radius * std::sin(phi);
        const double a = 2 * std::numbers::pi * (k % fragments) / fragments;
        return CPoint3D(r * std::cos(a), r * std::sin(a), radius * std::cos(phi));
    };
    for (int k = 1; k + 1 < fragments; ++k) {
        m.Add(at(0, 0), at(0, k), at(0, k + 1));
        m.Add(at(rings - 1, 0), at(rings - 1, k + 1), at(rings - 1, k));
    }
    for (int ring = 0; ring + 1 < rings; ++ring) {
        for (int k = 0; k < fragments; ++k) {
            m.Add(at(ring, k), at(ring + 1, k), at(ring + 1, k + 1));
            m.Add(at(ring, k), at(ring + 1, k + 1), at(ring, k + 1));
        }
    }
    return m;
}

// A cube of side 20 whose faces are n x n grids of squares, two facets each.
FloatMesh GridCube(int n) {
    FloatMesh m;
    const double s = 20.0 / n;
    // Face with origin o and axes u, v (u x v pointing out).
    auto face = [&](CPoint3D o, CPoint3D u, CPoint3D v) {
        auto p = [&](int i, int j) {
            return CPoint3D(o.x + (u.x * i + v.x * j) * s, o.y + (u.y * i + v.y * j) * s,
                            o.z + (u.z * i + v.z * j) * s);
        };
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                m.Add(p(i, j), p(i + 1, j), p(i + 1, j + 1));
                m.Add(p(i, j), p(i + 1, j + 1), p(i, j + 1));
            }
        }
    };
    face(CPoint3D(0, 0, 0), CPoint3D(0, 1, 0), CPoint3D(1, 0, 0));   // bottom
    face(CPoint3D(0, 0, 20), CPoint3D(1, 0, 0), CPoint3D(0, 1, 0));  // top
    face(CPoint3D(0, 0, 0), CPoint3D(1, 0, 0), CPoint3D(0, 0, 1));   // y = 0
    face(CPoint3D(0, 20, 0), CPoint3D(0, 0, 1), CPoint3D(1, 0, 0));  // y = 20
    face(CPoint3D(0, 0, 0), CPoint3D(0, 0, 1), CPoint3D(0, 1, 0));   // x = 0
    face(CPoint3D(20, 0, 0), CPoint3D(0, 1, 0), CPoint3D(0, 0, 1));  // x = 20
    return m;
}

struct CornerCase {
    const char* name;
    std::function<FloatMesh()> make;
    int layers;
};
void PrintTo(const CornerCase& c, std::ostream* os) {
    *os << c.name;
}

class DuplicateCorners : public ::testing::TestWithParam<CornerCase> {};

TEST_P(DuplicateCorners, LoadWithTheirDistinctCornersAndCloseEverySection) {
    const FloatMesh source = GetParam().make();
    CSTLModel mesh;
    source.LoadInto(mesh);
    EXPECT_EQ(mesh.GetFacetCount(), static_cast<int>(source.facets.size()));
    EXPECT_EQ(mesh.m_VertexTree.m_nCount, static_cast<int>(source.DistinctCorners()));

    CSTLSlicer slicer;
    slicer.model = &mesh;
    slicer.linkOpenLoops = 0;  // open pieces stay open, so they can be counted
    const double bottom = mesh.m_VertexTree.m_Box.m_ptMin.z, top = mesh.m_VertexTree.m_Box.m_ptMax.z;
    int open = 0, loops = 0;
    for (int k = 0; k < GetParam().layers; ++k) {
        double h = bottom + (top - bottom) * (k + 0.5) / GetParam().layers;
        ASSERT_EQ(slicer.SliceAt(&h), 1);
        for (const CLoop* loop : slicer.layer.loops) {
            ++loops;
            if (loop->Closed == 0) ++open;
        }
    }
    double below = -1e20;
    slicer.SliceAt(&below);
    EXPECT_EQ(open, 0);
    EXPECT_GE(loops, GetParam().layers);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DuplicateCorners,
    // The tree alone gave the first 500,010 vertices and the second 259,204 of 259,200.
    ::testing::Values(CornerCase{"uv_sphere_1m", [] { return UvSphere(501, 1000); }, 97},
                      CornerCase{"scad_sphere_720", [] { return ScadSphere(50, 720); }, 97},
                      CornerCase{"scad_sphere_odd", [] { return ScadSphere(7.5, 61); }, 43},
                      CornerCase{"grid_cube", [] { return GridCube(120); }, 53}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
