/*
 * Keeps the state of a view camera and builds its view and projection matrices. A gesture is first
 * staged by one of the SetPending methods, then ApplyPendingTransform folds it into the world
 * matrix, from which GetViewMatrix derives the view. Fitting sets the eye distance that the
 * look-at, the scene placement and the pivot distance build on, and panning in turn scales with
 * the pivot distance. Public methods may call each other while holding the lock because the mutex
 * is recursive.
 */
#include "view/camera/scene_camera.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Below this eye distance the eye would sit on the target and the look-at has no direction
// (fitting to a flat or tiny scene asks for a distance of 0).
constexpr float kMinEyeDistance = 1.0f;

glm::mat4 Translation(const glm::vec3& v) {
    return glm::translate(glm::mat4(1.0f), v);
}

// The axis is normalised here, so it must not be zero.
glm::mat4 Rotation(float degrees, const glm::vec3& axis) {
    return glm::rotate(glm::mat4(1.0f), degrees * kViewDegree, glm::normalize(axis));
}

// Takes the point with w = 1 and drops the resulting w without dividing, so it suits affine
// matrices, not projections.
glm::vec3 Apply(const glm::mat4& m, const glm::vec3& p) {
    return glm::vec3(m * glm::vec4(p, 1.0f));
}

// The world matrix stays identity and the decomposition zero.
ViewPreset MakePreset(int id, glm::vec3 eye, glm::vec3 up, glm::vec3 a1, glm::vec3 a2, glm::vec3 a3) {
    ViewPreset p;
    p.id = id;
    p.eyeOffset = eye;
    p.up = up;
    p.axis1 = a1;
    p.axis2 = a2;
    p.axis3 = a3;
    return p;
}

}  // namespace

// ResetView places the target from the eye distance, which already holds its member default here.
CSceneCamera::CSceneCamera() {
    ResetView();
    InitPresetViews();
    m_turnCentre = glm::vec3(0.0f);
    m_fromView = kViewHome;
    m_targetView = kViewFront;
    m_homeSaved = false;
}

CSceneCamera::~CSceneCamera() {
    Lock lock(m_mutex);
    m_presets.clear();
    m_glView.reset();
}

// Eye distance, depth range, presets and the saved home view survive a reset; the target is placed
// again from the current eye distance.
void CSceneCamera::ResetView() {
    Lock lock(m_mutex);
    m_eyeOffset = {0.0f, -1.0f, -1.0f};
    m_target = {0.0f, 0.0f, -m_eyeDistance};
    m_up = {0.0f, 0.0f, 1.0f};
    m_axis1 = {0.0f, 1.0f, 0.0f};
    m_axis2 = {1.0f, 0.0f, 0.0f};
    m_axis3 = {0.0f, 0.0f, 1.0f};
    m_pendingAngles = glm::vec3(0.0f);
    m_pendingScale = glm::vec3(1.0f);
    m_pendingMove = glm::vec3(0.0f);
    m_rotationCentre = glm::vec3(0.0f);
    m_sceneOffset = glm::vec3(0.0f);
    m_view = m_world = m_committed = glm::mat4(1.0f);
    m_currentView = kViewHome;
}

// Offsets are in units of the eye distance, and the target sits at (0, 0, -1) in those units. Each
// eye is therefore exactly one unit from it: home at (0, -1, -1) looks along +y. Every preset's
// world matrix becomes identity again, home's too, so BuildHomeOrientation has to run after this.
void CSceneCamera::InitPresetViews() {
    Lock lock(m_mutex);
    m_presets.clear();
    const glm::vec3 z(0, 0, 1);
    m_presets[kViewHome] = MakePreset(kViewHome, {0, -1, -1}, z, {0, 1, 0}, {1, 0, 0}, z);
    m_presets[kViewFront] = MakePreset(kViewFront, {1, 0, -1}, z, {-1, 0, 0}, {0, 1, 0}, z);
    m_presets[kViewBack] = MakePreset(kViewBack, {-1, 0, -1}, z, {1, 0, 0}, {0, -1, 0}, z);
    m_presets[kViewLeft] = MakePreset(kViewLeft, {0, -1, -1}, z, {0, 1, 0}, {1, 0, 0}, z);
    m_presets[kViewRight] = MakePreset(kViewRight, {0, 1, -1}, z, {0, -1, 0}, {-1, 0, 0}, z);
    // Looking straight down or up, z is parallel to the line of sight and cannot serve as the up
    // vector, so top and bottom use the x axis.
    m_presets[kViewTop] = MakePreset(kViewTop, {0, 0, 0}, {-1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {-1, 0, 0});
    m_presets[kViewBottom] = MakePreset(kViewBottom, {0, 0, -2}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0});
    m_committed = glm::mat4(1.0f);
}

// Takes no lock itself; the caller must hold it.
glm::mat4 CSceneCamera::LookAtLocked(const glm::vec3& eyeOffset, const glm::vec3& up) const {
    return glm::lookAt(eyeOffset * m_eyeDistance, m_target, up);
}

// Read from the right: W places the scene, then the scene offset is brought to the origin and on
// to (0, 0, -d), which is the target. A point that W puts at the scene offset thus lands in the
// middle of the view. The result overwrites the stored matrix, including a frame that an animated
// turn has put there.
glm::mat4 CSceneCamera::GetViewMatrix() {
    Lock lock(m_mutex);
    m_view = LookAtLocked(m_eyeOffset, m_up) * Translation({0.0f, 0.0f, -m_eyeDistance}) *
             Translation(-m_sceneOffset) * m_world;
    return m_view;
}

glm::mat4 CSceneCamera::GetStoredViewMatrix() const {
    Lock lock(m_mutex);
    return m_view;
}

glm::mat4 CSceneCamera::GetSceneMatrix(const glm::mat4& p) const {
    Lock lock(m_mutex);
    return Translation({0.0f, 0.0f, -m_eyeDistance}) * Translation(-m_sceneOffset) * m_world * p;
}

// The near plane is stored so that its getter reports the value last used for a projection.
glm::mat4 CSceneCamera::GetSceneProjection() {
    Lock lock(m_mutex);
    m_sceneNear = 10.0f;
    return glm::perspective(m_fieldOfView * kViewDegree, m_aspect, m_sceneNear, 2.0f * m_depthRange);
}

// Differs from the scene projection only in its near plane, so depth values from the two are not
// comparable.
glm::mat4 CSceneCamera::GetGizmoProjection() {
    Lock lock(m_mutex);
    m_gizmoNear = 100.0f;
    return glm::perspective(m_fieldOfView * kViewDegree, m_aspect, m_gizmoNear, 2.0f * m_depthRange);
}

// With the 15 degree field of view, size 100 and factor 1 give 100 / tan(7.5 degrees) = about 760
// for the distance and max(300, 760) + 760 = about 1519 for the depth range. Either output pointer
// may be null.
void CSceneCamera::ComputeFitDistance(float* distance, float* depthRange, float size, float factor) const {
    float fov = 0.0f;
    {
        Lock lock(m_mutex);
        fov = m_fieldOfView;
    }
    const float t = std::tan(fov * kViewDegree / 2.0f);
    float d = std::fabs(size / t * factor);
    // Written as a negated comparison so that a NaN distance also ends up at the minimum.
    if (!(d >= kMinEyeDistance)) d = kMinEyeDistance;
    if (distance != nullptr) *distance = d;
    if (depthRange != nullptr) *depthRange = std::max(3.0f * size, d) + d;
}

// Distance, depth range and target change under one lock, since the target must stay at -d for the
// eye offsets to keep their meaning.
void CSceneCamera::SetFitDistance(float size, float factor) {
    float d = 0.0f;
    float depth = 0.0f;
    ComputeFitDistance(&d, &depth, size, factor);
    Lock lock(m_mutex);
    m_eyeDistance = d;
    m_depthRange = depth;
    m_target = {0.0f, 0.0f, -d};
}

// Each SetPending method resets the other two kinds, so only the gesture staged last is applied.
void CSceneCamera::SetPendingRotation(float a1, float a2, float a3) {
    Lock lock(m_mutex);
    m_pendingAngles = {a1, a2, a3};
    m_pendingScale = glm::vec3(1.0f);
    m_pendingMove = glm::vec3(0.0f);
}

// The step grows with the pivot distance: at 1048 a dx of 10 moves the scene by 1.4. While that
// distance is still 0, panning moves nothing.
void CSceneCamera::SetPendingPan(float dx, float dy, float dz) {
    Lock lock(m_mutex);
    const float k = 0.14f * m_pivotDistance / 1048.0f;
    const float x = dx * k, y = dy * k, z = dz * k;
    glm::vec3 move;
    // Maps the drag to world axes for the current view, so that dx runs to the right on screen and
    // dz upwards. In the front view the eye looks along -x, and right is therefore +y.
    switch (m_currentView) {
        case kViewFront:
            move = {y, x, z};
            break;
        case kViewBack:
            move = {y, -x, z};
            break;
        case kViewRight:
            move = {-x, y, z};
            break;
        case kViewTop:
            move = {-z, x, y};
            break;
        case kViewBottom:
            move = {z, x, -y};
            break;
        default:
            move = {x, y, z};
            break;
    }
    m_pendingAngles = glm::vec3(0.0f);
    m_pendingScale = glm::vec3(1.0f);
    m_pendingMove = move;
}

void CSceneCamera::SetPendingScale(float sx, float sy, float sz) {
    Lock lock(m_mutex);
    m_pendingAngles = glm::vec3(0.0f);
    m_pendingMove = glm::vec3(0.0f);
    m_pendingScale = {sx, sy, sz};
}

// Works about the point where W currently puts the rotation centre: scale first, then the turns
// about axis 3, 2 and 1, then the pan. Multiplying on the left keeps the axes fixed to the eye
// rather than to the turned scene. The pending values are not cleared, so a second call applies
// them again: 5 degrees about one axis become 10.
void CSceneCamera::ApplyPendingTransform() {
    Lock lock(m_mutex);
    const glm::vec3 p = Apply(m_world, m_rotationCentre);
    m_world = Translation(m_pendingMove) * Translation(p) * Rotation(m_pendingAngles.x, m_axis1) *
              Rotation(m_pendingAngles.y, m_axis2) * Rotation(m_pendingAngles.z, m_axis3) *
              glm::scale(glm::mat4(1.0f), m_pendingScale) * Translation(-p) * m_world;
    m_committed = m_world;
}

// Uses only the pending scale and keeps the given scene point where it is on screen. World and
// committed matrices get the same factor on the left, which preserves any difference between them.
void CSceneCamera::ScaleAboutPoint(float x, float y, float z) {
    Lock lock(m_mutex);
    const glm::vec3 q = Apply(m_world, {x, y, z});
    const glm::mat4 about = Translation(q) * glm::scale(glm::mat4(1.0f), m_pendingScale) * Translation(-q);
    m_world = about * m_world;
    m_committed = about * m_committed;
}

// Measures from the eye to the rotation centre after the scene placement. With identity matrices
// and zero centre and offset this equals the eye distance. Call it again after a zoom or fit, or
// panning keeps the old speed.
void CSceneCamera::UpdatePivotDistance(const glm::mat4& p) {
    Lock lock(m_mutex);
    const glm::mat4 m = Translation({0.0f, 0.0f, -m_eyeDistance}) * Translation(-m_sceneOffset) * m_world * p;
    m_pivotDistance = glm::length(Apply(m, m_rotationCentre) - m_eyeOffset * m_eyeDistance);
}

// Turns -120 degrees about axis 3, then 10 about axis 2, around the scene offset. Offset and axes
// are taken as they stand now, so both must be set beforehand; earlier orbit, pan and zoom are
// replaced.
void CSceneCamera::BuildHomeOrientation() {
    Lock lock(m_mutex);
    const glm::mat4 h = Translation(m_sceneOffset) * Rotation(10.0f, m_axis2) * Rotation(-120.0f, m_axis3) *
                        Translation(-m_sceneOffset);
    m_world = h;
    m_committed = h;
    ViewPreset& home = m_presets[kViewHome];
    home.worldMatrix = h;
    DecomposePresetView(home);
}

// The first call wins; later ones leave the saved view as it is.
void CSceneCamera::SaveHomeView() {
    Lock lock(m_mutex);
    if (m_homeSaved) return;
    m_homeEyeOffset = m_eyeOffset;
    m_homeUp = m_up;
    m_homeWorld = m_world;
    m_homeSaved = true;
}

// The same product as GetViewMatrix, but from the saved home state and the caller's distance and
// centre, leaving the camera unchanged. SaveHomeView must have run, because until then the saved
// up vector is zero.
glm::mat4 CSceneCamera::GetHomeViewMatrix(float distance, float x, float y, float z) const {
    Lock lock(m_mutex);
    return glm::lookAt(m_homeEyeOffset * distance, glm::vec3(0.0f, 0.0f, -distance), m_homeUp) *
           Translation({0.0f, 0.0f, -distance}) * Translation(-glm::vec3(x, y, z)) * m_homeWorld;
}

// The caller holds the lock. Eye, up and axes move together because the turns and the look-at have
// to refer to the same view.
void CSceneCamera::SetPresetAxesLocked(const ViewPreset& preset) {
    m_eyeOffset = preset.eyeOffset;
    m_up = preset.up;
    m_axis1 = preset.axis1;
    m_axis2 = preset.axis2;
    m_axis3 = preset.axis3;
}

// Sets the world matrix to identity rather than to the preset's own, which discards orbit, pan and
// zoom. No redraw is requested.
void CSceneCamera::SetImmediatePreset(int id) {
    Lock lock(m_mutex);
    m_currentView = id;
    SetPresetAxesLocked(m_presets[id]);
    m_world = glm::mat4(1.0f);
    m_committed = glm::mat4(1.0f);
}

void CSceneCamera::SetFrontView() {
    SetImmediatePreset(kViewFront);
}
void CSceneCamera::SetBackView() {
    SetImmediatePreset(kViewBack);
}
void CSceneCamera::SetLeftView() {
    SetImmediatePreset(kViewLeft);
}
void CSceneCamera::SetRightView() {
    SetImmediatePreset(kViewRight);
}
void CSceneCamera::SetTopView() {
    SetImmediatePreset(kViewTop);
}
void CSceneCamera::SetBottomView() {
    SetImmediatePreset(kViewBottom);
}

// The world matrix comes from the home preset, which is identity until BuildHomeOrientation has
// filled it.
void CSceneCamera::SetHomeView() {
    Lock lock(m_mutex);
    m_currentView = kViewHome;
    m_eyeOffset = {0.0f, -1.0f, -1.0f};
    m_up = {0.0f, 0.0f, 1.0f};
    m_axis1 = {0.0f, 1.0f, 0.0f};
    m_axis2 = {1.0f, 0.0f, 0.0f};
    m_axis3 = {0.0f, 0.0f, 1.0f};
    m_world = m_presets[kViewHome].worldMatrix;
    m_committed = m_world;
}

void CSceneCamera::ResetHomeView() {
    Lock lock(m_mutex);
    SetHomeView();
    m_target = {0.0f, 0.0f, -m_eyeDistance};
}

// The redraw is requested after the inner lock is released.
void CSceneCamera::ApplyPresetView(int id) {
    {
        Lock lock(m_mutex);
        m_currentView = id;
        const ViewPreset& preset = m_presets[id];
        SetPresetAxesLocked(preset);
        m_world = preset.worldMatrix;
        m_committed = m_world;
    }
    RequestRedraw();
}

// Splits the preset's full view matrix into translation, uniform scale and rotation, using the
// current eye distance and scene offset; the result is outdated once either changes. Dividing by
// the scale leaves a pure rotation for the quaternion, and a scale of 0 skips that division.
void CSceneCamera::DecomposePresetView(ViewPreset& preset) const {
    Lock lock(m_mutex);
    const glm::mat4 l = LookAtLocked(preset.eyeOffset, preset.up) *
                        Translation({0.0f, 0.0f, -m_eyeDistance}) * Translation(-m_sceneOffset) *
                        preset.worldMatrix;
    preset.translation = glm::vec3(l[3]);
    const glm::mat3 l3(l);
    const float sigma = UniformScaleOf(l3);
    preset.scale = sigma;
    preset.orientation = sigma > 0.0f ? QuaternionFromMatrix(l3 / sigma) : ViewQuaternion{};
}

// The copied pointer keeps the view alive if SetView replaces it meanwhile, and the call runs
// without this method's lock.
void CSceneCamera::RequestRedraw() const {
    std::shared_ptr<ViewRedrawTarget> view;
    {
        Lock lock(m_mutex);
        view = m_glView;
    }
    if (view) view->setNeedsDisplay(true);
}

// Sleeping with the lock held would block drawing for the whole frame.
void CSceneCamera::SleepFrame() const {
    FrameSleep sleep;
    {
        Lock lock(m_mutex);
        sleep = m_frameSleep;
    }
    if (sleep) {
        sleep(30);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

// Getters return copies, which stay valid after the lock is released. Two calls in a row may still
// see different animation frames.
#define ZQ_CAMERA_GETTER(type, name, field) \
    type CSceneCamera::name() const {       \
        Lock lock(m_mutex);                 \
        return field;                       \
    }
#define ZQ_CAMERA_SETTER(type, name, field) \
    void CSceneCamera::name(type value) {   \
        Lock lock(m_mutex);                 \
        field = value;                      \
    }

// Eye distance and depth range have getters only; SetFitDistance changes them together with the
// target.
ZQ_CAMERA_GETTER(float, GetAspect, m_aspect)
ZQ_CAMERA_SETTER(float, SetAspect, m_aspect)
ZQ_CAMERA_GETTER(float, GetFieldOfView, m_fieldOfView)
ZQ_CAMERA_GETTER(float, GetEyeDistance, m_eyeDistance)
ZQ_CAMERA_GETTER(float, GetDepthRange, m_depthRange)
ZQ_CAMERA_GETTER(float, GetSceneNearPlane, m_sceneNear)
ZQ_CAMERA_GETTER(float, GetGizmoNearPlane, m_gizmoNear)
ZQ_CAMERA_GETTER(float, GetPivotDistance, m_pivotDistance)
ZQ_CAMERA_GETTER(glm::vec3, GetEyeOffset, m_eyeOffset)
ZQ_CAMERA_GETTER(glm::vec3, GetTarget, m_target)
ZQ_CAMERA_GETTER(glm::vec3, GetUp, m_up)
ZQ_CAMERA_GETTER(glm::mat4, GetWorldMatrix, m_world)
ZQ_CAMERA_SETTER(const glm::mat4&, SetWorldMatrix, m_world)
ZQ_CAMERA_GETTER(glm::mat4, GetCommittedWorldMatrix, m_committed)
ZQ_CAMERA_SETTER(const glm::mat4&, SetCommittedWorldMatrix, m_committed)
ZQ_CAMERA_GETTER(glm::vec3, GetRotationCentre, m_rotationCentre)
ZQ_CAMERA_SETTER(const glm::vec3&, SetRotationCentre, m_rotationCentre)
ZQ_CAMERA_GETTER(glm::vec3, GetSceneOffset, m_sceneOffset)
ZQ_CAMERA_SETTER(const glm::vec3&, SetSceneOffset, m_sceneOffset)
ZQ_CAMERA_GETTER(glm::vec3, GetTurnCentre, m_turnCentre)
ZQ_CAMERA_SETTER(const glm::vec3&, SetTurnCentre, m_turnCentre)
ZQ_CAMERA_GETTER(int, GetCurrentView, m_currentView)
ZQ_CAMERA_GETTER(int, GetFromView, m_fromView)
ZQ_CAMERA_SETTER(int, SetFromView, m_fromView)
ZQ_CAMERA_GETTER(int, GetTargetView, m_targetView)
ZQ_CAMERA_SETTER(int, SetTargetView, m_targetView)
ZQ_CAMERA_GETTER(ViewQuaternion, GetTurnTarget, m_turnTarget)
ZQ_CAMERA_GETTER(bool, IsHomeSaved, m_homeSaved)
ZQ_CAMERA_SETTER(FrameSleep, SetFrameSleep, m_frameSleep)

#undef ZQ_CAMERA_GETTER
#undef ZQ_CAMERA_SETTER

glm::vec3 CSceneCamera::GetViewAxis(int index) const {
    // Any index other than 1 or 2 gives axis 3.
    Lock lock(m_mutex);
    return index == 1 ? m_axis1 : index == 2 ? m_axis2 : m_axis3;
}

// An unknown id returns an empty preset with id 0 and adds nothing to the map.
ViewPreset CSceneCamera::GetPreset(int id) const {
    Lock lock(m_mutex);
    auto it = m_presets.find(id);
    return it == m_presets.end() ? ViewPreset{} : it->second;
}

// A null pointer turns redraw requests off.
void CSceneCamera::SetView(std::shared_ptr<ViewRedrawTarget> view) {
    Lock lock(m_mutex);
    m_glView = std::move(view);
}
