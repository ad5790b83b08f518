// The drag on a gizmo handle: each drag step changes only the scene's pending move, rotation
// and scale, which the frame draws as a preview matrix on the selected models; the release
// applies them to the models once, with one undo step per model under one step number.

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "model/model.h"
#include "model/view_data.h"
#include "view/camera/scene_camera.h"
#include "view/gl_sence.h"
#include "view/model_control.h"
#include "view/overlays/scene_gizmo.h"

// Turns mouse positions into a pending transform and later into changed model matrices. DragGizmo
// picks a handler by mode flag; the move handlers measure from the press point, so each call
// replaces the pending values instead of adding to them. GetDragPreviewMatrix and CommitGizmoDrag
// must use the same pivot, or a model would jump on release. CommitGizmoDrag reads the mode flags,
// so it has to run before HideGizmo clears them. BeginRingDrag runs at the press and leaves the
// screen reference that ScreenRingAngle needs.
glm::mat4 GLSence::GetDragPreviewMatrix(const ViewData* entry) const {
    if (entry == nullptr) return glm::mat4(1.0f);
    // Scaling pivots on the entry's own lowest z, so a model grows upward from where it stands; a
    // turn pivots on the selection centre.
    const float z = m_gizmo->m_scaleMode ? entry->m_extent[4] : m_selectionCentre[2];
    const glm::vec3 c(m_selectionCentre[0], m_selectionCentre[1], z);
    glm::mat4 m =
        glm::translate(glm::mat4(1.0f), glm::vec3(m_pendingMove[0], m_pendingMove[1], m_pendingMove[2]));
    m = glm::translate(m, c);
    m = glm::scale(m, glm::vec3(m_pendingScale[0], m_pendingScale[1], m_pendingScale[2]));
    // Matrices multiply on the right, so a point is taken to the pivot, turned about z, then y,
    // then x, scaled, and only then put back and moved. Swapping these lines changes the result as
    // soon as two angles are set.
    m = glm::rotate(m, m_pendingRotation[0] * kViewDegree, glm::vec3(1, 0, 0));
    m = glm::rotate(m, m_pendingRotation[1] * kViewDegree, glm::vec3(0, 1, 0));
    m = glm::rotate(m, m_pendingRotation[2] * kViewDegree, glm::vec3(0, 0, 1));
    return glm::translate(m, -c);
}

// With these flags clear, DragGizmo and CommitGizmoDrag do nothing. The pending values are not
// touched here.
void GLSence::HideGizmo() {
    m_gizmo->m_rotateMode = false;
    m_gizmo->m_scaleMode = false;
    m_gizmo->m_moveMode = false;
    m_gizmo->m_planeMode = false;
    m_gizmo->m_clipMode = false;
    m_gizmo->m_showSector = false;
    m_heightMarkerMode = false;
}

// Finds the point on the ring under the mouse, steps 100 units along the tangent in the direction
// of a positive turn, and stores where that lands in the window. ScreenRingAngle counts mouse
// motion towards that point as positive.
void GLSence::BeginRingDrag(const int point[2]) {
    const glm::vec3 c = m_gizmo->m_centre;
    const float size = m_gizmo->m_size;
    const float nearPlane = 0.5f * m_camera->GetEyeDistance();
    glm::vec3 q(0.0f);
    auto unit = [](double a, double b) {
        const double l = std::sqrt(a * a + b * b);
        return l > 0.0 ? glm::vec2(static_cast<float>(a / l), static_cast<float>(b / l)) : glm::vec2(0.0f);
    };
    double x = c.x, y = c.y, z = c.z;
    switch (m_gizmo->m_activeHandle) {
        case 2: {
            RayHitZPlane(point, x, y, c.z, nearPlane);
            const glm::vec2 u = unit(x - c.x, y - c.y);
            // For a press straight along x from the centre, u is (1, 0) and q is (c.x + size, c.y
            // + 100, c.z): counterclockwise about z. The signs in the y case differ because a
            // positive turn about y takes x towards -z.
            q = {c.x + size * u.x - 100 * u.y, c.y + size * u.y + 100 * u.x, c.z};
            break;
        }
        case 1: {
            RayHitYPlane(point, x, c.y, z, nearPlane);
            const glm::vec2 u = unit(x - c.x, z - c.z);
            q = {c.x + size * u.x + 100 * u.y, c.y, c.z + size * u.y - 100 * u.x};
            break;
        }
        case 0: {
            RayHitXPlane(point, c.x, y, z, nearPlane);
            const glm::vec2 u = unit(y - c.y, z - c.z);
            q = {c.x, c.y + size * u.x - 100 * u.y, c.z + size * u.y + 100 * u.x};
            break;
        }
        default:
            break;
    }
    const glm::mat4 projection =
        glm::perspective(m_camera->GetFieldOfView() * kViewDegree, m_camera->GetAspect(),
                         m_camera->GetSceneNearPlane(), 2.0f * m_camera->GetDepthRange());
    if (!ProjectToWindow(m_ringScreenRef, m_viewMatrix, glm::value_ptr(projection), q.x, q.y, q.z)) {
        // A point that cannot be projected leaves (0, 0), so the reference of an earlier press is
        // not used again.
        m_ringScreenRef[0] = m_ringScreenRef[1] = 0;
    }
}

// The first set flag wins. The Activate methods do not clear m_clipMode, so it is tested last and
// cannot take the drag from another mode.
void GLSence::DragGizmo(const int cur[2], const int prev[2]) {
    if (m_gizmo->m_rotateMode) {
        DragRotateRing(cur, prev);
    } else if (m_gizmo->m_scaleMode) {
        DragScale(cur, prev);
    } else if (m_gizmo->m_moveMode) {
        DragMove(cur, prev);
    } else if (m_gizmo->m_planeMode) {
        DragHeightPlane(cur, prev);
    } else if (m_gizmo->m_clipMode) {
        DragClipFrame(cur, prev);
    }
}

// How far along the axis the mouse point lies from the drag start, on the plane chosen at
// the press.
double GLSence::AxisDragDistance(const int cur[2], int axis) const {
    double p[3] = {0, 0, 0};
    const double cx = m_selectionCentre[0], cy = m_selectionCentre[1], cz = m_selectionCentre[2];
    if (axis == 0) DragPointOnXAxisPlane(cur, m_dragPlaneFlag, p[0], p[1], p[2], 1.0f, cx, cy, cz);
    if (axis == 1) DragPointOnYAxisPlane(cur, m_dragPlaneFlag, p[0], p[1], p[2], 1.0f, cx, cy, cz);
    if (axis == 2) DragPointOnZAxisPlane(cur, m_dragPlaneFlag, p[0], p[1], p[2], 1.0f, cx, cy, cz);
    // The total distance since the press, not the step since the last mouse event.
    return p[axis] - m_dragStart[axis];
}

// Moves go in whole units along the axis.
int GLSence::MoveOffset(const int cur[2], int axis) const {
    // Truncation goes towards zero, so 3.9 gives 3 and -3.9 gives -3; nothing moves until the
    // mouse is a full unit away.
    return static_cast<int>(std::trunc(AxisDragDistance(cur, axis)));
}

// Free move in the horizontal plane through the selection centre, truncated like MoveOffset.
void GLSence::MoveOffsetXY(const int cur[2], int& dx, int& dy) const {
    double x = 0, y = 0;
    RayHitZPlane(cur, x, y, m_selectionCentre[2], 1.0f);
    dx = static_cast<int>(std::trunc(x - m_dragStart[0]));
    dy = static_cast<int>(std::trunc(y - m_dragStart[1]));
}

// Offsets start at zero on every call, so the axes not being dragged return to rest. Handle 7
// turns the camera and leaves all three at zero; an unknown handle returns with the pending move
// unchanged.
void GLSence::DragMove(const int cur[2], const int prev[2]) {
    int offset[3] = {0, 0, 0};
    switch (m_gizmo->m_activeHandle) {
        case 0:
        case 1:
        case 2:
            offset[m_gizmo->m_activeHandle] = MoveOffset(cur, m_gizmo->m_activeHandle);
            break;
        case 3:
            MoveOffsetXY(cur, offset[0], offset[1]);
            break;
        case 7:
            OrbitForDrag(cur, prev);
            break;
        default:
            return;
    }
    for (int i = 0; i < 3; ++i) {
        m_gizmo->m_moveReadout[i] = offset[i];
        m_pendingMove[i] = static_cast<float>(offset[i]);
    }
    DisplayRefresh();
}

// Works by steps, unlike the move: the difference in ray start height between the previous and
// current mouse point, times 10. Heights 12.0 and 12.3 move the plane by 3.
void GLSence::DragHeightPlane(const int cur[2], const int prev[2]) {
    if (m_gizmo->m_activeHandle != 2) {
        m_gizmo->MoveHeightPlane(0.0f);
        return;
    }
    ComputeGizmoPickRay(cur[0], cur[1]);
    // m_pickRay is overwritten by the next ComputeGizmoPickRay, so the height is copied out first.
    const float z1 = m_pickRay[2];
    ComputeGizmoPickRay(prev[0], prev[1]);
    const float z0 = m_pickRay[2];
    m_gizmo->MoveHeightPlane((z1 - z0) * 10.0f);
}

// Null entries are dropped here, so callers use the pointers without a test.
std::vector<ViewData*> GLSence::SelectedEntries() const {
    std::vector<ViewData*> selected;
    for (ViewData* entry : DrawListSnapshot()) {
        if (entry != nullptr && entry->m_selected) selected.push_back(entry);
    }
    return selected;
}

// m_selectionCentre and the gizmo go to the centre of the entries' stored boxes; (0, 0, 0)
// without entries.
void GLSence::CentreOnStoredBoxes(const std::vector<ViewData*>& entries) {
    // The opposite seeds add up to exactly 0, which gives the zero centre for an empty list;
    // infinities would give NaN instead.
    float lo[3] = {2147483648.0f, 2147483648.0f, 2147483648.0f};
    float hi[3] = {-2147483648.0f, -2147483648.0f, -2147483648.0f};
    for (ViewData* entry : entries) {
        for (int i = 0; i < 3; ++i) {
            // m_extent holds min and max in pairs for x, y and z. Boxes spanning 0 to 10 and 20 to
            // 40 in x give a centre of 20.
            lo[i] = std::min(lo[i], entry->m_extent[2 * i]);
            hi[i] = std::max(hi[i], entry->m_extent[2 * i + 1]);
        }
    }
    for (int i = 0; i < 3; ++i) m_selectionCentre[i] = (lo[i] + hi[i]) / 2.0f;
    m_gizmo->m_centre = glm::vec3(m_selectionCentre[0], m_selectionCentre[1], m_selectionCentre[2]);
}

// Moves by a given amount without using the pending drag values. Bounds are updated inside the
// loop because the new centre is then read from the stored boxes.
void GLSence::MoveSelectedModels(float dx, float dy, float dz) {
    if (m_modelController == nullptr) return;
    m_modelController->AdvanceUndoStep();
    const std::vector<ViewData*> selected = SelectedEntries();
    for (ViewData* entry : selected) {
        // Pushed while the entry still has its old placement; after the apply it would be too
        // late.
        m_modelController->PushTransformStep(entry->m_id);
        std::fill(entry->m_rotation, entry->m_rotation + 3, 0.0f);
        std::fill(entry->m_scale, entry->m_scale + 3, 1.0f);
        entry->m_translation[0] = dx;
        entry->m_translation[1] = dy;
        entry->m_translation[2] = dz;
        ApplyModelTransform(*entry, m_selectionCentre[0], m_selectionCentre[1], m_selectionCentre[2]);
        // Folded into the matrix: the entry's pending move is back at rest.
        std::fill(entry->m_translation, entry->m_translation + 3, 0.0f);
        if (Model* model = m_modelController->FindModel(entry->m_id))
            m_modelController->UpdateModelBounds(model);
    }
    CentreOnStoredBoxes(selected);
    DisplayRefresh();
}

// Does nothing in height marker mode, which ActivatePlaneGizmo turns on. Otherwise it folds the
// pending values into each selected entry, refreshes centre and camera, and puts the pending
// values back to rest.
void GLSence::CommitGizmoDrag() {
    if (m_heightMarkerMode || m_modelController == nullptr) return;
    if (m_gizmo->m_rotateMode || m_gizmo->m_scaleMode || m_gizmo->m_moveMode) {
        m_modelController->AdvanceUndoStep();
        const float sx = m_pendingScale[0], sy = m_pendingScale[1], sz = m_pendingScale[2];
        const std::vector<ViewData*> selected = SelectedEntries();
        for (ViewData* entry : selected) {
            m_modelController->PushTransformStep(entry->m_id);
            std::copy(m_pendingMove, m_pendingMove + 3, entry->m_translation);
            std::copy(m_pendingScale, m_pendingScale + 3, entry->m_scale);
            std::copy(m_pendingRotation, m_pendingRotation + 3, entry->m_rotation);
            const float z = m_gizmo->m_scaleMode ? entry->m_extent[4] : m_selectionCentre[2];
            ApplyModelTransform(*entry, m_selectionCentre[0], m_selectionCentre[1], z);
            RestPendingTransform(*entry);
            Model* model = m_modelController->FindModel(entry->m_id);
            // An entry without a model keeps its new matrix but has no bounds or measures to
            // update.
            if (model == nullptr) continue;
            m_modelController->UpdateModelBounds(model);
            ScaleModelMeasures(model, sx, sy, sz);
        }
        if (m_gizmo->m_scaleMode || m_gizmo->m_moveMode) {
            CentreOnStoredBoxes(selected);
            if (m_rotateAroundSelection && !selected.empty()) {
                SetCameraTarget(m_selectionCentre[0], m_selectionCentre[1], m_selectionCentre[2]);
            } else {
                const glm::vec3 centre = PrintVolumeCentre();
                SetCameraTarget(centre.x, centre.y, centre.z);
            }
        } else {
            m_modelController->GetSelectionCenter(m_selectionCentre[0], m_selectionCentre[1],
                                                  m_selectionCentre[2]);
        }
        // Uses the pending move, so it must come before the reset below.
        m_camera->UpdatePivotDistance(
            glm::translate(glm::mat4(1.0f), glm::vec3(m_pendingMove[0], m_pendingMove[1], m_pendingMove[2])));
        // The models now contain this transform; left in place, the preview would apply it a
        // second time. Rest is 0 for move and rotation but 1 for scale.
        std::fill(m_pendingMove, m_pendingMove + 3, 0.0f);
        std::fill(m_pendingRotation, m_pendingRotation + 3, 0.0f);
        std::fill(m_pendingScale, m_pendingScale + 3, 1.0f);
        std::fill(m_gizmo->m_moveReadout, m_gizmo->m_moveReadout + 3, 0);
        std::fill(m_gizmo->m_scaleReadout, m_gizmo->m_scaleReadout + 3, 1.0f);
        std::fill(m_gizmo->m_angleReadout, m_gizmo->m_angleReadout + 3, 0);
        // Needs the updated extents; DragScale reads the class to decide whether further scaling
        // is allowed.
        ClassifySelectionSize();
        if (m_gizmo->m_scaleMode) FitCameraToScene();
    }
    if (m_gizmo->m_clipMode) {
        m_gizmo->m_dragStartAngles = glm::vec3(0.0f);
        m_gizmo->m_dragStarted = false;
    }
}
