/*
 * Carries frames from the offscreen GL context to a GTK drawing area. A size change resizes the
 * context's frame and marks the view for display; a draw lets the view render if needed, then
 * paints the picture Present last stored. View timers run as GLib timeouts while the host exists.
 */
#include "shell/gtk/gl_view_widget.h"

#include "platform/main_queue.h"
#include "view/gl_view.h"
#include "view/view_timer.h"

namespace {

gboolean FireViewTimer(gpointer data) {
    auto* fire = static_cast<std::function<void()>*>(data);
    (*fire)();
    // One shot: removing the source makes GLib call DeleteViewTimer, which frees the function.
    return G_SOURCE_REMOVE;
}

void DeleteViewTimer(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

}  // namespace

std::unique_ptr<GtkGLViewHost> GtkGLViewHost::Create(std::string* error) {
    auto context = platform::OffscreenGLContext::Create(error);
    if (!context) return nullptr;
    auto host = std::unique_ptr<GtkGLViewHost>(new GtkGLViewHost());
    host->m_context = std::move(context);
    host->m_area = gtk_drawing_area_new();
    // Takes over the floating reference, so the area stays valid for the host even after its
    // container drops it.
    g_object_ref_sink(host->m_area);
    gtk_widget_set_hexpand(host->m_area, TRUE);
    gtk_widget_set_vexpand(host->m_area, TRUE);
    g_signal_connect(host->m_area, "draw", G_CALLBACK(OnDraw), host.get());
    g_signal_connect(host->m_area, "size-allocate", G_CALLBACK(OnSizeAllocate), host.get());
    // The view's timers run in the window's main loop.
    SetViewTimerSink([](int milliseconds, std::function<void()> fire) {
        g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(milliseconds), FireViewTimer,
                           new std::function<void()>(std::move(fire)), DeleteViewTimer);
    });
    return host;
}

GtkGLViewHost::~GtkGLViewHost() {
    SetViewTimerSink(nullptr);
    if (m_area) {
        // The area may outlive the host if a container still holds it, and its handlers carry a
        // raw host pointer.
        g_signal_handlers_disconnect_by_data(m_area, this);
        g_object_unref(m_area);
    }
}

// Set the view before the area gets its first size: Resize prepares it only when the size changes.
void GtkGLViewHost::SetView(std::shared_ptr<GLView> view) {
    m_view = std::move(view);
}

void GtkGLViewHost::Resize(int width, int height) {
    if (width <= 0 || height <= 0 || (width == m_width && height == m_height)) return;
    if (!m_context->MakeCurrent() || !m_context->ResizeFrame(width, height, 0)) return;
    // Stored only after the context accepted the size, so a failed resize is tried again at the
    // next allocation.
    m_width = width;
    m_height = height;
    if (!m_view) return;
    if (!m_prepared) {
        m_view->prepareOpenGL();
        m_prepared = true;
    }
    m_view->reshape();
    m_view->setNeedsDisplay(true);
}

void GtkGLViewHost::OnSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer self) {
    static_cast<GtkGLViewHost*>(self)->Resize(allocation->width, allocation->height);
}

void GtkGLViewHost::Present() {
    const std::vector<std::uint8_t> frame = m_context->ReadFrame();
    const int w = m_context->Width();
    const int h = m_context->Height();
    // An incomplete read leaves the last picture in place.
    if (frame.size() != static_cast<size_t>(w) * h * 4) return;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, w);
    m_picture.assign(static_cast<size_t>(stride) * h, 0);
    // GL rows run bottom up in RGBA; Cairo's run top down in native-endian xRGB. The frame
    // is opaque: the view lies at the bottom of the window.
    for (int row = 0; row < h; ++row) {
        // With h = 3, output row 0 reads GL row 2. Bytes 12 34 56 (hex) become 0xFF123456.
        const std::uint8_t* in = &frame[static_cast<size_t>(h - 1 - row) * w * 4];
        auto* out = reinterpret_cast<std::uint32_t*>(&m_picture[static_cast<size_t>(row) * stride]);
        for (int x = 0; x < w; ++x, in += 4) {
            out[x] = 0xFF000000u | (std::uint32_t(in[0]) << 16) | (std::uint32_t(in[1]) << 8) | in[2];
        }
    }
    m_pictureWidth = w;
    m_pictureHeight = h;
    ++m_presented;
}

gboolean GtkGLViewHost::OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* self = static_cast<GtkGLViewHost*>(data);
    // Comes first so that a frame presented during this call is painted in the same draw.
    if (self->m_view) self->m_view->DisplayIfNeeded();
    if (self->m_picture.empty()) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        return TRUE;
    }
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, self->m_pictureWidth);
    // The surface borrows m_picture's memory without copying, so it must be gone before Present
    // refills the vector.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        self->m_picture.data(), CAIRO_FORMAT_RGB24, self->m_pictureWidth, self->m_pictureHeight, stride);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(surface);
    return TRUE;
}

void GtkGLViewHost::ScheduleRedraw() {
    // The widget is only touched on the main thread.
    auto draw = [this] {
        if (m_area) gtk_widget_queue_draw(m_area);
    };
    if (platform::MainQueue::IsMainThread()) {
        draw();
    } else {
        platform::MainQueue::Post(draw);
    }
}
