#pragma once
// An OpenGL compatibility context without a window: Mesa's surfaceless EGL platform, with a
// frame buffer object of our own as the drawing target. The 3D view, its snapshots and the
// tests draw through it; glReadPixels reads the finished frame back.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class OffscreenGLContext {
public:
    // A current context asking for OpenGL 2.1 (Mesa answers with its compatibility
    // profile); null with the reason in `error` when EGL or the driver refuses.
    static std::unique_ptr<OffscreenGLContext> Create(std::string* error);
    ~OffscreenGLContext();
    OffscreenGLContext(const OffscreenGLContext&) = delete;
    OffscreenGLContext& operator=(const OffscreenGLContext&) = delete;

    bool MakeCurrent();
    void ReleaseCurrent();

    // (Re)creates the frame: RGBA8 colour and depth 24 / stencil 8, multisampled when
    // `samples` > 0 (then resolved into a plain frame for reading). Leaves it bound with the
    // viewport set to the whole frame.
    bool ResizeFrame(int width, int height, int samples);
    void BindFrame();
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // The whole frame as RGBA bytes, bottom row first.
    std::vector<std::uint8_t> ReadFrame();

private:
    OffscreenGLContext() = default;
    void DeleteFrame();

    void* m_display = nullptr;
    void* m_context = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_samples = 0;
    unsigned m_drawFbo = 0;
    unsigned m_colourRb = 0;
    unsigned m_depthRb = 0;
    unsigned m_resolveFbo = 0;
    unsigned m_resolveRb = 0;
};

}  // namespace platform
