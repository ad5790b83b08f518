// The frame: lights, models, print volume, footprints, rubber band, gizmo pass, overlays and
// the orientation cube, drawn into the 4-sample frame buffer and blitted onto the target.

#include <algorithm>
#include <cstdint>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "common/mouse_block_region.h"
#include "platform/console_log.h"
#include "view/camera/scene_camera.h"
#include "view/camera/view_quaternion.h"
#include "view/gl_headers.h"
#include "view/gl_sence.h"
#include "view/model_control.h"
#include "view/overlays/platform_renderer.h"
#include "view/overlays/scene_gizmo.h"
#include "view/overlays/view_cube.h"
#include "view/scene_view_size.h"
#include "view/view_data_renderer.h"

namespace {

void LoadMatrix(const glm::mat4& m) {
    glLoadMatrixf(glm::value_ptr(m));
}

// The 16 floats are taken column by column, the order OpenGL uses, so the translation sits in
// elements 12 to 14.
glm::mat4 ToMat4(const float m[16]) {
    return glm::make_mat4(m);
}

// OpenGL transforms a GL_POSITION by the model-view matrix in force at the call. Whether a light
// stays with the viewer or with the scene therefore depends on when its setup runs, not on the
// numbers alone.
void Light(GLenum light, GLenum what, float a, float b, float c, float d) {
    const GLfloat v[4] = {a, b, c, d};
    glLightfv(light, what, v);
}

void ModelAmbient(float a, float b, float c, float d) {
    const GLfloat v[4] = {a, b, c, d};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, v);
}

// Two-sided lighting also lights faces seen from behind, with their normals turned round.
// GL_NORMALIZE brings normals back to unit length after a scaling model matrix, which would
// otherwise change the brightness. Each End method of this group switches GL_NORMALIZE and
// GL_LIGHTING off again.
void LightingOn() {
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_NORMALIZE);
    glEnable(GL_LIGHTING);
}

}  // namespace

int GLSence::SelectedCount() const {
    return m_modelController != nullptr ? m_modelController->GetSelectedModelCount() : 0;
}

// Needs a current OpenGL context. The passes depend on their order: DrawScene fills m_viewMatrix
// for the later ones, and depth is cleared after the models so that gizmo, clip frame and cube are
// not hidden behind them. The matrix stacks are left as they were found.
void GLSence::Draw(int width, int height) {
    // The target is whatever the host bound: 0 for a window, its own frame offscreen.
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    // This comes before any view matrix is loaded, so lights 4 to 6 do not turn with the scene. It
    // only sets values; DrawModels switches the lights on for the passes that use them.
    SetupSupportLights();
    m_windowSize[0] = width;
    m_windowSize[1] = height;
    SetSceneViewSize(width, height);
    UpdateLabelFontSize();
    // The buffers are rebuilt only when the size changes. ContextChanged sets the stored size to
    // -1, which forces a rebuild at the next frame.
    if (width != m_frameBufferSize[0] || height != m_frameBufferSize[1]) {
        SetUpMultiSample(width, height);
        UpdateLabelFontSize();
    }
    // Without a complete frame buffer the frame goes straight to the host's target and the copy at
    // the end is skipped.
    if (m_frameBufferReady) glBindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer);
    SetClearColour();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    m_camera->SetAspect(static_cast<float>(width) / static_cast<float>(height > 0 ? height : 1));
    glViewport(0, 0, width, height);

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    LoadMatrix(m_camera->GetSceneProjection());
    glMatrixMode(GL_MODELVIEW);
    // The matching glPopAttrib is at the end of DrawScene, not in this method. It takes back the
    // scene lighting set next and also the half-width viewport of the relief view, so DrawScene
    // must not return early.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // Light 0 is placed before DrawScene loads the view matrix, so it keeps its place while the
    // camera turns.
    SetupSceneLighting();
    DrawScene();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glClear(GL_DEPTH_BUFFER_BIT);

    if (m_showGizmo && SelectedCount() != 0) DrawGizmoPass();

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    LoadMatrix(m_camera->GetGizmoProjection());
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // DrawScene has popped its own matrix by now, so the view it stored in m_viewMatrix is loaded
    // again for the overlays.
    glLoadMatrixf(m_viewMatrix);
    glDisable(GL_CULL_FACE);
    SetupOverlayLighting();
    if (m_gizmo->m_moveMode) m_gizmo->DrawMoveDimensions(m_selectionCentre[0], m_selectionCentre[1]);
    DrawClipPlane(GL_RENDER);
    EndOverlayLighting();
    glEnable(GL_CULL_FACE);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);

    DrawViewCube();

    if (m_frameBufferReady) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_frameBuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target));
        // The copy resolves the 4 samples into one, for which OpenGL wants source and destination
        // rectangles of the same size. Colour alone is copied; depth and stencil stay behind.
        glBlitFramebuffer(0, 0, m_frameBufferSize[0], m_frameBufferSize[1], 0, 0, m_frameBufferSize[0],
                          m_frameBufferSize[1], GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    }
    // Both bindings go back to the host's target, which need not be 0.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
}

// Runs with the context that made the buffers, since the names mean nothing in another. It is
// harmless to repeat because the names are zeroed. It may leave frame buffer 0 bound, so a caller
// that needs the old binding has to save it first.
void GLSence::DeleteFrameBuffer() {
    if (m_colourRenderbuffer != 0) glDeleteRenderbuffers(1, &m_colourRenderbuffer);
    if (m_depthRenderbuffer != 0) glDeleteRenderbuffers(1, &m_depthRenderbuffer);
    if (m_frameBuffer != 0) {
        glDeleteFramebuffers(1, &m_frameBuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    m_colourRenderbuffer = m_depthRenderbuffer = m_frameBuffer = 0;
    m_frameBufferReady = false;
}

// The old names belonged to the previous context. They are forgotten and not deleted, because the
// same numbers may name other objects in the new context. The size of -1 matches no window, so the
// next Draw builds new buffers.
void GLSence::ContextChanged() {
    m_colourRenderbuffer = m_depthRenderbuffer = m_frameBuffer = 0;
    m_frameBufferReady = false;
    m_frameBufferSize[0] = m_frameBufferSize[1] = -1;
}

void GLSence::SetUpMultiSample(int width, int height) {
    GLint target = 0;
    // The binding is read before DeleteFrameBuffer, which can replace it with 0, and is put back
    // at the end.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
    DeleteFrameBuffer();
    // The size is stored before success is known. If the buffer turns out incomplete, Draw does
    // not try again on each frame but waits for another size or a new context.
    m_frameBufferSize[0] = width;
    m_frameBufferSize[1] = height;
    glGenFramebuffers(1, &m_frameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer);
    glGenRenderbuffers(1, &m_colourRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_colourRenderbuffer);
    // Colour and depth storage must have the same sample count and here share one size; a
    // differing count would leave the frame buffer incomplete.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colourRenderbuffer);
    glGenRenderbuffers(1, &m_depthRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_depthRenderbuffer);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              m_depthRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    m_frameBufferReady = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!m_frameBufferReady) platform::ConsoleLog("glCheckFramebufferStatus UN----GL_FRAMEBUFFER_COMPLETE");
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
}

void GLSence::DrawScene() {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // While the preset animation turns the view, ViewAnimationThread keeps m_viewTurning set and
    // the camera's stored matrix is drawn in place of the usual one.
    const glm::mat4 view = m_viewTurning ? m_camera->GetStoredViewMatrix() : m_camera->GetViewMatrix();
    // This copy is the frame's one view matrix: models, footprints, relief, gizmo and overlays all
    // start from it.
    std::copy(glm::value_ptr(view), glm::value_ptr(view) + 16, m_viewMatrix);
    glLoadMatrixf(m_viewMatrix);
    if (m_reliefView) {
        DrawReliefView();
    } else {
        DrawSceneContent();
    }
    glPopMatrix();
    // Undoes the glPushAttrib that Draw made just before calling this method.
    glPopAttrib();
}

void GLSence::DrawSceneContent() {
    if (m_clipPlaneOn) {
        DrawModelsClipped();
    } else {
        DrawModels();
    }
    // Lighting ends here, so the plate, the footprints and the rubber band start without it.
    EndSceneLighting();
    if (m_showPlatform) DrawPlatform();
    if (m_showFootprints) DrawFootprints();
    if (m_showRubberBand) DrawRubberBand();
    // DrawPlatform leaves the matrix raised by m_plateDepth; this takes the move back before the
    // height plane is drawn.
    glTranslatef(0.0f, 0.0f, -m_plateDepth);
    if (m_gizmo->m_planeMode) m_gizmo->DrawHeightPlane(GL_RENDER);
}

// The outline of an entry, drawn 1.5 units towards the viewer so that it wins the depth test.
void GLSence::DrawOutlineStep(ViewData* entry, bool draw, bool /*useMutexFreePass*/) {
    glPushMatrix();
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // Element 14 is the z translation in eye space, where the viewer looks along negative z, so
    // adding moves the outline closer: -300 becomes -298.5. The change is made after the model's
    // own matrix and does not depend on how the model is turned.
    m[14] += 1.5f;
    glLoadMatrixf(m);
    if (draw) ViewDataRenderer(*entry).DrawOutlines(true);
    glPopMatrix();
}

// The scene lock is held through the whole loop, so nothing called from it may lock m_sceneMutex
// again. Each entry goes through surface, layer parts, then outline or picked triangle, all under
// the matrix loaded for it.
void GLSence::DrawModels() {
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    glPushMatrix();
    const glm::mat4 view = ToMat4(m_viewMatrix);
    for (ViewData* entry : m_drawList) {
        if (entry == nullptr || !entry->m_visible) continue;
        DataModel* first = entry->FirstDataModel();
        if (m_supportEditMode && first != nullptr && first->m_isPathPreview) continue;
        float model[16];
        entry->GetDrawMatrix(model);
        glm::mat4 m = view;
        // The drag preview stands between the view and the model's matrix, so it acts on the model
        // as already placed, along the scene's axes and not the model's own.
        if (entry->m_selected) m = m * GetDragPreviewMatrix(entry);
        m = m * ToMat4(model);
        LoadMatrix(m);
        if (m_drawSurfaces) ViewDataRenderer(*entry).Draw(true);
        // The surface is lit by light 0, the layers and groups by lights 4 to 6. Light 0 has to
        // come back on before the next entry's surface.
        glDisable(GL_LIGHT0);
        glEnable(GL_LIGHT4);
        glEnable(GL_LIGHT5);
        glEnable(GL_LIGHT6);
        // The layer preview takes the place of the four groups; the two are not drawn together.
        if (m_showLayerPreview) {
            ViewDataRenderer(*entry).DrawLayerPreview();
        } else {
            if (m_drawGroup4) ViewDataRenderer(*entry).DrawGroup4();
            if (m_drawGroup1) ViewDataRenderer(*entry).DrawGroup1();
            if (m_drawGroup2) ViewDataRenderer(*entry).DrawGroup2();
            if (m_drawGroup3) ViewDataRenderer(*entry).DrawGroup3();
        }
        glDisable(GL_LIGHT4);
        glDisable(GL_LIGHT5);
        glDisable(GL_LIGHT6);
        glEnable(GL_LIGHT0);
        if (!m_alignToBaseMode) {
            DrawOutlineStep(
                entry, m_drawSurfaces && m_showOutlines && !m_supportEditMode && entry->m_selected, false);
        }
        // The attributes are saved so that whatever the triangle pass changes does not carry over
        // to the next entry.
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        if (m_alignToBaseMode && entry->m_selected) ViewDataRenderer(*entry).DrawPickedTriangle();
        glPopAttrib();
    }
    glPopMatrix();
}

// Gives the plane as a, b, c, d with ax + by + cz + d = 0, in the space the gizmo's frame maps to.
// It also writes m_clipOffset and m_clipPosition on the gizmo, which PushClipPlanePosition relies
// on.
void GLSence::ComputeClipPlane(double plane[4]) {
    const glm::mat4 inverse = glm::inverse(m_gizmo->m_frame);
    // Row vector times the inverse: the transpose of the inverse times the column.
    const glm::vec4 n = glm::transpose(inverse) * glm::vec4(m_gizmo->m_clipNormal, 0.0f);
    // The centre carried through the frame is a point on the plane, and the offset is chosen so
    // that the equation is 0 there. With normal (0, 0, 1) and the point at z = 12 the offset is
    // -12, and OpenGL keeps the side where z is 12 or more.
    const glm::vec4 p = m_gizmo->m_frame * glm::vec4(m_gizmo->m_centre, 1.0f);
    const glm::vec3 normal(n);
    m_gizmo->m_clipOffset = -glm::dot(normal, glm::vec3(p));
    const CBoundBox3D& box = m_gizmo->m_frameBox;
    // Measured from the low corner of the frame box: a point at z = 12 in a box that starts at z =
    // 2 gives 10.
    m_gizmo->m_clipPosition =
        glm::vec3(p.x - static_cast<float>(box.m_ptMin.x), p.y - static_cast<float>(box.m_ptMin.y),
                  p.z - static_cast<float>(box.m_ptMin.z));
    plane[0] = normal.x;
    plane[1] = normal.y;
    plane[2] = normal.z;
    plane[3] = m_gizmo->m_clipOffset;
}

// Selected models are cut by the plane, the others are drawn whole. It works on a copy of the draw
// list, where DrawModels holds the scene lock.
void GLSence::DrawModelsClipped() {
    double plane[4];
    ComputeClipPlane(plane);
    const std::vector<ViewData*> list = DrawListSnapshot();
    const glm::mat4 view = ToMat4(m_viewMatrix);
    glPushMatrix();
    for (ViewData* entry : list) {
        if (entry == nullptr || !entry->m_visible) continue;
        float model[16];
        entry->GetDrawMatrix(model);
        if (entry->m_selected) {
            glPushAttrib(GL_ENABLE_BIT);
            LoadMatrix(view * GetDragPreviewMatrix(entry));
            // OpenGL fixes the plane with the model-view matrix in force at this call. It must
            // come after the view and drag matrix, so that the cut moves with a dragged selection,
            // and before the model's matrix, which would otherwise shift the plane.
            glClipPlane(GL_CLIP_PLANE0, plane);
            glEnable(GL_CLIP_PLANE0);
            glMultMatrixf(model);
            ViewDataRenderer(*entry).Draw(true);
            // The plane is still enabled, so the outline is cut along with the surface.
            if (!m_supportEditMode) DrawOutlineStep(entry, m_showOutlines, true);
            if (m_alignToBaseMode) ViewDataRenderer(*entry).DrawPickedTriangle();
            glDisable(GL_CLIP_PLANE0);
            glPopAttrib();
        } else {
            LoadMatrix(view * ToMat4(model));
            ViewDataRenderer(*entry).Draw(true);
            if (!m_supportEditMode) DrawOutlineStep(entry, m_showOutlines, true);
        }
    }
    glPopMatrix();
}

// The plate is drawn with face culling on, whatever the caller had set, and the caller's state is
// put back afterwards.
void GLSence::DrawPlatform() {
    const bool culling = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    if (!culling) glEnable(GL_CULL_FACE);
    // No push surrounds this move, so it stays on the matrix when the method returns. DrawScene's
    // glPopMatrix finally removes it.
    glTranslatef(0.0f, 0.0f, m_plateDepth);
    m_platformRenderer->Draw(m_platformMin[0], m_platformMin[1], m_platformMin[2], m_platformMax[0],
                             m_platformMax[1], m_platformMax[2]);
    if (!culling) glDisable(GL_CULL_FACE);
}

void GLSence::DrawFootprints() {
    glPushMatrix();
    // Only the x and y of a pending move are applied, so the footprint follows a dragged model
    // across the plate but stays at plate height when the model is lifted.
    LoadMatrix(glm::translate(ToMat4(m_viewMatrix), glm::vec3(m_pendingMove[0], m_pendingMove[1], 0.0f)));
    {
        std::lock_guard<std::mutex> lock(m_sceneMutex);
        for (ViewData* entry : m_drawList) {
            if (entry != nullptr && entry->m_visible && entry->m_selected)
                ViewDataRenderer(*entry).DrawHeightPlane(m_plateDepth + 0.2f);
        }
    }
    glPopMatrix();
}

void GLSence::DrawRubberBand() {
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit becomes one pixel with the origin at the lower left, so m_rubberBand holds two
    // opposite corners in window pixels counted from the bottom. gluOrtho2D multiplies the current
    // matrix, which is why the identity is loaded first.
    gluOrtho2D(vp[0], vp[2], vp[1], vp[3]);
    const bool depth = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    // The rectangle has to lie over the models whatever their depth. The test is switched on again
    // only if it was on before.
    if (depth) glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor3f(1.0f, 1.0f, 1.0f);
    const float x0 = static_cast<float>(m_rubberBand[0]), y0 = static_cast<float>(m_rubberBand[1]);
    const float x1 = static_cast<float>(m_rubberBand[2]), y1 = static_cast<float>(m_rubberBand[3]);
    glBegin(GL_LINES);
    glVertex2f(x0, y0);
    glVertex2f(x0, y1);
    glVertex2f(x0, y1);
    glVertex2f(x1, y1);
    glVertex2f(x1, y1);
    glVertex2f(x1, y0);
    glVertex2f(x1, y0);
    glVertex2f(x0, y0);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    if (depth) glEnable(GL_DEPTH_TEST);
}

void GLSence::DrawReliefView() {
    // Light 0 goes off first, so the relief is lit by lights 2 and 3 alone.
    EndSceneLighting();
    DrawReliefModels();
    EndReliefLighting();
    if (m_showPlatform) DrawPlatform();
}

// Draws the entries marked for relief preview in the right half of the window. A window of 1200 by
// 800 gives a viewport from x = 600, 600 wide, with an aspect of 0.75.
void GLSence::DrawReliefModels() {
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    const int w = vp[2], h = vp[3];
    glViewport(w / 2, 0, w / 2, h);
    glMatrixMode(GL_PROJECTION);
    // The scene projection is overwritten without a push. Draw pushed the projection stack before
    // the scene and pops it afterwards, which brings the earlier matrix back.
    glLoadIdentity();
    gluPerspective(m_camera->GetFieldOfView(), static_cast<double>(w / 2) / (h > 0 ? h : 1),
                   0.5 * m_camera->GetEyeDistance(), 2.0 * m_camera->GetDepthRange());
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // The view matrix is loaded at this point, so lights 2 and 3 are fixed to the scene and turn
    // with it, unlike light 0.
    SetupReliefLighting();
    const glm::mat4 view = ToMat4(m_viewMatrix);
    for (ViewData* entry : DrawListSnapshot()) {
        if (entry == nullptr || !entry->m_reliefPreview) continue;
        float model[16];
        entry->GetDrawMatrix(model);
        LoadMatrix(view * ToMat4(model));
        ViewDataRenderer(*entry).Draw(true);
    }
    glPopMatrix();
}

// Both branches push one model-view matrix on top of the projection pushed here, and the shared
// pops at the end count on that. Height marker mode draws in the scene's own projection and
// lighting state; otherwise the gizmo has its own projection, view and lights.
void GLSence::DrawGizmoPass() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    if (m_heightMarkerMode) {
        LoadMatrix(m_camera->GetSceneProjection());
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        LoadMatrix(glm::translate(ToMat4(m_viewMatrix), glm::vec3(m_pendingMove[0], m_pendingMove[1], 0.0f)));
        DrawGizmo(GL_RENDER);
    } else {
        LoadMatrix(m_camera->GetGizmoProjection());
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        LoadMatrix(ComputeGizmoViewMatrix());
        glDisable(GL_CULL_FACE);
        SetupOverlayLighting();
        DrawGizmo(GL_RENDER);
        EndOverlayLighting();
        glEnable(GL_CULL_FACE);
    }
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

glm::mat4 GLSence::ComputeGizmoViewMatrix() {
    const glm::vec3 eye = m_camera->GetEyeOffset() * m_camera->GetEyeDistance();
    const glm::vec3 target = m_camera->GetTarget();
    const glm::mat4 look = glm::lookAt(eye, target, m_camera->GetUp());
    const glm::mat4 move =
        glm::translate(glm::mat4(1.0f), glm::vec3(m_pendingMove[0], m_pendingMove[1], m_pendingMove[2]));
    const glm::vec3 p(m_gizmo->UpdateDrawPosition(eye, m_camera->GetSceneMatrix(move)));
    // Only the turn of the accumulated world matrix: its move and zoom would carry the gizmo
    // off the eye's line through the selection and change its size.
    glm::mat3 turn(m_camera->GetWorldMatrix());
    const float scale = UniformScaleOf(turn);
    // Dividing by the scale takes the zoom out and leaves a pure turn: at a zoom of 2 every
    // element is halved. A scale of 0 is not divided by.
    if (scale > 0.0f) turn /= scale;
    const glm::mat4 r(turn);
    // Read from the right: the gizmo's position goes to the origin, the turn is applied, and the
    // position is restored. The point p itself does not move; the handles turn about it.
    return look * glm::translate(glm::mat4(1.0f), p) * r * glm::translate(glm::mat4(1.0f), -p);
}

// The sector and the ring arrows are drawn for GL_RENDER alone; in any other mode the rotate gizmo
// consists of its rings. The mode is passed on to the rings and handles.
void GLSence::DrawGizmo(int mode) {
    if (m_gizmo->m_rotateMode) {
        m_gizmo->DrawRotateRings(mode);
        if (mode == GL_RENDER) {
            if (m_gizmo->m_showSector) {
                const bool depth = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
                // The sector is drawn without the depth test so that nothing drawn earlier covers
                // it.
                glDisable(GL_DEPTH_TEST);
                m_gizmo->DrawSector();
                if (depth) glEnable(GL_DEPTH_TEST);
            }
            m_gizmo->DrawRingArrows();
        }
    }
    if (m_gizmo->m_scaleMode) m_gizmo->DrawScaleHandles(mode);
    if (m_gizmo->m_moveMode) m_gizmo->DrawMoveHandles(mode);
    if (m_gizmo->m_showLabels) DrawGizmoLabels();
}

void GLSence::DrawGizmoLabels() {
    glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    if (m_gizmo->m_rotateMode) m_gizmo->DrawAngleLabel();
    if (m_gizmo->m_scaleMode) m_gizmo->DrawScaleLabel();
    if (m_gizmo->m_moveMode) m_gizmo->DrawMoveLabel();
}

void GLSence::DrawClipPlane(int mode) {
    if (!m_gizmo->m_clipMode) return;
    // The box corners are drawn before the frame matrix is applied, the outline and handles after
    // it, since those are given in the frame's own space.
    m_gizmo->DrawFrameBoxCorners();
    const bool culling = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    glDisable(GL_CULL_FACE);
    glPushMatrix();
    glMultMatrixf(glm::value_ptr(m_gizmo->m_frame));
    m_gizmo->DrawClipOutline();
    m_gizmo->DrawClipHandles(mode);
    glPopMatrix();
    if (culling) glEnable(GL_CULL_FACE);
}

void GLSence::PlaceViewCube() {
    // The overlay is 400 units across the view; the cube keeps its height on the screen
    // whatever the window's shape, and its distance from the open part's right edge.
    constexpr float kX = 170.0f, kY = -90.0f, kRightMargin = 200.0f - kX, kHalfRows = 20.0f;
    const float fbw = static_cast<float>(m_frameBufferSize[0] > 0 ? m_frameBufferSize[0] : 1);
    const float fbh = static_cast<float>(m_frameBufferSize[1]);
    // Keeps the cube 36% of the height below the middle. At 1280 by 800, y is -90 and a unit is
    // 3.2 pixels, so 288 pixels; at 1600 by 800, y is -72 and a unit is 4 pixels, again 288.
    const float y = kY * (1280.0f * fbh) / (800.0f * fbw);
    const float width = static_cast<float>(m_windowSize[0] > 0 ? m_windowSize[0] : 1);
    const float height = static_cast<float>(m_windowSize[1]);
    const float pointsPerUnit = width / 400.0f;
    // Rows count down from the top, so a negative y gives a row below the middle: at 1280 by 800,
    // 400 + 288 = 688. The strip asked about reaches 64 pixels either way, from 624 to 752.
    const float row = height / 2.0f - y * pointsPerUnit;
    const int32_t open =
        OpenRightEdge(static_cast<int32_t>(row - kHalfRows * pointsPerUnit),
                      static_cast<int32_t>(row + kHalfRows * pointsPerUnit), static_cast<int32_t>(width));
    // At a width of 1280 with the whole row open, (1280 - 640) / 3.2 - 30 gives 170, the usual
    // place. With the open part ending at 960 it gives 70.
    const float x = std::min(kX, (static_cast<float>(open) - width / 2.0f) / pointsPerUnit - kRightMargin);
    // The lower limit of -170 keeps the cube in view when hardly anything of the row is open.
    m_viewCube->SetPosition(std::max(x, -200.0f + kRightMargin), y, 0.0f);
}

void GLSence::DrawViewCube() {
    // Depth is cleared once more so that the cube lies over the gizmo and the clip frame.
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    m_viewCube->Draw();
}

void GLSence::SetupSceneLighting() {
    glDisable(GL_CULL_FACE);
    const float a = m_transparentMode ? 0.8f : 1.0f;
    LightingOn();
    ModelAmbient(0.65f, 0.65f, 0.65f, a);
    Light(GL_LIGHT0, GL_DIFFUSE, 0.4f, 0.4f, 0.4f, a);
    Light(GL_LIGHT0, GL_SPECULAR, 0.4f, 0.4f, 0.4f, a);
    Light(GL_LIGHT0, GL_POSITION, -200.0f, 200.0f, 200.0f, 1.0f);
    glEnable(GL_LIGHT0);
    if (m_transparentMode) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_SRC_ALPHA);
    }
}

// The blending test reads m_transparentMode again; DrawScene's glPopAttrib restores the state from
// before the setup in any case.
void GLSence::EndSceneLighting() {
    glDisable(GL_NORMALIZE);
    glDisable(GL_LIGHT0);
    glDisable(GL_LIGHTING);
    if (m_transparentMode) glDisable(GL_BLEND);
}

void GLSence::SetupSupportLights() {
    const float d = m_camera->GetEyeDistance();
    Light(GL_LIGHT4, GL_AMBIENT, 0.3f, 0.3f, 0.3f, 1.0f);
    Light(GL_LIGHT4, GL_DIFFUSE, 0.4f, 0.4f, 0.4f, 1.0f);
    Light(GL_LIGHT4, GL_SPECULAR, 0.24f, 0.24f, 0.24f, 1.0f);
    // Lights 4 and 5 move out with the eye distance, so their placing keeps pace with the zoom,
    // while light 6 sits at the origin.
    Light(GL_LIGHT4, GL_POSITION, 0.0f, 0.0f, -d, 1.0f);
    Light(GL_LIGHT5, GL_DIFFUSE, 0.4f, 0.4f, 0.4f, 1.0f);
    Light(GL_LIGHT5, GL_SPECULAR, 0.24f, 0.24f, 0.24f, 1.0f);
    Light(GL_LIGHT5, GL_POSITION, d, -d, -d, 1.0f);
    Light(GL_LIGHT6, GL_DIFFUSE, 0.25f, 0.25f, 0.25f, 1.0f);
    Light(GL_LIGHT6, GL_SPECULAR, 0.24f, 0.24f, 0.24f, 1.0f);
    Light(GL_LIGHT6, GL_POSITION, 0.0f, 0.0f, 0.0f, 1.0f);
}

void GLSence::SetupOverlayLighting() {
    // With colour material on, glColor calls set the ambient and diffuse material, so overlay
    // parts can choose their colours without glMaterial. The faces and parameters are chosen
    // before enabling, so that the current colour does not first reach others.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    LightingOn();
    ModelAmbient(1.0f, 1.0f, 1.0f, 1.0f);
    Light(GL_LIGHT1, GL_DIFFUSE, 0.6f, 0.6f, 0.6f, 1.0f);
    glEnable(GL_LIGHT1);
}

void GLSence::EndOverlayLighting() {
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_NORMALIZE);
    glDisable(GL_LIGHT1);
    glDisable(GL_LIGHTING);
}

void GLSence::SetupReliefLighting() {
    glDisable(GL_CULL_FACE);
    LightingOn();
    ModelAmbient(0.6f, 0.6f, 0.6f, 1.0f);
    for (GLenum light : {GL_LIGHT2, GL_LIGHT3}) {
        Light(light, GL_DIFFUSE, 0.4f, 0.4f, 0.4f, 1.0f);
        Light(light, GL_SPECULAR, 0.4f, 0.4f, 0.4f, 1.0f);
    }
    // The two lights face each other across the origin, so a relief gets light from both sides.
    Light(GL_LIGHT2, GL_POSITION, -200.0f, 200.0f, -200.0f, 1.0f);
    Light(GL_LIGHT3, GL_POSITION, 200.0f, -200.0f, 200.0f, 1.0f);
    glEnable(GL_LIGHT2);
    glEnable(GL_LIGHT3);
}

void GLSence::EndReliefLighting() {
    glDisable(GL_NORMALIZE);
    glDisable(GL_LIGHT3);
    glDisable(GL_LIGHT2);
    glDisable(GL_LIGHTING);
}

// Runs before glClear in each frame, so a change of scheme shows at the next redraw. It also sets
// the ring arrows' colour, which DrawGizmo uses later in the same frame: translucent red on the
// light background of scheme 2, opaque yellow on the two dark ones.
void GLSence::SetClearColour() {
    std::uint8_t* arrow = m_gizmo->m_ringArrowColour;
    if (m_colourScheme == 2) {
        glClearColor(0.9255f, 0.937255f, 0.9333334f, 1.0f);
        arrow[0] = 255, arrow[1] = 0, arrow[2] = 0, arrow[3] = 77;
        return;
    }
    if (m_colourScheme == 1) {
        glClearColor(0.251f, 0.259f, 0.357f, 1.0f);
    } else {
        glClearColor(0.253f, 0.253f, 0.253f, 1.0f);
    }
    arrow[0] = 252, arrow[1] = 218, arrow[2] = 32, arrow[3] = 255;
}
