/*
 * Converts between orientation quaternions and rotation matrices and blends two orientations for
 * view turns. Both conversions use the same sign convention, so a rotation passed through them
 * comes back, with its quaternion at unit length and possibly negated. The two blends weight the
 * endpoints by sines of the angle between them and part ways when the cosine is negative.
 */
#include "view/camera/view_quaternion.h"

#include <algorithm>
#include <cmath>

#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

ViewQuaternion QuaternionFromMatrix(const glm::mat3& m) {
    ViewQuaternion r;
    const float tr = m[0][0] + m[1][1] + m[2][2];
    if (tr > 0.0f) {
        // For a unit quaternion tr + 1 is 4w^2, so q is 1 / (4w): the identity has tr = 3, q =
        // 0.25 and w = 1.
        const float q = 0.5f / std::sqrt(tr + 1.0f);
        r.w = 0.25f / q;
        r.x = (m[2][1] - m[1][2]) * q;
        r.y = (m[0][2] - m[2][0]) * q;
        r.z = (m[1][0] - m[0][1]) * q;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        // With tr <= 0 the largest diagonal entry picks the component to take the root of, which
        // keeps the divisor near 2 or above for a rotation. A half turn about x, diagonal (1, -1,
        // -1), gives q = 4, x = 1, w = 0.
        const float q = 2.0f * std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]);
        r.w = (m[2][1] - m[1][2]) / q;
        r.x = q / 4.0f;
        r.y = (m[0][1] + m[1][0]) / q;
        r.z = (m[0][2] + m[2][0]) / q;
    } else if (m[1][1] > m[2][2]) {
        const float q = 2.0f * std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]);
        r.w = (m[0][2] - m[2][0]) / q;
        r.x = (m[0][1] + m[1][0]) / q;
        r.y = q / 4.0f;
        r.z = (m[1][2] + m[2][1]) / q;
    } else {
        const float q = 2.0f * std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]);
        r.w = (m[1][0] - m[0][1]) / q;
        r.x = (m[0][2] + m[2][0]) / q;
        r.y = (m[1][2] + m[2][1]) / q;
        r.z = q / 4.0f;
    }
    return r;
}

// The w terms have the opposite signs to glm's mat3_cast, so these quaternions cannot be exchanged
// with glm's as they stand: w = z = 0.7071 gives m[0][1] = -1 here.
glm::mat3 MatrixFromQuaternion(const ViewQuaternion& q) {
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    const float norm = w * w + x * x + y * y + z * z;
    const float k = norm > 0.0f ? 1.0f / norm : 0.0f;
    glm::mat3 m(1.0f);
    m[0][0] = (w * w + x * x - y * y - z * z) * k;
    m[1][1] = (w * w - x * x + y * y - z * z) * k;
    m[2][2] = (w * w - x * x - y * y + z * z) * k;
    m[1][0] = 2.0f * (x * y + z * w) * k;
    m[0][1] = 2.0f * (x * y - z * w) * k;
    m[2][0] = 2.0f * (x * z - y * w) * k;
    m[0][2] = 2.0f * (x * z + y * w) * k;
    m[2][1] = 2.0f * (y * z + x * w) * k;
    m[1][2] = 2.0f * (y * z - x * w) * k;
    return m;
}

float QuaternionDot(const ViewQuaternion& a, const ViewQuaternion& b) {
    return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}

ViewQuaternion SlerpQuaternion(const ViewQuaternion& q1In, const ViewQuaternion& q2, float t) {
    ViewQuaternion q1 = q1In;
    const float lengths = std::sqrt(QuaternionDot(q1, q1) * QuaternionDot(q2, q2));
    float cosine = lengths > 0.0f ? QuaternionDot(q1, q2) / lengths : 1.0f;
    cosine = std::clamp(cosine, -1.0f, 1.0f);
    if (cosine < 0.0f) {
        q1 = {-q1.w, -q1.x, -q1.y, -q1.z};
        cosine = -cosine;
    }
    float k1 = 1.0f - t;
    float k2 = t;
    if (cosine <= 0.999999f) {
        const float sine = std::sqrt(1.0f - cosine * cosine);
        const float theta = std::atan2(sine, cosine);
        k1 = static_cast<float>(std::sin((1.0 - t) * theta) / sine);
        k2 = static_cast<float>(std::sin(t * theta) / sine);
    }
    return {k1 * q1.w + k2 * q2.w, k1 * q1.x + k2 * q2.x, k1 * q1.y + k2 * q2.y, k1 * q1.z + k2 * q2.z};
}

// Compares components, so under a small tolerance q and -q do not match although they are the same
// rotation.
bool QuaternionsMatch(const ViewQuaternion& a, const ViewQuaternion& b, float tolerance) {
    return std::fabs(a.w - b.w) < tolerance && std::fabs(a.x - b.x) < tolerance &&
           std::fabs(a.y - b.y) < tolerance && std::fabs(a.z - b.z) < tolerance;
}

float UniformScaleOf(const glm::mat3& m) {
    const float det = glm::determinant(m);
    // The negated comparison also refuses NaN. A scale of 2 gives det = 8 and the result 2.
    if (!(det > 1e-30f) || !std::isfinite(det)) return 0.0f;
    return std::pow(det, 0.33333334f);
}

ViewQuaternion InterpolateTurnOrientation(const ViewQuaternion& q0, const ViewQuaternion& q1, float t) {
    const float lengths = QuaternionDot(q0, q0) * QuaternionDot(q1, q1);
    float cosine = lengths > 0.0f ? QuaternionDot(q0, q1) / lengths : 1.0f;
    cosine = std::clamp(cosine, -1.0f, 1.0f);
    const float theta = std::acos(cosine);
    const float sine = std::sin(theta);
    float k0 = 1.0f - t;
    float k1 = t;
    // In float the sine of acos(-1) is about -8.7e-8 rather than 0, hence a threshold instead of a
    // test for zero.
    if (std::fabs(sine) < 1e-6f) {
        if (cosine < 0.0f) return q0;
    } else {
        k0 = std::sin((1.0f - t) * theta) / sine;
        k1 = std::sin(t * theta) / sine;
    }
    return {q0.w * k0 + q1.w * k1, q0.x * k0 + q1.x * k1, q0.y * k0 + q1.y * k1, q0.z * k0 + q1.z * k1};
}
