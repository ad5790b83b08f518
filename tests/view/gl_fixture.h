#pragma once
// A test suite that draws: one surfaceless EGL context (Mesa llvmpipe) made for the whole
// suite, a plain single-sample frame so that pixels read back exactly, and helpers to read a
// pixel and to collect GL_SELECT names.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/offscreen_gl.h"
#include "view/gl_headers.h"

class TModel;
class Obersever;

namespace zq::test {

// The default cube with render data and pick trees, observed by `observer` and standing on
// the floor centred at (x, y); not registered yet.
TModel* MakeStandingCube(float x, float y, Obersever* observer);
// The same cube registered with the model manager and announced to the scene as `kind`.
TModel* AddStandingCube(float x, float y, int kind);

using Rgba = std::array<int, 4>;

class GLSuite : public ::testing::Test {
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 200;

    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;

    // Pixel (x, y) of the frame, y counted from the bottom.
    static Rgba PixelAt(int x, int y);
    // Clears colour and depth to the colour given and resets the matrices.
    static void ClearFrame(float r, float g, float b);

    // One selection pass: `draw` runs in GL_SELECT mode with the pick matrix of a
    // `size` x `size` region around (x, y) already multiplied onto `projection`; answers the
    // hit records as (nearest depth, name on top of the stack), nearest first.
    struct Hit {
        unsigned depth;
        unsigned name;
    };
    template <class Draw>
    static std::vector<Hit> PickAt(int x, int y, int size, const float* projection, Draw draw);
    // A selection pass in which `draw` sets up its own projection.
    template <class Draw>
    static std::vector<Hit> SelectHits(Draw draw);
    static std::vector<Hit> DecodeHits(const GLuint* buffer, GLint hits);

    static std::unique_ptr<platform::OffscreenGLContext> context_;
};

template <class Draw>
std::vector<GLSuite::Hit> GLSuite::PickAt(int x, int y, int size, const float* projection, Draw draw) {
    std::vector<GLuint> buffer(4096);
    glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(0);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPickMatrix(x, y, size, size, viewport);
    if (projection != nullptr) glMultMatrixf(projection);
    glMatrixMode(GL_MODELVIEW);
    draw();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    const GLint hits = glRenderMode(GL_RENDER);
    return DecodeHits(buffer.data(), hits);
}

template <class Draw>
std::vector<GLSuite::Hit> GLSuite::SelectHits(Draw draw) {
    std::vector<GLuint> buffer(4096);
    glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(0);
    draw();
    const GLint hits = glRenderMode(GL_RENDER);
    return DecodeHits(buffer.data(), hits);
}

}  // namespace zq::test
