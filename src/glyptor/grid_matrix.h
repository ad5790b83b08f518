#pragma once
// Row-indexed grid matrices of the engine: an array of row pointers into one block, so
// they are freed without knowing the row count they were made with (callers may rewrite
// m_nWidth and m_nHeight).

#include <cstddef>

namespace glyptor {

template <typename T>
T** NewGrid(int rows, int cols, const T& fill) {
    const std::size_t r = rows > 0 ? static_cast<std::size_t>(rows) : 0;
    const std::size_t c = cols > 0 ? static_cast<std::size_t>(cols) : 0;
    T** grid = new T*[r > 0 ? r : 1];
    T* block = new T[r * c];
    for (std::size_t i = 0; i < r * c; ++i) {
        block[i] = fill;
    }
    grid[0] = block;
    for (std::size_t i = 1; i < r; ++i) {
        grid[i] = block + i * c;
    }
    return grid;
}

template <typename T>
void FreeGrid(T**& grid) {
    if (grid) {
        delete[] grid[0];
        delete[] grid;
        grid = nullptr;
    }
}

}  // namespace glyptor
