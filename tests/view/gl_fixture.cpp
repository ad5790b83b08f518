#include "gl_fixture.h"

#include "model/t_model.h"
#include "model/view_data.h"
#include "scene/model_controller.h"
#include "support/standing_box.h"
#include "view/gl_sence.h"

#include <cstdlib>

#include <algorithm>
#include <string>

namespace zq::test {

std::unique_ptr<platform::OffscreenGLContext> GLSuite::context_;

void GLSuite::SetUpTestSuite() {
    // llvmpipe renders on the calling thread: no driver threads for the race detector to see,
    // and the same rasterisation on every run.
    setenv("LP_NUM_THREADS", "0", 0);
    std::string error;
    context_ = platform::OffscreenGLContext::Create(&error);
    if (context_ && !context_->ResizeFrame(kWidth, kHeight, 0)) context_.reset();
    if (!context_) ADD_FAILURE() << "no offscreen GL context: " << error;
}

void GLSuite::TearDownTestSuite() {
    context_.reset();
}

void GLSuite::SetUp() {
    ASSERT_TRUE(context_ != nullptr);
    ASSERT_TRUE(context_->MakeCurrent());
    context_->BindFrame();
    ClearFrame(0, 0, 0);
}

void GLSuite::ClearFrame(float r, float g, float b) {
    glClearColor(r, g, b, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

Rgba GLSuite::PixelAt(int x, int y) {
    glFinish();
    std::uint8_t p[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
}

std::vector<GLSuite::Hit> GLSuite::DecodeHits(const GLuint* buffer, GLint hits) {
    std::vector<Hit> out;
    const GLuint* p = buffer;
    for (GLint i = 0; i < hits; ++i) {
        const GLuint names = p[0];
        const GLuint nearest = p[1];
        const GLuint top = names > 0 ? p[3 + names - 1] : 0;
        out.push_back({nearest, top});
        p += 3 + names;
    }
    std::stable_sort(out.begin(), out.end(), [](const Hit& a, const Hit& b) { return a.depth < b.depth; });
    return out;
}

TModel* MakeStandingCube(float x, float y, Obersever* observer) {
    return MakeStandingBox(x, y, nullptr, observer);
}

TModel* AddStandingCube(float x, float y, int kind) {
    TModel* model = MakeStandingCube(x, y, GLSence::instance());
    EXPECT_TRUE(ModelController::instance()->RegisterModel(model));
    model->ChangeKind = kind;
    model->Notify();
    return model;
}

}  // namespace zq::test

// Mesa's software driver keeps allocations for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\nleak:libEGL_mesa.so\nleak:libGLX_mesa.so\nleak:libglapi.so\n";
}

// Mesa's driver is not built for the race detector; what it does between its own threads is
// not ours to report.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:swrast_dri.so\nrace:swrast_dri.so\ncalled_from_lib:libLLVM-15.so.1\n"
           "deadlock:libLLVM-15.so.1\n";
}
