/*
 * Translates GTK events into calls on the editor's views. Each area is created with its view's
 * address as the signal data, so an input handler casts that pointer back, converts the event,
 * calls the view and queues a redraw. Pointer positions pass through WindowPoint and wheel steps
 * through WheelDelta. Press and release share one handler, which tells them apart by the event
 * type. Only the canvas area connects key signals.
 */
#include "relief_editor/gtk/overlay_areas.h"

#include "relief_editor/cg_draw_view.h"
#include "relief_editor/stroke_overlay_view.h"

namespace {

constexpr int kEscapeKeyCode = 53;
// A drawing area does not ask for these input events by itself; without the mask the handlers
// connected below would not be called.
constexpr int kEvents = GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                        GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK;

// Widget coordinates to the toplevel's, turned y upwards.
CGPoint WindowPoint(GtkWidget* widget, double x, double y) {
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int wx = 0, wy = 0;
    // The translation works in whole pixels, so the fraction cut off here is added back below.
    // With y = 10.25 in a widget 40 below the top of a 600 high toplevel, wy is 50 and the result
    // is 600 - 50.25 = 549.75.
    gtk_widget_translate_coordinates(widget, top, static_cast<int>(x), static_cast<int>(y), &wx, &wy);
    return {static_cast<double>(wx) + (x - static_cast<int>(x)),
            gtk_widget_get_allocated_height(top) - (wy + (y - static_cast<int>(y)))};
}

// Up is positive. Stepped wheels give 2 or -2; smooth scrolling gives its y delta negated and
// doubled, so -0.5 becomes 1.
double WheelDelta(GdkEventScroll* event) {
    if (event->direction == GDK_SCROLL_UP) return 2;
    if (event->direction == GDK_SCROLL_DOWN) return -2;
    double dx = 0, dy = 0;
    gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy);
    return -dy * 2;
}

void Redraw(GtkWidget* widget) {
    gtk_widget_queue_draw(widget);
}

// Canvas.

gboolean CanvasDraw(GtkWidget*, cairo_t* c, gpointer data) {
    auto* view = static_cast<CGDrawView*>(data);
    view->drawRect(c);
    if (view->textView) {
        // The open entry: its border and text, over the canvas.
        const CGRect f = view->textView->frame;
        // The entry's frame is measured from the canvas bottom while Cairo's y runs downwards: a
        // 20 high frame at y 30 on a 200 high canvas has its top at 200 - 30 - 20 = 150.
        const double h = view->frame.size.height;
        cairo_rectangle(c, f.origin.x, h - f.origin.y - f.size.height, f.size.width, f.size.height);
        cairo_set_source_rgb(c, 0.3, 0.5, 1);
        cairo_set_line_width(c, 1);
        cairo_stroke(c);
        const RGBAColor& t = view->textView->textColor;
        cairo_set_source_rgba(c, t.red, t.green, t.blue, t.alpha);
        cairo_set_font_size(c, view->textView->fontSize);
        // cairo_show_text starts at the baseline; one font size below the frame's top puts the
        // letters under that edge.
        cairo_move_to(c, f.origin.x, h - f.origin.y - f.size.height + view->textView->fontSize);
        cairo_show_text(c, view->textView->text.c_str());
    }
    return TRUE;
}

gboolean CanvasButton(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    auto* view = static_cast<CGDrawView*>(data);
    if (view->hidden || event->button != 1) return FALSE;
    // GDK sends the double-click event in addition to the ordinary second press, so mouseDown runs
    // for that press with 1 and then again with 2.
    const int clicks = event->type == GDK_2BUTTON_PRESS ? 2 : event->type == GDK_3BUTTON_PRESS ? 3 : 1;
    const CanvasPointerEvent e{WindowPoint(widget, event->x, event->y), clicks};
    if (event->type == GDK_BUTTON_RELEASE) {
        view->mouseUp(e);
    } else {
        // Key events go to the focused widget, so a press must take the focus before CanvasKey can
        // receive typing.
        gtk_widget_grab_focus(widget);
        view->mouseDown(e);
    }
    Redraw(widget);
    return TRUE;
}

gboolean CanvasMotion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
    auto* view = static_cast<CGDrawView*>(data);
    if (view->hidden) return FALSE;
    const CanvasPointerEvent e{WindowPoint(widget, event->x, event->y), 1};
    if (event->state & GDK_BUTTON1_MASK)
        view->mouseDragged(e);
    else
        view->mouseMoved(e);
    Redraw(widget);
    return TRUE;
}

gboolean CanvasScroll(GtkWidget* widget, GdkEventScroll* event, gpointer data) {
    static_cast<CGDrawView*>(data)->scrollWheel(WheelDelta(event));
    Redraw(widget);
    return TRUE;
}

gboolean CanvasKey(GtkWidget* widget, GdkEventKey* event, gpointer data) {
    auto* view = static_cast<CGDrawView*>(data);
    if (event->type == GDK_KEY_RELEASE) {
        // Escape acts on release, whether or not a text entry is open.
        if (event->keyval == GDK_KEY_Escape) view->keyUp(kEscapeKeyCode);
    } else if (view->textView) {
        std::string& text = view->textView->text;
        if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) {
            view->textViewShouldChangeTextInRange(text.size(), 0, "\n");
        } else if (event->keyval == GDK_KEY_BackSpace && !text.empty()) {
            // UTF-8 continuation bytes have the form 10xxxxxx; stepping back over them removes a
            // whole character. For the bytes 61 C3 A9, start moves from 2 to 1 and two bytes go.
            size_t start = text.size() - 1;
            while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
            view->textViewShouldChangeTextInRange(start, text.size() - start, "");
        } else if (const gunichar c = gdk_keyval_to_unicode(event->keyval); c >= 0x20) {
            // g_unichar_to_utf8 writes no terminator, so the zero-filled buffer is what ends the
            // string.
            char utf8[8] = {};
            g_unichar_to_utf8(c, utf8);
            view->textViewShouldChangeTextInRange(text.size(), 0, utf8);
        }
    }
    Redraw(widget);
    return TRUE;
}

// Tracker and cut views.

gboolean OverlayDraw(GtkWidget*, cairo_t* c, gpointer data) {
    static_cast<StrokeOverlayView*>(data)->drawRect(c);
    return TRUE;
}

gboolean OverlayButton(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    auto* view = static_cast<StrokeOverlayView*>(data);
    if (view->hidden || event->button != 1) return FALSE;
    const CGPoint p = WindowPoint(widget, event->x, event->y);
    if (event->type == GDK_BUTTON_RELEASE)
        view->mouseUp(p);
    else
        view->mouseDown(p);
    Redraw(widget);
    return TRUE;
}

gboolean OverlayMotion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
    auto* view = static_cast<StrokeOverlayView*>(data);
    if (view->hidden || !(event->state & GDK_BUTTON1_MASK)) return FALSE;
    view->mouseDragged(WindowPoint(widget, event->x, event->y));
    Redraw(widget);
    return TRUE;
}

gboolean OverlayScroll(GtkWidget* widget, GdkEventScroll* event, gpointer data) {
    // Half the canvas's amount: one wheel step arrives as 1 here and as 2 there.
    static_cast<StrokeOverlayView*>(data)->scrollWheel(WheelDelta(event) / 2);
    Redraw(widget);
    return TRUE;
}

GtkWidget* NewArea() {
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_add_events(area, kEvents);
    // Drawing areas are not focusable by default, and the focus grab in CanvasButton depends on
    // this.
    gtk_widget_set_can_focus(area, TRUE);
    return area;
}

}  // namespace

GtkWidget* CreateCanvasArea(CGDrawView& view) {
    GtkWidget* area = NewArea();
    g_signal_connect(area, "draw", G_CALLBACK(CanvasDraw), &view);
    g_signal_connect(area, "button-press-event", G_CALLBACK(CanvasButton), &view);
    g_signal_connect(area, "button-release-event", G_CALLBACK(CanvasButton), &view);
    g_signal_connect(area, "motion-notify-event", G_CALLBACK(CanvasMotion), &view);
    g_signal_connect(area, "scroll-event", G_CALLBACK(CanvasScroll), &view);
    g_signal_connect(area, "key-press-event", G_CALLBACK(CanvasKey), &view);
    g_signal_connect(area, "key-release-event", G_CALLBACK(CanvasKey), &view);
    return area;
}

GtkWidget* CreateOverlayArea(StrokeOverlayView& view) {
    GtkWidget* area = NewArea();
    g_signal_connect(area, "draw", G_CALLBACK(OverlayDraw), &view);
    g_signal_connect(area, "button-press-event", G_CALLBACK(OverlayButton), &view);
    g_signal_connect(area, "button-release-event", G_CALLBACK(OverlayButton), &view);
    g_signal_connect(area, "motion-notify-event", G_CALLBACK(OverlayMotion), &view);
    g_signal_connect(area, "scroll-event", G_CALLBACK(OverlayScroll), &view);
    return area;
}
