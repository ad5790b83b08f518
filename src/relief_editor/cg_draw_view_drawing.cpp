// The canvas's drawing of its recorded elements and of the element being dragged.
#include "relief_editor/canvas_colors.h"
#include "relief_editor/canvas_font.h"
#include "relief_editor/cg_draw_view.h"
#include "relief_editor/overlay_drawing.h"

#include <cmath>

using namespace overlay_drawing;

namespace {

// Width and colour of the outline shown while a cut is dragged. Hearts use them for recorded
// elements too, because drawHeart gets only two points and a fill flag.
constexpr double kCutPreviewWidth = 2;
constexpr RGBAColor kCutPreviewColor = canvas_colors::kBlack;

// The two points a drawer uses: the element's own, or the first and last live point.
bool Ends(const CGDrawTypedef* element, const std::vector<CGPoint>* points, CGPoint& first, CGPoint& last) {
    // A recorded element wins over live points, so a caller passes one of the two and null for the
    // other.
    if (element) {
        first = element->m_startPoint;
        last = element->m_endPoint;
        return true;
    }
    // On false, first and last stay unset and the drawer must return without using them. A single
    // live point is enough here: it becomes both ends, so the shape starts with no extent.
    if (!points || points->empty()) return false;
    first = points->front();
    last = points->back();
    return true;
}

// The cut counterpart of Ends. The least count applies to live points only; a recorded element is
// accepted as it is. Hearts ask for 2, since their width is the horizontal distance between the
// ends and one point would give 0.
bool CutEnds(const CGCutTypedef* element, const std::vector<CGPoint>* points, CGPoint& first, CGPoint& last,
             size_t least = 1) {
    if (element) {
        first = element->m_cut_StartPoint;
        last = element->m_cut_EndPoint;
        return true;
    }
    if (!points || points->size() < least) return false;
    first = points->front();
    last = points->back();
    return true;
}

}  // namespace

// Paints recorded elements first and the element being dragged last, so the preview lies on top.
// An empty canvas returns before cairo_save, which keeps save and restore paired.
void CGDrawView::drawRect(cairo_t* c) {
    if (bounds().isEmpty()) return;
    cairo_save(c);
    // Turns the y-downwards context into canvas space with y upwards. The translation must come
    // before the flip: with a height of 700, canvas y 0 lands on device y 700 and canvas y 700 on
    // device y 0. In the opposite order the canvas would fall outside the view.
    cairo_translate(c, 0, frame.size.height);
    cairo_scale(c, 1, -1);
    DrawExistFigureWithContextRef(c);
    // Points exist only between the first drag event inside the canvas and the moment they are
    // cleared. The drawers get a null element here and take size and colour from the current tool
    // state.
    if (!points.empty()) {
        switch (Dr_drawType) {
            case 201:
                localScreen_Dr_lineWithCGContext(c, nullptr, &points);
                break;
            case 202:
                localScreen_Dr_curveWithCGContext(c, nullptr, &points);
                break;
            case 203:
                localScreen_Dr_rectWithCGContext(c, nullptr, &points);
                break;
            case 204:
                localScreen_Dr_ArcWithCGContext(c, nullptr, &points);
                break;
            case 205:
                loacScreen_Dr_perfectArcWithCGContext(c, nullptr, &points);
                break;
            case 207:
                localScreen_Dr_eraserWithCGContext(c, nullptr, &points);
                break;
            case 401:
                localScreen_Cut_lineWithCGContext(c, nullptr, &points);
                break;
            case 402:
                localScreen_Cut_heartWithCGContext(c, nullptr, &points);
                break;
            case 403:
                localScreen_Cut_rectWithCGContext(c, nullptr, &points);
                break;
            case 404:
                localScreen_Cut_circleWithCGContext(c, nullptr, &points);
                break;
            case 405:
                localScreen_Cut_circleHoleWithCGContext(c, nullptr, &points);
                break;
            case 406:
                localScreen_Cut_rectHoleWithCGContext(c, nullptr, &points);
                break;
            case 407:
                localScreen_Cut_heartHoleWithCGContext(c, nullptr, &points);
                break;
            case 408:
                localScreen_Cut_lineHoleWithCGContext(c, nullptr, &points);
                break;
            default:
                break;  // text previews nothing; no tool draws nothing
        }
    }
    cairo_restore(c);
}

// Replays the records in the order they were made, which decides what covers what within each
// array. All cuts come after all pen elements, so a cut lies over a pen stroke even if the stroke
// was drawn later. A type number without a case is skipped.
void CGDrawView::DrawExistFigureWithContextRef(cairo_t* c) {
    for (const CGDrawTypedef& e : DrawPenArray) {
        switch (e.m_drawNameType) {
            case 201:
                localScreen_Dr_lineWithCGContext(c, &e, nullptr);
                break;
            case 202:
                localScreen_Dr_curveWithCGContext(c, &e, nullptr);
                break;
            case 203:
                localScreen_Dr_rectWithCGContext(c, &e, nullptr);
                break;
            case 204:
                localScreen_Dr_ArcWithCGContext(c, &e, nullptr);
                break;
            case 205:
                loacScreen_Dr_perfectArcWithCGContext(c, &e, nullptr);
                break;
            case 206:
                loacScreen_Dr_textFileWithCGContext(c, &e, nullptr);
                break;
            case 207:
                localScreen_Dr_eraserWithCGContext(c, &e, nullptr);
                break;
            default:
                break;
        }
    }
    for (const CGCutTypedef& e : CutArray) {
        switch (e.m_cut_Type) {
            case 401:
                localScreen_Cut_lineWithCGContext(c, &e, nullptr);
                break;
            case 402:
                localScreen_Cut_heartWithCGContext(c, &e, nullptr);
                break;
            case 403:
                localScreen_Cut_rectWithCGContext(c, &e, nullptr);
                break;
            case 404:
                localScreen_Cut_circleWithCGContext(c, &e, nullptr);
                break;
            case 405:
                localScreen_Cut_circleHoleWithCGContext(c, &e, nullptr);
                break;
            case 406:
                localScreen_Cut_rectHoleWithCGContext(c, &e, nullptr);
                break;
            case 407:
                localScreen_Cut_heartHoleWithCGContext(c, &e, nullptr);
                break;
            case 408:
                localScreen_Cut_lineHoleWithCGContext(c, &e, nullptr);
                break;
            default:
                break;
        }
    }
}

void CGDrawView::localScreen_Dr_lineWithCGContext(cairo_t* c, const CGDrawTypedef* e, const Points* pts) {
    CGPoint a, b;
    if (!Ends(e, pts, a, b)) return;
    // A recorded line keeps the size and colour stored with it, so changing the pen later does not
    // alter it; only the preview follows the current pen.
    StrokePolyline(c, {a, b}, e ? e->m_brushSize : Dr_penSize, e ? e->m_colorType : Dr_drawColor, false);
}

void CGDrawView::localScreen_Dr_curveWithCGContext(cairo_t* c, const CGDrawTypedef* e, const Points* pts) {
    // A freehand stroke needs its whole path rather than its two ends. With neither element nor
    // points the path is empty.
    const Points line = e ? InfoPoints(e->m_infoArray) : (pts ? *pts : Points{});
    StrokePolyline(c, line, e ? e->m_brushSize : Dr_penSize, e ? e->m_colorType : Dr_drawColor, false);
}

void CGDrawView::localScreen_Dr_rectWithCGContext(cairo_t* c, const CGDrawTypedef* e, const Points* pts) {
    CGPoint a, b;
    if (!Ends(e, pts, a, b)) return;
    // The size is signed: a drag from (100, 100) to (60, 130) passes {-40, 30}, with the start
    // point kept as the origin whatever the direction.
    DrawRectangle(c, a, {b.x - a.x, b.y - a.y}, e ? e->m_brushSize : Dr_penSize,
                  e ? e->m_colorType : Dr_drawColor, false);
}

void CGDrawView::localScreen_Dr_ArcWithCGContext(cairo_t* c, const CGDrawTypedef* e, const Points* pts) {
    CGPoint a, b;
    if (!Ends(e, pts, a, b)) return;
    DrawEllipseInRect(c, a, {b.x - a.x, b.y - a.y}, e ? e->m_brushSize : Dr_penSize,
                      e ? e->m_colorType : Dr_drawColor, false);
}

void CGDrawView::loacScreen_Dr_perfectArcWithCGContext(cairo_t* c, const CGDrawTypedef* e,
                                                       const Points* pts) {
    CGPoint a, b;
    if (!Ends(e, pts, a, b)) return;
    // Unlike the ellipse, the circle is handed both points and not an origin with a size.
    DrawCircle(c, a, b, e ? e->m_brushSize : Dr_penSize, e ? e->m_colorType : Dr_drawColor);
}

void CGDrawView::loacScreen_Dr_textFileWithCGContext(cairo_t* c, const CGDrawTypedef* e, const Points*) {
    // Text has no live form, so the points are ignored and a call without an element draws
    // nothing.
    if (!e || e->Font_Info.empty()) return;
    const auto font = CanvasFont::fromTable(e->Font_Name, e->Font_Size);
    // The font may be missing. Then face stays null, the descender counts as 0 and cairo's
    // sans-serif face is used below, so the text still appears.
    cairo_font_face_t* face = font ? font->createCairoFace() : nullptr;
    const double descender = font ? font->descender() : 0;
    const CGRect& f = e->Font_frame;
    cairo_save(c);
    // Text is laid out from the top of its frame, in a y-downwards space of its own.
    cairo_translate(c, f.origin.x - descender, f.origin.y + f.size.height);
    // This second flip cancels the one made in drawRect; without it the glyphs would stand on
    // their heads. From here y 0 is the top edge of the text frame.
    cairo_scale(c, 1, -1);
    if (face)
        cairo_set_font_face(c, face);
    else
        cairo_select_font_face(c, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(c, e->Font_Size);
    // The extents depend on the face and size in force, so they are read only after both are set.
    cairo_font_extents_t extents;
    cairo_font_extents(c, &extents);
    SetColor(c, e->Font_Color);
    // cairo_show_text places the baseline at the current point, so moving down by the ascent makes
    // the text hang from the frame's top. With a frame at y 100, height 20 and an ascent of 12,
    // the baseline is at canvas y 108.
    cairo_move_to(c, 0, extents.ascent);
    cairo_show_text(c, e->Font_Info.c_str());
    cairo_restore(c);
    // The context holds its own reference to the face while it is set, so this releases only the
    // reference obtained above. The fallback face is not owned here, hence the test.
    if (face) cairo_font_face_destroy(face);
}

void CGDrawView::localScreen_Dr_eraserWithCGContext(cairo_t* c, const CGDrawTypedef* e, const Points* pts) {
    const Points line = e ? InfoPoints(e->m_infoArray) : (pts ? *pts : Points{});
    // Erasing is painted as a black stroke whatever colour is chosen. Since elements replay in
    // order, it covers earlier strokes, and strokes made afterwards lie over it.
    StrokePolyline(c, line, e ? e->m_brushSize : Dr_penSize, canvas_colors::kBlack, false);
}

void CGDrawView::localScreen_Cut_lineWithCGContext(cairo_t* c, const CGCutTypedef* e, const Points* pts) {
    // A recorded cut uses its own width and colour; the path being dragged uses the fixed preview
    // style.
    if (e)
        StrokePolyline(c, InfoPoints(e->m_cut_InfoArray), e->m_cut_drawSize, e->m_cut_FillColor, true);
    else if (pts)
        StrokePolyline(c, *pts, kCutPreviewWidth, kCutPreviewColor, false);
}

void CGDrawView::localScreen_Cut_lineHoleWithCGContext(cairo_t* c, const CGCutTypedef* e, const Points* pts) {
    // The hole is filled only once recorded; during the drag just its path is stroked, since the
    // area is not yet complete.
    if (e)
        FillPolygon(c, InfoPoints(e->m_cut_InfoArray), e->m_cut_FillColor);
    else if (pts)
        StrokePolyline(c, *pts, kCutPreviewWidth, kCutPreviewColor, false);
}

// Shared by both heart cuts: filled for the hole, stroked for the plain cut.
void CGDrawView::drawHeart(cairo_t* c, CGPoint start, CGPoint end, bool fill) {
    const Points outline = heartPolygon(start, end);
    if (fill)
        FillPolygon(c, outline, kCutPreviewColor);
    else
        StrokePolyline(c, outline, kCutPreviewWidth, kCutPreviewColor, true);
}

// The outline is computed with y downwards, so the start is flipped in and the points are flipped
// back. Both flips use the same height, which cancels out, so resizing the canvas does not shift
// the heart against its start. Only the horizontal distance sets the size; e.y is ignored. With
// height 700, start (100, 600) and e.x 150, the outline starts from (100, 100) with width 50, and
// its lower tip returns to canvas y of about 488.
CGDrawView::Points CGDrawView::heartPolygon(CGPoint s, CGPoint e) const {
    const double h = bounds().size.height;
    Points outline = drawHeartWithStartPoint({s.x, h - s.y}, static_cast<float>(e.x - s.x));
    for (CGPoint& p : outline) p.y = h - p.y;
    return outline;
}

void CGDrawView::localScreen_Cut_heartWithCGContext(cairo_t* c, const CGCutTypedef* e, const Points* pts) {
    CGPoint a, b;
    if (!CutEnds(e, pts, a, b, 2)) return;
    drawHeart(c, a, b, false);
}

void CGDrawView::localScreen_Cut_heartHoleWithCGContext(cairo_t* c, const CGCutTypedef* e,
                                                        const Points* pts) {
    CGPoint a, b;
    if (!CutEnds(e, pts, a, b, 2)) return;
    drawHeart(c, a, b, true);
}

void CGDrawView::localScreen_Cut_rectWithCGContext(cairo_t* c, const CGCutTypedef* e, const Points* pts) {
    CGPoint a, b;
    if (!CutEnds(e, pts, a, b)) return;
    // A recorded cut uses the lock setting stored with it, so switching the lock later does not
    // reshape it; the preview follows the current setting.
    const CGSize size = callBackCutFrameSizeWithLastPoint(b, a, e ? e->m_cut_IsLockSize : Cut_isLockSize);
    DrawRectangle(c, a, size, e ? e->m_cut_drawSize : kCutPreviewWidth,
                  e ? e->m_cut_FillColor : kCutPreviewColor, false);
}

void CGDrawView::localScreen_Cut_rectHoleWithCGContext(cairo_t* c, const CGCutTypedef* e, const Points* pts) {
    CGPoint a, b;
    if (!CutEnds(e, pts, a, b)) return;
    const CGSize size = callBackCutFrameSizeWithLastPoint(b, a, e ? e->m_cut_IsLockSize : Cut_isLockSize);
    // Holes are filled solid black with no outline width, in the preview as well as when recorded,
    // and the stored size and colour play no part.
    DrawRectangle(c, a, size, 0, canvas_colors::kBlack, true);
}

void CGDrawView::localScreen_Cut_circleWithCGContext(cairo_t* c, const CGCutTypedef* e, const Points* pts) {
    CGPoint a, b;
    if (!CutEnds(e, pts, a, b)) return;
    // With the lock on, width and height are equal in magnitude and the ellipse becomes a circle.
    const CGSize size = callBackCutFrameSizeWithLastPoint(b, a, e ? e->m_cut_IsLockSize : Cut_isLockSize);
    DrawEllipseInRect(c, a, size, e ? e->m_cut_drawSize : kCutPreviewWidth,
                      e ? e->m_cut_FillColor : kCutPreviewColor, false);
}

void CGDrawView::localScreen_Cut_circleHoleWithCGContext(cairo_t* c, const CGCutTypedef* e,
                                                         const Points* pts) {
    CGPoint a, b;
    if (!CutEnds(e, pts, a, b)) return;
    const CGSize size = callBackCutFrameSizeWithLastPoint(b, a, e ? e->m_cut_IsLockSize : Cut_isLockSize);
    DrawEllipseInRect(c, a, size, 0, canvas_colors::kBlack, true);
}

// Gives the signed extent from first to last. Locked, both sides take the smaller magnitude and
// keep their own direction: dx 30 and dy -50 become {30, -30}, so the square stays within the
// dragged box and on the same side of the start.
CGSize CGDrawView::callBackCutFrameSizeWithLastPoint(CGPoint last, CGPoint first, bool isLockSize) {
    const double dx = last.x - first.x, dy = last.y - first.y;
    if (!isLockSize) return {dx, dy};
    const double m = std::min(std::fabs(dx), std::fabs(dy));
    return {std::copysign(m, dx), std::copysign(m, dy)};
}

// Traces a heart in a space with y downwards, as a closed run along the upper branch from left to
// right and back along the lower one. The factor w is not the full width: x runs from topLeft.x to
// about 2.27 times w beyond it.
std::vector<CGPoint> CGDrawView::drawHeartWithStartPoint(CGPoint topLeft, float w) {
    std::vector<CGPoint> outline;
    // Each branch takes 228 steps of 0.01 across a range of 2.275, giving 456 points.
    outline.reserve(456);
    const auto point = [&](float t, bool upper) {
        // Squaring before taking the cube root keeps the base non-negative; pow with a negative
        // base and a fractional exponent would give NaN for the left half.
        const float a = static_cast<float>(std::pow(static_cast<double>(t) * t, 1.0 / 3.0));
        const float b = static_cast<float>(std::pow(static_cast<double>(t) * t * t * t, 1.0 / 3.0));
        // The value under the root shrinks towards the ends of the range but stays just above 0 at
        // t 1.1375, about 0.012. A wider range would soon make it negative and yield NaN points.
        const double root = std::sqrt(b - 4.0 * t * t + 4.0);
        // At t 0 the root is 2, so the branches give 1 and -1: the notch lies at 0.2366 w and the
        // tip at 2.2366 w below topLeft.y.
        const double branch = upper ? (a + root) / 2 : (a - root) / 2;
        outline.push_back(
            {topLeft.x + 1.1375 * w + t * static_cast<double>(w), topLeft.y + 1.2366 * w - branch * w});
    };
    for (float t = -1.1375f; t <= 1.1375; t = static_cast<float>(static_cast<double>(t) + 0.01))
        point(t, true);
    // Running backwards joins the two branches at the right-hand end, so the points form one
    // outline without crossing the shape.
    for (float t = 1.1375f; t >= -1.1375; t = static_cast<float>(static_cast<double>(t) - 0.01))
        point(t, false);
    return outline;
}
