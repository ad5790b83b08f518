#pragma once
// Paints a grid of integer cells into the working image (and its hole mask) so that the
// ordinary relief pipeline can take it from there.

#include <opencv2/core/types_c.h>

class Customized {
public:
    Customized(int width, int height);
    virtual ~Customized();

    // grey: paint unraised cells 100 into the picture instead of making them holes;
    // invert: raise the cells holding 0 instead of those holding 1.
    bool Square2Model(int** cells, int rows, int cols, bool grey, bool invert, IplImage* image,
                      IplImage* second);
    void SetValue(IplImage* image, int row, int col, int cellWidth, int cellHeight, int value);

    int m_nWidth;
    int m_nHeight;
};
