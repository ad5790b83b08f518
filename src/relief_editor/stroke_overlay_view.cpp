/*
 * Collects mouse strokes in view coordinates and turns them into screen drawing or into a mask of
 * the working picture's size. Dragging fills `points`; releasing the button packs them with the
 * current pen into a pending record, except in mode 506, which notes only a start and an end
 * point. The cairo and OpenCV drawing methods read the same kind of record, the latter scaling to
 * the mask and flipping y. commitPending moves pending records to a holder and notes their number
 * as a back step, which takeBackFrom then works off one record at a time.
 */
#include "relief_editor/stroke_overlay_view.h"

#include "relief_editor/canvas_colors.h"
#include "relief_editor/mask_raster.h"
#include "relief_editor/overlay_drawing.h"
#include "relief_editor/working_picture.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>

using mask_raster::RoundPixel;

namespace {
constexpr int kLineType = 8;
}

StrokeOverlayView::StrokeOverlayView(const CGRect& viewFrame, int initialType)
    : DrawType(initialType), frame(viewFrame), layerBacked(true) {}

int StrokeOverlayView::callbackColorType(const std::string& name) {
    return ColorCodeFromName(name);
}

void StrokeOverlayView::set_penColor(int code, float size) {
    // Sizes up to 1 leave the pen unchanged and larger ones are raised to at least 2: 1.5 becomes
    // 2, 5 stays 5.
    if (size > 1) m_penSize = std::max(size, 2.0f);
    // Codes up to 300 do not touch the colour, so such a call changes the size at most.
    if (code <= 300) return;
    m_drawColor = PenColorForCode(code, m_drawColor);
}

std::shared_ptr<StrokeRecord> StrokeOverlayView::makeRecord() const {
    auto record = std::make_shared<StrokeRecord>();
    // A copy, so mouseUp can clear `points` without emptying the record.
    record->points = points;
    record->penColor = m_drawColor;
    char size[64];
    // The width is kept as text with six decimals: 2 is stored as "2.000000".
    std::snprintf(size, sizeof size, "%f", static_cast<double>(m_penSize));
    record->penSize = size;
    return record;
}

void StrokeOverlayView::mouseDown(CGPoint w) {
    if (DrawType == 506) startPoint = {w.x - frame.origin.x, w.y - frame.origin.y};
}

void StrokeOverlayView::mouseDragged(CGPoint w) {
    // The window location is tested against the frame unconverted, as the views always have.
    if (!frame.contains(w)) return;
    // With a 200 by 200 frame at (100, 50), a drag at (130, 90) passes the test and is stored as
    // (30, 40).
    points.push_back({w.x - frame.origin.x, w.y - frame.origin.y});
    setNeedsDisplay();
}

void StrokeOverlayView::mouseUp(CGPoint w) {
    if (DrawType == 506) {
        endPoint = {w.x - frame.origin.x, w.y - frame.origin.y};
    } else {
        // A click without a drag still adds a record, one with no points. The drawing loops
        // therefore test for empty points before using front() and back().
        drawMutablePointsArray.push_back(makeRecord());
        points.clear();
    }
    if (redisplayOnMouseUp()) setNeedsDisplay();
}

void StrokeOverlayView::scrollWheel(double deltaY) {
    if (!tempImageView || !tempImageView->layer) return;
    // Steps multiply: a delta of 1 gives the factor 1.1, and two of them 1.21. Only the linear
    // part of the transform is scaled; its translation stays.
    const double k = 1 + 0.1 * deltaY;
    CGAffineTransform& t = *tempImageView->layer;
    t.a *= k;
    t.b *= k;
    t.c *= k;
    t.d *= k;
}

PictureSurface StrokeOverlayView::viewToImage() {
    PictureSurface picture(cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                                                      std::max(0, RoundPixel(frame.size.width)),
                                                      std::max(0, RoundPixel(frame.size.height))));
    cairo_t* c = cairo_create(picture.get());
    drawRect(c);
    cairo_destroy(c);
    // Completes any pending drawing so that the surface's pixels can be read directly.
    cairo_surface_flush(picture.get());
    return picture;
}

PictureSurface StrokeOverlayView::MapCallBackImage(cv::Size picture) const {
    // Gives a picture in mode 501 only. The size tests also keep the divisions below away from a
    // zero-sized view, so callers must expect null.
    if (DrawType != 501 || bounds().isEmpty() || picture.width <= 0 || picture.height <= 0) return nullptr;
    const double sx = static_cast<float>(picture.width / bounds().size.width);
    const double sy = static_cast<float>(picture.height / bounds().size.height);
    PictureSurface bitmap(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height));
    cairo_t* c = cairo_create(bitmap.get());
    // The bitmap's origin is its lower-left corner, like the view's.
    cairo_translate(c, 0, picture.height);
    // Together with the translation this turns y into height - y: in a bitmap 600 high, y = 100
    // lands in row 500.
    cairo_scale(c, 1, -1);
    for (const auto& record : drawMutablePointsArray) {
        if (record->points.empty()) continue;
        std::vector<CGPoint> path;
        // Only the positions are scaled; the pen width is passed on as recorded.
        for (const CGPoint& p : record->points) path.push_back({p.x * sx, p.y * sy});
        overlay_drawing::StrokePolyline(c, path, record->penWidth(), record->penColor, false);
    }
    cairo_destroy(c);
    cairo_surface_flush(bitmap.get());
    return imageFromCGImageRef(bitmap.get());
}

cv::Mat StrokeOverlayView::MapCallBackIplImage(cv::Size picture, int type) {
    cv::Mat mask = mask_raster::BlankMask(picture, type);
    // An empty view maps nothing (its scale factors would divide by zero).
    if (bounds().isEmpty() || mask.empty()) return mask;
    // Runs before paintPending, so whatever that paints on the same pixels lies on top.
    localCallBackIplmage(mask);
    paintPending(mask);
    return mask;
}

cv::Mat StrokeOverlayView::MapCallBackIplImage() {
    // Without a working picture the result is an empty matrix, which callers must test for.
    const auto picture = WorkingPictureFormat();
    return picture ? MapCallBackIplImage(picture->size, picture->type) : cv::Mat();
}

PictureSurface StrokeOverlayView::MapCallBackImage() const {
    const auto picture = WorkingPictureFormat();
    return picture ? MapCallBackImage(picture->size) : nullptr;
}

cv::Scalar StrokeOverlayView::callBackScalarWithColor(const RGBAColor& color) {
    return OverlayMaskScalar(color);
}

cv::Point2d StrokeOverlayView::mapped(CGPoint p, const cv::Mat& mask) const {
    // For a 400 by 300 view and an 800 by 600 mask both factors are 2, so (100, 50) maps to (200,
    // 500): rows count from the top, view coordinates from the bottom.
    const double sx = static_cast<float>(mask.cols / bounds().size.width);
    const double sy = static_cast<float>(mask.rows / bounds().size.height);
    return {p.x * sx, mask.rows - p.y * sy};
}

cv::Point StrokeOverlayView::pixel(CGPoint p, const cv::Mat& mask) const {
    const cv::Point2d m = mapped(p, mask);
    return {RoundPixel(m.x), RoundPixel(m.y)};
}

int StrokeOverlayView::thickness(const StrokeRecord& record) {
    return mask_raster::StrokeThickness(record.penWidth() + 0.5);
}

void StrokeOverlayView::Map_CallBack_DrawLineWith(cv::Mat& mask, const StrokeRecords& records) const {
    for (const auto& r : records) {
        if (r->points.empty()) continue;
        // Only the ends of the drag count; the points between are ignored. A record with a single
        // point has equal ends and leaves a dot.
        cv::line(mask, pixel(r->points.front(), mask), pixel(r->points.back(), mask),
                 callBackScalarWithColor(r->penColor), thickness(*r), kLineType, 0);
    }
}

void StrokeOverlayView::Map_CallBack_DrawPerfectArcWith(cv::Mat& mask, const StrokeRecords& records) const {
    for (const auto& r : records) {
        if (r->points.empty()) continue;
        const cv::Point2d a = mapped(r->points.front(), mask), b = mapped(r->points.back(), mask);
        const float dy = std::fabs(static_cast<float>(b.y - a.y)),
                    dx = std::fabs(static_cast<float>(b.x - a.x));
        // The centre is the first point, not the middle of the dragged box, and the radius is half
        // the shorter side: a drag of 120 by 80 mask pixels gives 40.
        cv::circle(mask, pixel(r->points.front(), mask), std::max(0, RoundPixel(std::min(dy, dx) * 0.5)),
                   callBackScalarWithColor(r->penColor), thickness(*r), kLineType, 0);
    }
}

void StrokeOverlayView::localDrawLine(cairo_t* c, const StrokeRecords& records,
                                      const std::vector<CGPoint>* nowPoints) const {
    // The stroke in progress is drawn first, so stored lines cover it where they cross;
    // localDrawPerfectArc uses the opposite order.
    if (nowPoints && !nowPoints->empty())
        overlay_drawing::StrokePolyline(c, {nowPoints->front(), nowPoints->back()}, m_penSize, m_drawColor,
                                        false);
    for (const auto& r : records)
        if (!r->points.empty())
            overlay_drawing::StrokePolyline(c, {r->points.front(), r->points.back()}, r->penWidth(),
                                            r->penColor, false);
}

void StrokeOverlayView::localDrawPerfectArc(cairo_t* c, const StrokeRecords& records,
                                            const std::vector<CGPoint>* nowPoints) const {
    for (const auto& r : records)
        if (!r->points.empty())
            overlay_drawing::DrawCircle(c, r->points.front(), r->points.back(), r->penWidth(), r->penColor);
    if (nowPoints && !nowPoints->empty())
        overlay_drawing::DrawCircle(c, nowPoints->front(), nowPoints->back(), m_penSize, m_drawColor);
}

void StrokeOverlayView::localDrawText(cairo_t*) {
    if (!textField) {
        OverlayTextField field;
        field.placeholder = "Hello Word!";
        field.textColor = canvas_colors::kRed;
        textField = field;
        subviews.push_back(field);
    }
    if (!points.empty()) {
        // The frame runs from the first to the last point without being normalised: dragging from
        // (80, 60) to (50, 90) gives width -30 and height 30.
        const CGPoint first = points.front(), last = points.back();
        textField->frame = {first, {last.x - first.x, last.y - first.y}};
    }
}

void StrokeOverlayView::addLableWithFont(const std::string&, double) {
    if (textField) return;
    OverlayTextField field;
    field.frame = {{0, 0}, {60, 30}};
    field.placeholder = "HEllo Word!";
    field.textColor = canvas_colors::kRed;
    field.fontName = "宋体";
    field.fontSize = 10;
    subviews.push_back(field);
}

void StrokeOverlayView::commitPending(CGDrawTypedef* holder, const char* word) {
    const int n = static_cast<int>(drawMutablePointsArray.size());
    // An empty batch adds no back step, so each step noted here stands for at least one record.
    // Without a holder the pending strokes are still cleared below, and so dropped.
    if (holder && n > 0) {
        for (const auto& r : drawMutablePointsArray) holder->m_infoArray.push_back(r);
        backStepArray.push_back({word, n});
    }
    points.clear();
    drawMutablePointsArray.clear();
}

void StrokeOverlayView::takeBackFrom(CGDrawTypedef* holder) {
    if (holder && !holder->m_infoArray.empty()) holder->m_infoArray.pop_back();
    // Requires at least one back step, since back() on an empty container is undefined; the caller
    // has to check first.
    OverlayBackStep& step = backStepArray.back();
    // A step of three records takes three calls: the count goes 3, 2, 1, and the third call
    // removes the step itself.
    if (step.count <= 1)
        backStepArray.pop_back();
    else
        --step.count;
}
