// Layer path planning of the layer-to-program compiler: greedy nearest-neighbour order from
// the planning position, loop seams at the nearest vertex, trimmed loop ends, and infill
// joined with the contour next to its first (or last) line.

#include <cmath>
#include <memory>
#include <vector>

#include "geometry/plane_geometry.h"
#include "toolpath/nc_compiler.h"
#include "toolpath/nearest_point_index.h"
#include "toolpath/printer_info.h"

namespace {

constexpr int kLoopSpeedIndex = 10;
constexpr int kHatchSpeedIndex = 11;
constexpr int kSupportSpeedIndex = 12;
constexpr int kTravelSpeedIndex = 13;
constexpr int kPathWidthIndex = 2;

double Distance(const CPoint2D& a, const CPoint2D& b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// Greedy nearest candidate over a fixed entry list, by the index or by the plain scan.
class NearestSearch {
public:
    NearestSearch(std::vector<CNearestPointIndex::Entry> entries, int owners, bool plain)
        : m_plain(plain), m_entries(entries), m_alive(static_cast<std::size_t>(owners), 1) {
        if (!plain) m_index = std::make_unique<CNearestPointIndex>(std::move(entries), owners);
    }
    CNearestPointIndex::Hit Nearest(const CPoint2D& p) {
        return m_plain ? CNearestPointIndex::NearestPlain(m_entries, m_alive, p.x, p.y)
                       : m_index->Nearest(p.x, p.y);
    }
    int OwnerOf(int entry) const { return m_entries[entry].owner; }
    void Remove(int owner) {
        m_alive[owner] = 0;
        if (m_index) m_index->Remove(owner);
    }

private:
    bool m_plain;
    std::vector<CNearestPointIndex::Entry> m_entries;
    std::vector<std::uint8_t> m_alive;
    std::unique_ptr<CNearestPointIndex> m_index;
};

PointList2D* NewPath(int kind, int joined) {
    auto* path = new PointList2D(10);
    path->AddTail(CPoint2D(kind, joined));
    return path;
}

void AddEdgePoints(PointList2D& path, const CHatch& hatch) {
    for (const CEdge2D& e : hatch) {
        path.AddTail(e.m_ptStart);
        path.AddTail(e.m_ptEnd);
    }
}

double PathLength(const PointList2D& path) {
    double length = 0.0;
    for (auto* n = path.GetHeadPosition(); n != nullptr && n->pNext != nullptr; n = n->pNext) {
        length += Distance(n->data, n->pNext->data);
    }
    return length;
}

// Cuts min(cut, length - keep) off the end of the path.
void TrimPathEnd(PointList2D*& path, double cut) {
    CLoop holder;
    holder.points = path;
    holder.ExtractPiece(0, 0, cut, 1.0);
    path = holder.points;
    holder.points = nullptr;
}

}  // namespace

int ProjectPointOnSegment(const CPoint2D& p, const CPoint2D& a, const CPoint2D& b, CPoint2D& foot) {
    auto d2 = [](const CPoint2D& u, const CPoint2D& v) {
        return (u.x - v.x) * (u.x - v.x) + (u.y - v.y) * (u.y - v.y);
    };
    const double d0 = d2(p, a);
    const double d1 = d2(p, b);
    const double l = d2(b, a);
    if (d1 >= d0 + l) return 1;
    if (d0 >= d1 + l) return 2;
    const double h = PointLineDistance2(p, a, b);
    foot = PointAlongLine(a, b, 1, std::sqrt(std::fabs(d0 - h)));
    return 0;
}

PointList2D* ExtractContourAt(const CPoint2D& p, CLoopList& loops, CLoopList::CNode** loopNode,
                              CPoint2DList::CNode** segmentNode, double maxDistance) {
    CLoopList::CNode* bestLoop = nullptr;
    CPoint2DList::CNode* bestSegment = nullptr;
    double best = 0.0;
    for (auto* ln = loops.GetHeadPosition(); ln != nullptr; ln = ln->pNext) {
        const CLoop* loop = ln->data;
        if (!loop->Closed || loop->GetPointCount() == 0) continue;
        for (auto* s = loop->points->GetHeadPosition(); s->pNext != nullptr; s = s->pNext) {
            const double d = PointSegmentDistance2(p, s->data, s->pNext->data);
            if (bestSegment == nullptr || d < best) {
                best = d;
                bestLoop = ln;
                bestSegment = s;
            }
        }
    }
    if (bestSegment == nullptr || std::sqrt(best) > maxDistance) return nullptr;
    if (loopNode != nullptr) *loopNode = bestLoop;
    if (segmentNode != nullptr) *segmentNode = bestSegment;

    // The stored closing duplicate is passed over: the path runs once around from the
    // segment's end back to its start.
    CPoint2DList& pts = *bestLoop->data->points;
    auto* path = new PointList2D(10);
    for (auto* n = bestSegment->pNext; n != nullptr; n = n->pNext) path->AddTail(n->data);
    for (auto* n = pts.GetHeadPosition()->pNext; n != nullptr && n != bestSegment->pNext; n = n->pNext) {
        path->AddTail(n->data);
    }
    CPoint2D foot;
    switch (ProjectPointOnSegment(p, bestSegment->data, bestSegment->pNext->data, foot)) {
        case 0:
            path->AddHead(foot);
            path->AddTail(foot);
            break;
        case 2:
            path->AddTail(bestSegment->pNext->data);
            break;
        default:
            path->AddHead(bestSegment->data);
            break;
    }
    return path;
}

int CNCCompiler::PlanLayerJoined(CLayer& source, CWorkLayer& work, double& estimate) {
    work.Clear();
    work.height = source.height;
    OrderSupportHatches(source, work, estimate);
    OrderJoinedInfill(source, work, estimate);
    if (m_pSettings->m_bRestart) m_Current = m_pSettings->m_ptRestart;
    OrderLoops(source, work, estimate);
    return 1;
}

int CNCCompiler::PlanLayerJoinedReverse(CLayer& source, CWorkLayer& work, double& estimate) {
    work.Clear();
    work.height = source.height;
    OrderSupportHatches(source, work, estimate);
    OrderJoinedInfillReverse(source, work, estimate);
    if (m_pSettings->m_bRestart) m_Current = m_pSettings->m_ptRestart;
    OrderLoops(source, work, estimate);
    return 1;
}

int CNCCompiler::PlanLayerPlain(CLayer& source, CWorkLayer& work, double& estimate) {
    work.Clear();
    work.height = source.height;
    OrderSupportHatches(source, work, estimate);
    if (m_pSettings->m_bRestart) m_Current = m_pSettings->m_ptRestart;
    OrderLoops(source, work, estimate);
    OrderInfillHatches(source, work, estimate);
    return 1;
}

int CNCCompiler::OrderSupportHatches(CLayer& source, CWorkLayer& work, double& estimate) {
    return OrderHatches(source, work, estimate, HatchOrder::kSupport);
}

int CNCCompiler::OrderInfillHatches(CLayer& source, CWorkLayer& work, double& estimate) {
    return OrderHatches(source, work, estimate, HatchOrder::kInfill);
}

int CNCCompiler::OrderJoinedInfill(CLayer& source, CWorkLayer& work, double& estimate) {
    return OrderHatches(source, work, estimate, HatchOrder::kJoined);
}

int CNCCompiler::OrderJoinedInfillReverse(CLayer& source, CWorkLayer& work, double& estimate) {
    return OrderHatches(source, work, estimate, HatchOrder::kJoinedReverse);
}

// FindNearestHatch: every candidate offers its forward entry (entry 2i) and its backward
// entry (2i + 1); the nearest wins, ties to the earlier entry.
int CNCCompiler::OrderHatches(CLayer& source, CWorkLayer& work, double& estimate, HatchOrder order) {
    const bool support = order == HatchOrder::kSupport;
    std::vector<CHatch*> candidates;
    for (CHatch* h : source.hatches) {
        if (h->IsEmpty()) continue;
        if (support ? h->type >= kHatchKindEnd : h->type <= kHatchKindEnd - 1) candidates.push_back(h);
    }
    if (order == HatchOrder::kJoined || order == HatchOrder::kJoinedReverse) work.ClearJoined();

    std::vector<CNearestPointIndex::Entry> entries;
    entries.reserve(2 * candidates.size());
    for (int i = 0; i < static_cast<int>(candidates.size()); ++i) {
        const CPoint2D& a = candidates[i]->GetHead().m_ptStart;
        const CPoint2D& b = candidates[i]->GetTail().m_ptEnd;
        entries.push_back({a.x, a.y, i});
        entries.push_back({b.x, b.y, i});
    }
    NearestSearch search(std::move(entries), static_cast<int>(candidates.size()), m_bPlainNearest);

    double printLength = 0.0, travel = 0.0;
    long long ends = 0, hatches = 0;
    std::vector<CHatch*> privateList;
    for (std::size_t placed = 0; placed < candidates.size(); ++placed) {
        const CNearestPointIndex::Hit hit = search.Nearest(m_Current);
        const CHatch& winner = *candidates[hit.entry / 2];
        const bool backward = hit.entry % 2 == 1;
        auto* copy = new CHatch;
        copy->type = winner.type;
        CPoint2D prev = backward ? winner.GetTail().m_ptEnd : winner.GetHead().m_ptStart;
        auto add = [&](const CEdge2D& e) {
            printLength += Distance(prev, e.m_ptStart) + Distance(e.m_ptStart, e.m_ptEnd);
            prev = e.m_ptEnd;
            copy->AddTail(e);
        };
        if (backward) {
            for (auto* n = winner.GetTailPosition(); n != nullptr; n = n->pPrev)
                add(CEdge2D(n->data.m_ptEnd, n->data.m_ptStart));
        } else {
            for (const CEdge2D& e : winner) add(e);
        }
        m_Current.x = prev.x;
        m_Current.y = prev.y;
        search.Remove(hit.entry / 2);
        travel += std::sqrt(hit.distance2);
        ends += 2LL * copy->GetCount();
        ++hatches;
        switch (order) {
            case HatchOrder::kSupport:
            case HatchOrder::kInfill:
                work.hatches.AddTail(copy);
                break;
            case HatchOrder::kJoined:
                JoinHatchWithContour(*copy, source, work, estimate);
                delete copy;
                break;
            case HatchOrder::kJoinedReverse:
                privateList.push_back(copy);
                break;
        }
    }
    for (auto it = privateList.rbegin(); it != privateList.rend(); ++it) {
        JoinHatchWithContourReverse(**it, source, work, estimate);
        delete *it;
    }
    const double speed = Param(support ? kSupportSpeedIndex : kHatchSpeedIndex);
    estimate += printLength / speed + travel / Param(kTravelSpeedIndex) + 0.006 * ends + 0.03 * hatches;
    return 1;
}

namespace {
// Takes the joined contour's loop out of the layer.
void DropLoop(CLayer& source, CLoopList::CNode* node) {
    CLoop* loop = node->data;
    source.loops.RemoveAt(node);
    source.allLoops.RemoveAll();  // stale until the next BuildNesting
    delete loop;
}
}  // namespace

void CNCCompiler::JoinHatchWithContour(CHatch& hatch, CLayer& source, CWorkLayer& work, double& estimate) {
    if (hatch.IsEmpty()) return;
    const CEdge2D e1 = hatch.RemoveHead();
    CLoopList::CNode* loopNode = nullptr;
    PointList2D* contour = ExtractContourAt(e1.m_ptEnd, source.loops, &loopNode, nullptr, 1.0);
    PointList2D* first = NewPath(hatch.type, 0);
    first->AddTail(e1.m_ptStart);
    first->AddTail(e1.m_ptEnd);
    if (contour == nullptr) {
        AddEdgePoints(*first, hatch);
        work.joined.AddTail(first);
        return;
    }
    work.joined.AddTail(first);
    DropLoop(source, loopNode);
    estimate += 0.002 * contour->GetCount() + PathLength(*contour) / Param(kLoopSpeedIndex);
    TrimPathEnd(contour, Param(kPathWidthIndex) * m_dLoopTrim);
    contour->AddHead(CPoint2D(0, 1));
    work.joined.AddTail(contour);
    if (!hatch.IsEmpty()) {
        PointList2D* rest = NewPath(hatch.type, 1);
        AddEdgePoints(*rest, hatch);
        work.joined.AddTail(rest);
    }
}

void CNCCompiler::JoinHatchWithContourReverse(CHatch& hatch, CLayer& source, CWorkLayer& work,
                                              double& estimate) {
    if (hatch.IsEmpty()) return;
    const CEdge2D e1 = hatch.RemoveTail();
    CLoopList::CNode* loopNode = nullptr;
    PointList2D* contour = ExtractContourAt(e1.m_ptStart, source.loops, &loopNode, nullptr, 1.0);
    std::vector<PointList2D*> paths;  // print order
    if (contour == nullptr) {
        PointList2D* path = NewPath(hatch.type, 0);
        AddEdgePoints(*path, hatch);
        path->AddTail(e1.m_ptStart);
        path->AddTail(e1.m_ptEnd);
        paths.push_back(path);
    } else {
        DropLoop(source, loopNode);
        estimate += 0.002 * contour->GetCount() + PathLength(*contour) / Param(kLoopSpeedIndex);
        TrimPathEnd(contour, Param(kPathWidthIndex) * m_dLoopTrim);
        const bool rest = !hatch.IsEmpty();
        if (rest) {
            PointList2D* path = NewPath(hatch.type, 0);
            AddEdgePoints(*path, hatch);
            paths.push_back(path);
        }
        contour->AddHead(CPoint2D(0, rest ? 1 : 0));
        paths.push_back(contour);
        PointList2D* last = NewPath(hatch.type, 1);
        last->AddTail(e1.m_ptStart);
        last->AddTail(e1.m_ptEnd);
        paths.push_back(last);
    }
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) work.joined.AddHead(*it);
}

int CNCCompiler::OrderLoops(CLayer& source, CWorkLayer& work, double& estimate) {
    source.BuildNesting();
    std::vector<CLoop*> candidates;
    std::vector<CNearestPointIndex::Entry> entries;
    std::vector<CPoint2DList::CNode*> vertex;
    for (CLoop* loop : source.allLoops) {
        if (loop->GetPointCount() < 2) continue;
        const int owner = static_cast<int>(candidates.size());
        candidates.push_back(loop);
        for (auto* n = loop->points->GetHeadPosition(); n != nullptr; n = n->pNext) {
            entries.push_back({n->data.x, n->data.y, owner});
            vertex.push_back(n);
        }
    }
    NearestSearch search(std::move(entries), static_cast<int>(candidates.size()), m_bPlainNearest);

    double travel = 0.0, length = 0.0;
    long long points = 0, loops = 0;
    const double cut = Param(kPathWidthIndex) * m_dLoopTrim;
    for (std::size_t placed = 0; placed < candidates.size(); ++placed) {
        const CNearestPointIndex::Hit hit = search.Nearest(m_Current);
        CPoint2DList::CNode* v = vertex[hit.entry];
        const int owner = search.OwnerOf(hit.entry);
        CLoop* winner = candidates[owner];
        auto* loop = new CLoop(0);
        loop->type = winner->type;
        loop->direction = winner->direction;
        loop->height = winner->height;
        loop->Closed = winner->Closed;
        loop->tolerance = winner->tolerance;
        CPoint2DList& dst = loop->EnsurePoints();
        CPoint2DList& src = *winner->points;
        if (src.GetHead().IsEqual(src.GetTail())) {
            for (auto* n = v; n != nullptr; n = n->pNext) dst.AddTail(n->data);
            dst.RemoveTail();
            for (auto* n = src.GetHeadPosition(); n != v; n = n->pNext) dst.AddTail(n->data);
            dst.AddTail(v->data);
        } else {
            for (const CPoint2D& p : src) dst.AddTail(p);
        }
        loop->ExtractPiece(0, 0, cut, 1.0);
        search.Remove(owner);
        work.AddLoop(loop);
        if (loop->GetPointCount() > 0) {
            m_Current.x = dst.GetTail().x;
            m_Current.y = dst.GetTail().y;
        }
        travel += std::sqrt(hit.distance2);
        length += loop->GetLength();
        points += loop->GetPointCount();
        ++loops;
    }
    estimate +=
        travel / Param(kTravelSpeedIndex) + length / Param(kLoopSpeedIndex) + 0.002 * points + 0.03 * loops;
    return 1;
}
