// The canvas's draw mask and cut mask at picture resolution.
#include "relief_editor/canvas_colors.h"
#include "relief_editor/canvas_font.h"
#include "relief_editor/cg_draw_view.h"
#include "relief_editor/mask_raster.h"
#include "relief_editor/mask_text_writer.h"
#include "relief_editor/working_picture.h"

#include "common/text_conversions.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

using mask_raster::RoundPixel;
using mask_raster::StrokeThickness;

namespace {

// OpenCV's 8-connected line type draws without anti-aliasing, so the figures drawn with it leave
// no blended edge values in a mask.
constexpr int kLineType = 8;
// Fill of the rectangle and circle cuts; the polygon cuts get their white through
// callBackScalarWithColor instead.
const cv::Scalar kSolidWhite(255, 255, 255, 0);

// The canvas bounds against the picture; none for an empty canvas, which has nothing to map.
bool ZoomFactors(const CGRect& bounds, cv::Size picture, float& zx, float& zy) {
    // This test has to come first because the canvas size is the divisor below. The axes scale
    // independently: a 400 x 300 canvas over an 800 x 900 picture gives zx = 2 and zy = 3.
    if (bounds.isEmpty() || picture.width <= 0 || picture.height <= 0) return false;
    zx = static_cast<float>(picture.width / bounds.size.width);
    zy = static_cast<float>(picture.height / bounds.size.height);
    // A tiny canvas side can still push a quotient out of float range. The callers then return the
    // blank mask without using zx or zy.
    return std::isfinite(zx) && std::isfinite(zy);
}

// Unrounded picture coordinates of a canvas point.
cv::Point2d Mapped(CGPoint p, float zx, float zy, int pictureHeight) {
    // Canvas y grows upwards while mask rows grow downwards, hence the subtraction: with a picture
    // 600 high and zy = 2, y = 20 lands on row 560.
    return {p.x * zx, pictureHeight - p.y * zy};
}

// Takes unrounded corners, so that the box is not shifted by rounding before the ellipse is worked
// out. The circle cuts pass -1 as thickness, the pen ellipse a stroke width.
void Ellipse(cv::Mat& mask, cv::Point2d a, cv::Point2d b, const cv::Scalar& color, int thickness) {
    mask_raster::DrawInscribedEllipse(mask, a, b, color, thickness);
}

}  // namespace

cv::Scalar CGDrawView::callBackScalarWithColor(const RGBAColor& color) {
    return CanvasMaskScalar(color);
}

// Rounded counterpart of Mapped, with the same vertical flip. A canvas y of 0 gives pictureHeight
// itself, one row past the last; OpenCV clips such points when it draws.
cv::Point CGDrawView::mapPoint(CGPoint p, float zx, float zy, int pictureHeight) const {
    return {RoundPixel(p.x * zx), RoundPixel(pictureHeight - p.y * zy)};
}

// The zoom factors are picture size over canvas size, so the far corner comes back to the
// picture's own size: a canvas 400 wide at zx = 2 gives 800. cv::rectangle includes that corner
// and clips it at the edge, so the whole mask turns black.
void CGDrawView::clearMaskToBlack(cv::Mat& mask, float zx, float zy) const {
    const CGSize size = bounds().size;
    cv::rectangle(mask, cv::Point(0, 0), cv::Point(RoundPixel(size.width * zx), RoundPixel(size.height * zy)),
                  cv::Scalar(0, 0, 0, 0), -1, kLineType, 0);
}

// Paints the elements in list order on one mask: later ones cover earlier ones, and an eraser
// stroke blackens only what stands before it in the list. The call can also change the canvas,
// since an open text entry is saved first.
cv::Mat CGDrawView::MapCallBack_Dr_IplImageWithDrawPenArray(const std::vector<CGDrawTypedef>& givenPens,
                                                            cv::Size picture, int type) {
    // The copy must be taken before saveText runs. If a caller passes DrawPenArray itself, a copy
    // made afterwards would already hold the new text, and the push below would add it a second
    // time.
    std::vector<CGDrawTypedef> pens = givenPens;
    if (textView) {
        // The open entry becomes an element of the list being rendered, as it joins the
        // canvas's own list.
        const size_t before = DrawPenArray.size();
        saveText();
        // saveText may add nothing. Only a longer list shows that back() is the new entry: going
        // from 3 to 4 elements appends it, while staying at 3 must not repeat an older element.
        if (DrawPenArray.size() > before) pens.push_back(DrawPenArray.back());
    }
    cv::Mat mask = mask_raster::BlankMask(picture, type);
    float zx = 0, zy = 0;
    // Without usable factors the caller still gets a mask of the requested size and type, just
    // with nothing painted on it.
    if (!ZoomFactors(bounds(), picture, zx, zy)) return mask;
    for (const CGDrawTypedef& e : pens) {
        switch (e.m_drawNameType) {
            case 201:
                Map_Dr_lineWith(e, mask, zx, zy);
                break;
            case 202:
                Map_Dr_curveWith(e, mask, zx, zy);
                break;
            case 203:
                Map_Dr_rectWith(e, mask, zx, zy);
                break;
            case 204:
                Map_Dr_ellipseWith(e, mask, zx, zy);
                break;
            case 205:
                Map_Dr_perfectArcWith(e, mask, zx, zy);
                break;
            case 206:
                Map_Dr_textFileWith(e, mask, zx, zy);
                break;
            case 207:
                Map_Dr_eraserWith(e, mask, zx, zy);
                break;
            // An element with another code is skipped and the rest of the list is still painted.
            default:
                break;
        }
    }
    return mask;
}

// List order decides the result. Codes 401 to 404 clear the mask before they fill, so each
// discards the cuts before it, while 405 to 408 paint over what is there. A rectangle, a hole and
// then a circle leave only the circle. A custom cut without points does neither.
cv::Mat CGDrawView::MapCallBack_Cut_IplImageWithDrawPenArray(const std::vector<CGCutTypedef>& cuts,
                                                             cv::Size picture, int type) {
    // The open text entry is saved here too, but the mask is built from the cuts alone.
    if (textView) saveText();
    cv::Mat mask = mask_raster::BlankMask(picture, type);
    float zx = 0, zy = 0;
    if (!ZoomFactors(bounds(), picture, zx, zy)) return mask;
    for (const CGCutTypedef& e : cuts) {
        switch (e.m_cut_Type) {
            case 401:
                Map_Cut_cusWith(e, mask, zx, zy);
                break;
            case 402:
                Map_Cut_heartWith(e, mask, zx, zy);
                break;
            case 403:
                Map_Cut_rectWith(e, mask, zx, zy);
                break;
            case 404:
                Map_Cut_circleWith(e, mask, zx, zy);
                break;
            case 405:
                Map_Cut_circleHoleWith(e, mask, zx, zy);
                break;
            case 406:
                Map_Cut_rectHoleWith(e, mask, zx, zy);
                break;
            case 407:
                Map_Cut_heartHoleWith(e, mask, zx, zy);
                break;
            case 408:
                Map_Cut_cusHoleWith(e, mask, zx, zy);
                break;
            default:
                break;
        }
    }
    return mask;
}

// Takes size and type from the working picture. Without one the result is an empty cv::Mat, not a
// blank mask, so callers have to test for it.
cv::Mat CGDrawView::MapCallBack_Dr_IplImageWithDrawPenArray(const std::vector<CGDrawTypedef>& pens) {
    const auto picture = WorkingPictureFormat();
    return picture ? MapCallBack_Dr_IplImageWithDrawPenArray(pens, picture->size, picture->type) : cv::Mat();
}

cv::Mat CGDrawView::MapCallBack_Cut_IplImageWithDrawPenArray(const std::vector<CGCutTypedef>& cuts) {
    const auto picture = WorkingPictureFormat();
    return picture ? MapCallBack_Cut_IplImageWithDrawPenArray(cuts, picture->size, picture->type) : cv::Mat();
}

// The stroke width follows zx alone, even where zy differs. A brush of 3 at zx = 2 hands 6.5 to
// StrokeThickness.
void CGDrawView::Map_Dr_lineWith(const CGDrawTypedef& e, cv::Mat& mask, float zx, float zy) {
    cv::line(mask, mapPoint(e.m_startPoint, zx, zy, mask.rows), mapPoint(e.m_endPoint, zx, zy, mask.rows),
             callBackScalarWithColor(e.m_colorType), StrokeThickness(e.m_brushSize * zx + 0.5), kLineType, 0);
}

// Joins neighbouring points with straight segments. Starting at index 1 means that a list of no
// points or one point draws nothing.
void CGDrawView::Map_Dr_curveWith(const CGDrawTypedef& e, cv::Mat& mask, float zx, float zy) {
    const Points line = InfoPoints(e.m_infoArray);
    const int t = StrokeThickness(e.m_brushSize * zx + 0.5);
    for (size_t i = 1; i < line.size(); ++i)
        cv::line(mask, mapPoint(line[i - 1], zx, zy, mask.rows), mapPoint(line[i], zx, zy, mask.rows),
                 callBackScalarWithColor(e.m_colorType), t, kLineType, 0);
}

// The points are opposite corners in either order, which cv::rectangle accepts; the vertical flip
// swaps top and bottom anyway.
void CGDrawView::Map_Dr_rectWith(const CGDrawTypedef& e, cv::Mat& mask, float zx, float zy) {
    cv::rectangle(mask, mapPoint(e.m_startPoint, zx, zy, mask.rows),
                  mapPoint(e.m_endPoint, zx, zy, mask.rows), callBackScalarWithColor(e.m_colorType),
                  StrokeThickness(e.m_brushSize * zx + 0.5), kLineType, 0);
}

void CGDrawView::Map_Dr_ellipseWith(const CGDrawTypedef& e, cv::Mat& mask, float zx, float zy) {
    Ellipse(mask, Mapped(e.m_startPoint, zx, zy, mask.rows), Mapped(e.m_endPoint, zx, zy, mask.rows),
            callBackScalarWithColor(e.m_colorType), StrokeThickness(e.m_brushSize * zx + 0.5));
}

// The circle is centred on the start point, and its radius is half the shorter side of the box
// between the two points, measured in picture pixels. Sides of 60 and 40 give a radius of 20.
void CGDrawView::Map_Dr_perfectArcWith(const CGDrawTypedef& e, cv::Mat& mask, float zx, float zy) {
    const cv::Point2d a = Mapped(e.m_startPoint, zx, zy, mask.rows),
                      b = Mapped(e.m_endPoint, zx, zy, mask.rows);
    const float dy = std::fabs(static_cast<float>(b.y - a.y)), dx = std::fabs(static_cast<float>(b.x - a.x));
    const int radius = RoundPixel(std::min(dy, dx) * 0.5);
    // cv::circle rejects a negative radius, so zero is the lower limit.
    cv::circle(mask, mapPoint(e.m_startPoint, zx, zy, mask.rows), std::max(radius, 0),
               callBackScalarWithColor(e.m_colorType), StrokeThickness(e.m_brushSize * zx + 0.5), kLineType,
               0);
}

// Paints a black polyline. The value handed to StrokeThickness is 1 less than a pen of the same
// brush gets: 5.5 instead of 6.5 for a brush of 3 at zx = 2.
void CGDrawView::Map_Dr_eraserWith(const CGDrawTypedef& e, cv::Mat& mask, float zx, float zy) {
    const Points line = InfoPoints(e.m_infoArray);
    const int t = StrokeThickness(e.m_brushSize * zx - 0.5);
    for (size_t i = 1; i < line.size(); ++i)
        cv::line(mask, mapPoint(line[i - 1], zx, zy, mask.rows), mapPoint(line[i], zx, zy, mask.rows),
                 cv::Scalar(0, 0, 0, 0), t, kLineType, 0);
}

void CGDrawView::Map_Dr_textFileWith(const CGDrawTypedef& e, cv::Mat& mask, float zx, float zy) {
    const float s = e.Font_Size;
    const auto font = CanvasFont::fromTable(e.Font_Name, s);
    // An unknown font or an empty text leaves the mask as it was.
    if (!font || e.Font_Info.empty()) return;
    try {
        MaskTextWriter writer(font->path());
        // The letter size follows the vertical factor and drops its fraction: size 18 at zy = 1.3
        // is 23.4 and becomes 23.
        writer.setFont({std::trunc(s * zy), 0.3, 0.1, 0}, 1.0f);
        const CGRect& f = e.Font_frame;
        // The start point lies on the baseline that the screen drawing uses: the frame's
        // top less the font's ascent.
        const int x = RoundPixel(static_cast<float>(zx * (f.origin.x - font->descender())));
        const float baseline = static_cast<float>(f.origin.y + f.size.height - font->ascender());
        // Flips the baseline into mask rows. A frame at y = 50 with height 30 and an ascender of
        // 20 has its baseline at 60; at zy = 2 in a mask of 600 rows that is row 480.
        const int y = RoundPixel(static_cast<float>(mask.rows - static_cast<float>(zy * baseline)));
        writer.putText(mask, StringToWString(e.Font_Info), {x, y}, callBackScalarWithColor(e.Font_Color));
    } catch (const std::exception&) {
        // The font table names a file that is no longer a font: the text is left out.
    }
}

// Shared fill of the custom and heart cuts. A plain cut blackens the mask first, so only its own
// shape remains; a hole keeps the earlier cuts and paints its colour over them.
void CGDrawView::fillPolyWith(cv::Mat& mask, bool isHole, const Points& infoArray, const RGBAColor& color,
                              float zx, float zy) {
    if (!isHole) clearMaskToBlack(mask, zx, zy);
    std::vector<cv::Point> polygon;
    polygon.reserve(infoArray.size());
    for (const CGPoint& p : infoArray) polygon.push_back(mapPoint(p, zx, zy, mask.rows));
    // cv::fillPoly reads the points through this raw pointer, so the vector must not grow between
    // here and the call.
    const cv::Point* contours[] = {polygon.data()};
    const int counts[] = {static_cast<int>(polygon.size())};
    cv::fillPoly(mask, contours, counts, 1, callBackScalarWithColor(color), kLineType, 0);
}

void CGDrawView::Map_Cut_cusWith(const CGCutTypedef& e, cv::Mat& mask, float zx, float zy) {
    const Points outline = InfoPoints(e.m_cut_InfoArray);
    // The test comes before fillPolyWith because that call would clear the mask, and a cut without
    // points would then wipe the cuts before it.
    if (!outline.empty()) fillPolyWith(mask, false, outline, canvas_colors::kWhite, zx, zy);
}

void CGDrawView::Map_Cut_cusHoleWith(const CGCutTypedef& e, cv::Mat& mask, float zx, float zy) {
    const Points outline = InfoPoints(e.m_cut_InfoArray);
    if (!outline.empty()) fillPolyWith(mask, true, outline, e.m_cut_FillColor, zx, zy);
}

// The heart's outline is computed from the two drag points on the canvas and only then mapped, so
// it stretches with the picture when zx and zy differ.
void CGDrawView::Map_Cut_heartWith(const CGCutTypedef& e, cv::Mat& mask, float zx, float zy) {
    fillPolyWith(mask, false, heartPolygon(e.m_cut_StartPoint, e.m_cut_EndPoint), canvas_colors::kWhite, zx,
                 zy);
}

void CGDrawView::Map_Cut_heartHoleWith(const CGCutTypedef& e, cv::Mat& mask, float zx, float zy) {
    fillPolyWith(mask, true, heartPolygon(e.m_cut_StartPoint, e.m_cut_EndPoint), e.m_cut_FillColor, zx, zy);
}

namespace {

// Canvas end point after the size lock has been applied. The rectangle and circle cuts share it,
// so the lock acts alike on both: a start of (10, 20) and a returned size of 30 x 30 give (40,
// 50).
CGPoint LockedEnd(const CGCutTypedef& e) {
    const CGSize size = CGDrawView::callBackCutFrameSizeWithLastPoint(e.m_cut_EndPoint, e.m_cut_StartPoint,
                                                                      e.m_cut_IsLockSize);
    return {e.m_cut_StartPoint.x + size.width, e.m_cut_StartPoint.y + size.height};
}

}  // namespace

// Clearing has to precede the fill, or the white rectangle would be lost and earlier cuts would
// show around it.
void CGDrawView::Map_Cut_rectWith(const CGCutTypedef& e, cv::Mat& mask, float zx, float zy) {
    clearMaskToBlack(mask, zx, zy);
    cv::rectangle(mask, mapPoint(e.m_cut_StartPoint, zx, zy, mask.rows),
                  mapPoint(LockedEnd(e), zx, zy, mask.rows), kSolidWhite, -1, kLineType, 0);
}

// No clearing here: the hole is painted in the element's own fill colour over the cuts already on
// the mask.
void CGDrawView::Map_Cut_rectHoleWith(const CGCutTypedef& e, cv::Mat& mask, float zx, float zy) {
    cv::rectangle(mask, mapPoint(e.m_cut_StartPoint, zx, zy, mask.rows),
                  mapPoint(LockedEnd(e), zx, zy, mask.rows), callBackScalarWithColor(e.m_cut_FillColor), -1,
                  kLineType, 0);
}

// Fills the ellipse inscribed in the box from the start point to the locked end; its corners stay
// unrounded, unlike those of the rectangle cut.
void CGDrawView::Map_Cut_circleWith(const CGCutTypedef& e, cv::Mat& mask, float zx, float zy) {
    clearMaskToBlack(mask, zx, zy);
    Ellipse(mask, Mapped(e.m_cut_StartPoint, zx, zy, mask.rows), Mapped(LockedEnd(e), zx, zy, mask.rows),
            kSolidWhite, -1);
}

void CGDrawView::Map_Cut_circleHoleWith(const CGCutTypedef& e, cv::Mat& mask, float zx, float zy) {
    Ellipse(mask, Mapped(e.m_cut_StartPoint, zx, zy, mask.rows), Mapped(LockedEnd(e), zx, zy, mask.rows),
            callBackScalarWithColor(e.m_cut_FillColor), -1);
}
