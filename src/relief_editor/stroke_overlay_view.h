#pragma once
// What the tracker view (pen strokes) and the cut view (cut shapes) share: two transparent
// overlay views over the editor's picture that turn every mouse stroke into a stroke
// record, keep the records of the current type on a pending list until a type change
// commits them to a shape holder with a back step, preview them with Cairo and paint them
// into a mask at picture resolution.
//
// No display is needed: the window hands in events with window locations (y upwards, like
// the views) and a cairo_t to draw into. Main thread only.

#include "common/mac_globe.h"
#include "relief_editor/canvas_geometry.h"
#include "relief_editor/cg_draw_typedef.h"
#include "relief_editor/picture_conversions.h"

#include <cairo.h>
#include <opencv2/core.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct CGAffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const CGAffineTransform&) const = default;
};

// The editor's picture view as the overlay views see it: only its layer's transform.
struct HRImageView {
    std::optional<CGAffineTransform> layer;
};

// The placeholder text field of the text type.
struct OverlayTextField {
    CGRect frame;
    std::string placeholder;
    RGBAColor textColor;
    std::string fontName;
    double fontSize = 0;
};

struct OverlayBackStep {
    std::string drawType;
    int count = 0;
};

using StrokeRecords = std::vector<std::shared_ptr<StrokeRecord>>;

class StrokeOverlayView {
public:
    virtual ~StrokeOverlayView() = default;

    static int callbackColorType(const std::string& name);
    void set_penColor(int code, float size);
    virtual void set_drawType(int type) = 0;
    virtual void previousStep() = 0;
    virtual void clearView() = 0;

    void mouseDown(CGPoint locationInWindow);
    void mouseDragged(CGPoint locationInWindow);
    void mouseUp(CGPoint locationInWindow);
    void scrollWheel(double deltaY);
    bool acceptsFirstResponder() const { return true; }

    // The view drawn into a new picture of its bounds.
    PictureSurface viewToImage();
    virtual void drawRect(cairo_t* context) = 0;
    // A picture of the pending line strokes at picture resolution; none unless the current
    // type is 501.
    PictureSurface MapCallBackImage(cv::Size picture) const;
    // A new mask of the picture's size and type, white where nothing is painted. The caller
    // owns it. Nothing in the editor hands these masks to the relief bridge yet.
    cv::Mat MapCallBackIplImage(cv::Size picture, int type = CV_8UC3);
    // The same two at the relief bridge's input image; empty or none without a picture.
    cv::Mat MapCallBackIplImage();
    PictureSurface MapCallBackImage() const;
    virtual void localCallBackIplmage(cv::Mat& mask) = 0;
    static cv::Scalar callBackScalarWithColor(const RGBAColor& color);

    // The line and circle kinds, alike in both views.
    void Map_CallBack_DrawLineWith(cv::Mat& mask, const StrokeRecords& records) const;
    void Map_CallBack_DrawPerfectArcWith(cv::Mat& mask, const StrokeRecords& records) const;
    void localDrawLine(cairo_t* c, const StrokeRecords& records, const std::vector<CGPoint>* nowPoints) const;
    void localDrawPerfectArc(cairo_t* c, const StrokeRecords& records,
                             const std::vector<CGPoint>* nowPoints) const;
    void localDrawText(cairo_t* context);
    void addLableWithFont(const std::string& font, double size);

    CGRect bounds() const { return {{0, 0}, frame.size}; }

    std::vector<CGPoint> points;
    int DrawType = 0;
    float m_penSize = 2.0f;
    StrokeRecords drawMutablePointsArray;
    RGBAColor m_drawColor{0, 0, 0, 1};
    HRImageView* tempImageView = nullptr;
    std::optional<OverlayTextField> textField;
    std::vector<OverlayBackStep> backStepArray;
    CGPoint startPoint, endPoint;

    CGRect frame;  // in the window
    bool hidden = false;
    bool layerBacked = false;
    int displayRequests = 0;
    std::vector<OverlayTextField> subviews;

protected:
    StrokeOverlayView(const CGRect& viewFrame, int initialType);
    virtual std::shared_ptr<StrokeRecord> makeRecord() const;
    virtual bool redisplayOnMouseUp() const = 0;
    virtual void paintPending(cv::Mat& mask) = 0;
    void setNeedsDisplay() { ++displayRequests; }
    // Picture pixel of a view point on a mask; the factors come from the mask's size.
    cv::Point pixel(CGPoint p, const cv::Mat& mask) const;
    cv::Point2d mapped(CGPoint p, const cv::Mat& mask) const;
    static int thickness(const StrokeRecord& record);
    // Appends the pending records to a holder with a back step named `word`, then empties
    // the live points and the pending list.
    void commitPending(CGDrawTypedef* holder, const char* word);
    // Undo of a back step's holder: the last record goes, the step's count drops by one.
    void takeBackFrom(CGDrawTypedef* holder);
};
