#pragma once
// The image editor's draw view in the main window: the canvas (CGDrawView), the GTK area
// that shows it on the picture view, and the host through which the canvas reads the
// frames around it and moves or zooms the picture. The tracker and cut overlay views, when
// the editor has them, get areas of their own over the picture too. Main thread only.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

#include "relief_editor/canvas_geometry.h"

class CGDrawView;
class StrokeOverlayView;

class PictureCanvas {
public:
    // What the canvas reads of the window; the window keeps it current, the canvas moves
    // and zooms the picture view through it.
    struct Frames {
        CGSize imageWebViewSize;
        CGRect bgImageViewFrame;  // content view coordinates
        CGRect imageViewFrame;    // in the background view
        CGSize initImageSize;
        CGSize shownImageSize;
    };

    PictureCanvas();
    ~PictureCanvas();
    PictureCanvas(const PictureCanvas&) = delete;
    PictureCanvas& operator=(const PictureCanvas&) = delete;

    CGDrawView* drawView() const { return m_drawView.get(); }
    // The draw view's area; null without a draw view.
    GtkWidget* area() const { return m_area; }
    CGRect frame() const;
    bool hidden() const;

    void setFrames(const Frames& frames);
    Frames frames() const;
    void setMouseMoveDrawView(bool over);

    // A picture was opened and fitted at `rect` of the picture view: an existing draw view
    // is cleared, takes the rectangle as its frame and initial rectangle, is set up again
    // and shown; otherwise a new one is made there.
    void open(const CGRect& rect);
    // The editor left: the draw view and its area go.
    void removeDrawView();

    // The tracker and cut views over the picture: their areas lie on the picture view at the
    // draw view's frame, and the views learn their frame in window coordinates.
    void setOverlayViews(const std::vector<StrokeOverlayView*>& views);
    const std::vector<GtkWidget*>& overlayAreas() const { return m_overlayAreas; }

    // The canvas changed the frames (the picture moved or zoomed) or wants drawing.
    std::function<void()> onChanged;

private:
    class Host;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<CGDrawView> m_drawView;
    GtkWidget* m_area = nullptr;
    std::vector<StrokeOverlayView*> m_overlays;
    std::vector<GtkWidget*> m_overlayAreas;
};
