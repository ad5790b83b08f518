/*
 * Creates a windowless OpenGL context through EGL and draws into renderbuffers instead of a
 * surface. Create makes the context current, ResizeFrame builds the frame, and ReadFrame copies it
 * out, resolving multisampled colour first. The GL calls act on whichever context is current on
 * the calling thread, so MakeCurrent must come before them.
 */
#include "platform/offscreen_gl.h"

#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

namespace platform {

namespace {

EGLDisplay SurfacelessDisplay() {
    // An extension entry point, looked up at run time; a null pointer ends in the same error as a
    // missing display.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) return EGL_NO_DISPLAY;
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

}  // namespace

std::unique_ptr<OffscreenGLContext> OffscreenGLContext::Create(std::string* error) {
    auto fail = [error](const char* why) -> std::unique_ptr<OffscreenGLContext> {
        if (error != nullptr) *error = why;
        return nullptr;
    };
    EGLDisplay display = SurfacelessDisplay();
    if (display == EGL_NO_DISPLAY) return fail("no surfaceless EGL display");
    EGLint major = 0;
    EGLint minor = 0;
    if (eglInitialize(display, &major, &minor) != EGL_TRUE) return fail("eglInitialize failed");
    // EGL's default client API is OpenGL ES, so without this call the context created below would
    // not be a desktop OpenGL one.
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) return fail("eglBindAPI(EGL_OPENGL_API) failed");
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    // Surfaceless contexts need no config; take one when offered, else none.
    if (eglChooseConfig(display, configAttribs, &config, 1, &configCount) != EGL_TRUE || configCount == 0) {
        config = EGL_NO_CONFIG_KHR;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_CONTEXT_MINOR_VERSION, 1, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) return fail("eglCreateContext failed");
    std::unique_ptr<OffscreenGLContext> result(new OffscreenGLContext());
    // Both handles are stored before MakeCurrent, which reads them; if it fails, the destructor of
    // `result` destroys the context.
    result->m_display = display;
    result->m_context = context;
    if (!result->MakeCurrent()) return fail("eglMakeCurrent failed");
    return result;
}

OffscreenGLContext::~OffscreenGLContext() {
    // GL objects can be deleted only while their context is current, so the frame goes first. The
    // context is then released, since EGL puts off destroying one that is still current.
    if (m_context != nullptr && MakeCurrent()) DeleteFrame();
    ReleaseCurrent();
    if (m_context != nullptr) eglDestroyContext(m_display, m_context);
}

bool OffscreenGLContext::MakeCurrent() {
    // No surface is bound at all; drawing has somewhere to go only once ResizeFrame has made the
    // frame buffer object.
    return eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context) == EGL_TRUE;
}

void OffscreenGLContext::ReleaseCurrent() {
    if (m_display != nullptr) eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void OffscreenGLContext::DeleteFrame() {
    if (m_drawFbo != 0) glDeleteFramebuffers(1, &m_drawFbo);
    if (m_resolveFbo != 0) glDeleteFramebuffers(1, &m_resolveFbo);
    const GLuint buffers[] = {m_colourRb, m_depthRb, m_resolveRb};
    for (GLuint rb : buffers) {
        if (rb != 0) glDeleteRenderbuffers(1, &rb);
    }
    // Zero marks a name as absent, so a repeated call deletes nothing twice.
    m_drawFbo = m_resolveFbo = m_colourRb = m_depthRb = m_resolveRb = 0;
}

bool OffscreenGLContext::ResizeFrame(int width, int height, int samples) {
    // Checked before DeleteFrame: a refused size leaves the old frame and its dimensions in place.
    if (width <= 0 || height <= 0) return false;
    DeleteFrame();
    m_width = width;
    m_height = height;
    m_samples = samples > 0 ? samples : 0;
    glGenFramebuffers(1, &m_drawFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
    glGenRenderbuffers(1, &m_colourRb);
    glBindRenderbuffer(GL_RENDERBUFFER, m_colourRb);
    // With 0 samples this call allocates ordinary single-sample storage, so one path serves both
    // kinds of frame.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, m_samples, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colourRb);
    glGenRenderbuffers(1, &m_depthRb);
    glBindRenderbuffer(GL_RENDERBUFFER, m_depthRb);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, m_samples, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthRb);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // glReadPixels cannot read a multisampled frame buffer, so ReadFrame needs this single-sample
    // colour copy. It has no depth, because only colour is resolved.
    if (m_samples > 0) {
        glGenFramebuffers(1, &m_resolveFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, m_resolveFbo);
        glGenRenderbuffers(1, &m_resolveRb);
        glBindRenderbuffer(GL_RENDERBUFFER, m_resolveRb);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_resolveRb);
        complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    BindFrame();
    return complete;
}

void OffscreenGLContext::BindFrame() {
    glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
    glViewport(0, 0, m_width, m_height);
}

std::vector<std::uint8_t> OffscreenGLContext::ReadFrame() {
    // Widened before multiplying so that the product is computed as size_t: 640 x 480 gives
    // 1,228,800 bytes. Before the first ResizeFrame both sides are 0 and the result is empty.
    std::vector<std::uint8_t> pixels(static_cast<size_t>(m_width) * m_height * 4);
    if (pixels.empty()) return pixels;
    glFinish();
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    if (m_samples > 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_drawFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_resolveFbo);
        // Resolving samples requires source and destination rectangles of the same size, hence the
        // identical corners.
        glBlitFramebuffer(0, 0, m_width, m_height, 0, 0, m_width, m_height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_resolveFbo);
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_drawFbo);
    }
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // Rows must be packed tightly to fit `pixels`. At width 3 a row is 12 bytes, but a caller's
    // alignment of 8 would pad it to 16 and write past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return pixels;
}

}  // namespace platform
