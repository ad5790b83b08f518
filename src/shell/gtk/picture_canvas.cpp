/*
 * Ties the drawing canvas to its GTK area and to a host object that holds the geometry around it.
 * The window writes that geometry with setFrames; a redraw request from the canvas comes back
 * through the host as onChanged, after which frames() gives the host's current values. Areas are
 * created here but not placed in a container. Overlay views are borrowed, and learn their window
 * rectangle only in setFrames, so it has to run again after open or setOverlayViews.
 */
#include "shell/gtk/picture_canvas.h"

#include "relief_editor/cg_draw_view.h"
#include "relief_editor/gtk/overlay_areas.h"
#include "relief_editor/stroke_overlay_view.h"

namespace {

const char* CursorName(CanvasCursor cursor) {
    switch (cursor) {
        case CanvasCursor::OpenHand:
            return "grab";
        case CanvasCursor::Crosshair:
            return "crosshair";
        case CanvasCursor::IBeam:
            return "text";
        case CanvasCursor::PointingHand:
            return "pointer";
        case CanvasCursor::Arrow:
        case CanvasCursor::Current:
            break;
    }
    return "default";
}

// Our own reference keeps the widget alive while the container lets go of its one; the pointer is
// nulled through the reference, so a second call does nothing.
void DropArea(GtkWidget*& area) {
    if (!area) return;
    if (GtkWidget* parent = gtk_widget_get_parent(area)) gtk_container_remove(GTK_CONTAINER(parent), area);
    g_object_unref(area);
    area = nullptr;
}

}  // namespace

class PictureCanvas::Host : public CanvasHost {
public:
    explicit Host(PictureCanvas& owner) : m_owner(owner) {}
    void changMouseCursor(CanvasCursor cursor) override {
        CanvasHost::changMouseCursor(cursor);
        if (!mouseMoveDrawView || cursor == CanvasCursor::Current || !m_owner.m_area) return;
        // An area has no GdkWindow until it is realized.
        GdkWindow* window = gtk_widget_get_window(m_owner.m_area);
        if (!window) return;
        GdkCursor* shape = gdk_cursor_new_from_name(gdk_window_get_display(window), CursorName(cursor));
        gdk_window_set_cursor(window, shape);
        // The window keeps its own reference to the cursor; the shape is null when the name can't
        // be loaded.
        if (shape) g_object_unref(shape);
    }
    void setNeedsDisplay() override {
        if (m_owner.onChanged) m_owner.onChanged();
    }

private:
    PictureCanvas& m_owner;
};

PictureCanvas::PictureCanvas() : m_host(std::make_unique<Host>(*this)) {}

PictureCanvas::~PictureCanvas() {
    setOverlayViews({});
    removeDrawView();
}

CGRect PictureCanvas::frame() const {
    return m_drawView ? m_drawView->frame : CGRect{};
}

bool PictureCanvas::hidden() const {
    return !m_drawView || m_drawView->hidden;
}

void PictureCanvas::setFrames(const Frames& f) {
    m_host->imageWebViewSize = f.imageWebViewSize;
    m_host->bgImageViewFrame = f.bgImageViewFrame;
    m_host->imageViewFrame = f.imageViewFrame;
    m_host->initImageSize = f.initImageSize;
    m_host->shownImageSize = f.shownImageSize;
    // The overlay views count in window coordinates.
    const CGRect d = frame();
    // Background at (100,50), picture at (20,10) and canvas at (5,5) give an origin of (125,65).
    const CGRect window{{f.bgImageViewFrame.origin.x + f.imageViewFrame.origin.x + d.origin.x,
                         f.bgImageViewFrame.origin.y + f.imageViewFrame.origin.y + d.origin.y},
                        d.size};
    for (StrokeOverlayView* view : m_overlays) view->frame = window;
}

PictureCanvas::Frames PictureCanvas::frames() const {
    return {m_host->imageWebViewSize, m_host->bgImageViewFrame, m_host->imageViewFrame, m_host->initImageSize,
            m_host->shownImageSize};
}

void PictureCanvas::setMouseMoveDrawView(bool over) {
    m_host->mouseMoveDrawView = over;
}

void PictureCanvas::open(const CGRect& rect) {
    // Reuse keeps the same area, so its place in the window survives.
    if (m_drawView) {
        m_drawView->clearView();
        m_drawView->frame = rect;
        m_drawView->initRect = rect;
        m_drawView->initView();
    } else {
        m_drawView = std::make_unique<CGDrawView>(rect, *m_host);
        m_area = CreateCanvasArea(*m_drawView);
        // Takes over the floating reference, which DropArea later releases.
        g_object_ref_sink(m_area);
    }
    m_drawView->hidden = false;
    gtk_widget_queue_draw(m_area);
}

void PictureCanvas::removeDrawView() {
    // The area was built on the canvas, so it goes first.
    DropArea(m_area);
    m_drawView.reset();
}

void PictureCanvas::setOverlayViews(const std::vector<StrokeOverlayView*>& views) {
    // The same pointers in the same order keep their areas.
    if (views == m_overlays) return;
    for (GtkWidget*& area : m_overlayAreas) DropArea(area);
    m_overlayAreas.clear();
    m_overlays = views;
    for (StrokeOverlayView* view : m_overlays) {
        GtkWidget* area = CreateOverlayArea(*view);
        g_object_ref_sink(area);
        m_overlayAreas.push_back(area);
    }
}
