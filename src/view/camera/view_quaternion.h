#pragma once
// Orientation quaternions of the camera and the orientation cube, stored (w, x, y, z), with
// the conversions to and from rotation matrices and the spherical interpolation the view
// turns use. Matrices are glm's column-major m[column][row].

#include <glm/mat3x3.hpp>

struct ViewQuaternion {
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

ViewQuaternion QuaternionFromMatrix(const glm::mat3& m);
// The rotation of q scaled by 1 / |q|^2, so that a non-unit quaternion still gives a rotation.
glm::mat3 MatrixFromQuaternion(const ViewQuaternion& q);
// Shortest-arc interpolation; linear weights when the two are within about 0.08 degrees. The
// result is not normalised.
ViewQuaternion SlerpQuaternion(const ViewQuaternion& q1, const ViewQuaternion& q2, float t);

float QuaternionDot(const ViewQuaternion& a, const ViewQuaternion& b);
// True when every component of the two differs by less than `tolerance`.
bool QuaternionsMatch(const ViewQuaternion& a, const ViewQuaternion& b, float tolerance);

// The uniform scale of a similarity matrix: the cube root of its determinant (as the power
// 0.33333334). 0 when the matrix is singular or mirrored, which callers take as "no
// orientation to read".
float UniformScaleOf(const glm::mat3& m);

// One orientation of the animated turn to a preset: (q0 sin((1 - t) theta) + q1 sin(t theta))
// / sin theta with cos theta = (q0 . q1) / (|q0|^2 |q1|^2) clamped to [-1, 1]. Unlike
// SlerpQuaternion it does not flip q0 when the cosine is negative. Where sin theta vanishes
// the formula divides 0 by 0: nearly equal quaternions take linear weights, and opposite ones
// (one rotation written twice) stay at q0.
ViewQuaternion InterpolateTurnOrientation(const ViewQuaternion& q0, const ViewQuaternion& q1, float t);
