// The planning half of the command-language compiler: corner rounding, the speed profile
// of a queued run of XY moves and its emission as code-4 step series.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "toolpath/motion_program.h"
#include "toolpath/step_series.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kAxisE = 3;

double XYLength(const MotionSegment& s) {
    return std::hypot(s.end[0] - s.start[0], s.end[1] - s.start[1]);
}

// Change of direction between segment a and the following segment b: 0 straight on, π
// reversing. Taken from both segments' own lengths and the distance from a's start to b's
// end, so a small gap between them (a skipped tiny move) does not bend the angle.
double TurnAngle(const MotionSegment& a, const MotionSegment& b) {
    const double la = XYLength(a);
    const double lb = XYLength(b);
    const double c = std::hypot(b.end[0] - a.start[0], b.end[1] - a.start[1]);
    double cosTheta = (la * la + lb * lb - c * c) / (2.0 * la * lb);
    if (std::isnan(cosTheta)) cosTheta = -1.0;
    cosTheta = std::clamp(cosTheta, -1.0, 1.0);
    return kPi - std::acos(cosTheta);
}

}  // namespace

void CMotionProgam::LimitJunctionSpeed(MotionSegment& a, MotionSegment& b) {
    const double phi = TurnAngle(a, b);
    double v;
    if (phi >= kPi / 2)
        v = 0.0;
    else if (phi < 0.01)
        v = 2000.0;
    else
        v = 20.0 * std::tan(kPi / 2 - phi);
    a.exitSpeed = std::min(a.exitSpeed, static_cast<float>(v));
    b.entrySpeed = std::min(b.entrySpeed, a.exitSpeed);
}

void CMotionProgam::RoundCorners() {
    std::vector<MotionSegment> out;
    out.reserve(segments.size() * 2);
    MotionSegment c = segments[0];
    for (std::size_t idx = 1; idx < segments.size(); ++idx) {
        MotionSegment n = segments[idx];
        const double phi = TurnAngle(c, n);
        const int t = static_cast<int>(phi / (kPi / 10));
        const double lc = XYLength(c);
        const double ln = XYLength(n);
        double r = 0.0;
        if (!(phi > 0.8 * kPi) && t != 0) {
            const double s = std::min(ln / 2, lc);
            r = std::min(s / std::tan(phi / 2), cornerRadius * (kPi / 2) / phi);
        }
        if (phi > 0.8 * kPi || t == 0 || !(r >= 0.1 * cornerRadius)) {
            out.push_back(c);
            c = n;
            continue;
        }
        const double tangent = r * std::tan(phi / 2);
        const double a1 = std::atan2(c.end[1] - c.start[1], c.end[0] - c.start[0]);
        double a2 = std::atan2(n.end[1] - n.start[1], n.end[0] - n.start[0]);
        if (a1 > a2) a2 += 2 * kPi;
        double step = phi / (t + 1);
        if (a2 - a1 > kPi) step = -step;

        const double absStep = std::fabs(step);
        double vs;
        if (absStep >= kPi / 2)
            vs = 0.0;
        else if (absStep < 0.01)
            vs = 100.0 * cornerSpeedFactor;
        else
            vs = cornerSpeedFactor * std::tan(kPi / 2 - absStep);
        const double vr = std::sqrt(c.acceleration * r) * centripetalFactor;
        const float vArc = static_cast<float>(std::min({static_cast<double>(c.nominalSpeed), vr, vs}));

        // Arc start P on C, `tangent` before the corner.
        const double px = c.end[0] + (c.start[0] - c.end[0]) * tangent / lc;
        const double py = c.end[1] + (c.start[1] - c.end[1]) * tangent / lc;
        const double pz = c.start[2] + (c.end[2] - c.start[2]) * (lc - tangent) / lc;
        const double pe = c.start[kAxisE] + (c.end[kAxisE] - c.start[kAxisE]) * (lc - tangent) / lc;
        const double oldEndE = c.end[kAxisE];
        double x, y;
        if (lc - tangent > 0.05) {
            c.end[0] = static_cast<float>(px);
            c.end[1] = static_cast<float>(py);
            c.end[2] = static_cast<float>(pz);
            c.end[kAxisE] = static_cast<float>(pe);
            c.exitSpeed = vArc;
            out.push_back(c);
            x = px;
            y = py;
        } else {
            x = c.start[0];
            y = c.start[1];
        }
        const double qz = n.start[2] + (n.end[2] - n.start[2]) * tangent / ln;
        const double qe = n.start[kAxisE] + (n.end[kAxisE] - n.start[kAxisE]) * tangent / ln;
        const double chord = 2 * r * std::sin(phi / (2 * t));
        const double dz = (qz - pz) / t;
        // Each arc carries 5 % less extrusion per piece it has.
        const double de = ((qe - pe) + (oldEndE - n.start[kAxisE])) / t * (1.0 - t / 20.0);
        double z = pz;
        double e = pe;
        for (int i = 1; i <= t; ++i) {
            MotionSegment arc;
            std::fill(std::begin(arc.start), std::end(arc.start), kNotGiven);
            std::fill(std::begin(arc.end), std::end(arc.end), kNotGiven);
            arc.start[0] = static_cast<float>(x);
            arc.start[1] = static_cast<float>(y);
            arc.start[2] = static_cast<float>(z);
            arc.start[kAxisE] = static_cast<float>(e);
            const double angle = a1 + i * step;
            x += chord * std::cos(angle);
            y += chord * std::sin(angle);
            z += dz;
            e += de;
            arc.end[0] = static_cast<float>(x);
            arc.end[1] = static_cast<float>(y);
            arc.end[2] = static_cast<float>(z);
            arc.end[kAxisE] = static_cast<float>(e);
            arc.nominalSpeed = arc.entrySpeed = arc.exitSpeed = vArc;
            arc.acceleration = c.acceleration;
            arc.deceleration = c.deceleration;
            out.push_back(arc);
        }
        n.start[0] = static_cast<float>(x);
        n.start[1] = static_cast<float>(y);
        n.start[2] = static_cast<float>(qz);
        n.start[kAxisE] = static_cast<float>(qe);
        c = n;
    }
    out.push_back(c);
    segments = std::move(out);
}

void CMotionProgam::FlushPlanner() {
    if (segments.empty()) return;
    if (segments.size() >= 2) RoundCorners();
    pendingTime = 0.0f;
    const std::size_t count = segments.size();
    for (std::size_t i = 0; i < count; ++i) {
        MotionSegment& s = segments[i];
        s.entrySpeed = std::min(s.entrySpeed, i == 0 ? 0.0f : segments[i - 1].exitSpeed);
        const double l = XYLength(s);
        s.exitSpeed = std::min(s.exitSpeed,
                               static_cast<float>(std::sqrt(static_cast<double>(s.entrySpeed) * s.entrySpeed +
                                                            2 * l * s.acceleration)));
        if (i + 1 == count)
            s.exitSpeed = 0.0f;
        else
            LimitJunctionSpeed(s, segments[i + 1]);
    }
    for (std::size_t k = count; k-- > 0;) {
        MotionSegment& s = segments[k];
        s.exitSpeed = std::min(s.exitSpeed, k + 1 == count ? 0.0f : segments[k + 1].entrySpeed);
        const double l = XYLength(s);
        s.entrySpeed = std::min(s.entrySpeed,
                                static_cast<float>(std::sqrt(static_cast<double>(s.exitSpeed) * s.exitSpeed +
                                                             2 * l * s.deceleration)));
    }
    lastX = segments[0].start[0];
    lastY = segments[0].start[1];
    for (const MotionSegment& s : segments) EmitSegmentProfile(s);
    segments.clear();
}

void CMotionProgam::EmitSegmentProfile(const MotionSegment& s) {
    const double v = s.nominalSpeed;
    const double vi = s.entrySpeed;
    const double vo = s.exitSpeed;
    const double a = s.acceleration;
    const double d = s.deceleration;
    const double dx = s.end[0] - s.start[0];
    const double dy = s.end[1] - s.start[1];
    const double de = s.end[kAxisE] - s.start[kAxisE];
    const double l = std::hypot(dx, dy);
    if (!(l > 0.0)) return;
    auto vel = [&](double w, float out[3]) {
        out[0] = static_cast<float>(dx * w / l);
        out[1] = static_cast<float>(dy * w / l);
        out[2] = static_cast<float>(de * w / l);
    };
    auto emit = [&](double dist, double wFrom, double wTo, double time, double eAmount) {
        const float target[3] = {static_cast<float>(s.start[0] + dx * dist / l),
                                 static_cast<float>(s.start[1] + dy * dist / l), static_cast<float>(eAmount)};
        float va[3];
        float vb[3];
        vel(wFrom, va);
        vel(wTo, vb);
        EmitInterpolation(target, va, vb, static_cast<float>(time));
    };
    const double sa = std::fabs(v * v - vi * vi) / (2 * a);
    const double sd = std::fabs(v * v - vo * vo) / (2 * d);
    if (l > sa + sd) {
        emit(sa, vi, v, 2 * sa / (vi + v), de * sa / l);
        emit(l - sd, v, v, (l - sa - sd) / v, de * (l - sa - sd) / l);
        emit(l, v, vo, 2 * sd / (vo + v), de * sd / l);
    } else if (v >= vi && l > std::fabs(vi * vi - vo * vo) / (2 * a)) {
        const double vp = std::sqrt((2 * a * l + vi * vi + vo * vo) / 2);
        const double s1 = std::min(l, (vp * vp - vi * vi) / (2 * a));
        emit(s1, vi, vp, 2 * s1 / (vi + vp), de * s1 / l);
        emit(l, vp, vo, 2 * (l - s1) / (vo + vp), de * (l - s1) / l);
    } else {
        emit(l, vi, vo, 2 * l / (vi + vo), de);
    }
}

void CMotionProgam::EmitInterpolation(const float target[3], const float va[3], const float vb[3], float t) {
    const double total = static_cast<double>(pendingTime) + t;
    if (!std::isfinite(total) || total < 0.0) return;
    if (minPeriod > total) {
        pendingTime = static_cast<float>(total);
        return;
    }
    const int n = PeriodCount(total, minPeriod);
    if (n == 0) return;
    if (n >= kMaxPeriods + 1) {
        const int k = n / kMaxPeriods + 1;
        const float x0 = lastX;
        const float y0 = lastY;
        for (int i = 1; i <= k; ++i) {
            const float part[3] = {x0 + static_cast<float>(i) * (target[0] - x0) / static_cast<float>(k),
                                   y0 + static_cast<float>(i) * (target[1] - y0) / static_cast<float>(k),
                                   target[2] / static_cast<float>(k)};
            float pa[3];
            float pb[3];
            for (int c = 0; c < 3; ++c) {
                pa[c] = va[c] + static_cast<float>(i - 1) * (vb[c] - va[c]) / static_cast<float>(k);
                pb[c] = va[c] + static_cast<float>(i) * (vb[c] - va[c]) / static_cast<float>(k);
            }
            EmitInterpolation(part, pa, pb, t / static_cast<float>(k));
        }
        return;
    }
    const double f = timerFrequency;
    const int q = TicksPerPeriod(total, f, n);
    const double sx = axisScale[0];
    const double sy = axisScale[1];
    const double se = axisScale[kAxisE];
    const std::int32_t steps[3] = {
        TruncToInt32(target[0] * sx) - TruncToInt32(sx * lastX),
        TruncToInt32(target[1] * sy) - TruncToInt32(sy * lastY),
        0,
    };
    const float newE = eSteps + static_cast<float>(se * target[2]);
    const std::int32_t stepsE = TruncToInt32(newE) - TruncToInt32(eSteps);
    eSteps = newE;
    const double scales[3] = {sx, sy, se};
    std::int32_t change[3];
    std::int32_t first[3];
    for (int c = 0; c < 3; ++c) {
        change[c] = TruncToInt32((static_cast<double>(vb[c]) - va[c]) / n * (scales[c] * q / f) * 512.0);
        first[c] = StepSeriesFirstIncrement(n, c == 2 ? stepsE : steps[c], change[c]);
    }
    ProgCmd cmd;
    ProgCmd::MakeSegment(cmd, n, q, first, change);
    output.push_back(cmd);
    totalTime += static_cast<float>(static_cast<double>(n) * q / f);
    lastX = target[0];
    lastY = target[1];
    pendingTime = 0.0f;
}
