/*
 * Draws cut shapes on screen and paints them into a mask. Strokes of the current type wait in
 * drawMutablePointsArray; when the type changes, set_drawType hands them to the holder of the type
 * being left. Screen drawing shows the holders first, then the waiting strokes and the one still
 * being dragged. The switches over the type codes must agree, since each pairs a shape with its
 * hole variant: 401 with 408, 403 with 406 and 404 with 405.
 */
#include "relief_editor/cg_cut_view.h"

#include "relief_editor/mask_raster.h"
#include "relief_editor/overlay_drawing.h"

#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>

namespace {

constexpr int kLineType = 8;

// The holder's colour and width are only labels for the drawing here, which takes the pen from
// each stroke record.
void Label(CGDrawTypedef& holder, int type, const char* name, const RGBAColor& pen, float width) {
    holder.m_drawNameType = type;
    holder.m_drawName = name;
    holder.m_colorType = pen;
    holder.m_brushSize = width;
}

// A record without cut flags counts as neither filled nor locked.
CutStrokeInfo FlagsOf(const StrokeRecord& r) {
    return r.cutInfo.value_or(CutStrokeInfo{});
}

}  // namespace

CGCutView::CGCutView(const CGRect& viewFrame, HRImageView*) : StrokeOverlayView(viewFrame, 403) {
    Label(Dr_CutCus, 401, "TM_Cut_cus", m_drawColor, m_penSize);
    Label(Dr_CutRect, 403, "TM_Cut_rect", m_drawColor, m_penSize);
    Label(Dr_CutCircle, 404, "TM_Cut_circle", m_drawColor, m_penSize);
    Label(Dr_CutHeart, 402, "TM_Cut_heart", m_drawColor, m_penSize);
}

int CGCutView::callbackShape(const std::string& word) const {
    static constexpr std::array<std::pair<const char*, int>, 4> kWords{
        {{"cus", 401}, {"rect", 403}, {"circle", 404}, {"heart", 402}}};
    // Hole names match their plain shape, because the search is by substring: "cut_recthole" gives
    // 403, not 406.
    for (const auto& [w, code] : kWords)
        if (word.find(w) != std::string::npos) return code;
    return DrawType;
}

void CGCutView::changCutTypeisCut(bool cut, bool fill, bool lock) {
    // Without `cut` the fill is off whatever `fill` says. The flags affect strokes recorded from
    // now on, as makeRecord copies them into each record.
    isFillCut = cut ? fill : false;
    isLockSize = lock;
}

std::shared_ptr<StrokeRecord> CGCutView::makeRecord() const {
    auto record = StrokeOverlayView::makeRecord();
    record->cutInfo = CutStrokeInfo{isFillCut, isLockSize};
    return record;
}

void CGCutView::set_drawType(int type) {
    // The switch looks at the old type, since the waiting strokes were drawn with it. Assigning
    // the new type first would file them under the wrong shape.
    switch (DrawType) {
        case 401:
        case 408:
            commitPending(&Dr_CutCus, "cus");
            break;
        case 403:
        case 406:
            commitPending(&Dr_CutRect, "rect");
            break;
        case 404:
        case 405:
            commitPending(&Dr_CutCircle, "circle");
            break;
        default:
            // Hearts and unknown types have no holder to go to.
            commitPending(nullptr, "");
            break;
    }
    DrawType = type;
}

// Undo takes back waiting strokes first, newest first, and turns to the committed ones only when
// none are left.
void CGCutView::previousStep() {
    if (!drawMutablePointsArray.empty()) {
        drawMutablePointsArray.pop_back();
        // drawRect shows `points` as the stroke in progress, so the removed stroke could stay
        // visible if they were kept.
        points.clear();
    } else if (!backStepArray.empty()) {
        const std::string& word = backStepArray.back().drawType;
        CGDrawTypedef* holder = nullptr;
        if (word.find("heart") != std::string::npos)
            holder = &Dr_CutHeart;
        else if (word.find("circle") != std::string::npos)
            holder = &Dr_CutCircle;
        else if (word.find("rect") != std::string::npos)
            holder = &Dr_CutRect;
        else if (word.find("cus") != std::string::npos)
            holder = &Dr_CutCus;
        // The holder is still null here if the step's word names none of the four shapes.
        takeBackFrom(holder);
    }
    setNeedsDisplay();
}

void CGCutView::clearView() {
    points.clear();
    drawMutablePointsArray.clear();
    for (CGDrawTypedef* holder : {&Dr_CutRect, &Dr_CutCircle, &Dr_CutHeart, &Dr_CutCus})
        holder->removeAllSubClass();
    setNeedsDisplay();
    hidden = true;
}

// `now` is the stroke still being dragged, or null when only finished records are drawn. Hearts
// fall to the default and draw nothing.
void CGCutView::drawShapes(cairo_t* c, int type, const StrokeRecords& records,
                           const std::vector<CGPoint>* now) const {
    switch (type) {
        case 401:
        case 408:
            localCutCurve(c, records, now);
            break;
        case 403:
        case 406:
            localCutRect(c, records, now);
            break;
        case 404:
        case 405:
            localCutArc(c, records, now);
            break;
        default:
            break;
    }
}

void CGCutView::drawRect(cairo_t* c) {
    if (bounds().isEmpty()) return;
    cairo_save(c);
    // Cairo counts y downwards and the view upwards. The shift and the flip together map y to
    // height - y: in a view 100 high, 30 lands at 70.
    cairo_translate(c, 0, frame.size.height);
    cairo_scale(c, 1, -1);
    localDrawAnotherPath(c);
    drawShapes(c, DrawType, drawMutablePointsArray, &points);
    cairo_restore(c);
}

void CGCutView::localDrawAnotherPath(cairo_t* c) {
    if (!Dr_CutCus.m_infoArray.empty()) localCutCurve(c, InfoRecords(Dr_CutCus.m_infoArray), nullptr);
    if (!Dr_CutCircle.m_infoArray.empty()) localCutArc(c, InfoRecords(Dr_CutCircle.m_infoArray), nullptr);
    if (!Dr_CutRect.m_infoArray.empty()) localCutRect(c, InfoRecords(Dr_CutRect.m_infoArray), nullptr);
}

void CGCutView::localCutCurve(cairo_t* c, const StrokeRecords& records,
                              const std::vector<CGPoint>* now) const {
    for (const auto& r : records)
        if (!r->points.empty())
            overlay_drawing::StrokePolyline(c, r->points, r->penWidth(), r->penColor, true);
    if (now && !now->empty()) overlay_drawing::StrokePolyline(c, *now, m_penSize, m_drawColor, false);
}

namespace {

void CutRectangle(cairo_t* c, const std::vector<CGPoint>& pts, double width, const RGBAColor& color,
                  CutStrokeInfo flags) {
    const CGPoint a = pts.front(), b = pts.back();
    const double dx = b.x - a.x, dy = b.y - a.y;
    if (flags.m_isFillCut) {
        CGSize size{dx, dy};
        // The square takes the smaller of the two drags, so 40 across and 25 up gives 25 by 25.
        // The lock has no effect on an unfilled rectangle.
        if (flags.m_isLockSize) {
            const double side = static_cast<float>(std::min(dy, dx));
            size = {side, side};
        }
        overlay_drawing::DrawRectangle(c, a, size, width, color, true);
    } else {
        overlay_drawing::DrawRectangle(c, a, {dx, dy}, width, color, false);
    }
}

}  // namespace

void CGCutView::localCutRect(cairo_t* c, const StrokeRecords& records,
                             const std::vector<CGPoint>* now) const {
    for (const auto& r : records)
        if (!r->points.empty()) CutRectangle(c, r->points, r->penWidth(), r->penColor, FlagsOf(*r));
    // The stroke in progress has no record yet, so it uses the view's current pen and flags.
    if (now && !now->empty()) CutRectangle(c, *now, m_penSize, m_drawColor, {isFillCut, isLockSize});
}

void CGCutView::localCutArc(cairo_t* c, const StrokeRecords& records, const std::vector<CGPoint>* now) const {
    const auto draw = [&](const std::vector<CGPoint>& pts, double width, const RGBAColor& color, bool fill) {
        const CGPoint a = pts.front(), b = pts.back();
        // Only the first and last drag points count; a drag to the left or down gives a negative
        // size.
        overlay_drawing::DrawEllipseInRect(c, a, {b.x - a.x, b.y - a.y}, width, color, fill);
    };
    for (const auto& r : records)
        if (!r->points.empty()) draw(r->points, r->penWidth(), r->penColor, FlagsOf(*r).m_isFillCut);
    if (now && !now->empty()) draw(*now, m_penSize, m_drawColor, isFillCut);
}

// Paints curves, then circles, then rectangles, so where shapes overlap the later kind overwrites
// the earlier.
void CGCutView::localCallBackIplmage(cv::Mat& mask) {
    if (!Dr_CutCus.m_infoArray.empty())
        Map_Cut_CallBack_DrawCurveWith(mask, InfoRecords(Dr_CutCus.m_infoArray));
    if (!Dr_CutCircle.m_infoArray.empty())
        Map_Cut_CallBack_DrawEllipseWith(mask, InfoRecords(Dr_CutCircle.m_infoArray));
    if (!Dr_CutRect.m_infoArray.empty())
        Map_Cut_CallBack_DrawRectangleWith(mask, InfoRecords(Dr_CutRect.m_infoArray));
}

// The counterpart of localCallBackIplmage for strokes not yet in a holder; the current type
// decides how all of them are painted.
void CGCutView::paintPending(cv::Mat& mask) {
    switch (DrawType) {
        case 401:
        case 408:
            Map_Cut_CallBack_DrawCurveWith(mask, drawMutablePointsArray);
            break;
        case 403:
        case 406:
            Map_Cut_CallBack_DrawRectangleWith(mask, drawMutablePointsArray);
            break;
        case 404:
        case 405:
            Map_Cut_CallBack_DrawEllipseWith(mask, drawMutablePointsArray);
            break;
        default:
            break;
    }
}

void CGCutView::Map_Cut_CallBack_DrawCurveWith(cv::Mat& mask, const StrokeRecords& records) const {
    std::vector<std::vector<cv::Point>> contours;
    for (const auto& r : records) {
        if (r->points.empty()) continue;
        std::vector<cv::Point>& contour = contours.emplace_back();
        for (const CGPoint& p : r->points) contour.push_back(pixel(p, mask));
    }
    if (contours.empty()) return;
    // All outlines go into one call, which fills by the even-odd rule: an area inside two outlines
    // at once stays unpainted.
    cv::fillPoly(mask, contours, cv::Scalar(0, 0, 0, 0), kLineType, 0);
}

void CGCutView::Map_Cut_CallBack_DrawRectangleWith(cv::Mat& mask, const StrokeRecords& records) const {
    for (const auto& r : records)
        if (!r->points.empty())
            cv::rectangle(mask, pixel(r->points.front(), mask), pixel(r->points.back(), mask),
                          callBackScalarWithColor(r->penColor), -1, kLineType, 0);
}

void CGCutView::Map_Cut_CallBack_DrawEllipseWith(cv::Mat& mask, const StrokeRecords& records) const {
    for (const auto& r : records)
        if (!r->points.empty())
            mask_raster::DrawInscribedEllipse(mask, mapped(r->points.front(), mask),
                                              mapped(r->points.back(), mask),
                                              callBackScalarWithColor(r->penColor), -1);
}
