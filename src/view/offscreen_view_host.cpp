/*
 * Builds a GL host around an offscreen context with a frame of the asked size, and turns redraw
 * requests into main-queue posts that call back into the view.
 */
#include "view/offscreen_view_host.h"

#include "platform/main_queue.h"
#include "view/gl_view.h"

std::unique_ptr<OffscreenViewHost> OffscreenViewHost::Create(int width, int height, std::string* error) {
    auto context = platform::OffscreenGLContext::Create(error);
    if (!context || !context->ResizeFrame(width, height, 0)) return nullptr;
    auto host = std::unique_ptr<OffscreenViewHost>(new OffscreenViewHost());
    host->m_context = std::move(context);
    return host;
}

void OffscreenViewHost::ScheduleRedraw() {
    // Several requests in a row post several times; the view draws once for all.
    platform::MainQueue::Post([view = m_view] {
        // The post holds only a weak pointer, so one that outlives the view does nothing.
        if (auto v = view.lock()) v->DisplayIfNeeded();
    });
}

bool OffscreenViewHost::Resize(int width, int height) {
    if (!m_context->ResizeFrame(width, height, 0)) return false;
    if (auto v = m_view.lock()) v->reshape();
    return true;
}
