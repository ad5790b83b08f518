/*
 * Keeps a table of doubles over a rectangle in one flat array and reads it back by bilinear
 * interpolation. Sizing comes first: it allocates the cells, and until then writes are dropped and
 * reads give 0.0. The interpolation leans on the clamped cell read, which turns neighbours just
 * outside the grid into the edge cells.
 */
#include "toolpath/comp_table.h"

#include <algorithm>

#include "toolpath/step_series.h"

void C2DCompTable::SetSize(int columns, int rows, double xStart, double xEnd, double yStart, double yEnd) {
    m_nColumns = std::max(columns, 0);
    m_nRows = std::max(rows, 0);
    m_dXStart = xStart;
    m_dXEnd = xEnd;
    m_dYStart = yStart;
    m_dYEnd = yEnd;
    const std::size_t count = static_cast<std::size_t>(m_nColumns) * static_cast<std::size_t>(m_nRows);
    // Cells exist only when both counts are at least 1, which keeps the bounds of the clamps in
    // GetAt in order.
    m_pCells = count > 0 ? std::make_unique<double[]>(count) : nullptr;
}

void C2DCompTable::SetAt(int i, int j, double value) {
    if (!m_pCells || i < 0 || j < 0 || i >= m_nColumns || j >= m_nRows) return;
    m_pCells[static_cast<std::size_t>(i) * m_nRows + j] = value;
}

double C2DCompTable::GetAt(int i, int j) const {
    if (!m_pCells) return 0.0;
    i = std::clamp(i, 0, m_nColumns - 1);
    j = std::clamp(j, 0, m_nRows - 1);
    return m_pCells[static_cast<std::size_t>(i) * m_nRows + j];
}

void C2DCompTable::FillFromPlatformLevels(const double levels[9]) {
    SetSize(3, 3, m_dXStart, m_dXEnd, m_dYStart, m_dYEnd);
    for (int k = 0; k < 9; ++k) SetAt(k / 3, k % 3, levels[k]);
}

namespace {
// The interval index along one axis: 0 before the first grid point, count after the last.
int IntervalIndex(double v, double start, double span, int count) {
    // With 3 points over 0 to 100, a value of 25 gives 25 / 100 * 2 + 1 = 1.5, so interval 1,
    // between points 0 and 1.
    const int i = TruncToInt32((v - start) / span * (count - 1) + 1.0);
    return std::clamp(i, 0, count);
}
}  // namespace

double C2DCompTable::GetValue(double x, double y) const {
    if (!m_pCells) return 0.0;
    const int n = m_nColumns;
    const int m = m_nRows;
    // Tables of one column or row, or an empty range, are never used; they answer their
    // first cell instead of dividing by zero.
    const double dx = m_dXEnd - m_dXStart;
    const double dy = m_dYEnd - m_dYStart;
    if (n < 2 || m < 2 || dx == 0.0 || dy == 0.0) return m_pCells[0];
    const int ix = IntervalIndex(x, m_dXStart, dx, n);
    const int iy = IntervalIndex(y, m_dYStart, dy, m);
    // In an outer interval both clamped columns are the same cell, so the slope is zero and the
    // bound of 1e11 only keeps the division finite.
    const double x0 = ix > 0 ? m_dXStart + (ix - 1) * dx / (n - 1) : -1e11;
    const double x1 = ix < n ? m_dXStart + ix * dx / (n - 1) : 1e11;
    const double y0 = iy > 0 ? m_dYStart + (iy - 1) * dy / (m - 1) : -1e11;
    const double y1 = iy < m ? m_dYStart + iy * dy / (m - 1) : 1e11;
    const double g00 = GetAt(ix - 1, iy - 1);
    const double g01 = GetAt(ix - 1, iy);
    const double g10 = GetAt(ix, iy - 1);
    const double g11 = GetAt(ix, iy);
    const double fx = (x - x0) / (x1 - x0);
    const double a = g00 + (g10 - g00) * fx;
    const double b = g01 + (g11 - g01) * fx;
    const double fy = (y - y0) / (y1 - y0);
    return a + (b - a) * fy;
}
