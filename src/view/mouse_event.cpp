/*
 * Turns mouse events into calls on the scene, its gizmo and the model controller, and names the
 * cursor to show. The left press decides what the drag will be: LeftDown sets the grab flag and
 * the region flag, LeftDrag reads them to choose gizmo drag, orbit or roll, and LeftUp uses the
 * grab flag and the press time to tell a click from a drag. Left and right drags work in steps
 * measured from glCenterMousePos, while the middle drag spans a rectangle from its press point.
 * The cursor part at the end passes names to a sink kept under a mutex.
 */
#include "view/mouse_event.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "platform/bundle.h"
#include "printjob/print_config.h"
#include "view/gl_sence.h"
#include "view/model_control.h"
#include "view/overlays/scene_gizmo.h"

namespace {

// A release up to and including 499 ms after the press counts as a click.
constexpr std::int64_t kClickMilliseconds = 499;
// The active handle when no gizmo part is chosen; HandleForPickedName returns the same 7 for a
// name it does not know.
constexpr int kNoHandle = 7;

GLSence* Scene() {
    return GLSence::instance();
}

bool GizmoShown() {
    return Scene()->Gizmo()->IsShown();
}

// After a click or a rubber band: the clip plane moves to the new selection, and the page's
// base-type popup shows what is selected now.
void FollowSelection(GLSence& scene, ModelControl& controller, bool baseTypePopup) {
    if (controller.IsSelectionChanged()) scene.UpdateClipPlane();
    if (baseTypePopup) scene.UpdateBaseTypePopup(false);
}

}  // namespace

// Leaves downTime, isAltDown and m_middleDownPt alone, as the next press writes them, and keeps
// the installed clock.
void CMouseEvent::Reset() {
    m_bAxisIsChoosedByLeftClick = false;
    m_bIsCurrentPlaneChoosed = false;
    glLastMousePos = {};
    glCurMousePos = {};
    glCenterMousePos = {};
    lastChoose = kNoHandle;
    isStartPointInRegion = false;
    isMiddleDraged = false;
}

std::int64_t CMouseEvent::Now() const {
    if (m_clock) return m_clock();
    using namespace std::chrono;
    // Seconds of the system date times 1000, truncated.
    const double seconds = duration<double>(system_clock::now().time_since_epoch()).count();
    return static_cast<std::int64_t>(seconds * 1000.0);
}

void CMouseEvent::LeftDown(MousePoint p, bool additive) {
    GLSence* scene = Scene();
    CSceneGizmo* gizmo = scene->Gizmo();
    downTime = Now();
    isAltDown = additive;
    glCenterMousePos = p;
    int r = scene->PickViewCube(p.x, p.y);
    if (r != 0) scene->ApplyViewCubePick();
    if (GizmoShown()) {
        // While the gizmo is shown its pick result replaces the cube's, so a cube hit alone does
        // not count as a grab below.
        r = scene->PickGizmoHandle(p.x, p.y);
        gizmo->m_labelPosition[0] = p.x;
        gizmo->m_labelPosition[1] = p.y;
    }
    bool grab = false;
    if (r > 0) {
        UpdateAxisLight();
        // A positive pick is not enough for a grab; a handle must be active too.
        if (gizmo->m_activeHandle != kNoHandle) {
            gizmo->m_showLabels = true;
            grab = true;
        }
    }
    // LeftUp clears only the second of these flags. The first keeps its value until the next press
    // or Reset, and LeftDrag and LeftUp both depend on it.
    m_bAxisIsChoosedByLeftClick = grab;
    m_bIsCurrentPlaneChoosed = grab;
    const int point[2] = {p.x, p.y};
    if (GizmoShown()) {
        gizmo->m_showSector = grab;
        scene->BeginRingDrag(point);
    }
    // Decided once for the whole drag: true makes LeftDrag orbit, false makes it roll.
    isStartPointInRegion = scene->UpdatePivotOnScreen(p.x, p.y);
    scene->m_pressPoint[0] = p.x;
    scene->m_pressPoint[1] = p.y;
    // In align-to-base mode the face under the mouse goes down onto the plate.
    scene->AlignPickedFaceToBase();
}

void CMouseEvent::DoubleClick() {
    Scene()->DoubleClickZoom();
}

void CMouseEvent::LeftUp(MousePoint p) {
    GLSence* scene = Scene();
    CSceneGizmo* gizmo = scene->Gizmo();
    ModelControl* controller = CurrentModelControl();
    SceneCursors::ShowArrowCursor();
    if (GizmoShown()) {
        // MouseMove picks handles on hover as well, so an active handle alone does not prove a
        // drag; the grab flag does.
        if (gizmo->m_activeHandle != kNoHandle && m_bAxisIsChoosedByLeftClick) scene->CommitGizmoDrag();
        scene->RefreshModelInfo();
    }
    gizmo->m_showLabels = false;
    gizmo->m_showSector = false;
    // Only time and the grab flag separate a click from a drag, the distance moved plays no part.
    // Pressed at 1000, a release at 1499 is a click and one at 1500 is not.
    if (Now() - downTime <= kClickMilliseconds && !m_bAxisIsChoosedByLeftClick && !scene->m_reliefView) {
        if (scene->m_showLayerPreview) {
            const int id = scene->PickModelByLayerPreview(p.x, p.y);
            if (id >= 0) {
                controller->SetActiveModel(id);
                controller->ShowModelInfo(id);
            }
        } else if (controller->PickModelAt(p.x, p.y, isAltDown) != 0) {
            FollowSelection(
                *scene, *controller,
                controller->GetSlicingFlag() == 0 && !controller->IsPrintView() && !scene->m_clipPlaneOn);
        }
    }
    scene->PushClipPlanePosition();
    scene->UpdateScalePopup();
    // A click may have chosen another model or a drag moved the chosen one: the page's model
    // line follows.
    if (controller != nullptr) controller->SendModelInfoToPage();
    m_bIsCurrentPlaneChoosed = false;
}

void CMouseEvent::DoubleClickUp(MousePoint /*p*/) {}

void CMouseEvent::LeftDrag(MousePoint p) {
    GLSence* scene = Scene();
    glCurMousePos = p;
    const int dx = p.x - glCenterMousePos.x;
    // With y counted from the bottom, dy is positive when the pointer moves down.
    const int dy = glCenterMousePos.y - p.y;
    if (m_bAxisIsChoosedByLeftClick) {
        scene->Gizmo()->m_labelPosition[0] = p.x;
        scene->Gizmo()->m_labelPosition[1] = p.y;
        const int cur[2] = {glCurMousePos.x, glCurMousePos.y};
        const int prev[2] = {glCenterMousePos.x, glCenterMousePos.y};
        scene->DragGizmo(cur, prev);
    } else if (isStartPointInRegion) {
        scene->RotateCamera(0.0f, static_cast<float>(dy), static_cast<float>(dx));
        scene->RotateViewCube(static_cast<float>(dy), static_cast<float>(dx), 0.0f);
        SceneCursors::instance().ShowRotateCursor();
    } else {
        // Roll: the angle swept around the orbit centre's window position since the last step.
        const float cx = static_cast<float>(scene->m_pivotOnScreen[0]);
        const float cy = static_cast<float>(scene->m_pivotOnScreen[1]);
        float ux = p.x - cx, uy = p.y - cy;
        float vx = glCenterMousePos.x - cx, vy = glCenterMousePos.y - cy;
        const float lu = std::sqrt(ux * ux + uy * uy), lv = std::sqrt(vx * vx + vy * vy);
        // Too close to the centre there is no direction to measure. Returning here also leaves
        // glCenterMousePos as it was, so the next step is measured from the same earlier point.
        if (lu < 1e-5f || lv < 1e-5f) return;
        ux /= lu;
        uy /= lu;
        vx /= lv;
        vy /= lv;
        // The sign tells the sense of the sweep. From (1, 0) to (0, 1) about the centre, u is (0,
        // 1) and v is (1, 0), so cross is -1 and the angle below becomes +90: counterclockwise is
        // positive.
        const float cross = ux * vy - uy * vx;
        float dot = vx * ux + vy * uy;
        // Rounding can push the product of two unit vectors just past 1 or -1, where acos returns
        // NaN.
        if (dot > 0.999999f) dot = 1.0f;
        if (dot < -0.999999f) dot = -1.0f;
        const float a = std::acos(dot) * (cross > 0.0f ? -180.0f : 180.0f) / 3.14159265f;
        // Camera and cube turn by one and a half times the sweep with opposite signs: a sweep of
        // 90 gives -135 and 135.
        scene->RotateCamera(-1.5f * a, 0.0f, 0.0f);
        scene->RotateViewCube(0.0f, 0.0f, 1.5f * a);
        SceneCursors::instance().ShowRollCursor();
    }
    glCenterMousePos = glCurMousePos;
}

// Returns 1 when the hover changed the active handle, otherwise the cube's pick result. Align
// faces are probed only while the gizmo is hidden, and their result is added to the cube's.
int CMouseEvent::MouseMove(MousePoint p) {
    GLSence* scene = Scene();
    const int r = scene->PickViewCube(p.x, p.y);
    if (GizmoShown()) {
        CSceneGizmo* gizmo = scene->Gizmo();
        // Remembered before the pick so that the axis lights are updated on a change of handle and
        // not on every move.
        const int before = gizmo->m_activeHandle;
        scene->PickGizmoHandle(p.x, p.y);
        gizmo->m_labelPosition[0] = p.x;
        gizmo->m_labelPosition[1] = p.y;
        if (gizmo->m_activeHandle != before) {
            UpdateAxisLight();
            return 1;
        }
        return r;
    }
    return r + scene->PickAlignFace(p.x, p.y);
}

void CMouseEvent::RightDown(MousePoint p) {
    glCurMousePos = p;
    glCenterMousePos = p;
}

void CMouseEvent::RightDrag(MousePoint p) {
    glCurMousePos = p;
    // Horizontal travel goes into the first argument and vertical into the third, at 0.8 per
    // pixel: 10 pixels to the right give 8.
    Scene()->PanCamera(static_cast<float>(p.x - glCenterMousePos.x) * 0.8f, 0.0f,
                       static_cast<float>(p.y - glCenterMousePos.y) * 0.8f);
    glCenterMousePos = p;
    SceneCursors::instance().ShowMoveCursor();
}

void CMouseEvent::OtherDown(MousePoint p) {
    m_middleDownPt = p;
}

void CMouseEvent::OtherDrag(MousePoint p) {
    GLSence* scene = Scene();
    if (!scene->m_alignToBaseMode) {
        scene->m_showRubberBand = true;
        scene->SetSelectRect(m_middleDownPt.x, m_middleDownPt.y, p.x, p.y);
    }
    // Set in align-to-base mode as well; OtherUp needs it to tell a drag from a plain press.
    isMiddleDraged = true;
}

void CMouseEvent::OtherUp(MousePoint p, bool additive) {
    if (!isMiddleDraged) return;
    GLSence* scene = Scene();
    scene->m_showRubberBand = false;
    if (!scene->m_alignToBaseMode && !scene->m_layerPreviewMode && !scene->m_supportEditMode) {
        ModelControl* controller = CurrentModelControl();
        // The release point may differ from the last drag point, so the rectangle is set once more
        // before the controller selects; SelectModelsInRect is not given one.
        scene->SetSelectRect(m_middleDownPt.x, m_middleDownPt.y, p.x, p.y);
        controller->SelectModelsInRect(additive);
        FollowSelection(*scene, *controller, true);
    }
    isMiddleDraged = false;
}

void CMouseEvent::Wheel(int delta, MousePoint p) {
    // A factor around 1: a delta of 10 gives 1.1, 0 gives 1 and -10 gives 0.9.
    const float s = static_cast<float>(delta) / 100.0f + 1.0f;
    GLSence* scene = Scene();
    if (scene->m_reliefView) {
        scene->ZoomCamera(s, s, s);
    } else {
        scene->ZoomCameraAtPoint(p.x, p.y, s, s, s);
    }
}

// Handles 4 to 6, the clip arrows, match neither branch and leave the lights as they are.
void CMouseEvent::UpdateAxisLight() {
    const int handle = Scene()->Gizmo()->m_activeHandle;
    if (handle >= 0 && handle <= 3) {
        CPrintConfig::instance()->AxisLightOn(handle);
    } else if (handle == kNoHandle) {
        CPrintConfig::instance()->AxisLightOff();
    }
}

namespace {

const char* const kCursorNames[3] = {"screen_rotate", "screen_move", "scene_rotate_ver"};

std::mutex& SinkMutex() {
    static std::mutex mutex;
    return mutex;
}

SceneCursors::Sink& CursorSink() {
    static SceneCursors::Sink sink;
    return sink;
}

// Copies the sink under the lock and calls it after the lock is released, so a sink may itself
// call SetSink or show a cursor without deadlock.
void SendToSink(const std::string& cursor) {
    SceneCursors::Sink sink;
    {
        std::lock_guard<std::mutex> lock(SinkMutex());
        sink = CursorSink();
    }
    if (sink) sink(cursor);
}

}  // namespace

SceneCursors::SceneCursors() {
    std::string folder = platform::ResourceFolder();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    for (int i = 0; i < 3; ++i) {
        const std::string path = folder + kCursorNames[i] + ".svg";
        std::error_code error;
        // The error_code overload does not throw. A missing image leaves the path empty, which
        // makes Show skip that cursor.
        if (std::filesystem::is_regular_file(path, error)) m_paths[i] = path;
    }
}

SceneCursors& SceneCursors::instance() {
    // Built once, also when two threads ask first.
    static SceneCursors cursors;
    return cursors;
}

void SceneCursors::SetSink(Sink sink) {
    std::lock_guard<std::mutex> lock(SinkMutex());
    CursorSink() = std::move(sink);
}

void SceneCursors::ShowArrowCursor() {
    SendToSink("arrow");
}

// The index is not checked and must be 0 to 2.
void SceneCursors::Show(int index) {
    if (m_paths[index].empty()) return;
    SendToSink(kCursorNames[index]);
}

void SceneCursors::ShowRotateCursor() {
    Show(0);
}

void SceneCursors::ShowMoveCursor() {
    Show(1);
}

void SceneCursors::ShowRollCursor() {
    Show(2);
}
