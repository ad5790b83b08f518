// The camera moves that mouse gestures make: orbit, pan and zoom steps, the zoom towards the
// point under the mouse, the orbit centre on screen and the zoom onto a selection.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>
#include <thread>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>

#include "model/view_data.h"
#include "view/camera/scene_camera.h"
#include "view/gl_sence.h"
#include "view/model_control.h"
#include "view/overlays/view_cube.h"

// Turns mouse gestures and orientation cube picks into camera changes. Orbit, pan and zoom steps
// set a pending transform on the camera and apply it at once on the caller's thread. Cube picks
// instead set turn targets on both the camera and the cube, and StartCubeTurn runs the two in step
// on m_animationThread, which asks for a redraw after every step. m_animationRunning guards that
// path: while it is set, further cube requests are dropped, not queued.
void GLSence::RotateCamera(float a, float b, float c) {
    m_camera->SetPendingRotation(a, b, c);
    m_camera->ApplyPendingTransform();
}

void GLSence::PanCamera(float dx, float dy, float dz) {
    m_camera->SetPendingPan(dx, dy, dz);
    m_camera->ApplyPendingTransform();
}

void GLSence::ZoomCamera(float sx, float sy, float sz) {
    m_camera->SetPendingScale(sx, sy, sz);
    m_camera->ApplyPendingTransform();
}

void GLSence::ZoomCameraAtPoint(int x, int y, float sx, float sy, float sz) {
    // The ray goes into m_pickRay and is made before the new scale is set on the camera. Without a
    // ray the scale is applied the ordinary way.
    const bool hit = ComputePickRay(x, y);
    m_camera->SetPendingScale(sx, sy, sz);
    if (!hit) {
        m_camera->ApplyPendingTransform();
        return;
    }
    // The zoom point: where the ray meets the plane through the rotation centre that faces
    // the eye, the viewing direction taken back into scene coordinates.
    const glm::vec3 viewing = m_camera->GetEyeOffset() * m_camera->GetEyeDistance() - m_camera->GetTarget();
    // The transpose stands in for the inverse of the rotation. n need not have unit length, since
    // its length cancels out in t.
    const glm::vec3 n = glm::transpose(glm::mat3(m_camera->GetSceneMatrix(glm::mat4(1.0f)))) * viewing;
    const glm::vec3 centre = m_camera->GetRotationCentre();
    const glm::vec3 nearPoint(m_pickRay[0], m_pickRay[1], m_pickRay[2]);
    const glm::vec3 farPoint(m_pickRay[3], m_pickRay[4], m_pickRay[5]);
    const float denominator = glm::dot(n, farPoint - nearPoint);
    glm::vec3 point = centre;
    // A ray nearly parallel to the plane has no usable hit, so the zoom stays about the rotation
    // centre.
    if (std::fabs(denominator) >= 1e-4f) {
        // Example along z: n = 2, centre 10, near point 110, far point -90 give (20 - 220) / -400
        // = 0.5, and the point lands at 110 - 100 = 10, on the plane.
        const float t = (glm::dot(n, centre) - glm::dot(n, nearPoint)) / denominator;
        point = nearPoint + t * (farPoint - nearPoint);
    }
    m_camera->ScaleAboutPoint(point.x, point.y, point.z);
}

void GLSence::RotateViewCube(float a, float b, float c) {
    m_viewCube->SetDragRotation(a, b, c);
    m_viewCube->ApplyDragRotation();
}

bool GLSence::UpdatePivotOnScreen(int x, int y) {
    // The relief view answers before anything is computed, so m_viewMatrix and m_pivotOnScreen
    // keep their earlier values.
    if (m_reliefView) return true;
    const glm::mat4 view = m_camera->GetViewMatrix();
    std::copy(glm::value_ptr(view), glm::value_ptr(view) + 16, m_viewMatrix);
    float pivot[3] = {};
    if (m_rotateAroundSelection && m_modelController != nullptr &&
        m_modelController->GetSelectedModelCount() != 0) {
        // Also refreshes the shared m_selectionCentre; the print volume branch leaves that member
        // alone.
        m_modelController->GetSelectionCenter(m_selectionCentre[0], m_selectionCentre[1],
                                              m_selectionCentre[2]);
        std::copy(m_selectionCentre, m_selectionCentre + 3, pivot);
    } else {
        const CBoundBox3D box = GetPrintVolumeBox();
        pivot[0] = static_cast<float>((box.m_ptMin.x + box.m_ptMax.x) / 2);
        pivot[1] = static_cast<float>((box.m_ptMin.y + box.m_ptMax.y) / 2);
        pivot[2] = static_cast<float>((box.m_ptMin.z + box.m_ptMax.z) / 2);
    }
    ProjectPoint(m_pivotOnScreen, m_camera->GetSceneNearPlane(), pivot[0], pivot[1], pivot[2]);
    const double w = m_windowSize[0], h = m_windowSize[1];
    // Tests the given window point, not the projected pivot. In a 1000 by 800 window x must lie
    // between 181.5 and 875 and y between 100 and 700, limits excluded.
    return 0.1815 * w < x && x < 0.875 * w && 0.125 * h < y && y < 0.875 * h;
}

namespace {

CBoundBox3D ExtentBox(const ViewData& entry) {
    CBoundBox3D box;
    // m_extent holds a minimum and maximum pair per axis, so the minima sit at the even indices.
    box.m_ptMin = CPoint3D(entry.m_extent[0], entry.m_extent[2], entry.m_extent[4]);
    box.m_ptMax = CPoint3D(entry.m_extent[1], entry.m_extent[3], entry.m_extent[5]);
    return box;
}

}  // namespace

// Zooms in (never out) until the box spans min(H / 2, 500) pixels. A box that projects to a
// single pixel gives no finite factor and is left alone.
static float ZoomOntoBox(GLSence& scene, const CBoundBox3D& box) {
    int lo[2], hi[2];
    scene.ProjectBoxToScreen(box, lo, hi);
    const int extent = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    // With a window 800 high the target is 400 pixels, and a box 100 pixels across gives f = 0.25
    // and a zoom of 4. From a height of 1000 upwards the target stays at 500.
    const float target = static_cast<float>(std::min(scene.m_windowSize[1] / 2, 500));
    const float f = static_cast<float>(extent) / target;
    // Written as a negation so that a NaN, from 0 / 0 in a window without height, is turned away
    // together with zero. From f = 1 on the box is already large enough.
    if (!(f > 0.0f) || f >= 1.0f) return 1.0f;
    scene.Camera()->SetPendingScale(1.0f / f, 1.0f / f, 1.0f / f);
    scene.Camera()->ApplyPendingTransform();
    return 1.0f / f;
}

float GLSence::ZoomToModel(const ViewData* entry) {
    if (entry == nullptr) return 1.0f;
    return ZoomOntoBox(*this, ExtentBox(*entry));
}

void GLSence::DoubleClickZoom() {
    if (m_alignPageMode) return;
    bool any = false;
    CBoundBox3D box;
    for (ViewData* entry : DrawListSnapshot()) {
        if (entry == nullptr || !entry->m_selected) continue;
        const CBoundBox3D b = ExtentBox(*entry);
        // The first selected box is taken whole, so the initial contents of box never enter the
        // union.
        if (!any) {
            box = b;
            any = true;
            continue;
        }
        box.m_ptMin = CPoint3D(std::min(box.m_ptMin.x, b.m_ptMin.x), std::min(box.m_ptMin.y, b.m_ptMin.y),
                               std::min(box.m_ptMin.z, b.m_ptMin.z));
        box.m_ptMax = CPoint3D(std::max(box.m_ptMax.x, b.m_ptMax.x), std::max(box.m_ptMax.y, b.m_ptMax.y),
                               std::max(box.m_ptMax.z, b.m_ptMax.z));
    }
    if (any) ZoomOntoBox(*this, box);
}

void GLSence::ApplyViewCubePick() {
    switch (m_viewCube->m_highlightedName) {
        case kCubeFront:
            CubeFaceFront();
            break;
        case kCubeBack:
            CubeFaceBack();
            break;
        case kCubeLeft:
            CubeFaceLeft();
            break;
        case kCubeRight:
            CubeFaceRight();
            break;
        case kCubeUp:
            CubeFaceTop();
            break;
        case kCubeDown:
            CubeFaceBottom();
            break;
        case kCubeArrowLeft:
            CubeArrowLeft();
            break;
        case kCubeArrowRight:
            CubeArrowRight();
            break;
        case kCubeArrowUp:
            CubeArrowUp();
            break;
        case kCubeArrowDown:
            CubeArrowDown();
            break;
        default:
            break;
    }
}

void GLSence::CubeFace(int view, int faceIndex) {
    // The running turn works towards the targets set below, so they must not be replaced halfway.
    if (m_animationRunning) return;
    m_camera->SetFromView(m_camera->GetCurrentView());
    m_camera->SetTargetView(view);
    m_viewCube->SetTurnTargetFace(faceIndex);
    m_camera->SetTurnTargetFromTable();
    StartCubeTurn();
}

void GLSence::CubeFaceFront() {
    // The second number is the cube's own face index, separate from the camera's view constant: 0
    // to 3 run front, left, back, right, then 4 is the top and 5 the bottom.
    CubeFace(kViewFront, 0);
}
void GLSence::CubeFaceBack() {
    CubeFace(kViewBack, 2);
}
void GLSence::CubeFaceLeft() {
    CubeFace(kViewLeft, 1);
}
void GLSence::CubeFaceRight() {
    CubeFace(kViewRight, 3);
}
void GLSence::CubeFaceTop() {
    CubeFace(kViewTop, 4);
}
void GLSence::CubeFaceBottom() {
    CubeFace(kViewBottom, 5);
}

// The first three angles turn the cube, the last three the camera. The two use different axes, so
// a quarter turn sits in different places: the left arrow is (0, 90, 0) for the cube and (0, 0,
// 90) for the camera.
void GLSence::CubeArrow(float a, float b, float c, float ca, float cb, float cc) {
    if (m_animationRunning) return;
    m_viewCube->SetTurnTargetByAngles(a, b, c);
    m_camera->SetTurnTargetByAngles(ca, cb, cc);
    StartCubeTurn();
}

void GLSence::CubeArrowLeft() {
    CubeArrow(0, 90, 0, 0, 0, 90);
}
void GLSence::CubeArrowRight() {
    CubeArrow(0, -90, 0, 0, 0, -90);
}
void GLSence::CubeArrowUp() {
    CubeArrow(90, 0, 0, 0, 90, 0);
}
void GLSence::CubeArrowDown() {
    CubeArrow(-90, 0, 0, 0, -90, 0);
}

void GLSence::StartCubeTurn() {
    // The turn centre is taken here, on the main thread, where the selection may be read.
    glm::vec3 centre;
    if (m_modelController != nullptr && m_modelController->GetSelectedModelCount() != 0) {
        m_modelController->GetSelectionCenter(centre.x, centre.y, centre.z);
    } else {
        const CBoundBox3D box = GetPrintVolumeBox();
        centre = glm::vec3(static_cast<float>((box.m_ptMin.x + box.m_ptMax.x) / 2),
                           static_cast<float>((box.m_ptMin.y + box.m_ptMax.y) / 2),
                           static_cast<float>((box.m_ptMin.z + box.m_ptMax.z) / 2));
    }
    // Marked running before the thread starts, so a second request right behind this one
    // cannot start a second turn; the previous thread has ended its turn and is joined.
    m_animationRunning = true;
    // Needed even for a thread that has finished: assigning to a std::thread that is still
    // joinable terminates the program.
    if (m_animationThread.joinable()) m_animationThread.join();
    try {
        m_animationThread = std::thread(&GLSence::CubeTurnThread, this, centre);
    } catch (const std::system_error&) {
        // No thread was created, so nothing else would clear the flag and every later cube request
        // would be dropped.
        m_animationRunning = false;
    }
}

void GLSence::CubeTurnThread(glm::vec3 centre) {
    m_camera->SetTurnCentre(centre);
    m_camera->SetPendingRotation(0.0f, 0.0f, 0.0f);
    // Both ends are included, so there are 16 steps, the last being 15 of 15; with the pause of 30
    // ms after each, a turn takes at least 480 ms.
    for (int step = 0; step <= 15; ++step) {
        m_camera->TurnStep(step, 15);
        m_viewCube->TurnStep(step, 15);
        RequestRedraw();
        if (m_animationSleep) {
            m_animationSleep(30);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }
    m_viewCube->m_arrowsShown = true;
    RequestRedraw();
    // Cleared last, so a new turn is accepted only once the final redraw has been requested.
    m_animationRunning = false;
}

void GLSence::WaitForAnimation() {
    // The animation thread itself passes straight through, because a thread cannot join itself.
    if (m_animationThread.joinable() && m_animationThread.get_id() != std::this_thread::get_id()) {
        m_animationThread.join();
    }
}

void GLSence::SetAnimationSleep(std::function<void(int milliseconds)> sleep) {
    // The camera's own turns (the preset-view animation) pause through the same sleep.
    m_camera->SetFrameSleep(sleep);
    // Moved only after the camera has been given the function; the other order could hand it an
    // emptied one. Set this while no turn runs, as the animation thread reads the member without a
    // lock.
    m_animationSleep = std::move(sleep);
}
