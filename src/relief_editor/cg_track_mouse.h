#pragma once
// The drawing tracker view: pen strokes over the editor's picture (lines, curves,
// rectangles, ellipses, circles) and a text field, committed kind by kind into shape
// holders with back steps and painted into a draw mask.

#include "relief_editor/stroke_overlay_view.h"

class CGTrackMouse : public StrokeOverlayView {
public:
    // initWithFrame:WithImageView: (the picture view is not kept).
    CGTrackMouse(const CGRect& frame, HRImageView* imageView = nullptr);

    // "line" 501, "curve" 502, "rect" 503, "ellipse" 504, "circle" 505, "text" 506 as
    // substrings in that order; none gives 501.
    static int callbackShape(const std::string& word);
    void set_drawType(int type) override;
    // Switch type dropping the pending strokes.
    void drawLine();
    void mdrawRect();
    void drawEllipse();
    void drawPerfectArc();
    void previousStep() override;
    void clearView() override;
    void saveOrCancleDrawContents(bool save);
    void onButtonClickOK(int tag);

    void drawRect(cairo_t* context) override;
    void localDrawAnotherPath(cairo_t* context);
    void localDrawCurve(cairo_t* c, const StrokeRecords& records,
                        const std::vector<CGPoint>* nowPoints) const;
    void localDrawRect(cairo_t* c, const StrokeRecords& records, const std::vector<CGPoint>* nowPoints) const;
    void localDrawArc(cairo_t* c, const StrokeRecords& records, const std::vector<CGPoint>* nowPoints) const;

    void localCallBackIplmage(cv::Mat& mask) override;
    void Map_CallBack_DrawCurveWith(cv::Mat& mask, const StrokeRecords& records) const;
    void Map_CallBack_DrawRectangleWith(cv::Mat& mask, const StrokeRecords& records) const;
    void Map_CallBack_DrawEllipseWith(cv::Mat& mask, const StrokeRecords& records) const;

    CGDrawTypedef Dr_Arc, Dr_Rect, Dr_Curve, Dr_PerfectArc, Dr_line;

private:
    bool redisplayOnMouseUp() const override { return false; }
    void paintPending(cv::Mat& mask) override;
    void switchDropping(int type);
    void strokeRecords(cairo_t* c, int type, const StrokeRecords& records, const std::vector<CGPoint>* now);
};
