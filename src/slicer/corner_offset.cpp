#include "slicer/corner_offset.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using Node = CPoint2DList::CNode;

// Neighbours on the loop: after the last point comes the second, before the first the
// last-but-one (the first and the last are the same point of a closed loop).
const Node* After(const CPoint2DList& W, const Node* n) {
    return n->pNext != nullptr ? n->pNext : W.m_pNodeHead->pNext;
}

const Node* Before(const CPoint2DList& W, const Node* n) {
    return n->pPrev != nullptr ? n->pPrev : W.m_pNodeTail->pPrev;
}

double Length(double x, double y) {
    return std::sqrt(x * x + y * y);
}

double Distance(const CPoint2D& a, const CPoint2D& b) {
    return Length(b.x - a.x, b.y - a.y);
}

CPoint2D Rotated(double x, double y, double angle, double scale) {
    const double c = std::cos(angle), s = std::sin(angle);
    return CPoint2D(scale * (x * c - y * s), scale * (x * s + y * c));
}

// Rotated by the angle whose cosine and sine are given.
CPoint2D RotatedBy(double x, double y, double c, double s, double scale) {
    return CPoint2D(scale * (x * c - y * s), scale * (x * s + y * c));
}

// Where the walk of path length 1 from V one way round W ends: `missing` along the segment
// from `from` to `to`, or at `from` itself (to null: a loop shorter than the walk).
struct CWalkEnd {
    const Node* from = nullptr;
    const Node* to = nullptr;
    double missing = 0.0;

    // The end as the plain walk puts it: by the segment's angle.
    CPoint2D Point() const {
        return to != nullptr ? PointAlongLine(from->data, to->data, 1, missing) : from->data;
    }
    // Within a few ulps of Point(): by the segment's direction over its length.
    CPoint2D NearPoint(double seg) const {
        if (to == nullptr) return from->data;
        const double f = missing / seg;
        return CPoint2D(from->data.x + (to->data.x - from->data.x) * f, from->data.y + (to->data.y - from->data.y) * f);
    }
};

// The walk from V one way round W; `first` gets the length of the first segment walked,
// `seg` the last one's.
CWalkEnd WalkOneMillimetre(const CPoint2DList& W, const Node* V, bool forward, double& first, double& seg) {
    double missing = 1.0;
    const Node* cur = V;
    first = -1.0;
    seg = 0.0;
    // A loop shorter than the walk goes round again; a loop without length would not end.
    for (int guard = 4 * W.m_nCount + 8; guard > 0; --guard) {
        const Node* next = forward ? After(W, cur) : Before(W, cur);
        if (next == nullptr) break;
        seg = Distance(cur->data, next->data);
        if (first < 0.0) first = seg;
        if (seg >= missing) return CWalkEnd{cur, next, missing};
        missing -= seg;
        cur = next;
    }
    if (first < 0.0) first = 0.0;
    return CWalkEnd{cur, nullptr, 0.0};
}

// The library's sine and cosine of a straight vertex's half angle (t = pi), worked out once at
// run time: a constant argument could be folded by the compiler, which rounds on its own.
struct CStraightHalf {
    double sin = 0.0;
    double cos = 0.0;
    CStraightHalf() {
        volatile double half = std::numbers::pi / 2.0;
        sin = std::sin(half);
        cos = std::cos(half);
    }
};

// sin(t / 2) and cos(t / 2); a third of a loop's vertices are straight, and those values
// are the same every time. In the corner itself: a call costs as much as the straight case.
[[gnu::always_inline]] inline void SinCosOfHalf(double t, double& s, double& c) {
    const double half = t / 2.0;
    if (half == std::numbers::pi / 2.0) {
        static const CStraightHalf straight;
        s = straight.sin;
        c = straight.cos;
        return;
    }
    s = std::sin(half);
    c = std::cos(half);
}

// InsideMitreFits without t: 1 or 0 where sinHalf and cosHalf decide it, else -1 (then
// t > 2 atan2(d, minLength / 2) does).
[[gnu::always_inline]] inline int MitreFitsByHalf(double sinHalf, double cosHalf, double d, double minLength) {
    // With m = minLength / 2 and r = hypot(d, m), sinHalf m - cosHalf d is r sin(t / 2 - atan2(d, m)).
    // Its rounding and that of t and of the arc tangent are below 1e-14 (d + m), so a value
    // past the margin decides the comparison as the arc tangent would.
    if (d > 0.0 && minLength >= 0.0) {
        const double m = minLength / 2.0;
        const double lead = sinHalf * m - cosHalf * d;
        const double margin = 1e-9 * (d + m);
        if (lead > margin) return 1;
        if (lead < -margin) return 0;
    }
    return -1;
}

// InsideMitreFits, in the corner that asks it.
[[gnu::always_inline]] inline bool MitreFits(double t, double sinHalf, double cosHalf, double d, double minLength) {
    const int byHalf = MitreFitsByHalf(sinHalf, cosHalf, d, minLength);
    if (byHalf >= 0) return byHalf == 1;
    return t > 2.0 * std::atan2(d, minLength / 2.0);
}

// Inlined into each corner rule: millions of vertices a layer, most of them plain.
[[gnu::always_inline]] inline CCornerOffset CornerWith(const CPoint2DList& W, const Node* V, double d, double D,
                                                       double cosLimit) {
    const CPoint2D v = V->data;
    CPoint2D N = After(W, V) != nullptr ? After(W, V)->data : v;
    CPoint2D P = Before(W, V) != nullptr ? Before(W, V)->data : v;
    if (P.IsEqual(v)) P = PointAlongLine(v, N, 1, -1.0);
    if (v.IsEqual(N)) N = PointAlongLine(P, v, 0, 1.0);

    const double ux = v.x - P.x, uy = v.y - P.y, wx = N.x - v.x, wy = N.y - v.y;
    const double c = ux * wy - uy * wx;
    double lu = Length(ux, uy), lw = Length(wx, wy);
    const double minLength = std::min(lu, lw);
    if (lu == 0.0) lu = 1.0;
    if (lw == 0.0) lw = 1.0;
    const double cosTurn = (ux * wx + uy * wy) / (lu * lw);
    double phi = 0.0;
    // sin and cos of half of t (below) from the cosine, for the inside mitre's test.
    double sinHalf = 1.0, cosHalf = 0.0;
    // The turn's arc cosine, worked out where it is used: an inside corner whose mitre the
    // half angle's sine and cosine rule out (most of a fine thread's) needs none.
    double clamped = 0.0;
    bool phiToCome = false;
    if (std::fabs(cosTurn - 1.0) < 1e-6) {
        phi = 0.0;
    } else if (std::fabs(cosTurn + 1.0) < 1e-6) {
        phi = std::numbers::pi;
        sinHalf = 0.0;
        cosHalf = 1.0;
    } else {
        clamped = std::clamp(cosTurn, -1.0, 1.0);
        phiToCome = true;
        if (c > 0.0) {
            sinHalf = std::sqrt((1.0 + clamped) / 2.0);
            cosHalf = std::sqrt((1.0 - clamped) / 2.0);
        }
    }
    const auto turn = [&] {
        if (phiToCome) phi = std::acos(clamped);
        phiToCome = false;
        return phi;
    };
    const double u1x = ux / lu, u1y = uy / lu, w1x = wx / lw, w1y = wy / lw;

    CCornerOffset out;
    if (c > 0.0) {
        const int byHalf = MitreFitsByHalf(sinHalf, cosHalf, d, minLength);
        if (byHalf == 1 || (byHalf < 0 && std::numbers::pi - turn() > 2.0 * std::atan2(d, minLength / 2.0))) {
            const double t = std::numbers::pi - turn();
            out.kind = kCornerMitreInside;
            // The half angle's sine and cosine once: the sine is odd and the cosine even to
            // the last bit, so turning by -t/2 takes the same two values.
            double s = 0.0, c2 = 0.0;
            SinCosOfHalf(t, s, c2);
            const CPoint2D r = RotatedBy(u1x, u1y, c2, -s, D / s);
            out.A = CPoint2D(v.x - r.x, v.y - r.y);
        } else {
            out.kind = kCornerSquareInside;
            out.A = CPoint2D(v.x - D * u1y, v.y + D * u1x);
            out.B = CPoint2D(v.x - D * w1y, v.y + D * w1x);
        }
        return out;
    }
    const double t = std::numbers::pi - turn();
    if (cosTurn >= cosLimit) {
        out.kind = kCornerMitreOutside;
        // A full reversal has no mitre; its square end sits on the normal.
        double s = 0.0, c2 = 0.0;
        SinCosOfHalf(t, s, c2);
        const CPoint2D r =
            s > 1e-12 ? RotatedBy(u1x, u1y, c2, s, D / s) : Rotated(u1x, u1y, std::numbers::pi / 2, D);
        out.A = CPoint2D(v.x + r.x, v.y + r.y);
        return out;
    }
    out.kind = kCornerArcOutside;
    const double b = phi / 4.0;
    const CPoint2D ra = Rotated(u1x, u1y, std::numbers::pi / 2 - b, D / std::cos(b));
    const CPoint2D rb = Rotated(w1x, w1y, std::numbers::pi / 2 + b, D / std::cos(b));
    out.A = CPoint2D(v.x + ra.x, v.y + ra.y);
    out.B = CPoint2D(v.x + rb.x, v.y + rb.y);
    return out;
}

}  // namespace

bool InsideMitreFits(double t, double sinHalf, double cosHalf, double d, double minLength) {
    return MitreFits(t, sinHalf, cosHalf, d, minLength);
}

namespace {

// The bend's offset o of V from the chord between the walks' ends (0 without a chord).
double ChordOffset(const CPoint2D& F, const CPoint2D& Bk, const CPoint2D& v, double& chord) {
    const double cx = F.x - Bk.x, cy = F.y - Bk.y;
    chord = Length(cx, cy);
    return chord > 0.0 ? (cx * (v.y - Bk.y) - cy * (v.x - Bk.x)) / (2.0 * chord) : 0.0;
}

// Whether V surely gets no bend (o between -0.1 and 0.03, where k is 0), from the walks' ends
// by their segments' direction. Those lie a few ulps from the plain ends, so within 1e6 of 0
// an o more than 1e-5 inside the band (over a chord of 0.01 or more) is inside it for the
// plain ends too; false in any other case.
bool SurelyUnbent(const CPoint2D& F, const CPoint2D& Bk, const CPoint2D& v) {
    constexpr double kNearRange = 1e6;
    for (const double c : {F.x, F.y, Bk.x, Bk.y, v.x, v.y}) {
        if (!(std::fabs(c) < kNearRange)) return false;
    }
    double chord = 0.0;
    const double o = ChordOffset(F, Bk, v, chord);
    return chord >= 0.01 && o > -0.1 + 1e-5 && o < 0.03 - 1e-5;
}

template <bool kPlainly>
double BentDistance(const CPoint2DList& W, const Node* V, double d, double f) {
    if (f < 0.01) return d;
    double g = 0.0, r = 0.0, segF = 0.0, segB = 0.0;
    const CWalkEnd forward = WalkOneMillimetre(W, V, true, g, segF);
    const CWalkEnd back = WalkOneMillimetre(W, V, false, r, segB);
    // k is 0 there, and d (1 + k) is d: the ends' angles are not needed.
    if (!kPlainly && SurelyUnbent(forward.NearPoint(segF), back.NearPoint(segB), V->data)) return d;
    double chord = 0.0;
    const double o = ChordOffset(forward.Point(), back.Point(), V->data, chord);
    double k = 0.0;
    if (o > 0.03) {
        k = 1.35 * std::sqrt(o - 0.03);
    } else if (o < -0.1) {
        k = -2.0 * std::pow(-0.1 - o, 0.7);
    }
    k = std::clamp(k, -f, f);
    k /= std::max(g, 1.0) * std::max(r, 1.0);
    return d * (1.0 + k);
}

}  // namespace

double AdjustDistance(const CPoint2DList& W, const Node* V, double d, double f) {
    return BentDistance<false>(W, V, d, f);
}

double AdjustDistancePlainly(const CPoint2DList& W, const Node* V, double d, double f) {
    return BentDistance<true>(W, V, d, f);
}

CCornerOffset CornerOffset(const CPoint2DList& W, const Node* V, double d, double cosLimit, double f) {
    // Without the bend (nearly always) the distance as it is, without the call.
    return CornerWith(W, V, d, f < 0.01 ? d : AdjustDistance(W, V, d, f), cosLimit);
}

double RadiusBoost(double R, double x, double radiusLimit, double f) {
    if (R < radiusLimit) return x * (1.0 + (radiusLimit - R) * f / radiusLimit);
    return x;
}

CCornerOffset CornerOffsetByRadius(const CPoint2DList& W, const Node* V, double d, double cosLimit,
                                   double radiusLimit, double f) {
    CCornerOffset plain = CornerWith(W, V, d, d, cosLimit);
    if (plain.kind != kCornerMitreOutside || radiusLimit <= 0.1) return plain;
    const Node* after = After(W, V);
    const Node* before = Before(W, V);
    if (after == nullptr || before == nullptr) return plain;
    const double opening =
        std::numbers::pi - std::acos(std::clamp(((V->data.x - before->data.x) * (after->data.x - V->data.x) +
                                                 (V->data.y - before->data.y) * (after->data.y - V->data.y)) /
                                                    std::max(1e-300, Distance(before->data, V->data) *
                                                                         Distance(V->data, after->data)),
                                                -1.0, 1.0));
    if (opening / 2.0 <= 1.3) return plain;
    const double R = TriangleCircumradius(before->data, V->data, after->data);
    return CornerWith(W, V, d, RadiusBoost(R, d, radiusLimit, f), cosLimit);
}
