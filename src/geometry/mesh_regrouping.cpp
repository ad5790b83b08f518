#include "geometry/mesh_regrouping.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "geometry/stl_model.h"

namespace {

double NormalDistance2(const CFacet* a, const CFacet* b) {
    const float dx = a->m_Normal.x - b->m_Normal.x;
    const float dy = a->m_Normal.y - b->m_Normal.y;
    const float dz = a->m_Normal.z - b->m_Normal.z;
    return static_cast<double>(dx) * dx + static_cast<double>(dy) * dy + static_cast<double>(dz) * dz;
}

// Position of `v` among the facet's corners, or -1.
int CornerOf(const CFacet* f, const tagVertexNode* v) {
    for (int k = 0; k < 3; ++k) {
        if (f->m_pVertex[k] == v) return k;
    }
    return -1;
}

// True when the facet's winding runs from a straight to b.
bool RunsEdge(const CFacet* f, const tagVertexNode* a, const tagVertexNode* b) {
    const int k = CornerOf(f, a);
    return k >= 0 && f->m_pVertex[(k + 1) % 3] == b;
}

void Flip(CFacet* f) {
    std::swap(f->m_pVertex[1], f->m_pVertex[2]);
    f->Update();
}

}  // namespace

int GroupByNormal(int, CFacet* from, CFacet* neighbour, double value) {
    return value > NormalDistance2(from, neighbour) ? 1 : 0;
}

int OrientNeighbour(int edge, CFacet* from, CFacet* neighbour, double) {
    const tagVertexNode* a = from->m_pVertex[(edge - 1) % 3];
    const tagVertexNode* b = from->m_pVertex[edge % 3];
    if (RunsEdge(neighbour, a, b)) Flip(neighbour);
    return 1;
}

template <class Accept, class Add, class Stop>
void CSTLModel::GrowRegion(CFacet* seed, Accept accept, Add add, Stop stop) {
    seed->m_nMark = 0;
    add(seed);
    if (stop()) return;
    std::vector<CFacet*> frontier{seed};
    std::vector<CFacet*> next;
    while (!frontier.empty()) {
        next.clear();
        for (CFacet* g : frontier) {
            for (int e = 1; e <= 3; ++e) {
                CFacet* n = g->GetAdjacentFacet(g->m_pVertex[e - 1], g->m_pVertex[e % 3]);
                if (n != nullptr && n->m_nMark == 1 && accept(e, g, n)) {
                    n->m_nMark = 0;
                    next.push_back(n);
                }
            }
        }
        for (CFacet* n : next) add(n);
        if (stop()) return;
        frontier.swap(next);
    }
}

namespace {

// Every facet in surface order, each given work mark 1; the surfaces are emptied and
// destroyed, leaving the facets to the caller.
std::vector<CFacet*> TakeAllFacets(CSurfaceArray& surfaces) {
    std::vector<CFacet*> facets;
    for (int s = 0; s < surfaces.GetSize(); ++s) {
        CFeatureSurface* surface = surfaces[s];
        for (int i = 0; i < surface->GetSize(); ++i) {
            (*surface)[i]->m_nMark = 1;
            facets.push_back((*surface)[i]);
        }
        surface->SetSize(0);
    }
    surfaces.RemoveAll();
    return facets;
}

}  // namespace

void CSTLModel::GroupFacets(FacetGroupPredicate predicate, double value) {
    const std::vector<CFacet*> work = TakeAllFacets(m_Surfaces);
    for (CFacet* f : work) {
        if (f->m_nMark == 0) continue;
        auto* surface = new CFeatureSurface;
        m_Surfaces.Add(surface);
        GrowRegion(
            f, [&](int e, CFacet* g, CFacet* n) { return predicate(e, g, n, value) != 0; },
            [surface](CFacet* n) { surface->Add(n); }, [] { return false; });
    }
}

void CSTLModel::GroupFacetsBySeed(FacetGroupPredicate predicate, double value) {
    const std::vector<CFacet*> work = TakeAllFacets(m_Surfaces);
    for (CFacet* f : work) {
        if (f->m_nMark == 0) continue;
        auto* surface = new CFeatureSurface;
        m_Surfaces.Add(surface);
        const int key = predicate(0, f, nullptr, value);
        GrowRegion(
            f, [&](int, CFacet*, CFacet* n) { return predicate(key, nullptr, n, value) != 0; },
            [surface](CFacet* n) { surface->Add(n); }, [] { return false; });
    }
}

void CSTLModel::GroupFlatFacets(CSurfaceArray& target, double tolerance) {
    std::vector<CFacet*> work;
    ForEachFacet([&](CFacet* f) {
        const float flatness = 1.0f - std::fabs(f->m_Normal.z);
        if (tolerance > static_cast<double>(flatness)) {
            f->m_nMark = 1;
            work.push_back(f);
        } else {
            f->m_nMark = 0;
        }
    });
    for (CFacet* f : work) {
        if (f->m_nMark == 0) continue;
        auto* surface = new CFeatureSurface;
        target.Add(surface);
        GrowRegion(
            f, [](int, CFacet*, CFacet*) { return true; }, [surface](CFacet* n) { surface->Add(n); },
            [] { return false; });
    }
}

void CSTLModel::MergeSmallSurfaces() {
    const int count = m_Surfaces.GetSize();
    for (int i = 0; i < count; ++i) {
        CFeatureSurface* surface = m_Surfaces[i];
        for (int k = 0; k < surface->GetSize(); ++k) (*surface)[k]->m_nMark = i;
        if (!(surface->m_dArea > 0.0)) surface->GetArea();
    }
    for (int i = 0; i < count; ++i) {
        CFeatureSurface* surface = m_Surfaces[i];
        if (surface->GetSize() > 10) continue;
        if (!(surface->m_dArea > 0.0)) surface->GetArea();
        const double area = surface->m_dArea;
        if (area > 2.0) continue;
        const double angle = std::min(120.0, 60.0 / std::sqrt(area));
        const double s = std::sin(angle / 2.0 * std::numbers::pi / 180.0);
        double limit = 4.0 * s * s;
        int best = -1;
        for (int k = 0; k < surface->GetSize(); ++k) {
            CFacet* f = (*surface)[k];
            for (int e = 0; e < 3; ++e) {
                CFacet* n = f->GetAdjacentFacet(f->m_pVertex[e], f->m_pVertex[(e + 1) % 3]);
                if (n == nullptr || n->m_nMark == i) continue;
                const double d = NormalDistance2(f, n);
                if (limit > d) {
                    best = n->m_nMark;
                    limit = d;
                }
            }
        }
        if (best < 0) continue;
        CFeatureSurface* into = m_Surfaces[best];
        for (int k = 0; k < surface->GetSize(); ++k) {
            (*surface)[k]->m_nMark = best;
            into->Add((*surface)[k]);
        }
        surface->SetSize(0);
    }
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        CFeatureSurface* surface = m_Surfaces[i];
        if (surface->IsEmpty()) {
            delete surface;
            continue;
        }
        m_Surfaces[kept++] = surface;
    }
    m_Surfaces.SetSize(kept);
    ForEachFacet([](CFacet* f) { f->m_nMark = 0; });
}

void CSTLModel::PrepareSurfaces() {
    GroupFacets(GroupByNormal, kGroupNormalLimit);
    MergeSmallSurfaces();
    for (int i = 0; i < m_Surfaces.GetSize(); ++i) m_Surfaces[i]->CollectBoundaryPairs();
}

void CSTLModel::SplitShells(CSTLModelList& out) {
    std::vector<CFacet*> work;
    ForEachFacet([&work](CFacet* f) {
        f->m_nMark = 1;
        work.push_back(f);
    });
    // The base name is built without a fixed buffer; SetPath keeps the first 255 bytes.
    std::string base(m_szPath);
    base.resize(base.size() >= 4 ? base.size() - 4 : 0);
    int number = 0;
    bool stopped = false;
    for (CFacet* f : work) {
        if (stopped || m_bAbortAll) break;
        if (f->m_nMark == 0) continue;
        auto* shell = new CSTLModel;
        shell->SetPath((base + "_" + std::to_string(++number) + ".STL").c_str());
        out.AddTail(shell);
        GrowRegion(
            f, [](int, CFacet*, CFacet*) { return true; },
            [shell](CFacet* n) {
                STLTriangle t;
                for (int k = 0; k < 3; ++k) t.m_Corner[k] = *n->m_pVertex[k];
                t.m_Normal[0] = n->m_Normal.x;
                t.m_Normal[1] = n->m_Normal.y;
                t.m_Normal[2] = n->m_Normal.z;
                shell->AddFacet(t);
            },
            [&] { return stopped = m_bAbortAll != 0; });
    }
}

void CSTLModel::OrientFacets() {
    ForEachFacet([](CFacet* f) { f->m_nMark = 1; });

    // Depth-first propagation with an explicit stack: per facet, the edge being looked at
    // and the facets walked across it that still have to be propagated from.
    struct Frame {
        CFacet* facet;
        int edge;
        CFacet* walked[10];
        int nWalked;
        int next;
    };
    std::vector<Frame> stack;
    auto push = [&stack](CFacet* f) { stack.push_back(Frame{f, 0, {}, 0, 0}); };

    ForEachFacet([&](CFacet* start) {
        if (start->m_nMark != 1) return;
        push(start);
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next < top.nWalked) {
                CFacet* g = top.walked[top.next++];
                push(g);
                continue;
            }
            if (top.edge == 3) {
                stack.pop_back();
                continue;
            }
            CFacet* f = top.facet;
            tagVertexNode* a = f->m_pVertex[top.edge];
            tagVertexNode* b = f->m_pVertex[(top.edge + 1) % 3];
            ++top.edge;
            CFacet* around[10];
            const int n = f->GetAdjacentFacets(a, b, around, 10);
            bool consistentSeen = false;
            top.nWalked = 0;
            top.next = 0;
            for (int i = 0; i < n; ++i) {
                CFacet* g = around[i];
                if (g->m_nMark == 0) break;
                g->m_nMark = 0;
                if (RunsEdge(g, b, a)) {
                    consistentSeen = true;
                } else if (!consistentSeen) {
                    Flip(g);
                }
                top.walked[top.nWalked++] = g;
            }
        }
    });
    UpdateNormals();
}
