#pragma once
// The drawing canvas of the image-to-relief editor: a transparent view lying exactly over
// the displayed picture. While the editor page has a pen, text, eraser or cut tool chosen,
// it records what the user draws as element records, draws them over the picture, takes
// them back one at a time and renders them into the draw mask and the cut mask that the
// relief bridge applies to the picture.
//
// The canvas knows no display: the window hands it pointer, wheel and key events and a
// cairo_t to draw into; what it needs of the window (the page and picture views around it,
// the cursor) it reads and sets through its CanvasHost. Canvas coordinates have their origin
// at the bottom-left corner with y upwards; window coordinates likewise. Main thread only.

#include "common/mac_globe.h"
#include "relief_editor/canvas_geometry.h"
#include "relief_editor/cg_draw_typedef.h"

#include <cairo.h>
#include <opencv2/core.hpp>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

enum class CanvasCursor { Arrow, OpenHand, Crosshair, IBeam, PointingHand, Current };

// The parts of the editor window around the canvas. The window keeps these up to date;
// tests set them directly.
class CanvasHost {
public:
    virtual ~CanvasHost() = default;

    CGSize imageWebViewSize{1000, 700};            // the editor page's web view: fixes the drawing region
    CGRect bgImageViewFrame{{0, 0}, {1000, 700}};  // the background view, window coordinates
    CGRect imageViewFrame{{0, 0}, {1000, 700}};    // the picture view, in the background view
    CGSize initImageSize{1000, 700};               // the picture's size when it was loaded
    CGSize shownImageSize{1000, 700};              // the picture as the picture view shows it
    bool mouseMoveDrawView = true;                 // the pointer is over the background view
    bool imageViewLayerBacked = false;
    std::optional<CanvasCursor> shownCursor;

    // The background view shows the cursor only while the pointer is over it.
    virtual void changMouseCursor(CanvasCursor cursor) {
        if (mouseMoveDrawView) shownCursor = cursor;
    }
    // The canvas asks to be drawn again.
    virtual void setNeedsDisplay() {}
};

// The open text entry of the text tool.
struct HRTextView {
    CGRect frame;
    CGSize minSize, maxSize;
    std::string text;
    RGBAColor textColor;
    double fontSize = 0;  // 0 when the font could not be opened
    bool hasFont = false;
};

// An undo record: a page visit with elements still to be taken back.
struct CanvasBackStep {
    std::string page;
    int backCount = 0;
};

struct CanvasPointerEvent {
    CGPoint locationInWindow;
    int clickCount = 1;
};

class CGDrawView {
public:
    // initWithFrame:WithImageView: of the window: the frame is the aspect-fit rectangle of
    // the picture in the picture view.
    CGDrawView(const CGRect& frame, CanvasHost& host);
    ~CGDrawView();
    CGDrawView(const CGDrawView&) = delete;
    CGDrawView& operator=(const CGDrawView&) = delete;

    void initView();

    // Tools, colours and pages.
    int callbackShape(const std::string& name);
    static int callbackColorType(const std::string& name);
    void set_penColor(int code, float size);
    void setTextFont(const std::string& name);
    void changTextFileColorWithnewColor(const RGBAColor& color);
    void changPageNow(const std::string& page, int ignored = 0);
    void saveStepInfo();
    void previousStep();
    void clearView();
    // Records an element of the current type from a drag's points; true when recorded.
    bool saveDrawModeWithPoints(const std::vector<CGPoint>& points);

    // Input.
    void mouseDown(const CanvasPointerEvent& event);
    void mouseDragged(const CanvasPointerEvent& event);
    void mouseUp(const CanvasPointerEvent& event);
    void mouseMoved(const CanvasPointerEvent& event);
    void scrollWheel(double deltaY);
    void keyUp(int keyCode);
    void cursorUpdate(const CanvasPointerEvent& event);
    bool acceptsFirstResponder() const { return true; }
    CanvasCursor changMouseCursor() const;
    void createTextViewWithStartPoint(CGPoint p);
    // Typing into the open entry: the text replaces the range [location, location+length).
    // Returns whether the change was taken (Return commits the entry and is refused).
    bool textViewShouldChangeTextInRange(size_t location, size_t length, const std::string& replacement);
    void textViewDidChangeSelection();
    void saveText();
    void click_zoomOutImageView();
    void click_zoomInImageView();
    void click_imageViewLock();
    void zoomSize(double factor);

    // Drawing (a context whose user space is the window's device space over the canvas,
    // y downwards; the canvas flips it).
    void drawRect(cairo_t* context);
    void DrawExistFigureWithContextRef(cairo_t* context);
    static std::vector<CGPoint> drawHeartWithStartPoint(CGPoint topLeft, float width);
    static CGSize callBackCutFrameSizeWithLastPoint(CGPoint last, CGPoint first, bool isLockSize);

    // Masks at picture resolution (width W, height H, OpenCV type): white where nothing is
    // drawn (draw mask) or where the picture stays (cut mask). The caller owns them. The
    // picture is the relief bridge's working picture; the editor's commit step hands both
    // masks to the bridge's processDrawOnImageWithDrawMask.
    cv::Mat MapCallBack_Dr_IplImageWithDrawPenArray(const std::vector<CGDrawTypedef>& pens, cv::Size picture,
                                                    int type = CV_8UC3);
    cv::Mat MapCallBack_Cut_IplImageWithDrawPenArray(const std::vector<CGCutTypedef>& cuts, cv::Size picture,
                                                     int type = CV_8UC3);
    // The same at the size and type of the relief bridge's working picture; an empty matrix
    // while no picture is open.
    cv::Mat MapCallBack_Dr_IplImageWithDrawPenArray(const std::vector<CGDrawTypedef>& pens);
    cv::Mat MapCallBack_Cut_IplImageWithDrawPenArray(const std::vector<CGCutTypedef>& cuts);
    static cv::Scalar callBackScalarWithColor(const RGBAColor& color);

    // Drawers of one recorded element (element given) or of the live preview (points given).
    using Points = std::vector<CGPoint>;
    void localScreen_Dr_lineWithCGContext(cairo_t* c, const CGDrawTypedef* element, const Points* nowPoints);
    void localScreen_Dr_curveWithCGContext(cairo_t* c, const CGDrawTypedef* element, const Points* nowPoints);
    void localScreen_Dr_rectWithCGContext(cairo_t* c, const CGDrawTypedef* element, const Points* nowPoints);
    void localScreen_Dr_ArcWithCGContext(cairo_t* c, const CGDrawTypedef* element, const Points* nowPoints);
    void loacScreen_Dr_perfectArcWithCGContext(cairo_t* c, const CGDrawTypedef* element,
                                               const Points* nowPoints);
    void loacScreen_Dr_textFileWithCGContext(cairo_t* c, const CGDrawTypedef* element,
                                             const Points* nowPoints);
    void localScreen_Dr_eraserWithCGContext(cairo_t* c, const CGDrawTypedef* element,
                                            const Points* nowPoints);
    void localScreen_Cut_lineWithCGContext(cairo_t* c, const CGCutTypedef* element, const Points* nowPoints);
    void localScreen_Cut_heartWithCGContext(cairo_t* c, const CGCutTypedef* element, const Points* nowPoints);
    void localScreen_Cut_rectWithCGContext(cairo_t* c, const CGCutTypedef* element, const Points* nowPoints);
    void localScreen_Cut_circleWithCGContext(cairo_t* c, const CGCutTypedef* element,
                                             const Points* nowPoints);
    void localScreen_Cut_circleHoleWithCGContext(cairo_t* c, const CGCutTypedef* element,
                                                 const Points* nowPoints);
    void localScreen_Cut_rectHoleWithCGContext(cairo_t* c, const CGCutTypedef* element,
                                               const Points* nowPoints);
    void localScreen_Cut_heartHoleWithCGContext(cairo_t* c, const CGCutTypedef* element,
                                                const Points* nowPoints);
    void localScreen_Cut_lineHoleWithCGContext(cairo_t* c, const CGCutTypedef* element,
                                               const Points* nowPoints);

    // Mask renderers of one element; zx and zy map canvas units to picture pixels.
    void Map_Dr_lineWith(const CGDrawTypedef& e, cv::Mat& mask, float zx, float zy);
    void Map_Dr_curveWith(const CGDrawTypedef& e, cv::Mat& mask, float zx, float zy);
    void Map_Dr_rectWith(const CGDrawTypedef& e, cv::Mat& mask, float zx, float zy);
    void Map_Dr_ellipseWith(const CGDrawTypedef& e, cv::Mat& mask, float zx, float zy);
    void Map_Dr_perfectArcWith(const CGDrawTypedef& e, cv::Mat& mask, float zx, float zy);
    void Map_Dr_textFileWith(const CGDrawTypedef& e, cv::Mat& mask, float zx, float zy);
    void Map_Dr_eraserWith(const CGDrawTypedef& e, cv::Mat& mask, float zx, float zy);
    void Map_Cut_cusWith(const CGCutTypedef& e, cv::Mat& mask, float zx, float zy);
    void Map_Cut_heartWith(const CGCutTypedef& e, cv::Mat& mask, float zx, float zy);
    void Map_Cut_rectWith(const CGCutTypedef& e, cv::Mat& mask, float zx, float zy);
    void Map_Cut_circleWith(const CGCutTypedef& e, cv::Mat& mask, float zx, float zy);
    void Map_Cut_circleHoleWith(const CGCutTypedef& e, cv::Mat& mask, float zx, float zy);
    void Map_Cut_rectHoleWith(const CGCutTypedef& e, cv::Mat& mask, float zx, float zy);
    void Map_Cut_heartHoleWith(const CGCutTypedef& e, cv::Mat& mask, float zx, float zy);
    void Map_Cut_cusHoleWith(const CGCutTypedef& e, cv::Mat& mask, float zx, float zy);
    void fillPolyWith(cv::Mat& mask, bool isHole, const Points& infoArray, const RGBAColor& color, float zx,
                      float zy);

    // State (public for the page handlers, like the properties they read and set).
    std::vector<CGPoint> points;
    std::vector<CGDrawTypedef> DrawPenArray;
    std::vector<CGCutTypedef> CutArray;
    std::vector<CGDrawTypedef> tempDrawArray;
    std::vector<CGCutTypedef> tempCutArray;
    std::vector<CanvasBackStep> Dr_backStepArray;
    std::optional<std::string> m_pageNow;
    int m_pageStep = 0;
    int Dr_drawType = 0;
    float Dr_penSize = 2.0f;
    RGBAColor Dr_drawColor;
    RGBAColor textFileTitleColor;
    std::optional<std::string> fontName;
    bool Cut_isLockSize = false;
    bool isMove = false;
    std::optional<HRTextView> textView;
    float textViewFrameY = 0;
    CGPoint moveLastPoint;
    bool leftMouseDown = false;
    CGPoint touchBegin;
    CGRect initRect;

    // The view itself.
    CGRect frame;  // in the picture view
    bool hidden = false;
    bool layerBacked = false;
    bool firstResponder = false;
    std::optional<CanvasCursor> cursorRect;  // cursor over the bounds; none when discarded

    CGRect bounds() const { return {{0, 0}, frame.size}; }
    void setIsMove(bool value) { isMove = value; }
    void setCut_isLockSize(bool value) { Cut_isLockSize = value; }

private:
    CGPoint canvasPoint(CGPoint windowPoint) const;
    bool inDrawingRegion(CGPoint windowPoint) const;
    void removeTextView();
    void commitTextEntry();
    void zoomStep(double factor);
    void takeBackNewest(const std::string& page);
    void redraw() { m_host.setNeedsDisplay(); }
    void drawHeart(cairo_t* c, CGPoint start, CGPoint end, bool fill);
    Points heartPolygon(CGPoint start, CGPoint end) const;
    void clearMaskToBlack(cv::Mat& mask, float zx, float zy) const;
    cv::Point mapPoint(CGPoint p, float zx, float zy, int pictureHeight) const;

    CanvasHost& m_host;
};
