#pragma once
// Active edges of a scan sweep held as three arrays (x, slope, upper end), sorted by x.

#include <cstddef>

// Puts an edge (x, slope, top) into the first `size` ones sorted by x, after those of equal x
// (the layer processor's stable order).
inline void InsertByX(double* xs, double* slopes, int* tops, std::size_t size, double x, double slope, int top) {
    std::size_t hole = size;
    while (hole > 0 && xs[hole - 1] > x) {
        xs[hole] = xs[hole - 1];
        slopes[hole] = slopes[hole - 1];
        tops[hole] = tops[hole - 1];
        --hole;
    }
    xs[hole] = x;
    slopes[hole] = slope;
    tops[hole] = top;
}
