// Where the camera looks for the rest of the program: the seven preset views (animated or at
// once), fitting to the print volume and the models, centring without changing the distance,
// the orbit centre, and the drop animation of a newly made model. Animations run on threads
// of their own and only ask the view to redraw; every frame waits through the injected sleep
// so that tests run them without waiting.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>
#include <thread>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "model/view_data.h"
#include "platform/main_queue.h"
#include "view/camera/scene_camera.h"
#include "view/gl_sence.h"
#include "view/model_control.h"
#include "view/overlays/view_cube.h"

namespace {

glm::vec3 CentreOf(const CBoundBox3D& box) {
    return glm::vec3(static_cast<float>((box.m_ptMin.x + box.m_ptMax.x) * 0.5),
                     static_cast<float>((box.m_ptMin.y + box.m_ptMax.y) * 0.5),
                     static_cast<float>((box.m_ptMin.z + box.m_ptMax.z) * 0.5));
}

void Grow(CBoundBox3D& box, const CBoundBox3D& by) {
    box.m_ptMin = CPoint3D(std::min(box.m_ptMin.x, by.m_ptMin.x), std::min(box.m_ptMin.y, by.m_ptMin.y),
                           std::min(box.m_ptMin.z, by.m_ptMin.z));
    box.m_ptMax = CPoint3D(std::max(box.m_ptMax.x, by.m_ptMax.x), std::max(box.m_ptMax.y, by.m_ptMax.y),
                           std::max(box.m_ptMax.z, by.m_ptMax.z));
}

double Diagonal(const CBoundBox3D& box) {
    const double dx = box.m_ptMax.x - box.m_ptMin.x;
    const double dy = box.m_ptMax.y - box.m_ptMin.y;
    const double dz = box.m_ptMax.z - box.m_ptMin.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

void GLSence::SleepAnimationFrame(int milliseconds) const {
    if (m_animationSleep) {
        m_animationSleep(milliseconds);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

glm::vec3 GLSence::PrintVolumeCentre() const {
    return CentreOf(GetPrintVolumeBox());
}

void GLSence::SetCameraTarget(float x, float y, float z) {
    m_camera->SetRotationCentre(glm::vec3(x, y, z));
    m_camera->SetPendingRotation(0.0f, 0.0f, 0.0f);
    m_camera->UpdatePivotDistance(glm::mat4(1.0f));
}

void GLSence::SetSceneOffsetTo(const glm::vec3& centre) {
    for (int i = 0; i < 3; ++i) m_sceneOffset[i] = -centre[i];
}

// The camera's scene offset follows the box centre through the committed world matrix, so
// the centre stays where the current orientation shows it.
void GLSence::CentreCameraOn(const glm::vec3& centre) {
    SetSceneOffsetTo(centre);
    const glm::vec4 p = m_camera->GetCommittedWorldMatrix() * glm::vec4(centre, 1.0f);
    m_camera->SetSceneOffset(glm::vec3(p));
}

float GLSence::FitSize(const CBoundBox3D& box) const {
    return static_cast<float>(Diagonal(box) - (m_platformMax[2] - m_platformMin[2]) * 0.5);
}

CBoundBox3D GLSence::SceneBox(bool visibleOnly) const {
    CBoundBox3D box = GetPrintVolumeBox();
    if (m_reliefView || m_modelController == nullptr) return box;
    for (const ViewData* entry : DrawListSnapshot()) {
        if (entry == nullptr || (visibleOnly && !entry->m_visible)) continue;
        Grow(box, m_modelController->GetModelBoundBox(entry->m_id));
    }
    return box;
}

void GLSence::CentreViewOnScene() {
    CentreCameraOn(CentreOf(SceneBox(false)));
}

void GLSence::CentreViewOnSelection() {
    CBoundBox3D box;
    bool any = false;
    if (!m_reliefView && m_modelController != nullptr) {
        for (const ViewData* entry : DrawListSnapshot()) {
            if (entry == nullptr || !entry->m_selected || !entry->m_visible) continue;
            const CBoundBox3D b = m_modelController->GetModelBoundBox(entry->m_id);
            if (any) {
                Grow(box, b);
            } else {
                box = b;
                any = true;
            }
        }
    }
    CentreCameraOn(any ? CentreOf(box) : glm::vec3(0.0f));
}

void GLSence::FitCameraToScene() {
    const CBoundBox3D box = SceneBox(true);
    const glm::vec3 centre = CentreOf(box);
    SetSceneOffsetTo(centre);
    m_camera->SetFitDistance(FitSize(box), 0.8f);
    CentreCameraOn(centre);
    m_camera->UpdatePivotDistance(glm::mat4(1.0f));
}

void GLSence::FitCameraToPrintVolume() {
    const CBoundBox3D box = GetPrintVolumeBox();
    const glm::vec3 centre = CentreOf(box);
    SetSceneOffsetTo(centre);
    m_camera->SetSceneOffset(centre);
    m_camera->SetFitDistance(FitSize(box), 0.8f);
    SetCameraTarget(centre.x, centre.y, centre.z);
    m_camera->SetSceneOffset(centre);
}

void GLSence::ResetCamera() {
    m_camera->ResetHomeView();
    FitCameraToPrintVolume();
    m_viewCube->ShowHome();
}

void GLSence::CenterCameraOnPlate() {
    m_camera->SetSceneOffset(PrintVolumeCentre());
    m_camera->BuildHomeOrientation();
    m_camera->SaveHomeView();
}

void GLSence::ComputeFitZoom() {
    if (m_heightMarkerMode) return;
    CBoundBox3D box = GetPrintVolumeBox();
    if (m_modelController != nullptr) {
        for (const ViewData* entry : DrawListSnapshot()) {
            if (entry != nullptr) Grow(box, m_modelController->GetModelBoundBox(entry->m_id));
        }
    }
    const double m = std::max(
        {box.m_ptMax.x - box.m_ptMin.x, box.m_ptMax.y - box.m_ptMin.y, box.m_ptMax.z - box.m_ptMin.z});
    const double p = std::max({static_cast<double>(m_platformMax[0]) - m_platformMin[0],
                               static_cast<double>(m_platformMax[1]) - m_platformMin[1],
                               static_cast<double>(m_platformMax[2]) - m_platformMin[2]});
    // A collapsed box gives no zoom; the last factor stays.
    if (m > 0.0) m_fitZoom = static_cast<float>(p / (5.0 * m));
}

void GLSence::SetRotateAroundSelection(bool on) {
    m_rotateAroundSelection = on;
    if (on && m_modelController != nullptr && m_modelController->GetSelectedModelCount() != 0) {
        SetCameraTarget(m_selectionCentre[0], m_selectionCentre[1], m_selectionCentre[2]);
        return;
    }
    SetHomeView();
    FitCameraToScene();
    const glm::vec3 centre = PrintVolumeCentre();
    SetCameraTarget(centre.x, centre.y, centre.z);
    m_camera->SetSceneOffset(centre);
}

void GLSence::SetPresetView(int view) {
    if (m_animationRunning) return;
    m_camera->SetCommittedWorldMatrix(glm::mat4(1.0f));
    CentreViewOnScene();
    if (m_animateViews) {
        StartViewAnimation(view);
    } else {
        switch (view) {
            case kViewFront:
                m_camera->SetFrontView();
                break;
            case kViewBack:
                m_camera->SetBackView();
                break;
            case kViewLeft:
                m_camera->SetLeftView();
                break;
            case kViewRight:
                m_camera->SetRightView();
                break;
            case kViewTop:
                m_camera->SetTopView();
                break;
            case kViewBottom:
                m_camera->SetBottomView();
                break;
            default:
                m_camera->SetHomeView();
                m_camera->BuildHomeOrientation();
                break;
        }
    }
    switch (view) {
        case kViewFront:
            m_viewCube->ShowFront();
            break;
        case kViewBack:
            m_viewCube->ShowBack();
            break;
        case kViewLeft:
            m_viewCube->ShowLeft();
            break;
        case kViewRight:
            m_viewCube->ShowRight();
            break;
        case kViewTop:
            m_viewCube->ShowTop();
            break;
        case kViewBottom:
            m_viewCube->ShowBottom();
            break;
        default:
            m_viewCube->ShowHome();
            break;
    }
}

void GLSence::SetHomeView() {
    SetPresetView(kViewHome);
}
void GLSence::SetFrontView() {
    SetPresetView(kViewFront);
}
void GLSence::SetBackView() {
    SetPresetView(kViewBack);
}
void GLSence::SetLeftView() {
    SetPresetView(kViewLeft);
}
void GLSence::SetRightView() {
    SetPresetView(kViewRight);
}
void GLSence::SetTopView() {
    SetPresetView(kViewTop);
}
void GLSence::SetBottomView() {
    SetPresetView(kViewBottom);
}

void GLSence::StartViewAnimation(int view) {
    m_camera->SetFromView(m_camera->GetCurrentView());
    m_camera->SetTargetView(view);
    m_camera->SetView(GetView());
    // As with the cube turns: marked running before the thread starts, so a request right
    // behind this one is dropped; the previous animation thread has ended and is joined.
    m_animationRunning = true;
    if (m_animationThread.joinable()) m_animationThread.join();
    try {
        m_animationThread = std::thread(&GLSence::ViewAnimationThread, this, m_camera);
    } catch (const std::system_error&) {
        m_animationRunning = false;
    }
}

void GLSence::ViewAnimationThread(CSceneCamera* camera) {
    m_animationRunning = true;
    camera->AnimateRecentre();
    m_viewTurning = true;
    camera->AnimateToPresetView();
    m_viewTurning = false;
    m_animationRunning = false;
}

void GLSence::PlayDropAnimation(ViewData* entry) {
    if (entry == nullptr) return;
    // Every frame is an offset drawn on top of the model's matrix, which the animation leaves
    // alone: the model stands where it was put throughout, for edits and measures alike.
    auto frame = [&](const glm::mat4& offset) {
        entry->SetDrawOffset(glm::value_ptr(offset));
        RequestRedraw();
        SleepAnimationFrame(30);
    };
    // Free fall from 200 above: 4.9 t^2 reaches 200 at t = 6.388766, the last of 21 frames.
    for (int i = 0; i <= 20; ++i) {
        const float t = static_cast<float>(i) * 6.388766f / 20.0f;
        frame(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, 200.0f - 4.9f * t * t)));
    }
    glm::vec3 anchor(0.0f);
    if (m_modelController != nullptr) {
        const CBoundBox3D box = m_modelController->GetModelBoundBox(entry->m_id);
        anchor = CentreOf(box);
        anchor.z = static_cast<float>(box.m_ptMin.z);
    }
    auto squash = [&](float sxy, float sz) {
        frame(glm::translate(glm::mat4(1.0f), anchor) * glm::scale(glm::mat4(1.0f), glm::vec3(sxy, sxy, sz)) *
              glm::translate(glm::mat4(1.0f), -anchor));
    };
    for (int i = 0; i <= 5; ++i) {
        const float a = static_cast<float>(i) * 0.1f / 5.0f;
        squash(1.0f + a, 1.0f - a);
    }
    for (int i = 0; i <= 5; ++i) {
        const float b = static_cast<float>(i) * 0.1f / 5.0f;
        squash(1.1f - b, 0.9f + b);
    }
    entry->SetDrawOffset(nullptr);
    RequestRedraw();
    SleepAnimationFrame(30);
    // The animation runs on a worker of its own; the gizmo's centre is the main thread's.
    if (platform::MainQueue::IsMainThread()) {
        UpdateGizmoPosition();
    } else {
        platform::MainQueue::Post([this] { UpdateGizmoPosition(); });
    }
}
