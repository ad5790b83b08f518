#include "geometry/mesh_regrouping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <unordered_map>
#include <vector>

#include "geometry/record_bits.h"
#include "geometry/slot_block.h"
#include "geometry/stl_model.h"
#include "geometry/work_table.h"

namespace {

double NormalDistance2(const CFacet* a, const CFacet* b) {
    const float dx = a->m_Normal.x - b->m_Normal.x;
    const float dy = a->m_Normal.y - b->m_Normal.y;
    const float dz = a->m_Normal.z - b->m_Normal.z;
    return static_cast<double>(dx) * dx + static_cast<double>(dy) * dy + static_cast<double>(dz) * dz;
}

// True when the facet's winding runs from a straight to b (from the first corner that is a).
// The corners are set: they are read without the null test, and without a loop or a
// remainder, since the orientation regrouping asks once for every facet it takes.
bool RunsEdge(const CFacet* f, const tagVertexNode* a, const tagVertexNode* b) {
    const tagVertexNode* v0 = KnownRecord(f->m_pVertex[0]);
    const tagVertexNode* v1 = KnownRecord(f->m_pVertex[1]);
    const tagVertexNode* v2 = KnownRecord(f->m_pVertex[2]);
    const tagVertexNode* next = v0 == a ? v1 : v1 == a ? v2 : v2 == a ? v0 : nullptr;
    return next != nullptr && next == b;
}

// True when a predicate changed the facet's corners (OrientNeighbour turning it over).
bool Changed(const CFacet* f, const tagVertexNode* const (&was)[3]) {
    return KnownRecord(f->m_pVertex[0]) != was[0] || KnownRecord(f->m_pVertex[1]) != was[1] ||
           KnownRecord(f->m_pVertex[2]) != was[2];
}

void Flip(CFacet* f) {
    std::swap(f->m_pVertex[1], f->m_pVertex[2]);
    f->Update();
}

// For a sweep over a facet list that touches only each record's work mark: the record
// kMarkSweepAhead places on is fetched for writing while this one is done. Past a
// regrouping the records lie anywhere in memory, and the sweep would wait on each in turn.
constexpr std::size_t kMarkSweepAhead = 48;
template <class Ref>
[[gnu::always_inline]] inline void PrefetchMark(const Ref* facets, std::size_t at, std::size_t count) {
    if (at + kMarkSweepAhead < count) __builtin_prefetch(&KnownRecord(facets[at + kMarkSweepAhead])->m_nMark, 1);
}

// A region's array has its pages made ready (MakeResidentAhead) a stretch of this many
// facets at a time, two ahead of the facets written: never much more than the region uses.
constexpr int kReadyStretch = 1 << 16;

// Readies the stretches of room past the region's facets up to two ahead.
void ReadyAhead(CFeatureSurface& region, int from) {
    const int end = std::min(region.GetCapacity(), region.GetSize() + 2 * kReadyStretch);
    if (end > from)
        MakeResidentAhead(region.GetData() + from,
                          static_cast<std::size_t>(end - from) * sizeof(CRecordRef<CFacet>));
}

// Appends to a region's array, whose room doubles up to a few hundred kilobytes and then
// takes `bound` (the facets in no region yet) at once: a small region's array stays small,
// a large one moves a few times and never through the heap's middle sizes, which the heap
// would keep once freed, and no region needs a second list of its facets. The room beyond
// the facets is never written (only readied a little ahead), and FreeExtra gives it back
// once the region is grown.
[[gnu::noinline]] void MakeRoom(CFeatureSurface& region, int bound) {
    constexpr int kDoublingLimit = 1 << 16;
    const int doubled = std::max(16, 2 * region.GetCapacity());
    region.Reserve(std::max(region.GetSize() + 1, doubled > kDoublingLimit ? bound : std::min(bound, doubled)));
    ReadyAhead(region, region.GetSize());
}

[[gnu::noinline]] void ReadyNextStretch(CFeatureSurface& region) {
    ReadyAhead(region, region.GetSize() + kReadyStretch);
}

// Takes the facet as a surface holds it: one from another surface is copied without a
// conversion.
inline void AddToRegion(CFeatureSurface& region, CRecordRef<CFacet> f, int bound) {
    if (region.GetSize() == region.GetCapacity())
        MakeRoom(region, bound);
    else if ((region.GetSize() & (kReadyStretch - 1)) == 0)
        ReadyNextStretch(region);
    region.AddStoredInRoom(f);
}

}  // namespace

int GroupByNormal(int, CFacet* from, CFacet* neighbour, double value) {
    return value > NormalDistance2(from, neighbour) ? 1 : 0;
}

namespace {

// GroupByNormal for the surface preparation, which asks two million times a million facets:
// inline, where the function itself is called through a pointer.
[[gnu::always_inline]] inline bool NormalsClose(const CFacet* from, const CFacet* neighbour, double value) {
    return value > NormalDistance2(from, neighbour);
}

}  // namespace

int OrientNeighbour(int edge, CFacet* from, CFacet* neighbour, double) {
    const tagVertexNode* a = KnownRecord(from->m_pVertex[(edge - 1) % 3]);
    const tagVertexNode* b = KnownRecord(from->m_pVertex[edge % 3]);
    if (RunsEdge(neighbour, a, b)) Flip(neighbour);
    return 1;
}

namespace {

// Grows the region of `seed` breadth first over the facets still marked 1: the neighbour
// across V_e V_e+1 of g is across(g, V_e, V_e+1), taken when accept(e, g, n); each taken facet
// is marked 0 and given to add, a ring at a time; stop() ends the growth after a ring.
struct MarkTaken {
    void operator()(CFacet* f) const { f->m_nMark = 0; }
};
struct IgnoreAnswer {
    void operator()(CFacet*, int, const CFacet*) const {}
};

// take(f) marks a facet taken (any mark but 1); answered(g, e, n) hears every neighbour
// question's answer once it is decided, in the order asked.
template <class Across, class Accept, class Add, class Stop, class Take = MarkTaken, class Answered = IgnoreAnswer>
void Grow(CFacet* seed, Across across, Accept accept, Add add, Stop stop, Take take = {}, Answered answered = {}) {
    take(seed);
    add(seed);
    if (stop()) return;
    std::vector<CFacet*> frontier{seed};
    std::vector<CFacet*> next;
    while (!frontier.empty()) {
        next.clear();
        const int size = static_cast<int>(frontier.size());
        for (int i = 0; i < size; ++i) {
            // Each neighbour question reads the corners' facet lists: the records, corners and
            // lists of the facets a few places on are fetched while this one is asked about.
            if (i + kFacetSweepAhead / 4 < size) {
                const CFacet* ahead = frontier[static_cast<size_t>(i + kFacetSweepAhead / 4)];
                for (int k = 0; k < 3; ++k) __builtin_prefetch(KnownRecord(ahead->m_pVertex[k])->m_ppFacets);
            }
            PrefetchFacetSweep(frontier.data(), i, size);
            CFacet* g = frontier[static_cast<size_t>(i)];
            for (int e = 1; e <= 3; ++e) {
                CFacet* n = across(g, KnownRecord(g->m_pVertex[e - 1]), KnownRecord(g->m_pVertex[e % 3]));
                if (n != nullptr && n->m_nMark == 1 && accept(e, g, n)) {
                    take(n);
                    next.push_back(n);
                }
                answered(g, e, n);
            }
        }
        for (CFacet* n : next) add(n);
        if (stop()) return;
        frontier.swap(next);
    }
}

}  // namespace

template <class Accept, class Add, class Stop>
void CSTLModel::GrowRegion(CFacet* seed, Accept accept, Add add, Stop stop) {
    Grow(
        seed, [](CFacet* g, const auto& a, const auto& b) { return g->GetAdjacentFacet(a, b); }, accept, add, stop);
}

namespace {

// Every facet in surface order, each given work mark 1; the surfaces are emptied and
// destroyed, leaving the facets to the caller.
std::vector<CRecordRef<CFacet>> TakeAllFacets(CSurfaceArray& surfaces) {
    std::vector<CRecordRef<CFacet>> facets;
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

namespace {

// The flag bits below the work field, which a pass's own use of the field leaves as they are.
constexpr int kFlagBits = (1 << kFacetWorkShift) - 1;
// The surfaces the flags' work field counts (it holds the surface + 1).
constexpr size_t kFlagSurfaces = (std::size_t{1} << (32 - kFacetWorkShift)) - 2;

// The facet across each edge coded in `Bits` bits as its place in the facet list of one of the
// edge's corners: no table of a million facets' neighbours (9 MB) is held beside the mesh.
// Edge k runs from corner k to corner k + 1. A code below kFarEnd is the place + 1 in corner
// k's list (0: no facet across), one from kFarEnd on the place + 1 in corner k + 1's list,
// which is searched where corner k's place is past the codes (a fan's hub); kFarEnd itself
// says that both are (an edge between two hubs) and the answer is kept aside. The surface
// preparation keeps the codes in the work marks, ten bits an edge; the repair's regrouping
// in the flags' work field, seven bits an edge, where they outlast the vote.
template <int Bits>
class EdgeCodes {
public:
    static constexpr std::uint32_t kMask = (1u << Bits) - 1;
    static constexpr std::uint32_t kFarEnd = 1u << (Bits - 1);
    static constexpr std::uint32_t kPlaces = kFarEnd - 1;  // places 0 .. kPlaces - 1

    // The facet across edge k of f by the codes in its work mark, or null.
    CFacet* Across(const CFacet* f, int k) const { return Decode(f, k, MarkCode(f, k), aside); }
    // Fetches the list entries by which f's neighbours are found; f's corners are in the cache.
    void Prefetch(const CFacet* f) const {
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t code = MarkCode(f, k);
            const std::uint32_t place = code & kPlaces;
            if (place == 0) continue;
            const tagVertexNode* end = KnownRecord(f->m_pVertex[code < kFarEnd ? k : (k == 2 ? 0 : k + 1)]);
            __builtin_prefetch(end->m_ppFacets + (place - 1));
        }
    }
    static std::uint32_t MarkCode(const CFacet* f, int k) {
        return (static_cast<std::uint32_t>(f->m_nMark) >> (Bits * k)) & kMask;
    }
    static CFacet* Decode(const CFacet* f, int k, std::uint32_t code, const std::vector<FacetAsideAnswer>& aside) {
        const std::uint32_t place = code & kPlaces;
        if (place == 0) return code == 0 ? nullptr : Aside(f, k, aside);
        const tagVertexNode* end = KnownRecord(f->m_pVertex[code < kFarEnd ? k : (k == 2 ? 0 : k + 1)]);
        return KnownRecord(end->m_ppFacets[place - 1]);
    }

    // The code of the answer for edge k of `asking`, the facet at `place` in corner k's list
    // `from` (-1: none).
    std::uint32_t Code(const CFacet* asking, int k, int place, const tagVertexNode* from) {
        if (place < 0) return 0;
        if (place < static_cast<int>(kPlaces)) return static_cast<std::uint32_t>(place) + 1;
        const CFacet* across = KnownRecord(from->m_ppFacets[place]);
        const tagVertexNode* to = KnownRecord(asking->m_pVertex[k == 2 ? 0 : k + 1]);
        const int far = std::min(to->m_nFacets, static_cast<int>(kPlaces));
        for (int i = 0; i < far; ++i) {
            if (KnownRecord(to->m_ppFacets[i]) == across) return kFarEnd + static_cast<std::uint32_t>(i) + 1;
        }
        aside.push_back(FacetAsideAnswer{Key(asking, k), const_cast<CFacet*>(across)});
        return kFarEnd;
    }
    // Puts the code into the asking facet's work mark, whose field for edge k was 0 or is
    // replaced.
    void Put(CFacet* asking, int k, int place, const tagVertexNode* from) {
        const std::uint32_t code = Code(asking, k, place, from);
        const auto shift = static_cast<unsigned>(Bits * k);
        asking->m_nMark = static_cast<int>((static_cast<std::uint32_t>(asking->m_nMark) & ~(kMask << shift)) |
                                           code << shift);
    }
    // Once every code is made: the answers kept aside are looked up from now on.
    void Done() {
        std::sort(aside.begin(), aside.end(),
                  [](const FacetAsideAnswer& a, const FacetAsideAnswer& b) { return a.key < b.key; });
    }

    std::vector<FacetAsideAnswer> aside;

private:
    static std::uintptr_t Key(const CFacet* f, int k) {
        return reinterpret_cast<std::uintptr_t>(f) * 4 + static_cast<std::uintptr_t>(k);
    }
    [[gnu::noinline]] static CFacet* Aside(const CFacet* f, int k, const std::vector<FacetAsideAnswer>& aside) {
        const std::uintptr_t key = Key(f, k);
        const auto at = std::lower_bound(aside.begin(), aside.end(), key,
                                         [](const FacetAsideAnswer& a, std::uintptr_t v) { return a.key < v; });
        return at != aside.end() && at->key == key ? at->across : nullptr;
    }
};
constexpr int kMarkCodeBits = 10;
constexpr int kFlagCodeBits = 7;
// Above the codes in the flags: taken by the recording regrouping, whose marks are then 0 as
// the vote needs them, without a sweep to clear them.
constexpr int kRecordedTaken = static_cast<int>(1u << 31);
static_assert(kFacetWorkShift + 3 * kFlagCodeBits <= 31);

// A recording regrouping's answers as they are asked (GroupFacetsRecording): the place the
// lookups found each at, coded into the asking facet's flags.
struct AnswerRecorder {
    EdgeCodes<kFlagCodeBits> codes;
    int place = -1;  // of the last answer, in the asking edge's first corner's list
    bool known = true;
    bool kept = false;
};

// The facet across x -> y as CFacet::GetAdjacentFacet answers it (the first facet other than
// the asking one in x's list that uses y), with each long list indexed once: a fan's hub lists
// thousands of facets, and searching it for every edge would cost its square. For each other
// corner met in a hub's list the index keeps the first two facets that use it, the second
// answering when the first is the one asking. The index does not depend on the facets'
// corner order, so facets turned over while it is in use keep their answers; it must not
// outlive a change of the vertices' facet lists.
class HubLookups {
public:
    CFacet* Across(const CFacet* f, const tagVertexNode* x, const tagVertexNode* y) {
        if (x->m_nFacets <= kShortList) return f->GetAdjacentFacet(x, y);
        Hub& hub = m_Hubs[x];
        if (hub.slots.empty()) hub.Build(x);
        const Met& m = hub.Find(y);
        if (m.corner == nullptr) return nullptr;
        return m.first != f ? m.first : m.second;
    }
    // The same, with the answer's place in x's list (-1 for none).
    CFacet* AcrossAt(const CFacet* f, const tagVertexNode* x, const tagVertexNode* y, int& place) {
        if (x->m_nFacets <= kShortList) {
            for (int i = 0; i < x->m_nFacets; ++i) {
                CFacet* g = KnownRecord(x->m_ppFacets[i]);
                if (g != f && g->HasVertex(y)) {
                    place = i;
                    return g;
                }
            }
            place = -1;
            return nullptr;
        }
        Hub& hub = m_Hubs[x];
        if (hub.slots.empty()) hub.Build(x);
        const Met& m = hub.Find(y);
        if (m.corner == nullptr || (m.first == f && m.second == nullptr)) {
            place = -1;
            return nullptr;
        }
        place = m.first != f ? m.firstPlace : m.secondPlace;
        return m.first != f ? m.first : m.second;
    }

private:
    static constexpr int kShortList = 16;
    struct Met {
        const tagVertexNode* corner = nullptr;
        CFacet* first = nullptr;
        CFacet* second = nullptr;
        int firstPlace = -1;
        int secondPlace = -1;
    };
    struct Hub {
        std::vector<Met> slots;
        Met& Find(const tagVertexNode* v) {
            const size_t mask = slots.size() - 1;
            size_t h =
                static_cast<size_t>((reinterpret_cast<std::uintptr_t>(v) >> 4) * 0x9E3779B97F4A7C15ull);
            for (h = (h >> 20) & mask;; h = (h + 1) & mask) {
                if (slots[h].corner == v || slots[h].corner == nullptr) return slots[h];
            }
        }
        void Build(const tagVertexNode* x) {
            size_t capacity = 8;
            while (capacity < 4 * static_cast<size_t>(x->m_nFacets)) capacity *= 2;
            slots.assign(capacity, Met{});
            for (int i = 0; i < x->m_nFacets; ++i) {
                CFacet* g = KnownRecord(x->m_ppFacets[i]);
                for (int k = 0; k < 3; ++k) {
                    const tagVertexNode* c = KnownRecord(g->m_pVertex[k]);
                    if (c == x) continue;
                    Met& m = Find(c);
                    if (m.corner == nullptr) {
                        m = Met{c, g, nullptr, i, -1};
                    } else if (m.second == nullptr && m.first != g) {
                        m.second = g;
                        m.secondPlace = i;
                    }
                }
            }
        }
    };
    std::unordered_map<const tagVertexNode*, Hub> m_Hubs;
};

// With `recorder`, also every neighbour answer coded into the asking facet's flags, at the
// place `across` leaves in recorder->place: a taken facet's flags hold kRecordedTaken (no
// other facet's flags have their work field set). The answers are the
// lookups' (CFacet::GetAdjacentFacet) for each facet's edges as it stands once taken; they are
// let go of (recorder->kept false, the flags as they were) when a neighbour was answered that
// no region took (a predicate that refuses, a facet outside the work list), when a taken facet
// has two corners alike (the hub index answers no facet across x -> x, where the lookups
// answer any other facet of x), and with `aside` when no facet was turned.
template <class Across>
int GroupFacetsWith(CSurfaceArray& surfaces, FacetGroupPredicate predicate, double value, Across across,
                    AnswerRecorder* recorder = nullptr, CSurfaceArray* aside = nullptr) {
    // The surfaces' own arrays, in order, are the work list: no copy of it is made, and they
    // are let go of once the regions are grown, or set aside as they were when no facet was
    // turned (they then list the facets as they stand).
    std::vector<CFeatureSurface*> old(surfaces.GetData(), surfaces.GetData() + surfaces.GetSize());
    surfaces.SetSize(0);
    size_t count = 0;
    for (CFeatureSurface* surface : old) {
        const CRecordRef<CFacet>* all = surface->GetData();
        const auto size = static_cast<size_t>(surface->GetSize());
        for (size_t i = 0; i < size; ++i) {
            PrefetchMark(all, i, size);
            KnownRecord(all[i])->m_nMark = 1;
        }
        count += size;
    }
    int changed = 0;
    size_t taken = 0;
    for (CFeatureSurface* from : old) {
        const CRecordRef<CFacet>* work = from->GetData();
        const auto size = static_cast<size_t>(from->GetSize());
        for (size_t i = 0; i < size; ++i) {
            // Most facets were taken by an earlier region: the loop is mostly these reads.
            PrefetchMark(work, i, size);
            CFacet* f = work[i];
            if (f->m_nMark != 1) continue;
            auto* surface = new CFeatureSurface;
            surfaces.Add(surface);
            const int bound = static_cast<int>(count - taken);
            const auto accept = [&](int e, CFacet* g, CFacet* n) {
                const tagVertexNode* const was[3] = {
                    KnownRecord(n->m_pVertex[0]), KnownRecord(n->m_pVertex[1]), KnownRecord(n->m_pVertex[2])};
                const bool accepted = predicate(e, g, n, value) != 0;
                changed += Changed(n, was) ? 1 : 0;
                return accepted;
            };
            const auto add = [surface, bound](CFacet* n) { AddToRegion(*surface, n, bound); };
            if (recorder == nullptr) {
                Grow(f, across, accept, add, [] { return false; });
            } else {
                Grow(
                    f, across, accept, add, [] { return false; },
                    [recorder](CFacet* t) {
                        t->m_nMark = 0;
                        t->m_nFlags |= kRecordedTaken;
                        const tagVertexNode* c[3] = {KnownRecord(t->m_pVertex[0]),
                                                     KnownRecord(t->m_pVertex[1]),
                                                     KnownRecord(t->m_pVertex[2])};
                        if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0]) recorder->known = false;
                    },
                    [recorder](CFacet* g, int e, const CFacet* n) {
                        if (n != nullptr && (n->m_nFlags & kRecordedTaken) == 0) recorder->known = false;
                        const int k = e - 1;
                        const std::uint32_t code =
                            recorder->codes.Code(g, k, n == nullptr ? -1 : recorder->place, KnownRecord(g->m_pVertex[k]));
                        g->m_nFlags |= static_cast<int>(code << (kFacetWorkShift + kFlagCodeBits * k));
                    });
            }
            surface->FreeExtra();
            taken += static_cast<size_t>(surface->GetSize());
        }
    }
    if (recorder != nullptr) recorder->kept = recorder->known && !(aside != nullptr && changed == 0);
    if (recorder != nullptr && !recorder->kept) {
        for (int s = 0; s < surfaces.GetSize(); ++s) {
            const CRecordRef<CFacet>* members = surfaces[s]->GetData();
            const auto size = static_cast<size_t>(surfaces[s]->GetSize());
            for (size_t i = 0; i < size; ++i) {
                PrefetchMark(members, i, size);
                KnownRecord(members[i])->m_nFlags &= kFlagBits;
            }
        }
    }
    for (CFeatureSurface* surface : old) {
        if (aside != nullptr && changed == 0) {
            aside->Add(surface);
            continue;
        }
        surface->SetSize(0);
        delete surface;
    }
    return changed;
}

}  // namespace

int CSTLModel::GroupFacets(FacetGroupPredicate predicate, double value) {
    HubLookups hubs;
    return GroupFacetsWith(m_Surfaces, predicate, value,
                           [&hubs](const CFacet* g, const tagVertexNode* a, const tagVertexNode* b) {
                               return hubs.Across(g, a, b);
                           });
}

// The recorded answers moved into the facets' work marks, their flags' work field cleared,
// where they cover `count` facets of the mesh's surfaces; false, with nothing changed, else.
struct FacetAnswersAccess {
    static void Keep(FacetAnswers& answers, CSTLModel& mesh, size_t count, EdgeCodes<kFlagCodeBits>& codes) {
        answers.m_pSurfaces = &mesh.m_Surfaces;
        answers.m_nFacets = count;
        answers.m_Aside.swap(codes.aside);
    }
    static bool Take(CSTLModel& mesh, FacetAnswers& answers, const CRecordRef<CFacet>* facets, size_t count,
                     EdgeCodes<kFlagCodeBits>& codes) {
        if (answers.m_pSurfaces != &mesh.m_Surfaces || answers.m_nFacets != count || count > kFlagSurfaces)
            return false;
        for (size_t i = 0; i < count; ++i) {
            PrefetchMark(facets, i, count);
            CFacet* f = facets[i];
            f->m_nMark = static_cast<int>(static_cast<unsigned>(f->m_nFlags) >> kFacetWorkShift);
            f->m_nFlags &= kFlagBits;
        }
        codes.aside.swap(answers.m_Aside);
        answers.m_pSurfaces = nullptr;
        answers.m_nFacets = 0;
        std::vector<FacetAsideAnswer>().swap(answers.m_Aside);
        return true;
    }
};

int GroupFacetsRecording(CSTLModel& mesh, FacetGroupPredicate predicate, double value, FacetAnswers& answers,
                         CSurfaceArray* aside) {
    answers.clear();
    HubLookups hubs;
    const int facets = mesh.GetFacetCount();
    // The second preparation holds the surfaces in the flags, and the codes in the marks.
    if (static_cast<size_t>(facets) > kFlagSurfaces) {
        return GroupFacetsWith(
            mesh.m_Surfaces, predicate, value,
            [&hubs](const CFacet* g, const tagVertexNode* a, const tagVertexNode* b) { return hubs.Across(g, a, b); },
            nullptr, aside);
    }
    AnswerRecorder recorder;
    const int changed = GroupFacetsWith(
        mesh.m_Surfaces, predicate, value,
        [&hubs, &recorder](const CFacet* g, const tagVertexNode* a, const tagVertexNode* b) {
            return hubs.AcrossAt(g, a, b, recorder.place);
        },
        &recorder, aside);
    if (recorder.kept && facets > 0) {
        recorder.codes.Done();
        FacetAnswersAccess::Keep(answers, mesh, static_cast<size_t>(facets), recorder.codes);
    }
    return changed;
}

void FacetAnswers::clear() {
    if (m_pSurfaces != nullptr) {
        for (int s = 0; s < m_pSurfaces->GetSize(); ++s) {
            for (CFacet* f : *(*m_pSurfaces)[s]) f->m_nFlags &= kFlagBits;
        }
    }
    m_pSurfaces = nullptr;
    m_nFacets = 0;
    std::vector<FacetAsideAnswer>().swap(m_Aside);
}

void FacetAnswers::swap(FacetAnswers& other) noexcept {
    std::swap(m_pSurfaces, other.m_pSurfaces);
    std::swap(m_nFacets, other.m_nFacets);
    m_Aside.swap(other.m_Aside);
}

CFacet* FacetAnswers::Across(const CFacet* f, int e) const {
    const std::uint32_t code = (static_cast<std::uint32_t>(f->m_nFlags) >> (kFacetWorkShift + kFlagCodeBits * e)) &
                               EdgeCodes<kFlagCodeBits>::kMask;
    return EdgeCodes<kFlagCodeBits>::Decode(f, e, code, m_Aside);
}



int CSTLModel::GroupFacetsByLookups(FacetGroupPredicate predicate, double value) {
    return GroupFacetsWith(m_Surfaces, predicate, value,
                           [](const CFacet* g, const tagVertexNode* a, const tagVertexNode* b) {
                               return g->GetAdjacentFacet(a, b);
                           });
}

void CSTLModel::GroupFacetsBySeed(FacetGroupPredicate predicate, double value) {
    const std::vector<CRecordRef<CFacet>> work = TakeAllFacets(m_Surfaces);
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

namespace {

// The merge of MergeSmallSurfaces over any record of surface membership and neighbours:
// ops.Enter(i, surface) before anything else, ops.SurfaceOf(f), ops.Across(f, e) (the facet
// across V_e V_e+1, or null), ops.Join(f, best) for each facet of surface i that
// joins surface best, then ops.Merged(i, best). Returns the former index of every
// surface kept, in the new order.
template <class Ops>
std::vector<int> MergeSmallSurfacesWith(CSurfaceArray& surfaces, Ops& ops) {
    const int count = surfaces.GetSize();
    for (int i = 0; i < count; ++i) {
        CFeatureSurface* surface = surfaces[i];
        ops.Enter(i, *surface);
        if (!(surface->m_dArea > 0.0)) surface->GetArea();
    }
    for (int i = 0; i < count; ++i) {
        CFeatureSurface* surface = surfaces[i];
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
                CFacet* n = ops.Across(f, e);
                if (n == nullptr || ops.SurfaceOf(n) == i) continue;
                const double d = NormalDistance2(f, n);
                if (limit > d) {
                    best = ops.SurfaceOf(n);
                    limit = d;
                }
            }
        }
        if (best < 0) continue;
        CFeatureSurface* into = surfaces[best];
        for (int k = 0; k < surface->GetSize(); ++k) {
            ops.Join((*surface)[k], best);
            into->Add((*surface)[k]);
        }
        ops.Merged(i, best);
        surface->SetSize(0);
    }
    std::vector<int> kept;
    for (int i = 0; i < count; ++i) {
        CFeatureSurface* surface = surfaces[i];
        if (surface->IsEmpty()) {
            delete surface;
            continue;
        }
        surfaces[static_cast<int>(kept.size())] = surface;
        kept.push_back(i);
    }
    surfaces.SetSize(static_cast<int>(kept.size()));
    return kept;
}

// Membership in the work marks, neighbours looked up in the vertices' facet lists.
struct LookupMergeOps {
    void Enter(int i, CFeatureSurface& surface) {
        for (int k = 0; k < surface.GetSize(); ++k) surface[k]->m_nMark = i;
    }
    int SurfaceOf(const CFacet* f) const { return f->m_nMark; }
    CFacet* Across(const CFacet* f, int e) const {
        return f->GetAdjacentFacet(f->m_pVertex[e], f->m_pVertex[(e + 1) % 3]);
    }
    void Join(CFacet* f, int best) { f->m_nMark = best; }
    void Merged(int, int) {}
};

// A plain vertex lists a handful of facets: searching them in a row for each edge is
// cheapest. A fan's hub lists thousands: its other corners are hashed, with the first two
// facets met at each, so that the hub costs its own length and not its square.
constexpr int kShortList = 16;

// A vertex's facets with their corners, read once each.
struct ListEntry {
    const CFacet* facet;
    const tagVertexNode* corner[3];
};

// How a short list's answers went (AnswerShortList).
enum class ShortList { kAnswered, kNotOurs, kIrregular };

// The answers for a short list of `a` where every facet is ours and uses `a` once (kNotOurs
// or kIrregular, with nothing given, otherwise): a facet's corners after and before `a` are
// all an edge question needs, and the facet across a -> b is the first other one whose
// corner after or before `a` is b. They are found on the references' bits, which the list
// and the corners hold: no record but the list's facets is read. answer(i, k, j): the facet
// at i in the list asks across its edge k (which starts at a), and the facet at j answers
// (-1: none).
template <class Ours, class Answer>
ShortList AnswerShortList(const tagVertexNode* a, Ours ours, Answer answer) {
    using Word = RecordWord<tagVertexNode>;
    const int listed = a->m_nFacets;
    const CRecordRef<CFacet>* const list = a->m_ppFacets;
    const Word self = RecordBits(CRecordRef<tagVertexNode>(const_cast<tagVertexNode*>(a)));
    RecordWord<CFacet> facet[kShortList];
    Word next[kShortList];
    Word prev[kShortList];
    int corner[kShortList];
    for (int i = 0; i < listed; ++i) {
        const CFacet* f = KnownRecord(list[i]);
        if (!ours(f)) return ShortList::kNotOurs;
        const Word c0 = RecordBits(f->m_pVertex[0]);
        const Word c1 = RecordBits(f->m_pVertex[1]);
        const Word c2 = RecordBits(f->m_pVertex[2]);
        int k = 0;
        Word n = c1;
        Word p = c2;
        if (c0 == self) {
        } else if (c1 == self) {
            k = 1, n = c2, p = c0;
        } else if (c2 == self) {
            k = 2, n = c0, p = c1;
        } else {
            return ShortList::kIrregular;
        }
        if (n == self || p == self) return ShortList::kIrregular;
        facet[i] = RecordBits(list[i]);
        next[i] = n;
        prev[i] = p;
        corner[i] = k;
    }
    for (int i = 0; i < listed; ++i) {
        const Word b = next[i];
        const RecordWord<CFacet> asking = facet[i];
        int found = -1;
        for (int j = 0; j < listed; ++j) {
            // The corners first: the asking facet's own corner after `a` is b, so it passes
            // them and only a facet that passes is compared.
            if (((next[j] == b) | (prev[j] == b)) && facet[j] != asking) {
                found = j;
                break;
            }
        }
        answer(i, corner[i], found);
    }
    return ShortList::kAnswered;
}

// The facet across every edge of every facet as CFacet::GetAdjacentFacet answers it for the
// edge x -> y (the first other facet in x's list that uses y), vertex by vertex in memory
// order, so each facet list and its facets are read once while in the cache, and linear in
// the facets however many share a vertex. ours(f) tells a facet of the mesh's surfaces;
// answer(a, f, k, j, g): f asks across its edge k (which starts at a), and g at place j of
// a's list answers (-1 and null: none). False as
// soon as a vertex lists a facet not ours or a facet has two corners alike at the vertex
// (the lookups would answer otherwise); the caller checks that every edge was answered.
template <class Ours, class Answer>
bool ForEachEdgeAnswer(const CVertexTree& tree, Ours ours, Answer answer) {
    // The other corners met in one long vertex list, open addressing on the corner's address,
    // with the places in the list of the first two facets that use it.
    struct Met {
        const tagVertexNode* corner;
        std::int32_t first;
        std::int32_t second;
    };
    using Entry = ListEntry;
    std::vector<Entry> table;
    std::vector<Met> met;
    bool consistent = true;
    tree.ForEachStored([&](const tagVertexNode* a) {
        if (!consistent) return;
        const int listed = a->m_nFacets;
        const bool hashed = listed > kShortList;
        if (!hashed) {
            const CRecordRef<CFacet>* const list = a->m_ppFacets;
            const ShortList shortList = AnswerShortList(a, ours, [&](int i, int k, int j) {
                answer(a, KnownRecord(list[i]), k, j, j < 0 ? nullptr : KnownRecord(list[j]));
            });
            if (shortList == ShortList::kAnswered) return;
            if (shortList == ShortList::kNotOurs) {
                consistent = false;
                return;
            }
        }
        table.resize(static_cast<size_t>(listed));
        for (int i = 0; i < listed; ++i) {
            const CFacet* f = KnownRecord(a->m_ppFacets[i]);
            if (!ours(f)) {
                consistent = false;
                return;
            }
            table[i] = Entry{
                f, {KnownRecord(f->m_pVertex[0]), KnownRecord(f->m_pVertex[1]), KnownRecord(f->m_pVertex[2])}};
        }
        size_t capacity = 0;
        if (hashed) {
            capacity = 8;
            while (capacity < 4 * static_cast<size_t>(listed)) capacity *= 2;
            met.assign(capacity, Met{nullptr, -1, -1});
        }
        const auto slotOf = [&](const tagVertexNode* v) -> Met& {
            size_t h =
                static_cast<size_t>((reinterpret_cast<std::uintptr_t>(v) >> 4) * 0x9E3779B97F4A7C15ull);
            for (h = (h >> 20) & (capacity - 1);; h = (h + 1) & (capacity - 1)) {
                if (met[h].corner == v || met[h].corner == nullptr) return met[h];
            }
        };
        if (hashed) {
            for (int i = 0; i < listed; ++i) {
                const Entry& f = table[static_cast<size_t>(i)];
                for (const tagVertexNode* c : f.corner) {
                    if (c == a) continue;
                    Met& m = slotOf(c);
                    if (m.corner == nullptr) {
                        m = Met{c, i, -1};
                    } else if (m.second < 0 && table[static_cast<size_t>(m.first)].facet != f.facet) {
                        m.second = i;
                    }
                }
            }
        }
        // The place of the first facet other than f in a's list that uses b.
        const auto firstOther = [&](const Entry& f, const tagVertexNode* b) {
            if (hashed) {
                const Met& m = slotOf(b);
                if (m.first < 0) return -1;
                return table[static_cast<size_t>(m.first)].facet != f.facet ? m.first : m.second;
            }
            for (int j = 0; j < listed; ++j) {
                const Entry& g = table[static_cast<size_t>(j)];
                if (g.facet != f.facet && (g.corner[0] == b || g.corner[1] == b || g.corner[2] == b)) return j;
            }
            return -1;
        };
        for (int i = 0; i < listed; ++i) {
            const Entry& f = table[static_cast<size_t>(i)];
            for (int k = 0; k < 3; ++k) {
                if (f.corner[k] != a) continue;
                // Corners that coincide would give one facet two edges in one slot.
                const tagVertexNode* next = f.corner[k == 2 ? 0 : k + 1];
                if (next == a) {
                    consistent = false;
                    return;
                }
                const int j = firstOther(f, next);
                answer(a, f.facet, k, j, j < 0 ? nullptr : table[static_cast<size_t>(j)].facet);
            }
        }
    });
    return consistent;
}

// The facet across every edge of every facet, by ordinal: the ordinal of what
// facets[i]->GetAdjacentFacet(x, y) answers for the edge x -> y, or -1. The ordinals are in the
// work marks. Empty unless every vertex lists only facets among `facets` and every facet is
// listed at each of its three different corners (the lookups would answer otherwise).
OrdinalTable EdgeNeighbours(const CVertexTree& tree, const CRecordRef<CFacet>* facets, size_t count) {
    constexpr std::int32_t kUnseen = -2;
    OrdinalTable neighbours(3 * count, count);
    const OrdinalTable::Writer across = neighbours.Write();
    const auto ours = [facets, count](const CFacet* f) {
        return f->m_nMark >= 0 && static_cast<size_t>(f->m_nMark) < count &&
               KnownRecord(facets[f->m_nMark]) == f;
    };
    bool consistent = ForEachEdgeAnswer(
        tree, ours, [&across](const tagVertexNode*, const CFacet* asking, int k, int, const CFacet* answering) {
            across.Set(3 * static_cast<size_t>(asking->m_nMark) + k, answering == nullptr ? -1 : answering->m_nMark);
        });
    const OrdinalTable::Reader answered = neighbours.Read();
    for (size_t i = 0; consistent && i < neighbours.size(); ++i) consistent = answered[i] != kUnseen;
    if (!consistent) neighbours.clear();
    return neighbours;
}

// A facet's surface while the surfaces are prepared (-1 before it has one), by the facet or
// by its ordinal: kept in the facet's own flags above the flag bits, where a table would
// add 4 MB to the preparation's peak for a million facets...
struct FlagMembership {
    static constexpr int kLowBits = kFlagBits;
    static constexpr size_t kMostSurfaces = kFlagSurfaces;

    const CRecordRef<CFacet>* facets;

    FlagMembership(const CRecordRef<CFacet>* f, size_t) : facets(f) {}
    static int Of(const CFacet* f) {
        return static_cast<int>(static_cast<unsigned>(f->m_nFlags) >> kFacetWorkShift) - 1;
    }
    static void Put(CFacet* f, int s) {
        f->m_nFlags =
            (f->m_nFlags & kLowBits) | static_cast<int>(static_cast<unsigned>(s + 1) << kFacetWorkShift);
    }
    int operator[](size_t n) const { return Of(KnownRecord(facets[n])); }
    void Set(size_t n, int s) const { Put(KnownRecord(facets[n]), s); }
};

// ...or in a table by ordinal (held in the work marks), where the flags cannot count them.
struct TableMembership {
    WorkTable<std::int32_t> table;

    TableMembership(const CRecordRef<CFacet>*, size_t count) : table(count, -1) {}
    int Of(const CFacet* f) const { return table[static_cast<size_t>(f->m_nMark)]; }
    void Put(const CFacet* f, int s) { table[static_cast<size_t>(f->m_nMark)] = s; }
    int operator[](size_t n) const { return table[n]; }
    void Set(size_t n, int s) { table[n] = s; }
};

// The neighbours by ordinal (held in the work marks) from a table...
struct OrdinalNeighbours {
    const CRecordRef<CFacet>* facets;
    OrdinalTable::Reader across;

    CFacet* Across(const CFacet* f, int e) const {
        const std::int32_t n = across[3 * static_cast<size_t>(f->m_nMark) + e];
        return n < 0 ? nullptr : KnownRecord(facets[n]);
    }
    // A facet whose record is being fetched, a few places before its neighbours are asked.
    void PrefetchRow(const CFacet* f) const { across.Prefetch(3 * static_cast<size_t>(f->m_nMark)); }
    // The same facet, its corners fetched.
    void PrefetchAnswers(const CFacet*) const {}
};

// ...or from the codes in the work marks.
template <int Bits>
struct CodedNeighbours {
    const EdgeCodes<Bits>* codes;

    CFacet* Across(const CFacet* f, int e) const { return codes->Across(f, e); }
    void PrefetchRow(const CFacet*) const {}
    void PrefetchAnswers(const CFacet* f) const { codes->Prefetch(f); }
};

// Membership and neighbours by facet.
template <class Membership, class Neighbours>
struct IndexedMergeOps {
    Neighbours neighbours;
    Membership surfaceOf;

    void Enter(int, CFeatureSurface&) {}
    int SurfaceOf(const CFacet* f) const { return surfaceOf.Of(f); }
    CFacet* Across(const CFacet* f, int e) const { return neighbours.Across(f, e); }
    void Join(CFacet* f, int best) { surfaceOf.Put(f, best); }
    void Merged(int, int best) { joined[static_cast<size_t>(best)] = 1; }

    // Appends the outline of the surface at `index` (its edges to facets of other surfaces
    // and its open edges), member by member, each edge in the member's winding.
    // The ends gathered first, for one block of nodes linked as they are written.
    void CollectOutline(CFeatureSurface& surface, std::int32_t index) const {
        std::vector<tagVertexNode*> ends;
        for (const CFacet* member : surface) {
            for (int e = 0; e < 3; ++e) {
                const CFacet* n = neighbours.Across(member, e);
                if (n != nullptr && surfaceOf.Of(n) == index) continue;
                ends.push_back(KnownRecord(member->m_pVertex[e]));
                ends.push_back(KnownRecord(member->m_pVertex[(e + 1) % 3]));
            }
        }
        surface.m_BoundaryPairs.AddTailRun(static_cast<int>(ends.size()), [&ends](auto put) {
            for (tagVertexNode* v : ends) put(v);
        });
    }

    std::vector<char> joined;  // by grown index: another surface was merged into it
};

// The regions grown over the neighbours, merged and outlined (PrepareSurfacesIndexed), each
// facet's surface held by `Membership`.
template <class Membership, class Neighbours>
void GrowSurfaces(CSurfaceArray& surfaces, const CRecordRef<CFacet>* facets, size_t count,
                  const Neighbours neighbours) {
    constexpr int kQueueAhead = 4;
    IndexedMergeOps<Membership, Neighbours> ops{neighbours, Membership(facets, count), {}};
    Membership& surfaceOf = ops.surfaceOf;
    size_t taken = 0;
    // The region's edges that may lie on its outline, in the order CollectOutline meets them:
    // each member's edges whose neighbour was not in the region as the member left the queue
    // (it may still join). Past kOutlineEdges of them the outline is collected afresh.
    struct OutlineEdge {
        const CFacet* member;
        const CFacet* neighbour;
        int edge;
        bool open;  // on the outline once the region is grown
    };
    constexpr size_t kOutlineEdges = 4096;
    std::vector<OutlineEdge> outline;
    outline.reserve(kOutlineEdges + 1);
    for (size_t seed = 0; seed < count; ++seed) {
        // The surface may be held in the facet's record.
        PrefetchMark(facets, seed, count);
        if (surfaceOf[seed] >= 0) continue;
        const int index = surfaces.GetSize();
        auto* surface = new CFeatureSurface;
        surfaces.Add(surface);
        const int bound = static_cast<int>(count - taken);
        surfaceOf.Set(seed, index);
        AddToRegion(*surface, facets[seed], bound);
        // The region's own array is its queue: read in order, it is grown frontier by
        // frontier. The area as GetArea would sum it over the surface: its facets in order,
        // in double, each added as it leaves the queue.
        double area = 0.0;
        for (int head = 0; head < surface->GetSize(); ++head) {
            // The queue holds facets: a later facet's record is fetched ahead, and then its
            // row of the table and its corners, and then what its neighbours are found by,
            // so that the walk does not wait on them in turn.
            if (head + 2 * kQueueAhead < surface->GetSize())
                __builtin_prefetch(KnownRecord((*surface)[head + 2 * kQueueAhead]));
            if (head + kQueueAhead < surface->GetSize()) {
                const CFacet* ahead = KnownRecord((*surface)[head + kQueueAhead]);
                neighbours.PrefetchRow(ahead);
                for (int k = 0; k < 3; ++k) __builtin_prefetch(KnownRecord(ahead->m_pVertex[k]));
            }
            if (head + kQueueAhead / 2 < surface->GetSize())
                neighbours.PrefetchAnswers(KnownRecord((*surface)[head + kQueueAhead / 2]));
            CFacet* from = KnownRecord((*surface)[head]);
            area += from->GetArea();
            for (int e = 1; e <= 3; ++e) {
                CFacet* n = neighbours.Across(from, e - 1);
                if (n != nullptr && surfaceOf.Of(n) < 0 && NormalsClose(from, n, kGroupNormalLimit)) {
                    surfaceOf.Put(n, index);
                    AddToRegion(*surface, n, bound);
                    continue;
                }
                // In the region for good: a region only grows until the merges.
                if (n != nullptr && surfaceOf.Of(n) == index) continue;
                if (outline.size() < kOutlineEdges + 1) outline.push_back(OutlineEdge{from, n, e - 1, true});
            }
        }
        surface->FreeExtra();
        taken += static_cast<size_t>(surface->GetSize());
        surface->m_dArea = area;
        // The outline now, from the edges kept as the region grew: a merge changes only the
        // outline of the surface merged into, which is then collected again.
        if (outline.size() > kOutlineEdges) {
            ops.CollectOutline(*surface, index);
        } else {
            // The pairs counted first, for one block of nodes that holds them all: blocks of
            // ten would be taken hundreds of times for a large region. Linked as they are
            // written, not taken one by one from the block's free nodes.
            int open = 0;
            for (OutlineEdge& o : outline) {
                o.open = !(o.neighbour != nullptr && surfaceOf.Of(o.neighbour) == index);
                open += o.open ? 1 : 0;
            }
            surface->m_BoundaryPairs.AddTailRun(2 * open, [&outline](auto put) {
                for (const OutlineEdge& o : outline) {
                    if (!o.open) continue;
                    put(KnownRecord(o.member->m_pVertex[o.edge]));
                    put(KnownRecord(o.member->m_pVertex[(o.edge + 1) % 3]));
                }
            });
        }
        outline.clear();
    }

    ops.joined.assign(static_cast<size_t>(surfaces.GetSize()), 0);
    const std::vector<int> kept = MergeSmallSurfacesWith(surfaces, ops);
    // A surface lists its own region followed by the regions merged into it, in the order
    // they were merged: the members by which its outline is found.
    for (int s = 0; s < surfaces.GetSize(); ++s) {
        if (ops.joined[static_cast<size_t>(kept[s])] == 0) continue;
        surfaces[s]->m_BoundaryPairs.RemoveAll();
        ops.CollectOutline(*surfaces[s], kept[s]);
    }
}

// The codes of every facet's neighbours put into the work marks (EdgeCodes), each facet's
// surface then held in its flags. While they are put, the flags' work field says which facets
// are the surfaces' (kOurs) and which of each facet's edges were answered. False, with marks
// and flags as they were, where the lookups would answer otherwise (as EdgeNeighbours).
bool PutEdgeCodes(const CVertexTree& tree, const CRecordRef<CFacet>* facets, size_t count,
                  EdgeCodes<kMarkCodeBits>& codes) {
    constexpr int kSeen = 1 << kFacetWorkShift;  // edge k: kSeen << k
    constexpr int kOurs = kSeen << 3;
    constexpr int kAll = kOurs | 7 * kSeen;
    bool consistent = true;
    size_t listed = 0;
    for (; listed < count; ++listed) {
        PrefetchMark(facets, listed, count);
        CFacet* f = facets[listed];
        // A facet twice in the surfaces would answer as two facets by the lookups' table.
        if ((f->m_nFlags & kOurs) != 0) {
            consistent = false;
            break;
        }
        f->m_nMark = 0;
        f->m_nFlags |= kOurs;
    }
    if (consistent) {
        consistent = ForEachEdgeAnswer(
            tree, [](const CFacet* f) { return (f->m_nFlags & kOurs) != 0; },
            [&codes](const tagVertexNode* a, const CFacet* f, int k, int j, const CFacet*) {
                auto* asking = const_cast<CFacet*>(f);
                codes.Put(asking, k, j, a);
                asking->m_nFlags |= kSeen << k;
            });
    }
    for (size_t i = 0; i < listed; ++i) {
        PrefetchMark(facets, i, listed);
        CFacet* f = facets[i];
        consistent = consistent && (f->m_nFlags & kAll) == kAll;
        f->m_nFlags &= FlagMembership::kLowBits;
    }
    if (!consistent) {
        for (size_t i = 0; i < listed; ++i) facets[i]->m_nMark = 0;
        return false;
    }
    codes.Done();
    return true;
}

// PrepareSurfaces over the neighbour table: the same regions, grown in the same order, the
// same merges and the same outlines as GroupFacets, MergeSmallSurfaces and
// CollectBoundaryPairs, which each look every neighbour up again. False, with the mesh
// untouched, when the facets' vertex lists do not match the surfaces.
// With `recorded` (a regrouping's answers, GroupFacetsRecording, which are the lookups'
// answers), the neighbours are taken from it when it covers the surfaces; it is emptied either
// way. Without them, the neighbours are coded in the work marks where the flags can hold the
// surfaces, and a table by ordinal holds both otherwise (or with `byTable`).
bool PrepareSurfacesIndexed(CSTLModel& mesh, FacetAnswers* recorded = nullptr, bool byTable = false) {
    CSurfaceArray& surfaces = mesh.m_Surfaces;
    // A mesh as loaded has all its facets in one surface: its array serves as the ordinal
    // table, and is let go with the old surface at the end.
    std::vector<CRecordRef<CFacet>> gathered;
    const CRecordRef<CFacet>* facets = nullptr;
    size_t count = 0;
    if (surfaces.GetSize() == 1) {
        facets = surfaces[0]->GetData();
        count = static_cast<size_t>(surfaces[0]->GetSize());
    } else {
        gathered.reserve(static_cast<size_t>(mesh.GetFacetCount()));
        for (int s = 0; s < surfaces.GetSize(); ++s) {
            CFeatureSurface* surface = surfaces[s];
            for (int i = 0; i < surface->GetSize(); ++i) gathered.push_back((*surface)[i]);
        }
        facets = gathered.data();
        count = gathered.size();
    }
    EdgeCodes<kFlagCodeBits> recordedCodes;
    const bool useRecorded =
        recorded != nullptr && FacetAnswersAccess::Take(mesh, *recorded, facets, count, recordedCodes);
    if (recorded != nullptr) recorded->clear();
    if (count == 0) return false;
    const bool inFlags = count <= FlagMembership::kMostSurfaces && !byTable;
    EdgeCodes<kMarkCodeBits> codes;
    OrdinalTable across;
    const bool coded = inFlags && !useRecorded;
    if (coded) {
        if (!PutEdgeCodes(mesh.m_VertexTree, facets, count, codes)) return false;
    } else if (!useRecorded) {
        for (size_t i = 0; i < count; ++i) {
            PrefetchMark(facets, i, count);
            facets[i]->m_nMark = static_cast<int>(i);
        }
        across = EdgeNeighbours(mesh.m_VertexTree, facets, count);
        if (across.size() != 3 * count) {
            for (size_t i = 0; i < count; ++i) facets[i]->m_nMark = 0;
            return false;
        }
    }
    std::vector<CFeatureSurface*> old(surfaces.GetData(), surfaces.GetData() + surfaces.GetSize());
    surfaces.SetSize(0);
    if (useRecorded)
        GrowSurfaces<FlagMembership>(surfaces, facets, count, CodedNeighbours<kFlagCodeBits>{&recordedCodes});
    else if (coded)
        GrowSurfaces<FlagMembership>(surfaces, facets, count, CodedNeighbours<kMarkCodeBits>{&codes});
    else if (inFlags)
        GrowSurfaces<FlagMembership>(surfaces, facets, count, OrdinalNeighbours{facets, across.Read()});
    else
        GrowSurfaces<TableMembership>(surfaces, facets, count, OrdinalNeighbours{facets, across.Read()});
    for (size_t i = 0; i < count; ++i) {
        PrefetchMark(facets, i, count);
        facets[i]->m_nMark = 0;
        facets[i]->m_nFlags &= FlagMembership::kLowBits;
    }
    for (CFeatureSurface* surface : old) {
        surface->SetSize(0);
        delete surface;
    }
    return true;
}

}  // namespace

bool EdgeTableAnswers(CSTLModel& mesh, std::vector<CFacet*>& out) {
    out.clear();
    std::vector<CRecordRef<CFacet>> facets;
    for (int s = 0; s < mesh.m_Surfaces.GetSize(); ++s) {
        CFeatureSurface& surface = *mesh.m_Surfaces[s];
        for (int i = 0; i < surface.GetSize(); ++i) {
            surface[i]->m_nMark = static_cast<int>(facets.size());
            facets.push_back(surface[i]);
        }
    }
    const OrdinalTable across = EdgeNeighbours(mesh.m_VertexTree, facets.data(), facets.size());
    for (CFacet* f : facets) f->m_nMark = 0;
    if (across.size() != 3 * facets.size() || facets.empty()) return false;
    // The table for the edges as the corners stand (the surface preparation's), the regrouping's
    // lookups for the other direction.
    HubLookups hubs;
    out.reserve(6 * facets.size());
    for (size_t i = 0; i < facets.size(); ++i) {
        const CFacet* f = facets[i];
        for (int e = 0; e < 3; ++e)
            out.push_back(across[3 * i + e] < 0 ? nullptr : KnownRecord(facets[across[3 * i + e]]));
        for (int e = 0; e < 3; ++e) out.push_back(hubs.Across(f, f->m_pVertex[(e + 1) % 3], f->m_pVertex[e]));
    }
    return true;
}

bool EdgeCodeAnswers(CSTLModel& mesh, std::vector<CFacet*>& out) {
    out.clear();
    std::vector<CRecordRef<CFacet>> facets;
    for (int s = 0; s < mesh.m_Surfaces.GetSize(); ++s) {
        CFeatureSurface& surface = *mesh.m_Surfaces[s];
        for (int i = 0; i < surface.GetSize(); ++i) facets.push_back(surface[i]);
    }
    EdgeCodes<kMarkCodeBits> codes;
    if (facets.empty() || !PutEdgeCodes(mesh.m_VertexTree, facets.data(), facets.size(), codes)) return false;
    out.reserve(3 * facets.size());
    for (CFacet* f : facets) {
        for (int e = 0; e < 3; ++e) out.push_back(codes.Across(f, e));
    }
    for (CFacet* f : facets) f->m_nMark = 0;
    return true;
}

void CSTLModel::MergeSmallSurfaces() {
    LookupMergeOps ops;
    MergeSmallSurfacesWith(m_Surfaces, ops);
    ForEachFacet([](CFacet* f) { f->m_nMark = 0; });
}

void CSTLModel::PrepareSurfaces() {
    if (PrepareSurfacesIndexed(*this)) return;
    PrepareSurfacesByLookups();
}

void PrepareSurfacesByTable(CSTLModel& mesh) {
    if (PrepareSurfacesIndexed(mesh, nullptr, true)) return;
    mesh.PrepareSurfacesByLookups();
}

void PrepareSurfacesFrom(CSTLModel& mesh, FacetAnswers& answers) {
    const bool indexed = PrepareSurfacesIndexed(mesh, &answers);
    FacetAnswers().swap(answers);
    if (!indexed) mesh.PrepareSurfacesByLookups();
}

void CSTLModel::PrepareSurfacesByLookups() {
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
