#pragma once
// The cut view: cut shapes over the editor's picture (free outline, rectangle, circle and
// their hole variants; hearts are accepted as a type but never kept), committed shape by
// shape into holders with back steps and painted into a cut mask.

#include "relief_editor/stroke_overlay_view.h"

class CGCutView : public StrokeOverlayView {
public:
    CGCutView(const CGRect& frame, HRImageView* imageView = nullptr);

    // "cus" 401, "rect" 403, "circle" 404, "heart" 402 as substrings in that order; none
    // keeps the current type.
    int callbackShape(const std::string& word) const;
    void changCutTypeisCut(bool cut, bool fill, bool lock);
    void set_drawType(int type) override;
    void previousStep() override;
    void clearView() override;

    void drawRect(cairo_t* context) override;
    void localDrawAnotherPath(cairo_t* context);
    void localCutCurve(cairo_t* c, const StrokeRecords& records, const std::vector<CGPoint>* nowPoints) const;
    void localCutRect(cairo_t* c, const StrokeRecords& records, const std::vector<CGPoint>* nowPoints) const;
    void localCutArc(cairo_t* c, const StrokeRecords& records, const std::vector<CGPoint>* nowPoints) const;

    void localCallBackIplmage(cv::Mat& mask) override;
    void Map_Cut_CallBack_DrawCurveWith(cv::Mat& mask, const StrokeRecords& records) const;
    void Map_Cut_CallBack_DrawRectangleWith(cv::Mat& mask, const StrokeRecords& records) const;
    void Map_Cut_CallBack_DrawEllipseWith(cv::Mat& mask, const StrokeRecords& records) const;
    void Map_CutCallBack_DrawLineWith(cv::Mat& mask, const StrokeRecords& records) const {
        Map_CallBack_DrawLineWith(mask, records);
    }

    bool isFillCut = false;
    bool isLockSize = false;
    CGDrawTypedef Dr_CutRect, Dr_CutCircle, Dr_CutHeart, Dr_CutCus;

private:
    std::shared_ptr<StrokeRecord> makeRecord() const override;
    bool redisplayOnMouseUp() const override { return true; }
    void paintPending(cv::Mat& mask) override;
    void drawShapes(cairo_t* c, int type, const StrokeRecords& records,
                    const std::vector<CGPoint>* now) const;
};
