#include "geometry/scan_intervals.h"

using Node = CPoint2DList::CNode;

void MergeScanPoints(CPoint2DList& dst, const CPoint2DList& src) {
    Node* pos = dst.m_pNodeHead;
    for (const Node* s = src.m_pNodeHead; s != nullptr; s = s->pNext) {
        while (pos != nullptr && pos->data.x <= s->data.x) pos = pos->pNext;
        if (pos == nullptr) {
            dst.AddTail(s->data);
        } else {
            dst.InsertBefore(pos, s->data);
        }
    }
}

void MergeScanIntervals(CPoint2DList& dst, CPoint2DList& src, double startKind, double endKind) {
    for (Node* a = src.m_pNodeHead; a != nullptr && a->pNext != nullptr; a = a->pNext->pNext) {
        a->data.y = startKind;
        a->pNext->data.y = endKind;
    }
    Node* pos = dst.m_pNodeHead;
    for (Node* a = src.m_pNodeHead; a != nullptr && a->pNext != nullptr; a = a->pNext->pNext) {
        const Node* b = a->pNext;
        const double sum = a->data.x + b->data.x;
        while (pos != nullptr && pos->pNext != nullptr && pos->data.x + pos->pNext->data.x <= sum) {
            pos = pos->pNext->pNext;
        }
        // A trailing unpaired point of dst has no sum to compare: the pair goes to the end.
        if (pos != nullptr && pos->pNext == nullptr) pos = nullptr;
        if (pos == nullptr) {
            dst.AddTail(a->data);
            dst.AddTail(b->data);
        } else {
            dst.InsertBefore(pos, a->data);
            dst.InsertBefore(pos, b->data);
        }
    }
}

namespace {

// The rules that decide each point of a list from the kinds before it alone: one walk keeps
// or drops every point, and the fused merges below decide the same way as they merge.

// UniteScanIntervals' step for one point in list order.
struct CUnionRule {
    int depth = 0;

    bool Keep(double kind) {
        if (kind == kScanStartFirst) return depth++ <= 0;
        if (kind == kScanEndFirst) return depth-- < 2;
        return true;
    }
};

// KeepScanIntervalsDepth's step for one point in list order.
struct CDepthRule {
    int depth = 0;
    int n;

    bool Keep(double kind) {
        if (kind == kScanStartFirst) return ++depth >= n;
        if (kind == kScanEndFirst) return depth-- >= n;
        return true;
    }
};

// FilterScanIntervalKinds' step for one point in list order; false when it drops the point.
struct CKindFilter {
    bool insideFirst = false;
    bool insideSecond = false;

    bool Keep(double kind) {
        // One compare per kind, the common ones first.
        if (kind == kScanStartFirst) {
            insideFirst = true;
            return !insideSecond;
        }
        if (kind == kScanEndFirst) {
            insideFirst = false;
            return !insideSecond;
        }
        if (kind == kScanStartSecond) {
            insideSecond = true;
            return insideFirst;
        }
        if (kind == kScanEndSecond) {
            insideSecond = false;
            return insideFirst;
        }
        return true;
    }
};

// RemoveShortScanIntervals run behind a walk: told each point the walk keeps, in order, it
// drops a pair (1st-2nd, 3rd-4th, ... point kept) shorter than `length` as soon as the pair
// is complete. Both points lie behind the walk by then, so the walk goes on undisturbed.
struct CShortPairs {
    double length;
    Node* start = nullptr;

    void Kept(CPoint2DList& list, Node* node) {
        if (start == nullptr) {
            start = node;
            return;
        }
        if (node->data.x - start->data.x < length) {
            list.RemoveAt(start);
            list.RemoveAt(node);
        }
        start = nullptr;
    }
};

// Drops the points `rule` drops, in list order, and then the kept pairs shorter than length.
template <class Rule>
void KeepByRule(CPoint2DList& list, Rule& rule, double length) {
    CShortPairs pairs{length};
    for (Node* n = list.m_pNodeHead; n != nullptr;) {
        Node* next = n->pNext;
        if (!rule.Keep(n->data.y)) {
            list.RemoveAt(n);
        } else {
            pairs.Kept(list, n);
        }
        n = next;
    }
}

}  // namespace

void UniteScanIntervals(CPoint2DList& list, double shorter) {
    CUnionRule rule;
    KeepByRule(list, rule, shorter);
}

void IntersectScanIntervals(CPoint2DList& list) {
    int depth = 0;
    for (Node* n = list.m_pNodeHead; n != nullptr;) {
        Node* next = n->pNext;
        if (n->data.y == kScanStartFirst) {
            if (depth == 0) list.RemoveAt(n);
            ++depth;
        } else if (n->data.y == kScanEndFirst) {
            if (depth == 1) list.RemoveAt(n);
            --depth;
        }
        n = next;
    }
}

void KeepScanIntervalsDepth(CPoint2DList& list, int n, double shorter) {
    CDepthRule rule{0, n};
    KeepByRule(list, rule, shorter);
}

void FilterScanIntervalKinds(CPoint2DList& list, double shorter) {
    CKindFilter filter;
    KeepByRule(list, filter, shorter);
}

namespace {

// MergeScanPoints(dst, src) and then a pass of `rule` over dst, in one walk. The merged order
// is MergeScanPoints': each src point goes before the first dst point (of those not yet
// passed) with a larger x. Each rule decides a point from the kinds before it alone, so
// deciding in that order keeps the same points, and a src point it drops is never inserted.
// (Out of line: most lines take the alternating merges below, and their callers need not
// pay for this walk's registers.)
template <class Rule>
[[gnu::noinline]] void MergeKeeping(CPoint2DList& dst, const CPoint2DList& src, Rule& rule, double length) {
    CShortPairs pairs{length};
    Node* pos = dst.m_pNodeHead;
    auto passDst = [&]() {
        Node* next = pos->pNext;
        if (!rule.Keep(pos->data.y)) {
            dst.RemoveAt(pos);
        } else {
            pairs.Kept(dst, pos);
        }
        pos = next;
    };
    for (const Node* s = src.m_pNodeHead; s != nullptr; s = s->pNext) {
        while (pos != nullptr && pos->data.x <= s->data.x) passDst();
        if (!rule.Keep(s->data.y)) continue;
        pairs.Kept(dst, pos == nullptr ? dst.AddTail(s->data) : dst.InsertBefore(pos, s->data));
    }
    while (pos != nullptr) passDst();
}

// Where both lists alternate start, end, start, ... of one set each (as the offsetter's
// lines mostly do), each rule above keeps or drops a point by one bit alone: whether the walk
// is inside an interval of the other list there, the parity of the other list's points
// passed. The merges below then decide a point without reading its kind, and write the
// result over dst's own nodes: a node is taken or given back only for the points by which
// the line grows or shrinks, where the walk on the list inserts every kept src point and
// unlinks every dropped dst point (most lines of an offset swap two points for two).
struct CParityRule {
    // Indexed by whether the walk is inside the other list: keep a point of dst, of src.
    bool keepDst[2];
    bool keepSrc[2];
};

// FilterScanIntervalKinds: dst the first set, src the second.
constexpr CParityRule kFilterParity{{true, false}, {false, true}};
// UniteScanIntervals: both the first set.
constexpr CParityRule kUnionParity{{true, false}, {true, false}};

// KeepScanIntervalsDepth(n), both the first set: the depth at a point is 1 (its own interval)
// plus the other list's bit, for a start (after it) and an end (before it) alike.
CParityRule DepthParity(int n) {
    const bool outside = 1 >= n;
    const bool inside = 2 >= n;
    return {{outside, inside}, {outside, inside}};
}

constexpr double kFirstKinds[2] = {kScanStartFirst, kScanEndFirst};
constexpr double kSecondKinds[2] = {kScanStartSecond, kScanEndSecond};

// Whether the list's kinds are kinds[0], kinds[1], kinds[0], ... in order.
bool Alternates(const CPoint2DList& list, const double (&kinds)[2]) {
    int parity = 0;
    for (const Node* n = list.m_pNodeHead; n != nullptr; n = n->pNext, parity ^= 1) {
        if (n->data.y != kinds[parity]) return false;
    }
    return true;
}

// Alternates(list, kFirstKinds), and where it holds RemoveShortScanIntervals(list, length): the
// kinds and the lengths read in one walk, a second one only where some interval is short.
inline bool DropShortIfAlternating(CPoint2DList& list, double length) {
    bool anyShort = false;
    const Node* n = list.m_pNodeHead;
    for (; n != nullptr && n->pNext != nullptr; n = n->pNext->pNext) {
        const Node* e = n->pNext;
        if (n->data.y != kScanStartFirst || e->data.y != kScanEndFirst) return false;
        anyShort |= e->data.x - n->data.x < length;
    }
    if (n != nullptr && n->data.y != kScanStartFirst) return false;
    if (anyShort) RemoveShortScanIntervals(list, length);
    return true;
}

// MergeKeeping(dst, src, CUnionRule, length) into an empty dst where src's kinds alternate as
// the first set's, so that the union keeps every point: src's pairs copied but the short
// ones. False, with dst untouched, where they do not alternate.
bool CopyAlternatingInto(CPoint2DList& dst, const CPoint2DList& src, double length) {
    if (!Alternates(src, kFirstKinds)) return false;
    const Node* n = src.m_pNodeHead;
    for (; n != nullptr && n->pNext != nullptr; n = n->pNext->pNext) {
        const Node* e = n->pNext;
        if (!(e->data.x - n->data.x < length)) dst.AddTailPair(n->data, e->data);
    }
    if (n != nullptr) dst.AddTail(n->data);
    return true;
}

// Lines up to this many points together are decided in an array on the stack.
constexpr int kHeldPoints = 64;

// Whether the alternating merges take the lines: they fit, and dst is not empty (into an
// empty line the walk on the lists adds the points it keeps at the tail, nothing to save).
template <class Src>
bool FitsHeld(const CPoint2DList& dst, const Src& src) {
    return dst.m_nCount != 0 && dst.m_nCount + src.m_nCount <= kHeldPoints;
}

// A point held: CPoint2D's fields, without its constructor (the array is not filled first).
struct CHeldPoint {
    double x, y;
    int attr1, attr2;
};

// dst becomes the kept points: its nodes are overwritten in order, the ones left over
// removed from the tail, or nodes added at the tail for the rest.
inline void WriteKept(CPoint2DList& dst, const CHeldPoint* kept, int n) {
    // The list's count bounds the walk over its nodes: no end to look for on the way.
    const int over = n < dst.m_nCount ? n : dst.m_nCount;
    int k = 0;
    for (Node* node = dst.m_pNodeHead; k < over; node = node->pNext, ++k) {
        CPoint2D& d = node->data;
        d.x = kept[k].x;
        d.y = kept[k].y;
        d.m_nAttr1 = kept[k].attr1;
        d.m_nAttr2 = kept[k].attr2;
    }
    for (; k < n; ++k) dst.AddTail(CPoint2D(kept[k].x, kept[k].y, kept[k].attr1, kept[k].attr2));
    while (dst.m_nCount > n) dst.RemoveAt(dst.m_pNodeTail);
}

// MergeAlternating for one interval in each list, as most lines of two regions combined
// have: the src points before which dst's two points go decide every point. The rule's four
// bits are constants (keep a point of dst outside src, inside it; of src outside dst, inside
// it), so that each order of the four points is a few fixed steps. Taken inline by each
// caller.
template <bool kDstOut, bool kDstIn, bool kSrcOut, bool kSrcIn, class Src>
[[gnu::always_inline]] inline bool MergeIntervals(CPoint2DList& dst, const Src& src,
                                                  const double (&srcKinds)[2], double length) {
    Node* const first = dst.m_pNodeHead;
    Node* const second = dst.m_pNodeTail;
    // Copies: the result is written over dst's nodes.
    const CPoint2D a = first->data;
    const CPoint2D b = second->data;
    const CPoint2D s0 = src.m_pNodeHead->data;
    const CPoint2D s1 = src.m_pNodeTail->data;
    if (a.y != kScanStartFirst || b.y != kScanEndFirst || s0.y != srcKinds[0] || s1.y != srcKinds[1])
        return false;
    const CPoint2D* kept[4];
    int n = 0;
    auto keep = [&](bool rule, const CPoint2D& p) __attribute__((always_inline)) {
        if (!rule) return;
        kept[n] = &p;
        ++n;
        if ((n & 1) == 0 && kept[n - 1]->x - kept[n - 2]->x < length) n -= 2;
    };
    // The walk passes a dst point before the first src point (from the one the point before
    // went to) that it is not right of: inside src there when that is an end.
    if (a.x <= s0.x) {
        keep(kDstOut, a);
        if (b.x <= s0.x) {
            keep(kDstOut, b);
            keep(kSrcOut, s0);
            keep(kSrcOut, s1);
        } else if (b.x <= s1.x) {
            keep(kSrcIn, s0);
            keep(kDstIn, b);
            keep(kSrcOut, s1);
        } else {
            keep(kSrcIn, s0);
            keep(kSrcIn, s1);
            keep(kDstOut, b);
        }
    } else if (a.x <= s1.x) {
        keep(kSrcOut, s0);
        keep(kDstIn, a);
        if (b.x <= s1.x) {
            keep(kDstIn, b);
            keep(kSrcOut, s1);
        } else {
            keep(kSrcIn, s1);
            keep(kDstOut, b);
        }
    } else {
        keep(kSrcOut, s0);
        keep(kSrcOut, s1);
        keep(kDstOut, a);
        keep(kDstOut, b);
    }
    if (n == 2) {
        first->data = *kept[0];
        second->data = *kept[1];
        return true;
    }
    CHeldPoint held[4];
    for (int k = 0; k < n; ++k) held[k] = {kept[k]->x, kept[k]->y, kept[k]->m_nAttr1, kept[k]->m_nAttr2};
    WriteKept(dst, held, n);
    return true;
}

// MergeKeeping by a parity rule, for lines that fit, when dst's kinds alternate as the first
// set's and src's as srcKinds; false, with both lists as they were, when they do not. With
// kRenumber, src's kinds (of the first set) become the second set's on the way, as
// MergeFilterUnitedStrip's +2 does.
template <bool kRenumber, class Src>
bool MergeAlternating(CPoint2DList& dst, Src& src, const double (&srcKinds)[2], const CParityRule& rule,
                      double length) {
    if (src.m_nCount == 0) {
        // dst alone: every point or none, then the short intervals.
        if (rule.keepDst[0]) return DropShortIfAlternating(dst, length);
        if (!Alternates(dst, kFirstKinds)) return false;
        dst.RemoveAll();
        return true;
    }
    // The kept points in order, the pairs shorter than `length` dropped as they complete
    // (what CShortPairs does on the list).
    CHeldPoint kept[kHeldPoints];
    int n = 0;
    auto keep = [&](const CPoint2D& p) {
        kept[n] = {p.x, p.y, p.m_nAttr1, p.m_nAttr2};
        ++n;
        if ((n & 1) == 0 && kept[n - 1].x - kept[n - 2].x < length) n -= 2;
    };
    const Node* pos = dst.m_pNodeHead;
    int insideDst = 0;
    // dst's points while `before` their x, kept by the rule for the walk inside src or not;
    // false for a kind out of turn.
    auto passDst = [&](auto before, int insideSrc) {
        for (; pos != nullptr && before(pos->data.x); pos = pos->pNext) {
            if (pos->data.y != kFirstKinds[insideDst]) return false;
            if (rule.keepDst[insideSrc]) keep(pos->data);
            insideDst ^= 1;
        }
        return true;
    };
    // src's point p of the given parity after the dst points up to it; false for a kind out of
    // turn (p not renumbered then).
    auto passSrc = [&](auto* p, int parity) {
        const double x = p->data.x;
        if (!passDst([x](double dx) { return dx <= x; }, parity) || p->data.y != srcKinds[parity]) return false;
        if constexpr (kRenumber) p->data.y = kSecondKinds[parity];
        if (rule.keepSrc[insideDst]) keep(p->data);
        return true;
    };
    // src a start and an end at a time: the walk is outside it before a start, inside before
    // an end. A kind out of turn stops the walk at its point.
    auto* s = src.m_pNodeHead;
    int insideSrc = 0;
    while (s != nullptr) {
        if (!passSrc(s, 0)) break;
        auto* e = s->pNext;
        if (e == nullptr) {
            insideSrc = 1;
            s = nullptr;
            break;
        }
        if (!passSrc(e, 1)) {
            s = e;
            break;
        }
        s = e->pNext;
    }
    const bool inTurn = s == nullptr && passDst([](double) { return true; }, insideSrc);
    if (s != nullptr || !inTurn) {
        // A kind out of turn: the strip's kinds back as they were (each was the first set's).
        if constexpr (kRenumber) {
            int parity = 0;
            for (auto* r = src.m_pNodeHead; r != s; r = r->pNext, parity ^= 1) r->data.y = srcKinds[parity];
        }
        return false;
    }
    WriteKept(dst, kept, n);
    return true;
}

}  // namespace

void MergeFilterScanPoints(CPoint2DList& dst, const CPoint2DList& src, double shorter) {
    if (dst.m_nCount == 0 && src.m_nCount == 0) return;
    if (dst.m_nCount == 2 && src.m_nCount == 2 &&
        MergeIntervals<true, false, false, true>(dst, src, kSecondKinds, shorter))
        return;
    if (FitsHeld(dst, src) && MergeAlternating<false>(dst, src, kSecondKinds, kFilterParity, shorter)) return;
    CKindFilter filter;
    MergeKeeping(dst, src, filter, shorter);
}

void MergeUniteScanPoints(CPoint2DList& dst, const CPoint2DList& src, double shorter) {
    if (dst.m_nCount == 0 && src.m_nCount == 0) return;
    if (dst.m_nCount == 2 && src.m_nCount == 2 &&
        MergeIntervals<true, false, true, false>(dst, src, kFirstKinds, shorter))
        return;
    if (FitsHeld(dst, src) && MergeAlternating<false>(dst, src, kFirstKinds, kUnionParity, shorter)) return;
    if (dst.m_nCount == 0 && CopyAlternatingInto(dst, src, shorter)) return;
    CUnionRule rule;
    MergeKeeping(dst, src, rule, shorter);
}

void MergeKeepScanDepth(CPoint2DList& dst, const CPoint2DList& src, int n, double shorter) {
    if (dst.m_nCount == 0 && src.m_nCount == 0) return;
    if (dst.m_nCount == 2 && src.m_nCount == 2) {
        // DepthParity(n)'s bits.
        if (n <= 1   ? MergeIntervals<true, true, true, true>(dst, src, kFirstKinds, shorter)
            : n == 2 ? MergeIntervals<false, true, false, true>(dst, src, kFirstKinds, shorter)
                     : MergeIntervals<false, false, false, false>(dst, src, kFirstKinds, shorter))
            return;
    }
    if (FitsHeld(dst, src) && MergeAlternating<false>(dst, src, kFirstKinds, DepthParity(n), shorter)) return;
    CDepthRule rule{0, n};
    MergeKeeping(dst, src, rule, shorter);
}

void MergeUniteUnitedStrip(CPoint2DList& dst, CPoint2DList& src, double shorter) {
    // An empty strip (many lines) leaves an alternating line but its short intervals.
    if (src.m_nCount == 0 && (dst.m_nCount == 0 || DropShortIfAlternating(dst, shorter))) return;
    // An alternating strip is united already: the union would keep every point.
    if (FitsHeld(dst, src) && MergeAlternating<false>(dst, src, kFirstKinds, kUnionParity, shorter)) return;
    // Into an empty line an alternating strip (united already) goes as it is.
    if (dst.m_nCount == 0 && CopyAlternatingInto(dst, src, shorter)) return;
    UniteScanIntervals(src);
    MergeUniteScanPoints(dst, src, shorter);
}

namespace {

// MergeFilterUnitedStrip on the lists themselves, out of line as MergeKeeping.
[[gnu::noinline]] void MergeFilterUnitedStripLinked(CPoint2DList& dst, CPoint2DList& src, double shorter) {
    // The union decides each src point from the src points before it alone, so it can run
    // ahead of the merge point by point.
    CUnionRule unite;
    CKindFilter filter;
    CShortPairs pairs{shorter};
    Node* pos = dst.m_pNodeHead;
    auto passDst = [&]() {
        Node* next = pos->pNext;
        if (!filter.Keep(pos->data.y)) {
            dst.RemoveAt(pos);
        } else {
            pairs.Kept(dst, pos);
        }
        pos = next;
    };
    for (Node* s = src.m_pNodeHead; s != nullptr;) {
        Node* next = s->pNext;
        if (!unite.Keep(s->data.y)) {
            src.RemoveAt(s);
            s = next;
            continue;
        }
        s->data.y += 2.0;
        while (pos != nullptr && pos->data.x <= s->data.x) passDst();
        if (filter.Keep(s->data.y)) {
            pairs.Kept(dst, pos == nullptr ? dst.AddTail(s->data) : dst.InsertBefore(pos, s->data));
        }
        s = next;
    }
    while (pos != nullptr) passDst();
}

}  // namespace

void MergeFilterUnitedStrip(CPoint2DList& dst, CPoint2DList& src, double shorter) {
    // An empty strip (most lines) leaves an alternating line but its short intervals.
    if (src.m_nCount == 0 && (dst.m_nCount == 0 || DropShortIfAlternating(dst, shorter))) return;
    // An alternating strip is united already: the union keeps every point.
    if (FitsHeld(dst, src) && MergeAlternating<true>(dst, src, kFirstKinds, kFilterParity, shorter)) return;
    if (FitsHeld(dst, src) && !Alternates(src, kFirstKinds)) {
        // Bands that overlap: united first, the strip alternates (the union of the linked walk
        // below then keeps all of it, as it would have kept of the strip as it came).
        UniteScanIntervals(src);
        if (MergeAlternating<true>(dst, src, kFirstKinds, kFilterParity, shorter)) return;
    }
    MergeFilterUnitedStripLinked(dst, src, shorter);
}

namespace {

// MergeTwoBandsIntoInterval for a line of several intervals, each with two bands of its own
// whose walls cross its ends, as the offset's lines through several walls have them. False,
// with the line as it was, for any other case.
// kSlots: the count of slots where it is known (the loops are then unrolled), else 0.
template <bool kFilter, int kSlots = 0>
bool MergeBandsAboutIntervals(CPoint2DList& dst, const CScanSlot* src, int count, double length) {
    const int n = kSlots > 0 ? kSlots : count;
    if (!SlotsAlternate(src, n)) return false;
    // The walk's steps, as MergeTwoBandsIntoInterval's, each interval's start from the slot
    // before which the end of the one before went. All read before anything is written.
    int from = 0;
    const Node* node = dst.m_pNodeHead;
    for (int j = 0; j < n; j += 4, node = node->pNext->pNext) {
        const CPoint2D& a = node->data;
        const CPoint2D& b = node->pNext->data;
        if (a.y != kScanStartFirst || b.y != kScanEndFirst || (from < j && a.x <= src[from].x)) return false;
        from = j + 3;
        if constexpr (kFilter) {
            if (a.x <= src[j].x || !(a.x <= src[j + 1].x) || b.x <= src[j + 1].x || b.x <= src[j + 2].x ||
                !(b.x <= src[j + 3].x)) {
                return false;
            }
        } else {
            const bool aFirst = a.x <= src[j].x;
            if (!aFirst && !(a.x <= src[j + 1].x)) return false;
            if ((aFirst && b.x <= src[j].x) || b.x <= src[j + 1].x || b.x <= src[j + 2].x) return false;
            // An end after the second band goes before the next interval's first slot.
            if (!(b.x <= src[j + 3].x)) {
                from = j + 4;
                if (from < n && !(b.x <= src[from].x)) return false;
            }
        }
    }
    const Node* in = dst.m_pNodeHead;
    Node* out = dst.m_pNodeHead;
    int written = 0;
    for (int j = 0; j < n; j += 4) {
        const CPoint2D a = in->data;
        const CPoint2D b = in->pNext->data;
        in = in->pNext->pNext;
        CPoint2D p;
        CPoint2D q;
        if constexpr (kFilter) {
            p = CPoint2D(src[j + 1].x, kScanEndSecond);
            q = CPoint2D(src[j + 2].x, kScanStartSecond);
        } else {
            p = a.x <= src[j].x ? a : CPoint2D(src[j].x, src[j].kind);
            q = b.x <= src[j + 3].x ? CPoint2D(src[j + 3].x, src[j + 3].kind) : b;
        }
        if (q.x - p.x < length) continue;
        out->data = p;
        out = out->pNext;
        out->data = q;
        out = out->pNext;
        written += 2;
    }
    while (dst.m_nCount > written) dst.RemoveAt(dst.m_pNodeTail);
    return true;
}

// MergeAlternating of the united strip's rules (MergeFilterUnitedStrip's with kFilter, else
// MergeUniteUnitedStrip's) for a strip held as slots: the same walk, src read from the array.
// A kept src point has the kind the list's merge leaves it: the second set's for the
// difference (the strip is renumbered), its own for the union.
// (Out of line: most calls take the two bands' merge above.)
template <bool kFilter>
[[gnu::noinline]] bool MergeSlots(CPoint2DList& dst, const CScanSlot* src, int n, double length) {
    if (dst.m_nCount == 0 || dst.m_nCount + n > kHeldPoints) return false;
    if (n == 0) {
        // Both rules keep all of dst against an empty strip.
        if (!Alternates(dst, kFirstKinds)) return false;
        if (length != kKeepShortIntervals) RemoveShortScanIntervals(dst, length);
        return true;
    }
    CHeldPoint kept[kHeldPoints];
    int w = 0;
    auto keep = [&](double x, double y, int attr1, int attr2) {
        kept[w] = {x, y, attr1, attr2};
        ++w;
        if ((w & 1) == 0 && kept[w - 1].x - kept[w - 2].x < length) w -= 2;
    };
    const Node* pos = dst.m_pNodeHead;
    int insideDst = 0;
    // dst's points while `before` their x, kept outside the strip only; false for a kind out
    // of turn.
    auto passDst = [&](auto before, bool outside) {
        for (; pos != nullptr && before(pos->data.x); pos = pos->pNext) {
            if (pos->data.y != kFirstKinds[insideDst]) return false;
            if (outside) keep(pos->data.x, pos->data.y, pos->data.m_nAttr1, pos->data.m_nAttr2);
            insideDst ^= 1;
        }
        return true;
    };
    // The difference keeps a src point inside dst, the union one outside.
    auto keepSrc = [&](double x, double kind, double renumbered) {
        if (kFilter ? insideDst != 0 : insideDst == 0) keep(x, kFilter ? renumbered : kind, 0, 0);
    };
    // The strip's points a start and an end at a time: outside the strip before a start,
    // inside before an end. (The walk gives up on a kind out of turn wherever it comes.)
    int k = 0;
    for (; k + 1 < n; k += 2) {
        const CScanSlot& start = src[k];
        const CScanSlot& end = src[k + 1];
        if (start.kind != kScanStartFirst || end.kind != kScanEndFirst) return false;
        if (!passDst([x = start.x](double dx) { return dx <= x; }, true)) return false;
        keepSrc(start.x, start.kind, kScanStartSecond);
        if (!passDst([x = end.x](double dx) { return dx <= x; }, false)) return false;
        keepSrc(end.x, end.kind, kScanEndSecond);
    }
    bool outside = true;
    if (k < n) {
        // A last start without its end.
        const CScanSlot& start = src[k];
        if (start.kind != kScanStartFirst) return false;
        if (!passDst([x = start.x](double dx) { return dx <= x; }, true)) return false;
        keepSrc(start.x, start.kind, kScanStartSecond);
        outside = false;
    }
    if (!passDst([](double) { return true; }, outside)) return false;
    WriteKept(dst, kept, w);
    return true;
}

}  // namespace

bool MergeFilterUnitedSlots(CPoint2DList& dst, const CScanSlot* src, int n, double shorter) {
    if (dst.m_nCount == 2 && n == 4 && MergeTwoBandsIntoInterval<true>(dst, src, shorter)) return true;
    // Two intervals (the most lines of several) by the unrolled walk.
    if (n >= 8 && n % 4 == 0 && dst.m_nCount * 2 == n &&
        (n == 8 ? MergeBandsAboutIntervals<true, 8>(dst, src, n, shorter)
                : MergeBandsAboutIntervals<true>(dst, src, n, shorter)))
        return true;
    return MergeSlots<true>(dst, src, n, shorter);
}

bool MergeUniteUnitedSlots(CPoint2DList& dst, const CScanSlot* src, int n, double shorter) {
    if (dst.m_nCount == 2 && n == 4 && MergeTwoBandsIntoInterval<false>(dst, src, shorter)) return true;
    if (n >= 8 && n % 4 == 0 && dst.m_nCount * 2 == n &&
        (n == 8 ? MergeBandsAboutIntervals<false, 8>(dst, src, n, shorter)
                : MergeBandsAboutIntervals<false>(dst, src, n, shorter)))
        return true;
    return MergeSlots<false>(dst, src, n, shorter);
}

namespace {

// Removes both points of each pair (first, its successor), (first + 2, ...), ... whose x
// values differ by less than length.
void RemoveShortPairs(CPoint2DList& list, Node* first, double length) {
    Node* a = first;
    while (a != nullptr && a->pNext != nullptr) {
        Node* b = a->pNext;
        Node* next = b->pNext;
        if (b->data.x - a->data.x < length) {
            list.RemoveAt(a);
            list.RemoveAt(b);
        }
        a = next;
    }
}

}  // namespace

void CloseShortScanGaps(CPoint2DList& list, double length) {
    // The gaps lie between the end of one interval and the start of the next.
    if (list.m_pNodeHead != nullptr) RemoveShortPairs(list, list.m_pNodeHead->pNext, length);
}

void RemoveShortScanIntervalsWalked(CPoint2DList& list, double length) {
    RemoveShortPairs(list, list.m_pNodeHead, length);
}
