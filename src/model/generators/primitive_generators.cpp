/*
 * Builds the basic solids as triangle lists. Each generator takes its sizes from the caller or its
 * own defaults and adds facets to the mesh, several of them after a range check. Round and
 * many-sided shapes are made from outlines, rings of points whose first point is repeated at the
 * end, so that a loop can join k to k + 1 without wrapping. Shared helpers close such outlines
 * into pointed or banded solids, and the roof and wedge share one gable builder. Corner order
 * matters throughout, because it decides which way a facet faces.
 */
#include "model/generators/primitive_generators.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "geometry/stl_model.h"

namespace {

// Corners are worked out in single precision and widened only when a facet is added, so a corner
// reused by several triangles has identical coordinates in each.
struct P3 {
    float x, y, z;
};

constexpr float kTwoPi = 6.2831855f;

void AddTriangle(CSTLModel& mesh, const CPoint3D& a, const CPoint3D& b, const CPoint3D& c) {
    STLTriangle t;
    t.m_Corner[0] = a;
    t.m_Corner[1] = b;
    t.m_Corner[2] = c;
    mesh.AddFacet(t);
}

CPoint3D Widen(const P3& p) {
    return CPoint3D(p.x, p.y, p.z);
}

void AddTriangle(CSTLModel& mesh, const P3& a, const P3& b, const P3& c) {
    AddTriangle(mesh, Widen(a), Widen(b), Widen(c));
}

// N points at radius r and height z, angle step 2 pi / N in single precision, then a
// closing copy of the first.
std::vector<P3> Ring(int n, float r, float z) {
    // n must be positive; the callers here pass 60 or a side count of 3 to 12.
    const float step = kTwoPi / static_cast<float>(n);
    std::vector<P3> ring;
    ring.reserve(static_cast<size_t>(n) + 1);
    for (int i = 0; i < n; ++i) {
        const float angle = static_cast<float>(i) * step;
        ring.push_back({r * std::cos(angle), r * std::sin(angle), z});
    }
    // A copy, not a computed point: n * step rounded in floats need not land exactly on the start,
    // and the solid would have a slit there.
    ring.push_back(ring.front());
    return ring;
}

// The array's length is not checked: the caller must supply as many floats as the chosen generator
// reads.
const float* SizesOr(const void* sizes, const float* defaults) {
    return sizes != nullptr ? static_cast<const float*>(sizes) : defaults;
}

// Apex and base fans over an outline with its closing copy.
void BuildPointed(const std::vector<P3>& outline, float height, CSTLModel& mesh) {
    const P3 apex{0, 0, height}, centre{0, 0, 0};
    // The closing copy is not a side, hence the minus one. A 60-sided base gives 60 side and 60
    // base triangles.
    const size_t n = outline.size() - 1;
    for (size_t k = 0; k < n; ++k) AddTriangle(mesh, apex, outline[k], outline[k + 1]);
    // The outline runs anticlockwise seen from above, so the base takes each pair in reverse to
    // face downwards.
    for (size_t k = 0; k < n; ++k) AddTriangle(mesh, centre, outline[k + 1], outline[k]);
}

// Bottom ring B and top ring T, each with its closing copy.
void BuildBanded(const std::vector<P3>& b, const std::vector<P3>& t, float height, bool frustumOrder,
                 CSTLModel& mesh) {
    // Both rings must have the same length. Each side adds two wall triangles and one in each cap,
    // so 60 sides give 240.
    const size_t n = b.size() - 1;
    for (size_t k = 0; k < n; ++k) AddTriangle(mesh, b[k], b[k + 1], t[k]);
    for (size_t k = 0; k < n; ++k) {
        // Both branches list the same triangle with the same winding; only the corner it starts
        // from differs.
        if (frustumOrder)
            AddTriangle(mesh, t[k], b[k + 1], t[k + 1]);
        else
            AddTriangle(mesh, t[k + 1], t[k], b[k + 1]);
    }
    const P3 bottom{0, 0, 0}, top{0, 0, height};
    for (size_t k = 0; k < n; ++k) AddTriangle(mesh, bottom, b[k + 1], b[k]);
    for (size_t k = 0; k < n; ++k) AddTriangle(mesh, top, t[k], t[k + 1]);
}

}  // namespace

bool CubeGenerator::Generate(const void* sizes, CSTLModel* mesh) {
    const float* s = SizesOr(sizes, m_fDefaults);
    const float x = s[0], y = s[1], z = s[2];
    // Tested before Clear, so refused sizes leave the mesh as it was.
    if (x < 0.001f || y < 0.001f || z < 0.001f) return false;
    mesh->Clear();
    // One corner lies at the origin and the box extends to positive x, y and z; it is not centred
    // like the round solids. Corners 0 to 3 are the bottom, 4 to 7 those above them.
    const P3 c[8] = {{0, 0, 0}, {x, 0, 0}, {x, y, 0}, {0, y, 0}, {0, 0, z}, {x, 0, z}, {x, y, z}, {0, y, z}};
    static constexpr int kFaces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {5, 4, 0}, {5, 0, 1},
                                          {3, 7, 6}, {3, 6, 2}, {0, 7, 3}, {0, 4, 7}, {1, 2, 6}, {1, 6, 5}};
    for (const auto& f : kFaces) AddTriangle(*mesh, c[f[0]], c[f[1]], c[f[2]]);
    return true;
}

// Starts from an icosahedron and splits each triangle into four, three times: 20 faces become 80,
// 320 and then 1280. The work is done on a unit sphere, and the radius is applied at the end.
bool SphereGenerator::Generate(const void* sizes, CSTLModel* mesh) {
    const float radius = SizesOr(sizes, m_fDefaults)[0];
    if (radius < 0.0001f) return false;
    // The squares of a and b add up to 1, so the twelve starting corners already lie on the unit
    // sphere.
    const float a = 0.5257311f, b = 0.8506508f;
    std::vector<P3> v = {{-a, b, 0},  {a, b, 0},  {-a, -b, 0}, {a, -b, 0}, {0, -a, b},  {0, a, b},
                         {0, -a, -b}, {0, a, -b}, {b, 0, -a},  {b, 0, a},  {-b, 0, -a}, {-b, 0, a}};
    std::vector<std::array<int, 3>> faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                             {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                             {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                             {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (int pass = 0; pass < 3; ++pass) {
        std::map<std::pair<int, int>, int> midpoints;
        auto mid = [&](int i, int j) {
            // Neighbouring faces walk their common edge in opposite directions. Ordering the pair
            // makes both find the same midpoint, so no duplicate vertex is made.
            const std::pair<int, int> key(std::min(i, j), std::max(i, j));
            auto it = midpoints.find(key);
            if (it != midpoints.end()) return it->second;
            P3 m{(v[i].x + v[j].x) / 2, (v[i].y + v[j].y) / 2, (v[i].z + v[j].z) / 2};
            const float length = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
            // The midpoint of a chord lies inside the sphere; dividing by its length pushes it out
            // to radius 1.
            m = {m.x / length, m.y / length, m.z / length};
            const int index = static_cast<int>(v.size());
            v.push_back(m);
            midpoints.emplace(key, index);
            return index;
        };
        std::vector<std::array<int, 3>> next;
        next.reserve(faces.size() * 4);
        for (const auto& f : faces) {
            // The midpoints sit on the edges 1-2, 2-3 and 3-1. The three corner triangles and the
            // middle one keep the direction of the parent, so the facing survives each pass.
            const int m12 = mid(f[0], f[1]), m23 = mid(f[1], f[2]), m31 = mid(f[2], f[0]);
            next.push_back({f[0], m12, m31});
            next.push_back({m12, f[1], m23});
            next.push_back({m23, f[2], m31});
            next.push_back({m12, m23, m31});
        }
        faces = std::move(next);
    }
    mesh->Clear();
    auto scaled = [radius](const P3& p) { return P3{p.x * radius, p.y * radius, p.z * radius}; };
    for (const auto& f : faces) AddTriangle(*mesh, scaled(v[f[0]]), scaled(v[f[1]]), scaled(v[f[2]]));
    return true;
}

// Stands on z = 0 with its axis on z. The cylinder asks for 60 segments, the prism for its number
// of sides.
void CylinderGenerator::Build(float radius, float height, int segments, CSTLModel& mesh) {
    BuildBanded(Ring(segments, radius, 0), Ring(segments, radius, height), height, false, mesh);
}

bool CylinderGenerator::Generate(const void* sizes, CSTLModel* mesh) {
    const float* s = SizesOr(sizes, m_fDefaults);
    if (s[0] < 0.001f || s[1] < 0.001f) return false;
    mesh->Clear();
    Build(s[0], s[1], 60, *mesh);
    return true;
}

bool PrismGenerator::Generate(const void* sizes, CSTLModel* mesh) {
    const float* s = SizesOr(sizes, m_fPrismDefaults);
    // The range is tested before the fraction is dropped: 5.9 gives 5 sides, while 2.9 and 12.5
    // are refused.
    if (s[0] < 0.001f || s[1] < 0.001f || s[2] < 3.0f || s[2] > 12.0f) return false;
    mesh->Clear();
    Build(s[0], s[1], static_cast<int>(s[2]), *mesh);
    return true;
}

bool ConeGenerator::Generate(const void* sizes, CSTLModel* mesh) {
    const float* s = SizesOr(sizes, m_fDefaults);
    const float radius = s[0], height = s[1];
    if (radius < 0.001f || height < 0.001f) return false;
    mesh->Clear();
    std::vector<P3> base;
    for (int k = 1; k <= 60; ++k) {
        // 0.10471976 is 2 pi / 60, so k from 1 to 60 covers the circle once, starting at angle 0.
        const float angle = static_cast<float>(k - 1) * 0.10471976f;
        base.push_back({radius * std::cos(angle), radius * std::sin(angle), 0});
    }
    base.push_back(base.front());
    BuildPointed(base, height, *mesh);
    return true;
}

// Takes the bottom radius, top radius, height and number of sides, in that order.
bool PyramidGenerator::Generate(const void* sizes, CSTLModel* mesh) {
    const float* s = SizesOr(sizes, m_fDefaults);
    const float bottom = s[0], top = s[1], height = s[2];
    if (bottom < 0.001f || s[3] < 3.0f || s[3] > 12.0f) return false;
    const int sides = static_cast<int>(s[3]);
    mesh->Clear();
    const std::vector<P3> b = Ring(sides, bottom, 0);
    // A top radius below 1 counts as a point: 0.5 gives a pyramid with an apex, 1 a frustum with a
    // flat top.
    if (top < 1.0f) {
        BuildPointed(b, height, *mesh);
        return true;
    }
    std::vector<CPoint3D> t;
    // The top is the bottom outline scaled by top / bottom in double precision: with radii 20 and
    // 10, the corner (20, 0) gives (10, 0). The closing copy is scaled along with the rest, so the
    // top ring closes too.
    for (const P3& p : b)
        t.emplace_back(p.x * static_cast<double>(top) / bottom, p.y * static_cast<double>(top) / bottom,
                       height);
    const CPoint3D centre(0, 0, 0), apex(0, 0, height);
    const size_t n = b.size() - 1;
    for (size_t k = 0; k < n; ++k) AddTriangle(*mesh, Widen(b[k]), Widen(b[k + 1]), t[k]);
    for (size_t k = 0; k < n; ++k) AddTriangle(*mesh, t[k], Widen(b[k + 1]), t[k + 1]);
    for (size_t k = 0; k < n; ++k) AddTriangle(*mesh, centre, Widen(b[k + 1]), Widen(b[k]));
    for (size_t k = 0; k < n; ++k) AddTriangle(*mesh, apex, t[k], t[k + 1]);
    return true;
}

bool TorusGenerator::Generate(const void* sizes, CSTLModel* mesh) {
    // c is the distance from the axis to the middle of the tube and t the tube's radius.
    double c = 40.0, t = 10.0;
    if (sizes != nullptr) {
        const float* s = static_cast<const float*>(sizes);
        // The caller gives the outer and inner radii instead: 50 and 30 make t = 10 and c = 40,
        // the same as the defaults.
        const float tube = (s[0] - s[1]) * 0.5f;
        t = tube;
        c = static_cast<float>(s[0] - tube);
    }
    // An inner radius of 0 makes t equal to c and is accepted; a negative one makes t larger and
    // is refused.
    if (c < 0.00001 || t < 0.00001 || t > c) return false;
    mesh->Clear();
    constexpr int kRings = 60, kPoints = 40;
    const double pi = 3.14159265358979323846;
    auto point = [&](int i, int j) {
        // The remainders bring ring 60 back to ring 0 and point 40 back to point 0, so the seams
        // meet in identical coordinates. The solid is centred on the origin, with z from -t to t.
        const double u = (i % kRings) * 2 * pi / kRings;
        const double v = ((j % kPoints) + 1) * 2 * pi / kPoints;
        return CPoint3D((c + t * std::cos(v)) * std::cos(u), (c + t * std::cos(v)) * std::sin(u),
                        t * std::sin(v));
    };
    // Two triangles for each of the 60 x 40 patches, 4800 in all.
    for (int i = 0; i < kRings; ++i)
        for (int j = 0; j < kPoints; ++j) {
            AddTriangle(*mesh, point(i, j), point(i + 1, j), point(i, j + 1));
            AddTriangle(*mesh, point(i, j + 1), point(i + 1, j), point(i + 1, j + 1));
        }
    return true;
}

bool TubeGenerator::Generate(const void* sizes, CSTLModel* mesh) {
    const float* s = SizesOr(sizes, m_fDefaults);
    const float inner = s[0], outer = s[1], height = s[2];
    // The outer radius must exceed the inner one, or there would be no wall between the two
    // surfaces.
    if (inner < 0.001f || outer < 0.001f || outer < inner + 0.00001f || height < 0.001f) return false;
    mesh->Clear();
    auto ring = [](float r, float z) {
        std::vector<P3> out;
        for (int k = 0; k < 60; ++k) {
            const float angle = static_cast<float>(k) * 0.10471976f;
            out.push_back({r * std::cos(angle), r * std::sin(angle), z});
        }
        out.push_back(out.front());
        return out;
    };
    const std::vector<P3> it = ring(inner, height), ot = ring(outer, height), ib = ring(inner, 0),
                          ob = ring(outer, 0);
    // The loops go in pairs, two triangles for each quad: top ring, bottom ring, inner wall, outer
    // wall. The inner wall is wound to face the axis, because the hole lies outside the solid.
    for (int k = 0; k < 60; ++k) AddTriangle(*mesh, it[k], ot[k], it[k + 1]);
    for (int k = 0; k < 60; ++k) AddTriangle(*mesh, it[k + 1], ot[k], ot[k + 1]);
    for (int k = 0; k < 60; ++k) AddTriangle(*mesh, ib[k], ib[k + 1], ob[k + 1]);
    for (int k = 0; k < 60; ++k) AddTriangle(*mesh, ib[k], ob[k + 1], ob[k]);
    for (int k = 0; k < 60; ++k) AddTriangle(*mesh, it[k], it[k + 1], ib[k]);
    for (int k = 0; k < 60; ++k) AddTriangle(*mesh, it[k + 1], ib[k + 1], ib[k]);
    for (int k = 0; k < 60; ++k) AddTriangle(*mesh, ot[k], ob[k], ot[k + 1]);
    for (int k = 0; k < 60; ++k) AddTriangle(*mesh, ot[k + 1], ob[k], ob[k + 1]);
    return true;
}

namespace {

// The eight triangles shared by the roof and the wedge: base, front slope, ends, back.
void BuildGable(CSTLModel& mesh, float x, float y, const P3& r0, const P3& rx) {
    // The rectangle lies on z = 0 with a corner at the origin. r0 and rx are the ends of the
    // ridge, at x = 0 and at the full x.
    const P3 o{0, 0, 0}, px{x, 0, 0}, pxy{x, y, 0}, py{0, y, 0};
    AddTriangle(mesh, o, pxy, px);
    AddTriangle(mesh, o, py, pxy);
    AddTriangle(mesh, o, px, rx);
    AddTriangle(mesh, o, rx, r0);
    AddTriangle(mesh, r0, pxy, py);
    AddTriangle(mesh, r0, rx, pxy);
    AddTriangle(mesh, rx, px, pxy);
    AddTriangle(mesh, r0, py, o);
}

}  // namespace

bool RoofGenerator::Generate(const void* sizes, CSTLModel* mesh) {
    const float* s = SizesOr(sizes, m_fDefaults);
    mesh->Clear();
    // The ridge runs above the middle of the depth, so both long sides slope.
    BuildGable(*mesh, s[0], s[1], {0, s[1] / 2, s[2]}, {s[0], s[1] / 2, s[2]});
    return true;
}

bool WedgeGenerator::Generate(const void* sizes, CSTLModel* mesh) {
    const float* s = SizesOr(sizes, m_fDefaults);
    mesh->Clear();
    // The ridge stands above the back edge, which makes the back upright and leaves one slope.
    BuildGable(*mesh, s[0], s[1], {0, s[1], s[2]}, {s[0], s[1], s[2]});
    return true;
}

bool StarGenerator::Generate(const void* sizes, CSTLModel* mesh) {
    const float* s = SizesOr(sizes, m_fDefaults);
    const float inner = s[0], outer = s[1], height = s[2];
    // The fraction is dropped before the range test, unlike in the prism: 30.9 passes as 30 and
    // 4.9 is refused as 4.
    const int points = static_cast<int>(s[3]);
    if (inner > outer || points < 5 || points > 30) return false;
    mesh->Clear();
    // half is half a step, 36 degrees for five points, and puts each tip midway between two
    // notches.
    const float step = kTwoPi / static_cast<float>(points), half = 3.1415927f / static_cast<float>(points);
    std::vector<P3> outline;
    for (int i = 0; i < points; ++i) {
        const float a = static_cast<float>(i) * step, b = a + half;
        // Notch first, then tip: five points give ten corners and, with the closing copy, an
        // outline of eleven entries and 20 triangles. Equal radii are allowed and give an even
        // polygon with twice as many corners as points.
        outline.push_back({inner * std::cos(a), inner * std::sin(a), 0});
        outline.push_back({outer * std::cos(b), outer * std::sin(b), 0});
    }
    outline.push_back(outline.front());
    BuildPointed(outline, height, *mesh);
    return true;
}
