#pragma once
// CNearestLoopIndex: a uniform grid over the points of a fixed list of loops, answering the
// travel ordering's repeated "which unmarked loop owns the point nearest to the cursor"
// without scanning every point of every loop each time. It gives the answer of
// NearestLoopInList (slicer/layer_travel.h): the smallest squared distance wins, ties go to
// the loop earlier in the list.
//
// The points are copied when the index is built; loops marked placed (kTravelPlacedFlag)
// later are skipped at query time, so a loop may be edited once it is marked. The loops
// themselves must outlive the index.

#include <vector>

#include "geometry/geometry_types.h"
#include "geometry/loop.h"

class CNearestLoopIndex {
public:
    explicit CNearestLoopIndex(const CLoopList& list);

    // The unmarked loop owning the point nearest to p, or null.
    CLoop* Nearest(const CPoint2D& p) const;

private:
    struct Entry {
        double x;
        double y;
        int loop;  // position of the owning loop in the list
    };

    int CellOf(double v, double origin, int cells) const;

    std::vector<CLoop*> m_loops;
    std::vector<Entry> m_entries;
    std::vector<int> m_cellStart;  // entries of cell c: [m_cellStart[c], m_cellStart[c + 1])
    double m_minX = 0.0;
    double m_minY = 0.0;
    double m_cell = 1.0;
    int m_nx = 0;
    int m_ny = 0;
};
