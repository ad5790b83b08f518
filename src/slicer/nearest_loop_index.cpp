/*
 * Sorts the points of all loops into a flat grid once, then answers each query by searching square
 * rings of cells outward from the query point until no farther cell can win. The constructor fixes
 * the cell size, groups the points by cell with a counting sort and leaves everything unchanged
 * afterwards. Queries write no member; the only state that changes between them is the loops' own
 * flags, read through the stored pointers.
 */
#include "slicer/nearest_loop_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

CNearestLoopIndex::CNearestLoopIndex(const CLoopList& list) {
    std::vector<Entry> points;
    for (CLoop* loop : list) {
        // A loop without points still takes an index, so indices match list positions and can
        // settle ties.
        const int index = static_cast<int>(m_loops.size());
        m_loops.push_back(loop);
        if (loop->points == nullptr) continue;
        for (const CPoint2D& p : *loop->points) points.push_back({p.x, p.y, index});
    }
    if (points.empty()) return;

    double maxX = points.front().x, maxY = points.front().y;
    m_minX = maxX;
    m_minY = maxY;
    for (const Entry& e : points) {
        m_minX = std::min(m_minX, e.x);
        m_minY = std::min(m_minY, e.y);
        maxX = std::max(maxX, e.x);
        maxY = std::max(maxY, e.y);
    }
    // About two points per cell over the points' extent.
    const double w = std::max(maxX - m_minX, 1e-9);
    const double h = std::max(maxY - m_minY, 1e-9);
    const double cells = std::max(1.0, static_cast<double>(points.size()) / 2.0);
    // The second term caps the grid at about 4096 cells a side when the points lie almost on a
    // line. 200 points over 100 by 50 give 100 cells wanted, a cell of about 7.07 and a grid of 15
    // by 8.
    m_cell = std::max(std::sqrt(w * h / cells), std::max(w, h) / 4096.0);
    m_nx = std::min(4096, static_cast<int>(w / m_cell) + 1);
    m_ny = std::min(4096, static_cast<int>(h / m_cell) + 1);

    std::vector<int> cellOf(points.size());
    m_cellStart.assign(static_cast<std::size_t>(m_nx) * m_ny + 1, 0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const int c = CellOf(points[i].y, m_minY, m_ny) * m_nx + CellOf(points[i].x, m_minX, m_nx);
        cellOf[i] = c;
        // Counting one slot ahead lets the running sum below turn counts into starts: counts 2, 0,
        // 3 become 0, 2, 2, 5.
        ++m_cellStart[static_cast<std::size_t>(c) + 1];
    }
    for (std::size_t c = 1; c < m_cellStart.size(); ++c) m_cellStart[c] += m_cellStart[c - 1];
    m_entries.resize(points.size());
    std::vector<int> fill(m_cellStart.begin(), m_cellStart.end() - 1);
    for (std::size_t i = 0; i < points.size(); ++i)
        m_entries[static_cast<std::size_t>(fill[cellOf[i]]++)] = points[i];
}

int CNearestLoopIndex::CellOf(double v, double origin, int cells) const {
    const double c = std::floor((v - origin) / m_cell);
    // The negated test also sends NaN to cell 0.
    if (!(c >= 0)) return 0;
    return c >= cells ? cells - 1 : static_cast<int>(c);
}

CLoop* CNearestLoopIndex::Nearest(const CPoint2D& p) const {
    if (m_entries.empty()) return nullptr;
    // Cell coordinates of p, unclamped (p may lie far outside the points' extent).
    const double fx = std::floor((p.x - m_minX) / m_cell);
    const double fy = std::floor((p.y - m_minY) / m_cell);
    const double limit = 1e9;
    const long cx = static_cast<long>(std::clamp(fx, -limit, limit));
    const long cy = static_cast<long>(std::clamp(fy, -limit, limit));

    double best = std::numeric_limits<double>::infinity();
    int bestLoop = -1;
    auto visit = [&](long i, long j) {
        const int c = static_cast<int>(j) * m_nx + static_cast<int>(i);
        for (int k = m_cellStart[static_cast<std::size_t>(c)];
             k < m_cellStart[static_cast<std::size_t>(c) + 1]; ++k) {
            const Entry& e = m_entries[static_cast<std::size_t>(k)];
            if (m_loops[static_cast<std::size_t>(e.loop)]->flags & kTravelPlacedFlag) continue;
            const double dx = p.x - e.x;
            const double dy = p.y - e.y;
            const double d2 = dx * dx + dy * dy;
            // Cells are visited in ring order, not list order, so equal distances need the
            // explicit index comparison.
            if (d2 < best || (d2 == best && e.loop < bestLoop)) {
                best = d2;
                bestLoop = e.loop;
            }
        }
    };

    // Rings of cells at Chebyshev distance r from p's cell, from the first one that meets
    // the grid; after ring r every point further out lies at least r cells away.
    const long gapX = cx < 0 ? -cx : (cx >= m_nx ? cx - (m_nx - 1) : 0);
    const long gapY = cy < 0 ? -cy : (cy >= m_ny ? cy - (m_ny - 1) : 0);
    const long far = std::max({cx, m_nx - 1 - cx, cy, m_ny - 1 - cy, 0L}) + 1;
    // Starting at the larger gap skips rings wholly off the grid: from column -5, ring 5 is the
    // first to touch column 0. If every loop is marked, the search runs through to `far` and
    // yields null.
    for (long r = std::max(gapX, gapY); r <= far; ++r) {
        const long j0 = std::max(0L, cy - r), j1 = std::min<long>(m_ny - 1, cy + r);
        const long i0 = std::max(0L, cx - r), i1 = std::min<long>(m_nx - 1, cx + r);
        for (long j = j0; j <= j1; ++j) {
            if (j == cy - r || j == cy + r) {
                for (long i = i0; i <= i1; ++i) visit(i, j);
            } else {
                if (cx - r >= 0 && cx - r < m_nx) visit(cx - r, j);
                if (r > 0 && cx + r >= 0 && cx + r < m_nx) visit(cx + r, j);
            }
        }
        // Half a cell of slack keeps points on cell borders safe from rounding.
        const double reach = (static_cast<double>(r) - 0.5) * m_cell;
        // The sign test matters at ring 0, where reach is minus half a cell and its square would
        // pass for a real bound. With cells of 2, ring 3 gives a reach of 5, so a best below 25
        // ends the search.
        if (bestLoop >= 0 && reach > 0 && best < reach * reach) break;
    }
    return bestLoop >= 0 ? m_loops[static_cast<std::size_t>(bestLoop)] : nullptr;
}
