#pragma once
// CNearestPointIndex: a uniform grid over a fixed set of points, each owned by a candidate,
// answering the greedy planners' repeated "nearest point of a candidate still in play"
// without scanning every point. The answer is that of the plain scan in entry order: the
// smallest squared distance wins and, among equal distances, the earliest entry, so the
// planned order is the same as with the scan (NearestPlain keeps the scan for comparison).

#include <cstdint>
#include <vector>

class CNearestPointIndex {
public:
    struct Entry {
        double x;
        double y;
        int owner;  // candidate number, 0 to owners - 1
    };
    struct Hit {
        int entry = -1;  // position in the entry list, -1 when no candidate is left
        double distance2 = 0.0;
    };

    CNearestPointIndex(std::vector<Entry> entries, int owners);

    Hit Nearest(double x, double y);
    // The candidate leaves play with all its points.
    void Remove(int owner) { m_alive[owner] = 0; }
    bool IsAlive(int owner) const { return m_alive[owner] != 0; }
    const Entry& At(int entry) const { return m_entries[entry]; }

    // The plain scan over all entries of live owners.
    static Hit NearestPlain(const std::vector<Entry>& entries, const std::vector<std::uint8_t>& alive,
                            double x, double y);

private:
    int CellX(double x) const;
    int CellY(double y) const;
    void ScanCell(int cx, int cy, double x, double y, Hit& best);

    std::vector<Entry> m_entries;
    std::vector<std::uint8_t> m_alive;
    std::vector<std::vector<int>> m_cells;  // entry numbers, dead ones dropped as met
    double m_minX = 0.0;
    double m_minY = 0.0;
    double m_cell = 1.0;
    int m_nx = 1;
    int m_ny = 1;
};
