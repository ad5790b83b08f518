// The planning half of the command-language compiler: corner rounding, the speed profile
// of a queued run of XY moves and its emission as code-4 step series.
//
// Every quantity here is a float, and so is the arithmetic on it: the records are what
// the printer runs, and a product such as 0.57 mm × 100 steps/mm truncates to 57 steps in
// float but to 56 in double. Only the step-series sums are integer arithmetic.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include <emmintrin.h>

#include "toolpath/motion_program.h"
#include "toolpath/step_series.h"

// A double slipping into a float expression changes step counts; keep it a build error.
#pragma GCC diagnostic error "-Wdouble-promotion"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kHalfPi = kPi / 2.0f;
constexpr float kTwoPi = 2.0f * kPi;
// Sharper turns than this (0.8 π) are never rounded.
constexpr float kLargestRoundedTurn = 2.5132741228718345f;
constexpr int kAxisE = 3;

float Length(float dx, float dy) {
    return std::sqrt(dx * dx + dy * dy);
}

float XYLength(const MotionSegment& s) {
    return Length(s.end[0] - s.start[0], s.end[1] - s.start[1]);
}

// The cosine of the angle at the joint of segment a and the following segment b: -1
// straight on, 1 reversing. Taken from both segments' own lengths and the distance from a's
// start to b's end, so a small gap between them (a skipped tiny move) does not bend the
// angle. la and lb are the segments' XYLength.
float TurnCosine(const MotionSegment& a, const MotionSegment& b, float la, float lb) {
    const float c = Length(b.end[0] - a.start[0], b.end[1] - a.start[1]);
    float cosTheta = (la * la + lb * lb - c * c) / (2.0f * la * lb);
    if (std::isnan(cosTheta)) cosTheta = -1.0f;
    return std::clamp(cosTheta, -1.0f, 1.0f);
}

// Change of direction from the joint's cosine: 0 straight on, π reversing.
float TurnFromCosine(float cosTheta) {
    return kPi - std::acos(cosTheta);
}

// The cosines of the thresholds, 1e-4 radians outward: φ < x ⇔ cosTheta < −cos x.
const float kCosBelowHundredth = static_cast<float>(-std::cos(0.01 - 1e-4));
const float kCosBelowTenthPi = static_cast<float>(-std::cos(std::numbers::pi / 10.0 - 1e-4));
const float kCosAtLeastHalfPi = static_cast<float>(-std::cos(std::numbers::pi / 2.0 + 1e-4));
const float kCosAboveLargestRounded = static_cast<float>(-std::cos(0.8 * std::numbers::pi + 1e-4));
const float kCosAtLeastHundredth = static_cast<float>(-std::cos(0.01 + 1e-4));

// A quarter of a step position field's range: what the time-only pieces stay below.
constexpr float kFarSteps = 536870912.0f;

// A step position a 32-bit field holds (2^31 itself is the first float beyond).
bool StepPositionFits(float steps) {
    return std::fabs(steps) < 2147483648.0f;
}

// The planner's own calls take the bodies below inline: they come for every junction, and
// the public forms are the same code.
[[gnu::always_inline]] inline TurnClass ClassifyTurnAt(float cosTheta) {
    if (cosTheta < kCosBelowTenthPi)
        return cosTheta < kCosBelowHundredth ? kTurnBelowHundredth : kTurnBelowTenthPi;
    if (cosTheta > kCosAtLeastHalfPi)
        return cosTheta > kCosAboveLargestRounded ? kTurnAboveLargestRounded : kTurnAtLeastHalfPi;
    return kTurnNear;
}

[[gnu::always_inline]] inline bool TangentSurelyAboveAtCosineOf(float scale, float cosTheta, float limit) {
    // φ = acos(u), u = −cosTheta, is at most 2 tan(φ/2) = 2 √((1 − u) / (1 + u)), and the
    // float angle lies within ε = 1e-6 of φ. Up to φ = 1, 1/φ − φ/2 ≥ 1/φ − 1/2, and the
    // float test's own rounding is far inside the 1e-5 margin on the limit L. So the test holds
    // where φ + ε < s / k, k = L + s/2; squared, without a division or a root:
    // 4 (1 − u) k² < (1 + u) (s − ε k)².
    const double u = -static_cast<double>(cosTheta);
    if (!(scale > 0.0f) || !(limit >= 0.0f) || !(u > 0.55 && u <= 1.0)) return false;
    const double s = static_cast<double>(scale);
    const double k = static_cast<double>(limit * 1.01f) * (1.0 + 1e-5) + s / 2.0;
    const double room = s - 1e-6 * k;
    return room > 0.0 && 4.0 * (1.0 - u) * k * k * (1.0 + 1e-9) < (1.0 + u) * room * room;
}

[[gnu::always_inline]] inline bool TangentSurelyAboveOf(float scale, float phi, float limit) {
    return scale > 0.0f && !std::isnan(limit) && scale * (1.0f / phi - phi / 2.0f) > limit * 1.01f;
}

[[gnu::always_inline]] inline void LimitJunctionSpeedOf(MotionSegment& a, MotionSegment& b, float la, float lb) {
    const float cosTheta = TurnCosine(a, b, la, lb);
    const TurnClass turn = ClassifyTurnAt(cosTheta);
    float v;
    if (turn == kTurnAtLeastHalfPi || turn == kTurnAboveLargestRounded) {
        v = 0.0f;
    } else if (turn == kTurnBelowHundredth) {
        v = 2000.0f;
    } else if (cosTheta > kCosAtLeastHundredth && TangentSurelyAboveAtCosineOf(20.0f, cosTheta, a.exitSpeed)) {
        // Past 0.01 and, by the bound, where the angle's own test takes the exit speed.
        v = a.exitSpeed;
    } else {
        const float phi = TurnFromCosine(cosTheta);
        if (phi >= kHalfPi)
            v = 0.0f;
        else if (phi < 0.01f)
            v = 2000.0f;
        else if (TangentSurelyAboveOf(20.0f, phi, a.exitSpeed))
            v = a.exitSpeed;
        else
            v = 20.0f * std::tan(kHalfPi - phi);
    }
    a.exitSpeed = std::min(a.exitSpeed, v);
    b.entrySpeed = std::min(b.entrySpeed, a.exitSpeed);
}

}  // namespace

bool ArcTurnsBackByAngles(const MotionSegment& n, float a1) {
    float a2 = std::atan2(n.end[1] - n.start[1], n.end[0] - n.start[0]);
    if (a1 > a2) a2 += kTwoPi;
    return a2 - a1 > kPi;
}

bool ArcTurnsBack(const MotionSegment& c, const MotionSegment& n, float a1, float lc, float ln) {
    // The turn's sine is cross / (lc ln). Where it is at least 1e-3 the turn lies that far
    // from 0 and from π, and the angles' few ulps of rounding cannot move it across either:
    // the sign of the cross product tells. Nearer, the angles themselves decide.
    const float cross =
        (c.end[0] - c.start[0]) * (n.end[1] - n.start[1]) - (c.end[1] - c.start[1]) * (n.end[0] - n.start[0]);
    const float margin = 1e-3f * lc * ln;
    if (cross > margin) return false;
    if (cross < -margin) return true;
    return ArcTurnsBackByAngles(n, a1);
}

TurnClass ClassifyTurn(float cosTheta) {
    return ClassifyTurnAt(cosTheta);
}

bool TangentSurelyAboveAtCosine(float scale, float cosTheta, float limit) {
    return TangentSurelyAboveAtCosineOf(scale, cosTheta, limit);
}

bool TangentSurelyAbove(float scale, float phi, float limit) {
    return TangentSurelyAboveOf(scale, phi, limit);
}

void CMotionProgam::LimitJunctionSpeed(MotionSegment& a, MotionSegment& b) {
    LimitJunctionSpeed(a, b, XYLength(a), XYLength(b));
}

void CMotionProgam::LimitJunctionSpeed(MotionSegment& a, MotionSegment& b, float la, float lb) {
    LimitJunctionSpeedOf(a, b, la, lb);
}

void CMotionProgam::RoundCorners() {
    // The rounded run goes into the other buffer; the two swap, so that a long job does not
    // allocate a pair of them for every run.
    std::vector<MotionSegment>& out = spareSegments;
    out.clear();
    out.reserve(segments.size() * 2);
    MotionSegment c = segments[0];
    // c's XY length: a segment passed on unchanged keeps the one it was measured with.
    float lc = XYLength(c);
    for (std::size_t idx = 1; idx < segments.size(); ++idx) {
        const MotionSegment& n = segments[idx];
        const float ln = XYLength(n);
        const float cosTheta = TurnCosine(c, n, lc, ln);
        const TurnClass turn = ClassifyTurnAt(cosTheta);
        if (turn == kTurnBelowHundredth || turn == kTurnBelowTenthPi || turn == kTurnAboveLargestRounded) {
            // Too slight or too sharp to round, as the angle itself would tell.
            out.push_back(c);
            c = n;
            lc = ln;
            continue;
        }
        const float phi = TurnFromCosine(cosTheta);
        const int t = static_cast<int>(phi / (kPi / 10.0f));
        float r = 0.0f;
        float halfTurnTangent = 0.0f;  // set wherever the corner is rounded
        if (!(phi > kLargestRoundedTurn) && t != 0) {
            const float s = std::min(ln / 2.0f, lc);
            halfTurnTangent = std::tan(phi / 2.0f);
            r = std::min(s / halfTurnTangent, cornerRadius * kHalfPi / phi);
        }
        if (phi > kLargestRoundedTurn || t == 0 || !(r >= 0.1f * cornerRadius)) {
            out.push_back(c);
            c = n;
            lc = ln;
            continue;
        }
        const float tangent = r * halfTurnTangent;
        const float a1 = std::atan2(c.end[1] - c.start[1], c.end[0] - c.start[0]);
        float step = phi / static_cast<float>(t + 1);
        if (ArcTurnsBack(c, n, a1, lc, ln)) step = -step;

        const float absStep = std::fabs(step);
        const float vr = std::sqrt(c.acceleration * r) * centripetalFactor;
        float vs;
        if (absStep >= kHalfPi)
            vs = 0.0f;
        else if (absStep < 0.01f)
            vs = 100.0f * cornerSpeedFactor;
        else if (!std::isnan(c.nominalSpeed) &&
                 TangentSurelyAboveOf(cornerSpeedFactor, absStep, std::min(c.nominalSpeed, vr)))
            vs = std::numeric_limits<float>::infinity();
        else
            vs = cornerSpeedFactor * std::tan(kHalfPi - absStep);
        const float vArc = std::min({c.nominalSpeed, vr, vs});

        // Arc start P on C, `tangent` before the corner.
        const float px = c.end[0] + (c.start[0] - c.end[0]) * tangent / lc;
        const float py = c.end[1] + (c.start[1] - c.end[1]) * tangent / lc;
        const float pz = c.start[2] + (c.end[2] - c.start[2]) * (lc - tangent) / lc;
        const float pe = c.start[kAxisE] + (c.end[kAxisE] - c.start[kAxisE]) * (lc - tangent) / lc;
        const float oldEndE = c.end[kAxisE];
        float x, y;
        if (lc - tangent > 0.05f) {
            c.end[0] = px;
            c.end[1] = py;
            c.end[2] = pz;
            c.end[kAxisE] = pe;
            c.exitSpeed = vArc;
            out.push_back(c);
            x = px;
            y = py;
        } else {
            x = c.start[0];
            y = c.start[1];
        }
        const float qz = n.start[2] + (n.end[2] - n.start[2]) * tangent / ln;
        const float qe = n.start[kAxisE] + (n.end[kAxisE] - n.start[kAxisE]) * tangent / ln;
        const float pieces = static_cast<float>(t);
        const float chord = 2.0f * r * std::sin(phi / (2.0f * pieces));
        const float dz = (qz - pz) / pieces;
        // Each arc carries 5 % less extrusion per piece it has.
        const float de = ((qe - pe) + (oldEndE - n.start[kAxisE])) / pieces * (1.0f - pieces / 20.0f);
        float z = pz;
        float e = pe;
        for (int i = 1; i <= t; ++i) {
            MotionSegment arc;
            std::fill(std::begin(arc.start), std::end(arc.start), kNotGiven);
            std::fill(std::begin(arc.end), std::end(arc.end), kNotGiven);
            arc.start[0] = x;
            arc.start[1] = y;
            arc.start[2] = z;
            arc.start[kAxisE] = e;
            const float angle = a1 + static_cast<float>(i) * step;
            x += chord * std::cos(angle);
            y += chord * std::sin(angle);
            z += dz;
            e += de;
            arc.end[0] = x;
            arc.end[1] = y;
            arc.end[2] = z;
            arc.end[kAxisE] = e;
            arc.nominalSpeed = arc.entrySpeed = arc.exitSpeed = vArc;
            arc.acceleration = c.acceleration;
            arc.deceleration = c.deceleration;
            out.push_back(arc);
        }
        c = n;
        c.start[0] = x;
        c.start[1] = y;
        c.start[2] = qz;
        c.start[kAxisE] = qe;
        lc = XYLength(c);
    }
    out.push_back(c);
    segments.swap(out);
}

void CMotionProgam::FlushPlanner() {
    if (segments.empty()) return;
    if (segments.size() >= 2) RoundCorners();
    pendingTime = 0.0f;
    const std::size_t count = segments.size();
    // Every pass below reads each segment's XY length; the ends no longer move.
    std::vector<float>& lengths = segmentLengths;
    lengths.resize(count);
    for (std::size_t i = 0; i < count; ++i) lengths[i] = XYLength(segments[i]);
    for (std::size_t i = 0; i < count; ++i) {
        MotionSegment& s = segments[i];
        s.entrySpeed = std::min(s.entrySpeed, i == 0 ? 0.0f : segments[i - 1].exitSpeed);
        const float l = lengths[i];
        s.exitSpeed =
            std::min(s.exitSpeed, std::sqrt(s.entrySpeed * s.entrySpeed + 2.0f * l * s.acceleration));
        if (i + 1 == count)
            s.exitSpeed = 0.0f;
        else
            LimitJunctionSpeedOf(s, segments[i + 1], l, lengths[i + 1]);
    }
    for (std::size_t k = count; k-- > 0;) {
        MotionSegment& s = segments[k];
        s.exitSpeed = std::min(s.exitSpeed, k + 1 == count ? 0.0f : segments[k + 1].entrySpeed);
        const float l = lengths[k];
        s.entrySpeed =
            std::min(s.entrySpeed, std::sqrt(s.exitSpeed * s.exitSpeed + 2.0f * l * s.deceleration));
    }
    lastX = segments[0].start[0];
    lastY = segments[0].start[1];
    for (std::size_t i = 0; i < count; ++i) EmitSegmentProfile(segments[i], lengths[i]);
    segments.clear();
}

inline int CMotionProgam::PiecePeriods(float t, float& total) {
    total = pendingTime + t;
    if (minPeriod > total) {
        // Held back; a negative total is refused and not kept.
        if (total >= 0.0f) pendingTime = total;
        return 0;
    }
    // Refuses a total that is not finite or negative, as it did before the hold.
    return PeriodCount(total, minPeriod);
}

inline bool CMotionProgam::StepsSurelyFit(const MotionSegment& s) const {
    // A quarter of the fields' range: a piece's end lies between the segment's ends but for
    // rounding, and starts where the last one ended. Each of the six |scale| * |position| <
    // kFarSteps in a lane of its own (the same float product), the start's and the end's X
    // and Y in one quad, the last position's in another.
    // X and Y lie side by side in the scales and in both ends: one 8-byte load a pair.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 scaleXY = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(axisScale)));
    const __m128 scale = _mm_and_ps(_mm_movelh_ps(scaleXY, scaleXY), magnitude);
    const __m128 ends =
        _mm_and_ps(_mm_movelh_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s.start))),
                                 _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s.end)))),
                   magnitude);
    const __m128 last = _mm_and_ps(_mm_setr_ps(lastX, lastY, 0.0f, 0.0f), magnitude);
    const __m128 far = _mm_set1_ps(kFarSteps);
    const __m128 fit =
        _mm_and_ps(_mm_cmplt_ps(_mm_mul_ps(scale, ends), far), _mm_cmplt_ps(_mm_mul_ps(scale, last), far));
    return _mm_movemask_ps(fit) == 0xF;
}

[[gnu::always_inline]] inline void CMotionProgam::EmitSegmentProfile(const MotionSegment& s, float l) {
    const float v = s.nominalSpeed;
    const float vi = s.entrySpeed;
    const float vo = s.exitSpeed;
    const float a = s.acceleration;
    const float d = s.deceleration;
    const float dx = s.end[0] - s.start[0];
    const float dy = s.end[1] - s.start[1];
    const float de = s.end[kAxisE] - s.start[kAxisE];
    if (!(l > 0.0f)) return;
    auto vel = [&](float w, float out[3]) {
        out[0] = dx * w / l;
        out[1] = dy * w / l;
        out[2] = de * w / l;
    };
    // The last piece ends on the segment's end itself: start + dx * l / l can land a few
    // ulps beside it, and a step away after scaling.
    auto targetX = [&](float dist) { return dist == l ? s.end[0] : s.start[0] + dx * dist / l; };
    auto targetY = [&](float dist) { return dist == l ? s.end[1] : s.start[1] + dy * dist / l; };
    // Without records only the time counts, and the step positions only for the pieces they
    // refuse. A piece between the segment's ends, whose X and Y are far inside the records'
    // fields, and whose E steps are too, is not refused: its time is taken as
    // EmitInterpolation takes it, and the position it ends on is set once after the
    // segment's last piece.
    const bool timeOnly = !keepRecords && StepsSurelyFit(s);
    bool unsettled = false;
    float settledDist = 0.0f;
    auto settle = [&] {
        if (!unsettled) return;
        lastX = targetX(settledDist);
        lastY = targetY(settledDist);
        unsettled = false;
    };
    // Inline at each call: an outlined call costs about as much as the piece it takes.
    auto emit = [&](float dist, float wFrom, float wTo, float time, float eAmount)
        __attribute__((always_inline)) {
        if (timeOnly) {
            float total;
            const int n = PiecePeriods(time, total);
            if (n == 0) return;
            const float newE = eSteps + axisScale[kAxisE] * eAmount;
            if (n < kMaxPeriods + 1 && dist >= 0.0f && dist <= l && std::fabs(eSteps) < kFarSteps &&
                std::fabs(newE) < kFarSteps) {
                const float f = static_cast<float>(timerFrequency);
                const int q = TicksPerPeriod(total, f, n);
                eSteps = newE;
                totalTime += static_cast<float>(n) * static_cast<float>(q) / f;
                pendingTime = 0.0f;
                unsettled = true;
                settledDist = dist;
                return;
            }
            // A piece split into several records, or one that may be refused, takes the whole
            // way, from where the last one ended.
            settle();
            if (n >= kMaxPeriods + 1 && dist >= 0.0f && dist <= l) {
                // Its parts lie between the segment's ends as well.
                const float target[2] = {targetX(dist), targetY(dist)};
                SplitPieceTimeOnly(target, time, eAmount, n);
                return;
            }
        }
        const float target[3] = {targetX(dist), targetY(dist), eAmount};
        // The velocities only shape the records' increments; a time-only run leaves them.
        float va[3] = {0.0f, 0.0f, 0.0f};
        float vb[3] = {0.0f, 0.0f, 0.0f};
        if (keepRecords) {
            vel(wFrom, va);
            vel(wTo, vb);
        }
        EmitInterpolation(target, va, vb, time);
    };
    const float sa = std::fabs(v * v - vi * vi) / (2.0f * a);
    const float sd = std::fabs(v * v - vo * vo) / (2.0f * d);
    // A ramp of no length takes no time (or NaN): its piece is held back and changes
    // nothing, as long as the shortest period is positive. A segment at one speed throughout,
    // as arcs mostly are, has two.
    const bool zeroHeld = minPeriod > 0.0f;
    if (l > sa + sd) {
        if (!(zeroHeld && sa == 0.0f)) emit(sa, vi, v, 2.0f * sa / (vi + v), de * sa / l);
        emit(l - sd, v, v, (l - sa - sd) / v, de * (l - sa - sd) / l);
        if (!(zeroHeld && sd == 0.0f)) emit(l, v, vo, 2.0f * sd / (vo + v), de * sd / l);
    } else if (v >= vi && l > std::fabs(vi * vi - vo * vo) / (2.0f * a)) {
        const float vp = std::sqrt((2.0f * a * l + vi * vi + vo * vo) / 2.0f);
        const float s1 = std::min(l, (vp * vp - vi * vi) / (2.0f * a));
        emit(s1, vi, vp, 2.0f * s1 / (vi + vp), de * s1 / l);
        emit(l, vp, vo, 2.0f * (l - s1) / (vo + vp), de * (l - s1) / l);
    } else {
        emit(l, vi, vo, 2.0f * l / (vi + vo), de);
    }
    settle();
}

void CMotionProgam::SplitPieceTimeOnly(const float target[2], float t, float eAmount, int n) {
    // EmitInterpolation's parts of the piece, each taken the short way where its E steps are
    // far inside their field and it needs one record; a part that does not goes the whole
    // way, from the end of the last part taken.
    const int k = n / kMaxPeriods + 1;
    const float parts = static_cast<float>(k);
    const float x0 = lastX;
    const float y0 = lastY;
    const float f = static_cast<float>(timerFrequency);
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    int ended = 0;  // the last part taken the short way, whose end the position is
    auto partEnd = [&](int i, float out[2]) {
        const float fi = static_cast<float>(i);
        const bool last = i == k;
        out[0] = last ? target[0] : x0 + fi * (target[0] - x0) / parts;
        out[1] = last ? target[1] : y0 + fi * (target[1] - y0) / parts;
    };
    auto place = [&] {
        if (ended == 0) return;
        float end[2];
        partEnd(ended, end);
        lastX = end[0];
        lastY = end[1];
        ended = 0;
    };
    for (int i = 1; i <= k; ++i) {
        const float partTime = t / parts;
        const float partE = eAmount / parts;
        float total;
        const int periods = PiecePeriods(partTime, total);
        if (periods == 0) continue;
        const float newE = eSteps + axisScale[kAxisE] * partE;
        if (periods < kMaxPeriods + 1 && std::fabs(eSteps) < kFarSteps && std::fabs(newE) < kFarSteps) {
            const int q = TicksPerPeriod(total, f, periods);
            eSteps = newE;
            totalTime += static_cast<float>(periods) * static_cast<float>(q) / f;
            pendingTime = 0.0f;
            ended = i;
            continue;
        }
        place();
        float end[2];
        partEnd(i, end);
        const float part[3] = {end[0], end[1], partE};
        EmitInterpolation(part, zero, zero, partTime);
    }
    place();
}

void CMotionProgam::EmitInterpolation(const float target[3], const float va[3], const float vb[3], float t) {
    float total;
    const int n = PiecePeriods(t, total);
    if (n == 0) return;
    if (n >= kMaxPeriods + 1) {
        const int k = n / kMaxPeriods + 1;
        const float parts = static_cast<float>(k);
        const float x0 = lastX;
        const float y0 = lastY;
        for (int i = 1; i <= k; ++i) {
            const float fi = static_cast<float>(i);
            const bool last = i == k;
            const float part[3] = {last ? target[0] : x0 + fi * (target[0] - x0) / parts,
                                   last ? target[1] : y0 + fi * (target[1] - y0) / parts, target[2] / parts};
            float pa[3];
            float pb[3];
            for (int c = 0; c < 3; ++c) {
                pa[c] = va[c] + (fi - 1.0f) * (vb[c] - va[c]) / parts;
                pb[c] = va[c] + fi * (vb[c] - va[c]) / parts;
            }
            EmitInterpolation(part, pa, pb, t / parts);
        }
        return;
    }
    const float f = static_cast<float>(timerFrequency);
    const int q = TicksPerPeriod(total, f, n);
    const float periods = static_cast<float>(n);
    const float ticks = static_cast<float>(q);
    const float sx = axisScale[0];
    const float sy = axisScale[1];
    const float se = axisScale[kAxisE];
    const float newE = eSteps + se * target[2];
    // Step positions and their differences must fit the record's 32-bit fields; a piece
    // that leaves them is impossible and emits nothing.
    std::int32_t steps[3];
    const float from[3] = {sx * lastX, sy * lastY, eSteps};
    const float to[3] = {target[0] * sx, target[1] * sy, newE};
    for (int c = 0; c < 3; ++c) {
        if (!StepPositionFits(from[c]) || !StepPositionFits(to[c])) return;
        const std::int64_t d = static_cast<std::int64_t>(TruncToInt32(to[c])) - TruncToInt32(from[c]);
        if (d < INT32_MIN || d > INT32_MAX) return;
        steps[c] = static_cast<std::int32_t>(d);
    }
    eSteps = newE;
    if (keepRecords) {
        const float scales[3] = {sx, sy, se};
        std::int32_t change[3];
        std::int32_t first[3];
        for (int c = 0; c < 3; ++c) {
            change[c] = TruncToInt32((vb[c] - va[c]) / periods * (scales[c] * ticks / f) * 512.0f);
            first[c] = StepSeriesFirstIncrement(n, steps[c], change[c]);
        }
        ProgCmd cmd;
        ProgCmd::MakeSegment(cmd, n, q, first, change);
        output.push_back(cmd);
    }
    totalTime += periods * ticks / f;
    lastX = target[0];
    lastY = target[1];
    pendingTime = 0.0f;
}
