/*
 * Joins the ends of a layer's open loops pair by pair, smallest gap first, until no gap lies below
 * the limit. OpenLoops takes those loops off the layer and holds them until a join deletes them or
 * they are added back. JoinOpenLoops asks GapTable or EndIndex for the best join, applies it to
 * the points, then lets the search update itself, in that order because both searches read the new
 * ends back from OpenLoops. A loop keeps its index in the open list while others die, so table
 * rows and end numbers stay valid.
 */
#include "geometry/open_loop_linker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <queue>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "geometry/layer.h"
#include "geometry/loop.h"

namespace {

// Gap value that is never chosen.
constexpr double kNoGap = 1e20;

// End slots of an open loop.
constexpr int kFirst = 0;
constexpr int kLast = 1;

// Symmetric to the last bit, since swapping a and b only flips the signs that the squares remove.
// Both searches rely on this when they treat a join seen from either loop as the same gap.
double Gap2(const CPoint2D& a, const CPoint2D& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Gap kind from an end of loop i to an end of loop j.
int GapKind(int fromSlot, int toSlot) {
    if (fromSlot == kLast) return toSlot == kFirst ? 0 : 1;
    return toSlot == kFirst ? 2 : 3;
}

// Inverse of GapKind together with ToSlotOf: kind 2 gives first and first, and GapKind(kFirst,
// kFirst) is 2 again.
int FromSlotOf(int k) {
    return k <= 1 ? kLast : kFirst;
}

int ToSlotOf(int k) {
    return (k == 0 || k == 2) ? kFirst : kLast;
}

// One candidate join: loop i (the survivor, i <= j) takes loop j by kind k; i == j closes i.
struct Join {
    double gap = kNoGap;
    int i = -1;
    int j = -1;
    int k = 0;
};

// Strict total order over joins, comparing the exact gap first and then the loop numbers and kind.
// With equal gaps, (0, 3, 1) comes before (1, 2, 0) because loop 0 is lower. EndIndex needs it to
// reproduce the choice that the table gets from its scan order.
bool Precedes(const Join& a, const Join& b) {
    if (a.gap != b.gap) return a.gap < b.gap;
    return std::tie(a.i, a.j, a.k) < std::tie(b.i, b.j, b.k);
}

// Open loops taken off the layer, with the joins applied to them.
class OpenLoops {
public:
    // Sorts the layer's open loops into three cases: too short to keep, already meeting at the
    // ends, or really open. Only the last kind moves into m_loops; the destructor does not return
    // them, so Finish has to run after the joins.
    explicit OpenLoops(CLayer& layer) : m_layer(layer) {
        CLoopList::CNode* node = layer.loops.m_pNodeHead;
        while (node != nullptr) {
            // Read before the node may be removed from the list.
            CLoopList::CNode* next = node->pNext;
            CLoop* loop = node->data;
            if (!loop->Closed) {
                const int count = loop->GetPointCount();
                if (count < 2) {
                    delete loop;
                    layer.loops.RemoveAt(node);
                } else if (loop->points->GetHead().IsEqual(loop->points->GetTail())) {
                    // Two points that coincide enclose nothing, so the piece is dropped instead of
                    // becoming a closed loop.
                    if (count <= 2) {
                        delete loop;
                        layer.loops.RemoveAt(node);
                    } else {
                        // IsEqual is what judged the ends to meet, so the tail is replaced by a
                        // copy of the head to make both exactly the same point. The loop keeps its
                        // place in the layer.
                        loop->points->RemoveTail();
                        loop->points->AddTail(CPoint2D(loop->points->GetHead()));
                        loop->Closed = 1;
                    }
                } else {
                    m_loops.push_back(loop);
                    layer.loops.RemoveAt(node);
                }
            }
            node = next;
        }
        m_alive.assign(m_loops.size(), 1);
    }

    int Count() const { return static_cast<int>(m_loops.size()); }
    bool Alive(int i) const { return m_alive[static_cast<std::size_t>(i)] != 0; }
    // Valid for a live loop only, as the pointer of a dead one is null. The reference points into
    // the loop's own list, so EndIndex keeps copies of the positions.
    const CPoint2D& End(int i, int slot) const {
        const CPoint2DList& points = *m_loops[static_cast<std::size_t>(i)]->points;
        return slot == kFirst ? points.GetHead() : points.GetTail();
    }

    // Moves the points of loop j onto the end of loop i named by the kind, then deletes j. The
    // direction in which j is walked decides whether it ends up reversed.
    void Apply(const Join& join) {
        CLoop* loop = m_loops[static_cast<std::size_t>(join.i)];
        if (join.i == join.j) {
            CloseOnItsOwn(join.i);
            return;
        }
        CLoop* other = m_loops[static_cast<std::size_t>(join.j)];
        CPoint2DList& dst = *loop->points;
        const CPoint2DList& src = *other->points;
        switch (join.k) {
            case 0:
                for (const CPoint2D& p : src) dst.AddTail(p);
                break;
            case 1:
                // Last meets last, so j is walked from its tail: i = A B and j = C D become A B D
                // C.
                for (auto* n = src.m_pNodeTail; n != nullptr; n = n->pPrev) dst.AddTail(n->data);
                break;
            case 2:
                // First meets first. Adding j's points in order at the head reverses them: A B and
                // C D become D C A B.
                for (const CPoint2D& p : src) dst.AddHead(p);
                break;
            default:
                // First meets last. Walking j backwards while adding at the head keeps its
                // direction: A B and C D become C D A B.
                for (auto* n = src.m_pNodeTail; n != nullptr; n = n->pPrev) dst.AddHead(n->data);
                break;
        }
        delete other;
        m_loops[static_cast<std::size_t>(join.j)] = nullptr;
        m_alive[static_cast<std::size_t>(join.j)] = 0;
    }

    // Closes loop i by itself (a copy of its first point unless its ends already meet) and
    // hands it back to the layer.
    void CloseOnItsOwn(int i) {
        CLoop* loop = m_loops[static_cast<std::size_t>(i)];
        loop->Closed = 1;
        if (!loop->points->GetHead().IsEqual(loop->points->GetTail())) {
            loop->points->AddTail(CPoint2D(loop->points->GetHead()));
        }
        m_layer.AddLoop(loop);
        m_loops[static_cast<std::size_t>(i)] = nullptr;
        m_alive[static_cast<std::size_t>(i)] = 0;
    }

    // The loops still alive go back to the layer in open-list order, closed or not.
    void Finish(bool close) {
        for (int i = 0; i < Count(); ++i) {
            if (!Alive(i)) continue;
            if (close) {
                CloseOnItsOwn(i);
            } else {
                // Loops closed by a join were added to the layer when they closed, so these follow
                // them.
                m_layer.AddLoop(m_loops[static_cast<std::size_t>(i)]);
                m_alive[static_cast<std::size_t>(i)] = 0;
            }
        }
    }

private:
    CLayer& m_layer;
    std::vector<CLoop*> m_loops;
    std::vector<char> m_alive;
};

// The full gap table: row i holds 4 n entries, entry (i, j, k) at i * 4n + 4j + k.
class GapTable {
public:
    // Costs 4 n * n doubles, so 1000 open loops take 32 MB. Entries that are skipped keep kNoGap
    // and lose every strict comparison.
    GapTable(const OpenLoops& open, bool endToStartOnly) : m_n(open.Count()) {
        m_gaps.assign(static_cast<std::size_t>(m_n) * 4 * static_cast<std::size_t>(m_n), kNoGap);
        for (int i = 0; i < m_n; ++i) {
            for (int j = 0; j < m_n; ++j) {
                for (int k = 0; k < 4; ++k) {
                    // Kinds 1 and 2 join like ends and would reverse one piece. Kinds 0 and 3 are
                    // both end to start, seen from one loop or the other.
                    if (endToStartOnly && (k == 1 || k == 2)) continue;
                    // Last to last within one loop is the distance of a point to itself, 0, which
                    // would win every scan.
                    if (i == j && (k == 1 || k == 2)) continue;
                    At(i, j, k) = Gap2(open.End(i, FromSlotOf(k)), open.End(j, ToSlotOf(k)));
                }
            }
        }
    }

    double& At(int i, int j, int k) {
        return m_gaps[(static_cast<std::size_t>(i) * static_cast<std::size_t>(m_n) +
                       static_cast<std::size_t>(j)) *
                          4 +
                      static_cast<std::size_t>(k)];
    }

    Join Best(const OpenLoops& open, double start) {
        Join best;
        best.gap = start;
        for (int i = 0; i < m_n; ++i) {
            if (!open.Alive(i)) continue;
            for (int j = 0; j < m_n; ++j) {
                if (!open.Alive(j)) continue;
                for (int k = 0; k < 4; ++k) {
                    const double gap = At(i, j, k);
                    // The strict comparison keeps the first of equal gaps in i, j, k order. Each
                    // pair also stands mirrored in the table, (2, 1, 0) as (1, 2, 3), so the row
                    // of the lower loop is met first and the result has i <= j. A NaN gap fails
                    // the comparison and is never taken.
                    if (gap < best.gap) best = Join{gap, i, j, k};
                }
            }
        }
        return best;
    }

    // After loop i took loop j: the replaced end of i takes the gaps of the end of j that
    // replaced it; i's own entries measure its new ends.
    void Update(const OpenLoops& open, const Join& join) {
        const int i = join.i;
        const int j = join.j;
        const int replaced = FromSlotOf(join.k) == kLast ? kLast : kFirst;
        // The end of j that is now the end of i: the far end of j from the joint.
        const int jointOfJ = ToSlotOf(join.k);
        // For kind 0, i's last end is replaced and j's first end lies at the joint, so i's last
        // end now measures from j's last end. For kind 2, i's first end takes over from j's last
        // end.
        const int taken = jointOfJ == kFirst ? kLast : kFirst;
        for (int x = 0; x < m_n; ++x) {
            if (x == i || !open.Alive(x)) continue;
            for (int slot = kFirst; slot <= kLast; ++slot) {
                // Both the row and the column are copied to keep the table symmetric. Nothing is
                // measured again, and j's points are already deleted by now; its old entries still
                // hold the distances.
                At(i, x, GapKind(replaced, slot)) = At(j, x, GapKind(taken, slot));
                At(x, i, GapKind(slot, replaced)) = At(x, j, GapKind(slot, taken));
            }
        }
        At(i, i, 0) = Gap2(open.End(i, kLast), open.End(i, kFirst));
        // Kind 0 alone stands for closing the loop on itself, the kind that wins the tie against 3
        // anyway.
        At(i, i, 1) = At(i, i, 2) = At(i, i, 3) = kNoGap;
    }

private:
    int m_n;
    std::vector<double> m_gaps;
};

// Loop ends in a uniform grid, each end's best partner in a queue checked lazily.
class EndIndex {
public:
    // Ends are numbered 2 * loop + slot, so end 5 is the last point of loop 2. All ends are
    // inserted before the first Push, because each search has to see every other end.
    EndIndex(const OpenLoops& open, bool endToStartOnly, double start)
        : m_open(open), m_endToStartOnly(endToStartOnly), m_start(start) {
        const int ends = open.Count() * 2;
        m_pos.resize(static_cast<std::size_t>(ends));
        m_version.assign(static_cast<std::size_t>(ends), 0);
        m_live.assign(static_cast<std::size_t>(ends), 1);
        m_cell.assign(static_cast<std::size_t>(ends), kNoCell);
        double x0 = kNoGap, y0 = kNoGap, x1 = -kNoGap, y1 = -kNoGap;
        for (int e = 0; e < ends; ++e) {
            m_pos[static_cast<std::size_t>(e)] = open.End(e / 2, e % 2);
            const CPoint2D& p = m_pos[static_cast<std::size_t>(e)];
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
        m_origin = CPoint2D(x0, y0);
        const double extent = std::max(x1 - x0, y1 - y0);
        // Aims at about one end per cell: 16 ends over an extent of 100 give 4 cells a side, each
        // 25 wide.
        const double perSide = std::ceil(std::sqrt(static_cast<double>(std::max(ends, 1))));
        m_cellSize = extent / perSide;
        // Coinciding ends give an extent of 0 and no finite ends a negative one; Coord divides by
        // the size, so it must be positive.
        if (!(m_cellSize > 0.0) || !std::isfinite(m_cellSize)) m_cellSize = 1.0;
        for (int e = 0; e < ends; ++e) Insert(e);
        for (int e = 0; e < ends; ++e) Push(e);
    }

    // The best join of all, or one with gap = start when none is left.
    Join Next() {
        while (!m_queue.empty()) {
            const Entry entry = m_queue.top();
            m_queue.pop();
            const bool ownerCurrent = Current(entry.owner, entry.ownerVersion);
            if (ownerCurrent && Current(entry.partner, entry.partnerVersion)) return entry.join;
            // The partner moved or died, so the owner searches again among the ends as they are
            // now. Its old entry ranked no later than what it can still find among unmoved ends,
            // and a moved end has pushed its own entry, so no better join is passed over. An entry
            // whose owner is out of date is simply dropped.
            if (ownerCurrent) Push(entry.owner);
        }
        Join none;
        none.gap = m_start;
        return none;
    }

    // Must follow OpenLoops::Apply, whose new end position it reads, and come before the next call
    // of Next.
    void Applied(const Join& join) {
        // The loop has gone back to the layer, so its ends may not be read any more.
        if (join.i == join.j) {
            Retire(join.i * 2 + kFirst);
            Retire(join.i * 2 + kLast);
            return;
        }
        const int changed = join.i * 2 + FromSlotOf(join.k);
        // The ends of j leave the grid before the search for the changed end, which could
        // otherwise pick a dead partner.
        Retire(join.j * 2 + kFirst);
        Retire(join.j * 2 + kLast);
        Remove(changed);
        // Raised before Push, which stores the version in the new entry. Entries that name this
        // end at its old position become outdated.
        ++m_version[static_cast<std::size_t>(changed)];
        m_pos[static_cast<std::size_t>(changed)] = m_open.End(join.i, FromSlotOf(join.k));
        Insert(changed);
        Push(changed);
    }

private:
    static constexpr std::uint64_t kNoCell = UINT64_MAX;
    static constexpr std::int64_t kCellLimit = std::int64_t{1} << 28;

    // A candidate join with the versions both ends had when it was found; it holds only while
    // neither has changed.
    struct Entry {
        Join join;
        int owner;
        unsigned ownerVersion;
        int partner;
        unsigned partnerVersion;
    };
    // The arguments are swapped because a priority_queue serves its largest element first, and
    // here the lowest join must come out.
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const { return Precedes(b.join, a.join); }
    };

    bool Current(int e, unsigned version) const {
        return m_live[static_cast<std::size_t>(e)] != 0 && m_version[static_cast<std::size_t>(e)] == version;
    }

    // Clamped while still a double, since converting an out-of-range value to an integer is
    // undefined. Clamping can only bring cells closer together, so the distance bound in Push
    // still holds.
    std::int64_t Coord(double v, double origin) const {
        const double c = std::floor((v - origin) / m_cellSize);
        return static_cast<std::int64_t>(
            std::clamp(c, -static_cast<double>(kCellLimit), static_cast<double>(kCellLimit)));
    }
    // Cell coordinates stay within +-kCellLimit + the ring reach, far inside 32 bits each.
    static std::uint64_t Key(std::int64_t cx, std::int64_t cy) {
        // Makes both coordinates non-negative. A cell lies within 2^28 and a ring reaches at most
        // 2^29 further, so the sums stay between 0 and 2^31, the halves cannot mix and no key
        // equals kNoCell.
        const std::int64_t bias = std::int64_t{1} << 30;
        return (static_cast<std::uint64_t>(cx + bias) << 32) | static_cast<std::uint64_t>(cy + bias);
    }

    void Insert(int e) {
        const CPoint2D& p = m_pos[static_cast<std::size_t>(e)];
        // An end without finite coordinates never gets a gap below any limit.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        const std::int64_t cx = Coord(p.x, m_origin.x);
        const std::int64_t cy = Coord(p.y, m_origin.y);
        m_minCx = std::min(m_minCx, cx);
        m_maxCx = std::max(m_maxCx, cx);
        m_minCy = std::min(m_minCy, cy);
        m_maxCy = std::max(m_maxCy, cy);
        const std::uint64_t key = Key(cx, cy);
        m_cell[static_cast<std::size_t>(e)] = key;
        m_cells[key].push_back(e);
    }

    void Remove(int e) {
        const std::uint64_t key = m_cell[static_cast<std::size_t>(e)];
        // Ends with coordinates that are not finite were never put in the grid.
        if (key == kNoCell) return;
        std::vector<int>& members = m_cells[key];
        members.erase(std::find(members.begin(), members.end(), e));
        m_cell[static_cast<std::size_t>(e)] = kNoCell;
    }

    void Retire(int e) {
        Remove(e);
        m_live[static_cast<std::size_t>(e)] = 0;
        ++m_version[static_cast<std::size_t>(e)];
    }

    // The join an end of loop p and an end of loop q would make, ranked as in the table.
    static Join Rank(double gap, int p, int pSlot, int q, int qSlot) {
        // Puts the lower loop first and turns the kind round to match: the last end of loop 2
        // against the first end of loop 1 becomes join (1, 2) of kind 3. A loop with itself is
        // kind 0, as in the table.
        if (p == q) return Join{gap, p, p, 0};
        if (p < q) return Join{gap, p, q, GapKind(pSlot, qSlot)};
        return Join{gap, q, p, GapKind(qSlot, pSlot)};
    }

    void Consider(Join& best, int& bestPartner, const Join& candidate, int partner) const {
        // Written as a negation so that a NaN gap is turned away too.
        if (!(candidate.gap < m_start)) return;
        if (bestPartner < 0 || Precedes(candidate, best)) {
            best = candidate;
            bestPartner = partner;
        }
    }

    // Finds the best join for one end and queues it, or queues nothing if no gap lies below the
    // limit. The loop's own closing gap is the first candidate; then the grid is searched in
    // square rings of cells around the end.
    void Push(int e) {
        if (!m_live[static_cast<std::size_t>(e)]) return;
        const int p = e / 2;
        const int slot = e % 2;
        const CPoint2D& at = m_pos[static_cast<std::size_t>(e)];
        Join best;
        int bestPartner = -1;
        const int self = p * 2 + (1 - slot);
        Consider(best, bestPartner,
                 Rank(Gap2(m_open.End(p, kLast), m_open.End(p, kFirst)), p, kLast, p, kFirst), self);

        if (m_cell[static_cast<std::size_t>(e)] != kNoCell) {
            const std::int64_t cx = Coord(at.x, m_origin.x);
            const std::int64_t cy = Coord(at.y, m_origin.y);
            // Distance in cells to the farthest side of the occupied range, beyond which the grid
            // holds no ends. The range is not shrunk on removal, which costs some empty lookups
            // but misses nothing.
            const std::int64_t maxRing =
                std::max(std::max(cx - m_minCx, m_maxCx - cx), std::max(cy - m_minCy, m_maxCy - cy));
            for (std::int64_t r = 0; r <= maxRing; ++r) {
                if (r >= 1) {
                    // An end in ring r is at least r - 1 whole cells away: with cells 25 wide,
                    // ring 3 starts no nearer than 50, a squared gap of 2500.
                    const double reach = static_cast<double>(r - 1) * m_cellSize;
                    const double limit = bestPartner >= 0 ? best.gap : m_start;
                    // Stops only when strictly beyond the best gap, because an equal gap may still
                    // win by its loop numbers.
                    if (reach * reach > limit) break;
                }
                for (std::int64_t dx = -r; dx <= r; ++dx) {
                    const bool edgeColumn = dx == -r || dx == r;
                    // Visits just the border of the square: the outer columns cell by cell, the
                    // inner ones at top and bottom. Ring 2 has 2 * 5 + 3 * 2 = 16 cells.
                    for (std::int64_t dy = -r; dy <= r; dy += edgeColumn ? 1 : 2 * r) {
                        auto found = m_cells.find(Key(cx + dx, cy + dy));
                        if (found != m_cells.end()) {
                            for (const int other : found->second) {
                                const int q = other / 2;
                                // Skips the end itself, at distance 0, and its loop's other end,
                                // which was considered above.
                                if (q == p) continue;
                                const int qSlot = other % 2;
                                if (m_endToStartOnly && qSlot == slot) continue;
                                const double gap = Gap2(at, m_pos[static_cast<std::size_t>(other)]);
                                Consider(best, bestPartner, Rank(gap, p, slot, q, qSlot), other);
                            }
                        }
                        if (r == 0) break;
                    }
                }
            }
        }
        if (bestPartner < 0) return;
        m_queue.push(Entry{best, e, m_version[static_cast<std::size_t>(e)], bestPartner,
                           m_version[static_cast<std::size_t>(bestPartner)]});
    }

    const OpenLoops& m_open;
    bool m_endToStartOnly;
    double m_start;
    std::vector<CPoint2D> m_pos;
    std::vector<unsigned> m_version;
    std::vector<char> m_live;
    std::vector<std::uint64_t> m_cell;
    std::unordered_map<std::uint64_t, std::vector<int>> m_cells;
    CPoint2D m_origin;
    double m_cellSize = 1.0;
    // Start inverted so that the first end inserted sets all four.
    std::int64_t m_minCx = INT64_MAX, m_maxCx = INT64_MIN, m_minCy = INT64_MAX, m_maxCy = INT64_MIN;
    std::priority_queue<Entry, std::vector<Entry>, Later> m_queue;
};

// Runs the greedy joins; returns when no gap below `start` is left.
void JoinOpenLoops(OpenLoops& open, bool endToStartOnly, double start, LinkSearch search) {
    if (open.Count() == 0) return;
    if (search == LinkSearch::kTable) {
        GapTable table(open, endToStartOnly);
        // Every join takes one loop out of the open set, by merging or closing it, so as many
        // rounds as there were loops are enough: three loops need at most two merges and one
        // closing. Count does not shrink as loops die.
        for (int iteration = 0; iteration < open.Count(); ++iteration) {
            const Join best = table.Best(open, start);
            if (!(best.gap < start)) return;
            open.Apply(best);
            // A loop that closed is no longer alive, and Best skips its row and column.
            if (best.i != best.j) table.Update(open, best);
        }
        return;
    }
    EndIndex index(open, endToStartOnly, start);
    for (int iteration = 0; iteration < open.Count(); ++iteration) {
        const Join best = index.Next();
        if (!(best.gap < start)) return;
        open.Apply(best);
        index.Applied(best);
    }
}

}  // namespace

void CloseOpenLoops(CLayer& layer, LinkSearch search) {
    OpenLoops open(layer);
    JoinOpenLoops(open, false, kNoGap, search);
    // Pieces left without any gap below 1e20 (coordinates far beyond any build volume) are
    // closed on their own, so the promise "every loop closed" holds.
    open.Finish(true);
    // Runs over the whole layer, so loops that were closed from the start are treated as well.
    for (CLoop* loop : layer.loops) {
        loop->tolerance = 0.005;
        loop->RemoveRedundantPoints();
    }
}

void LinkOpenLoops(CLayer& layer, double maxSquaredGap, LinkSearch search) {
    OpenLoops open(layer);
    // The limit itself is excluded: with maxSquaredGap 4, ends exactly 2 apart stay unjoined. A
    // loop whose own ends are the nearest pair closes here under the same limit.
    JoinOpenLoops(open, true, maxSquaredGap, search);
    open.Finish(false);
}
