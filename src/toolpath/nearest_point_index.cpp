/*
 * Buckets the points into a uniform grid once, then answers each query by visiting square rings of
 * cells outward from the query's cell until no farther ring can win. Removing an owner only clears
 * its flag; ScanCell drops that owner's entries when it next meets them. Queries therefore change
 * the cells and must not run at the same time on one index.
 */
#include "toolpath/nearest_point_index.h"

#include <algorithm>
#include <cmath>

CNearestPointIndex::CNearestPointIndex(std::vector<Entry> entries, int owners)
    : m_entries(std::move(entries)), m_alive(static_cast<std::size_t>(std::max(owners, 0)), 1) {
    if (m_entries.empty()) {
        // One cell keeps the default 1 by 1 grid valid; Nearest then returns entry -1.
        m_cells.resize(1);
        return;
    }
    double maxX = m_entries[0].x;
    double maxY = m_entries[0].y;
    m_minX = maxX;
    m_minY = maxY;
    for (const Entry& e : m_entries) {
        m_minX = std::min(m_minX, e.x);
        m_minY = std::min(m_minY, e.y);
        maxX = std::max(maxX, e.x);
        maxY = std::max(maxY, e.y);
    }
    const double w = maxX - m_minX;
    const double h = maxY - m_minY;
    // About two points per cell; a degenerate extent gets a single row or column.
    const double n = static_cast<double>(m_entries.size());
    m_cell = std::sqrt(std::max(w * h, 1e-12) / n * 2.0);
    m_cell = std::max({m_cell, std::max(w, h) / 4096.0, 1e-6});
    m_nx = std::min(4096, static_cast<int>(w / m_cell) + 1);
    m_ny = std::min(4096, static_cast<int>(h / m_cell) + 1);
    m_cells.resize(static_cast<std::size_t>(m_nx) * m_ny);
    for (int i = 0; i < static_cast<int>(m_entries.size()); ++i) {
        const Entry& e = m_entries[i];
        m_cells[static_cast<std::size_t>(CellY(e.y)) * m_nx + CellX(e.x)].push_back(i);
    }
}

int CNearestPointIndex::CellX(double x) const {
    const double c = std::floor((x - m_minX) / m_cell);
    // Written negated so that NaN lands in cell 0 too. The upper clamp compares doubles, since
    // casting a huge value to int would be undefined.
    if (!(c >= 0)) return 0;
    return c >= m_nx ? m_nx - 1 : static_cast<int>(c);
}

int CNearestPointIndex::CellY(double y) const {
    const double c = std::floor((y - m_minY) / m_cell);
    if (!(c >= 0)) return 0;
    return c >= m_ny ? m_ny - 1 : static_cast<int>(c);
}

namespace {
bool Better(double d2, int entry, const CNearestPointIndex::Hit& best) {
    // Cells are not visited in entry order and ScanCell reorders them, so ties must be settled by
    // entry number.
    return best.entry < 0 || d2 < best.distance2 || (d2 == best.distance2 && entry < best.entry);
}
}  // namespace

void CNearestPointIndex::ScanCell(int cx, int cy, double x, double y, Hit& best) {
    std::vector<int>& cell = m_cells[static_cast<std::size_t>(cy) * m_nx + cx];
    for (std::size_t k = 0; k < cell.size();) {
        const int i = cell[k];
        const Entry& e = m_entries[i];
        if (!m_alive[e.owner]) {
            // The last entry fills the gap and k stays, because the moved entry has not been
            // looked at yet. Dropping is final: no method revives an owner.
            cell[k] = cell.back();
            cell.pop_back();
            continue;
        }
        const double dx = e.x - x;
        const double dy = e.y - y;
        const double d2 = dx * dx + dy * dy;
        if (Better(d2, i, best)) best = {i, d2};
        ++k;
    }
}

CNearestPointIndex::Hit CNearestPointIndex::Nearest(double x, double y) {
    Hit best;
    if (m_entries.empty()) return best;
    const int cx = CellX(x);
    const int cy = CellY(y);
    const int maxRing = std::max({cx, cy, m_nx - 1 - cx, m_ny - 1 - cy});
    for (int r = 0; r <= maxRing; ++r) {
        // Clamping the query into the grid brings it no farther from any grid point, so
        // every point of ring r lies at least (r - 1) cells away.
        if (r >= 2 && best.entry >= 0) {
            const double lb = (r - 1) * m_cell;
            // Strictly greater, so that an equally distant earlier entry is still found. With
            // cells of 2 and a best of 9, ring 2 (4) is scanned and ring 3 (16) ends the search.
            if (lb * lb > best.distance2) break;
        }
        const int x0 = cx - r, x1 = cx + r, y0 = cy - r, y1 = cy + r;
        for (int j = std::max(y0, 0); j <= std::min(y1, m_ny - 1); ++j) {
            const bool edgeRow = j == y0 || j == y1;
            if (edgeRow) {
                for (int i = std::max(x0, 0); i <= std::min(x1, m_nx - 1); ++i) ScanCell(i, j, x, y, best);
            } else {
                if (x0 >= 0) ScanCell(x0, j, x, y, best);
                if (x1 < m_nx && x1 != x0) ScanCell(x1, j, x, y, best);
            }
        }
    }
    return best;
}

CNearestPointIndex::Hit CNearestPointIndex::NearestPlain(const std::vector<Entry>& entries,
                                                         const std::vector<std::uint8_t>& alive, double x,
                                                         double y) {
    Hit best;
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        const Entry& e = entries[i];
        if (!alive[e.owner]) continue;
        const double dx = e.x - x;
        const double dy = e.y - y;
        const double d2 = dx * dx + dy * dy;
        // Entries come in ascending order, so a strict comparison keeps the earliest of equals.
        if (best.entry < 0 || d2 < best.distance2) best = {i, d2};
    }
    return best;
}
