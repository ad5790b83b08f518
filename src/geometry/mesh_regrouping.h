#pragma once
// Regrouping of a mesh's facets into feature surfaces and shells: the predicates that
// decide whether a neighbour joins the region grown from a facet. The passes themselves are
// members of CSTLModel (GroupFacets, GroupFacetsBySeed, GroupFlatFacets, MergeSmallSurfaces,
// PrepareSurfaces, SplitShells, OrientFacets).
//
// Neighbours: the facet across a facet's edge (a, b) is the first other facet in a's facet
// array that uses b; edges are numbered 1 = V0V1, 2 = V1V2, 3 = V2V0. Regions grow breadth
// first, frontier by frontier, using the facets' work marks (1 = still free).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/ordinal_table.h"

class CFacet;

// (edge number 1..3, or the surface key for the seeded variant; facet grown from or null;
// neighbour or null; value) -> non-zero accepts.
using FacetGroupPredicate = int (*)(int edge, CFacet* from, CFacet* neighbour, double value);

// Accepts when `value` exceeds the squared difference of the two normals; with
// kGroupNormalLimit that is a difference of less than 30 degrees.
int GroupByNormal(int edge, CFacet* from, CFacet* neighbour, double value);
// Accepts every neighbour, first flipping one that runs the shared edge in the same
// direction as `from`, so that grown shells come out consistently oriented.
int OrientNeighbour(int edge, CFacet* from, CFacet* neighbour, double value);

inline constexpr double kGroupNormalLimit = 0.26794919243112264;  // 2 - sqrt(3)

class CSTLModel;
class CSurfaceArray;

// What the regrouping passes answer as neighbours, for comparison with the lookups
// (CFacet::GetAdjacentFacet): for every facet in surface order, across V0->V1, V1->V2, V2->V0
// by the preparation's table, then V1->V0, V2->V1, V0->V2 by GroupFacets' indexed lookups
// (null where none), six per facet. False, with `out` empty, when the vertex lists do not
// allow a table (the preparation then looks each neighbour up). Leaves every work mark 0.
bool EdgeTableAnswers(CSTLModel& mesh, std::vector<CFacet*>& out);
// The same three a facet across V0->V1, V1->V2, V2->V0 as the preparation's neighbour codes in
// the work marks answer them (the places in the corners' facet lists, the preparation's way
// where the facets' flags hold the surfaces); false, with `out` empty, where they cannot.
bool EdgeCodeAnswers(CSTLModel& mesh, std::vector<CFacet*>& out);

// A regrouping's neighbour answers (GroupFacetsRecording), kept in the facets' own flags above
// the flag bits, seven bits an edge, as the places of the facets across in the corners' facet
// lists (answers past those places aside): the table of a million facets' answers would add
// 9 MB to the repair's peak. While it holds them, the flags' work field is not 0; clear() and
// the destructor give it back for the facets of the surfaces they were recorded over.
struct FacetAsideAnswer {
    std::uintptr_t key;
    CFacet* across;
};
class FacetAnswers {
public:
    FacetAnswers() = default;
    ~FacetAnswers() { clear(); }
    FacetAnswers(const FacetAnswers&) = delete;
    FacetAnswers& operator=(const FacetAnswers&) = delete;

    // Three per facet recorded, 0 when none are held.
    std::size_t size() const { return 3 * m_nFacets; }
    bool empty() const { return m_nFacets == 0; }
    // Lets the answers go, clearing the flags' work field of the surfaces' facets.
    void clear();
    void swap(FacetAnswers& other) noexcept;
    // The facet recorded across V_e -> V_e+1 of f, one of the surfaces' (null where none).
    CFacet* Across(const CFacet* f, int e) const;

private:
    friend struct FacetAnswersAccess;

    CSurfaceArray* m_pSurfaces = nullptr;
    std::size_t m_nFacets = 0;
    std::vector<FacetAsideAnswer> m_Aside;  // sorted by key
};

// CSTLModel::GroupFacets that also keeps every neighbour answer it was given, the facet across
// V0->V1, V1->V2, V2->V0 of each facet as it stood when grown from: what the lookups answer,
// and so what the surface preparation finds over the new surfaces. Empty when some answer is
// no taken facet or a taken facet has two corners alike, when there are more facets than the
// flags' surface field counts, and with `aside` when no facet was turned (the repair then keeps
// the surfaces it had, or turns a shell, which the answers no longer fit). `predicate` must not
// read the work marks or the flags' work field (OrientNeighbour, GroupByNormal do not). With
// `aside`, the surfaces the mesh had are added to it as they were when no facet was turned,
// instead of being let go.
int GroupFacetsRecording(CSTLModel& mesh, FacetGroupPredicate predicate, double value, FacetAnswers& answers,
                         CSurfaceArray* aside = nullptr);
// CSTLModel::PrepareSurfaces right after GroupFacetsRecording, with no corner or facet list
// changed since: the recorded answers serve as the neighbours, giving the surfaces the lookups
// give, where the facet lists allow a table and where they do not. Empties `answers`.
void PrepareSurfacesFrom(CSTLModel& mesh, FacetAnswers& answers);
// CSTLModel::PrepareSurfaces with each facet's surface held in a table, as for a mesh of more
// facets than the flags can count (about four million), where it is held in the facets' flags.
void PrepareSurfacesByTable(CSTLModel& mesh);
