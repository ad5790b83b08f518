#pragma once
// Stable insertion sort of records by their x: the runs sorted here (a scan line's crossings,
// a sweep's active edges) are nearly always in order already, and equal x keep arrival order.

template <class T>
inline void SortByX(T* e, int n) {
    for (int at = 1; at < n; ++at) {
        if (!(e[at - 1].x > e[at].x)) continue;
        const T moved = e[at];
        int hole = at;
        while (hole > 0 && e[hole - 1].x > moved.x) {
            e[hole] = e[hole - 1];
            --hole;
        }
        e[hole] = moved;
    }
}
