// Gizmo kinds shown and hidden, the ring, scale and clip-frame drag steps, and the numeric
// rotate and scale of the selection. Drag steps only set the scene's pending rotation and
// scale (the preview); the release in gl_sence_gizmo_drag.cpp applies them to the models.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include "common/log.h"
#include "common/page_script.h"
#include "model/model.h"
#include "model/view_data.h"
#include "view/camera/scene_camera.h"
#include "view/gl_sence.h"
#include "view/model_control.h"
#include "view/overlays/scene_gizmo.h"

namespace {

// Turns ring, scale and clip-frame drags into angles, factors and distances, and applies typed
// rotations and scales directly to the selection. An Activate method sets the mode flag and
// starting handle that the drag steps read. The ring methods hand their result over in m_dragAngle
// and leave it alone when they find no angle, so the last one holds. The numeric methods bypass
// the scene's pending values: they fill an entry's own transform, apply it, put it back to rest
// and then update the bounds. m_pickRay is shared scratch, overwritten by each
// ComputeGizmoPickRay.
constexpr float kRingPi = 3.1415927f;
// A model whose lowest point lies this close to the plate floor stands on the plate.
constexpr float kStandingTolerance = 0.01f;

// The arc cosine of a cosine that rounding may have put just outside [-1, 1]: the angle
// must stay a number, or it would reach the models' matrices at the release.
float ClampedAcos(float cosine) {
    // Tested before the clamp, because std::clamp passes NaN through. A cosine of 1.0000001 is
    // clamped and gives angle 0.
    if (std::isnan(cosine)) return 0.0f;
    return std::acos(std::clamp(cosine, -1.0f, 1.0f));
}

// The unit vector, or false for a vector too short to have a direction.
bool Unit(const glm::vec3& v, glm::vec3& out) {
    const float length = glm::length(v);
    // Written as a negated comparison so that a NaN length fails too. On false, out is not written
    // and the caller must supply its own value or give up.
    if (!(length > 1e-12f)) return false;
    out = v / length;
    return true;
}

// The axis indexes the vector directly and must be 0, 1 or 2; callers check or clamp it first.
glm::vec3 AxisVector(int axis) {
    glm::vec3 v(0.0f);
    v[axis] = 1.0f;
    return v;
}

// Three decimals, so 12.5 becomes "12.500". The longest float in this format takes 44 characters,
// within the buffer, and the text is plain ASCII, so widening it character by character is enough.
std::wstring Fixed3(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

}  // namespace

// Solves for the distance t along the ray. From (0, 0, 10) looking along (0, 0, -1) at the plane z
// = 0, k is -1, t is 10 and the hit is (0, 0, 0). A negative t is accepted as well. When the
// result is false, hit has not been written.
bool IntersectRayPlane(const glm::vec3& origin, const glm::vec3& direction, const glm::vec3& point,
                       const glm::vec3& normal, glm::vec3& hit) {
    const float k = glm::dot(direction, normal);
    if (std::fabs(k) >= 0.001f) {
        const float t = (glm::dot(point, normal) - glm::dot(origin, normal)) / k;
        hit = origin + t * direction;
        return true;
    }
    if (glm::dot(origin - point, normal) < 0.001f) {
        hit = origin;
        return true;
    }
    return false;
}

// Sets display flags only; nothing is drawn in this call.
void GLSence::DisplayRefresh() {
    m_drawGroup1 = false;
    m_showLayerPreview = false;
    m_showFootprints = true;
}

glm::vec3 GLSence::SelectionCentre() const {
    return glm::vec3(m_selectionCentre[0], m_selectionCentre[1], m_selectionCentre[2]);
}

// Without a controller the ring sits at the origin. This places the gizmo only: m_selectionCentre,
// which RingAngle measures around, is not set here.
void GLSence::ActivateRotateGizmo() {
    glm::vec3 c(0.0f);
    if (m_modelController != nullptr) m_modelController->GetSelectionCenter(c.x, c.y, c.z);
    m_gizmo->m_centre = c;
    m_gizmo->m_handleLineWidth = 2.5f;
    m_gizmo->m_rotateMode = true;
    m_gizmo->m_scaleMode = false;
    m_gizmo->m_moveMode = false;
    m_gizmo->m_planeMode = false;
    m_gizmo->m_activeHandle = 0;
    m_heightMarkerMode = false;
}

// Starts on handle 3, which DragScale treats as uniform scaling of all three axes.
void GLSence::ActivateScaleGizmo() {
    glm::vec3 c(0.0f);
    if (m_modelController != nullptr) m_modelController->GetSelectionCenter(c.x, c.y, c.z);
    m_gizmo->m_centre = c;
    m_gizmo->m_handleLineWidth = 2.0f;
    m_gizmo->m_scaleMode = true;
    m_gizmo->m_rotateMode = false;
    m_gizmo->m_moveMode = false;
    m_gizmo->m_showSector = false;
    m_gizmo->m_planeMode = false;
    m_gizmo->m_activeHandle = 3;
    m_heightMarkerMode = false;
}

// Starts on handle 0, the x axis in DragMove.
void GLSence::ActivateMoveGizmo() {
    glm::vec3 c(0.0f);
    if (m_modelController != nullptr) m_modelController->GetSelectionCenter(c.x, c.y, c.z);
    m_gizmo->m_centre = c;
    m_gizmo->m_handleLineWidth = 2.0f;
    m_gizmo->m_moveMode = true;
    m_gizmo->m_rotateMode = false;
    m_gizmo->m_scaleMode = false;
    m_gizmo->m_showSector = false;
    m_gizmo->m_planeMode = false;
    m_gizmo->m_activeHandle = 0;
    m_heightMarkerMode = false;
}

// Takes the plane's outline and height range from the selection box and starts at its lowest z.
// Handle 3 makes DragHeightPlane pass a zero move until handle 2 becomes active. Without a
// controller the current mode stays.
void GLSence::ActivatePlaneGizmo() {
    if (m_modelController == nullptr) return;
    const CBoundBox3D b = m_modelController->GetSelectionBoundBox();
    m_gizmo->m_planeExtent[0] = static_cast<float>(b.m_ptMin.x);
    m_gizmo->m_planeExtent[1] = static_cast<float>(b.m_ptMax.x);
    m_gizmo->m_planeExtent[2] = static_cast<float>(b.m_ptMin.y);
    m_gizmo->m_planeExtent[3] = static_cast<float>(b.m_ptMax.y);
    m_gizmo->m_planeZMin = static_cast<float>(b.m_ptMin.z);
    m_gizmo->m_planeZMax = static_cast<float>(b.m_ptMax.z);
    m_gizmo->m_planeZ = static_cast<float>(b.m_ptMin.z);
    m_gizmo->m_planeMode = true;
    m_gizmo->m_rotateMode = false;
    m_gizmo->m_scaleMode = false;
    m_gizmo->m_moveMode = false;
    m_gizmo->m_showSector = false;
    m_gizmo->m_activeHandle = 3;
    m_showFootprints = false;
    m_showLayerPreview = false;
    m_drawGroup1 = m_drawGroup2 = m_drawGroup3 = m_drawGroup4 = false;
    // Keeps CommitGizmoDrag from applying anything while the height plane is in use.
    m_heightMarkerMode = true;
}

// Gives all three axes the same colour, so none stands out; mode and active handle stay as they
// are.
void GLSence::HideGizmoHighlight() {
    const std::uint8_t normal[4] = {17, 131, 224, 255};
    std::copy(normal, normal + 4, m_gizmo->m_xColour);
    std::copy(normal, normal + 4, m_gizmo->m_yColour);
    std::copy(normal, normal + 4, m_gizmo->m_zColour);
}

void GLSence::ClassifySelectionSize() {
    for (const ViewData* entry : DrawListSnapshot()) {
        if (entry == nullptr || !entry->m_selected) continue;
        const float ex = entry->m_extent[1] - entry->m_extent[0];
        const float ey = entry->m_extent[3] - entry->m_extent[2];
        const float ez = entry->m_extent[5] - entry->m_extent[4];
        if (ex < 0.5f || ey < 0.5f || ez < 0.5f) {
            m_selectionSizeClass = 1;
            return;
        }
        if (ex > 9999.99f || ey > 9999.99f || ez > 9999.99f) {
            m_selectionSizeClass = 2;
            return;
        }
        m_selectionSizeClass = 0;
    }
}

// Uses the step since the previous mouse point, with y reversed. From (100, 100) to (110, 95) it
// passes 5 and 10.
void GLSence::OrbitForDrag(const int cur[2], const int prev[2]) {
    RotateCamera(0.0f, static_cast<float>(prev[1] - cur[1]), static_cast<float>(cur[0] - prev[0]));
}

// Replaces the whole pending rotation, so only the dragged axis has an angle. Handle 7 turns the
// camera and leaves the rotation at zero.
void GLSence::DragRotateRing(const int cur[2], const int prev[2]) {
    float angles[3] = {0.0f, 0.0f, 0.0f};
    const int handle = m_gizmo->m_activeHandle;
    if (handle >= 0 && handle <= 2) {
        RingAngle(cur, prev, handle);
        angles[handle] = static_cast<float>(m_dragAngle);
    } else if (handle == 7) {
        OrbitForDrag(cur, prev);
    } else {
        return;
    }
    for (int i = 0; i < 3; ++i) {
        // RingAngle reports no turn as 360, which becomes 0 here.
        angles[i] = std::fmod(angles[i], 360.0f);
        // Converting NaN to int is undefined, so the readout shows 0 instead.
        m_gizmo->m_angleReadout[i] = std::isnan(angles[i]) ? 0 : static_cast<int>(angles[i]);
        m_pendingRotation[i] = angles[i];
    }
    if (m_modelController != nullptr) m_modelController->ResetSupportOfSelectedModels();
    DisplayRefresh();
}

// Measures the turn from the press point to the current point around the ring's axis, as seen in
// the ring's plane. Because it starts from m_pressPoint every time, rounding does not build up
// over a long drag.
void GLSence::RingAngle(const int cur[2], const int prev[2], int axis) {
    const glm::vec3 n = AxisVector(axis);
    const glm::vec3 c = SelectionCentre();
    auto ray = [&](const int point[2], glm::vec3& origin, glm::vec3& direction) {
        ComputeGizmoPickRay(point[0], point[1]);
        origin = glm::vec3(m_pickRay[0], m_pickRay[1], m_pickRay[2]);
        const glm::vec3 farPoint(m_pickRay[3], m_pickRay[4], m_pickRay[5]);
        // A zero direction counts as parallel to the plane, so for the current point it leads to
        // the screen method.
        if (!Unit(farPoint - origin, direction)) direction = glm::vec3(0.0f);
    };
    glm::vec3 origin, direction;
    ray(cur, origin, direction);
    // The ray lies within about 6 degrees of the ring's plane. There a tiny mouse motion would
    // shift the hit a long way, so the angle is measured on screen.
    if (std::fabs(glm::dot(direction, n)) < 0.1f) {
        ScreenRingAngle(cur);
        return;
    }
    glm::vec3 p1, p0, unused;
    bool hits = IntersectRayPlane(origin, direction, c, n, p1);
    ray(prev, origin, direction);
    // The previous point only has to hit the plane; where it hits is not used.
    hits = IntersectRayPlane(origin, direction, c, n, unused) && hits;
    ray(m_pressPoint, origin, direction);
    hits = IntersectRayPlane(origin, direction, c, n, p0) && hits;
    if (!hits) {
        WriteLog(L" error may happened here GetRotateAngleByStep");
        return;
    }
    glm::vec3 u, w;
    // A hit on the ring's centre has no direction; the angle stays where it was.
    if (!Unit(p1 - c, u) || !Unit(p0 - c, w)) return;
    // Where the press lies on the ring, in radians, for the sector's first edge. The arc cosine
    // covers half a turn, so the other half is mirrored: about z, a press at (0, -1) gives pi/2
    // and then 3 pi/2.
    float start = 0.0f;
    switch (axis) {
        case 0:
            start = ClampedAcos(w.y);
            if (w.z <= 0.0f) start = 2.0f * kRingPi - start;
            break;
        case 1:
            start = ClampedAcos(w.x);
            if (w.z <= 0.0f) start = 2.0f * kRingPi - start;
            break;
        default:
            start = ClampedAcos(w.x);
            if (w.y <= 0.0f) start = 2.0f * kRingPi - start;
            break;
    }
    m_gizmo->m_sectorStart = start;
    float a = ClampedAcos(glm::dot(u, w)) * 180.0f / kRingPi;
    // The cross product tells the direction of the turn. About z, from (1, 0, 0) to (0, -1, 0) the
    // arc cosine is 90, the cross product points along -z, and the angle becomes 270.
    if (glm::dot(glm::cross(w, u), n) < 0.00001f) a = 360.0f - a;
    m_dragAngle = a;
}

// Fallback for a ring seen nearly edge on: mouse motion along the line from the press point to
// m_ringScreenRef counts a quarter degree per pixel. BeginRingDrag must have set that reference
// for the current press.
void GLSence::ScreenRingAngle(const int cur[2]) {
    const float vx = static_cast<float>(m_ringScreenRef[0] - m_pressPoint[0]);
    const float vy = static_cast<float>(m_ringScreenRef[1] - m_pressPoint[1]);
    const float length = std::sqrt(vx * vx + vy * vy);
    // Without a reference direction the mouse motion cannot turn the ring.
    const float ux = length > 0.0f ? vx / length : 0.0f;
    const float uy = length > 0.0f ? vy / length : 0.0f;
    float e = (static_cast<float>(cur[0] - m_pressPoint[0]) * ux +
               static_cast<float>(cur[1] - m_pressPoint[1]) * uy) *
              0.25f;
    const float s = e > 0.0f ? 1.0f : -1.0f;
    // Snapping looks at the size of the angle within one turn and restores the sign afterwards.
    const float f = std::fabs(std::fmod(e, 360.0f));
    const struct {
        float low, high, snap;
    } snaps[] = {
        {40.0f, 45.5f, 45.0f}, {85.0f, 90.5f, 90.0f}, {115.0f, 120.5f, 120.0f}, {175.0f, 180.5f, 180.0f}};
    // Each window opens 5 degrees before its target and closes half a degree after it. A motion of
    // 172 pixels gives 43 degrees, which snaps to 45.
    for (const auto& snap : snaps) {
        if (f > snap.low && f < snap.high) {
            e = snap.snap * s;
            // The pause lets the user feel the snap.
            SleepAnimationFrame(10);
            break;
        }
    }
    // A backward turn is stored as its forward equivalent, so -90 becomes 270.
    m_dragAngle = e < 0.0f ? e + 360.0f : e;
}

// Exponential, so distance 0 gives 1, opposite distances give reciprocal factors and the factor
// cannot reach zero or turn negative. A distance of 140 gives 1.01 to the power 70, about 2.
float GLSence::ScaleFactor(const int cur[2], int axis) const {
    const float f = static_cast<float>(std::pow(1.01, AxisDragDistance(cur, axis) * 0.5));
    return std::clamp(f, 0.01f, 100.0f);
}

// Computes the factors afresh from the drag start. Handle 7 turns the camera and leaves the scale
// at 1.
void GLSence::DragScale(const int cur[2], const int prev[2]) {
    float f[3] = {1.0f, 1.0f, 1.0f};
    const int handle = m_gizmo->m_activeHandle;
    if (handle >= 0 && handle <= 2) {
        f[handle] = ScaleFactor(cur, handle);
    } else if (handle == 3) {
        // Uniform scaling follows the vertical mouse distance in pixels: 70 more than m_dragStartY
        // about doubles the size.
        const float u = static_cast<float>(std::pow(1.01, static_cast<double>(cur[1]) - m_dragStartY));
        f[0] = f[1] = f[2] = std::clamp(u, 0.01f, 100.0f);
    } else if (handle == 7) {
        OrbitForDrag(cur, prev);
    } else {
        return;
    }
    const float smallest = std::min({f[0], f[1], f[2]});
    const float largest = std::max({f[0], f[1], f[2]});
    // The size class dates from the last ClassifySelectionSize, so it describes the models without
    // the pending scale.
    if ((smallest < 1.0f && m_selectionSizeClass == 1) || (largest > 1.0f && m_selectionSizeClass == 2)) {
        // Already at the size limit in that direction: held at rest, readout kept.
        f[0] = f[1] = f[2] = 1.0f;
    } else {
        std::copy(f, f + 3, m_gizmo->m_scaleReadout);
    }
    std::copy(f, f + 3, m_pendingScale);
    // The page gets sizes, not factors: 1.5 on a side of 20 is sent as "30.000". m_selectionSize
    // must therefore not include the pending scale.
    RunJSFunc(1, L"Popup.getScaleValue", Fixed3(f[0] * m_selectionSize[0]), Fixed3(f[1] * m_selectionSize[1]),
              Fixed3(f[2] * m_selectionSize[2]));
    if (m_modelController != nullptr) m_modelController->ResetSupportOfSelectedModels();
    DisplayRefresh();
}

// make_mat4 reads the 16 values column by column, so the transpose makes them count as rows. With
// w = 1 the matrix's fourth column is added too, which is why callers normalise the result when
// they need a direction.
glm::vec3 GLSence::FromClipFrame(const glm::vec3& v) const {
    const glm::mat4 b = glm::transpose(glm::make_mat4(m_dragMatrixB));
    return glm::vec3(b * glm::vec4(v, 1.0f));
}

// Handles 0 to 2 are rings and set an absolute angle; 4 to 6 are arrows for axes 0 to 2 and move
// by steps, so handle 5 moves along axis 1. The scene's pending transform is not involved.
void GLSence::DragClipFrame(const int cur[2], const int prev[2]) {
    const int handle = m_gizmo->m_activeHandle;
    if (handle >= 0 && handle <= 2) {
        ClipRingAngle(cur, handle);
        float angles[3] = {0.0f, 0.0f, 0.0f};
        angles[handle] = static_cast<float>(m_dragAngle);
        m_gizmo->SetRotationAngles(angles[0], angles[1], angles[2]);
    } else if (handle >= 4 && handle <= 6) {
        m_gizmo->MoveAlongAxis(ClipArrowDistance(cur, prev, handle - 4));
    } else if (handle == 7) {
        OrbitForDrag(cur, prev);
    }
}

// Measures the angle of the mouse hit around the frame's centre, counted from the frame axis a.
// The ring reference decides which side of a is the positive one.
void GLSence::ClipRingAngle(const int cur[2], int axis) {
    glm::vec3 a;
    if (!Unit(FromClipFrame(AxisVector(std::clamp(m_gizmo->m_frameAxis, 0, 2))), a)) return;
    glm::vec3 r = a;
    m_gizmo->GetClipRingReference(r.x, r.y, r.z);
    const glm::vec3 reference = FromClipFrame(r);
    ComputeGizmoPickRay(cur[0], cur[1]);
    const glm::vec3 origin(m_pickRay[0], m_pickRay[1], m_pickRay[2]);
    glm::vec3 direction, n;
    if (!Unit(glm::vec3(m_pickRay[3], m_pickRay[4], m_pickRay[5]) - origin, direction))
        direction = glm::vec3(0.0f);
    if (!Unit(FromClipFrame(AxisVector(axis)), n)) return;
    // The ring's centre is the selection centre carried through the gizmo's current frame.
    const glm::vec3 v = glm::vec3(m_gizmo->m_frame * glm::vec4(SelectionCentre(), 1.0f));
    glm::vec3 hit;
    if (!IntersectRayPlane(origin, direction, v, n, hit)) {
        WriteLog(L" error may happened here GetRotateAngleByStep");
        return;
    }
    glm::vec3 h, rUnit;
    if (!Unit(hit - v, h)) return;
    if (!Unit(reference, rUnit)) rUnit = glm::vec3(0.0f);
    float angle = ClampedAcos(glm::dot(a, h)) * 180.0f / kRingPi;
    // With a along x and the reference along y, a hit along y gives 90 and a hit along -y gives
    // 270. A zero reference makes the product 0, which also takes the second branch.
    if (glm::dot(glm::cross(a, h), glm::cross(a, rUnit)) < 0.00001f) angle = 360.0f - angle;
    m_dragAngle = angle;
}

// Projects the shift of the ray's start point onto the arrow's axis, times 10. The centre cancels
// out between the two terms. Along z, a start point going from 5.0 to 5.2 gives 2.
float GLSence::ClipArrowDistance(const int cur[2], const int prev[2], int axis) {
    ComputeGizmoPickRay(cur[0], cur[1]);
    const glm::vec3 n1(m_pickRay[0], m_pickRay[1], m_pickRay[2]);
    ComputeGizmoPickRay(prev[0], prev[1]);
    const glm::vec3 n0(m_pickRay[0], m_pickRay[1], m_pickRay[2]);
    const glm::vec3 k = FromClipFrame(AxisVector(axis));
    const glm::vec3 c = SelectionCentre();
    return 10.0f * (glm::dot(k, n1 - c) - glm::dot(k, n0 - c));
}

// Multiplies the stored values, so it must run exactly once per applied scale, and model must not
// be null. Factors 2, 2, 2 give 8 times the volume and 4 times the area.
void GLSence::ScaleModelMeasures(Model* model, float sx, float sy, float sz) {
    model->m_dVolume *= static_cast<double>(sx) * sy * sz;
    if (std::fabs(sx - sy) < 0.0001f && std::fabs(sy - sz) < 0.0001f) {
        model->m_dArea *= static_cast<double>(sx) * sy;
    } else {
        // Uneven factors stretch each face differently depending on its slope, so no single factor
        // fits and the area is computed again from the model.
        model->m_dArea = model->ComputeArea(nullptr);
    }
}

// Called before filling in a transform, to drop leftovers, and after applying it, so that it is
// not applied twice. Scale rests at 1, since 0 would flatten the model.
void GLSence::RestPendingTransform(ViewData& entry) {
    std::fill(entry.m_rotation, entry.m_rotation + 3, 0.0f);
    std::fill(entry.m_translation, entry.m_translation + 3, 0.0f);
    std::fill(entry.m_scale, entry.m_scale + 3, 1.0f);
}

void GLSence::RotateSelectedModels(float ax, float ay, float az) {
    if (m_modelController == nullptr) return;
    m_modelController->AdvanceUndoStep();
    // The turn is about the selection as it lies now: a centre kept from before the last
    // change (a solid regenerated or still dropping) would swing the models off the plate.
    m_modelController->GetSelectionCenter(m_selectionCentre[0], m_selectionCentre[1], m_selectionCentre[2]);
    const float floor = m_modelController->PrintVolume()[2];
    for (ViewData* entry : SelectedEntries()) {
        Model* model = m_modelController->FindModel(entry->m_id);
        m_modelController->ResetModelSupport(model);
        m_modelController->PushTransformStep(entry->m_id);
        // A model that stood on the plate still stands on it after the turn, whatever its shape.
        const bool standing = std::fabs(entry->m_extent[4] - floor) <= kStandingTolerance;
        // The extent has to be read before this point, since the bounds update after the turn
        // replaces it.
        RestPendingTransform(*entry);
        entry->m_rotation[0] = ax;
        entry->m_rotation[1] = ay;
        entry->m_rotation[2] = az;
        ApplyModelTransform(*entry, m_selectionCentre[0], m_selectionCentre[1], m_selectionCentre[2]);
        RestPendingTransform(*entry);
        if (model == nullptr) continue;
        m_modelController->UpdateModelBounds(model);
        if (standing && entry->m_extent[4] != floor) {
            // With the floor at 0, a cube of side 10 turned 45 degrees about x through its centre
            // reaches down to about -2.07 and is lifted by 2.07. This second apply changes the box
            // again, hence the second bounds update.
            entry->m_translation[2] = floor - entry->m_extent[4];
            ApplyModelTransform(*entry, 0.0f, 0.0f, 0.0f);
            RestPendingTransform(*entry);
            m_modelController->UpdateModelBounds(model);
        }
    }
    DisplayRefresh();
}

// Scales each entry by the requested factors, held so that no side with a size ends below 0.5 or
// above 10000. Each entry gets its own limits, so the final factors can differ between models.
void GLSence::ScaleSelectedModels(float a, float b, float c) {
    if (m_modelController == nullptr) return;
    m_modelController->AdvanceUndoStep();
    // Decided on the request, because the limits below may make equal factors differ.
    const bool uniform = a == b && a == c;
    const float requested[3] = {a, b, c};
    for (ViewData* entry : SelectedEntries()) {
        Model* model = m_modelController->FindModel(entry->m_id);
        m_modelController->ResetModelSupport(model);
        float s[3];
        for (int i = 0; i < 3; ++i) {
            // A flat model keeps any factor along its zero extent: there is no size there to
            // hold between the limits, and dividing by it would give no number.
            const float extent = entry->m_extent[2 * i + 1] - entry->m_extent[2 * i];
            s[i] = extent > 0.0f ? std::max(requested[i], 0.5f / extent) : requested[i];
        }
        // The largest factor keeps every side above the minimum and the proportions intact. A 10 x
        // 20 x 2 box scaled by 0.1 needs 0.25 along z, so all three become 0.25.
        if (uniform) s[0] = s[1] = s[2] = std::max({s[0], s[1], s[2]});
        for (int i = 0; i < 3; ++i) {
            const float extent = entry->m_extent[2 * i + 1] - entry->m_extent[2 * i];
            if (extent > 0.0f) s[i] = std::min(s[i], 10000.0f / extent);
        }
        // For the upper limit the smallest factor wins: a 100 x 50 x 10 box scaled by 200 is
        // capped at 100 along x, and so on all axes.
        if (uniform) s[0] = s[1] = s[2] = std::min({s[0], s[1], s[2]});
        // Nothing visible would change, so this model gets no undo entry.
        if (std::fabs(s[0] - 1.0f) <= 0.0001f && std::fabs(s[1] - 1.0f) <= 0.0001f &&
            std::fabs(s[2] - 1.0f) <= 0.0001f) {
            continue;
        }
        m_modelController->PushTransformStep(entry->m_id);
        RestPendingTransform(*entry);
        std::copy(s, s + 3, entry->m_scale);
        // Pivots on the model's own lowest z, so its underside stays at the same height.
        ApplyModelTransform(*entry, m_selectionCentre[0], m_selectionCentre[1], entry->m_extent[4]);
        RestPendingTransform(*entry);
        if (model == nullptr) continue;
        m_modelController->UpdateModelBounds(model);
        ScaleModelMeasures(model, s[0], s[1], s[2]);
    }
    FitCameraToScene();
    UpdateGizmoPosition();
    m_gizmo->m_centre = SelectionCentre();
    // Runs after all bounds are updated, so the next scale drag is checked against the new sizes.
    ClassifySelectionSize();
    DisplayRefresh();
}

// Scales about the middle of the box's underside. It pushes no undo step and updates no bounds or
// measures, and a factor within 0.0001 of 1 changes nothing.
void GLSence::ScaleModelUniform(ViewData& entry, const CBoundBox3D& box, float s) {
    if (std::fabs(s - 1.0f) < 0.0001f) return;
    RestPendingTransform(entry);
    entry.m_scale[0] = entry.m_scale[1] = entry.m_scale[2] = s;
    ApplyModelTransform(entry, static_cast<float>((box.m_ptMin.x + box.m_ptMax.x) / 2),
                        static_cast<float>((box.m_ptMin.y + box.m_ptMax.y) / 2),
                        static_cast<float>(box.m_ptMin.z));
    RestPendingTransform(entry);
}

// All entries share one box and therefore one pivot, so the gaps between models scale along with
// them.
void GLSence::ScaleSelectedUniform(const CBoundBox3D& box, float s) {
    for (ViewData* entry : SelectedEntries()) ScaleModelUniform(*entry, box, s);
}
