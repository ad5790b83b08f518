#pragma once
// Operations on scan lists: the sorted crossing points the slicer's hatching collects along
// one scan line, consecutive points pairing up as intervals (1st-2nd, 3rd-4th, ...).
//
// Conventions:
// - A scan list is a CPoint2DList ordered by x ascending; x is the position along the line.
// - y is not a coordinate but the point's kind, a whole number stored in the double:
//   0 / 1 start / end of an interval of the first set, 2 / 3 of the second set (a first-set
//   list becomes a second-set list by adding 2 to every kind); other values (10, 11, ...)
//   are the caller's marks and are left alone by the depth and set operations.
// - Both attributes travel with each point; removing a point unlinks its node; the order
//   of the remaining points never changes. The fused merges below may instead write their
//   result over dst's nodes in order: a node of dst then holds whichever point comes there.

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "geometry/plane_geometry.h"

inline constexpr double kScanStartFirst = 0.0;
inline constexpr double kScanEndFirst = 1.0;
inline constexpr double kScanStartSecond = 2.0;
inline constexpr double kScanEndSecond = 3.0;

// The `shorter` of the passes below: no interval is too short.
inline constexpr double kKeepShortIntervals = -std::numeric_limits<double>::infinity();

// Inserts copies of src's points into dst keeping dst ordered by x; a point of equal x goes
// after the points already there; each search goes on from where the previous point went.
void MergeScanPoints(CPoint2DList& dst, const CPoint2DList& src);
// Gives src's pairs the kinds startKind / endKind (in src itself), then inserts copies of
// the pairs into dst ordered by the sum of each pair's two x values.
void MergeScanIntervals(CPoint2DList& dst, CPoint2DList& src, double startKind, double endKind);
// The passes below that keep or drop each point by the kinds before it also drop, as they
// go, the intervals they leave shorter than `shorter`: RemoveShortScanIntervals(list or dst,
// shorter) after them, in the same walk.

// Union of the first-set intervals.
void UniteScanIntervals(CPoint2DList& list, double shorter = kKeepShortIntervals);
// The parts covered by at least two first-set intervals.
void IntersectScanIntervals(CPoint2DList& list);
// The parts covered by at least n first-set intervals.
void KeepScanIntervalsDepth(CPoint2DList& list, int n, double shorter = kKeepShortIntervals);
// First set minus second set (kinds are not renumbered).
void FilterScanIntervalKinds(CPoint2DList& list, double shorter = kKeepShortIntervals);
// MergeScanPoints(dst, src) followed by FilterScanIntervalKinds(dst), in one walk: the
// points the filter would drop at once are never inserted, so dst ends the same, point for
// point, without the copies of src that the difference removes again.
void MergeFilterScanPoints(CPoint2DList& dst, const CPoint2DList& src, double shorter = kKeepShortIntervals);
// MergeScanPoints(dst, src) followed by UniteScanIntervals(dst), the same way.
void MergeUniteScanPoints(CPoint2DList& dst, const CPoint2DList& src, double shorter = kKeepShortIntervals);
// MergeScanPoints(dst, src) followed by KeepScanIntervalsDepth(dst, n), the same way.
void MergeKeepScanDepth(CPoint2DList& dst, const CPoint2DList& src, int n,
                        double shorter = kKeepShortIntervals);
// UniteScanIntervals(src), 2 added to every kind left in src, then
// MergeFilterScanPoints(dst, src), in one walk of src: both lists end as those three steps
// leave them (src united and renumbered), a strip of an inward offset read once.
void MergeFilterUnitedStrip(CPoint2DList& dst, CPoint2DList& src, double shorter = kKeepShortIntervals);
// UniteScanIntervals(src) then MergeUniteScanPoints(dst, src): both lists end as those two
// steps leave them; a strip that is united already is not walked twice.
void MergeUniteUnitedStrip(CPoint2DList& dst, CPoint2DList& src, double shorter = kKeepShortIntervals);
// A strip line's point held in an array rather than a list: its x and kind, attributes 0.
struct CScanSlot {
    double x;
    double kind;
};

// SortByX(src, 8) for slots that come four bands in arrival order (src[0..1], src[2..3], ...,
// each a start and an end) where every band is in order and all lie apart (an end before the
// next band's start): the stable sort then moves each band whole, to its rank among the
// starts. False, with the slots as they were, for any other slots (an x not a number too).
inline bool SortFourBandsApartByX(CScanSlot* src) {
    // The bands as they came, whole, for the moves; their x for the compares.
    CScanSlot came[8];
    std::memcpy(came, src, sizeof came);
    const double s0 = came[0].x, e0 = came[1].x, s1 = came[2].x, e1 = came[3].x;
    const double s2 = came[4].x, e2 = came[5].x, s3 = came[6].x, e3 = came[7].x;
    if (!(s0 <= e0) || !(s1 <= e1) || !(s2 <= e2) || !(s3 <= e3)) return false;
    // Numbers all: each pair of starts decides one rank (bands of a shared start never lie
    // apart, so either way of a tie is then undone below).
    const int a01 = s0 > s1 ? 1 : 0, a02 = s0 > s2 ? 1 : 0, a03 = s0 > s3 ? 1 : 0;
    const int a12 = s1 > s2 ? 1 : 0, a13 = s1 > s3 ? 1 : 0, a23 = s2 > s3 ? 1 : 0;
    const int r0 = a01 + a02 + a03;
    const int r1 = 1 - a01 + a12 + a13;
    const int r2 = 2 - a02 - a12 + a23;
    const int r3 = 6 - r0 - r1 - r2;
    std::memcpy(src + 2 * r0, came, 2 * sizeof(CScanSlot));
    std::memcpy(src + 2 * r1, came + 2, 2 * sizeof(CScanSlot));
    std::memcpy(src + 2 * r2, came + 4, 2 * sizeof(CScanSlot));
    std::memcpy(src + 2 * r3, came + 6, 2 * sizeof(CScanSlot));
    if (src[1].x < src[2].x && src[3].x < src[4].x && src[5].x < src[6].x) return true;
    std::memcpy(src, came, sizeof came);
    return false;
}

// MergeFilterUnitedStrip / MergeUniteUnitedStrip with `src` the points [src, src + n) of a
// strip, in list order: true when they left dst as the list versions would for a list of
// those points; false, with dst as it was, when the caller is to make the list and take the
// list version. The slots are only read.
bool MergeFilterUnitedSlots(CPoint2DList& dst, const CScanSlot* src, int n, double shorter);
bool MergeUniteUnitedSlots(CPoint2DList& dst, const CScanSlot* src, int n, double shorter);
// Whether the slots' kinds are a start, an end, a start, ... exactly (a start of -0 is left
// to the slower ways): their bits against the two kinds', one test for all of them.
inline bool SlotsAlternate(const CScanSlot* src, int n) {
    constexpr std::uint64_t kEndBits = std::bit_cast<std::uint64_t>(kScanEndFirst);
    static_assert(std::bit_cast<std::uint64_t>(kScanStartFirst) == 0);
    std::uint64_t differ = 0;
    int j = 0;
    for (; j + 1 < n; j += 2) {
        differ |= std::bit_cast<std::uint64_t>(src[j].kind) |
                  (std::bit_cast<std::uint64_t>(src[j + 1].kind) ^ kEndBits);
    }
    if (j < n) differ |= std::bit_cast<std::uint64_t>(src[j].kind);
    return differ == 0;
}

// MergeFilterUnitedSlots (kFilter) or MergeUniteUnitedSlots of 4 slots into a line of 2
// points, for a line of one interval and a strip of two bands whose walls cross the
// interval's ends, as on most lines of an offset: the result is two points known from a few
// compares, written over the line's two nodes (or both dropped as too short). False, with
// the line as it was, for any other case. Inline: the offsetter's walk over its lines
// takes it for most of them.
template <bool kFilter>
bool MergeTwoBandsIntoInterval(CPoint2DList& dst, const CScanSlot* src, double length) {
    CPoint2D& a = dst.m_pNodeHead->data;
    CPoint2D& b = dst.m_pNodeTail->data;
    if (a.y != kScanStartFirst || b.y != kScanEndFirst || !SlotsAlternate(src, 4)) return false;
    // The walk passes a line point before the first slot (from the one the point before went
    // to) that it is not right of: the tests below are its steps for the cases taken here.
    CPoint2D p;
    CPoint2D q;
    if constexpr (kFilter) {
        // a inside the first band and b inside the second: the part between them is left.
        if (a.x <= src[0].x || !(a.x <= src[1].x) || b.x <= src[1].x || b.x <= src[2].x ||
            !(b.x <= src[3].x)) {
            return false;
        }
        p = CPoint2D(src[1].x, kScanEndSecond);
        q = CPoint2D(src[2].x, kScanStartSecond);
    } else {
        // a before the first band's end and b after the second's start: the union runs from
        // the first of a and that band's start to the last of b and the other's end.
        const bool aFirst = a.x <= src[0].x;
        if (!aFirst && !(a.x <= src[1].x)) return false;
        if ((aFirst && b.x <= src[0].x) || b.x <= src[1].x || b.x <= src[2].x) return false;
        p = aFirst ? a : CPoint2D(src[0].x, src[0].kind);
        q = b.x <= src[3].x ? CPoint2D(src[3].x, src[3].kind) : b;
    }
    if (q.x - p.x < length) {
        dst.RemoveAt(dst.m_pNodeTail);
        dst.RemoveAt(dst.m_pNodeTail);
        return true;
    }
    a = p;
    b = q;
    return true;
}

// MergeTwoBandsIntoInterval<kFilter>(dst, sorted, length) for slots that come two bands in
// arrival order (src[0..1] and src[2..3], each a start and an end): `sorted` is them sorted by
// x (SortByX), read here without being moved where the bands do not overlap (in order, or the
// second wholly before the first). False, with dst as it was, for any line it leaves to the
// sort and the merges after it: bands out of order or overlapping, kinds not exactly 0, 1
// (a start of -0 too), a result too short. Inline for the same reason as the merge.
template <bool kFilter>
bool MergeTwoUnsortedBandsIntoInterval(CPoint2DList& dst, const CScanSlot* src, double length) {
    CPoint2D& a = dst.m_pNodeHead->data;
    CPoint2D& b = dst.m_pNodeTail->data;
    constexpr std::uint64_t kEndBits = std::bit_cast<std::uint64_t>(kScanEndFirst);
    // The line's kinds and the slots' in one test of their bits.
    const std::uint64_t starts = std::bit_cast<std::uint64_t>(a.y) |
                                 std::bit_cast<std::uint64_t>(src[0].kind) |
                                 std::bit_cast<std::uint64_t>(src[2].kind);
    const std::uint64_t ends = (std::bit_cast<std::uint64_t>(b.y) ^ kEndBits) |
                               (std::bit_cast<std::uint64_t>(src[1].kind) ^ kEndBits) |
                               (std::bit_cast<std::uint64_t>(src[3].kind) ^ kEndBits);
    if ((starts | ends) != 0) return false;
    // The merge of the bands sorted: (s0, s1) then (s2, s3).
    const auto merge =
        [&a, &b, length ](double s0, double s1, double s2, double s3) __attribute__((always_inline)) {
        const double ax = a.x;
        const double bx = b.x;
        if constexpr (kFilter) {
            if (ax <= s0 || !(ax <= s1) || bx <= s1 || bx <= s2 || !(bx <= s3) || s2 - s1 < length)
                return false;
            a = CPoint2D(s1, kScanEndSecond);
            b = CPoint2D(s2, kScanStartSecond);
        } else {
            const bool aFirst = ax <= s0;
            if (!aFirst && !(ax <= s1)) return false;
            if ((aFirst && bx <= s0) || bx <= s1 || bx <= s2) return false;
            const bool bLast = !(bx <= s3);
            if ((bLast ? bx : s3) - (aFirst ? ax : s0) < length) return false;
            // A kept end of the line keeps its node's point as it is.
            if (!aFirst) a = CPoint2D(s0, kScanStartFirst);
            if (!bLast) b = CPoint2D(s3, kScanEndFirst);
        }
        return true;
    };
    const double x0 = src[0].x;
    const double x1 = src[1].x;
    const double x2 = src[2].x;
    const double x3 = src[3].x;
    // The sort's compares for bands that stay whole; each order its own merge, so that no
    // value moves between registers.
    if (x0 > x1 || x2 > x3) return false;
    if (!(x1 > x2)) return merge(x0, x1, x2, x3);
    return x0 > x3 && merge(x2, x3, x0, x1);
}
// Joins consecutive intervals whose gap (2nd-3rd, 4th-5th, ... point) is shorter than length.
void CloseShortScanGaps(CPoint2DList& list, double length);
// Drops intervals (1st-2nd, 3rd-4th, ... point) shorter than length; a trailing unpaired
// point stays.
void RemoveShortScanIntervalsWalked(CPoint2DList& list, double length);
// The same; a line of one interval (most of them) inline, without the walk.
inline void RemoveShortScanIntervals(CPoint2DList& list, double length) {
    if (list.m_nCount == 2) {
        CPoint2DList::CNode* const a = list.m_pNodeHead;
        CPoint2DList::CNode* const b = list.m_pNodeTail;
        if (b->data.x - a->data.x < length) {
            list.RemoveAt(a);
            list.RemoveAt(b);
        }
        return;
    }
    RemoveShortScanIntervalsWalked(list, length);
}
