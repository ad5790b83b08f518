/*
 * Hashes layers, compares them bit for bit and copies them, leaving heights out. LayerMatchHash
 * takes in a part of what LayersMatch compares, so under one seed unequal hashes prove two layers
 * different, while equal ones still need LayersMatch. CopyLayerExactly builds the copied loop
 * trees first and notes which copy stands for which source loop, because the flat index of the
 * copy must point into the copy's own trees.
 */
#include "slicer/layer_match.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

namespace {

std::uint64_t Bits(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

// One word into the hash: cheap, and every bit of the word moves the result.
std::uint64_t Mix(std::uint64_t h, std::uint64_t word) {
    // The old h enters through the shifts, so the order of the words counts. For a given h two
    // different words cannot give one result: adding, xoring and multiplying by an odd constant
    // are all reversible modulo 2^64.
    h ^= word + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h * 0xff51afd7ed558ccdULL;
}

std::uint64_t MixPoint(std::uint64_t h, const CPoint2D& p) {
    h = Mix(h, Bits(p.x));
    h = Mix(h, Bits(p.y));
    // Both attributes share one word, m_nAttr1 in the low half. The cast to 32 unsigned bits comes
    // first, since a negative m_nAttr1 widened with its sign would fill the upper half with ones
    // and hide m_nAttr2.
    return Mix(h, static_cast<std::uint32_t>(p.m_nAttr1) |
                      std::uint64_t{static_cast<std::uint32_t>(p.m_nAttr2)} << 32);
}

std::uint64_t MixBox(std::uint64_t h, const CBoundBox2D& box) {
    h = Mix(h, Bits(box.m_ptMin.x));
    h = Mix(h, Bits(box.m_ptMin.y));
    h = Mix(h, Bits(box.m_ptMax.x));
    return Mix(h, Bits(box.m_ptMax.y));
}

// A loop's box, tolerance and export fields are not mixed in. Loops that differ just there hash
// alike and are told apart by SameLoopFields.
std::uint64_t HashLoop(std::uint64_t h, const CLoop& loop) {
    h = Mix(h, static_cast<std::uint64_t>(loop.type) ^ std::uint64_t{static_cast<std::uint32_t>(loop.level)}
                                                           << 32);
    h = Mix(h, static_cast<std::uint64_t>(loop.direction) ^
                   std::uint64_t{static_cast<std::uint32_t>(loop.Closed)} << 32);
    h = Mix(h, static_cast<std::uint32_t>(loop.flags));
    // A missing list counts as all ones and an empty one as 0, so the two feed different words,
    // just as SameLoopFields keeps them apart.
    h = Mix(h, loop.points == nullptr ? ~0ULL : static_cast<std::uint64_t>(loop.points->m_nCount));
    if (loop.points != nullptr) {
        for (const CPoint2D& p : *loop.points) h = MixPoint(h, p);
    }
    // The child count fixes the nesting: a loop A holding B and two neighbours A and B feed the
    // same points, but the count after A is 1 in the first case and 0 in the second.
    h = Mix(h, static_cast<std::uint64_t>(loop.children.GetCount()));
    for (const CLoop* child : loop.children) h = HashLoop(h, *child);
    return h;
}

bool SameBox(const CBoundBox2D& a, const CBoundBox2D& b) {
    return SamePointBits(a.m_ptMin, b.m_ptMin) && SamePointBits(a.m_ptMax, b.m_ptMax);
}

// The loop's own fields and points, not its children.
bool SameLoopFields(const CLoop& a, const CLoop& b) {
    if (a.type != b.type || a.level != b.level || a.direction != b.direction || a.Closed != b.Closed ||
        a.flags != b.flags || a.exportTag != b.exportTag || a.exportFlag != b.exportFlag ||
        !SameBits(a.tolerance, b.tolerance) || !SameBits(a.exportValue1, b.exportValue1) ||
        !SameBits(a.exportValue2, b.exportValue2) || !SameBits(a.exportValue3, b.exportValue3) ||
        !SameBox(a.box, b.box) || a.children.GetCount() != b.children.GetCount())
        return false;
    if ((a.points == nullptr) != (b.points == nullptr)) return false;
    if (a.points == nullptr) return true;
    if (a.points->m_nCount != b.points->m_nCount) return false;
    const CPoint2DList::CNode* p = a.points->m_pNodeHead;
    const CPoint2DList::CNode* q = b.points->m_pNodeHead;
    for (; p != nullptr && q != nullptr; p = p->pNext, q = q->pNext) {
        if (!SamePointBits(p->data, q->data)) return false;
    }
    return p == nullptr && q == nullptr;
}

// Children are paired by place, so the same children in another order make the trees differ.
bool SameLoopTree(const CLoop& a, const CLoop& b) {
    if (!SameLoopFields(a, b)) return false;
    auto p = a.children.begin();
    auto q = b.children.begin();
    for (; p != a.children.end() && q != b.children.end(); ++p, ++q) {
        if (!SameLoopTree(**p, **q)) return false;
    }
    return p == a.children.end() && q == b.children.end();
}

bool SameHatch(const CHatch& a, const CHatch& b) {
    if (a.type != b.type || a.flags != b.flags || a.GetCount() != b.GetCount()) return false;
    auto p = a.begin();
    auto q = b.begin();
    for (; p != a.end() && q != b.end(); ++p, ++q) {
        if (!SamePointBits(p->m_ptStart, q->m_ptStart) || !SamePointBits(p->m_ptEnd, q->m_ptEnd))
            return false;
    }
    return p == a.end() && q == b.end();
}

// Two lists equal element by element under `same`.
template <class List, class Same>
bool SameLists(const List& a, const List& b, Same same) {
    if (a.GetCount() != b.GetCount()) return false;
    auto p = a.begin();
    auto q = b.begin();
    for (; p != a.end() && q != b.end(); ++p, ++q) {
        if (!same(**p, **q)) return false;
    }
    return p == a.end() && q == b.end();
}

using LoopPairs = std::vector<std::pair<const CLoop*, CLoop*>>;

// The pair is noted before the children are copied, so copies lists the trees parent first: for A
// holding B and C, followed by D, it reads A, B, C, D. The new tree belongs to the caller.
CLoop* CopyLoopTree(const CLoop& from, double height, LoopPairs& copies) {
    auto* copy = new CLoop(from.level);
    copies.emplace_back(&from, copy);
    copy->type = from.type;
    copy->direction = from.direction;
    copy->height = height;
    copy->Closed = from.Closed;
    copy->box = from.box;
    copy->tolerance = from.tolerance;
    copy->flags = from.flags;
    copy->exportTag = from.exportTag;
    copy->exportFlag = from.exportFlag;
    copy->exportValue1 = from.exportValue1;
    copy->exportValue2 = from.exportValue2;
    copy->exportValue3 = from.exportValue3;
    // A missing list stays missing and an empty one becomes a new empty list, so that the copy
    // still matches its source.
    if (from.points != nullptr) {
        copy->points = new CPoint2DList(10);
        copy->points->ReserveExact(from.points->m_nCount);
        copy->points->AppendList(*from.points);
    }
    for (const CLoop* child : from.children) copy->children.AddTail(CopyLoopTree(*child, height, copies));
    return copy;
}

}  // namespace

void CopyLayerFields(const CLayer& from, CLayer& to, double height) {
    to.height = height;
    to.box = from.box;
    to.units = from.units;
    to.areaSum = from.areaSum;
    to.lengthSum = from.lengthSum;
    to.LoopWidth = from.LoopWidth;
    to.HatchWidth = from.HatchWidth;
    to.SupportWidth = from.SupportWidth;
    to.flags = from.flags;
}

std::uint64_t LayerMatchHash(const CLayer& layer, std::uint64_t seed) {
    std::uint64_t h = Mix(seed, static_cast<std::uint64_t>(layer.loops.GetCount()));
    for (const CLoop* loop : layer.loops) h = HashLoop(h, *loop);
    // The flat index gives just its count; layers that differ in its order alone hash alike, and
    // LayersMatch decides.
    h = Mix(h, static_cast<std::uint64_t>(layer.allLoops.GetCount()));
    h = Mix(h, static_cast<std::uint64_t>(layer.hatches.GetCount()));
    for (const CHatch* hatch : layer.hatches) {
        h = Mix(h, static_cast<std::uint64_t>(hatch->type) ^
                       std::uint64_t{static_cast<std::uint32_t>(hatch->GetCount())} << 32);
        for (const CEdge2D& e : *hatch) h = MixPoint(MixPoint(h, e.m_ptStart), e.m_ptEnd);
    }
    h = MixBox(h, layer.box);
    h = Mix(h, Bits(layer.units));
    h = Mix(h, static_cast<std::uint32_t>(layer.areaSum) |
                   std::uint64_t{static_cast<std::uint32_t>(layer.lengthSum)} << 32);
    h = Mix(h, Bits(layer.LoopWidth));
    h = Mix(h, Bits(layer.HatchWidth));
    h = Mix(h, Bits(layer.SupportWidth));
    return Mix(h, static_cast<std::uint32_t>(layer.flags));
}

bool LayersMatch(const CLayer& a, const CLayer& b) {
    if (!SameBox(a.box, b.box) || !SameBits(a.units, b.units) || a.areaSum != b.areaSum ||
        a.lengthSum != b.lengthSum || !SameBits(a.LoopWidth, b.LoopWidth) ||
        !SameBits(a.HatchWidth, b.HatchWidth) || !SameBits(a.SupportWidth, b.SupportWidth) ||
        a.flags != b.flags)
        return false;
    if (!SameLists(a.loops, b.loops, SameLoopTree)) return false;
    // The flat index is usually the trees' own order, but it is kept apart from them.
    if (!SameLists(a.allLoops, b.allLoops, SameLoopFields)) return false;
    return SameLists(a.hatches, b.hatches, SameHatch);
}

void CopyLayerExactly(const CLayer& from, CLayer& to, double height) {
    // This runs before anything of from is read, so from and to must be different layers.
    to.Clear();
    CopyLayerFields(from, to, height);
    LoopPairs copies;
    for (const CLoop* loop : from.loops) to.loops.AddTail(CopyLoopTree(*loop, height, copies));
    // The flat index in its own order; mostly the trees' order, found without a search.
    std::size_t next = 0;
    bool sorted = false;
    for (const CLoop* loop : from.allLoops) {
        // With trees A(B), C the pairs stand as A, B, C, and an index in that order is matched
        // pair by pair at next. An index A, C, B matches A here, then misses at C and goes over to
        // the search below.
        if (next < copies.size() && copies[next].first == loop) {
            to.allLoops.AddTail(copies[next++].second);
            continue;
        }
        if (!sorted) {
            std::sort(copies.begin(), copies.end());
            sorted = true;
        }
        // Pairs compare by source pointer first, and a null second sorts before a real copy, so
        // lower_bound lands on the pair of this very loop if there is one.
        const auto at =
            std::lower_bound(copies.begin(), copies.end(), std::pair<const CLoop*, CLoop*>(loop, nullptr));
        // A loop outside the trees is owned by no one here: the copy cannot hold it.
        if (at != copies.end() && at->first == loop) to.allLoops.AddTail(at->second);
        // Once sorted by address the pairs no longer follow the trees, so next is pushed to the
        // end to keep the quick match above from being tried again.
        next = copies.size();
    }
    for (const CHatch* hatch : from.hatches) {
        auto* copy = new CHatch;
        copy->CopyFrom(*hatch);
        to.hatches.AddTail(copy);
    }
}

std::unique_ptr<CLayer> ExactLayerCopy(const CLayer* from, double height) {
    if (from == nullptr) return nullptr;
    auto copy = std::make_unique<CLayer>();
    CopyLayerExactly(*from, *copy, height);
    return copy;
}
