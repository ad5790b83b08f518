#pragma once
// CTriangleDecompose: ear-cutting triangulation of closed, nested plane loops (outer
// contours with their holes) into flat triangles at one height. The mesh divider
// (geometry/stl_divider.h) caps its two halves with it.
//
// Conventions:
// - Works in integer units: coordinates times m_nScale (100), truncated towards zero;
//   consecutive points closer than 3 units (|dx| + |dy|) collapse into one.
// - The front is a set of directed edges with the region to fill on their left: outer
//   loops (even depth) counter-clockwise, holes (odd depth) clockwise; loops given the
//   other way round are reversed first.
// - Produced triangles are in model units at m_dHeight, counter-clockwise seen from above,
//   normal (0, 0, 1). A front that cannot be finished within n + 10 steps leaves part of
//   the region uncovered; nothing is reported.

#include "geometry/geometry_types.h"
#include "geometry/stl_model.h"
#include "geometry/vh_list.h"

class CLoop;

using CEdge2DFront = VH_CList<CEdge2D, CEdge2D&>;
using CSTLTriangleList = VH_CList<STLTriangle*, STLTriangle*>;

class CTriangleDecompose {
public:
    CTriangleDecompose() = default;
    virtual ~CTriangleDecompose();
    CTriangleDecompose(const CTriangleDecompose&) = delete;
    CTriangleDecompose& operator=(const CTriangleDecompose&) = delete;

    // Appends the loop's edges and those of its nested loops (recursively).
    void AddLoop(CLoop& loop);
    // Triangles for the current front, appended to m_Triangles; empties the front.
    int Decompose();
    void ClearTriangles();
    void ClearEdges();

    double m_dHeight = 0.0;
    CEdge2DFront m_Edges{10};
    CSTLTriangleList m_Triangles{10};
    int m_nScale = 100;

private:
    void AddTriangle(const CPoint2D& a, const CPoint2D& b, const CPoint2D& c);
    void AddLastTriangle();
};
