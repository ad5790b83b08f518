/*
 * Builds a closed GEOS ring from the outline and one from each stored hole, joins them into a
 * polygon and copies the triangles of its constrained Delaunay triangulation into plain structs.
 * Each run clears the previous triangles, so holes have to be added before Triangulate for them to
 * count.
 */
#include "cdt/constrained_triangulation.h"

#include <geos_c.h>

#include <memory>

namespace cdt {

namespace {

// One GEOS context per call: the reentrant API keeps triangulations independent.
struct Context {
    GEOSContextHandle_t handle = GEOS_init_r();
    ~Context() { GEOS_finish_r(handle); }
};

// Needs at least one point, since the index wraps modulo the size; callers pass three or more. The
// returned ring owns the sequence.
GEOSGeometry* MakeRing(GEOSContextHandle_t h, const std::vector<Point>& points) {
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(points.size() + 1), 2);
    if (!seq) {
        return nullptr;
    }
    // GEOS wants rings closed explicitly: four points give five coordinates, index 4 wrapping to
    // point 0.
    for (unsigned i = 0; i <= points.size(); ++i) {
        const Point& p = points[i % points.size()];
        GEOSCoordSeq_setXY_r(h, seq, i, p.x, p.y);
    }
    return GEOSGeom_createLinearRing_r(h, seq);
}

// Twice the signed area, positive for counter-clockwise: (0,0), (1,0), (0,1) gives 1.
double Cross(const Point& a, const Point& b, const Point& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

}  // namespace

ConstrainedTriangulation::ConstrainedTriangulation(std::vector<Point> outline)
    : m_outline(std::move(outline)) {}

void ConstrainedTriangulation::AddHole(std::vector<Point> hole) {
    if (hole.size() >= 3) {
        m_holes.push_back(std::move(hole));
    }
}

bool ConstrainedTriangulation::Triangulate() {
    m_triangles.clear();
    if (m_outline.size() < 3) {
        return false;
    }
    Context ctx;
    GEOSContextHandle_t h = ctx.handle;
    GEOSGeometry* shell = MakeRing(h, m_outline);
    if (!shell) {
        return false;
    }
    std::vector<GEOSGeometry*> holes;
    for (const auto& hole : m_holes) {
        if (GEOSGeometry* ring = MakeRing(h, hole)) {
            holes.push_back(ring);
        }
    }
    // The polygon takes ownership of its rings.
    GEOSGeometry* polygon =
        GEOSGeom_createPolygon_r(h, shell, holes.data(), static_cast<unsigned>(holes.size()));
    if (!polygon) {
        return false;
    }
    GEOSGeometry* result = GEOSConstrainedDelaunayTriangulation_r(h, polygon);
    GEOSGeom_destroy_r(h, polygon);
    if (!result) {
        return false;
    }
    const int count = GEOSGetNumGeometries_r(h, result);
    for (int i = 0; i < count; ++i) {
        // Borrowed from result, as are the ring and sequence below, so they are not destroyed
        // here.
        const GEOSGeometry* tri = GEOSGetGeometryN_r(h, result, i);
        const GEOSGeometry* ring = tri ? GEOSGetExteriorRing_r(h, tri) : nullptr;
        const GEOSCoordSequence* seq = ring ? GEOSGeom_getCoordSeq_r(h, ring) : nullptr;
        unsigned size = 0;
        if (!seq || !GEOSCoordSeq_getSize_r(h, seq, &size) || size < 3) {
            continue;
        }
        Triangle t{};
        // The ring repeats its first corner at the end; the first three coordinates are the
        // triangle.
        for (unsigned k = 0; k < 3; ++k) {
            GEOSCoordSeq_getXY_r(h, seq, k, &t.p[k].x, &t.p[k].y);
        }
        // Swapping two corners reverses a clockwise triangle.
        if (Cross(t.p[0], t.p[1], t.p[2]) < 0) {
            std::swap(t.p[1], t.p[2]);
        }
        m_triangles.push_back(t);
    }
    GEOSGeom_destroy_r(h, result);
    return !m_triangles.empty();
}

}  // namespace cdt
