#pragma once
// The 3D view's host in the main window: a GtkDrawingArea at the bottom of the window's
// overlay. GLSence renders each frame into an offscreen EGL context (the same path as the
// snapshots and the tests, and one that works on any X server, Xvfb included); the drawing
// area paints the finished frame with Cairo, and the transparent page views above it show
// it wherever the page draws nothing.

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/offscreen_gl.h"
#include "view/gl_view_host.h"

class GLView;

class GtkGLViewHost : public GLViewHost {
public:
    // Null with the reason when no GL context can be made.
    static std::unique_ptr<GtkGLViewHost> Create(std::string* error);
    ~GtkGLViewHost() override;

    GtkWidget* Widget() const { return m_area; }
    void SetView(std::shared_ptr<GLView> view);

    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    bool MakeCurrent() override { return m_context->MakeCurrent(); }
    void BindTarget() override { m_context->BindFrame(); }
    // The finished frame becomes the picture the drawing area paints.
    void Present() override;
    // Any thread: the drawing area is queued for drawing on the main thread.
    void ScheduleRedraw() override;

    // How many frames were presented (tests and the test hook).
    std::uint64_t PresentedFrames() const { return m_presented; }

private:
    GtkGLViewHost() = default;
    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
    static void OnSizeAllocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self);
    void Resize(int width, int height);

    GtkWidget* m_area = nullptr;
    std::unique_ptr<platform::OffscreenGLContext> m_context;
    std::shared_ptr<GLView> m_view;
    int m_width = 0;
    int m_height = 0;
    bool m_prepared = false;
    // The last frame in Cairo's ARGB32 form, top row first.
    std::vector<std::uint8_t> m_picture;
    int m_pictureWidth = 0;
    int m_pictureHeight = 0;
    std::uint64_t m_presented = 0;
};
