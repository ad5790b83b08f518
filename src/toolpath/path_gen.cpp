/*
 * Turns a polyline into timed step segments in three stages. SetPath thins the points into linked
 * nodes, gives each a corner speed and lowers the speeds until every line can be driven within the
 * acceleration. Generate then splits each line into corner, ramp up, cruise and ramp down.
 * EmitPiece rounds each piece to timer ticks and whole steps, measuring from the last position and
 * velocity it emitted, so pieces must arrive in path order.
 */
#include "toolpath/path_gen.h"

#include <algorithm>
#include <cmath>

#include "toolpath/step_series.h"

int PathGenTimerFrequency = 20000000;

CPathGen::CPathGen() : segments(10) {}

CPathGen::~CPathGen() {
    ClearSegments();
}

void CPathGen::ClearSegments() {
    // The list holds owning raw pointers, so the segments are deleted before it is emptied.
    for (StepSegment* s : segments) delete s;
    segments.RemoveAll();
}

// Speed, acceleration, tolerance and scales must be set beforehand. Points that all merge into one
// node leave an empty result, whereas fewer than two points keep the old one.
void CPathGen::SetPath(const PointList2D& points) {
    if (points.GetCount() < 2) return;
    totalTime = 0.0;
    m_NodeStore.clear();
    nodes = nullptr;
    ClearSegments();

    // Half the way covered in one minPeriod at full speed, at most 0.1 mm: 0.0005 s at 100 mm/s
    // gives 0.025 mm.
    const double merge = std::min(0.1, minPeriod * speed * 0.5);
    std::vector<PathNode>& ns = m_NodeStore;
    int index = 0;
    const int last = points.GetCount() - 1;
    for (const CPoint2D& p : points) {
        if (ns.empty()) {
            ns.push_back(PathNode{p.x, p.y, speed});
        } else if (const double dist = std::hypot(p.x - ns.back().x, p.y - ns.back().y);
                   dist < merge || !(dist > 0.0)) {
            // A point on top of the last one would give a line without direction.
            if (index == last) {
                // The final point replaces the node it merges with, so the path still ends exactly
                // where asked.
                ns.back().x = p.x;
                ns.back().y = p.y;
            }
        } else {
            ns.push_back(PathNode{p.x, p.y, speed});
        }
        ++index;
    }
    if (ns.size() < 2) {
        ns.clear();
        return;
    }
    // Linked only now, because push_back may move the nodes and would leave earlier pointers
    // dangling.
    for (std::size_t i = 0; i < ns.size(); ++i) {
        ns[i].prev = i > 0 ? &ns[i - 1] : nullptr;
        ns[i].next = i + 1 < ns.size() ? &ns[i + 1] : nullptr;
    }
    nodes = &ns[0];

    const double a = acceleration;
    for (std::size_t i = 0; i < ns.size(); ++i) {
        double inX = 0, inY = 0, outX = 0, outY = 0;
        PathNode& x = ns[i];
        if (x.prev != nullptr) {
            x.lenPrev = std::hypot(x.x - x.prev->x, x.y - x.prev->y);
            inX = (x.x - x.prev->x) / x.lenPrev;
            inY = (x.y - x.prev->y) / x.lenPrev;
        }
        if (x.next != nullptr) {
            x.lenNext = std::hypot(x.next->x - x.x, x.next->y - x.y);
            outX = (x.next->x - x.x) / x.lenNext;
            outY = (x.next->y - x.y) / x.lenNext;
        }
        // Largest change of the unit direction on either axis: 0 straight on, 1 for a right angle
        // from X to Y, 2 for a reversal along an axis.
        x.k = std::max(std::fabs(outX - inX), std::fabs(outY - inY));
    }
    // A transition of length d per side passes the corner at d * k / 4 when the direction changes
    // along one axis. With d = k * v² / (2a) this equals the tolerance at k * v = sqrt(8 *
    // tolerance * a). Tolerance 0.01 and a = 1250 give 10 mm/s at k = 1.
    cornerSpeedLimit = std::sqrt(8.0 * cornerTolerance * a);
    for (std::size_t i = 0; i < ns.size(); ++i) {
        PathNode& x = ns[i];
        x.v = (i == 0 || i + 1 == ns.size()) ? 0.0 : speed;
        if (x.k * x.v > cornerSpeedLimit) x.v = cornerSpeedLimit / x.k;
        x.d = x.k * x.v * x.v / (2 * a);
    }
    // Fits node x to its neighbour q over a line of length l. First, overlapping transitions are
    // cut to the common speed at which both just fill the line: l = 1, a = 1000 and both k = 1
    // give 31.6 mm/s and 0.5 mm each.
    auto relax = [a](PathNode& x, PathNode& q, double l) {
        if (x.d + q.d > l) {
            const double vmax = std::sqrt(2 * l * a / (x.k + q.k));
            if (x.v > vmax && q.v >= vmax) {
                x.v = q.v = vmax;
                x.d = x.k * vmax * vmax / (2 * a);
                q.d = q.k * vmax * vmax / (2 * a);
            }
        }
        if (x.v > q.v) {
            // Highest speed reachable from q on what both transitions leave of the line; solving
            // v² = q.v² + 2a(l - x.d - q.d) for v, with x.d itself depending on v, gives this
            // form.
            const double vr = std::sqrt(((1 - q.k) * q.v * q.v + 2 * l * a) / (1 + x.k));
            if (x.v > vr) {
                x.v = vr;
                x.d = x.k * vr * vr / (2 * a);
            }
        }
    };
    // The forward pass limits speeding up, the backward pass braking; each node is checked against
    // a neighbour its pass has already settled.
    for (std::size_t i = 1; i < ns.size(); ++i) relax(ns[i], ns[i - 1], ns[i].lenPrev);
    for (std::size_t i = ns.size() - 1; i-- > 0;) relax(ns[i], ns[i + 1], ns[i].lenNext);
    Generate();
}

void CPathGen::Generate() {
    lastPosition = CPoint3D(nodes->x, nodes->y, 0.0);
    lastVelocity = CPoint3D(0.0, 0.0, 0.0);
    pendingTime = 0.0;
    const double a = acceleration;
    const double w = extrusionPerMm;
    for (PathNode* pa = nodes; pa != nullptr && pa->next != nullptr; pa = pa->next) {
        const PathNode& A = *pa;
        const PathNode& B = *pa->next;
        const double l = std::hypot(B.x - A.x, B.y - A.y);
        const double ux = (B.x - A.x) / l;
        const double uy = (B.y - A.y) / l;
        const bool closing = B.next == nullptr && closingPiece != 0;
        auto vel = [&](double s, double out[3]) {
            out[0] = s * ux;
            out[1] = s * uy;
            out[2] = closing ? 0.0 : s * w;
        };
        const double p1x = A.x + A.d * ux, p1y = A.y + A.d * uy;
        const double p4x = B.x - B.d * ux, p4y = B.y - B.d * uy;
        const double c = l - A.d - B.d;
        const double hi = std::max(A.v, B.v);
        // The straight part first lifts the slower end to the faster one's speed; the rest is
        // shared equally between speeding up and braking. From rest to rest over 4 mm at a = 1000
        // the peak is 63.2 mm/s, unless `speed` caps it.
        const double vc = std::min(
            speed, std::sqrt(std::max(0.0, hi * hi + (c - std::fabs(A.v * A.v - B.v * B.v) / (2 * a)) * a)));
        const double s1 = (vc * vc - A.v * A.v) / (2 * a);
        const double s2 = (vc * vc - B.v * B.v) / (2 * a);
        double v[3];
        vel(A.v, v);
        // This piece spans the whole corner at A, from the previous line's end of cruise and
        // braking to p1, hence 2 * d. The floor avoids 0 / 0 at a resting node.
        EmitPiece(p1x, p1y, v, 2 * A.d / std::max(A.v, 0.0001));
        // Set after the corner piece, so that one still extrudes.
        if (closing) noExtrusion = 1;
        vel(vc, v);
        EmitPiece(p1x + s1 * ux, p1y + s1 * uy, v, 2 * s1 / (A.v + vc));
        EmitPiece(p4x - s2 * ux, p4y - s2 * uy, v, (c - s1 - s2) / vc);
        vel(B.v, v);
        EmitPiece(p4x, p4y, v, 2 * s2 / (vc + B.v));
    }
}

void CPathGen::EmitPiece(double tx, double ty, const double vb[3], double t) {
    const double total = pendingTime + t;
    // Zero-length pieces at zero speed arrive as NaN and end here. The position stays, so the next
    // piece covers the distance.
    if (!std::isfinite(total) || total < 0.0) return;
    if (minPeriod > total) {
        // Too short for one period: only the time is kept, and the next piece runs from the old
        // position to its own target. With a minPeriod of 0.0005, 0.0003 s and then 0.001 s become
        // one segment of 0.0013 s.
        pendingTime = total;
        return;
    }
    const int n = PeriodCount(total, minPeriod);
    if (n == 0) return;
    if (n >= kMaxPeriods + 1) {
        const int k = n / kMaxPeriods + 1;
        // Copied because each nested call moves lastPosition and lastVelocity.
        const double x0 = lastPosition.x, y0 = lastPosition.y;
        const double v0[3] = {lastVelocity.x, lastVelocity.y, lastVelocity.z};
        for (int i = 1; i <= k; ++i) {
            double part[3];
            for (int c = 0; c < 3; ++c) part[c] = v0[c] + i * (vb[c] - v0[c]) / k;
            EmitPiece(x0 + i * (tx - x0) / k, y0 + i * (ty - y0) / k, part, t / k);
        }
        return;
    }
    const double f = PathGenTimerFrequency;
    const int q = TicksPerPeriod(total, f, n);
    totalTime += static_cast<double>(n) * q / f;
    const double sx = axisScale[0], sy = axisScale[1], se = axisScale[3];
    auto* s = new StepSegment;
    s->periods = n;
    s->ticks = q;
    // Differences of truncated absolute positions keep rounding from adding up: at 333 steps/mm,
    // moves of 0.005 mm from 0 give 1, 2, 1 steps.
    s->stepsX = TruncToInt32(tx * sx) - TruncToInt32(sx * lastPosition.x);
    s->stepsY = TruncToInt32(ty * sy) - TruncToInt32(sy * lastPosition.y);
    const double e =
        noExtrusion != 0 ? 0.0 : std::hypot(tx - lastPosition.x, ty - lastPosition.y) * extrusionPerMm * se;
    // E has no absolute position, so eSteps carries the fraction, also from one SetPath to the
    // next.
    s->stepsE = TruncToInt32(e + eSteps) - TruncToInt32(eSteps);
    eSteps += e;
    // Velocity change per period, times scale, times period length: 10 mm/s over 10 periods of
    // 0.001 s at 333 steps/mm is 0.333 steps, stored as 170 / 512.
    s->changeX = (vb[0] - lastVelocity.x) / n * sx * q / f;
    s->changeY = (vb[1] - lastVelocity.y) / n * sy * q / f;
    s->changeE = noExtrusion != 0 ? 0.0 : (vb[2] - lastVelocity.z) / n * se * q / f;
    s->deltaX = TruncToInt32(s->changeX * 512);
    s->deltaY = TruncToInt32(s->changeY * 512);
    s->deltaE = TruncToInt32(s->changeE * 512);
    s->firstX = StepSeriesFirstIncrement(n, s->stepsX, s->deltaX);
    s->firstY = StepSeriesFirstIncrement(n, s->stepsY, s->deltaY);
    s->firstE = StepSeriesFirstIncrement(n, s->stepsE, s->deltaE);
    segments.AddTail(s);
    lastPosition = CPoint3D(tx, ty, 0.0);
    lastVelocity = CPoint3D(vb[0], vb[1], vb[2]);
    pendingTime = 0.0;
}
