#pragma once
// Meshes and byte buffers for the mesh and mesh-file tests: solids fed through AddFacet,
// a little-endian byte builder for hand-written file fixtures, and file helpers inside a
// temporary data root.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "geometry/stl_model.h"

namespace zq::test {

inline STLTriangle Tri(CPoint3D a, CPoint3D b, CPoint3D c) {
    STLTriangle t;
    t.m_Corner[0] = a;
    t.m_Corner[1] = b;
    t.m_Corner[2] = c;
    return t;
}

inline void Add(CSTLModel& m, CPoint3D a, CPoint3D b, CPoint3D c) {
    STLTriangle t = Tri(a, b, c);
    m.AddFacet(t);
}

inline void AddTriangles(CSTLModel& m, std::vector<STLTriangle> triangles) {
    for (STLTriangle& t : triangles) m.AddFacet(t);
}

// Axis-aligned box from `lo` with sides `s`, 12 outward-facing facets (two per face).
inline std::vector<STLTriangle> BoxTriangles(CPoint3D lo, double sx, double sy, double sz) {
    const double x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = lo.x + sx, y1 = lo.y + sy, z1 = lo.z + sz;
    const CPoint3D p[8] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                           {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                          {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    std::vector<STLTriangle> out;
    for (const auto& t : f) out.push_back(Tri(p[t[0]], p[t[1]], p[t[2]]));
    return out;
}

inline void AddBox(CSTLModel& m, CPoint3D lo, double sx, double sy, double sz) {
    AddTriangles(m, BoxTriangles(lo, sx, sy, sz));
}

inline void AddUnitCube(CSTLModel& m) {
    AddBox(m, CPoint3D(0, 0, 0), 1, 1, 1);
}

// Closed UV sphere: `rings` bands of `segments` quads, caps as fans; 2 * segments *
// (rings - 1) facets.
inline std::vector<STLTriangle> UvSphere(double r, int rings, int segments, CPoint3D c = CPoint3D(0, 0, 0)) {
    std::vector<STLTriangle> out;
    auto at = [&](int i, int j) {
        if (i == 0) return CPoint3D(c.x, c.y, c.z - r);
        if (i == rings) return CPoint3D(c.x, c.y, c.z + r);
        const double theta = std::numbers::pi * i / rings - std::numbers::pi / 2;
        const double phi = 2 * std::numbers::pi * (j % segments) / segments;
        return CPoint3D(c.x + r * std::cos(theta) * std::cos(phi), c.y + r * std::cos(theta) * std::sin(phi),
                        c.z + r * std::sin(theta));
    };
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            const CPoint3D a = at(i, j), b = at(i, j + 1), d = at(i + 1, j), e = at(i + 1, j + 1);
            if (i != 0) out.push_back(Tri(a, b, e));
            if (i != rings - 1) out.push_back(Tri(a, e, d));
        }
    }
    return out;
}

// A sheet of nx by ny unit squares, two facets each, whose heights are random in
// [0, bump): every corner has its own normal, and with bumps near 1 there are creases,
// small surfaces and outlines everywhere. The same seed gives the same sheet.
inline std::vector<STLTriangle> BumpySheet(unsigned seed, int nx, int ny, double bump) {
    std::vector<double> z(static_cast<size_t>((nx + 1) * (ny + 1)));
    unsigned state = seed * 2654435761u + 1u;
    for (double& h : z) {
        state = state * 1664525u + 1013904223u;
        h = bump * (state >> 8) / double(1u << 24);
    }
    auto at = [&](int i, int j) { return CPoint3D(i, j, z[static_cast<size_t>(j * (nx + 1) + i)]); };
    std::vector<STLTriangle> out;
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            out.push_back(Tri(at(i, j), at(i + 1, j), at(i + 1, j + 1)));
            out.push_back(Tri(at(i, j), at(i + 1, j + 1), at(i, j + 1)));
        }
    }
    return out;
}

// Little-endian bytes for hand-written fixtures.
class Bytes {
public:
    Bytes& u8(int v) {
        m_data.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& u16(unsigned v) { return raw(static_cast<std::uint16_t>(v)); }
    Bytes& u24(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF).u8((v >> 16) & 0xFF); }
    Bytes& u32(std::uint32_t v) { return raw(v); }
    Bytes& i32(std::int32_t v) { return raw(v); }
    Bytes& f32(float v) { return raw(v); }
    Bytes& f64(double v) { return raw(v); }
    Bytes& f32s(std::initializer_list<float> vs) {
        for (float v : vs) f32(v);
        return *this;
    }
    // `text` then zero bytes up to `length`.
    Bytes& text(const std::string& s, std::size_t length) {
        std::string padded = s;
        padded.resize(length, '\0');
        m_data += padded;
        return *this;
    }
    Bytes& zeros(std::size_t n) {
        m_data.append(n, '\0');
        return *this;
    }
    const std::string& str() const { return m_data; }
    std::size_t size() const { return m_data.size(); }

private:
    template <class T>
    Bytes& raw(T v) {
        char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        m_data.append(b, sizeof(T));
        return *this;
    }
    std::string m_data;
};

inline std::string WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every facet as its three corners, in surface order.
inline std::vector<std::array<CPoint3D, 3>> Facets(const CSTLModel& m) {
    std::vector<std::array<CPoint3D, 3>> out;
    for (int s = 0; s < m.m_Surfaces.GetSize(); ++s) {
        for (int i = 0; i < m.m_Surfaces[s]->GetSize(); ++i) {
            const CFacet* f = (*m.m_Surfaces[s])[i];
            out.push_back({*f->m_pVertex[0], *f->m_pVertex[1], *f->m_pVertex[2]});
        }
    }
    return out;
}

// A mesh's vertices, vertex tree and facets as comparable values: each vertex's coordinate
// bits, links (as creation numbers), balance and facets by creation number, the tree order
// and key order, the count, root and box, every facet's corners and normal bits.
struct MeshShape {
    std::vector<std::uint64_t> vertices;  // per vertex: x, y, z bits, lower, higher, balance
    std::vector<int> treeOrder, keyOrder;
    std::vector<std::uint64_t> tree;  // count, root, box bits
    std::vector<std::uint64_t> facets;  // per facet: three corner numbers
    std::vector<float> normals;         // per facet: x, y, z
    // All but the normals; those compared by their bits.
    bool SameVertices(const MeshShape& o) const {
        return vertices == o.vertices && treeOrder == o.treeOrder && keyOrder == o.keyOrder && tree == o.tree &&
               facets == o.facets;
    }
    bool operator==(const MeshShape& o) const {
        return SameVertices(o) && normals.size() == o.normals.size() &&
               std::memcmp(normals.data(), o.normals.data(), normals.size() * sizeof(float)) == 0;
    }
};

inline MeshShape ShapeOf(const CSTLModel& m) {
    const CVertexTree& t = m.m_VertexTree;
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    const auto number = [](const tagVertexNode* v) -> std::uint64_t {
        return v == nullptr ? ~std::uint64_t{0} : static_cast<std::uint64_t>(v->m_nNumber);
    };
    MeshShape s;
    t.ForEachStored([&](const tagVertexNode* v) {
        s.vertices.insert(s.vertices.end(), {bits(v->x), bits(v->y), bits(v->z), number(t.Lower(v)),
                                             number(t.Higher(v)), static_cast<std::uint64_t>(v->m_nBalance + 8)});
    });
    t.ForEach([&](const tagVertexNode* v) { s.treeOrder.push_back(v->m_nNumber); });
    t.ForEachInKeyOrder([&](const tagVertexNode* v) { s.keyOrder.push_back(v->m_nNumber); });
    s.tree = {static_cast<std::uint64_t>(t.m_nCount), number(t.m_pRoot),
              bits(t.m_Box.m_ptMin.x), bits(t.m_Box.m_ptMin.y), bits(t.m_Box.m_ptMin.z),
              bits(t.m_Box.m_ptMax.x), bits(t.m_Box.m_ptMax.y), bits(t.m_Box.m_ptMax.z)};
    for (int k = 0; k < m.m_Surfaces.GetSize(); ++k) {
        for (int i = 0; i < m.m_Surfaces[k]->GetSize(); ++i) {
            const CFacet* f = (*m.m_Surfaces[k])[i];
            for (int c = 0; c < 3; ++c) s.facets.push_back(number(f->m_pVertex[c]));
            s.normals.insert(s.normals.end(), {f->m_Normal.x, f->m_Normal.y, f->m_Normal.z});
        }
    }
    return s;
}

}  // namespace zq::test
