#include "shell/gtk/window_test_canvas.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "platform/page_view.h"
#include "relief_editor/cg_draw_view.h"
#include "shell/gtk/picture_canvas.h"
#include "shell/gtk/window_test_events.h"
#include "shell/gtk/window_test_hook.h"

namespace window_test {
namespace {

PictureCanvas* s_canvas = nullptr;
std::function<EditorWidgets()> s_editorWidgets;

// The report line also goes to the editor page's zqTestCanvas(line), so that its driver
// waits for it.
void Tell(const std::string& line) {
    Report(line);
    if (platform::PageView* page = platform::GetPageView(2)) {
        std::string quoted = "'";
        for (char c : line) {
            if (c == '\\' || c == '\'') quoted += '\\';
            quoted += c;
        }
        page->EvaluateScript("window.zqTestCanvas && window.zqTestCanvas(" + quoted + "');");
    }
}

// The draw view's area while it is shown and placed, else null.
GtkWidget* ShownArea() {
    if (s_canvas == nullptr || s_canvas->drawView() == nullptr || s_canvas->hidden()) return nullptr;
    GtkWidget* area = s_canvas->area();
    return area != nullptr && gtk_widget_get_realized(area) ? area : nullptr;
}

// A pointer event on the area's own window at a fraction of its size, queued as the X
// server's would be.
void PutPointer(GtkWidget* area, GdkEventType type, double fx, double fy, bool pressed) {
    GdkWindow* window = gtk_widget_get_window(area);
    const double x = fx * gtk_widget_get_allocated_width(area),
                 y = fy * gtk_widget_get_allocated_height(area);
    int ox = 0, oy = 0;
    gdk_window_get_origin(window, &ox, &oy);
    PutPointerEvent(window, type, x, y, ox + x, oy + y, pressed ? GDK_BUTTON1_MASK : GdkModifierType(0));
}

void PutKey(GtkWidget* area, guint keyval) {
    GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(area));
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    gdk_event_set_device(event,
                         gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(window))));
    gdk_event_put(event);
    gdk_event_free(event);
}

// Idle work runs once the queued events have been handled.
gboolean ReportStroke(gpointer) {
    CGDrawView* view = s_canvas != nullptr ? s_canvas->drawView() : nullptr;
    if (view == nullptr) {
        Tell("canvas none");
    } else {
        Tell("canvas stroke pens " + std::to_string(view->DrawPenArray.size()) + " cuts " +
             std::to_string(view->CutArray.size()));
    }
    return G_SOURCE_REMOVE;
}

gboolean ReportText(gpointer) {
    CGDrawView* view = s_canvas != nullptr ? s_canvas->drawView() : nullptr;
    if (view == nullptr || !view->textView) {
        Tell("canvas text none");
    } else {
        Tell("canvas text entry " + view->textView->text);
    }
    return G_SOURCE_REMOVE;
}

// The draw view's area as the user sees it: shown, laid out at the canvas's size. An area
// just added to the picture view is realized at once but placed and sized only in the
// window's next layout, which a busy main loop can put off past the request.
bool Sized(GtkWidget* area) {
    int width = -1, height = -1;
    gtk_widget_get_size_request(area, &width, &height);
    return gtk_widget_get_mapped(area) && gtk_widget_get_allocated_width(area) == width &&
           gtk_widget_get_allocated_height(area) == height;
}

void Stroke(const std::string& fields) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::istringstream in(fields);
    GtkWidget* area = ShownArea();
    if (!(in >> x0 >> y0 >> x1 >> y1) || area == nullptr) {
        Tell("canvas none");
        return;
    }
    PutPointer(area, GDK_MOTION_NOTIFY, x0, y0, false);
    PutPointer(area, GDK_BUTTON_PRESS, x0, y0, false);
    constexpr int kSteps = 12;
    for (int k = 1; k <= kSteps; ++k) {
        const double f = static_cast<double>(k) / kSteps;
        PutPointer(area, GDK_MOTION_NOTIFY, x0 + (x1 - x0) * f, y0 + (y1 - y0) * f, true);
    }
    PutPointer(area, GDK_BUTTON_RELEASE, x1, y1, true);
    g_idle_add(ReportStroke, nullptr);
}

void Type(const std::string& fields) {
    double x = 0, y = 0;
    std::istringstream in(fields);
    GtkWidget* area = ShownArea();
    if (!(in >> x >> y) || area == nullptr) {
        Tell("canvas none");
        return;
    }
    std::string text;
    std::getline(in >> std::ws, text);
    PutPointer(area, GDK_MOTION_NOTIFY, x, y, false);
    PutPointer(area, GDK_BUTTON_PRESS, x, y, false);
    PutPointer(area, GDK_BUTTON_RELEASE, x, y, true);
    const char* p = text.c_str();
    while (*p != '\0') {
        PutKey(area, gdk_unicode_to_keyval(g_utf8_get_char(p)));
        p = g_utf8_next_char(p);
    }
    g_idle_add(ReportText, nullptr);
}

void SaveShot(const std::string& name, void* toplevel) {
    const char* base = std::getenv("ZQSTUDIO_TEST_SCREENSHOT");
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* shot =
        gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    const bool saved =
        base != nullptr && shot != nullptr &&
        gdk_pixbuf_save(shot, (std::string(base) + "." + name + ".png").c_str(), "png", nullptr, nullptr);
    if (shot) g_object_unref(shot);
    int x = 0, y = 0, width = 0, height = 0;
    // Hidden after an applied drawing, the area still lies where the picture is.
    if (GtkWidget* area = s_canvas != nullptr ? s_canvas->area() : nullptr;
        area && gtk_widget_get_realized(area)) {
        gdk_window_get_origin(gtk_widget_get_window(area), &x, &y);
        width = gtk_widget_get_allocated_width(area);
        height = gtk_widget_get_allocated_height(area);
    }
    int wx = 0, wy = 0, wwidth = 0, wheight = 0;
    if (auto* window = static_cast<GtkWidget*>(toplevel); window && gtk_widget_get_realized(window)) {
        gdk_window_get_origin(gtk_widget_get_window(window), &wx, &wy);
        wwidth = gtk_widget_get_allocated_width(window);
        wheight = gtk_widget_get_allocated_height(window);
    }
    Tell("editor-shot " + name + " " + (saved ? "ok" : "failed") + " " + std::to_string(x) + " " +
         std::to_string(y) + " " + std::to_string(width) + " " + std::to_string(height) + " window " +
         std::to_string(wx) + " " + std::to_string(wy) + " " + std::to_string(wwidth) + " " +
         std::to_string(wheight));
}

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

std::string Text(const Box& b) {
    return std::to_string(b.x) + " " + std::to_string(b.y) + " " + std::to_string(b.width) + " " +
           std::to_string(b.height);
}

// A widget's allocation in the window's pixels; empty while it is not mapped.
Box InWindow(GtkWidget* widget, GtkWidget* window) {
    Box box;
    if (widget == nullptr || !gtk_widget_get_mapped(widget) ||
        !gtk_widget_translate_coordinates(widget, window, 0, 0, &box.x, &box.y))
        return {};
    box.width = gtk_widget_get_allocated_width(widget);
    box.height = gtk_widget_get_allocated_height(widget);
    return box;
}

Box Intersection(const Box& a, const Box& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return x1 > x0 && y1 > y0 ? Box{x0, y0, x1 - x0, y1 - y0} : Box{};
}

void ReportLayout(void* toplevel) {
    auto* window = static_cast<GtkWidget*>(toplevel);
    if (window == nullptr || !s_editorWidgets) {
        Tell("editor-layout none");
        return;
    }
    const EditorWidgets widgets = s_editorWidgets();
    const Box page = InWindow(widgets.page, window);
    const Box frame = InWindow(widgets.frame, window);
    // What the window shows of the picture: the picture view as far as every view around it
    // lets it through.
    Box shown = InWindow(widgets.picture, window);
    for (GtkWidget* w = widgets.picture ? gtk_widget_get_parent(widgets.picture) : nullptr; w && w != window;
         w = gtk_widget_get_parent(w))
        shown = Intersection(shown, InWindow(w, window));
    Tell("editor-layout page " + Text(page) + " frame " + Text(frame) + " shown " + Text(shown));
}

struct AfterPaintWork {
    std::function<void()> work;
    GdkFrameClock* clock;
    gulong handler;
};

gboolean RunWhenIdle(gpointer data) {
    auto* pending = static_cast<AfterPaintWork*>(data);
    pending->work();
    delete pending;
    return G_SOURCE_REMOVE;
}

void AfterPaint(GdkFrameClock* clock, gpointer data) {
    auto* pending = static_cast<AfterPaintWork*>(data);
    g_signal_handler_disconnect(clock, pending->handler);
    // The X server shows what was painted once the frame's requests are through.
    gdk_display_sync(gdk_display_get_default());
    g_idle_add(RunWhenIdle, pending);
}

// Runs `work` once the window has laid itself out and painted once more, with whatever the
// requests before it changed; at once when the window has no frame clock.
void WhenPainted(void* toplevel, std::function<void()> work) {
    auto* widget = static_cast<GtkWidget*>(toplevel);
    GdkFrameClock* clock = widget != nullptr ? gtk_widget_get_frame_clock(widget) : nullptr;
    if (clock == nullptr) {
        work();
        return;
    }
    auto* pending = new AfterPaintWork{std::move(work), clock, 0};
    pending->handler = g_signal_connect(clock, "after-paint", G_CALLBACK(AfterPaint), pending);
    gtk_widget_queue_draw(widget);
}

// A pointer or key request goes to the area once the window has painted with it sized:
// each painted frame looks again for as long as the area is shown; without one, the request
// answers "canvas none" itself.
void WhenSized(void* toplevel, std::function<void()> request) {
    WhenPainted(toplevel, [toplevel, request = std::move(request)] {
        GtkWidget* area = ShownArea();
        if (area == nullptr || Sized(area))
            request();
        else
            WhenSized(toplevel, request);
    });
}

// Waits for the content view to be laid out at the asked size, then for a painted frame.
void WhenResized(void* toplevel, int width, int height) {
    WhenPainted(toplevel, [toplevel, width, height] {
        auto* window = static_cast<GtkWidget*>(toplevel);
        GtkWidget* content = gtk_bin_get_child(GTK_BIN(window));
        if (content != nullptr && gtk_widget_get_allocated_width(content) == width &&
            gtk_widget_get_allocated_height(content) == height)
            Tell("window-size " + std::to_string(width) + " " + std::to_string(height));
        else
            WhenResized(toplevel, width, height);
    });
}

}  // namespace

void WhenWindowPainted(void* toplevel, std::function<void()> work) {
    WhenPainted(toplevel, std::move(work));
}

void SetCanvasForTests(PictureCanvas* canvas) {
    s_canvas = canvas;
}

void SetEditorWidgetsForTests(std::function<EditorWidgets()> widgets) {
    s_editorWidgets = std::move(widgets);
}

bool OnCanvasTitle(const std::string& title, void* toplevel) {
    if (title.rfind("canvas:stroke ", 0) == 0) {
        WhenSized(toplevel, [fields = title.substr(14)] { Stroke(fields); });
    } else if (title.rfind("canvas:text ", 0) == 0) {
        WhenSized(toplevel, [fields = title.substr(12)] { Type(fields); });
    } else if (title == "editor-layout") {
        WhenPainted(toplevel, [toplevel] { ReportLayout(toplevel); });
    } else if (title.rfind("window-size:", 0) == 0) {
        int width = 0, height = 0;
        auto* window = static_cast<GtkWidget*>(toplevel);
        if (!(std::istringstream(title.substr(12)) >> width >> height) || window == nullptr) {
            Tell("window-size none");
            return true;
        }
        gtk_window_resize(GTK_WINDOW(window), width, height);
        WhenResized(toplevel, width, height);
    } else if (title.rfind("editor-shot:", 0) == 0) {
        WhenPainted(toplevel, [name = title.substr(12), toplevel] { SaveShot(name, toplevel); });
    } else {
        return false;
    }
    return true;
}

}  // namespace window_test
