#pragma once
// The editor's views in the window, as the editor page's handlers reach them: the drawing
// canvas over the picture, the picture view that shows the picture being edited and the
// background view around it. The window registers its views when it builds the editor; tests
// register their own. Main thread only.

#include <opencv2/core.hpp>

class CGDrawView;

class EditorViews {
public:
    virtual ~EditorViews() = default;
    // The canvas, or null until the first picture (and after it left the window).
    virtual CGDrawView* drawView() = 0;
    // Null takes the canvas out, so that the next picture gets a new one.
    virtual void setDrawView(CGDrawView* view) = 0;
    // The picture view (myimageView) shows the picture (BGR or gray samples); an empty
    // matrix empties it.
    virtual void showPicture(const cv::Mat& picture) = 0;
    // The background view (Bg_imageView): resetCursorRects and resignFirstResponder.
    virtual void resetBackgroundCursor() = 0;
};

// Null while no window (or test) has registered its views.
EditorViews* CurrentEditorViews();
void SetEditorViews(EditorViews* views);
// The canvas of the registered views, or null.
CGDrawView* CurrentDrawView();
