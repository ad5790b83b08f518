/*
 * Turns a grid of integers into two pictures built from solid rectangles, one per cell.
 * Square2Model clears both pictures, chooses for each cell which one is painted and how brightly,
 * and leaves the filling to SetValue. The cell size comes from the width and height given to the
 * constructor, not from the pictures themselves.
 */
#include "customized.h"

#include <opencv2/core/core_c.h>
#include <algorithm>
#include <cstdio>

Customized::Customized(int width, int height) : m_nWidth(width), m_nHeight(height) {}
Customized::~Customized() = default;

bool Customized::Square2Model(int** cells, int rows, int cols, bool grey, bool invert, IplImage* image,
                              IplImage* second) {
    if (!cells || !image || !second || rows == 0 || cols == 0) {
        return false;
    }
    cvZero(image);
    cvZero(second);
    // The division drops the remainder: 400 pixels over 3 columns give cells of 133, which cover
    // 399. A zero count has been refused above because it is the divisor here.
    const int cellWidth = m_nWidth / cols;
    const int cellHeight = m_nHeight / rows;
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            const int v = cells[row][col];
            // A value other than 0 and 1, such as 2, stays unraised in both modes.
            const bool raised = invert ? v == 0 : v == 1;
            if (invert && raised) {
                std::printf("dst has white value (%d,%d)\n", row, col);
            }
            if (!invert) {
                std::printf("flagb false\n");
            }
            if (raised) {
                SetValue(image, row, col, cellWidth, cellHeight, 255);
            } else if (grey) {
                SetValue(image, row, col, cellWidth, cellHeight, 100);
            } else {
                SetValue(second, row, col, cellWidth, cellHeight, 255);
            }
        }
    }
    return true;
}

void Customized::SetValue(IplImage* image, int row, int col, int cellWidth, int cellHeight, int value) {
    // The ranges are half-open and clipped to the picture, so a cell that reaches past the edge is
    // cut off there.
    const int r0 = std::max(0, row * cellHeight), r1 = std::min(image->height, (row + 1) * cellHeight);
    const int c0 = std::max(0, col * cellWidth), c1 = std::min(image->width, (col + 1) * cellWidth);
    for (int r = r0; r < r1; ++r) {
        auto* line = reinterpret_cast<unsigned char*>(image->imageData + r * image->widthStep);
        for (int c = c0; c < c1; ++c) {
            for (int ch = 0; ch < image->nChannels; ++ch) {
                line[c * image->nChannels + ch] = static_cast<unsigned char>(value);
            }
        }
    }
}
