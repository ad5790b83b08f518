#pragma once
// Constrained Delaunay triangulation of one outline with its holes, in the shape of the
// poly2tri interface the text relief uses: points, an outline, holes, triangulate, the
// triangles. The outline and holes are closed implicitly (the last point connects to the
// first). No point is added: every triangle corner is an input point, and every outline and
// hole edge is an edge of the triangulation. Triangles are handed out counter-clockwise in
// the input coordinates (x right, y up). Holes must lie inside the outline.

#include <vector>

namespace cdt {

struct Point {
    double x;
    double y;
};

struct Triangle {
    Point p[3];
};

class ConstrainedTriangulation {
public:
    explicit ConstrainedTriangulation(std::vector<Point> outline);
    void AddHole(std::vector<Point> hole);
    // False when the polygon cannot be triangulated (fewer than three points, or rejected
    // as invalid); the triangle list is then empty.
    bool Triangulate();
    const std::vector<Triangle>& GetTriangles() const { return m_triangles; }

private:
    std::vector<Point> m_outline;
    std::vector<std::vector<Point>> m_holes;
    std::vector<Triangle> m_triangles;
};

}  // namespace cdt
