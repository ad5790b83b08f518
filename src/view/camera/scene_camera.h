#pragma once
// The camera of the 3D view. Seven preset views fix where the eye sits (a look-at placement
// at the eye distance that fitting sets); orbit, pan and zoom never move the eye, they change
// the world matrix W that is applied to the scene before the eye looks at it. The turns
// between presets (scene_camera_turns.cpp) interpolate the decomposed view matrix.
//
// Conventions: 4x4 single-precision matrices, column-major (m[c][r]); products read left to
// right as multiplied (A*B applies B first); angles in degrees (times 0.017453292); lengths
// in scene millimetres; quaternions (w, x, y, z).
//
// Threads: the turns run on animation threads of the renderer while the main thread draws,
// so every operation takes the camera's lock; the animation loops release it between frames.

#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "view/camera/view_quaternion.h"
#include "view/redraw_target.h"

// Ids of the preset views.
enum ScenePresetView : int {
    kViewFront = 1,
    kViewBack = 2,
    kViewLeft = 3,
    kViewRight = 4,
    kViewTop = 5,
    kViewBottom = 6,
    kViewHome = 7,
};

struct ViewPreset {
    int id = 0;
    glm::vec3 eyeOffset{0.0f};
    glm::vec3 up{0.0f};
    glm::vec3 axis1{0.0f};
    glm::vec3 axis2{0.0f};
    glm::vec3 axis3{0.0f};
    glm::mat4 worldMatrix{1.0f};
    // The decomposition of the preset's full view matrix (zero until decomposed).
    ViewQuaternion orientation{0.0f, 0.0f, 0.0f, 0.0f};
    float scale = 0.0f;
    glm::vec3 translation{0.0f};
};

// The orientation that W takes in a cube-face turn: row = from view (1..6), column = target.
extern const ViewQuaternion ViewTurnTable[6][6];

class CSceneCamera {
public:
    // Sleeps between animation frames; tests give one that does not wait.
    using FrameSleep = std::function<void(int milliseconds)>;

    CSceneCamera();
    ~CSceneCamera();
    CSceneCamera(const CSceneCamera&) = delete;
    CSceneCamera& operator=(const CSceneCamera&) = delete;

    void ResetView();
    void InitPresetViews();

    // V = lookAt * T(0, 0, -d) * T(-s) * W; stored and returned.
    glm::mat4 GetViewMatrix();
    // The V stored by the last GetViewMatrix or animation frame (the animated turn draws it).
    glm::mat4 GetStoredViewMatrix() const;
    // T(0, 0, -d) * T(-s) * W * P.
    glm::mat4 GetSceneMatrix(const glm::mat4& p) const;
    glm::mat4 GetSceneProjection();
    glm::mat4 GetGizmoProjection();

    void SetFitDistance(float size, float factor);
    void ComputeFitDistance(float* distance, float* depthRange, float size, float factor) const;

    void SetPendingRotation(float a1, float a2, float a3);
    void SetPendingPan(float dx, float dy, float dz);
    void SetPendingScale(float sx, float sy, float sz);
    void ApplyPendingTransform();
    void ScaleAboutPoint(float x, float y, float z);
    void UpdatePivotDistance(const glm::mat4& p);

    void BuildHomeOrientation();
    void SaveHomeView();
    glm::mat4 GetHomeViewMatrix(float distance, float x, float y, float z) const;

    void SetFrontView();
    void SetBackView();
    void SetLeftView();
    void SetRightView();
    void SetTopView();
    void SetBottomView();
    void SetHomeView();
    void ResetHomeView();
    void ApplyPresetView(int id);
    void DecomposePresetView(ViewPreset& preset) const;

    // View turns (scene_camera_turns.cpp); each frame requests a redraw and sleeps 30 ms.
    void AnimateRecentre();
    void AnimateToPresetView();
    glm::mat4 GetRotationAboutCentre(float a1, float a2, float a3) const;
    void SetTurnTargetByAngles(float a1, float a2, float a3);
    void SetTurnTargetFromTable();
    void TurnStep(int i, int n);

    // State the renderer reads and sets.
    void SetAspect(float aspect);
    float GetAspect() const;
    float GetFieldOfView() const;
    float GetEyeDistance() const;
    float GetDepthRange() const;
    float GetSceneNearPlane() const;
    float GetGizmoNearPlane() const;
    float GetPivotDistance() const;
    glm::vec3 GetEyeOffset() const;
    glm::vec3 GetTarget() const;
    glm::vec3 GetUp() const;
    glm::vec3 GetViewAxis(int index) const;  // 1, 2 or 3
    glm::mat4 GetWorldMatrix() const;
    void SetWorldMatrix(const glm::mat4& w);
    glm::mat4 GetCommittedWorldMatrix() const;
    void SetCommittedWorldMatrix(const glm::mat4& c);
    glm::vec3 GetRotationCentre() const;
    void SetRotationCentre(const glm::vec3& c);
    glm::vec3 GetSceneOffset() const;
    void SetSceneOffset(const glm::vec3& s);
    glm::vec3 GetTurnCentre() const;
    void SetTurnCentre(const glm::vec3& u);
    int GetCurrentView() const;
    int GetFromView() const;
    void SetFromView(int id);
    int GetTargetView() const;
    void SetTargetView(int id);
    ViewQuaternion GetTurnTarget() const;
    bool IsHomeSaved() const;
    ViewPreset GetPreset(int id) const;
    void SetView(std::shared_ptr<ViewRedrawTarget> view);
    void SetFrameSleep(FrameSleep sleep);

private:
    glm::mat4 LookAtLocked(const glm::vec3& eyeOffset, const glm::vec3& up) const;
    void SetPresetAxesLocked(const ViewPreset& preset);
    void SetImmediatePreset(int id);
    void RequestRedraw() const;
    void SleepFrame() const;

    mutable std::recursive_mutex m_mutex;
    glm::vec3 m_eyeOffset{0.0f, -1.0f, -1.0f};
    glm::vec3 m_target{0.0f, 0.0f, -1746.82f};
    glm::vec3 m_up{0.0f, 0.0f, 1.0f};
    float m_aspect = 1.6f;
    float m_fieldOfView = 15.0f;
    float m_eyeDistance = 1746.82f;
    float m_depthRange = 2178.02f;
    float m_gizmoNear = 1746.82f;
    float m_sceneNear = 873.41f;
    glm::mat4 m_view{1.0f};
    glm::mat4 m_world{1.0f};
    glm::mat4 m_committed{1.0f};
    glm::vec3 m_rotationCentre{0.0f};
    glm::vec3 m_sceneOffset{0.0f};
    glm::vec3 m_turnCentre{0.0f};
    float m_pivotDistance = 0.0f;
    glm::vec3 m_axis1{0.0f, 1.0f, 0.0f};
    glm::vec3 m_axis2{1.0f, 0.0f, 0.0f};
    glm::vec3 m_axis3{0.0f, 0.0f, 1.0f};
    glm::vec3 m_pendingAngles{0.0f};
    glm::vec3 m_pendingScale{1.0f};
    glm::vec3 m_pendingMove{0.0f};
    int m_currentView = kViewHome;
    int m_fromView = kViewHome;
    int m_targetView = kViewFront;
    std::map<int, ViewPreset> m_presets;
    ViewQuaternion m_turnTarget;
    glm::vec3 m_homeEyeOffset{0.0f};
    glm::vec3 m_homeUp{0.0f};
    glm::mat4 m_homeWorld{1.0f};
    bool m_homeSaved = false;
    std::shared_ptr<ViewRedrawTarget> m_glView;
    FrameSleep m_frameSleep;
};

// Degrees to radians as the view converts them.
inline constexpr float kViewDegree = 0.017453292f;
