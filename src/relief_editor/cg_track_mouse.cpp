/*
 * Collects the figures drawn with the mouse over a picture, shows them through cairo and paints
 * them into an OpenCV mask. A figure is first pending in drawMutablePointsArray, with the live
 * stroke in points, and is later committed to the holder of its kind, such as Dr_line or Dr_Rect.
 * DrawType says which kind the pending records are, so it may change only after they have been
 * committed or dropped. Undo takes pending figures first and committed steps after them. Screen
 * and mask both go through the holders in the same fixed order of kinds.
 */
#include "relief_editor/cg_track_mouse.h"

#include "relief_editor/mask_raster.h"
#include "relief_editor/overlay_drawing.h"

#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>

namespace {

constexpr int kLineType = 8;

void Label(CGDrawTypedef& holder, int type, const char* name) {
    holder.m_drawNameType = type;
    holder.m_drawName = name;
}

}  // namespace

// Gives each holder the code that the drawing switches use and the word that previousStep looks
// for in the step list. Only the line holder gets a brush size here.
CGTrackMouse::CGTrackMouse(const CGRect& viewFrame, HRImageView*) : StrokeOverlayView(viewFrame, 501) {
    Label(Dr_Arc, 504, "TM_Ellipse");
    Label(Dr_Rect, 503, "TM_Rectangle");
    Label(Dr_Curve, 502, "TM_Curve");
    Label(Dr_PerfectArc, 505, "TM_PerfectArc");
    Label(Dr_line, 501, "TM_Line");
    Dr_line.m_brushSize = 2.0f;
}

// Looks for the words inside the text, case-sensitively, and the first hit in table order wins:
// "rectangle" gives 503, "text in circle" gives 505. Text without a match, the empty one included,
// gives 501.
int CGTrackMouse::callbackShape(const std::string& word) {
    static constexpr std::array<std::pair<const char*, int>, 6> kWords{
        {{"line", 501}, {"curve", 502}, {"rect", 503}, {"ellipse", 504}, {"circle", 505}, {"text", 506}}};
    for (const auto& [w, code] : kWords)
        if (word.find(w) != std::string::npos) return code;
    return 501;
}

void CGTrackMouse::set_drawType(int type) {
    // The switch reads the old DrawType, because the pending records belong to the figure drawn so
    // far. Assigning the new type first would file them under the wrong kind.
    switch (DrawType) {
        case 501:
            commitPending(&Dr_line, "TM_Line");
            break;
        case 502:
            commitPending(&Dr_Curve, "TM_Curve");
            break;
        case 503:
            commitPending(&Dr_Rect, "TM_Rectangle");
            break;
        case 504:
            commitPending(&Dr_Arc, "TM_Ellipse");
            break;
        case 505:
            commitPending(&Dr_PerfectArc, "TM_PerfectArc");
            break;
        // A free-form cut outline is a list of points like a curve, so it shares the curve's
        // holder under its own step word.
        case 401:
            commitPending(&Dr_Curve, "TM_Cut_cus");
            break;
        default:
            commitPending(nullptr, "");
            break;
    }
    DrawType = type;
}

// Unlike set_drawType, this discards the pending figures and the live stroke instead of committing
// them. The draw commands below all switch this way.
void CGTrackMouse::switchDropping(int type) {
    points.clear();
    drawMutablePointsArray.clear();
    DrawType = type;
}

void CGTrackMouse::drawLine() {
    switchDropping(501);
}
void CGTrackMouse::mdrawRect() {
    switchDropping(503);
}
void CGTrackMouse::drawEllipse() {
    switchDropping(504);
}
void CGTrackMouse::drawPerfectArc() {
    switchDropping(505);
}

// Undoes one step: the newest pending figure if there is one, otherwise the last committed step.
// With a committed line and two pending rectangles, the first two calls drop the rectangles and
// the third takes back the line.
void CGTrackMouse::previousStep() {
    if (!drawMutablePointsArray.empty()) {
        drawMutablePointsArray.pop_back();
        points.clear();
    } else if (!backStepArray.empty()) {
        const std::string word = backStepArray.back().drawType;
        if (word == "TM_Line")
            takeBackFrom(&Dr_line);
        else if (word == "TM_Curve")
            takeBackFrom(&Dr_Curve);
        else if (word == "TM_Rectangle")
            takeBackFrom(&Dr_Rect);
        else if (word == "TM_Ellipse")
            takeBackFrom(&Dr_Arc);
        else if (word == "TM_PerfectArc") {
            // A circle step takes back every circle at once.
            Dr_PerfectArc.m_infoArray.clear();
            // The circle records are already cleared above, so no holder is passed.
            takeBackFrom(nullptr);
        } else
            takeBackFrom(nullptr);
    }
    setNeedsDisplay();
}

// Empties the committed holders as well as the pending figures, then hides the view; the cancel
// paths below leave the holders alone.
void CGTrackMouse::clearView() {
    points.clear();
    drawMutablePointsArray.clear();
    for (CGDrawTypedef* holder : {&Dr_Arc, &Dr_Rect, &Dr_Curve, &Dr_PerfectArc, &Dr_line})
        holder->removeAllSubClass();
    setNeedsDisplay();
    hidden = true;
}

// Saving hands over to viewToImage. Cancelling drops only what is pending, and committed figures
// stay visible.
void CGTrackMouse::saveOrCancleDrawContents(bool save) {
    if (save) {
        viewToImage();
        return;
    }
    points.clear();
    drawMutablePointsArray.clear();
    setNeedsDisplay();
}

void CGTrackMouse::onButtonClickOK(int tag) {
    // Other tags are ignored; this one drops the pending figures just as cancelling does.
    if (tag != 998) return;
    points.clear();
    drawMutablePointsArray.clear();
    setNeedsDisplay();
}

// Draws finished records of one kind and, if now is not null, the live stroke after them. Codes
// outside 501 to 505 draw nothing.
void CGTrackMouse::strokeRecords(cairo_t* c, int type, const StrokeRecords& records,
                                 const std::vector<CGPoint>* now) {
    switch (type) {
        case 501:
            localDrawLine(c, records, now);
            break;
        case 502:
            localDrawCurve(c, records, now);
            break;
        case 503:
            localDrawRect(c, records, now);
            break;
        case 504:
            localDrawArc(c, records, now);
            break;
        case 505:
            localDrawPerfectArc(c, records, now);
            break;
        default:
            break;
    }
}

void CGTrackMouse::drawRect(cairo_t* c) {
    if (bounds().isEmpty()) return;
    cairo_save(c);
    // Moves the origin to the bottom edge and turns y upwards, so stored points can be drawn
    // unchanged: in a frame 300 high, y = 20 appears 280 below the top.
    cairo_translate(c, 0, frame.size.height);
    cairo_scale(c, 1, -1);
    // Committed figures go first, so the pending ones and the live stroke lie on top.
    localDrawAnotherPath(c);
    if (DrawType >= 501 && DrawType <= 505)
        strokeRecords(c, DrawType, drawMutablePointsArray, &points);
    else if (DrawType == 506)
        localDrawText(c);
    cairo_restore(c);
}

void CGTrackMouse::localDrawAnotherPath(cairo_t* c) {
    // This order, not the order of drawing, decides which kind covers which. It matches
    // localCallBackIplmage; changing one alone would make overlaps differ between screen and mask.
    const std::pair<int, const CGDrawTypedef*> holders[] = {
        {501, &Dr_line}, {502, &Dr_Curve}, {504, &Dr_Arc}, {505, &Dr_PerfectArc}, {503, &Dr_Rect}};
    for (const auto& [type, holder] : holders)
        if (!holder->m_infoArray.empty()) strokeRecords(c, type, InfoRecords(holder->m_infoArray), nullptr);
}

namespace {

// Every figure of one record or of the live stroke: its first and last point, or all.
template <class Draw>
void EachFigure(const StrokeRecords& records, const std::vector<CGPoint>* now, float penSize,
                const RGBAColor& pen, Draw draw) {
    // Empty records are skipped here, which lets the callbacks below call front() and back()
    // without a test. Each record keeps its own width and colour.
    for (const auto& r : records)
        if (!r->points.empty()) draw(r->points, r->penWidth(), r->penColor);
    // The live stroke has no record yet, so it uses the current pen settings.
    if (now && !now->empty()) draw(*now, penSize, pen);
}

}  // namespace

void CGTrackMouse::localDrawCurve(cairo_t* c, const StrokeRecords& records,
                                  const std::vector<CGPoint>* now) const {
    EachFigure(records, now, m_penSize, m_drawColor,
               [&](const auto& pts, double width, const RGBAColor& color) {
                   overlay_drawing::StrokePolyline(c, pts, width, color, false);
               });
}

// Only the first and last point count. The size is signed: a drag from (50, 40) to (20, 10) passes
// -30 for both sides.
void CGTrackMouse::localDrawRect(cairo_t* c, const StrokeRecords& records,
                                 const std::vector<CGPoint>* now) const {
    EachFigure(records, now, m_penSize, m_drawColor,
               [&](const auto& pts, double width, const RGBAColor& color) {
                   const CGPoint a = pts.front(), b = pts.back();
                   overlay_drawing::DrawRectangle(c, a, {b.x - a.x, b.y - a.y}, width, color, false);
               });
}

// Uses the same signed box as the rectangle, from the first to the last point, and draws the
// ellipse inside it.
void CGTrackMouse::localDrawArc(cairo_t* c, const StrokeRecords& records,
                                const std::vector<CGPoint>* now) const {
    EachFigure(records, now, m_penSize, m_drawColor,
               [&](const auto& pts, double width, const RGBAColor& color) {
                   const CGPoint a = pts.front(), b = pts.back();
                   overlay_drawing::DrawEllipseInRect(c, a, {b.x - a.x, b.y - a.y}, width, color, false);
               });
}

// Paints committed figures only; paintPending covers those not yet committed. Later kinds
// overwrite earlier ones, so a rectangle covers a line even if the line was drawn after it.
void CGTrackMouse::localCallBackIplmage(cv::Mat& mask) {
    if (!Dr_line.m_infoArray.empty()) Map_CallBack_DrawLineWith(mask, InfoRecords(Dr_line.m_infoArray));
    if (!Dr_Curve.m_infoArray.empty()) Map_CallBack_DrawCurveWith(mask, InfoRecords(Dr_Curve.m_infoArray));
    if (!Dr_Arc.m_infoArray.empty()) Map_CallBack_DrawEllipseWith(mask, InfoRecords(Dr_Arc.m_infoArray));
    if (!Dr_PerfectArc.m_infoArray.empty())
        Map_CallBack_DrawPerfectArcWith(mask, InfoRecords(Dr_PerfectArc.m_infoArray));
    if (!Dr_Rect.m_infoArray.empty()) Map_CallBack_DrawRectangleWith(mask, InfoRecords(Dr_Rect.m_infoArray));
}

// The pending records carry no kind of their own, so DrawType selects the painter. The live stroke
// in points is not painted.
void CGTrackMouse::paintPending(cv::Mat& mask) {
    if (drawMutablePointsArray.empty()) return;
    switch (DrawType) {
        case 501:
            Map_CallBack_DrawLineWith(mask, drawMutablePointsArray);
            break;
        case 502:
            Map_CallBack_DrawCurveWith(mask, drawMutablePointsArray);
            break;
        case 503:
            Map_CallBack_DrawRectangleWith(mask, drawMutablePointsArray);
            break;
        case 504:
            Map_CallBack_DrawEllipseWith(mask, drawMutablePointsArray);
            break;
        case 505:
            Map_CallBack_DrawPerfectArcWith(mask, drawMutablePointsArray);
            break;
        default:
            break;
    }
}

// Draws one segment per pair of neighbouring points, so a record with fewer than two points leaves
// no mark.
void CGTrackMouse::Map_CallBack_DrawCurveWith(cv::Mat& mask, const StrokeRecords& records) const {
    for (const auto& r : records)
        for (size_t i = 1; i < r->points.size(); ++i)
            cv::line(mask, pixel(r->points[i - 1], mask), pixel(r->points[i], mask),
                     callBackScalarWithColor(r->penColor), thickness(*r), kLineType, 0);
}

// First and last point are opposite corners. A record with a single point has both in the same
// place and still leaves a dot.
void CGTrackMouse::Map_CallBack_DrawRectangleWith(cv::Mat& mask, const StrokeRecords& records) const {
    for (const auto& r : records)
        if (!r->points.empty())
            cv::rectangle(mask, pixel(r->points.front(), mask), pixel(r->points.back(), mask),
                          callBackScalarWithColor(r->penColor), thickness(*r), kLineType, 0);
}

// Takes its corners from mapped, not from pixel as the rectangle does, and leaves the rasterising
// to DrawInscribedEllipse. Empty records are skipped because front() and back() need at least one
// point.
void CGTrackMouse::Map_CallBack_DrawEllipseWith(cv::Mat& mask, const StrokeRecords& records) const {
    for (const auto& r : records)
        if (!r->points.empty())
            mask_raster::DrawInscribedEllipse(mask, mapped(r->points.front(), mask),
                                              mapped(r->points.back(), mask),
                                              callBackScalarWithColor(r->penColor), thickness(*r));
}
