#include "geometry/math3d.h"

using math3d::epsilon;

// The guards keep the condition text exactly as the failure message should read.
// clang-format off

float vec3f::normalize() {
    const float len = length();
    ZQ_ASSERT_NAMED("normalize", fabs(len)>=epsilon);
    x /= len;
    y /= len;
    z /= len;
    return len;
}

vec3f vec3f::normalized() const {
    const float len = length();
    ZQ_ASSERT_NAMED("normalized", fabs(len)>=epsilon);
    return {x / len, y / len, z / len};
}

vec3f operator/(const vec3f& a, float fact) {
    ZQ_ASSERT_NAMED("operator/", fabs(fact)>=epsilon);
    return {a.x / fact, a.y / fact, a.z / fact};
}

mat4f& mat4f::operator/=(float fact) {
    ZQ_ASSERT_NAMED("operator/=", fact>=epsilon);
    for (float& e : m) e /= fact;
    return *this;
}

mat4f operator/(const mat4f& a, float fact) {
    ZQ_ASSERT_NAMED("operator/", fact>=epsilon);
    mat4f r;
    for (int i = 0; i < 16; ++i) r.m[i] = a.m[i] / fact;
    return r;
}

quaternion quaternion::inversed() const {
    const float n = norm();
    ZQ_ASSERT_NAMED("inversed", fabs(n)>=epsilon);
    return {s / n, -v.x / n, -v.y / n, -v.z / n};
}

void quaternion::inverse() {
    const float n = norm();
    ZQ_ASSERT_NAMED("inverse", fabs(n)>=epsilon);
    s /= n;
    v = {-v.x / n, -v.y / n, -v.z / n};
}

quaternion quaternion::normalized() const {
    const float len = sqrtf(norm());
    ZQ_ASSERT_NAMED("normalized", fabs(len)>=epsilon);
    return {s / len, v.x / len, v.y / len, v.z / len};
}

void unitquaternion::normalize() {
    const float len = sqrtf(norm());
    ZQ_ASSERT_NAMED("normalize", fabs(len)>=epsilon);
    s /= len;
    v = {v.x / len, v.y / len, v.z / len};
}

quaternion operator+(const unitquaternion& p, const unitquaternion&) {
    ZQ_ASSERT_NAMED("operator+", false);
    return p;
}

quaternion operator-(const unitquaternion& p, const unitquaternion&) {
    ZQ_ASSERT_NAMED("operator-", false);
    return p;
}

quaternion operator*(const unitquaternion& q, float) {
    ZQ_ASSERT_NAMED("operator*", false);
    return q;
}

quaternion operator*(float, const unitquaternion& q) {
    ZQ_ASSERT_NAMED("operator*", false);
    return q;
}

quaternion operator/(const unitquaternion& q, float) {
    ZQ_ASSERT_NAMED("operator/", false);
    return q;
}

// clang-format on

vec3f normalized_sum(const vec3f& a, const vec3f& b) {
    vec3f s = a + b;
    const float len2 = s.length2();
    if (len2 < 1e-5f) return vec3f_unit_z;
    s /= sqrtf(len2);
    return s;
}

void default_if_zero(vec3f& a, const vec3f& d) {
    if (fabsf(a.x) < epsilon && fabsf(a.y) < epsilon && fabsf(a.z) < epsilon) a = d;
}

mat4f::mat4f(const float* src, int transpose) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) m[4 * i + j] = transpose == 1 ? src[i + 4 * j] : src[4 * i + j];
    }
}

mat4f::mat4f(float value) {
    for (float& e : m) e = value;
}

mat4f mat4f::identity() {
    mat4f r(0.0f);
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
}

mat4f mat4f::rotation_part(const mat4f& other) {
    mat4f r = identity();
    const vec3f origin = other.transform(vec3f_zero);
    const vec3f units[3] = {vec3f_unit_x, vec3f_unit_y, vec3f_unit_z};
    for (int c = 0; c < 3; ++c) {
        const vec3f col = other.transform(units[c]) - origin;
        r.m[4 * c + 0] = col.x;
        r.m[4 * c + 1] = col.y;
        r.m[4 * c + 2] = col.z;
    }
    return r;
}

mat4f& mat4f::operator+=(const mat4f& b) {
    for (int i = 0; i < 16; ++i) m[i] += b.m[i];
    return *this;
}

mat4f& mat4f::operator-=(const mat4f& b) {
    for (int i = 0; i < 16; ++i) m[i] -= b.m[i];
    return *this;
}

mat4f& mat4f::operator*=(const mat4f& b) {
    *this = *this * b;
    return *this;
}

mat4f& mat4f::operator*=(float f) {
    for (float& e : m) e *= f;
    return *this;
}

void mat4f::negate() {
    for (float& e : m) e = -e;
}

vec3f mat4f::transform(const vec3f& p) const {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

mat4f operator+(const mat4f& a, const mat4f& b) {
    mat4f r = a;
    return r += b;
}

mat4f operator-(const mat4f& a, const mat4f& b) {
    mat4f r = a;
    return r -= b;
}

mat4f operator*(const mat4f& a, const mat4f& b) {
    mat4f r;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[4 * k + i] * b.m[4 * j + k];
            r.m[4 * j + i] = sum;
        }
    }
    return r;
}

mat4f operator*(const mat4f& a, float f) {
    mat4f r = a;
    return r *= f;
}

mat4f operator*(float f, const mat4f& a) {
    mat4f r = a;
    return r *= f;
}

namespace {

// Rotation matrix of (s, x, y, z) scaled by e.
mat4f QuaternionMatrix(const quaternion& q, float e) {
    const float s = q.s, x = q.v.x, y = q.v.y, z = q.v.z;
    mat4f r(0.0f);
    r.m[0] = 1.0f - e * (y * y + z * z);
    r.m[1] = e * (x * y - s * z);
    r.m[2] = e * (x * z + s * y);
    r.m[4] = e * (x * y + s * z);
    r.m[5] = 1.0f - e * (z * z + x * x);
    r.m[6] = e * (y * z - s * x);
    r.m[8] = e * (x * z - s * y);
    r.m[9] = e * (y * z + s * x);
    r.m[10] = 1.0f - e * (x * x + y * y);
    r.m[15] = 1.0f;
    return r;
}

}  // namespace

quaternion::operator mat4f() const {
    const float n = norm();
    return QuaternionMatrix(*this, n > 0.0f ? 2.0f / n : 0.0f);
}

unitquaternion::operator mat4f() const {
    return QuaternionMatrix(*this, 2.0f);
}

void quaternion::arc_points(vec3f& from, vec3f& to) const {
    unitquaternion u(*this * *this);
    u.normalize();
    const float d = sqrtf(u.v.x * u.v.x + u.v.y * u.v.y);
    if (d > epsilon) {
        from = vec3f(-u.v.y / d, u.v.x / d, 0.0f);
    } else {
        from = vec3f_unit_y;
    }
    to = vec3f(u.s * from.x - u.v.z * from.y, u.s * from.y + u.v.z * from.x, u.v.x * from.y - u.v.y * from.x);
    if (s < 0.0f) from = -from;
}

quaternion& quaternion::operator*=(const quaternion& q) {
    *this = *this * q;
    return *this;
}

quaternion& quaternion::operator/=(const quaternion& q) {
    *this = *this * q.inversed();
    return *this;
}

quaternion operator+(const quaternion& p, const quaternion& q) {
    return {p.s + q.s, p.v + q.v};
}
quaternion operator-(const quaternion& p, const quaternion& q) {
    return {p.s - q.s, p.v - q.v};
}
quaternion operator-(const quaternion& q) {
    return {-q.s, -q.v};
}

quaternion operator*(const quaternion& p, const quaternion& q) {
    return {p.s * q.s - dot(p.v, q.v), p.s * q.v + q.s * p.v + cross(p.v, q.v)};
}

quaternion operator*(const quaternion& q, float f) {
    return {q.s * f, q.v * f};
}
quaternion operator*(float f, const quaternion& q) {
    return {q.s * f, q.v * f};
}
quaternion operator/(float f, const quaternion& q) {
    return f * q.inversed();
}
quaternion operator/(const quaternion& p, const quaternion& q) {
    return p * q.inversed();
}

bool operator==(const quaternion& p, const quaternion& q) {
    return p.s == q.s && p.v.x == q.v.x && p.v.y == q.v.y && p.v.z == q.v.z;
}

bool operator!=(const quaternion& p, const quaternion& q) {
    return !(p == q);
}
