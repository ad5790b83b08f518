#pragma once
// Shapes drawn on a picture (and cleared from its hole mask) for the engine's own edits.
// Colours are (red, green, blue), stored blue-green-red; thickness is OpenCV's (negative
// fills); lines are 8-connected with no fractional bits. Null images are skipped.

#include <opencv2/core/types_c.h>

#include <vector>

class CDrawOnBoard {
public:
    virtual ~CDrawOnBoard();

    static void drawRect(IplImage* img, IplImage* mask, CvPoint p1, CvPoint p2, int thickness, int red,
                         int green, int blue);
    static void drawLine(IplImage* img, IplImage* mask, CvPoint p1, CvPoint p2, int thickness, int red,
                         int green, int blue);
    static void drawEllipse(IplImage* img, IplImage* mask, CvBox2D area, int thickness, int red, int green,
                            int blue);
    // The open polyline on img only.
    static void drawCurve(IplImage* img, IplImage* mask, std::vector<CvPoint> points, int thickness, int red,
                          int green, int blue);
    // Fills the polygon on img with 255 in every channel.
    static void drawPoly(IplImage* img, IplImage* mask, std::vector<CvPoint> points);
    static void drawFillRect(IplImage* img, IplImage* mask, CvPoint p1, CvPoint p2);
};
