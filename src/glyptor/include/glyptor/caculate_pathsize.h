#pragma once
// CaculatePathsize: examines sliced layers given as closed outlines. It rasterises each
// layer, finds the parts of the filled area narrower than a chosen width and measures the
// material width at points along the outlines; it also traces a one-pixel line image into
// segments with their perpendicular bisectors. Everything is in pixels: outline
// coordinates are multiplied by the scale (pixels per unit) when drawn.
//
// L_POINT: x is the image column, y the row. L_LINE: x is the row, y the column.

#include <opencv2/core/types_c.h>

#include <list>

#include "glyptor/basic_image_process.h"
#include "glyptor/glyptor_export.h"

namespace imgpro {

struct L_POINT {
    float x = 0;
    float y = 0;
    float w = 9999;  // width measured at the point; 9999: not measured
    bool flag = false;
    int index = 0;
};

struct PATH_LOOP {
    std::list<L_POINT> points;  // closed: the last point repeats the first
    int index = 0;
};

struct LAYERLIST {
    std::list<PATH_LOOP> loops;
    int index = 0;
};

// A segment and its perpendicular bisector y = k x + b; for y1 == y2 the bisector is the
// line x = mid.x, stored as k = FLT_MAX and b = mid.x.
struct L_LINE {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    L_POINT mid;
    float k = 0;
    float b = 0;
};

}  // namespace imgpro

class GLYPTOR_API CaculatePathsize {
public:
    using Loop = std::list<imgpro::L_POINT>;

    CaculatePathsize();
    ~CaculatePathsize();
    CaculatePathsize(const CaculatePathsize&) = delete;
    CaculatePathsize& operator=(const CaculatePathsize&) = delete;

    bool SetMainImageSize(float width, float height, int scale);
    // Processes every layer in order; always returns 0.1.
    float CaculatePathssize(std::list<std::list<Loop>> layers, float f, int n);
    void drawLayer(std::list<Loop> loops, int layerIndex, float f, int n);
    void FindThePathNeedCaculate(float f, int n);
    bool FindDisAndInsertPoint(Loop& loop, imgpro::L_POINT& p1, imgpro::L_POINT& p2, Loop::iterator& position,
                               int step);
    void FindW(imgpro::L_POINT& from, imgpro::L_POINT& at);
    void findDis(IplImage* image, std::list<imgpro::L_LINE>& lines, int& x0, int& y0, int row, int col,
                 int prevRow, int prevCol, int& counter, int every);
    void CaculateSize(std::list<imgpro::L_LINE> lines);
    bool FindTheLinePoint(imgpro::L_LINE line, imgpro::L_POINT& p1, imgpro::L_POINT& p2, int& a, int& b,
                          int& c, int& d);

    float m_fReserved;
    int m_nImageWidth;
    int m_nImageHeight;
    int m_nScale;
    IplImage* m_pLayerImage;    // 4 channels: outlines and filled area of the layer
    IplImage* m_pThinImage;     // 1 channel: filled parts narrower than the chosen width
    IplImage* m_pSegmentImage;  // 1 channel: scratch
    IplImage* m_pPathImage;     // 4 channels: outlines and measuring marks
    IplImage* m_pSizeImage;     // 4 channels: segments drawn by CaculateSize
    CBasicImageProcess m_basicProcess;
    std::list<imgpro::LAYERLIST> m_layerList;
};
