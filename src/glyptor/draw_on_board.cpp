/*
 * Draws basic shapes with OpenCV after converting the engine's C-style images, points and colours.
 * Rectangles, lines and ellipses go through OnImageAndMask, which runs the same drawing step on
 * the picture and then on the mask, so that the pixels drawn stop being holes. Curves, polygons
 * and filled rectangles change the picture only. No state is kept between calls.
 */
#include "draw_on_board.h"

#include <opencv2/imgproc.hpp>

#include "ipl_image_helpers.h"

using glyptor::AsMat;

namespace {

// Red 255 becomes (0, 0, 255). On a one-channel picture OpenCV uses just the first value, so there
// the blue argument sets the brightness.
cv::Scalar Colour(int red, int green, int blue) {
    return cv::Scalar(blue, green, red, 0);
}

std::vector<cv::Point> ToPoints(const std::vector<CvPoint>& points) {
    std::vector<cv::Point> out;
    out.reserve(points.size());
    for (const CvPoint& p : points) {
        out.emplace_back(p.x, p.y);
    }
    return out;
}

// Draws on img in the colour and on mask in 0, skipping a null one.
template <typename Draw>
void OnImageAndMask(IplImage* img, IplImage* mask, const cv::Scalar& colour, Draw draw) {
    if (img) {
        cv::Mat m = AsMat(img);
        draw(m, colour);
    }
    if (mask) {
        cv::Mat m = AsMat(mask);
        draw(m, cv::Scalar::all(0));
    }
}

}  // namespace

CDrawOnBoard::~CDrawOnBoard() = default;

void CDrawOnBoard::drawRect(IplImage* img, IplImage* mask, CvPoint p1, CvPoint p2, int thickness, int red,
                            int green, int blue) {
    OnImageAndMask(img, mask, Colour(red, green, blue), [&](cv::Mat& m, const cv::Scalar& c) {
        cv::rectangle(m, cv::Point(p1.x, p1.y), cv::Point(p2.x, p2.y), c, thickness, cv::LINE_8, 0);
    });
}

void CDrawOnBoard::drawLine(IplImage* img, IplImage* mask, CvPoint p1, CvPoint p2, int thickness, int red,
                            int green, int blue) {
    OnImageAndMask(img, mask, Colour(red, green, blue), [&](cv::Mat& m, const cv::Scalar& c) {
        cv::line(m, cv::Point(p1.x, p1.y), cv::Point(p2.x, p2.y), c, thickness, cv::LINE_8, 0);
    });
}

// Centre and half-axes are taken to the nearest integer (halves to even).
void CDrawOnBoard::drawEllipse(IplImage* img, IplImage* mask, CvBox2D area, int thickness, int red, int green,
                               int blue) {
    const cv::Point centre(cvRound(area.center.x), cvRound(area.center.y));
    // The box holds full lengths while cv::ellipse wants half-axes: a width of 7 gives 3.5 and is
    // drawn as 4, a width of 5 gives 2.5 and is drawn as 2.
    const cv::Size axes(cvRound(area.size.width * 0.5), cvRound(area.size.height * 0.5));
    OnImageAndMask(img, mask, Colour(red, green, blue), [&](cv::Mat& m, const cv::Scalar& c) {
        cv::ellipse(m, centre, axes, area.angle, 0, 360, c, thickness, cv::LINE_8, 0);
    });
}

void CDrawOnBoard::drawCurve(IplImage* img, IplImage*, std::vector<CvPoint> points, int thickness, int red,
                             int green, int blue) {
    // A single point has no segment to draw.
    if (!img || points.size() < 2) {
        return;
    }
    cv::Mat m = AsMat(img);
    const std::vector<std::vector<cv::Point>> lines = {ToPoints(points)};
    cv::polylines(m, lines, false, Colour(red, green, blue), thickness, cv::LINE_8, 0);
}

void CDrawOnBoard::drawPoly(IplImage* img, IplImage*, std::vector<CvPoint> points) {
    if (!img || points.empty()) {
        return;
    }
    cv::Mat m = AsMat(img);
    const std::vector<std::vector<cv::Point>> polygons = {ToPoints(points)};
    // fillPoly joins the last point to the first, so the caller need not repeat it.
    cv::fillPoly(m, polygons, cv::Scalar::all(255), cv::LINE_8, 0);
}

void CDrawOnBoard::drawFillRect(IplImage* img, IplImage*, CvPoint p1, CvPoint p2) {
    if (!img) {
        return;
    }
    cv::Mat m = AsMat(img);
    // The corners run around the outline; listing them out of order would fill a bow tie. p1 and
    // p2 may be any two opposite corners.
    const std::vector<std::vector<cv::Point>> quad = {
        {cv::Point(p1.x, p1.y), cv::Point(p1.x, p2.y), cv::Point(p2.x, p2.y), cv::Point(p2.x, p1.y)}};
    // Sets the first channel only: blue on a colour picture, white on a one-channel one.
    cv::fillPoly(m, quad, cv::Scalar(255, 0, 0, 0), cv::LINE_8, 0);
}
