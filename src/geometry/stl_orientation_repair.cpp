/*
 * Corrects facet winding by asking which side of the surface is solid, and lists the edges that
 * don't join exactly two facets. For the winding, facets are first grouped into consistently
 * oriented surfaces; sampled facets of each surface then vote by slicing the mesh at their
 * centroid and counting contour crossings on the way to it, and a surface voted wrong is turned
 * whole. The edge inspection is separate and changes only the facets' work marks, which the
 * duplicate removal also reads.
 */
#include "geometry/stl_orientation_repair.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/layer_processor.h"
#include "geometry/mesh_regrouping.h"
#include "platform/zq_assert.h"

namespace {

// Half-width in mm of the band around the tested point in which a crossing is taken for the
// facet's own. For a point at x = 10, an edge at 9.99 counts as left of it and one at 10.0005 as
// its own.
constexpr double kOwnCrossing = 0.001;
// cos 90 degrees as the double it rounds to.
constexpr double kCos90 = 6.123233995736766e-17;

// Quarter turn taking (x, y) to (-y, x), with the same terms as the matrix in WalkCrossings so
// that point and contours stay aligned.
CPoint2D Rotate90(const CPoint2D& p) {
    return CPoint2D(p.x * kCos90 - p.y, p.x + p.y * kCos90);
}

// Closes the gap by shifting, so the remaining facets keep their order; a facet not in the list
// changes nothing.
void RemoveFromVertex(tagVertexNode* v, const CFacet* f) {
    for (int i = 0; i < v->m_nFacets; ++i) {
        if (v->m_ppFacets[i] != f) continue;
        for (int k = i + 1; k < v->m_nFacets; ++k) v->m_ppFacets[k - 1] = v->m_ppFacets[k];
        --v->m_nFacets;
        return;
    }
}

}  // namespace

CErrorEdge& CErrorEdge::operator=(const CErrorEdge& other) {
    // Without this test, self-assignment would empty the list before copying it.
    if (this == &other) return *this;
    m_Facets.RemoveAll();
    m_Facets.AppendList(other.m_Facets);
    m_nKind = other.m_nKind;
    m_pA = other.m_pA;
    m_pB = other.m_pB;
    return *this;
}

CSTLInspector::~CSTLInspector() {
    m_FacetErrors.RemoveAll();
    m_EdgeErrors.RemoveAll();
}

// Counts the contour edges left of `at` on the line y = at.y at height h. With `rotate`, `at` must
// already be turned. True means an edge at or beyond the point's band was met and `next` holds its
// x; on false `next` is left untouched, so callers test the result first.
bool CSTLInspector::WalkCrossings(double h, bool rotate, const CPoint2D& at, int& count, double& next) {
    m_Slicer.linkOpenLoops = 0;
    m_Slicer.SliceAt(&h);
    CLayerProcessor processor;
    processor.AddLayerLoops(m_Slicer.layer);
    if (rotate) {
        const double m[9] = {kCos90, 1.0, 0.0, -1.0, kCos90, 0.0, 0.0, 0.0, 1.0};
        processor.tree.Transform(m);
    }
    processor.SweepTo(at.y);
    count = 0;
    // Stopping at the first edge past the limit relies on the active edges being ordered by
    // ascending x.
    for (const CActiveEdge* edge : processor.activeEdges) {
        if (edge->x <= at.x - kOwnCrossing) {
            ++count;
            continue;
        }
        next = edge->x;
        return true;
    }
    return false;
}

// Even-odd test at the facet's centroid: an odd number of crossings before it means solid on that
// side. Returns 1 when the normal points away from the solid, 0 when it points into it, and
// kVoteUndecided when the slice gives no clear answer.
int CSTLInspector::VoteFacet(CFacet* f) {
    double lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        const double v[3] = {f->m_pVertex[0]->x, f->m_pVertex[0]->y, f->m_pVertex[0]->z};
        lo[a] = hi[a] = v[a];
    }
    for (int k = 1; k < 3; ++k) {
        const double v[3] = {f->m_pVertex[k]->x, f->m_pVertex[k]->y, f->m_pVertex[k]->z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], v[a]);
            hi[a] = std::max(hi[a], v[a]);
        }
    }
    if ((hi[0] - lo[0]) + (hi[1] - lo[1]) + (hi[2] - lo[2]) < 0.001) return kVoteUndecided;
    const CPoint3D C((f->m_pVertex[0]->x + f->m_pVertex[1]->x + f->m_pVertex[2]->x) / 3.0,
                     (f->m_pVertex[0]->y + f->m_pVertex[1]->y + f->m_pVertex[2]->y) / 3.0,
                     (f->m_pVertex[0]->z + f->m_pVertex[1]->z + f->m_pVertex[2]->z) / 3.0);
    const bool flat = hi[2] - lo[2] < 1e-5;
    // The count runs along x, so a facet facing mostly along y is turned first to be crossed
    // rather than grazed.
    const bool rotate = std::fabs(f->m_Normal.y) > std::fabs(f->m_Normal.x);
    CPoint2D at(C.x, C.y);
    CPoint2D dir(f->m_Normal.x, f->m_Normal.y);
    if (rotate) {
        at = Rotate90(at);
        dir = Rotate90(dir);
    }
    const double J = at.x;
    int count = 0;
    double next = 0.0;
    const bool found = WalkCrossings(flat ? C.z - 1e-4 : C.z, rotate, at, count, next);
    if (!flat) {
        // The first edge not counted should be the facet's own. Count 1 means solid on the left,
        // so a normal with dir.x >= 0 gives 1; count 2 with the same normal gives 0.
        if (!found || next < J + kOwnCrossing) return ((count % 2) ^ (dir.x < 0 ? 1 : 0)) != 0 ? 1 : 0;
        return kVoteUndecided;
    }
    // A flat facet has no crossing of its own, so an edge this close is another wall and makes the
    // parity unreliable.
    if (found && next < J + kOwnCrossing) return kVoteUndecided;
    const int p = count % 2;
    const bool foundAbove = WalkCrossings(C.z + 1e-4, rotate, at, count, next);
    if (foundAbove && next < J + kOwnCrossing) return kVoteUndecided;
    const int q = count % 2;
    // Equal parity just below and just above means the facet doesn't separate solid from empty.
    if (p == q) return kVoteUndecided;
    // For a top face p is 1 and q is 0, so an upward normal gives 1 and a downward one 0.
    return (p ^ (f->m_Normal.z < 0 ? 1 : 0)) != 0 ? 1 : 0;
}

// Returns the facets turned by the grouping plus those of each surface turned afterwards, so one
// facet may count twice. `answers` comes back empty if a surface was turned or the run was
// aborted.
int CSTLInspector::FixOrientation(int& progress, FacetAnswers* answers, CSurfaceArray* aside) {
    if (m_pModel == nullptr) return 0;
    CSTLModel& mesh = *m_pModel;
    ZQ_ASSERT(aside == nullptr || answers != nullptr);
    int turned = answers != nullptr ? GroupFacetsRecording(mesh, OrientNeighbour, 50, *answers, aside)
                                    : mesh.GroupFacets(OrientNeighbour, 50);
    m_Slicer.model = &mesh;
    // Read after the grouping, which replaces the surfaces.
    const int n = mesh.m_Surfaces.GetSize();
    std::vector<char> wrong(static_cast<std::size_t>(n), 0);
    const int limit = m_nVoteLimit;
    for (int i = 0; i < n && mesh.m_bAbortAll == 0; ++i) {
        progress = i * 100 / n;
        const CFeatureSurface& surface = *mesh.m_Surfaces[i];
        const int f = surface.GetSize();
        // Spreads the samples over the surface: 1000 facets with a limit of 5 give a step of 50,
        // hence at most 20 votes. A limit of 0 samples only the first facet.
        const int step = std::max(1, limit > 0 ? f / (4 * limit) : f);
        int t = 0;
        int result = 0;
        bool decided = false;
        for (int idx = 0; idx < f; idx += step) {
            const int vote = VoteFacet(surface[idx]);
            if (vote == kVoteWrong) {
                // Voting ends early once the lead passes the limit: with 5, the sixth net vote
                // decides.
                if (t <= -limit) {
                    result = t - 1;
                    decided = true;
                    break;
                }
                --t;
            } else if (vote == kVoteRight) {
                if (t >= limit) {
                    result = t + 1;
                    decided = true;
                    break;
                }
                ++t;
            }
        }
        if (!decided) result = t;
        // A tie, or a surface with no decided vote, stays as it is.
        wrong[static_cast<std::size_t>(i)] = result < 0 ? 1 : 0;
    }
    double below = -1e20;
    m_Slicer.SliceAt(&below);
    // Turning waits until all votes are in, so every slice sees the same mesh. The abort is polled
    // between surfaces, so none is left half turned.
    for (int i = 0; i < n && mesh.m_bAbortAll == 0; ++i) {
        if (!wrong[static_cast<std::size_t>(i)]) continue;
        // A turned facet's edges run the other way: the answers were for the old ones.
        if (answers != nullptr) answers->clear();
        CFeatureSurface& surface = *mesh.m_Surfaces[i];
        for (int k = 0; k < surface.GetSize(); ++k) {
            CFacet* facet = surface[k];
            // Reverses the winding while V0, the lowest corner, stays first.
            std::swap(facet->m_pVertex[1], facet->m_pVertex[2]);
            facet->Update();
        }
        turned += surface.GetSize();
    }
    if (answers != nullptr && mesh.m_bAbortAll != 0) answers->clear();
    return turned;
}

int CSTLInspector::AddErrorFacet(CFacet* facet, int a, int b, int c) {
    CErrorFacet error;
    error.m_pFacet = facet;
    error.m_nCount[0] = a;
    error.m_nCount[1] = b;
    error.m_nCount[2] = c;
    m_FacetErrors.AddTail(error);
    return 0;
}

// Returns the number of other facets on edge AB. An open edge is recorded with the facet itself,
// an over-shared one with its neighbours only.
int CSTLInspector::InspectFacetEdge(CFacet* facet, tagVertexNode* A, tagVertexNode* B, CFacet** buffer,
                                    int capacity) {
    const int n = facet->GetAdjacentFacets(A, B, buffer, capacity);
    if (n == 0) {
        CErrorEdge error;
        error.m_nKind = kEdgeOpen;
        error.m_pA = A;
        error.m_pB = B;
        error.m_Facets.AddTail(facet);
        m_EdgeErrors.AddTail(error);
    } else if (n > 1) {
        bool examined = false;
        // Mark 0 means already examined. With F, G and H on one edge, visited in that order, F
        // records nothing, G records F and H, and H records F and G.
        for (int i = 0; i < n; ++i) examined |= buffer[i]->m_nMark == 0;
        if (examined) {
            CErrorEdge error;
            error.m_nKind = kEdgeOverShared;
            error.m_pA = A;
            error.m_pB = B;
            for (int i = 0; i < n; ++i) error.m_Facets.AddTail(buffer[i]);
            m_EdgeErrors.AddTail(error);
        }
    }
    return n;
}

// Rebuilds both error lists; returns 1 when each edge has one neighbour, or when there is no
// model, and 0 otherwise.
int CSTLInspector::InspectEdges() {
    m_FacetErrors.RemoveAll();
    m_EdgeErrors.RemoveAll();
    if (m_pModel == nullptr) return 1;
    CSTLModel& mesh = *m_pModel;
    for (int s = 0; s < mesh.m_Surfaces.GetSize(); ++s) {
        CFeatureSurface& surface = *mesh.m_Surfaces[s];
        // All marks must be 1 before the first facet is examined, as InspectFacetEdge tells
        // visited facets by them.
        for (int i = 0; i < surface.GetSize(); ++i) surface[i]->m_nMark = 1;
    }
    int result = 1;
    CFacet* buffer[50];
    for (int s = 0; s < mesh.m_Surfaces.GetSize(); ++s) {
        CFeatureSurface& surface = *mesh.m_Surfaces[s];
        for (int i = 0; i < surface.GetSize(); ++i) {
            CFacet* f = surface[i];
            f->m_nMark = 0;
            const int a = InspectFacetEdge(f, f->m_pVertex[0], f->m_pVertex[1], buffer, 50);
            const int b = InspectFacetEdge(f, f->m_pVertex[1], f->m_pVertex[2], buffer, 50);
            const int c = InspectFacetEdge(f, f->m_pVertex[2], f->m_pVertex[0], buffer, 50);
            // Every edge of a sound facet has exactly one neighbour; any other count marks
            // an open or over-shared edge.
            if (a != 1 || b != 1 || c != 1) {
                AddErrorFacet(f, a, b, c);
                result = 0;
            }
        }
    }
    return result;
}

// Looks for another facet over the same three corners, in either winding, and if there is one
// takes `facet` out of its corners' lists. The facet is not deleted and stays in its surface.
// Facets marked 1 don't count as the other copy.
int DetachDuplicateFacet(CFacet* facet) {
    tagVertexNode* V0 = facet->m_pVertex[0];
    tagVertexNode* V1 = facet->m_pVertex[1];
    tagVertexNode* V2 = facet->m_pVertex[2];
    for (int i = 0; i < V0->m_nFacets; ++i) {
        const CFacet* other = V0->m_ppFacets[i];
        if (other == facet || other->m_nMark == 1) continue;
        if (!other->HasVertex(V1) || !other->HasVertex(V2)) continue;
        RemoveFromVertex(V0, facet);
        RemoveFromVertex(V1, facet);
        RemoveFromVertex(V2, facet);
        // Must leave here, since the list being walked has just been shortened.
        return 1;
    }
    return 0;
}
