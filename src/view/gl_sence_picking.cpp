// Picking: models through the selection buffer or the pick ray, the orientation cube and the
// gizmo handles by selection names, models inside the rubber band, and snapshots of the
// frame written as BMP files.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "common/page_script.h"
#include "common/text_conversions.h"
#include "platform/replace_file.h"
#include "view/camera/scene_camera.h"
#include "view/gl_headers.h"
#include "view/gl_sence.h"
#include "view/model_control.h"
#include "view/overlays/scene_gizmo.h"
#include "view/overlays/view_cube.h"
#include "view/select_hits.h"
#include "view/view_data_renderer.h"

namespace {

// Finds what lies under the mouse or in the rubber band, and cuts snapshots out of the frame.
// Selection picks redraw the candidates in GL_SELECT mode, decode the hit buffer and take the
// nearest hit; ray picks test the entries against the ray from ComputePickRay.
// DrawModelsForSelection and ProjectBoxToScreen both refresh the shared m_viewMatrix, from which
// later rays are computed. PickGizmoHandle also starts the drag of the active handle. For a
// snapshot, ComputeSnapshotRect or SetSnapshotRectForModel has to fill m_snapshotRect before
// SaveSnapshot reads it.
void PutLE32(std::string& out, std::uint32_t v) {
    // Low byte first whatever the machine's own byte order, as BMP needs: 248054 is 0x3C8F6 and
    // goes out as F6 C8 03 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutLE16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

}  // namespace

// The layer-preview pick draws every entry's preview lines, hidden ones too, and leaves face
// culling alone; the model pick draws the visible entries with culling on.
int GLSence::PickModelThroughSelection(int x, int y, bool layerPreview) {
    if (!layerPreview) glEnable(GL_CULL_FACE);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // GL writes the hit records here, so the buffer has to be set before GL_SELECT is entered and
    // must live until it is left. If the records do not fit, glRenderMode later returns -1 instead
    // of a count.
    std::vector<GLuint> buffer(128, 0);
    glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Stretches the 10 by 10 pixels around the mouse over the whole clip volume, so only what is
    // drawn there counts as a hit. It must be multiplied in before the projection.
    gluPickMatrix(x, y, 10, 10, viewport);
    glMultMatrixf(glm::value_ptr(m_camera->GetSceneProjection()));
    glMatrixMode(GL_MODELVIEW);
    DrawModelsForSelection(layerPreview);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    // Leaving GL_SELECT yields the hit count, so this has to come after the drawing and before
    // decoding.
    const GLint hits = glRenderMode(GL_RENDER);
    const std::optional<SelectHit> nearest =
        NearestSelectHit(DecodeSelectBuffer(buffer.data(), hits, buffer.size()));
    if (!nearest || nearest->names.empty()) return -1;
    // The first name is the bottom of the name stack, where DrawModelsForSelection pushes the
    // entry's id; names pushed deeper do not matter here.
    return static_cast<int>(nearest->names.front());
}

int GLSence::PickModelBySelectBuffer(int x, int y) {
    return PickModelThroughSelection(x, y, false);
}

int GLSence::PickModelByLayerPreview(int x, int y) {
    return PickModelThroughSelection(x, y, true);
}

// The result counts the hits on all entries, not just the nearest one. Outside align mode, or
// without a ray, it is 0 and the marks on the entries stay as they are.
int GLSence::PickAlignFace(int x, int y) {
    if (!m_alignToBaseMode || !ComputePickRay(x, y)) return 0;
    const std::vector<ViewData*> entries = DrawListSnapshot();
    ViewData* nearestEntry = nullptr;
    float best = 1e10f;
    int total = 0;
    for (ViewData* entry : entries) {
        if (entry == nullptr) continue;
        float nearest = 1e10f;
        const int hits = entry->PickByRay(m_pickRay, m_pickRay + 3, nearest);
        total += hits;
        if (hits > 0 && nearest < best) {
            best = nearest;
            nearestEntry = entry;
        }
    }
    // Needs a second pass, as the nearest entry is known only once all are tested. At most one
    // entry keeps face mode and its picked triangle; on a miss nearestEntry is null and all of
    // them are cleared.
    for (ViewData* entry : entries) {
        if (entry == nullptr) continue;
        entry->m_pickFaceMode = entry == nearestEntry ? 1 : 0;
        if (entry != nearestEntry) entry->m_pickedTriangle = kNoPickedTriangle;
    }
    return total;
}

void GLSence::DrawModelsForSelection(bool layerPreview) {
    glPushMatrix();
    // While the view is turning the stored matrix is used. Whichever is taken also goes into
    // m_viewMatrix, so a ray computed afterwards fits what was drawn.
    const glm::mat4 view = m_viewTurning ? m_camera->GetStoredViewMatrix() : m_camera->GetViewMatrix();
    std::copy(glm::value_ptr(view), glm::value_ptr(view) + 16, m_viewMatrix);
    glLoadMatrixf(m_viewMatrix);
    for (ViewData* entry : DrawListSnapshot()) {
        if (entry == nullptr || (!layerPreview && !entry->m_visible)) continue;
        // Pushed before the entry draws and popped after it, so the entry's hit records begin with
        // its id and the stack is level again for the next one.
        glPushName(static_cast<GLuint>(entry->m_id));
        glPushMatrix();
        float model[16];
        entry->GetMatrix(model);
        glMultMatrixf(model);
        if (layerPreview) {
            ViewDataRenderer(*entry).DrawLayerPreview();
        } else {
            ViewDataRenderer(*entry).Draw(true);
        }
        glPopMatrix();
        glPopName();
    }
    glPopMatrix();
}

int GLSence::PickModelByRay(int x, int y) {
    int result = -1;
    if (ComputePickRay(x, y)) {
        float best = 1e10f;
        for (ViewData* entry : DrawListSnapshot()) {
            if (entry == nullptr) continue;
            float nearest = 1e10f;
            const int hits = entry->PickByRay(m_pickRay, m_pickRay + 3, nearest);
            // The strict comparison lets the earlier entry in the list win when two are equally
            // near.
            if (hits > 0 && nearest < best) {
                best = nearest;
                result = entry->m_id;
            }
        }
    }
    if (m_supportEditMode) {
        // The page learns which support branch the selected model has under the mouse,
        // hit or miss.
        for (ViewData* entry : DrawListSnapshot()) {
            if (entry == nullptr || !entry->m_selected) continue;
            // Stays 0 when the entry has no picked part or its model is not found.
            int branch = 0;
            if (entry->m_pickedPart != nullptr && m_modelController != nullptr) {
                if (Model* model = m_modelController->FindModel(entry->m_id)) {
                    branch = model->FindSupportId(entry->m_pickedPart);
                }
            }
            RunJSFunc(1, std::string("SYNC.getBranchId"), std::to_string(branch));
            // Only the first selected entry in list order is reported.
            break;
        }
    }
    return result;
}

int GLSence::PickViewCube(int x, int y) {
    std::vector<GLuint> buffer(512, 0);
    glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    // Keeps the name stack from being empty, which glLoadName requires.
    glPushName(0);
    m_viewCube->DrawForPicking(x, y);
    const GLint hits = glRenderMode(GL_RENDER);
    const std::optional<SelectHit> nearest =
        NearestSelectHit(DecodeSelectBuffer(buffer.data(), hits, buffer.size()));
    // The last name is the one pushed deepest. 0 stands for no highlight, so a hit that carries
    // only the starting 0 highlights nothing either.
    m_viewCube->m_highlightedName =
        !nearest || nearest->names.empty() ? 0 : static_cast<int>(nearest->names.back());
    // A negative count means the buffer overflowed; callers get 0 for it.
    return hits < 0 ? 0 : hits;
}

int GLSence::PickGizmoHandle(int x, int y) {
    std::vector<GLuint> buffer(512, 0);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(0);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPickMatrix(x, y, 10, 10, viewport);
    glMultMatrixf(glm::value_ptr(m_camera->GetGizmoProjection()));
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // The planes are drawn with the scene's view matrix as it stands in m_viewMatrix, the gizmo
    // with a view matrix of its own. Both go through the gizmo projection loaded above.
    if (m_gizmo->m_planeMode || m_gizmo->m_clipMode) {
        glLoadMatrixf(m_viewMatrix);
        if (m_gizmo->m_planeMode) m_gizmo->DrawHeightPlane(GL_SELECT);
        DrawClipPlane(GL_SELECT);
    } else {
        glLoadMatrixf(glm::value_ptr(ComputeGizmoViewMatrix()));
        DrawGizmo(GL_SELECT);
    }
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    const GLint hits = glRenderMode(GL_RENDER);
    const std::vector<SelectHit> decoded = DecodeSelectBuffer(buffer.data(), hits, buffer.size());
    const std::optional<SelectHit> nearest = NearestSelectHit(decoded);
    if (nearest && !nearest->names.empty())
        ApplyGizmoPick(static_cast<int>(decoded.size()), nearest->names.back());
    const int point[2] = {x, y};
    // Must follow ApplyGizmoPick, which sets the active handle read here.
    BeginHandleDrag(m_gizmo->m_activeHandle, point);
    return hits < 0 ? 0 : hits;
}

void GLSence::ApplyGizmoPick(int hits, unsigned nearestName) {
    if (hits <= 0) return;
    m_lastGizmoPickName = nearestName;
    m_gizmo->m_activeHandle = m_gizmo->HandleForPickedName(nearestName, m_uniformScale);
}

// The corners may come in any order, since CollectModelsInRect sorts them. y has to count from the
// bottom, like the projected boxes it is compared with.
void GLSence::SetSelectRect(int x1, int y1, int x2, int y2) {
    m_rubberBand[0] = x1;
    m_rubberBand[1] = y1;
    m_rubberBand[2] = x2;
    m_rubberBand[3] = y2;
}

// Appends to ids without clearing it, so the caller decides what it starts with.
void GLSence::CollectModelsInRect(std::vector<int>& ids) {
    if (m_layerPreviewMode || m_supportEditMode || m_modelController == nullptr) return;
    const int x0 = std::min(m_rubberBand[0], m_rubberBand[2]),
              x1 = std::max(m_rubberBand[0], m_rubberBand[2]);
    const int y0 = std::min(m_rubberBand[1], m_rubberBand[3]),
              y1 = std::max(m_rubberBand[1], m_rubberBand[3]);
    for (ViewData* entry : DrawListSnapshot()) {
        if (entry == nullptr || !entry->m_visible) continue;
        Model* model = m_modelController->FindModel(entry->m_id);
        if (model == nullptr) continue;
        int lo[2], hi[2];
        ProjectBoxToScreen(model->GetTransformedBoundBox(nullptr), lo, hi);
        // Overlap is enough; the box need not lie inside the band. For a band from 100 to 200 in
        // x, a box ending at 100 counts, but one starting at 200 does not.
        if (lo[1] < y1 && lo[0] < x1 && hi[0] >= x0 && hi[1] >= y0) ids.push_back(entry->m_id);
    }
}

// Changes m_viewMatrix to the camera's current view as a side effect.
void GLSence::ProjectBoxToScreen(const CBoundBox3D& box, int lo[2], int hi[2]) {
    const glm::mat4 view = m_camera->GetViewMatrix();
    std::copy(glm::value_ptr(view), glm::value_ptr(view) + 16, m_viewMatrix);
    const glm::mat4 projection =
        glm::perspective(m_camera->GetFieldOfView() * kViewDegree, m_camera->GetAspect(),
                         m_camera->GetSceneNearPlane(), 2.0f * m_camera->GetDepthRange());
    ProjectCorners(glm::vec3(box.m_ptMin.x, box.m_ptMin.y, box.m_ptMin.z),
                   glm::vec3(box.m_ptMax.x, box.m_ptMax.y, box.m_ptMax.z), m_viewMatrix,
                   glm::value_ptr(projection), lo, hi);
}

// The window rectangle over the eight corners, clamped to the view.
void GLSence::ProjectCorners(const glm::vec3& boxLo, const glm::vec3& boxHi, const float view[16],
                             const float projection[16], int lo[2], int hi[2]) const {
    // Starts beyond each other at the limits of WindowPixel, so the first projected corner
    // replaces both.
    lo[0] = lo[1] = 1 << 30;
    hi[0] = hi[1] = -(1 << 30);
    bool any = false;
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit of the corner number picks low or high on one axis: corner 5 is binary 101, so
        // high x, low y, high z.
        const double x = (corner & 1) ? boxHi.x : boxLo.x;
        const double y = (corner & 2) ? boxHi.y : boxLo.y;
        const double z = (corner & 4) ? boxHi.z : boxLo.z;
        int p[2];
        if (!ProjectToWindow(p, view, projection, x, y, z)) continue;
        any = true;
        lo[0] = std::min(lo[0], p[0]);
        lo[1] = std::min(lo[1], p[1]);
        hi[0] = std::max(hi[0], p[0]);
        hi[1] = std::max(hi[1], p[1]);
    }
    // No corner in sight (a view not sized yet) or a box beside the view: an empty rectangle
    // inside the view, so the rectangles computed from it stay in range.
    for (int i = 0; i < 2; ++i) {
        // Never below 0, since std::clamp needs its lower bound not to exceed the upper one.
        const int size = std::max(m_windowSize[i], 0);
        lo[i] = any ? std::clamp(lo[i], 0, size) : 0;
        // Clamped from the already clamped lo, so hi is never smaller: a box from 900 to 1000 in a
        // view 800 wide becomes 800 to 800, width 0.
        hi[i] = any ? std::clamp(hi[i], lo[i], size) : 0;
    }
}

// Without a model controller the previous rectangle stays.
void GLSence::ComputeSnapshotRect() {
    if (m_modelController == nullptr) return;
    int lo[2], hi[2];
    ProjectBoxToScreen(m_modelController->GetSelectionBoundBox(), lo, hi);
    ComputeSnapshotRectFrom(lo, hi);
}

// The entry's box as the home view fitted to it and the print volume shows it, whatever the
// camera shows now.
void GLSence::ProjectBoxForSnapshot(const ViewData& entry, int lo[2], int hi[2]) {
    const float* e = entry.m_extent;
    const CBoundBox3D volume = GetPrintVolumeBox();
    // m_extent holds low and high by turns, x first, so the even elements form the low corner and
    // the odd ones the high corner.
    const glm::vec3 boxLo(e[0], e[2], e[4]), boxHi(e[1], e[3], e[5]);
    const glm::vec3 unionLo =
        glm::min(boxLo, glm::vec3(volume.m_ptMin.x, volume.m_ptMin.y, volume.m_ptMin.z));
    const glm::vec3 unionHi =
        glm::max(boxHi, glm::vec3(volume.m_ptMax.x, volume.m_ptMax.y, volume.m_ptMax.z));
    const float size = glm::length(unionHi - unionLo) - 0.5f * (m_platformMax[2] - m_platformMin[2]);
    float distance = 0.0f, depthRange = 0.0f;
    m_camera->ComputeFitDistance(&distance, &depthRange, size, 0.8f);
    const glm::vec3 centre = (unionLo + unionHi) / 2.0f;
    // Kept local: unlike ProjectBoxToScreen, this leaves m_viewMatrix alone, so later pick rays
    // still follow the view on screen.
    const glm::mat4 view = m_camera->GetHomeViewMatrix(distance, centre.x, centre.y, centre.z);
    const glm::mat4 projection = glm::perspective(m_camera->GetFieldOfView() * kViewDegree,
                                                  m_camera->GetAspect(), 10.0f, 2.0f * depthRange);
    ProjectCorners(boxLo, boxHi, glm::value_ptr(view), glm::value_ptr(projection), lo, hi);
}

void GLSence::SetSnapshotRectForModel(const ViewData& entry) {
    int lo[2], hi[2];
    ProjectBoxForSnapshot(entry, lo, hi);
    ComputeSnapshotRectFrom(lo, hi);
}

void GLSence::ComputeSnapshotRectFrom(const int lo[2], const int hi[2]) {
    const int W = m_windowSize[0], H = m_windowSize[1];
    const int w = hi[0] - lo[0], h = hi[1] - lo[1];
    // The box grows by a quarter, each way limited to the view, and the larger side makes a
    // square. A 200 by 100 box in an 800 by 600 view gives max(250, 125) = 250.
    int side = std::max(std::min(w + w / 4, W), std::min(h + h / 4, H));
    side = std::max(side, 200);
    const int cx = (lo[0] + hi[0]) / 2, cy = (lo[1] + hi[1]) / 2;
    const int x = std::max(cx - side / 2, 0), y = std::max(cy - side / 2, 0);
    // Rounded down to a multiple of 4, so 250 becomes 248.
    const int width = side - side % 4;
    const int hh = std::min({side, H - y, H});
    // Keeps the top twentieth of the view out of the picture. With H 600, y 375 and side 250, hh
    // is 225 and reaches the top edge; 375 + 225 + 30 - 600 = 30 rows come off, leaving 195.
    const int height = hh - std::max(0, y + hh + H / 20 - H);
    m_snapshotRect[0] = x;
    m_snapshotRect[1] = y;
    m_snapshotRect[2] = width;
    m_snapshotRect[3] = height;
}

void GLSence::SaveSnapshot() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_frameBuffer);
    WriteFramebufferImage(m_snapshotPath);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool GLSence::WriteFramebufferImage(const std::wstring& path) {
    const int x = m_snapshotRect[0], y = m_snapshotRect[1];
    const int width = m_snapshotRect[2], height = m_snapshotRect[3];
    // A view without a size yet can lead to a height of 0 or less; nothing is read or written
    // then.
    if (width <= 0 || height <= 0) return false;
    std::vector<std::uint8_t> pixels;
    try {
        // The cast makes the whole product size_t, so a large rectangle does not overflow int.
        pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Rows come without padding. At 4 bytes a pixel each row is a multiple of 4 bytes anyway,
    // which is the row alignment BMP asks for.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // 32-bit BMP, rows bottom-up as GL reads them, bytes blue, green, red, alpha.
    const std::uint32_t imageBytes = static_cast<std::uint32_t>(pixels.size());
    std::string file;
    file.reserve(54 + imageBytes);
    file += "BM";
    // The pixels follow 14 bytes of file header and 40 of image header. A 248 by 250 picture has
    // 248000 bytes of pixels and a file size of 248054.
    PutLE32(file, 54 + imageBytes);
    PutLE32(file, 0);
    PutLE32(file, 54);
    PutLE32(file, 40);
    PutLE32(file, static_cast<std::uint32_t>(width));
    // A positive height marks the rows as bottom-up, so they need no reordering.
    PutLE32(file, static_cast<std::uint32_t>(height));
    PutLE16(file, 1);
    PutLE16(file, 32);
    PutLE32(file, 0);  // BI_RGB
    PutLE32(file, imageBytes);
    PutLE32(file, 2835);
    PutLE32(file, 2835);
    PutLE32(file, 0);
    PutLE32(file, 0);
    // Swaps red and blue and keeps green and alpha: 10, 20, 30, 255 is written as 30, 20, 10, 255.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        file.push_back(static_cast<char>(pixels[i + 2]));
        file.push_back(static_cast<char>(pixels[i + 1]));
        file.push_back(static_cast<char>(pixels[i]));
        file.push_back(static_cast<char>(pixels[i + 3]));
    }
    // Written beside the target and renamed over it, so a reader never sees half a file.
    return ReplaceFileContents(WStringToString(path), file);
}
