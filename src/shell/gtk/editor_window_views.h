#pragma once
// The window's side of the image editor as its page handlers and the relief conversion see
// it: the canvas the window made over the picture, the picture view and the background view.
// Installed once the window has its views; it outlives the window (the conversion keeps it),
// and without a view controller every call does nothing.

#include "relief_editor/editor_views.h"
#include "relief_editor/relief_conversion.h"

class ViewController;

class EditorWindowViews : public EditorViews, public ReliefEditorWindow {
public:
    static EditorWindowViews& shareInstance();

    // Registers the views of `controller` with the handlers and the conversion; null takes
    // them out again (the window is going).
    void Attach(ViewController* controller);

    CGDrawView* drawView() override;
    // The window owns its canvas: it can only be taken out, not replaced.
    void setDrawView(CGDrawView* view) override;
    void showPicture(const cv::Mat& picture) override;
    void resetBackgroundCursor() override;

    void ShowEditedPicture(const cv::Mat& picture) override;
    void RemoveCanvas() override;

private:
    ViewController* m_controller = nullptr;
};
