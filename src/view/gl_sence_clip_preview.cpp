// The section (clip) plane through the selection, the render mode of the models and the
// control of the sliced-layer preview: which layers show, rebuilding and releasing the
// preview's render data and leaving the preview.

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/page_script.h"
#include "model/view_data.h"
#include "platform/main_queue.h"
#include "view/gl_sence.h"
#include "view/model_control.h"
#include "view/overlays/scene_gizmo.h"
#include "view/scene_display_settings.h"

namespace {

// Lowest and highest x, y and z of the selected entries; the empty box without any.
CBoundBox3D SelectedExtent(const std::vector<ViewData*>& entries) {
    CBoundBox3D box;
    for (const ViewData* entry : entries) {
        if (entry == nullptr || !entry->m_selected) continue;
        // m_extent keeps the bounds in pairs, low before high: x in 0 and 1, y in 2 and 3, z in 4
        // and 5.
        const float* e = entry->m_extent;
        box.m_ptMin.x = std::min(box.m_ptMin.x, static_cast<double>(e[0]));
        box.m_ptMax.x = std::max(box.m_ptMax.x, static_cast<double>(e[1]));
        box.m_ptMin.y = std::min(box.m_ptMin.y, static_cast<double>(e[2]));
        box.m_ptMax.y = std::max(box.m_ptMax.y, static_cast<double>(e[3]));
        box.m_ptMin.z = std::min(box.m_ptMin.z, static_cast<double>(e[4]));
        box.m_ptMax.z = std::max(box.m_ptMax.z, static_cast<double>(e[5]));
    }
    return box;
}

}  // namespace

// Switching on hands the gizmo over to the section frame and sends its position to the page;
// switching off brings the footprints back, except in support edit mode. Either way the layer
// preview stops showing. The axis is stored even when the plane goes off.
void GLSence::SetClipPlane(bool on, int axis) {
    UpdateGizmoPosition();
    m_gizmo->m_centre = glm::vec3(m_selectionCentre[0], m_selectionCentre[1], m_selectionCentre[2]);
    m_drawGroup2 = false;
    m_showLayerPreview = false;
    m_clipPlaneOn = on;
    m_clipAxis = axis;
    if (!on) {
        m_showFootprints = !m_supportEditMode;
        return;
    }
    m_showFootprints = false;
    const std::vector<ViewData*> list = DrawListSnapshot();
    const CBoundBox3D box = SelectedExtent(list);
    if (!list.empty()) {
        m_clipBox = box;
        m_gizmo->m_frameAxis = m_clipAxis;
        // The handle modes go off together so that DrawGizmo has no rings, scale or move handles
        // to draw, and m_clipMode goes on because both PushClipPlanePosition and DrawClipPlane
        // return at once without it.
        m_gizmo->m_rotateMode = false;
        m_gizmo->m_scaleMode = false;
        m_gizmo->m_moveMode = false;
        m_gizmo->m_showSector = false;
        m_gizmo->m_planeMode = false;
        m_gizmo->m_clipMode = true;
        m_gizmo->m_frameBox = m_clipBox;
        m_gizmo->InitClipFrame(m_clipAxis, m_clipReversed);
    }
    PushClipPlanePosition();
}

// Follows a change of the selection while the plane is on. Unlike SetClipPlane it refits the
// existing frame with RefitClipFrame and leaves the axis and the gizmo's modes as they are. The
// centre and the preview flags are brought up to date even when the plane is off.
void GLSence::UpdateClipPlane() {
    UpdateGizmoPosition();
    m_gizmo->m_centre = glm::vec3(m_selectionCentre[0], m_selectionCentre[1], m_selectionCentre[2]);
    m_drawGroup2 = false;
    m_showLayerPreview = false;
    if (!m_clipPlaneOn) return;
    const std::vector<ViewData*> list = DrawListSnapshot();
    const CBoundBox3D box = SelectedExtent(list);
    if (!list.empty()) {
        m_clipBox = box;
        m_gizmo->m_frameAxis = m_clipAxis;
        m_gizmo->m_frameBox = box;
        m_gizmo->RefitClipFrame();
    }
    PushClipPlanePosition();
}

void GLSence::ReverseClipPlane(bool reversed) {
    m_clipReversed = reversed;
    // The normal flips only when the direction differs from the gizmo's current one, so repeating
    // a call changes nothing: (0, 0, 1) becomes (0, 0, -1) on the first call with true and stays
    // so on the second.
    if (reversed != m_gizmo->m_reversed) m_gizmo->m_clipNormal = -m_gizmo->m_clipNormal;
    m_gizmo->m_reversed = reversed;
}

void GLSence::SetClipPlanePosition(float position) {
    m_gizmo->SetClipPosition(position);
    // The page gets the position measured again from the frame, not the argument passed in.
    PushClipPlanePosition();
}

void GLSence::PushClipPlanePosition() {
    if (!m_gizmo->m_clipMode) return;
    double plane[4];
    // The plane's four numbers go unused here. The call matters because it also refreshes
    // m_clipPosition, which the text below is made from.
    ComputeClipPlane(plane);
    const int axis = m_gizmo->m_frameAxis;
    // The position is a distance from the low side of the frame box along the clip axis; an axis
    // outside 0 to 2 reports 0. A value of 12.5 is sent as "12.50mm".
    const float x = axis >= 0 && axis <= 2 ? m_gizmo->m_clipPosition[axis] : 0.0f;
    char text[64];
    std::snprintf(text, sizeof text, "%.2fmm", static_cast<double>(x));
    RunJSFunc(1, std::string("SYNC.inputPouVal"), std::string(text));
}

// Mode 3 is not a display mode of its own: it becomes display mode 1 with the ghost flag set,
// while other modes are stored as they come. Hidden entries keep what they had. The method locks
// m_sceneMutex, so a caller must not already hold it.
void GLSence::SetRenderMode(int mode) {
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    m_renderMode = mode;
    for (ViewData* entry : m_drawList) {
        if (entry == nullptr || !entry->m_visible) continue;
        const bool transparent = mode == 3;
        entry->m_displayMode = transparent ? 1 : mode;
        entry->m_ghost = transparent ? 1 : 0;
        m_transparentMode = transparent;
    }
}

// The range is inclusive and is cut to each part's own record count. With 10 records, 4 to 20
// becomes 4 to 9, and 7 to 3 becomes 3 to 3. A part without records gets -1 as its last index,
// which makes the range empty.
void GLSence::SetPreviewLayerRange(int first, int last) {
    if (first > last) first = last;
    for (ViewData* entry : DrawListSnapshot()) {
        DataModel* part = entry != nullptr ? entry->FirstDataModel() : nullptr;
        if (part == nullptr) continue;
        // The record count is read and the range written under the part's own lock, so that both
        // belong to the same state of m_lineRecords.
        std::lock_guard<std::mutex> lock(part->m_mutex);
        part->m_previewFirst = std::max(first, 0);
        part->m_previewLast = std::min(last, static_cast<int>(part->m_lineRecords.size()) - 1);
    }
}

void GLSence::ResetPreviewLayerRange() {
    for (ViewData* entry : DrawListSnapshot()) {
        DataModel* part = entry != nullptr ? entry->FirstDataModel() : nullptr;
        if (part == nullptr) continue;
        std::lock_guard<std::mutex> lock(part->m_mutex);
        part->m_previewFirst = 0;
        part->m_previewLast = static_cast<int>(part->m_lineRecords.size()) - 1;
    }
}

void GLSence::RebuildLayerPreviewViews() {
    if (m_modelController == nullptr) return;
    for (ViewData* entry : DrawListSnapshot()) {
        if (entry == nullptr) continue;
        if (Model* model = m_modelController->FindModel(entry->m_id)) model->CallCreatePathViewData();
    }
}

// Parts that are themselves path previews keep their buffers; ClearLayerPreviewViews makes no such
// exception.
void GLSence::ReleaseLayerPreviewBuffers() {
    const std::vector<ViewData*> list = DrawListSnapshot();
    // The block borrows the local list by reference, so it has to finish before this method
    // returns.
    platform::MainQueue::RunSync([&list] {
        for (ViewData* entry : list) {
            DataModel* part = entry != nullptr ? entry->FirstDataModel() : nullptr;
            if (part != nullptr && !part->m_isPathPreview) part->DeleteLayerPreviewBuffers();
        }
    });
}

void GLSence::ClearLayerPreviewViews() {
    const std::vector<ViewData*> list = DrawListSnapshot();
    platform::MainQueue::RunSync([&list] {
        for (ViewData* entry : list) {
            if (DataModel* part = entry != nullptr ? entry->FirstDataModel() : nullptr)
                part->DeleteLayerPreviewBuffers();
        }
    });
    // The preview data is cleared in a second pass on the calling thread, after the buffers have
    // been deleted through the main queue.
    for (ViewData* entry : list) {
        if (DataModel* part = entry != nullptr ? entry->FirstDataModel() : nullptr) part->ClearLayerPreview();
    }
}

void GLSence::BuildTaskModelViews() {
    if (m_modelController == nullptr) return;
    for (ViewData* entry : DrawListSnapshot()) {
        if (entry == nullptr) continue;
        Model* model = m_modelController->FindModel(entry->m_id);
        // Models of other kinds are passed over; only print tasks have their view data prepared
        // here.
        if (model != nullptr && model->m_nKind == kModelPrintTask) model->PrepareViewData();
    }
}

void GLSence::ExitLayerPreview() {
    // The saved mode is put back only when the preview was on, so a call outside it does not
    // overwrite the current render mode with an old one.
    if (m_layerPreviewMode) SetRenderMode(m_savedRenderMode);
    m_layerPreviewMode = false;
    m_showLayerPreview = false;
    m_drawGroup4 = false;
    m_drawGroup1 = false;
    m_drawGroup2 = false;
    m_drawGroup3 = false;
    m_drawSurfaces = true;
    m_showFootprints = true;
    // The full layer range and LayerRenderMode are set before the views are rebuilt, and the
    // preview buffers go last.
    ResetPreviewLayerRange();
    LayerRenderMode = 1;
    RebuildLayerPreviewViews();
    ReleaseLayerPreviewBuffers();
    // The popup was held through the preview, while models could be opened or picked.
    UpdateBaseTypePopup(false);
}

// Each part's count is also stored in its m_previewCount. The result is the largest of them, not
// the sum: parts with 120 and 80 records give 120, and an empty scene gives 0.
int GLSence::GetPreviewLayerCount() {
    int largest = 0;
    for (ViewData* entry : DrawListSnapshot()) {
        DataModel* part = entry != nullptr ? entry->FirstDataModel() : nullptr;
        if (part == nullptr) continue;
        std::lock_guard<std::mutex> lock(part->m_mutex);
        part->m_previewCount = static_cast<int>(part->m_lineRecords.size());
        largest = std::max(largest, part->m_previewCount);
    }
    return largest;
}

void GLSence::PushPreviewCount() {
    RunJSFunc(1, std::string("SYNC.getPreviewCount"), std::to_string(GetPreviewLayerCount()));
}
