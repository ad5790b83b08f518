#pragma once
// The GL view's host without a window: a surfaceless EGL context with a frame of its own.
// Redraw requests are posted to the main queue, which performs the pending draw.

#include <memory>
#include <string>
#include <vector>

#include "platform/offscreen_gl.h"
#include "view/gl_view_host.h"

class GLView;

class OffscreenViewHost : public GLViewHost {
public:
    // Null with the reason in `error` when no context can be made.
    static std::unique_ptr<OffscreenViewHost> Create(int width, int height, std::string* error);

    int Width() const override { return m_context->Width(); }
    int Height() const override { return m_context->Height(); }
    bool MakeCurrent() override { return m_context->MakeCurrent(); }
    void BindTarget() override { m_context->BindFrame(); }
    void Present() override {}
    void ScheduleRedraw() override;

    // Main thread: a new size, then the view's reshape.
    bool Resize(int width, int height);
    void SetView(std::weak_ptr<GLView> view) { m_view = std::move(view); }
    platform::OffscreenGLContext& Context() { return *m_context; }

private:
    std::unique_ptr<platform::OffscreenGLContext> m_context;
    std::weak_ptr<GLView> m_view;
};
