/*
 * Places and draws the picture area and tracks the pointer over it with nested GTK containers: an
 * event box holds a layout, the layout holds the picture view's fixed container, and that holds
 * child widgets. Frames arrive with y upwards and are flipped against the height of the enclosing
 * view when they are set. A change of an outer height therefore does not move what lies inside;
 * the inner frames have to be set again. Pointer motion goes to the model in window coordinates,
 * and onTracking runs after the model is updated. The draw handlers return FALSE so that GTK goes
 * on to draw the children.
 */
#include "shell/gtk/image_editor_area.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "shell/picture_area.h"

namespace {

// Rounds to the nearest pixel, halves away from zero: 10.5 gives 11 and -10.5 gives -11. A cast
// alone would cut toward zero.
int Pixels(double value) {
    return static_cast<int>(std::lround(value));
}

// Window coordinates of a screen point, y upwards, as the views count them. (The event's
// own coordinates are those of whichever child window it came through.)
void WindowPoint(GtkWidget* widget, double rootX, double rootY, double& wx, double& wy) {
    // With the window's origin at (100, 50), a height of 800 and a screen point of (300, 250), wx
    // is 200 and wy is 800 - 200 = 600.
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int ox = 0, oy = 0;
    if (GdkWindow* window = gtk_widget_get_window(top)) gdk_window_get_origin(window, &ox, &oy);
    wx = rootX - ox;
    wy = gtk_widget_get_allocated_height(top) - (rootY - oy);
}

}  // namespace

GtkHRImageView::GtkHRImageView() : m_fixed(gtk_fixed_new()) {
    // Turns the floating reference into one of this object's own, so the widget outlives removal
    // from its parent.
    g_object_ref_sink(m_fixed);
    gtk_widget_set_halign(m_fixed, GTK_ALIGN_START);
    gtk_widget_set_valign(m_fixed, GTK_ALIGN_START);
    // Before the container draws its children: the picture lies under the draw view.
    g_signal_connect(m_fixed, "draw", G_CALLBACK(OnDraw), this);
}

GtkHRImageView::~GtkHRImageView() {
    // The widget can live on through other references, so its handler must not keep a pointer to
    // this object.
    g_signal_handlers_disconnect_by_data(m_fixed, this);
    if (GtkWidget* parent = gtk_widget_get_parent(m_fixed))
        gtk_container_remove(GTK_CONTAINER(parent), m_fixed);
    g_object_unref(m_fixed);
    if (m_image) g_object_unref(m_image);
}

void GtkHRImageView::setImage(const std::string& path) {
    if (m_image) g_object_unref(m_image);
    // A load that fails gives null, which imageSize reports as 0 x 0 and OnDraw skips.
    m_image = path.empty() ? nullptr : gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    gtk_widget_queue_draw(m_fixed);
}

void GtkHRImageView::setPicture(const cv::Mat& picture) {
    if (m_image) g_object_unref(m_image);
    m_image = nullptr;
    if (!picture.empty() && picture.depth() == CV_8U &&
        (picture.channels() == 1 || picture.channels() == 3 || picture.channels() == 4)) {
        const int code = picture.channels() == 1   ? cv::COLOR_GRAY2RGB
                         : picture.channels() == 3 ? cv::COLOR_BGR2RGB
                                                   : cv::COLOR_BGRA2RGB;
        cv::Mat rgb;
        cv::cvtColor(picture, rgb, code);
        // Wraps the matrix memory without copying; rgb.step gives the true length of a row,
        // padding included.
        GdkPixbuf* wrapped = gdk_pixbuf_new_from_data(rgb.data, GDK_COLORSPACE_RGB, FALSE, 8, rgb.cols,
                                                      rgb.rows, static_cast<int>(rgb.step), nullptr, nullptr);
        m_image = gdk_pixbuf_copy(wrapped);  // owns its samples; `rgb` goes at the end of scope
        g_object_unref(wrapped);
    }
    gtk_widget_queue_draw(m_fixed);
}

CGSize GtkHRImageView::imageSize() const {
    if (!m_image) return {0, 0};
    return {double(gdk_pixbuf_get_width(m_image)), double(gdk_pixbuf_get_height(m_image))};
}

void GtkHRImageView::setFrame(const CGRect& frame, double superHeight) {
    m_frame = frame;
    gtk_widget_set_size_request(m_fixed, Pixels(frame.size.width), Pixels(frame.size.height));
    // Outside a GtkLayout the frame is stored and the size requested, but nothing is moved;
    // GtkHGDrawBGView::addSubview calls this again once the view has its parent.
    if (GtkWidget* parent = gtk_widget_get_parent(m_fixed); parent && GTK_IS_LAYOUT(parent)) {
        const CGRect top = picture_area::Flipped(frame, superHeight);
        gtk_layout_move(GTK_LAYOUT(parent), m_fixed, Pixels(top.origin.x), Pixels(top.origin.y));
    }
    gtk_widget_queue_draw(m_fixed);
}

void GtkHRImageView::addSubview(GtkWidget* child, const CGRect& frame) {
    // gtk_fixed_move needs the child to be in the container already, so it goes in at (0, 0)
    // first.
    gtk_fixed_put(GTK_FIXED(m_fixed), child, 0, 0);
    moveSubview(child, frame);
    gtk_widget_show(child);
}

void GtkHRImageView::moveSubview(GtkWidget* child, const CGRect& frame) {
    const CGRect top = picture_area::Flipped(frame, m_frame.size.height);
    gtk_widget_set_size_request(child, Pixels(frame.size.width), Pixels(frame.size.height));
    gtk_fixed_move(GTK_FIXED(m_fixed), child, Pixels(top.origin.x), Pixels(top.origin.y));
}

void GtkHRImageView::removeSubview(GtkWidget* child) {
    if (gtk_widget_get_parent(child) == m_fixed) gtk_container_remove(GTK_CONTAINER(m_fixed), child);
}

gboolean GtkHRImageView::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* self = static_cast<GtkHRImageView*>(data);
    if (!self->m_image) return FALSE;
    // Scaled proportionally up or down into the bounds, centred; clipped to the bounds.
    const double w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
    const CGSize picture = self->imageSize();
    // A zero scale would put the window's shared context into an error state.
    if (!(w > 0 && h > 0 && picture.width > 0 && picture.height > 0)) return FALSE;
    // A picture of 800 x 300 in an area of 400 x 300 gives min(0.5, 1) = 0.5, so it is drawn at
    // 400 x 150, 75 pixels down.
    const double scale = std::min(w / picture.width, h / picture.height);
    // The same context draws the children afterwards, so the clip and the scale have to be undone.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    // Moved before scaling, so the offset counts in widget pixels.
    cairo_translate(cr, (w - picture.width * scale) / 2, (h - picture.height * scale) / 2);
    cairo_scale(cr, scale, scale);
    gdk_cairo_set_source_pixbuf(cr, self->m_image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    return FALSE;
}

GtkHGDrawBGView::GtkHGDrawBGView() : m_box(gtk_event_box_new()), m_layout(gtk_layout_new(nullptr, nullptr)) {
    // The layout needs no reference of its own: the box holds it as its child.
    g_object_ref_sink(m_box);
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(m_box), FALSE);
    gtk_widget_add_events(m_box, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_POINTER_MOTION_MASK);
    gtk_widget_set_halign(m_box, GTK_ALIGN_START);
    gtk_widget_set_valign(m_box, GTK_ALIGN_START);
    gtk_container_add(GTK_CONTAINER(m_box), m_layout);
    g_signal_connect(m_box, "enter-notify-event", G_CALLBACK(OnCrossing), this);
    g_signal_connect(m_box, "leave-notify-event", G_CALLBACK(OnCrossing), this);
    g_signal_connect(m_box, "motion-notify-event", G_CALLBACK(OnMotion), this);
    g_signal_connect(m_box, "draw", G_CALLBACK(OnDraw), this);
    gtk_widget_show(m_layout);
}

GtkHGDrawBGView::~GtkHGDrawBGView() {
    g_signal_handlers_disconnect_by_data(m_box, this);
    if (GtkWidget* parent = gtk_widget_get_parent(m_box)) gtk_container_remove(GTK_CONTAINER(parent), m_box);
    g_object_unref(m_box);
}

void GtkHGDrawBGView::setFrame(const CGRect& frame) {
    m_frame = frame;
    model.setFrame({frame.origin.x, frame.origin.y, frame.size.width, frame.size.height});
    // The overlay places the view at the frame (the window's child-position handler). The
    // layout asks for the frame's size whatever its picture view's, and shows of that view
    // only what lies inside: a zoomed or moved picture never spreads over the editor page.
    gtk_widget_set_size_request(m_layout, Pixels(frame.size.width), Pixels(frame.size.height));
    // A frame that moves without changing size alters no size request, so the new placement has to
    // be asked for.
    gtk_widget_queue_resize(m_box);
}

void GtkHGDrawBGView::addSubview(GtkHRImageView& view) {
    gtk_layout_put(GTK_LAYOUT(m_layout), view.Widget(), 0, 0);
    // The stored frame is applied again now that the layout is the parent and the height to flip
    // against is known.
    view.setFrame(view.frame(), m_frame.size.height);
    gtk_widget_show(view.Widget());
}

void GtkHGDrawBGView::removeSubview(GtkHRImageView& view) {
    if (gtk_widget_get_parent(view.Widget()) == m_layout)
        gtk_container_remove(GTK_CONTAINER(m_layout), view.Widget());
}

gboolean GtkHGDrawBGView::OnCrossing(GtkWidget*, GdkEventCrossing* event, gpointer data) {
    auto* self = static_cast<GtkHGDrawBGView*>(data);
    // Crossing into or out of the draw view's area keeps the pointer over this view.
    if (event->detail == GDK_NOTIFY_INFERIOR) return FALSE;
    if (event->type == GDK_ENTER_NOTIFY)
        self->model.mouseEntered();
    else
        self->model.mouseExited();
    if (self->onTracking) self->onTracking();
    return FALSE;
}

gboolean GtkHGDrawBGView::OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
    auto* self = static_cast<GtkHGDrawBGView*>(data);
    double x = 0, y = 0;
    WindowPoint(widget, event->x_root, event->y_root, x, y);
    if (event->state & GDK_BUTTON1_MASK)
        self->model.mouseDragged(x, y);
    else
        self->model.mouseMoved(x, y);
    if (self->onTracking) self->onTracking();
    return FALSE;
}

gboolean GtkHGDrawBGView::OnDraw(GtkWidget*, cairo_t*, gpointer data) {
    // Runs when the box is redrawn, before its children are drawn; the model gets no drawing
    // context.
    static_cast<GtkHGDrawBGView*>(data)->model.drawRect();
    return FALSE;
}
