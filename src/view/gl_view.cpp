#include "view/gl_view.h"

#include <cstdlib>

#include "platform/console_log.h"
#include "shell/modal_dialogs.h"
#include "view/gl_headers.h"
#include "view/gl_sence.h"
#include "view/overlays/view_cube.h"
#include "view/scene_view_size.h"

bool ParseGLVersion(const char* text, int& major, int& minor) {
    major = minor = 0;
    if (text == nullptr) return false;
    char* end = nullptr;
    const long a = std::strtol(text, &end, 10);
    if (end == text || *end != '.') return false;
    const char* second = end + 1;
    const long b = std::strtol(second, &end, 10);
    if (end == second) return false;
    major = static_cast<int>(a);
    minor = static_cast<int>(b);
    return true;
}

int CheckGLVersion(const char* versionText) {
    int major = 0, minor = 0;
    if (ParseGLVersion(versionText, major, minor) && major >= 2) return 0;
    platform::ConsoleLog("OpenGL Version Too Low! Checkout your Graphic Drivers!");
    ShowMessageBox(L"ERROR", L"OpenGL Version Too Low! Checkout your Graphic Drivers!", 0, L"", L"", L"");
    return 1;
}

GLView::GLView(GLViewHost* host) : m_host(host) {}

void GLView::prepareOpenGL() {
    m_host->MakeCurrent();
    m_host->BindTarget();
    GLSence::instance()->ContextChanged();
    glViewport(0, 0, m_host->Width(), m_host->Height());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
}

void GLView::reshape() {
    const int w = m_host->Width();
    const int h = m_host->Height();
    SetSceneViewSize(w, h);
    GLSence* scene = GLSence::instance();
    m_host->MakeCurrent();
    m_host->BindTarget();
    scene->SetUpMultiSample(w, h);
    scene->m_windowSize[0] = w;
    scene->m_windowSize[1] = h;
    scene->UpdateLabelFontSize();
    const float fbw = static_cast<float>(scene->m_frameBufferSize[0] > 0 ? scene->m_frameBufferSize[0] : 1);
    const float fbh = static_cast<float>(scene->m_frameBufferSize[1]);
    scene->ViewCube()->SetPosition(170.0f, -90.0f * (1280.0f * fbh) / (800.0f * fbw), 0.0f);
}

void GLView::drawWithoutSwap() {
    GLSence::instance()->Draw(GetSceneViewWidth(), GetSceneViewHeight());
}

void GLView::drawRect() {
    if (!m_host->MakeCurrent()) return;
    m_host->BindTarget();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawWithoutSwap();
    if (m_bIsSwap) m_host->Present();
}

void GLView::setNeedsDisplay(bool needed) {
    if (!needed) return;
    m_needsDisplay.store(true);
    m_host->ScheduleRedraw();
}

bool GLView::DisplayIfNeeded() {
    if (!m_needsDisplay.exchange(false)) return false;
    drawRect();
    return true;
}
