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

// Drops the points `rule` drops, in list order.
template <class Rule>
void KeepByRule(CPoint2DList& list, Rule& rule) {
    for (Node* n = list.m_pNodeHead; n != nullptr;) {
        Node* next = n->pNext;
        if (!rule.Keep(n->data.y)) list.RemoveAt(n);
        n = next;
    }
}

}  // namespace

void UniteScanIntervals(CPoint2DList& list) {
    CUnionRule rule;
    KeepByRule(list, rule);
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

void KeepScanIntervalsDepth(CPoint2DList& list, int n) {
    CDepthRule rule{0, n};
    KeepByRule(list, rule);
}

void FilterScanIntervalKinds(CPoint2DList& list) {
    CKindFilter filter;
    KeepByRule(list, filter);
}

namespace {

// MergeScanPoints(dst, src) and then a pass of `rule` over dst, in one walk. The merged order
// is MergeScanPoints': each src point goes before the first dst point (of those not yet
// passed) with a larger x. Each rule decides a point from the kinds before it alone, so
// deciding in that order keeps the same points, and a src point it drops is never inserted.
template <class Rule>
void MergeKeeping(CPoint2DList& dst, const CPoint2DList& src, Rule& rule) {
    Node* pos = dst.m_pNodeHead;
    auto passDst = [&]() {
        Node* next = pos->pNext;
        if (!rule.Keep(pos->data.y)) dst.RemoveAt(pos);
        pos = next;
    };
    for (const Node* s = src.m_pNodeHead; s != nullptr; s = s->pNext) {
        while (pos != nullptr && pos->data.x <= s->data.x) passDst();
        if (!rule.Keep(s->data.y)) continue;
        if (pos == nullptr) {
            dst.AddTail(s->data);
        } else {
            dst.InsertBefore(pos, s->data);
        }
    }
    while (pos != nullptr) passDst();
}

}  // namespace

void MergeFilterScanPoints(CPoint2DList& dst, const CPoint2DList& src) {
    CKindFilter filter;
    MergeKeeping(dst, src, filter);
}

void MergeUniteScanPoints(CPoint2DList& dst, const CPoint2DList& src) {
    CUnionRule rule;
    MergeKeeping(dst, src, rule);
}

void MergeKeepScanDepth(CPoint2DList& dst, const CPoint2DList& src, int n) {
    CDepthRule rule{0, n};
    MergeKeeping(dst, src, rule);
}

void MergeFilterUnitedStrip(CPoint2DList& dst, CPoint2DList& src) {
    // The union decides each src point from the src points before it alone, so it can run
    // ahead of the merge point by point.
    CUnionRule unite;
    CKindFilter filter;
    Node* pos = dst.m_pNodeHead;
    auto passDst = [&]() {
        Node* next = pos->pNext;
        if (!filter.Keep(pos->data.y)) dst.RemoveAt(pos);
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
            if (pos == nullptr) {
                dst.AddTail(s->data);
            } else {
                dst.InsertBefore(pos, s->data);
            }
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
