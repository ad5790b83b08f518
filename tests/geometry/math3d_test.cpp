/*
 * Checks the vector, quaternion and matrix types against values worked out by hand, then checks
 * that their guards stop the program on bad input. Quaternions are written as s, x, y, z, and
 * matrices keep element (row, column) at index 4 * column + row. Several tests compare quaternion
 * with unitquaternion, which uses a shorter matrix formula and refuses operations that would break
 * unit length. The guard cases run in death tests, which match the printed condition and function
 * name.
 */
#include "geometry/math3d.h"

#include <gtest/gtest.h>

#include <functional>

#include "case_name.h"

namespace {

using zq::test::PrintTo;

// The tolerance is absolute and applies to each component. Results that pass through several
// roundings, such as the arc points, give a wider one.
void ExpectVec(const vec3f& v, float x, float y, float z, float tol = 1e-6f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

void ExpectQuat(const quaternion& q, float s, float x, float y, float z, float tol = 1e-6f) {
    EXPECT_NEAR(q.s, s, tol);
    EXPECT_NEAR(q.v.x, x, tol);
    EXPECT_NEAR(q.v.y, y, tol);
    EXPECT_NEAR(q.v.z, z, tol);
}

TEST(Math3d, VectorProducts) {
    const vec3f a(1, 2, 3), b(4, 5, 6);
    ExpectVec(cross(a, b), -3, 6, -3);
    EXPECT_FLOAT_EQ(dot(a, b), 32);
    ExpectVec(a + b, 5, 7, 9);
    ExpectVec(a - b, -3, -3, -3);
    ExpectVec(-a, -1, -2, -3);
    ExpectVec(a * 2.0f, 2, 4, 6);
    ExpectVec(2.0f * a, 2, 4, 6);
    // A negative divisor is fine for vectors, since their guard tests the absolute value. The
    // matrix guard does not, as the death cases at the end show.
    ExpectVec(vec3f(2, -4, 6) / -2.0f, -1, 2, -3);
    ExpectVec(cross(vec3f_unit_x, vec3f_unit_y), 0, 0, 1);
}

TEST(Math3d, NormalizeReturnsLength) {
    vec3f v(3, 0, 4);
    // normalize changes the vector in place and returns the length it had before, here sqrt(9 +
    // 16) = 5. normalized leaves its object alone and returns a new vector.
    EXPECT_FLOAT_EQ(v.normalize(), 5);
    ExpectVec(v, 0.6f, 0, 0.8f);
    ExpectVec(vec3f(0, 0, -2).normalized(), 0, 0, -1);
}

TEST(Math3d, NormalizedSum) {
    // Opposite vectors add up to zero and have no direction, so the function falls back to unit z.
    ExpectVec(normalized_sum(vec3f(1, 0, 0), vec3f(-1, 0, 0)), 0, 0, 1);
    ExpectVec(normalized_sum(vec3f(1, 0, 0), vec3f(0, 1, 0)), 0.7071068f, 0.7071068f, 0);
    // Just above the threshold the sum is normalised, not replaced.
    ExpectVec(normalized_sum(vec3f(0.002f, 0, 0), vec3f(0.002f, 0, 0)), 1, 0, 0);
    // This sum has length 0.002 and falls back to unit z, while the one above, with length 0.004,
    // is normalised to unit x.
    ExpectVec(normalized_sum(vec3f(0.001f, 0, 0), vec3f(0.001f, 0, 0)), 0, 0, 1);
}

TEST(Math3d, DefaultIfZero) {
    // The default replaces the vector only when its components are all tiny. In b a single
    // component of 2e-7 is enough to keep the whole vector, zeros included.
    vec3f a(0, 5e-8f, -5e-8f);
    default_if_zero(a, vec3f(1, 2, 3));
    ExpectVec(a, 1, 2, 3);
    vec3f b(0, 2e-7f, 0);
    default_if_zero(b, vec3f(1, 2, 3));
    ExpectVec(b, 0, 2e-7f, 0);
}

TEST(Math3d, QuaternionInverseAndProduct) {
    const quaternion q(2, 0, 0, 0);
    // The inverse is the conjugate divided by the sum of squares, 2 / 4 = 0.5, so it also holds
    // for quaternions that are not of unit length.
    ExpectQuat(q.inversed(), 0.5f, 0, 0, 0);
    const quaternion r(0.3f, -1.2f, 0.7f, 2.0f);
    ExpectQuat(r * r.inversed(), 1, 0, 0, 0);
    ExpectQuat(r / r, 1, 0, 0, 0);
    ExpectQuat(2.0f / quaternion(4, 0, 0, 0), 0.5f, 0, 0, 0);
    quaternion t = r;
    t.inverse();
    EXPECT_TRUE(t == r.inversed());
    EXPECT_TRUE(t != r);
    // i * j = k
    ExpectQuat(quaternion(0, 1, 0, 0) * quaternion(0, 0, 1, 0), 0, 0, 0, 1);
    ExpectQuat(quaternion(0, 0, 1, 0) * quaternion(0, 1, 0, 0), 0, 0, 0, -1);
    quaternion p(1, 0, 0, 0);
    p *= quaternion(0, 1, 0, 0);
    ExpectQuat(p, 0, 1, 0, 0);
    p /= quaternion(0, 1, 0, 0);
    ExpectQuat(p, 1, 0, 0, 0);
    // norm is the sum of squares, 1 + 4 + 9 + 16 = 30, with no square root taken.
    EXPECT_FLOAT_EQ(quaternion(1, 2, 3, 4).norm(), 30);
    ExpectQuat(quaternion(0, 3, 0, 4).normalized(), 0, 0.6f, 0, 0.8f);
    ExpectQuat(quaternion(1, 2, 3, 4) + quaternion(1, 1, 1, 1), 2, 3, 4, 5);
    ExpectQuat(-quaternion(1, 2, 3, 4) * 2.0f, -2, -4, -6, -8);
}

struct MatrixCase {
    const char* name;
    quaternion q;
    float diag[4];
};

class QuaternionMatrix : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(QuaternionMatrix, DiagonalInBothClasses) {
    const MatrixCase& c = GetParam();
    // The assignment goes through the conversion operator of quaternion. The next line does the
    // same for unitquaternion, and for unit input the two formulas must agree.
    const mat4f m = c.q;
    const mat4f u = unitquaternion(c.q.s, c.q.v.x, c.q.v.y, c.q.v.z);
    for (int i = 0; i < 4; ++i) {
        // Index 5 * i walks the diagonal 0, 5, 10, 15.
        EXPECT_FLOAT_EQ(m.m[5 * i], c.diag[i]);
        EXPECT_FLOAT_EQ(u.m[5 * i], c.diag[i]);
    }
    // These are the off-diagonal elements of the last row and column, which a pure rotation leaves
    // at zero.
    for (int i : {3, 7, 11, 12, 13, 14}) EXPECT_EQ(m.m[i], 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuaternionMatrix,
                         ::testing::Values(MatrixCase{"identity", quaternion(1, 0, 0, 0), {1, 1, 1, 1}},
                                           MatrixCase{"half turn x", quaternion(0, 1, 0, 0), {1, -1, -1, 1}},
                                           MatrixCase{"half turn z", quaternion(0, 0, 0, 1), {-1, -1, 1, 1}}),
                         zq::test::CaseName());

TEST(Math3d, MatrixOfLongQuaternionIsScaledUnitMatrixOnlyInBaseClass) {
    // (2, 0, 0, 2) is a quarter turn about z scaled by 2*sqrt(2).
    const quaternion q(2, 0, 0, 2);
    const mat4f m = q;
    EXPECT_NEAR(m.m[1], -1, 1e-6);  // e(xy - sz) with e = 2 / 8
    EXPECT_NEAR(m.m[4], 1, 1e-6);
    EXPECT_NEAR(m.m[0], 0, 1e-6);
    const mat4f u = unitquaternion(2, 0, 0, 2);
    // The unit formula uses the factor 2 without dividing by the norm, so 2 x (0 - 2 x 2) = -8
    // where the base class gives -1. Input of another length is scaled, not corrected.
    EXPECT_NEAR(u.m[1], -8, 1e-6);
    // The conversion is virtual: through a base reference the unit formula still applies.
    const unitquaternion uq(2, 0, 0, 2);
    const quaternion& base = uq;
    const mat4f viaBase = base;
    EXPECT_NEAR(viaBase.m[1], -8, 1e-6);
    // A zero quaternion gives the identity.
    const mat4f z = quaternion(0, 0, 0, 0);
    EXPECT_EQ(z.m[0], 1.0f);
    EXPECT_EQ(z.m[1], 0.0f);
}

TEST(Math3d, ArcPoints) {
    vec3f from, to;
    // The identity has no arc, so both points coincide at unit y.
    quaternion(1, 0, 0, 0).arc_points(from, to);
    ExpectVec(from, 0, 1, 0);
    ExpectVec(to, 0, 1, 0);
    // A quarter turn about z: u = q*q is a half turn about z, d = 0, from = unit y.
    const float h = 0.70710678f;
    quaternion(h, 0, 0, h).arc_points(from, to);
    ExpectVec(from, 0, 1, 0);
    ExpectVec(to, -1, 0, 0, 1e-5f);
    // Negative scalar part flips from (after to is computed).
    quaternion(-h, 0, 0, h).arc_points(from, to);
    // Compared with the quarter turn above, both points change sign, so the arc still spans a
    // quarter turn.
    ExpectVec(from, 0, -1, 0);
    ExpectVec(to, 1, 0, 0, 1e-5f);
    // Rotation about x: u.v = (1, 0, 0)·..., d > 0: from = (0, 1, 0) rotated into the plane.
    quaternion(h, h, 0, 0).arc_points(from, to);
    ExpectVec(from, 0, 1, 0, 1e-5f);
    ExpectVec(to, 0, 0, 1, 1e-5f);
}

TEST(Math3d, MatrixConstructionAndProducts) {
    float src[16];
    for (int i = 0; i < 16; ++i) src[i] = static_cast<float>(i);
    // The second constructor argument chooses between a plain copy, 0, and a transposed one, 1.
    const mat4f a(src, 0);
    const mat4f t(src, 1);
    EXPECT_EQ(a.m[1], 1);
    EXPECT_EQ(t.m[1], 4);  // element 4*0 + 1 takes src[0 + 4]
    EXPECT_EQ(t.m[14], 11);
    const mat4f i = mat4f::identity();
    const mat4f ai = a * i;
    const mat4f ia = i * a;
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(ai.m[k], a.m[k]);
        EXPECT_EQ(ia.m[k], a.m[k]);
    }
    // Column-order product: (a * t)(row 1, col 0) = sum_k a(1, k) * t(k, 0).
    const mat4f p = a * t;
    float expected = 0;
    // With these values the sum is 1 x 0 + 5 x 4 + 9 x 8 + 13 x 12 = 248. Row and column mixed up
    // would give another number.
    for (int k = 0; k < 4; ++k) expected += a.m[4 * k + 1] * t.m[k];
    EXPECT_EQ(p.m[1], expected);
    mat4f q = a;
    q *= t;
    EXPECT_EQ(q.m[1], expected);

    mat4f s = a + a;
    EXPECT_EQ(s.m[7], 14);
    s -= a;
    EXPECT_EQ(s.m[7], 7);
    s = 3.0f * a - a * 2.0f;
    EXPECT_EQ(s.m[9], 9);
    s /= 2.0f;
    EXPECT_EQ(s.m[9], 4.5f);
    s = a / 4.0f;
    EXPECT_EQ(s.m[8], 2);
    s.negate();
    EXPECT_EQ(s.m[8], -2);
    const mat4f fill(7.0f);
    EXPECT_EQ(fill.m[13], 7);
}

TEST(Math3d, TransformAndRotationPart) {
    mat4f m = mat4f::identity();
    // Elements 12 to 14 form the last column and hold the translation, which transform adds to the
    // rotated point.
    m.m[12] = 10;
    m.m[13] = 20;
    m.m[14] = 30;
    ExpectVec(m.transform(vec3f(1, 2, 3)), 11, 22, 33);
    ExpectVec(m * vec3f(1, 2, 3), 11, 22, 33);

    m.m[1] = 2;  // row 1, column 0
    m.m[15] = 5;
    const mat4f r = mat4f::rotation_part(m);
    EXPECT_EQ(r.m[1], 2);
    EXPECT_EQ(r.m[12], 0);
    EXPECT_EQ(r.m[14], 0);
    // The corner element is set to 1 and not copied, so the 5 written above must disappear along
    // with the translation.
    EXPECT_EQ(r.m[15], 1);
    EXPECT_EQ(r.m[0], 1);
}

struct DeathCase {
    const char* name;
    // The failing expression is wrapped in a callable so that it runs inside EXPECT_DEATH and not
    // while the table of cases is being built.
    std::function<void()> run;
    const char* message;
};

// GoogleTest runs suites whose names end in DeathTest before the others, so this ending has an
// effect and should survive a rename.
class Math3dDeathTest : public ::testing::TestWithParam<DeathCase> {};

TEST_P(Math3dDeathTest, GuardNamesOperationAndCondition) {
    // The message is a regular expression matched against the error output, hence the escaped
    // parentheses. The condition comes first and the function name after it.
    EXPECT_DEATH(GetParam().run(), GetParam().message);
}

// Being volatile, the zero is read at run time, so the compiler cannot treat the division as one
// by a known constant.
volatile float g_zero = 0.0f;

INSTANTIATE_TEST_SUITE_P(
    Guards, Math3dDeathTest,
    ::testing::Values(
        DeathCase{"vector divide", [] { (void)(vec3f(1, 2, 3) / g_zero); },
                  "fabs\\(fact\\)>=epsilon.*operator/"},
        DeathCase{"vector divide assign",
                  [] {
                      vec3f v(1, 1, 1);
                      // The divisor is not zero but lies below epsilon, which shows that the guard
                      // is a threshold and not a test for zero.
                      v /= 1e-8f;
                  },
                  "fabs\\(fact\\) >= epsilon.*operator/="},
        DeathCase{"normalize",
                  [] {
                      vec3f v(0, 0, 0);
                      v.normalize();
                  },
                  "fabs\\(len\\)>=epsilon.*normalize"},
        DeathCase{"normalized", [] { (void)vec3f(0, 0, 0).normalized(); },
                  "fabs\\(len\\)>=epsilon.*normalized"},
        DeathCase{"inversed", [] { (void)quaternion(0, 0, 0, 0).inversed(); },
                  "fabs\\(n\\)>=epsilon.*inversed"},
        DeathCase{"inverse",
                  [] {
                      quaternion q(0, 0, 0, 0);
                      q.inverse();
                  },
                  "fabs\\(n\\)>=epsilon.*inverse"},
        DeathCase{"quaternion normalized", [] { (void)quaternion(0, 0, 0, 0).normalized(); },
                  "fabs\\(len\\)>=epsilon.*normalized"},
        DeathCase{"unit normalize",
                  [] {
                      unitquaternion u(0, 0, 0, 0);
                      u.normalize();
                  },
                  "fabs\\(len\\)>=epsilon.*normalize"},
        DeathCase{"arc points of zero",
                  [] {
                      vec3f f, t;
                      // The failure is reported from normalize, which arc_points reaches with a
                      // zero vector, so the expected text names that function.
                      quaternion(0, 0, 0, 0).arc_points(f, t);
                  },
                  "normalize"},
        DeathCase{"unit plus", [] { (void)(unitquaternion() + unitquaternion()); }, "false.*operator\\+"},
        DeathCase{"unit minus", [] { (void)(unitquaternion() - unitquaternion()); }, "false.*operator-"},
        DeathCase{"unit scale", [] { (void)(unitquaternion() * 2.0f); }, "false.*operator\\*"},
        DeathCase{"unit scale left", [] { (void)(2.0f * unitquaternion()); }, "false.*operator\\*"},
        DeathCase{"unit divide", [] { (void)(unitquaternion() / 2.0f); }, "false.*operator/"},
        DeathCase{"matrix divide negative", [] { (void)(mat4f::identity() / -2.0f); },
                  "fact>=epsilon.*operator/"},
        DeathCase{"matrix divide assign",
                  [] {
                      mat4f m = mat4f::identity();
                      // The matrix guard compares the factor itself with epsilon, so zero and
                      // negative divisors both fail, and -2 is refused here although a vector
                      // accepts it.
                      m /= 0.0f;
                  },
                  "fact>=epsilon.*operator/="}),
    zq::test::CaseName());

}  // namespace
