#pragma once
// Single-precision vector, matrix and quaternion maths of the geometry kernel. The mesh and
// facet code use the vector sum, cross and dot products for areas, plane distances and
// volumes; doubles from CPoint3D are narrowed to float on the way in.
//
// Conventions:
// - Everything is float32; math3d::epsilon (1e-7f) guards every division. A failed guard is
//   an assertion naming the operation and the condition (the mesh code never divides by a
//   near-zero value, so these are invariants, not input checks).
// - mat4f holds 16 floats in column order: row r, column c is element 4c + r; elements 12 to
//   14 are the translation, 15 the homogeneous 1. The transform of a vector applies no
//   perspective division.
// - quaternion is (s, v): scalar part s, vector part v.

#include <math.h>

#include "geometry/geometry_types.h"
#include "platform/zq_assert.h"

namespace math3d {
inline constexpr float epsilon = 1e-7f;
}

struct vec3f {
    vec3f() = default;
    constexpr vec3f(float px, float py, float pz) : x(px), y(py), z(pz) {}
    explicit vec3f(const CPoint3D& p)
        : x(static_cast<float>(p.x)), y(static_cast<float>(p.y)), z(static_cast<float>(p.z)) {}

    vec3f& operator+=(const vec3f& b) {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    vec3f& operator-=(const vec3f& b) {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    vec3f& operator*=(float f) {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    vec3f& operator/=(float fact) {
        using math3d::epsilon;
        // clang-format off
        ZQ_ASSERT_NAMED("operator/=", fabs(fact) >= epsilon);
        // clang-format on
        x /= fact;
        y /= fact;
        z /= fact;
        return *this;
    }

    float length() const { return sqrtf(x * x + y * y + z * z); }
    float length2() const { return x * x + y * y + z * z; }
    // Divides by the length and returns the length.
    float normalize();
    vec3f normalized() const;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

inline vec3f operator+(const vec3f& a, const vec3f& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline vec3f operator-(const vec3f& a, const vec3f& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline vec3f operator-(const vec3f& a) {
    return {-a.x, -a.y, -a.z};
}
inline vec3f operator*(const vec3f& a, float f) {
    return {a.x * f, a.y * f, a.z * f};
}
inline vec3f operator*(float f, const vec3f& a) {
    return {a.x * f, a.y * f, a.z * f};
}
vec3f operator/(const vec3f& a, float fact);
inline vec3f cross(const vec3f& a, const vec3f& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float dot(const vec3f& a, const vec3f& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// (a + b) / |a + b|, or unit z when |a + b|^2 < 1e-5.
vec3f normalized_sum(const vec3f& a, const vec3f& b);
// a becomes a copy of d when every component of a is below epsilon in magnitude.
void default_if_zero(vec3f& a, const vec3f& d);

inline constexpr vec3f vec3f_zero{0.0f, 0.0f, 0.0f};
inline constexpr vec3f vec3f_unit_x{1.0f, 0.0f, 0.0f};
inline constexpr vec3f vec3f_unit_y{0.0f, 1.0f, 0.0f};
inline constexpr vec3f vec3f_unit_z{0.0f, 0.0f, 1.0f};

struct mat4f {
    // Elements are left unset.
    mat4f() {}
    // With transpose 1, element 4i + j takes src[i + 4j].
    mat4f(const float* src, int transpose);
    explicit mat4f(float value);

    static mat4f identity();
    // Identity with the upper 3x3 taken from other: each column is other applied to a unit
    // vector minus other applied to zero.
    static mat4f rotation_part(const mat4f& other);

    mat4f& operator+=(const mat4f& b);
    mat4f& operator-=(const mat4f& b);
    mat4f& operator*=(const mat4f& b);
    mat4f& operator*=(float f);
    // fact must be at least epsilon (a negative factor fails too: use negate).
    mat4f& operator/=(float fact);
    void negate();
    // (m0 x + m4 y + m8 z + m12, m1 x + m5 y + m9 z + m13, m2 x + m6 y + m10 z + m14).
    vec3f transform(const vec3f& v) const;

    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }

    float m[16];
};

mat4f operator+(const mat4f& a, const mat4f& b);
mat4f operator-(const mat4f& a, const mat4f& b);
// Element 4j + i = sum over k of a(4k + i) * b(4j + k).
mat4f operator*(const mat4f& a, const mat4f& b);
mat4f operator*(const mat4f& a, float f);
mat4f operator*(float f, const mat4f& a);
mat4f operator/(const mat4f& a, float fact);
inline vec3f operator*(const mat4f& a, const vec3f& v) {
    return a.transform(v);
}

class quaternion {
public:
    quaternion() = default;
    quaternion(float ps, float px, float py, float pz) : s(ps), v(px, py, pz) {}
    quaternion(float ps, const vec3f& pv) : s(ps), v(pv) {}
    quaternion(const quaternion&) = default;
    quaternion& operator=(const quaternion&) = default;
    virtual ~quaternion() = default;

    // Rotation matrix; a quaternion of any length, scaled by 2 / norm (0 for norm 0).
    virtual operator mat4f() const;

    // s^2 + x^2 + y^2 + z^2.
    float norm() const { return s * s + dot(v, v); }
    quaternion inversed() const;
    void inverse();
    quaternion normalized() const;
    // The arc this rotation describes, as the start and end vector on the unit sphere.
    void arc_points(vec3f& from, vec3f& to) const;

    quaternion& operator*=(const quaternion& q);
    quaternion& operator/=(const quaternion& q);

    float s = 0.0f;
    vec3f v;
};

quaternion operator+(const quaternion& p, const quaternion& q);
quaternion operator-(const quaternion& p, const quaternion& q);
quaternion operator-(const quaternion& q);
// Hamilton product.
quaternion operator*(const quaternion& p, const quaternion& q);
quaternion operator*(const quaternion& q, float f);
quaternion operator*(float f, const quaternion& q);
quaternion operator/(float f, const quaternion& q);
quaternion operator/(const quaternion& p, const quaternion& q);
bool operator==(const quaternion& p, const quaternion& q);
bool operator!=(const quaternion& p, const quaternion& q);

// A quaternion taken to have length 1: its matrix uses the factor 2 directly, and the
// operations that would leave the unit sphere fail.
class unitquaternion : public quaternion {
public:
    unitquaternion() : quaternion(1.0f, 0.0f, 0.0f, 0.0f) {}
    unitquaternion(float ps, float px, float py, float pz) : quaternion(ps, px, py, pz) {}
    explicit unitquaternion(const quaternion& q) : quaternion(q) {}

    operator mat4f() const override;
    void normalize();
};

quaternion operator+(const unitquaternion& p, const unitquaternion& q);
quaternion operator-(const unitquaternion& p, const unitquaternion& q);
quaternion operator*(const unitquaternion& q, float f);
quaternion operator*(float f, const unitquaternion& q);
quaternion operator/(const unitquaternion& q, float f);
