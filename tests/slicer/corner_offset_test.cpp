#include "slicer/corner_offset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace {

using Node = CPoint2DList::CNode;

// The corner rules as first written, each rotation by its own angle: the reference the
// offsetter's corners must equal bit for bit.
CPoint2D RotatedReference(double x, double y, double angle, double scale) {
    const double c = std::cos(angle), s = std::sin(angle);
    return CPoint2D(scale * (x * c - y * s), scale * (x * s + y * c));
}

CCornerOffset CornerReference(const CPoint2DList& W, const Node* V, double d, double D, double cosLimit) {
    const Node* after = V->pNext != nullptr ? V->pNext : W.m_pNodeHead->pNext;
    const Node* before = V->pPrev != nullptr ? V->pPrev : W.m_pNodeTail->pPrev;
    const CPoint2D v = V->data;
    CPoint2D N = after != nullptr ? after->data : v;
    CPoint2D P = before != nullptr ? before->data : v;
    if (P.IsEqual(v)) P = PointAlongLine(v, N, 1, -1.0);
    if (v.IsEqual(N)) N = PointAlongLine(P, v, 0, 1.0);
    const double ux = v.x - P.x, uy = v.y - P.y, wx = N.x - v.x, wy = N.y - v.y;
    const double c = ux * wy - uy * wx;
    double lu = std::sqrt(ux * ux + uy * uy), lw = std::sqrt(wx * wx + wy * wy);
    const double minLength = std::min(lu, lw);
    if (lu == 0.0) lu = 1.0;
    if (lw == 0.0) lw = 1.0;
    const double cosTurn = (ux * wx + uy * wy) / (lu * lw);
    double phi = 0.0;
    if (std::fabs(cosTurn - 1.0) < 1e-6) {
        phi = 0.0;
    } else if (std::fabs(cosTurn + 1.0) < 1e-6) {
        phi = std::numbers::pi;
    } else {
        phi = std::acos(std::clamp(cosTurn, -1.0, 1.0));
    }
    const double t = std::numbers::pi - phi;
    const double u1x = ux / lu, u1y = uy / lu, w1x = wx / lw, w1y = wy / lw;
    CCornerOffset out;
    if (c > 0.0) {
        const double e = std::atan2(d, minLength / 2.0);
        if (t > 2.0 * e) {
            out.kind = kCornerMitreInside;
            const CPoint2D r = RotatedReference(u1x, u1y, -t / 2.0, D / std::sin(t / 2.0));
            out.A = CPoint2D(v.x - r.x, v.y - r.y);
        } else {
            out.kind = kCornerSquareInside;
            out.A = CPoint2D(v.x - D * u1y, v.y + D * u1x);
            out.B = CPoint2D(v.x - D * w1y, v.y + D * w1x);
        }
        return out;
    }
    if (cosTurn >= cosLimit) {
        out.kind = kCornerMitreOutside;
        const double s = std::sin(t / 2.0);
        const CPoint2D r = s > 1e-12 ? RotatedReference(u1x, u1y, t / 2.0, D / s)
                                     : RotatedReference(u1x, u1y, std::numbers::pi / 2, D);
        out.A = CPoint2D(v.x + r.x, v.y + r.y);
        return out;
    }
    out.kind = kCornerArcOutside;
    const double b = phi / 4.0;
    const CPoint2D ra = RotatedReference(u1x, u1y, std::numbers::pi / 2 - b, D / std::cos(b));
    const CPoint2D rb = RotatedReference(w1x, w1y, std::numbers::pi / 2 + b, D / std::cos(b));
    out.A = CPoint2D(v.x + ra.x, v.y + ra.y);
    out.B = CPoint2D(v.x + rb.x, v.y + rb.y);
    return out;
}

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void ExpectSameCorner(const CCornerOffset& got, const CCornerOffset& want, int round, int vertex) {
    EXPECT_EQ(got.kind, want.kind) << "round " << round << ", vertex " << vertex;
    for (const auto& [g, w] : {std::pair{got.A, want.A}, std::pair{got.B, want.B}}) {
        EXPECT_TRUE(SameBits(g.x, w.x) && SameBits(g.y, w.y))
            << "round " << round << ", vertex " << vertex << ": " << g.x << " " << g.y << " against " << w.x << " "
            << w.y;
    }
}

// Every kind of corner on random closed and open working lists, at many turning angles
// (straight runs and reversals included), with and without the bend correction.
TEST(CornerOffset, EqualsTheRulesWithEveryRotationByItsOwnAngle) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int kinds[5] = {};
    for (int round = 0; round < 400; ++round) {
        const int n = 3 + static_cast<int>(rng() % 12);
        const bool closed = round % 4 != 3;
        CPoint2DList W(10);
        double x = 0.0, y = 0.0, heading = 0.0;
        for (int k = 0; k < n; ++k) {
            W.AddTail(CPoint2D(x, y));
            // Turns of any size, some exactly straight or reversed.
            const int pick = static_cast<int>(rng() % 8);
            heading += pick == 0 ? 0.0 : pick == 1 ? std::numbers::pi : (unit(rng) - 0.5) * 2.0 * std::numbers::pi;
            const double length = pick == 2 ? 0.01 + 0.05 * unit(rng) : 0.1 + 3.0 * unit(rng);
            x += length * std::cos(heading);
            y += length * std::sin(heading);
        }
        if (closed) W.AddTail(W.GetHead());
        const double d = round % 3 == 0 ? 2.0 : 0.05 + 0.5 * unit(rng);
        const double f = round % 2 == 0 ? 0.0 : 0.6;
        const double cosLimit = round % 5 == 0 ? -0.9 : -0.5;
        int vertex = 0;
        for (const Node* V = W.m_pNodeHead; V != nullptr; V = V->pNext, ++vertex) {
            const CCornerOffset got = CornerOffset(W, V, d, cosLimit, f);
            const CCornerOffset want = CornerReference(W, V, d, AdjustDistance(W, V, d, f), cosLimit);
            ExpectSameCorner(got, want, round, vertex);
            ++kinds[got.kind];
            // The radius variant with the plain distance.
            ExpectSameCorner(CornerOffsetByRadius(W, V, d, cosLimit, 0.0, f), CornerReference(W, V, d, d, cosLimit),
                             round, vertex);
        }
    }
    for (int kind = 1; kind <= 4; ++kind) EXPECT_GT(kinds[kind], 50) << "kind " << kind;
}

// The bend settled from nearby walk ends is the plain one to the bit: on arcs of radii
// about those where the bend starts (o = 0.03 outside, -0.1 inside, either way round),
// jittered, near 0 and far from it (past where the nearby ends are trusted), and on random
// outlines.
TEST(CornerOffset, BendIsThePlainBendToTheBit) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int bent = 0, unbent = 0;
    for (int round = 0; round < 240; ++round) {
        const double origin = round % 4 == 0 ? 0.0 : round % 4 == 1 ? 1e4 : round % 4 == 2 ? 3e5 : 2e6;
        CPoint2DList W(10);
        if (round % 5 == 4) {
            double x = origin, y = origin, heading = 0.0;
            const int n = 4 + static_cast<int>(rng() % 20);
            for (int k = 0; k < n; ++k) {
                W.AddTail(CPoint2D(x, y));
                heading += (unit(rng) - 0.5) * 2.0;
                const double length = 0.05 + 1.5 * unit(rng);
                x += length * std::cos(heading);
                y += length * std::sin(heading);
            }
        } else {
            // Radii about 1 / (4 o): near 8.3 and 2.5 mostly, any other sometimes.
            const int pick = static_cast<int>(rng() % 3);
            const double radius = pick == 0 ? 7.5 + 2.0 * unit(rng) : pick == 1 ? 2.0 + unit(rng) : 0.5 + 20.0 * unit(rng);
            const int n = 12 + static_cast<int>(rng() % 120);
            const double way = round % 2 == 0 ? 1.0 : -1.0;
            for (int k = 0; k < n; ++k) {
                const double a = way * 2.0 * std::numbers::pi * k / n;
                const double r = radius * (1.0 + 0.002 * (unit(rng) - 0.5));
                W.AddTail(CPoint2D(origin + r * std::cos(a), origin + r * std::sin(a)));
            }
        }
        W.AddTail(W.GetHead());
        const double d = 0.2 + unit(rng);
        const double f = round % 3 == 0 ? 0.01 : 0.6;
        for (const Node* V = W.m_pNodeHead; V != nullptr; V = V->pNext) {
            const double got = AdjustDistance(W, V, d, f);
            const double want = AdjustDistancePlainly(W, V, d, f);
            EXPECT_TRUE(SameBits(got, want)) << "round " << round << ": " << got << " against " << want;
            (SameBits(want, d) ? unbent : bent) += 1;
        }
    }
    EXPECT_GT(bent, 1000);
    EXPECT_GT(unbent, 1000);
}

// The mitre points lie at distance D from both edges: inside a left turn of a
// counter-clockwise square, outside a right turn.
TEST(CornerOffset, MitrePointsKeepTheDistanceFromBothEdges) {
    CPoint2DList W(10);
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {4.0, 0.0}, {4.0, 4.0}, {0.0, 4.0}, {0.0, 0.0}}) W.AddTail(CPoint2D(x, y));
    const Node* corner = W.m_pNodeHead->pNext;  // (4, 0), turning left
    const CCornerOffset inside = CornerOffset(W, corner, 0.5, -0.5, 0.0);
    EXPECT_EQ(inside.kind, kCornerMitreInside);
    EXPECT_NEAR(inside.A.x, 3.5, 1e-12);
    EXPECT_NEAR(inside.A.y, 0.5, 1e-12);
    CPoint2DList R(10);
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {0.0, 4.0}, {4.0, 4.0}, {4.0, 0.0}, {0.0, 0.0}}) R.AddTail(CPoint2D(x, y));
    const CCornerOffset outside = CornerOffset(R, R.m_pNodeHead->pNext, 0.5, -0.5, 0.0);  // (0, 4), turning right
    EXPECT_EQ(outside.kind, kCornerMitreOutside);
    EXPECT_NEAR(outside.A.x, -0.5, 1e-12);
    EXPECT_NEAR(outside.A.y, 4.5, 1e-12);
}

// The inside mitre test against the arc tangent it stands for: random turns and widths, and
// turns within a few ulps either side of the limit (the arc tangent decides those), with the
// half angle's sine and cosine from the cosine of the turn as the corners take them.
TEST(CornerOffset, InsideMitreTestIsTheArcTangentComparison) {
    auto plain = [](double t, double d, double minLength) { return t > 2.0 * std::atan2(d, minLength / 2.0); };
    auto check = [&](double t, double d, double minLength) {
        const double cosTurn = std::cos(std::numbers::pi - t);
        const double sinHalf = std::sqrt((1.0 + cosTurn) / 2.0), cosHalf = std::sqrt((1.0 - cosTurn) / 2.0);
        EXPECT_EQ(InsideMitreFits(t, sinHalf, cosHalf, d, minLength), plain(t, d, minLength))
            << std::hexfloat << "t " << t << " d " << d << " minLength " << minLength;
        // Sine and cosine a few ulps off change nothing.
        const double s2 = std::nextafter(std::nextafter(sinHalf, 2.0), 2.0), c2 = std::nextafter(cosHalf, -1.0);
        EXPECT_EQ(InsideMitreFits(t, s2, c2, d, minLength), plain(t, d, minLength))
            << std::hexfloat << "t " << t << " d " << d << " minLength " << minLength;
    };
    std::mt19937 rng(62);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 20000; ++round) {
        const double d = round % 7 == 0 ? 2.0 : 1e-3 + 3.0 * unit(rng);
        const double minLength = round % 11 == 0 ? 0.0 : round % 5 == 0 ? 1e-4 * unit(rng) : 10.0 * unit(rng);
        check(std::numbers::pi * unit(rng), d, minLength);
        const double limit = 2.0 * std::atan2(d, minLength / 2.0);
        double t = limit;
        for (int k = 0; k < 4; ++k) t = std::nextafter(t, 0.0);
        for (int k = 0; k < 8 && t <= std::numbers::pi; ++k, t = std::nextafter(t, 4.0)) check(t, d, minLength);
    }
    // The ends of the range, and widths the short test leaves to the arc tangent.
    for (const double t : {0.0, 1e-300, std::numbers::pi / 2, std::numbers::pi}) {
        for (const double d : {0.0, -0.5, 0.5, 1e300, HUGE_VAL, std::nan("")}) {
            for (const double minLength : {0.0, 1e-300, 1.0, 1e300, HUGE_VAL, std::nan("")}) check(t, d, minLength);
        }
    }
}

}  // namespace
