#pragma once
// The 3D view: draws the scene through GLSence into its host's context and forwards size
// changes; redraw requests from any thread become one draw on the main thread.

#include <atomic>
#include <memory>
#include <string>

#include "view/gl_view_host.h"
#include "view/redraw_target.h"

// Major and minor of a GL_VERSION text ("2.1 Mesa 22.3.6", "4.6.0 NVIDIA 535.1", "3.0");
// false when it does not start with "<major>.<minor>".
bool ParseGLVersion(const char* text, int& major, int& minor);
// The version check of the view's start: 0 when the context is good enough, else a non-zero
// exit status after the "OpenGL Version Too Low! Checkout your Graphic Drivers!" message.
int CheckGLVersion(const char* versionText);

class GLView : public ViewRedrawTarget, public std::enable_shared_from_this<GLView> {
public:
    explicit GLView(GLViewHost* host);

    // Context set-up after creation: viewport, clear, depth test with GL_LEQUAL.
    void prepareOpenGL();
    // The host changed size.
    void reshape();
    // One frame: clears, draws the scene at the view's size and presents it.
    void drawRect();
    // The scene only (snapshots).
    void drawWithoutSwap();
    // Any thread: one redraw later on the main thread.
    void setNeedsDisplay(bool needed) override;
    // Main thread: draws when a redraw was asked for; true when it drew.
    bool DisplayIfNeeded();

    GLViewHost* Host() const { return m_host; }
    bool m_bIsSwap = true;

private:
    GLViewHost* m_host;
    std::atomic<bool> m_needsDisplay{false};
};
