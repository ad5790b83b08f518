#pragma once
// The value types every position, segment and extent of the geometry kernel, the slicer
// and the path planner is expressed in.
//
// Conventions:
// - Coordinates are doubles without a unit of their own (the mesh and slicer use mm).
// - Points compare equal within 1e-4 per axis (strict); attributes are never compared.
// - An empty box holds +kEmptyBoxValue in every coordinate of its minimum corner and
//   -kEmptyBoxValue in its maximum corner, so growing it by a point makes both corners
//   that point. kEmptyBoxValue is the float 1e20 widened to double, not the double 1e20:
//   stored files and other code compare against that exact value.
// - The edges and boxes are polymorphic (virtual destructor, nothing else virtual). The
//   points are not: the mesh keeps one in every vertex record, the slicer's scan lines
//   hold millions in list nodes, and nothing is deleted through a point pointer.

#include <utility>

namespace geometry_detail {
inline constexpr float kEmptyBoxFloat = 1e20f;
}

// 1.0000000200408773e20
inline constexpr double kEmptyBoxValue = static_cast<double>(geometry_detail::kEmptyBoxFloat);

// Tolerance of CPoint2D::IsEqual and CPoint3D::IsEqual.
inline constexpr double kPointEqualTolerance = 1e-4;

class CPoint2D {
public:
    CPoint2D() = default;
    CPoint2D(double px, double py, int attr1 = 0, int attr2 = 0)
        : x(px), y(py), m_nAttr1(attr1), m_nAttr2(attr2) {}
    CPoint2D(const CPoint2D&) = default;
    CPoint2D& operator=(const CPoint2D&) = default;
    ~CPoint2D() = default;

    // |dx| < 1e-4 and |dy| < 1e-4; attributes are ignored. Inline: the loops' and the scan
    // lines' point tests call it by the million.
    bool IsEqual(const CPoint2D& other) const {
        return __builtin_fabs(x - other.x) < kPointEqualTolerance &&
               __builtin_fabs(y - other.y) < kPointEqualTolerance;
    }

    double x = 0.0;
    double y = 0.0;
    // Free per-point marks of the owner (the slicer keeps a float32 bit pattern in the
    // first and a bit set in the second); copied with the point, never interpreted here.
    int m_nAttr1 = 0;
    int m_nAttr2 = 0;
};

class CPoint3D {
public:
    CPoint3D() = default;
    CPoint3D(double px, double py, double pz) : x(px), y(py), z(pz) {}
    CPoint3D(const CPoint3D&) = default;
    CPoint3D& operator=(const CPoint3D&) = default;
    // Not virtual: the mesh keeps a point in each of its vertex records, and nothing is
    // deleted through a CPoint3D pointer.
    ~CPoint3D() = default;

    // |dx|, |dy| and |dz| all < 1e-4.
    bool IsEqual(const CPoint3D& other) const {
        return __builtin_fabs(x - other.x) < kPointEqualTolerance &&
               __builtin_fabs(y - other.y) < kPointEqualTolerance &&
               __builtin_fabs(z - other.z) < kPointEqualTolerance;
    }

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

class CEdge2D {
public:
    CEdge2D() = default;
    CEdge2D(const CPoint2D& start, const CPoint2D& end) : m_ptStart(start), m_ptEnd(end) {}
    CEdge2D(const CEdge2D&) = default;
    CEdge2D& operator=(const CEdge2D&) = default;
    // No table pointer: the finished layers hold their fill lines as edges by the hundred
    // thousand, and nothing derives from an edge.
    ~CEdge2D() = default;

    // Exchanges the two end points, attributes included.
    void SwapEnds() { std::swap(m_ptStart, m_ptEnd); }

    CPoint2D m_ptStart;
    CPoint2D m_ptEnd;
};

class CEdge3D {
public:
    CEdge3D() = default;
    CEdge3D(const CPoint3D& start, const CPoint3D& end) : m_ptStart(start), m_ptEnd(end) {}
    CEdge3D(const CEdge3D&) = default;
    CEdge3D& operator=(const CEdge3D&) = default;
    virtual ~CEdge3D() = default;

    CPoint3D m_ptStart;
    CPoint3D m_ptEnd;
};

// Results of CBoundBox2D::Relation and CBoundBox3D::Relation.
enum BoxRelation : int {
    kBoxOtherInside = 0,  // the other box lies strictly inside this one
    kBoxThisInside = 1,   // this box lies strictly inside the other
    kBoxApart = 2,        // separated (2D); in 3D also crossing boxes
    kBoxOverlap = 3,      // overlapping, touching, sharing a side, equal
};

class CBoundBox2D {
public:
    CBoundBox2D() = default;
    CBoundBox2D(const CPoint2D& min, const CPoint2D& max) : m_ptMin(min), m_ptMax(max) {}
    CBoundBox2D(const CBoundBox2D&) = default;
    CBoundBox2D& operator=(const CBoundBox2D&) = default;
    virtual ~CBoundBox2D() = default;

    // 0 other inside, 1 this inside other, 2 apart, 3 otherwise; corners are tested with
    // strict comparisons, so touching or equal boxes give 3.
    int Relation(const CBoundBox2D& other) const;
    // Moves the point into the box (x first, then y; min before max); true when nothing
    // had to change. Attributes are left alone.
    bool Clamp(CPoint2D& point) const;
    // Both corners back to the empty values.
    void Reset();

    CPoint2D m_ptMin{kEmptyBoxValue, kEmptyBoxValue};
    CPoint2D m_ptMax{-kEmptyBoxValue, -kEmptyBoxValue};
};

class CBoundBox3D {
public:
    CBoundBox3D() = default;
    CBoundBox3D(const CPoint3D& min, const CPoint3D& max) : m_ptMin(min), m_ptMax(max) {}
    CBoundBox3D(const CBoundBox3D&) = default;
    CBoundBox3D& operator=(const CBoundBox3D&) = default;
    virtual ~CBoundBox3D() = default;

    // As CBoundBox2D::Relation, except that with no corner strictly inside either box the
    // answer is 2 without a separation test (crossing boxes in space give 2 as well).
    int Relation(const CBoundBox3D& other) const;
    void Reset();

    CPoint3D m_ptMin{kEmptyBoxValue, kEmptyBoxValue, kEmptyBoxValue};
    CPoint3D m_ptMax{-kEmptyBoxValue, -kEmptyBoxValue, -kEmptyBoxValue};
};

// Per-axis minimum into the minimum corner, maximum into the maximum corner. Inline: the
// point trees and the mesh grow a box with every point they take.
inline void GrowBoundBox(CBoundBox2D& box, double x, double y) {
    if (x < box.m_ptMin.x) box.m_ptMin.x = x;
    if (y < box.m_ptMin.y) box.m_ptMin.y = y;
    if (x > box.m_ptMax.x) box.m_ptMax.x = x;
    if (y > box.m_ptMax.y) box.m_ptMax.y = y;
}

inline void GrowBoundBox(CBoundBox3D& box, const CPoint3D& point) {
    if (point.x < box.m_ptMin.x) box.m_ptMin.x = point.x;
    if (point.y < box.m_ptMin.y) box.m_ptMin.y = point.y;
    if (point.z < box.m_ptMin.z) box.m_ptMin.z = point.z;
    if (point.x > box.m_ptMax.x) box.m_ptMax.x = point.x;
    if (point.y > box.m_ptMax.y) box.m_ptMax.y = point.y;
    if (point.z > box.m_ptMax.z) box.m_ptMax.z = point.z;
}
