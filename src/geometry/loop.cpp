#include "geometry/loop.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Four segments a vector where the processor has AVX: picked at run time, the build targets
// plain x86-64.
#define ZQ_LOOP_MERGE_AVX 1
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>

#include "geometry/hatch.h"

namespace {

// Removes the nodes strictly between `from` and `to` (both stay).
void RemoveBetween(CPoint2DList& list, CPointNode* from, CPointNode* to) {
    CPointNode* node = from->pNext;
    while (node != nullptr && node != to) {
        CPointNode* next = node->pNext;
        list.RemoveAt(node);
        node = next;
    }
}

// Every point strictly between `from` and `to` lies within sqrt(tol2) of the line from-to.
bool InnerPointsNearChord(const CPointNode* from, const CPointNode* to, double tol2) {
    for (const CPointNode* node = from->pNext; node != nullptr && node != to; node = node->pNext) {
        if (PointLineDistance2(node->data, from->data, to->data) > tol2) return false;
    }
    return true;
}

// The directions from an anchor along which every point added so far lies within the
// tolerance of the line: an interval of slopes against the run's first direction, narrowed by
// more than the rounding of PointLineDistance2, so that a direction inside it passes the
// plain test for sure. A direction outside it is left to the plain test, which then either
// ends the run (it would have anyway) or, rarely, lets it go on.
class ChordWedge {
public:
    ChordWedge(const CPoint2D& anchor, const CPoint2D& first, double tol) : m_anchor(anchor), m_tol(tol) {
        const double dx = first.x - anchor.x, dy = first.y - anchor.y;
        const double length = std::sqrt(dx * dx + dy * dy);
        if (!(length > 0.0) || !(tol > 0.0)) {
            m_usable = false;
            return;
        }
        m_cos = dx / length;
        m_sin = dy / length;
    }

    void Add(const CPoint2D& p) {
        if (!m_usable) return;
        double u, w;
        Local(p, u, w);
        const double r2 = u * u + w * w;
        // Points this near the anchor are near every line through it.
        if (r2 < 0.81 * m_tol * m_tol) return;
        // Far turns (or a point behind the anchor) are left to the plain test.
        if (!(u > 0.0) || !(std::fabs(w) <= 1.5 * u)) {
            m_usable = false;
            return;
        }
        const double r = std::sqrt(r2);
        // The distance allowed, short of the tolerance by far more than the rounding of
        // the plain test (of its distance squared) and of the slopes below.
        const double room = m_tol * m_tol - 1e-14 * (r2 + 1.0);
        const double allowed = room > 0.0 ? std::sqrt(room) - 1e-9 * (r + 1.0) : 0.0;
        if (!(allowed > 0.0)) {
            m_usable = false;
            return;
        }
        if (allowed >= r) return;
        // Directions within asin(allowed / r) of the point's, as slopes w / u.
        const double tPhi = w / u;
        const double tAlpha = allowed / std::sqrt(r2 - allowed * allowed);
        const double hiDen = 1.0 - tPhi * tAlpha;
        const double loDen = 1.0 + tPhi * tAlpha;
        if (hiDen > 0.0) m_hi = std::min(m_hi, (tPhi + tAlpha) / hiDen);
        if (loDen > 0.0) m_lo = std::max(m_lo, (tPhi - tAlpha) / loDen);
        if (!(m_lo <= m_hi)) m_usable = false;
    }

    bool Covers(const CPoint2D& c) const {
        if (!m_usable) return false;
        double u, w;
        Local(c, u, w);
        // The plain test measures from the anchor itself for so short a chord.
        if (u * u + w * w < 1e-6 || !(u > 0.0)) return false;
        const double slope = w / u;
        return m_lo <= slope && slope <= m_hi;
    }

private:
    void Local(const CPoint2D& p, double& u, double& w) const {
        const double dx = p.x - m_anchor.x, dy = p.y - m_anchor.y;
        u = dx * m_cos + dy * m_sin;
        w = dy * m_cos - dx * m_sin;
    }

    CPoint2D m_anchor;
    double m_tol;
    double m_cos = 1.0, m_sin = 0.0;
    double m_lo = -HUGE_VAL, m_hi = HUGE_VAL;
    bool m_usable = true;
};

#if defined(__SSE2__)
// TurnBound's WithinFrom: of the `count` segments from p[0] on (p[0] to p[stride], then on by
// `stride`), how many Classify surely gives 1, four at a time with its operations in its
// order. Counted in pairs up to the first pair with any other class (or rounding, NaN or a
// short segment), which is then left to Classify. Most segments of a long run.
inline int SurelyWithin(const CPoint2D* p, std::ptrdiff_t stride, int count, double dirX, double dirY,
                        double shortest2, double inner2) {
    static_assert(offsetof(CPoint2D, y) == offsetof(CPoint2D, x) + sizeof(double));
    const __m128d ux = _mm_set1_pd(dirX), uy = _mm_set1_pd(dirY);
    const __m128d shortest = _mm_set1_pd(shortest2), inner = _mm_set1_pd(inner2);
    const __m128d zero = _mm_setzero_pd();
    // Both segments a to b and b to c within: the mask's two bits.
    auto within = [&](__m128d pa, __m128d pb, __m128d pc) {
        const __m128d d0 = _mm_sub_pd(pb, pa);
        const __m128d d1 = _mm_sub_pd(pc, pb);
        const __m128d dx = _mm_unpacklo_pd(d0, d1);
        const __m128d dy = _mm_unpackhi_pd(d0, d1);
        const __m128d length2 = _mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy));
        const __m128d along = _mm_add_pd(_mm_mul_pd(dx, ux), _mm_mul_pd(dy, uy));
        const __m128d ok = _mm_and_pd(_mm_cmpge_pd(length2, shortest), _mm_cmpgt_pd(along, zero));
        return _mm_and_pd(ok, _mm_cmpgt_pd(_mm_mul_pd(along, along), _mm_mul_pd(inner, length2)));
    };
    int k = 0;
    __m128d pa = _mm_loadu_pd(&p->x);
    for (; k + 4 <= count; k += 4) {
        const __m128d pb = _mm_loadu_pd(&p[stride].x);
        const __m128d pc = _mm_loadu_pd(&p[2 * stride].x);
        const __m128d pd = _mm_loadu_pd(&p[3 * stride].x);
        const __m128d pe = _mm_loadu_pd(&p[4 * stride].x);
        const int low = _mm_movemask_pd(within(pa, pb, pc));
        const int high = _mm_movemask_pd(within(pc, pd, pe));
        if ((low & high) != 3) return low == 3 ? k + 2 : k;
        p += 4 * stride;
        pa = pe;
    }
    if (k + 2 <= count) {
        const __m128d pb = _mm_loadu_pd(&p[stride].x);
        const __m128d pc = _mm_loadu_pd(&p[2 * stride].x);
        if (_mm_movemask_pd(within(pa, pb, pc)) == 3) k += 2;
    }
    return k;
}
#endif

#if defined(ZQ_LOOP_MERGE_AVX)
// Points a and b, one a half.
[[gnu::target("avx"), gnu::always_inline]] inline __m256d PointPair(const CPoint2D* a, const CPoint2D* b) {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&a->x)), _mm_loadu_pd(&b->x), 1);
}

// SurelyWithin with the four segments of a block in one vector: the same operations on each
// segment, so the same classes bit for bit (no FMA: the target adds AVX alone).
[[gnu::target("avx")]] int SurelyWithinFour(const CPoint2D* p, std::ptrdiff_t stride, int count, double dirX,
                                            double dirY, double shortest2, double inner2) {
    const __m256d ux = _mm256_set1_pd(dirX), uy = _mm256_set1_pd(dirY);
    const __m256d shortest = _mm256_set1_pd(shortest2), inner = _mm256_set1_pd(inner2);
    const __m256d zero = _mm256_setzero_pd();
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m256d p02 = PointPair(p, p + 2 * stride);
        const __m256d p13 = PointPair(p + stride, p + 3 * stride);
        const __m256d p24 = PointPair(p + 2 * stride, p + 4 * stride);
        // Segments 0 and 2, 1 and 3; then the x and the y of 0 to 3 in order.
        const __m256d d02 = _mm256_sub_pd(p13, p02);
        const __m256d d13 = _mm256_sub_pd(p24, p13);
        const __m256d dx = _mm256_unpacklo_pd(d02, d13);
        const __m256d dy = _mm256_unpackhi_pd(d02, d13);
        const __m256d length2 = _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy));
        const __m256d along = _mm256_add_pd(_mm256_mul_pd(dx, ux), _mm256_mul_pd(dy, uy));
        const __m256d ok = _mm256_and_pd(_mm256_cmp_pd(length2, shortest, _CMP_GE_OQ),
                                         _mm256_cmp_pd(along, zero, _CMP_GT_OQ));
        const __m256d turn =
            _mm256_cmp_pd(_mm256_mul_pd(along, along), _mm256_mul_pd(inner, length2), _CMP_GT_OQ);
        const int mask = _mm256_movemask_pd(_mm256_and_pd(ok, turn));
        if (mask != 15) return (mask & 3) == 3 ? k + 2 : k;
        p += 4 * stride;
    }
    return k + SurelyWithin(p, stride, count - k, dirX, dirY, shortest2, inner2);
}

bool MergeHasAvx() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return has;
}
#endif

// Whether a segment turns from a direction by less or by more than a limit, where that is
// clear by far more than rounding without the angles themselves (0); otherwise the angles
// decide (1 within, -1 beyond, 0 unsure).
class TurnBound {
public:
    // The bounds of the limit's cosine, worked out once for the many runs of one walk.
    struct Limit {
        explicit Limit(double limitDeg) : usable(limitDeg > 0.001 && limitDeg < 89.0) {
            if (!usable) return;
            const double c = std::cos(limitDeg * 3.141592653589793 / 180.0);
            inner2 = (c + 1e-9) * (c + 1e-9);
            outer2 = (c - 1e-9) * (c - 1e-9);
        }
        double inner2 = 1.0, outer2 = 1.0;
        bool usable;
    };

    TurnBound(const CPoint2D& from, const CPoint2D& to, double limitDeg, double shortest2)
        : TurnBound(from, to, Limit(limitDeg), shortest2) {}
    TurnBound(const CPoint2D& from, const CPoint2D& to, const Limit& limit, double shortest2)
        : m_shortest2(shortest2) {
        const double dx = to.x - from.x, dy = to.y - from.y;
        const double length = std::sqrt(dx * dx + dy * dy);
        m_usable = length > 0.0 && limit.usable;
        if (!m_usable) return;
        m_dx = dx / length, m_dy = dy / length;
        m_inner2 = limit.inner2;
        m_outer2 = limit.outer2;
    }
    int Classify(const CPoint2D& a, const CPoint2D& b) const {
        if (!m_usable) return 0;
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double length2 = dx * dx + dy * dy;
        // Short segments count as straight: the angles decide that.
        if (!(length2 >= 2 * m_shortest2)) return 0;
        const double along = dx * m_dx + dy * m_dy;
        if (along <= 0.0) return -1;
        if (along * along > m_inner2 * length2) return 1;
        if (along * along < m_outer2 * length2) return -1;
        return 0;
    }
    bool Usable() const { return m_usable; }
    // How many of the `count` segments from p[0] on (p[0] to p[stride], then on by `stride`)
    // Classify surely gives 1, for a usable bound (SurelyWithin).
    int WithinFrom(const CPoint2D* p, std::ptrdiff_t stride, int count) const {
#if defined(ZQ_LOOP_MERGE_AVX)
        if (MergeHasAvx()) return SurelyWithinFour(p, stride, count, m_dx, m_dy, 2 * m_shortest2, m_inner2);
#endif
#if defined(__SSE2__)
        return SurelyWithin(p, stride, count, m_dx, m_dy, 2 * m_shortest2, m_inner2);
#else
        int k = 0;
        for (; k + 2 <= count; k += 2) {
            if (Classify(p[0], p[stride]) != 1 || Classify(p[stride], p[2 * stride]) != 1) break;
            p += 2 * stride;
        }
        return k;
#endif
    }

private:
    double m_dx = 1.0, m_dy = 0.0;
    double m_inner2 = 1.0, m_outer2 = 1.0;
    double m_shortest2;
    bool m_usable = false;
};

}  // namespace

double PointDistance2(const CPoint2D& a, const CPoint2D& b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    return dx * dx + dy * dy;
}

double PointDistance(const CPoint2D& a, const CPoint2D& b) {
    return std::sqrt(PointDistance2(a, b));
}

float GetPointValue(const CPoint2D& point) {
    return std::bit_cast<float>(point.m_nAttr1);
}

void SetPointValue(CPoint2D& point, float value) {
    point.m_nAttr1 = std::bit_cast<int>(value);
}

double DirectionDifferenceDeg(double a, double b) {
    const double d = std::fabs(a - b);
    return d < 360.0 - d ? d : 360.0 - d;
}

CLoop::CLoop(int nLevel) : level(nLevel) {}

CLoop::~CLoop() {
    for (CLoop* child : children) delete child;
    children.RemoveAll();
    delete points;
}

CPoint2DList& CLoop::EnsurePoints() {
    if (points == nullptr) points = new CPoint2DList(10);
    return *points;
}

void CLoop::CopyFrom(const CLoop& other) {
    type = other.type;
    Closed = other.Closed;
    direction = other.direction;
    height = other.height;
    tolerance = other.tolerance;
    flags = other.flags;
    exportTag = other.exportTag;
    exportFlag = other.exportFlag;
    exportValue1 = other.exportValue1;
    exportValue2 = other.exportValue2;
    exportValue3 = other.exportValue3;
    auto* copy = new CPoint2DList(10);
    if (other.points != nullptr) {
        copy->ReserveExact(other.points->m_nCount);
        copy->AppendList(*other.points);
    }
    delete points;
    points = copy;
    if (other.points != nullptr) CalcBoundBox();
}

CBoundBox2D CLoop::CalcBoundBox() {
    box.Reset();
    if (points != nullptr) {
        for (const CPoint2D& p : *points) GrowBoundBox(box, p.x, p.y);
    }
    return box;
}

double CLoop::GetLength() const {
    if (points == nullptr || points->m_nCount < 2) return 0.0;
    double sum = 0.0;
    for (const CPointNode* node = points->m_pNodeHead; node->pNext != nullptr; node = node->pNext) {
        sum += PointDistance(node->data, node->pNext->data);
    }
    return sum;
}

double CLoop::GetSignedArea2() const {
    if (points == nullptr || points->m_nCount < 3) return 0.0;
    const CPoint2D& p0 = points->m_pNodeHead->data;
    double sum = 0.0;
    for (const CPointNode* node = points->m_pNodeHead->pNext; node->pNext != nullptr; node = node->pNext) {
        const CPoint2D& a = node->data;
        const CPoint2D& b = node->pNext->data;
        sum += (a.x - p0.x) * (b.y - p0.y) - (a.y - p0.y) * (b.x - p0.x);
    }
    return sum;
}

int CLoop::IsCounterClockwise() const {
    return GetSignedArea2() > 0.0 ? 1 : 0;
}

void CLoop::Reverse() {
    if (points == nullptr) return;
    if (direction == 0) {
        direction = 1;
    } else if (direction == 1) {
        direction = 0;
    }
    // In place: the links of every node swap, the list and its nodes stay.
    for (CPointNode* node = points->m_pNodeHead; node != nullptr;) {
        CPointNode* next = node->pNext;
        std::swap(node->pNext, node->pPrev);
        node = next;
    }
    std::swap(points->m_pNodeHead, points->m_pNodeTail);
}

int CLoop::Contains(const CPoint2D& p) const {
    if (!Closed || points == nullptr) return 0;
    if (!(p.x > box.m_ptMin.x && p.x < box.m_ptMax.x && p.y > box.m_ptMin.y && p.y < box.m_ptMax.y)) return 0;
    int crossings = 0;
    for (const CPointNode* node = points->m_pNodeHead; node != nullptr && node->pNext != nullptr;
         node = node->pNext) {
        const CPoint2D& a = node->data;
        const CPoint2D& b = node->pNext->data;
        const bool aAbove = p.y <= a.y;
        const bool bAbove = p.y <= b.y;
        if (aAbove == bAbove) continue;
        const double x = std::fabs(a.y - b.y) > 1e-6 ? b.x + (p.y - b.y) * (a.x - b.x) / (a.y - b.y) : b.x;
        if (p.x > x) ++crossings;
    }
    return crossings % 2;
}

void CLoop::IncrementLevel() {
    ++level;
    for (CLoop* child : children) child->IncrementLevel();
}

void CLoop::RemoveRedundantPoints(ReduceTest test) {
    if (points == nullptr || points->m_nCount < 3) return;
    const double tol2 = tolerance * tolerance;
    CPointNode* anchor = points->m_pNodeHead;
    while (anchor != nullptr && anchor->pNext != nullptr) {
        while (anchor->pNext != nullptr && anchor->pNext->data.IsEqual(anchor->data))
            points->RemoveAt(anchor->pNext);
        if (anchor->pNext == nullptr) break;
        CPointNode* b = anchor->pNext;
        const bool fast = test == ReduceTest::kFast;
        // The first direction in degrees, worked out only where the angles decide.
        double a0 = 0.0;
        bool a0Known = false;
        auto firstAngle = [&] {
            if (!a0Known) a0 = LineAngleDeg(anchor->data, b->data), a0Known = true;
            return a0;
        };
        CPointNode* previous = b;
        CPointNode* candidate = b->pNext;
        ChordWedge wedge(anchor->data, b->data, tolerance);
        const TurnBound turn(anchor->data, b->data, 10.0, 1e-6);
        wedge.Add(b->data);
        while (candidate != nullptr) {
            const int turnClass = fast ? turn.Classify(previous->data, candidate->data) : 0;
            if (turnClass < 0) break;
            if (turnClass == 0) {
                const double dir = PointDistance2(previous->data, candidate->data) < 1e-6
                                       ? firstAngle()
                                       : LineAngleDeg(previous->data, candidate->data);
                if (DirectionDifferenceDeg(dir, firstAngle()) > 10.0) break;
            }
            if (!(fast && wedge.Covers(candidate->data)) && !InnerPointsNearChord(anchor, candidate, tol2))
                break;
            if (fast) wedge.Add(candidate->data);
            previous = candidate;
            candidate = candidate->pNext;
        }
        CPointNode* keep = candidate != nullptr ? candidate->pPrev : points->m_pNodeTail;
        RemoveBetween(*points, anchor, keep);
        anchor = anchor->pNext;
    }
    if (!Closed) return;
    if (points->m_nCount < 4) {
        points->RemoveAll();
        return;
    }
    const CPoint2D p0 = points->m_pNodeHead->data;
    const CPoint2D p1 = points->m_pNodeHead->pNext->data;
    const CPoint2D pn = points->m_pNodeTail->pPrev->data;
    if (DirectionDifferenceDeg(LineAngleDeg(pn, p0), LineAngleDeg(p0, p1)) < 10.0 &&
        PointLineDistance2(p0, p1, pn) < tol2) {
        points->RemoveHead();
        points->RemoveTail();
        points->AddTail(p1);
    }
}

void CLoop::MergeCollinear(double maxAngle, ReduceTest test) {
    if (points == nullptr || points->m_nCount < 3) return;
    for (CPointNode* anchor = points->m_pNodeHead; anchor != nullptr && anchor->pNext != nullptr;
         anchor = anchor->pNext) {
        CPointNode* middle = anchor->pNext;
        const CPoint2D first = middle->data;
        const TurnBound turn(anchor->data, first, test == ReduceTest::kFast ? maxAngle : 0.0, 1e-8);
        double a0 = 0.0;
        bool a0Known = false;
        auto firstAngle = [&] {
            if (!a0Known) a0 = LineAngleDeg(anchor->data, first), a0Known = true;
            return a0;
        };
        CPointNode* candidate = middle->pNext;
        while (candidate != nullptr) {
            const int turnClass = turn.Classify(middle->data, candidate->data);
            if (turnClass < 0) break;
            if (turnClass == 0) {
                const double dir = PointDistance2(middle->data, candidate->data) < 1e-8
                                       ? firstAngle()
                                       : LineAngleDeg(middle->data, candidate->data);
                if (DirectionDifferenceDeg(dir, firstAngle()) > maxAngle) break;
            }
            points->RemoveAt(middle);
            middle = candidate;
            candidate = candidate->pNext;
        }
    }
}

namespace {

// The angles' decision where the turn test is unsure: whether the segment from middle to
// candidate turns from the run's first segment (anchor to first) by more than maxAngle. The
// first segment's angle is worked out once per run (a0Known). Apart from the walk: its
// calls would make the walk keep its state on the stack for every run.
[[gnu::noinline]] bool TurnsAway(const CPoint2D& anchor, const CPoint2D& first, const CPoint2D& middle,
                                 const CPoint2D& candidate, double maxAngle, double& a0, bool& a0Known) {
    if (!a0Known) a0 = LineAngleDeg(anchor, first), a0Known = true;
    const double dir = PointDistance2(middle, candidate) < 1e-8 ? a0 : LineAngleDeg(middle, candidate);
    return DirectionDifferenceDeg(dir, a0) > maxAngle;
}

// MergeCollinearRun's walk over the points at(0) .. at(n - 1), at(k) = base[kStride * k], the
// kept ones written back in place: at(w) is written only after every point past it was read.
template <int kStride>
int MergeCollinearWalk(CPoint2D* base, int n, double maxAngle, CLoop::ReduceTest test) {
    if (n < 3) return n;
    auto at = [base](int k) -> CPoint2D& { return base[kStride * k]; };
    // As MergeCollinear walks its list: the kept points move to the front, each run's last
    // point becoming the next anchor. A kept point never lands past one still to be read.
    const TurnBound::Limit limit(test == CLoop::ReduceTest::kFast ? maxAngle : 0.0);
    double a0 = 0.0;
    bool a0Known = false;
    // Segments tested one by one at a run's start: fewer where a block test is cheaper.
#if defined(ZQ_LOOP_MERGE_AVX)
    const int firstOneByOne = MergeHasAvx() ? 1 : 4;
#else
    const int firstOneByOne = 4;
#endif
    int w = 0;
    int r = 1;
    // Within a run nothing is written: the middle point is always the one before the
    // candidate, read in place.
    while (r < n) {
        const CPoint2D& first = at(r);
        const CPoint2D& anchor = at(w);
        const TurnBound turn(anchor, first, limit, 1e-8);
        a0Known = false;
        // Whether the segment from p[0] to the next point ends the run.
        auto ends = [&](const CPoint2D* p) {
            const CPoint2D& middle = p[0];
            const CPoint2D& candidate = p[kStride];
            const int turnClass = turn.Classify(middle, candidate);
            if (turnClass < 0) return true;
            if (turnClass == 0) [[unlikely]] {
                return TurnsAway(anchor, first, middle, candidate, maxAngle, a0, a0Known);
            }
            return false;
        };
        // The candidate c and the point before it, at(c - 1), walked together.
        int c = r + 1;
        const CPoint2D* middle = &at(r);
        // The first segments one by one: a run of a few (a curve of short sides) would pay
        // for block tests that fail. Then the segments a block test passes go first.
        const int oneByOne = turn.Usable() ? std::min(n, r + 1 + firstOneByOne) : n;
        for (; c < oneByOne; ++c, middle += kStride) {
            if (ends(middle)) break;
        }
        if (c == oneByOne) {
            for (; c < n; ++c, middle += kStride) {
                const int passed = turn.WithinFrom(middle, kStride, n - c);
                c += passed;
                middle += kStride * passed;
                if (c >= n || ends(middle)) break;
            }
        }
        at(++w) = *middle;
        r = c;
    }
    return w + 1;
}

}  // namespace

int MergeCollinearRun(CPoint2D* points, int n, double maxAngle, CLoop::ReduceTest test) {
    return MergeCollinearWalk<1>(points, n, maxAngle, test);
}

int MergeCollinearRunReversed(CPoint2D* points, int n, double maxAngle, CLoop::ReduceTest test) {
    // Walked from the back, the kept points gather at the back, the first kept one last;
    // they are few where the merge matters, and are turned round to the front after.
    if (n < 1) return n;
    const int m = MergeCollinearWalk<-1>(points + (n - 1), n, maxAngle, test);
    std::reverse(points + (n - m), points + n);
    std::copy(points + (n - m), points + n, points);
    return m;
}

// RemoveRedundantRun's candidates of a run tested by the plain chord test alone.
constexpr int kPlainChordCandidates = 4;

int RemoveRedundantRun(CPoint2D* points, int n, double tolerance, bool closed, CLoop::ReduceTest test) {
    if (n < 3) return n;
    // As RemoveRedundantPoints walks its list, the kept points moved to the front. The points
    // between an anchor and a candidate are still the input's own: a run is cut only after
    // its end is found.
    const double tol2 = tolerance * tolerance;
    const bool fast = test == CLoop::ReduceTest::kFast;
    const TurnBound::Limit limit(10.0);
    int w = 0;
    int r = 1;
    while (r < n) {
        const CPoint2D anchor = points[w];
        while (r < n && points[r].IsEqual(anchor)) ++r;
        if (r == n) break;
        const int b = r;
        double a0 = 0.0;
        bool a0Known = false;
        auto firstAngle = [&] {
            if (!a0Known) a0 = LineAngleDeg(anchor, points[b]), a0Known = true;
            return a0;
        };
        auto innerNearChord = [&](int to) {
            for (int k = b; k < to; ++k) {
                if (PointLineDistance2(points[k], anchor, points[to]) > tol2) return false;
            }
            return true;
        };
        const TurnBound turn(anchor, points[b], limit, 1e-6);
        // Most runs end within a few candidates, whose plain tests cost less than a wedge:
        // it is made (from the points passed so far) only for a run that gets further.
        std::optional<ChordWedge> wedge;
        int c = b + 1;
        for (; c < n; ++c) {
            const CPoint2D& previous = points[c - 1];
            const CPoint2D& candidate = points[c];
            const int turnClass = fast ? turn.Classify(previous, candidate) : 0;
            if (turnClass < 0) break;
            if (turnClass == 0) {
                const double dir = PointDistance2(previous, candidate) < 1e-6 ? firstAngle()
                                                                                : LineAngleDeg(previous, candidate);
                if (DirectionDifferenceDeg(dir, firstAngle()) > 10.0) break;
            }
            if (!fast || c - b <= kPlainChordCandidates) {
                if (!innerNearChord(c)) break;
                continue;
            }
            if (!wedge) {
                wedge.emplace(anchor, points[b], tolerance);
                for (int k = b; k < c; ++k) wedge->Add(points[k]);
            }
            if (!wedge->Covers(candidate) && !innerNearChord(c)) break;
            wedge->Add(candidate);
        }
        const int keep = c - 1;
        points[++w] = points[keep];
        r = keep + 1;
    }
    int m = w + 1;
    if (!closed) return m;
    if (m < 4) return 0;
    const CPoint2D p0 = points[0];
    const CPoint2D p1 = points[1];
    const CPoint2D pn = points[m - 2];
    if (DirectionDifferenceDeg(LineAngleDeg(pn, p0), LineAngleDeg(p0, p1)) < 10.0 &&
        PointLineDistance2(p0, p1, pn) < tol2) {
        // The seam moves to p1: the first and the closing point go, p1 closes the loop.
        for (int k = 0; k + 2 < m; ++k) points[k] = points[k + 1];
        points[m - 2] = p1;
        m -= 1;
    }
    return m;
}

void CLoop::Simplify(double tol) {
    if (points == nullptr || points->m_nCount < 3) return;
    const double tol2 = tol * tol;
    CPointNode* anchor = points->m_pNodeHead;
    while (anchor != nullptr && anchor->pNext != nullptr) {
        CPointNode* keep = points->m_pNodeTail;
        for (CPointNode* candidate = anchor->pNext->pNext; candidate != nullptr;
             candidate = candidate->pNext) {
            if (!InnerPointsNearChord(anchor, candidate, tol2)) {
                keep = candidate->pPrev;
                break;
            }
        }
        RemoveBetween(*points, anchor, keep);
        anchor = keep;
    }
}

void CLoop::StartAtNearest(const CPoint2D& p) {
    if (!Closed || points == nullptr || points->m_nCount == 0) return;
    CPointNode* nearest = points->m_pNodeHead;
    double best = 1e10;
    for (CPointNode* node = points->m_pNodeHead; node != nullptr; node = node->pNext) {
        const double d2 = PointDistance2(node->data, p);
        if (d2 < best) {
            best = d2;
            nearest = node;
        }
    }
    StartAtNode(nearest);
}

namespace {

// Drops the closing duplicate and rotates the points until `isStart` accepts the first one,
// then closes the loop again with closing(first); without a match the order is as before
// and the first point is repeated. 1 when found.
template <class IsStart, class Closing>
int RotateClosedLoop(CPoint2DList& points, IsStart isStart, Closing closing) {
    points.RemoveTail();
    const int count = points.m_nCount;
    for (int i = 0; i < count; ++i) {
        if (isStart(points.m_pNodeHead)) {
            points.AddTail(closing(points.m_pNodeHead->data));
            return 1;
        }
        points.AddTail(points.m_pNodeHead->data);
        points.RemoveHead();
    }
    if (points.m_nCount > 0) points.AddTail(points.m_pNodeHead->data);
    return 0;
}

}  // namespace

int CLoop::StartAtNode(CPointNode* node) {
    if (!Closed || points == nullptr || points->m_nCount == 0) return 0;
    return RotateClosedLoop(
        *points, [node](const CPointNode* first) { return first == node; },
        [](const CPoint2D& first) { return first; });
}

int CLoop::StartAtPoint(const CPoint2D& p) {
    if (!Closed || points == nullptr || points->m_nCount == 0) return 0;
    return RotateClosedLoop(
        *points, [&p](const CPointNode* first) { return first->data.IsEqual(p); },
        [&p](const CPoint2D&) { return p; });
}

CLoop* CLoop::ExtractPiece(int fromHead, int wantPiece, double cut, double keep) {
    CLoop* piece = nullptr;
    if (wantPiece) {
        piece = new CLoop(0);
        piece->EnsurePoints();
    }
    if (points == nullptr || points->m_nCount < 2) return piece;

    double sum = 0.0;
    for (const CPointNode* node = points->m_pNodeHead; node->pNext != nullptr && sum < cut + keep;
         node = node->pNext) {
        sum += PointDistance(node->data, node->pNext->data);
    }
    const double remove = sum < cut + keep ? sum - keep : cut;
    if (remove < 0.01) return piece;

    auto endNode = [&]() { return fromHead ? points->m_pNodeHead : points->m_pNodeTail; };
    auto addToPiece = [&](const CPoint2D& point) {
        if (piece == nullptr) return;
        if (fromHead) {
            piece->points->AddTail(point);
        } else {
            piece->points->AddHead(point);
        }
    };

    CPoint2D q = endNode()->data;
    double left = remove;
    bool first = true;
    while (points->m_nCount > 0) {
        CPointNode* end = endNode();
        const CPoint2D e = end->data;
        const double d = first ? 0.0 : PointDistance(q, e);
        first = false;
        if (std::fabs(d - left) < 0.01) {
            addToPiece(e);
            break;
        }
        if (d < left) {
            points->RemoveAt(end);
            addToPiece(e);
            q = e;
            left -= d;
            continue;
        }
        const CPoint2D x = PointAlongLine(q, e, 1, left);
        if (fromHead) {
            points->AddHead(x);
        } else {
            points->AddTail(x);
        }
        addToPiece(x);
        break;
    }
    return piece;
}

void CLoop::PrependPointsOf(CLoop& other, int bits) {
    if (other.points == nullptr) return;
    CPoint2DList& own = EnsurePoints();
    for (CPointNode* node = other.points->m_pNodeTail; node != nullptr; node = node->pPrev) {
        if (own.m_nCount > 0 && node->data.IsEqual(own.m_pNodeHead->data)) continue;
        node->data.m_nAttr2 |= bits;
        own.AddHead(node->data);
    }
}

void CLoop::AppendPointsOf(CLoop& other, int bits) {
    if (other.points == nullptr) return;
    CPoint2DList& own = EnsurePoints();
    for (CPointNode* node = other.points->m_pNodeHead; node != nullptr; node = node->pNext) {
        if (own.m_nCount > 0 && node->data.IsEqual(own.m_pNodeTail->data)) continue;
        node->data.m_nAttr2 |= bits;
        own.AddTail(node->data);
    }
}

CLoop* CLoop::FromHatch(const CHatch& hatch, int nFlags, double dHeight) {
    auto* loop = new CLoop(0);
    loop->height = dHeight;
    loop->type = hatch.type;
    loop->flags = nFlags;
    loop->direction = 2;
    loop->Closed = 0;
    CPoint2DList& list = loop->EnsurePoints();
    CPoint2D previous(-1e10, -1e10);
    for (const CEdge2D& edge : hatch) {
        if (!edge.m_ptStart.IsEqual(previous)) {
            CPoint2D start = edge.m_ptStart;
            SetPointValue(start, kHatchStartMark);
            list.AddTail(start);
        }
        if (!edge.m_ptEnd.IsEqual(edge.m_ptStart)) {
            CPoint2D end = edge.m_ptEnd;
            SetPointValue(end, kHatchEndMark);
            list.AddTail(end);
        }
        previous = edge.m_ptEnd;
    }
    loop->CalcBoundBox();
    return loop;
}
