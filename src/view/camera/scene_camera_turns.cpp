// The camera's moves over time: recentring after a pan, the animated turn to a preset and
// the 90-degree turns that the orientation cube starts. Each loop changes the camera under
// its lock, then requests a redraw and sleeps one 30 ms frame without the lock.

#include <cmath>

#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "view/camera/scene_camera.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr float kH = 0.707107f;
constexpr int kTurnFrames = 15;

glm::mat4 Translation(const glm::vec3& v) {
    return glm::translate(glm::mat4(1.0f), v);
}

glm::mat4 Rotation(float degrees, const glm::vec3& axis) {
    return glm::rotate(glm::mat4(1.0f), degrees * kViewDegree, glm::normalize(axis));
}

// The upper 3x3 of m replaced by `rotation` times `scale`; column 3 stays.
glm::mat4 WithRotation(const glm::mat4& m, const glm::mat3& rotation, float scale) {
    glm::mat4 r = m;
    for (int c = 0; c < 3; ++c) {
        for (int row = 0; row < 3; ++row) r[c][row] = rotation[c][row] * scale;
    }
    return r;
}

}  // namespace

const ViewQuaternion ViewTurnTable[6][6] = {
    {{1, 0, 0, 0}, {0, 0, 0, 1}, {kH, 0, 0, -kH}, {kH, 0, 0, kH}, {kH, 0, -kH, 0}, {kH, 0, kH, 0}},
    {{0, 0, 0, 1}, {1, 0, 0, 0}, {kH, 0, 0, kH}, {kH, 0, 0, -kH}, {kH, 0, kH, 0}, {kH, 0, -kH, 0}},
    {{kH, 0, 0, kH},
     {kH, 0, 0, -kH},
     {1, 0, 0, 0},
     {0, 0, 0, 1},
     {0.5f, -0.5f, -0.5f, 0.5f},
     {-0.5f, -0.5f, -0.5f, -0.5f}},
    {{kH, 0, 0, -kH}, {kH, 0, 0, kH}, {0, 0, 0, 1}, {1, 0, 0, 0}, {kH, kH, 0, 0}, {kH, -kH, 0, 0}},
    {{kH, 0, kH, 0},
     {0, kH, 0, -kH},
     {0.5f, 0.5f, 0.5f, -0.5f},
     {0.5f, -0.5f, 0.5f, 0.5f},
     {1, 0, 0, 0},
     {0, 1, 0, 0}},
    {{kH, 0, -kH, 0},
     {0, kH, 0, kH},
     {-0.5f, 0.5f, 0.5f, 0.5f},
     {0.5f, 0.5f, -0.5f, 0.5f},
     {0, 1, 0, 0},
     {1, 0, 0, 0}},
};

void CSceneCamera::AnimateRecentre() {
    glm::vec4 delta;
    {
        Lock lock(m_mutex);
        const glm::vec4 s(m_sceneOffset, 1.0f);
        delta = (m_world * s - s) / 15.0f;
    }
    if (glm::length(delta) < 0.01f) return;
    for (int i = 0; i < 15; ++i) {
        {
            Lock lock(m_mutex);
            m_world = Translation(-glm::vec3(delta)) * m_world;
        }
        RequestRedraw();
        SleepFrame();
    }
}

void CSceneCamera::AnimateToPresetView() {
    const glm::mat4 x = GetViewMatrix();
    const glm::mat3 x3(x);
    const float sigma0 = UniformScaleOf(x3);
    ViewPreset preset;
    int target = 0;
    {
        Lock lock(m_mutex);
        target = m_targetView;
        preset = m_presets[target];
    }
    DecomposePresetView(preset);
    const float sigma1 = preset.scale;
    if (sigma0 <= 0.0f || sigma1 <= 0.0f) {
        // A collapsed view has no orientation to interpolate from: go straight to the preset.
        ApplyPresetView(target);
        return;
    }
    const ViewQuaternion q0 = QuaternionFromMatrix(x3 / sigma0);
    const ViewQuaternion q1 = preset.orientation;
    const glm::vec3 t0(x[3]);
    const glm::vec3 t1 = preset.translation;

    if (QuaternionsMatch(q0, q1, 0.001f) && std::fabs(sigma0 - sigma1) < 0.001f) return;
    const bool hold = QuaternionsMatch(q0, q1, 0.001f);

    for (int i = 0; i <= kTurnFrames; ++i) {
        const float t = static_cast<float>(i) / kTurnFrames;
        const ViewQuaternion q = hold ? q0 : InterpolateTurnOrientation(q0, q1, t);
        const float sigma = sigma0 + (sigma1 - sigma0) * static_cast<float>(i) / kTurnFrames;
        const glm::vec3 translation = t0 + (t1 - t0) * (static_cast<float>(i) * 0.06666667f);
        glm::mat4 v = WithRotation(glm::mat4(1.0f), MatrixFromQuaternion(q), sigma);
        v[3] = glm::vec4(translation, 1.0f);
        {
            Lock lock(m_mutex);
            m_view = v;
        }
        RequestRedraw();
        SleepFrame();
    }
    ApplyPresetView(target);
    Lock lock(m_mutex);
    m_currentView = target;
}

glm::mat4 CSceneCamera::GetRotationAboutCentre(float a1, float a2, float a3) const {
    Lock lock(m_mutex);
    const glm::vec3 p(m_world * glm::vec4(m_rotationCentre, 1.0f));
    return Translation(p) * Rotation(a1, m_axis1) * Rotation(a2, m_axis2) * Rotation(a3, m_axis3) *
           Translation(-p);
}

void CSceneCamera::SetTurnTargetByAngles(float a1, float a2, float a3) {
    Lock lock(m_mutex);
    const glm::mat3 n3(GetRotationAboutCentre(a1, a2, a3) * m_world);
    const float sigma = UniformScaleOf(n3);
    if (sigma > 0.0f) m_turnTarget = QuaternionFromMatrix(n3 / sigma);
}

void CSceneCamera::SetTurnTargetFromTable() {
    Lock lock(m_mutex);
    const int row = m_fromView == kViewHome ? kViewLeft : m_fromView;
    if (row < 1 || row > 6 || m_targetView < 1 || m_targetView > 6) return;
    m_turnTarget = ViewTurnTable[row - 1][m_targetView - 1];
}

void CSceneCamera::TurnStep(int i, int n) {
    Lock lock(m_mutex);
    const glm::vec3 u = m_turnCentre;
    const glm::mat4 x = Translation(-u) * m_world * Translation(u);
    const glm::mat3 x3(x);
    const float sigma = UniformScaleOf(x3);
    if (sigma <= 0.0f || n <= 0) return;
    const ViewQuaternion q0 = QuaternionFromMatrix(x3 / sigma);
    float t = static_cast<float>(i) / static_cast<float>(n);
    if (t > 0.999998f) t = 1.0f;
    // Within 0.001 of the target nothing is left to turn, except on the last step: the steps
    // before it can end that close, and the turn must still land on the target itself.
    if (QuaternionsMatch(q0, m_turnTarget, 0.001f) && t < 1.0f) return;
    const ViewQuaternion q = SlerpQuaternion(q0, m_turnTarget, t);
    m_world = Translation(u) * WithRotation(x, MatrixFromQuaternion(q), sigma) * Translation(-u);
}
