#include "geometry/stl_slicer.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "geometry/record_bits.h"

namespace {

// Moves smaller than this do not move the plane.
constexpr double kStandStill = 1e-5;
// Work counts change only for moves beyond this.
constexpr double kCountStep = 1e-6;
constexpr double kVertexHit = 1e-6;
constexpr double kVertexRaise = 2e-6;
// Cuts at or below this release the mesh (the documented -1e20).
constexpr double kReleaseBelow = -1e19;
constexpr double kReleaseCut = -1e20;

}  // namespace

CSTLSlicer::CSTLSlicer() = default;

CSTLSlicer::~CSTLSlicer() {
    for (CSectionChain* chain : chains) delete chain;
    chains.RemoveAll();
    DropSpareNodes();
}

void CSTLSlicer::DropSpareNodes() {
    CSectionChain::FreeNodes(spareNodes);
    spareNodes = nullptr;
}


bool CSTLSlicer::AdjustHeight(const CVertexTree& tree, double& h) {
    const tagVertexNode* node = tree.m_pRoot;
    while (node != nullptr) {
        if (h - kVertexHit > node->z) {
            node = tree.Higher(node);
        } else if (node->z > h + kVertexHit) {
            node = tree.Lower(node);
        } else {
            h += kVertexRaise;
            return true;
        }
    }
    return false;
}

int CSTLSlicer::SliceAt(double* h) {
    if (SweepTo(h) == 0) return 0;
    EmitLoops();
    if (linkOpenLoops != 0) {
        if (measureLater) MeasureLoops(layer);
        CloseCut(layer, search);
    }
    return 1;
}

int CSTLSlicer::SweepTo(double* h) {
    if (model == nullptr) return 0;
    layer.Clear();
    if (heldOrder == nullptr && model->m_VertexTree.m_pRoot == nullptr) return 0;
    MoveTo(*h);
    UpdateChains();
    StartChains();
    // The joins change the chains that the next moves update; the loops made of them do not.
    JoinChains();
    layer.height = height;
    return 1;
}

void CSTLSlicer::DropMesh() {
    const double release = kReleaseCut - height;
    if (model == nullptr || (heldOrder == nullptr && model->m_VertexTree.m_pRoot == nullptr) ||
        !(release > kStandStill || release < -kStandStill)) {
        // Nothing to pass, or a plane left standing: the cut itself costs nothing then.
        double h = kReleaseCut;
        SliceAt(&h);
    } else {
        // MoveTo's bookkeeping of the move; the move would end every chain and cut nothing.
        layer.Clear();
        newFacets.clear();
        DropOrder();
        prevHeight = height;
        height = kReleaseCut;
        step = release;
        for (CSectionChain* chain : chains) delete chain;
        chains.RemoveAll();
        layer.height = height;
    }
    model = nullptr;
}

void CSTLSlicer::MeasureLoops(CLayer& cut) {
    for (CLoop* loop : cut.loops) MeasureCutLoop(*loop);
}

void CSTLSlicer::CloseCut(CLayer& cut, LinkSearch search) {
    ::CloseOpenLoops(cut, search);
    cut.SortLoops(1);
}

CFacet* CSTLSlicer::PickFacet(double* x, double* y, double* z, int mode) {
    if (model == nullptr) return nullptr;
    if (model->m_VertexTree.m_pRoot == nullptr) {
        layer.Clear();
        return nullptr;
    }
    MoveTo(*z);
    UpdateChains();
    StartChains();
    layer.height = height;
    for (const CSectionChain* chain : chains) {
        double hitX = 0.0;
        CFacet* facet = chain->CrossLine(*y, mode, height, hitX);
        if (facet != nullptr) {
            *x = hitX;
            return facet;
        }
    }
    return nullptr;
}

void CSTLSlicer::CloseOpenLoops() {
    ::CloseOpenLoops(layer, search);
}

void CSTLSlicer::LinkOpenLoops(double maxSquaredGap) {
    ::LinkOpenLoops(layer, maxSquaredGap, search);
}

namespace {

// A facet whose count `mark` a move to height `at` changed for the first time: it joins the
// new facets when it begins to cross.
template <bool kUp>
inline void NoteFirstChange(char* range, CFacet* f, int mark, double at, std::vector<CFacet*>& newFacets) {
    bool isNew = false;
    if constexpr (kUp) {
        // Count 1: it starts to cross unless the plane passes it whole in this move.
        isNew = mark == 1 &&
                (KnownRecordIn(range, f->m_pVertex[1])->z > at || KnownRecordIn(range, f->m_pVertex[2])->z > at);
    } else {
        isNew = mark == 2 && at > KnownRecordIn(range, f->m_pVertex[0])->z;
    }
    if (isNew) {
        f->m_nFlags |= kFacetSweepNew;
        newFacets.push_back(f);
    }
}

// CountVertex of a move up (kUp) or down by `count` (1, -1 or 0) to height `at`.
template <bool kUp>
inline void CountVertexFacets(const tagVertexNode* vertex, int count, double at, std::vector<CFacet*>& newFacets) {
    // In locals: the list's place and the records' range would be read again after every
    // facet (the push below).
    const CRecordRef<CFacet>* const facets = vertex->m_ppFacets;
    const int n = vertex->m_nFacets;
    char* const range = RecordRange();
    for (int i = 0; i < n; ++i) {
        CFacet* f = KnownRecordIn(range, facets[i]);
        const int mark = f->m_nMark += count;
        if (mark == 0 || mark == 3) {
            f->m_nFlags &= ~kFacetSweepChanged;
            continue;
        }
        if ((f->m_nFlags & kFacetSweepChanged) != 0) continue;
        f->m_nFlags |= kFacetSweepChanged;
        NoteFirstChange<kUp>(range, f, mark, at, newFacets);
    }
}

// The same for a count that is the move's sign (a move beyond kStandStill, as the kept
// order's passes are): a count then reaches only one of 0 and 3, the one tested, and never
// leaves 0..3, so the count and the flag word beside it change as one word, in one load and
// one store. The caller reads the records' range.
static_assert(offsetof(CFacet, m_nFlags) == offsetof(CFacet, m_nMark) + sizeof(int));
static_assert(std::endian::native == std::endian::little);
template <bool kUp>
inline void CountStepFacets(char* range, const tagVertexNode* vertex, double at, std::vector<CFacet*>& newFacets) {
    constexpr std::uint64_t kChanged = std::uint64_t{kFacetSweepChanged} << 32;
    const CRecordRef<CFacet>* const facets = vertex->m_ppFacets;
    const int n = vertex->m_nFacets;
    for (int i = 0; i < n; ++i) {
        CFacet* f = KnownRecordIn(range, facets[i]);
        std::uint64_t word;
        std::memcpy(&word, &f->m_nMark, sizeof word);
        if constexpr (kUp) {
            ++word;
        } else {
            --word;
        }
        const auto mark = static_cast<std::uint32_t>(word);
        const bool ended = mark == (kUp ? 3u : 0u);
        const bool first = !ended && (word & kChanged) == 0;
        word = ended ? word & ~kChanged : word | kChanged;
        std::memcpy(&f->m_nMark, &word, sizeof word);
        if (first) NoteFirstChange<kUp>(range, f, static_cast<int>(mark), at, newFacets);
    }
}

}  // namespace

void CSTLSlicer::MoveTo(double& h) {
    newFacets.clear();
    // The release cut walks the tree: it passes only the vertices still below the plane,
    // and the mesh may be edited after it.
    const bool release = h <= kReleaseBelow;
    if (release) DropOrder();
    const bool inOrder = !release && !walkTree && KeepOrder();
    if (inOrder) {
        const std::vector<CRecordRef<tagVertexNode>>& order = Order();
        // The tree's search for a z within reach of h, on the same keys in a row.
        const auto at = std::lower_bound(order.begin(), order.end(), h - kVertexHit,
                                         [](const tagVertexNode* v, double lo) { return v->z < lo; });
        if (at != order.end() && !((*at)->z > h + kVertexHit)) h += kVertexRaise;
    } else {
        AdjustHeight(model->m_VertexTree, h);
    }
    prevHeight = height;
    height = h;
    step = h - prevHeight;
    if (step > kStandStill || step < -kStandStill) {
        if (inOrder) {
            PassInOrder();
        } else if (step > 0.0) {
            WalkUp(model->m_VertexTree.m_pRoot);
        } else {
            WalkDown(model->m_VertexTree.m_pRoot);
        }
    } else {
        height = prevHeight;
        h = height;
        step = 0.0;
    }
}

void CSTLSlicer::DropOrder() {
    order.clear();
    order.shrink_to_fit();
    orderModel = nullptr;
}

bool CSTLSlicer::KeepOrder() {
    if (heldOrder != nullptr) return !heldOrder->empty();
    const CVertexTree& tree = model->m_VertexTree;
    if (orderModel == model && orderRoot == tree.m_pRoot && orderCount == tree.m_nCount) return orderSorted;
    orderModel = model;
    orderRoot = tree.m_pRoot;
    orderCount = tree.m_nCount;
    order.clear();
    order.reserve(static_cast<std::size_t>(tree.m_nCount));
    // The walks skip subtrees by z; where z never falls along the key order, the vertices a
    // move passes are one run of it, met by the walks in the same order. The rises are
    // checked as the order is taken, while each vertex is at hand.
    bool falls = false;
    double last = 0.0;
    tree.ForEachInKeyOrder([this, &falls, &last](tagVertexNode* node) {
        if (!order.empty()) falls |= !(node->z >= last);
        last = node->z;
        order.push_back(node);
    });
    orderSorted = !order.empty() && !falls;
    if (!orderSorted) {
        order.clear();
        order.shrink_to_fit();
    }
    return orderSorted;
}

// The vertices strictly between the two heights: downward from the highest, as WalkUp meets
// them, or upward from the lowest, as WalkDown does.
void CSTLSlicer::PassInOrder() {
    // MoveTo passes vertices only for moves beyond kStandStill: CountVertex's count is then
    // the move's sign.
    static_assert(kStandStill > kCountStep);
    const std::vector<CRecordRef<tagVertexNode>>& order = Order();
    // In locals: the pushes of new facets would have them read again at every vertex. The
    // order holds no null, and no record moves while the counts change.
    char* const range = RecordRange();
    const CRecordRef<tagVertexNode>* const first = order.data();
    const CRecordRef<tagVertexNode>* const end = first + order.size();
    const double from = prevHeight;
    const double to = height;
    if (step > 0.0) {
        const CRecordRef<tagVertexNode>* at =
            std::lower_bound(first, end, to, [](const tagVertexNode* v, double z) { return v->z < z; });
        while (at != first) {
            const tagVertexNode* v = KnownRecordIn(range, *--at);
            if (!(from < v->z)) break;
            CountStepFacets<true>(range, v, to, newFacets);
        }
    } else {
        const CRecordRef<tagVertexNode>* at =
            std::upper_bound(first, end, to, [](double z, const tagVertexNode* v) { return z < v->z; });
        for (; at != end; ++at) {
            const tagVertexNode* v = KnownRecordIn(range, *at);
            if (!(v->z < from)) break;
            CountStepFacets<false>(range, v, to, newFacets);
        }
    }
}

// The tree is ordered by z first; vertices within the tree's tolerance share one z, so a
// subtree can be skipped by its root's z (with that tolerance as margin).
void CSTLSlicer::WalkUp(const tagVertexNode* node) {
    const CVertexTree& tree = model->m_VertexTree;
    const double margin = 2.0 * model->m_VertexTree.m_dTolerance;
    while (node != nullptr) {
        if (node->z < height + margin) WalkUp(tree.Higher(node));
        if (prevHeight < node->z && node->z < height) CountVertex(node);
        if (!(node->z > prevHeight - margin)) return;
        node = tree.Lower(node);
    }
}

void CSTLSlicer::WalkDown(const tagVertexNode* node) {
    const CVertexTree& tree = model->m_VertexTree;
    const double margin = 2.0 * model->m_VertexTree.m_dTolerance;
    while (node != nullptr) {
        if (node->z > height - margin) WalkDown(tree.Lower(node));
        if (height < node->z && node->z < prevHeight) CountVertex(node);
        if (!(node->z < prevHeight + margin)) return;
        node = tree.Higher(node);
    }
}

void CSTLSlicer::CountVertex(const tagVertexNode* vertex) {
    const int count = step > kCountStep ? 1 : step < -kCountStep ? -1 : 0;
    if (step > 0.0)
        CountVertexFacets<true>(vertex, count, height, newFacets);
    else
        CountVertexFacets<false>(vertex, count, height, newFacets);
}

void CSTLSlicer::UpdateChains() {
    if (std::fabs(step) < kCountStep) return;
    // Chains split off during the pass are appended and visited in the same pass.
    CSectionChainList::CNode* node = chains.m_pNodeHead;
    while (node != nullptr) {
        const int alive = UpdateChain(node->data);
        // Read after the update: a split appends behind the current tail.
        CSectionChainList::CNode* next = node->pNext;
        if (alive == 0) {
            delete node->data;
            chains.RemoveAt(node);
        }
        node = next;
    }
}

int CSTLSlicer::UpdateChain(CSectionChain* chain) {
    if (!chain->TrimHead(spareNodes)) return 0;
    if (!reuseNodes) DropSpareNodes();
    // A point moves along its slope in x and y at once (each the same to the bit as alone).
    using CXY = double __attribute__((vector_size(16)));
    static_assert(sizeof(tagSectionXY) == sizeof(CXY));
    const CXY steps = {step, step};
    tagSectionNode* N = chain->head;
    while (N != nullptr) {
        CFacet* F = N->facet;
        const bool edgeChanged = (F->m_nFlags & 2) != 0 && (F->m_nFlags & kFacetSweepChanged) != 0;
        if (!edgeChanged) {
            F->m_nFlags &= ~kFacetSweepChanged;
            CXY point, slope;
            std::memcpy(&point, &N->point, sizeof point);
            std::memcpy(&slope, &N->slope, sizeof slope);
            point += steps * slope;
            std::memcpy(static_cast<void*>(&N->point), &point, sizeof point);
            N = N->next;
            continue;
        }
        // The middle corner was passed: the exit lies on the new upward edge.
        tagSectionNode* const keepNext = N->next;
        tagSectionNode* const keepPrev = N->prev;
        N->Set(F, height);
        N->next = keepNext;
        N->prev = keepPrev;

        // Nodes of facets that stopped crossing, up to the next facet that changed.
        tagSectionNode* M = N->next;
        while (M != nullptr && (M->facet->m_nFlags & kFacetSweepChanged) == 0) M = chain->RemoveNode(M, spareNodes);
        if (!reuseNodes) DropSpareNodes();

        // Walk across facets that began to cross.
        tagSectionNode* last = N;
        CFacet* walkEnd = nullptr;
        CFacet* current = F;
        for (;;) {
            CFacet* neighbour = nullptr;
            const int result = CSectionChain::NextFacet(current, neighbour);
            walkEnd = neighbour;
            if (result != 1) break;
            tagSectionNode* node = TakeNode();
            node->Set(neighbour, height);
            chain->InsertAfter(last, node);
            last = node;
            current = neighbour;
        }

        if (M != nullptr && M->facet != walkEnd && (M->facet->m_nFlags & kFacetSweepChanged) != 0) {
            chains.AddTail(chain->SplitAt(M));
        }
        N = last->next;
    }
    return 1;
}

void CSTLSlicer::StartChains() {
    for (CFacet* facet : newFacets) {
        if ((facet->m_nFlags & kFacetSweepNew) == 0) continue;
        auto* chain = new CSectionChain;
        tagSectionNode* first = TakeNode();
        first->Set(facet, height);
        chain->AddTail(first);
        CFacet* neighbour = nullptr;
        while (CSectionChain::NextFacet(chain->tail->facet, neighbour) == 1) {
            tagSectionNode* node = TakeNode();
            node->Set(neighbour, height);
            chain->AddTail(node);
        }
        while (CSectionChain::PrevFacet(chain->head->facet, neighbour) == 1) {
            tagSectionNode* node = TakeNode();
            node->Set(neighbour, height);
            chain->AddHead(node);
        }
        chains.AddTail(chain);
    }
    newFacets.clear();
    // The move's nodes not taken again: the chains hold no more than before.
    DropSpareNodes();
}

void CSTLSlicer::EmitLoops() {
    for (const CSectionChain* chain : chains) {
        CLoop* loop = chain->MakeLoop(height, !measureLater);
        loop->height = height;
        layer.AddLoop(loop);
    }
}

void CSTLSlicer::JoinChains() {
    if (search == LinkSearch::kTable) {
        JoinChainsPlain();
    } else {
        JoinChainsIndexed();
    }
}

void CSTLSlicer::JoinChainsPlain() {
    for (CSectionChainList::CNode* q = chains.m_pNodeHead; q != nullptr; q = q->pNext) {
        CSectionChain* Q = q->data;
        bool joined = true;
        while (joined && !Q->IsClosed()) {
            joined = false;
            for (CSectionChainList::CNode* s = q->pNext; s != nullptr; s = s->pNext) {
                CSectionChain* S = s->data;
                if (CSectionChain::LeadsInto(*Q, *S)) {
                    Q->Append(*S);
                } else if (CSectionChain::LeadsInto(*S, *Q)) {
                    Q->Prepend(*S);
                } else {
                    continue;
                }
                delete S;
                chains.RemoveAt(s);
                joined = true;
                break;
            }
        }
    }
}

// The same joins as the plain scan: for each chain, the first later chain whose head its
// tail leads into or whose tail leads into its head, found through the chains' end edges.
void CSTLSlicer::JoinChainsIndexed() {
    bool anyOpen = false;
    for (const CSectionChain* chain : chains) {
        if (!chain->IsClosed()) {
            anyOpen = true;
            break;
        }
    }
    if (!anyOpen) return;

    // Chain ends by edge, then by chain number: the first chain still indexed under an edge
    // is the first one at or after the edge's lower bound that is not gone.
    const auto endBefore = [](const ChainEnd& a, const ChainEnd& b) {
        const std::less<const tagVertexNode*> less;
        if (a.edge.lower != b.edge.lower) return less(a.edge.lower, b.edge.lower);
        if (a.edge.upper != b.edge.upper) return less(a.edge.upper, b.edge.upper);
        return a.seq < b.seq;
    };
    const auto firstIndexed = [&endBefore](const std::vector<ChainEnd>& index, const std::vector<char>& gone,
                                           const tagSectionEdge& key) {
        auto at = std::lower_bound(index.begin(), index.end(), ChainEnd{key, -1}, endBefore);
        for (; at != index.end() && at->edge == key; ++at) {
            if (gone[static_cast<std::size_t>(at->seq)] == 0) return at->seq;
        }
        return -1;
    };
    // Each chain is indexed under its own head's and tail's edges, which do not change
    // until it is merged or has its turn, so leaving both indexes is one flag.
    std::vector<CSectionChainList::CNode*>& nodes = joinNodes;
    nodes.clear();
    joinHeads.clear();
    joinTails.clear();
    for (CSectionChainList::CNode* n = chains.m_pNodeHead; n != nullptr; n = n->pNext) {
        const int seq = static_cast<int>(nodes.size());
        nodes.push_back(n);
        joinHeads.push_back({DownwardEdge(n->data->head->facet), seq});
        joinTails.push_back({UpwardEdge(n->data->tail->facet), seq});
    }
    std::sort(joinHeads.begin(), joinHeads.end(), endBefore);
    std::sort(joinTails.begin(), joinTails.end(), endBefore);
    std::vector<char>& gone = joinGone;
    gone.assign(nodes.size(), 0);
    for (std::size_t qi = 0; qi < nodes.size(); ++qi) {
        // A merged chain has left the indexes.
        if (gone[qi] != 0) continue;
        CSectionChain* Q = nodes[qi]->data;
        gone[qi] = 1;
        while (!Q->IsClosed()) {
            const int intoHead = firstIndexed(joinHeads, gone, UpwardEdge(Q->tail->facet));
            const int intoQ = firstIndexed(joinTails, gone, DownwardEdge(Q->head->facet));
            if (intoHead < 0 && intoQ < 0) break;
            const bool append = intoHead >= 0 && (intoQ < 0 || intoHead <= intoQ);
            const int s = append ? intoHead : intoQ;
            CSectionChain* S = nodes[static_cast<std::size_t>(s)]->data;
            gone[static_cast<std::size_t>(s)] = 1;
            if (append) {
                Q->Append(*S);
            } else {
                Q->Prepend(*S);
            }
            delete S;
            chains.RemoveAt(nodes[static_cast<std::size_t>(s)]);
        }
    }
}
