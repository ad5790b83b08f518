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
template <class Rule>
void MergeKeeping(CPoint2DList& dst, const CPoint2DList& src, Rule& rule, double length) {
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

}  // namespace

void MergeFilterScanPoints(CPoint2DList& dst, const CPoint2DList& src, double shorter) {
    CKindFilter filter;
    MergeKeeping(dst, src, filter, shorter);
}

void MergeUniteScanPoints(CPoint2DList& dst, const CPoint2DList& src, double shorter) {
    CUnionRule rule;
    MergeKeeping(dst, src, rule, shorter);
}

void MergeKeepScanDepth(CPoint2DList& dst, const CPoint2DList& src, int n, double shorter) {
    CDepthRule rule{0, n};
    MergeKeeping(dst, src, rule, shorter);
}

void MergeFilterUnitedStrip(CPoint2DList& dst, CPoint2DList& src, double shorter) {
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

void RemoveShortScanIntervals(CPoint2DList& list, double length) {
    RemoveShortPairs(list, list.m_pNodeHead, length);
}
