#include "geometry/layer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "geometry/plane_geometry.h"

namespace {

void CollectTree(const CLoop* loop, std::vector<const CLoop*>& out) {
    out.push_back(loop);
    for (const CLoop* child : loop->children) CollectTree(child, out);
}

// The same depth-first order BuildNesting gives, without touching the layer.
std::vector<const CLoop*> FlatLoops(const CLayer& layer) {
    std::vector<const CLoop*> out;
    for (const CLoop* loop : layer.loops) CollectTree(loop, out);
    return out;
}

const CPoint2D* FirstPoint(const CLoop* loop) {
    if (loop->points == nullptr || loop->points->m_nCount == 0) return nullptr;
    return &loop->points->m_pNodeHead->data;
}

// `outer` contains the first point of `inner`.
bool ContainsFirstPoint(const CLoop* outer, const CLoop* inner) {
    const CPoint2D* p = FirstPoint(inner);
    return p != nullptr && outer->Contains(*p) == 1;
}

void GrowByBox(CBoundBox2D& box, const CBoundBox2D& other) {
    box.m_ptMin.x = std::min(box.m_ptMin.x, other.m_ptMin.x);
    box.m_ptMin.y = std::min(box.m_ptMin.y, other.m_ptMin.y);
    box.m_ptMax.x = std::max(box.m_ptMax.x, other.m_ptMax.x);
    box.m_ptMax.y = std::max(box.m_ptMax.y, other.m_ptMax.y);
}

void TransformPoint(CPoint2D& p, const double m[3][3]) {
    const double x = p.x * m[0][0] + p.y * m[1][0] + m[2][0];
    const double y = p.x * m[0][1] + p.y * m[1][1] + m[2][1];
    p.x = x;
    p.y = y;
}

bool StrictlyInside(const CPoint2D& p, const CBoundBox2D& box) {
    return p.x > box.m_ptMin.x && p.x < box.m_ptMax.x && p.y > box.m_ptMin.y && p.y < box.m_ptMax.y;
}

// For every closed top-level loop (by position), the later closed loops whose box nests
// strictly with its own, ascending. Strict nesting implies overlapping x ranges, so a sweep
// over the boxes sorted by min x finds every such pair without testing all of them.
std::vector<std::vector<int>> NestingCandidates(const std::vector<CLoop*>& loops) {
    const int n = static_cast<int>(loops.size());
    std::vector<int> byMinX;
    for (int i = 0; i < n; ++i) {
        if (loops[i]->Closed) byMinX.push_back(i);
    }
    std::stable_sort(byMinX.begin(), byMinX.end(),
                     [&](int a, int b) { return loops[a]->box.m_ptMin.x < loops[b]->box.m_ptMin.x; });
    std::vector<std::vector<int>> candidates(n);
    for (std::size_t ia = 0; ia < byMinX.size(); ++ia) {
        const int a = byMinX[ia];
        const CBoundBox2D& boxA = loops[a]->box;
        for (std::size_t ib = ia + 1; ib < byMinX.size(); ++ib) {
            const int b = byMinX[ib];
            if (!(loops[b]->box.m_ptMin.x < boxA.m_ptMax.x)) break;
            const int relation = boxA.Relation(loops[b]->box);
            if (relation == kBoxOtherInside || relation == kBoxThisInside) {
                candidates[std::min(a, b)].push_back(std::max(a, b));
            }
        }
    }
    for (std::vector<int>& list : candidates) std::sort(list.begin(), list.end());
    return candidates;
}

// The packed edges' flag byte: which fields follow the start's x and y.
constexpr unsigned char kPackedEndX = 1;      // the end's x differs from the start's
constexpr unsigned char kPackedEndY = 2;      // the end's y differs from the start's
constexpr unsigned char kPackedStartMarks = 4;  // the start's attribute words are not zero
constexpr unsigned char kPackedEndMarks = 8;    // nor the end's

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool HasMarks(const CPoint2D& p) {
    return p.m_nAttr1 != 0 || p.m_nAttr2 != 0;
}

unsigned char EdgeFlags(const CEdge2D& e) {
    unsigned char f = 0;
    if (!SameBits(e.m_ptEnd.x, e.m_ptStart.x)) f |= kPackedEndX;
    if (!SameBits(e.m_ptEnd.y, e.m_ptStart.y)) f |= kPackedEndY;
    if (HasMarks(e.m_ptStart)) f |= kPackedStartMarks;
    if (HasMarks(e.m_ptEnd)) f |= kPackedEndMarks;
    return f;
}

std::size_t PackedEdgeBytes(unsigned char f) {
    std::size_t n = 1 + 2 * sizeof(double);
    if (f & kPackedEndX) n += sizeof(double);
    if (f & kPackedEndY) n += sizeof(double);
    if (f & kPackedStartMarks) n += 2 * sizeof(int);
    if (f & kPackedEndMarks) n += 2 * sizeof(int);
    return n;
}

template <class T>
void Put(unsigned char*& at, const T& value) {
    std::memcpy(at, &value, sizeof value);
    at += sizeof value;
}

template <class T>
T Take(const unsigned char*& at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

void PutEdge(unsigned char*& at, const CEdge2D& e) {
    const unsigned char f = EdgeFlags(e);
    *at++ = f;
    Put(at, e.m_ptStart.x);
    Put(at, e.m_ptStart.y);
    if (f & kPackedEndX) Put(at, e.m_ptEnd.x);
    if (f & kPackedEndY) Put(at, e.m_ptEnd.y);
    if (f & kPackedStartMarks) {
        Put(at, e.m_ptStart.m_nAttr1);
        Put(at, e.m_ptStart.m_nAttr2);
    }
    if (f & kPackedEndMarks) {
        Put(at, e.m_ptEnd.m_nAttr1);
        Put(at, e.m_ptEnd.m_nAttr2);
    }
}

CEdge2D TakeEdge(const unsigned char*& at) {
    const unsigned char f = *at++;
    CEdge2D e;
    e.m_ptStart.x = Take<double>(at);
    e.m_ptStart.y = Take<double>(at);
    e.m_ptEnd.x = (f & kPackedEndX) ? Take<double>(at) : e.m_ptStart.x;
    e.m_ptEnd.y = (f & kPackedEndY) ? Take<double>(at) : e.m_ptStart.y;
    if (f & kPackedStartMarks) {
        e.m_ptStart.m_nAttr1 = Take<int>(at);
        e.m_ptStart.m_nAttr2 = Take<int>(at);
    }
    if (f & kPackedEndMarks) {
        e.m_ptEnd.m_nAttr1 = Take<int>(at);
        e.m_ptEnd.m_nAttr2 = Take<int>(at);
    }
    return e;
}

// The hatches of a packed store in order: each one's edge count, then its edges.
class CPackedHatchReader {
public:
    explicit CPackedHatchReader(const std::vector<unsigned char>& store)
        : m_at(store.data()), m_hatches(store.empty() ? 0 : Take<std::uint32_t>(m_at)) {}
    // Hatches of the layer's list that the store holds the edges of (the first ones).
    std::uint32_t Hatches() const { return m_hatches; }
    int Count() { return static_cast<int>(Take<std::uint32_t>(m_at)); }
    CEdge2D Edge() { return TakeEdge(m_at); }

private:
    const unsigned char* m_at;
    std::uint32_t m_hatches;
};

template <class Greater>
void ExchangeSort(CLoopList& list, Greater greater) {
    for (CLoopList::CNode* i = list.m_pNodeHead; i != nullptr; i = i->pNext) {
        for (CLoopList::CNode* j = i->pNext; j != nullptr; j = j->pNext) {
            if (greater(i->data, j->data)) std::swap(i->data, j->data);
        }
    }
}

}  // namespace

CLayer::CLayer() = default;

CLayer::CLayer(const CLayer& other) {
    CopyFrom(other, 0.0, 0.0, 0.0);
}

CLayer& CLayer::operator=(const CLayer& other) {
    if (this != &other) CopyFrom(other, 0.0, 0.0, 0.0);
    return *this;
}

CLayer::~CLayer() {
    Clear();
}

void CLayer::CopyFrom(const CLayer& other, double dx, double dy, double dz) {
    CopyFieldsFrom(other, dz);
    AppendFrom(other, kAppendAll, dx, dy);
}

void CLayer::CopyFieldsFrom(const CLayer& other, double dz) {
    Clear();
    height = other.height + dz;
    box.m_ptMin = other.box.m_ptMin;
    box.m_ptMax = other.box.m_ptMax;
    units = other.units;
    areaSum = other.areaSum;
    lengthSum = other.lengthSum;
    flags = other.flags;
    LoopWidth = other.LoopWidth;
    HatchWidth = other.HatchWidth;
    SupportWidth = other.SupportWidth;
}

int CLayer::CopyPackedFrom(const CLayer& other) {
    if (&other == this || !other.HatchesPacked()) return -1;
    CPackedHatchReader packed(other.m_packedHatches);
    if (packed.Hatches() != static_cast<std::uint32_t>(other.hatches.GetCount())) return -1;
    CBoundBox2D ends;
    int edges = 0;
    for (std::uint32_t i = 0; i < packed.Hatches(); ++i) {
        const int count = packed.Count();
        if (count == 0) return -1;
        edges += count;
        for (int k = 0; k < count; ++k) {
            const CEdge2D e = packed.Edge();
            for (const double v : {e.m_ptStart.x, e.m_ptStart.y, e.m_ptEnd.x, e.m_ptEnd.y})
                if (!std::isfinite(v) || (v == 0.0 && std::signbit(v))) return -1;
            GrowBoundBox(ends, e.m_ptStart.x, e.m_ptStart.y);
            GrowBoundBox(ends, e.m_ptEnd.x, e.m_ptEnd.y);
        }
    }
    CopyFieldsFrom(other, 0.0);
    AppendFrom(other, kAppendLoops, 0.0, 0.0);
    // Without its hatches the copy's box is its loops'; the ends widen it as CalcBoundBox
    // would (finite, and no -0 to tie with a +0).
    for (const CHatch* source : other.hatches) {
        auto* hatch = new CHatch;
        hatch->type = source->type;
        hatches.AddTail(hatch);
    }
    m_packedHatches = other.m_packedHatches;
    GrowBoundBox(box, ends.m_ptMin.x, ends.m_ptMin.y);
    GrowBoundBox(box, ends.m_ptMax.x, ends.m_ptMax.y);
    return edges;
}

void CLayer::Clear() {
    for (CLoop* loop : loops) delete loop;
    for (CHatch* hatch : hatches) delete hatch;
    loops.RemoveAll();
    hatches.RemoveAll();
    allLoops.RemoveAll();
    std::vector<unsigned char>().swap(m_packedHatches);
}

void CLayer::PackHatches() {
    if (HatchesPacked() || hatches.IsEmpty()) return;
    std::size_t bytes = sizeof(std::uint32_t);
    for (const CHatch* hatch : hatches) {
        if (hatch->m_pPool != nullptr) return;
        bytes += sizeof(std::uint32_t);
        for (const CEdge2D& e : *hatch) bytes += PackedEdgeBytes(EdgeFlags(e));
    }
    // Sized once: the store is held until the export, without a vector's spare room.
    std::vector<unsigned char> store(bytes);
    unsigned char* at = store.data();
    Put(at, static_cast<std::uint32_t>(hatches.GetCount()));
    for (CHatch* hatch : hatches) {
        Put(at, static_cast<std::uint32_t>(hatch->GetCount()));
        for (const CEdge2D& e : *hatch) PutEdge(at, e);
        hatch->RemoveAll();
    }
    m_packedHatches = std::move(store);
}

void CLayer::UnpackHatches() {
    if (!HatchesPacked()) return;
    CPackedHatchReader reader(m_packedHatches);
    ZQ_ASSERT_NAMED("UnpackHatches", reader.Hatches() <= static_cast<std::uint32_t>(hatches.GetCount()));
    std::uint32_t i = 0;
    for (CHatch* hatch : hatches) {
        if (i++ == reader.Hatches()) break;
        const int count = reader.Count();
        hatch->ReserveExact(count);
        for (int k = 0; k < count; ++k) hatch->AddTail(reader.Edge());
    }
    std::vector<unsigned char>().swap(m_packedHatches);
}

void CLayer::AppendFrom(const CLayer& other, int what, double dx, double dy) {
    // Copying a layer into itself must not walk the loops it is adding.
    const std::vector<const CLoop*> sourceLoops = FlatLoops(other);
    std::vector<const CHatch*> sourceHatches(other.hatches.begin(), other.hatches.end());
    if (what & kAppendLoops) {
        for (const CLoop* source : sourceLoops) {
            if (source->points == nullptr) continue;
            auto* copy = new CLoop(0);
            copy->CopyFrom(*source);
            copy->height = height;
            for (CPoint2D& p : *copy->points) {
                p.x += dx;
                p.y += dy;
            }
            copy->CalcBoundBox();
            loops.AddTail(copy);
        }
    }
    BuildNesting();
    // A packed store read while this layer grows: a copy of the layer into itself appends
    // unpacked hatches behind the packed ones, which leaves the store as it is.
    CPackedHatchReader packed(other.m_packedHatches);
    std::uint32_t index = 0;
    for (const CHatch* source : sourceHatches) {
        const bool fromStore = index++ < packed.Hatches();
        const int count = fromStore ? packed.Count() : source->m_nCount;
        if (count == 0) continue;
        const bool support = source->type >= kSupportHatchKind;
        const bool wanted = support ? (what & kAppendSupportHatches) : (what & kAppendModelHatches);
        if (!wanted && !fromStore) continue;
        CHatch* copy = nullptr;
        if (wanted) {
            copy = new CHatch;
            copy->type = source->type;
            copy->ReserveExact(count);
        }
        const CHatch::CNode* node = source->m_pNodeHead;
        for (int k = 0; k < count; ++k) {
            CEdge2D edge = fromStore ? packed.Edge() : node->data;
            if (!fromStore) node = node->pNext;
            if (copy == nullptr) continue;
            edge.m_ptStart.x += dx;
            edge.m_ptStart.y += dy;
            edge.m_ptEnd.x += dx;
            edge.m_ptEnd.y += dy;
            copy->AddTail(edge);
        }
        if (copy != nullptr) hatches.AddTail(copy);
    }
    CalcBoundBox();
}

void CLayer::AddLoop(CLoop* loop) {
    loops.AddTail(loop);
}

void CLayer::BuildNesting() {
    allLoops.RemoveAll();
    for (CLoop* loop : loops) CollectLoopTree(loop);
}

void CLayer::CollectLoopTree(CLoop* loop) {
    allLoops.AddTail(loop);
    for (CLoop* child : loop->children) CollectLoopTree(child);
}

void CLayer::SortLoops(int bOrient) {
    BuildNesting();
    if (bOrient) {
        for (CLoop* loop : allLoops) loop->CalcBoundBox();
    }

    // The walk compares each closed loop with every later closed top-level loop; only pairs
    // whose boxes nest can change anything, so it visits just those, in list order.
    std::vector<CLoopList::CNode*> nodes;
    std::vector<CLoop*> top;
    for (CLoopList::CNode* node = loops.m_pNodeHead; node != nullptr; node = node->pNext) {
        nodes.push_back(node);
        top.push_back(node->data);
    }
    const std::vector<std::vector<int>> candidates = NestingCandidates(top);
    std::vector<char> present(top.size(), 1);
    for (std::size_t a = 0; a < top.size(); ++a) {
        if (!present[a] || !top[a]->Closed) continue;
        CLoop* loopA = top[a];
        for (const int b : candidates[a]) {
            if (!present[b]) continue;
            CLoop* loopB = top[b];
            const int relation = loopA->box.Relation(loopB->box);
            if (relation == kBoxThisInside && ContainsFirstPoint(loopB, loopA)) {
                loops.RemoveAt(nodes[a]);
                present[a] = 0;
                InsertLoop(loopB, loopA);
                break;
            }
            if (relation == kBoxOtherInside && ContainsFirstPoint(loopA, loopB)) {
                loops.RemoveAt(nodes[b]);
                present[b] = 0;
                InsertLoop(loopA, loopB);
            }
        }
    }

    BuildNesting();
    if (bOrient) {
        for (CLoop* loop : allLoops) {
            if (loop->level % 2 == loop->IsCounterClockwise()) loop->Reverse();
            loop->direction = loop->level % 2 == 0 ? 1 : 0;
        }
    }
}

void CLayer::InsertLoop(CLoop* parent, CLoop* child) {
    child->IncrementLevel();
    CLoopList::CNode* node = parent->children.m_pNodeHead;
    while (node != nullptr) {
        CLoopList::CNode* next = node->pNext;
        CLoop* sibling = node->data;
        // Boxes apart in x can nest neither way; most siblings of a crowded parent are.
        if (child->box.m_ptMax.x <= sibling->box.m_ptMin.x ||
            sibling->box.m_ptMax.x <= child->box.m_ptMin.x) {
            node = next;
            continue;
        }
        if (child->box.Relation(sibling->box) == kBoxThisInside && ContainsFirstPoint(sibling, child)) {
            InsertLoop(sibling, child);
            return;
        }
        if (sibling->box.Relation(child->box) == kBoxThisInside && ContainsFirstPoint(child, sibling)) {
            parent->children.RemoveAt(node);
            InsertLoop(child, sibling);
        }
        node = next;
    }
    parent->children.AddTail(child);
}

CBoundBox2D CLayer::CalcBoundBox() {
    box.Reset();
    BuildNesting();
    for (CLoop* loop : allLoops) GrowByBox(box, loop->CalcBoundBox());
    for (const CHatch* hatch : hatches) {
        for (const CEdge2D& edge : *hatch) {
            GrowBoundBox(box, edge.m_ptStart.x, edge.m_ptStart.y);
            GrowBoundBox(box, edge.m_ptEnd.x, edge.m_ptEnd.y);
        }
    }
    return box;
}

void CLayer::Transform(const double m[3][3], int loopsOnly) {
    BuildNesting();
    for (CLoop* loop : allLoops) {
        if (loop->points == nullptr) continue;
        for (CPoint2D& p : *loop->points) TransformPoint(p, m);
    }
    if (!loopsOnly) {
        for (CHatch* hatch : hatches) {
            for (CEdge2D& edge : *hatch) {
                TransformPoint(edge.m_ptStart, m);
                TransformPoint(edge.m_ptEnd, m);
            }
        }
    }
    CalcBoundBox();
}

int ClipEdgeToBox(const CEdge2D& edge, const CBoundBox2D& clip, CEdge2D& out) {
    const bool startInside = StrictlyInside(edge.m_ptStart, clip);
    const bool endInside = StrictlyInside(edge.m_ptEnd, clip);
    if (startInside && endInside) {
        out = edge;
        return 1;
    }
    const CPoint2D& lo = clip.m_ptMin;
    const CPoint2D& hi = clip.m_ptMax;
    const CPoint2D corners[5] = {CPoint2D(lo.x, lo.y), CPoint2D(hi.x, lo.y), CPoint2D(hi.x, hi.y),
                                 CPoint2D(lo.x, hi.y), CPoint2D(lo.x, lo.y)};
    CPoint2D hits[2];
    int hitCount = 0;
    for (int side = 0; side < 4 && hitCount < 2; ++side) {
        CPoint2D hit;
        if (IntersectSegments2D(edge.m_ptStart, edge.m_ptEnd, corners[side], corners[side + 1], hit)) {
            hits[hitCount++] = hit;
        }
    }
    if (hitCount == 0) return 0;
    if (hitCount == 2) {
        const bool firstNearer =
            PointDistance2(edge.m_ptStart, hits[0]) <= PointDistance2(edge.m_ptStart, hits[1]);
        out = firstNearer ? CEdge2D(hits[0], hits[1]) : CEdge2D(hits[1], hits[0]);
    } else if (startInside) {
        out = CEdge2D(edge.m_ptStart, hits[0]);
    } else {
        out = CEdge2D(hits[0], edge.m_ptEnd);
    }
    clip.Clamp(out.m_ptStart);
    clip.Clamp(out.m_ptEnd);
    return 1;
}

void CLayer::ClipToBox(const CBoundBox2D& clip, int clampLoops, int clipHatches) {
    if (clampLoops) {
        BuildNesting();
        for (CLoop* loop : allLoops) {
            if (loop->points == nullptr) continue;
            for (CPoint2D& p : *loop->points) clip.Clamp(p);
        }
    }
    if (clipHatches) {
        CHatchList clipped(10);
        for (const CHatch* hatch : hatches) {
            CPoint2D previousEnd(-1e10, -1e10);
            CHatch* target = nullptr;
            for (const CEdge2D& edge : *hatch) {
                CEdge2D part;
                if (!ClipEdgeToBox(edge, clip, part)) {
                    target = nullptr;
                    continue;
                }
                if (target == nullptr) {
                    CHatch* last = clipped.m_nCount > 0 ? clipped.GetTail() : nullptr;
                    if (last != nullptr && (std::fabs(part.m_ptStart.x - previousEnd.x) < 0.1 ||
                                            std::fabs(part.m_ptStart.y - previousEnd.y) < 0.1)) {
                        target = last;
                    } else {
                        target = new CHatch;
                        target->type = hatch->type;
                        clipped.AddTail(target);
                    }
                }
                target->AddTail(part);
                previousEnd = part.m_ptEnd;
            }
        }
        for (CHatch* hatch : hatches) delete hatch;
        hatches = std::move(clipped);
    }
    CalcBoundBox();
}

double CLayer::SumAreaAndLength(double& length) {
    BuildNesting();
    length = 0.0;
    double area = 0.0;
    for (const CLoop* loop : allLoops) {
        area += loop->GetSignedArea2();
        length += loop->GetLength();
    }
    return area;
}

CLayer* CLayer::LoopsToHatchLayer(int kind) {
    auto* layer = new CLayer;
    layer->height = height;
    layer->units = units;
    for (const CLoop* loop : allLoops) {
        if (loop->GetPointCount() < 2) continue;
        auto* hatch = new CHatch;
        hatch->type = kind;
        hatch->ReserveExact(loop->GetPointCount() - 1);
        for (const CPointNode* node = loop->points->m_pNodeHead; node->pNext != nullptr; node = node->pNext) {
            hatch->AddTail(CEdge2D(node->data, node->pNext->data));
        }
        layer->hatches.AddTail(hatch);
    }
    return layer;
}

int CLayer::IsInside(const CPoint2D& p) {
    if (!StrictlyInside(p, box)) return 0;
    int count = 0;
    for (const CLoop* loop : allLoops) count += loop->Contains(p);
    return count % 2;
}

void CLayer::AddRectLoop(const CPoint2D& a, const CPoint2D& b) {
    auto* loop = new CLoop(0);
    loop->Closed = 1;
    loop->direction = 1;
    loop->height = height;
    CPoint2DList& list = loop->EnsurePoints();
    list.AddTail(a);
    list.AddTail(CPoint2D(b.x, a.y));
    list.AddTail(b);
    list.AddTail(CPoint2D(a.x, b.y));
    list.AddTail(a);
    AddLoop(loop);
    SortLoops(1);
}

CLayer* CLayer::CloneLoops() {
    BuildNesting();
    auto* layer = new CLayer;
    for (const CLoop* loop : allLoops) {
        auto* copy = new CLoop(0);
        copy->CopyFrom(*loop);
        layer->loops.AddTail(copy);
    }
    return layer;
}

bool LoopCentreXGreater(const CLoop* a, const CLoop* b) {
    return (a->box.m_ptMin.x + a->box.m_ptMax.x) / 2 > (b->box.m_ptMin.x + b->box.m_ptMax.x) / 2;
}

bool LoopCentreYGreater(const CLoop* a, const CLoop* b) {
    return (a->box.m_ptMin.y + a->box.m_ptMax.y) / 2 > (b->box.m_ptMin.y + b->box.m_ptMax.y) / 2;
}

void CLayer::SortLoopsByCentreX() {
    ExchangeSort(allLoops, LoopCentreXGreater);
}

void CLayer::SortLoopsByCentreY() {
    ExchangeSort(allLoops, LoopCentreYGreater);
}
