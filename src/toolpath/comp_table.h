#pragma once
// A small regular grid of nozzle-height corrections over the build plate, with bilinear
// interpolation between its grid points. Outside the grid on one axis the nearest column
// (or row) is used; beyond a corner the corner value. Units: mm.
//
// Cell of column i, row j = i * rows + j (x index major). The printer's nine platform
// values fill a 3 x 3 table in record order: value k goes to column k / 3, row k % 3.

#include <memory>

class C2DCompTable {
public:
    C2DCompTable() = default;
    virtual ~C2DCompTable() = default;
    C2DCompTable(const C2DCompTable&) = delete;
    C2DCompTable& operator=(const C2DCompTable&) = delete;

    // Discards the values; the new cells are zero until the caller writes them.
    void SetSize(int columns, int rows, double xStart, double xEnd, double yStart, double yEnd);
    void SetAt(int i, int j, double value);
    double GetAt(int i, int j) const;
    // 0.0 for a table without cells.
    double GetValue(double x, double y) const;
    // Fills a 3 x 3 table from the nine platform values in record order.
    void FillFromPlatformLevels(const double levels[9]);

    int GetColumnCount() const { return m_nColumns; }
    int GetRowCount() const { return m_nRows; }

private:
    int m_nColumns = 0;
    int m_nRows = 0;
    double m_dXStart = 0.0;
    double m_dXEnd = 100.0;
    double m_dYStart = 0.0;
    double m_dYEnd = 100.0;
    std::unique_ptr<double[]> m_pCells;
};
