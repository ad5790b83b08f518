/*
 * Turns the first layers of a job's tasks into one extra task that is printed beneath them.
 * SetPrinter has to come first, as the plate limits and the height table it stores are used by
 * every later step. CreateRaft then reads the settings of the first task, gathers the grown
 * outlines of all tasks in integer units and hands them to CreateRaftTask, which clips them, cuts
 * them into scan lines, chains the pieces into paths and turns each path into points with height
 * and extrusion. The members m_LayerParams, m_fLowestHeight and m_fLargestX carry results from the
 * early steps to the later ones, so the steps can't be reordered freely. If no task yields an
 * outline, the result is a prime line alone.
 */
#include "toolpath/raft_generator.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <unordered_map>

#include "geometry/geometry_types.h"
#include "platform/zq_assert.h"

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using ClipperLib::IntRect;
using ClipperLib::Path;
using ClipperLib::Paths;

namespace {

void Trace(const char* function, int line, const char* step) {
    std::cout << function << " L:" << line << " Step: " << step << '\n';
}

// The zero fill supplies the high byte of each unit, so only names in plain ASCII come out right.
// A name too long for the array is cut.
void SetTaskName(TaskInfo& info, const char* name) {
    std::fill(std::begin(info.m_TaskName), std::end(info.m_TaskName), 0);
    // UTF-16LE code units, as the exporter writes them.
    for (std::size_t i = 0; name[i] != '\0' && 2 * i + 1 < kTaskNameSize; ++i) {
        info.m_TaskName[2 * i] = static_cast<std::uint8_t>(name[i]);
    }
}

// Clipper takes y as growing downwards, so top is the smallest y and bottom the largest. Without a
// usable polygon all four sides are 0.
IntRect BoundsOf(const Paths& paths) {
    ClipperLib::Clipper c;
    c.AddPaths(paths, ClipperLib::ptSubject, true);
    return c.GetBounds();
}

// Raft spacing and width come from the task's parameter block: a width that is no positive
// number counts as one coordinate unit, and a spacing as one path width, so that the scan
// line distance is never zero.
float SoundWidth(float w) {
    // Small positive widths are raised too: 0.05 becomes 0.1, which is one unit at a scale of 10.
    return std::isfinite(w) && w > 0.1f ? w : 0.1f;
}
std::int32_t SoundSpacing(std::int32_t s) {
    return s > 0 ? s : 1;
}

}  // namespace

CRaftGenerator::CRaftGenerator() : m_LayerParams(4) {}

// Must run before CreateRaft: the stored plate limits clip the raft and place the prime line, and
// the table lowers the paths.
void CRaftGenerator::SetPrinter(const PrinterInfo& printer) {
    m_Printer = printer;
    double ox = 0.0, oy = 0.0;
    switch (printer.m_nSystemType) {
        case 10004:
        case 10105:
        case 10114:
        case 10115:
            ox = -40.0;
            oy = -35.0;
            break;
        case 10116:
            ox = 20.0;
            oy = 27.0;
            break;
        default:
            break;
    }
    // The table spans the plate less 10 on each side. An offset narrows one side only: ox = -40
    // leaves the low end at XMin + 10 and moves the high end to XMax - 50, while ox = 20 moves the
    // low end to XMin + 30.
    const double xs = printer.m_dPlateXMin + 10.0 + (ox > 0 ? ox : 0.0);
    const double xe = printer.m_dPlateXMax - 10.0 + (ox < 0 ? ox : 0.0);
    const double ys = printer.m_dPlateYMin + 10.0 + (oy > 0 ? oy : 0.0);
    const double ye = printer.m_dPlateYMax - 10.0 + (oy < 0 ? oy : 0.0);
    m_CompTable.SetSize(3, 3, xs, xe, ys, ye);
    m_CompTable.FillFromPlatformLevels(printer.m_dPlatformLevel);
}

int CRaftGenerator::GetLayerTemperature(int nLayer) const {
    ZQ_ASSERT_NAMED("GetLayerTemperature", nLayer >= 0 && nLayer < 4);
    return m_LayerParams[nLayer].temperature;
}

// Raft layer i takes nozzle, material and line list from layer i of the given task. CreateRaft
// passes its first task, so that one decides for the whole raft.
void CRaftGenerator::UpdateRaftParam(const CPathPlan& task) {
    const PrintParamBlock& b = task.m_PrintParam;
    m_fRaftLayerThick = b.m_fRaftLayerThick;
    m_fRaftPathWidth = b.m_fRaftPathWidth;
    for (int i = 0; i < 4; ++i) {
        m_nLineSpacing[i] = b.m_nRaftSpacing[i];
        m_fExtrusion[i] = b.m_fRaftExtrusion[i];
        m_fSpeed[i] = b.m_fRaftSpeed[i];
    }
    const int boost = static_cast<int>(b.m_fStartTempOffset);
    const auto& materials = task.m_TaskInfo.m_Materials;
    const int n = static_cast<int>(materials.size());
    for (int i = 0; i < 4; ++i) {
        RaftLayerParam& p = m_LayerParams[i];
        const CScanLayer* layer =
            i < static_cast<int>(task.m_Layers.size()) ? task.m_Layers[i].get() : nullptr;
        if (layer != nullptr) {
            p.nozzle = layer->m_nNozzleIndex;
            p.material = layer->m_nMaterialIndex;
            p.lines = layer->m_LineLists[0];
        } else {
            p.nozzle = 0;
            p.material = 0;
        }
        // The temperature is looked up by nozzle index. An index outside the list borrows the
        // first entry's temperature, but p.nozzle itself stays as it was.
        const int e = p.nozzle >= 0 && p.nozzle < n ? p.nozzle : 0;
        const int t = n > 0 ? materials[e].m_nNozzleTemp : 0;
        // The offset counts in full on layer 0, by half on layer 1 and not above: with t = 200 and
        // boost = 10 the layers get 210, 205, 200 and 200.
        p.temperature = i == 0 ? t + boost : i == 1 ? static_cast<int>(t + 0.5 * boost) : t;
        std::cout << "UpdateRaftParam L:1 Step:  for loop i = " << i << " eIdx:" << p.nozzle
                  << " mIdx:" << p.material << " Material number:" << n << '\n';
    }
}

int CRaftGenerator::CreateRaft(const std::vector<CPathPlan*>& tasks, CPathPlan& raft) {
    if (tasks.empty()) return 0;
    Trace("CreateRaft", 1, " Begin add raft layer ");
    UpdateRaftParam(*tasks[0]);
    raft.m_PrintParam = tasks[0]->m_PrintParam;
    float minX = 1e10f, minY = 1e10f, maxX = -1e10f, maxY = -1e10f;
    float lowest = 0.0f;
    int outlineCount = 0;
    Paths outlines;
    // Widens the box shared by all tasks and returns the longer side of this layer alone, from
    // which the margin is worked out.
    auto grow = [&](CScanLayer& layer) {
        float lo[3], hi[3];
        layer.GetBounds(lo, hi);
        minX = std::min(minX, lo[0]);
        minY = std::min(minY, lo[1]);
        maxX = std::max(maxX, hi[0]);
        maxY = std::max(maxY, hi[1]);
        return std::max(hi[0] - lo[0], hi[1] - lo[1]);
    };
    for (CPathPlan* task : tasks) {
        if (task->m_Layers.empty() || !task->m_Layers[0]) continue;
        CScanLayer& l0 = *task->m_Layers[0];
        const float size = grow(l0);
        // Starts from 0, so a first layer above 0 leaves it unchanged and only negative heights
        // lower it.
        lowest = std::min(lowest, l0.m_fHeight);
        // A task with this flag adds no outline. Its first two layers only widen the box, so that
        // the prime line keeps clear of them.
        if (task->m_TaskInfo.m_nFlags & kTaskFlagOnRaft) {
            if (task->m_Layers.size() >= 2 && task->m_Layers[1]) grow(*task->m_Layers[1]);
            continue;
        }
        // The margin grows with the model: a side of 40 gives 2, and from 240 on it stays at 7.
        const double margin = std::min(7.0, size / 40.0 + 1.0);
        AddLayerOutline(&l0, margin, outlines);
        ++outlineCount;
    }
    // Both members have to be set before CreateRaftTask, which places the prime line by them.
    m_fLowestHeight = lowest;
    m_fLargestX = maxX;
    if (outlineCount == 0) {
        AddPrimeLine(GetLayerTemperature(0), raft.m_Layers, maxX + 2.0f, minY - 10.0f, lowest - 0.02f, 60.0f);
        SetTaskName(raft.m_TaskInfo, "NoRaft Task");
    } else {
        CreateRaftTask(std::move(outlines), raft);
        SetTaskName(raft.m_TaskInfo, "Raft Task");
    }
    Trace("CreateRaft", 2, " End ");
    return 1;
}

void CRaftGenerator::AddLayerOutline(CScanLayer* layer, double margin, Paths& outlines) const {
    if (layer == nullptr) return;
    TaskPathList* paths = layer->GetPaths();
    if (paths == nullptr || paths->empty()) return;
    Paths polygons;
    for (const TaskPath& p : *paths) {
        Path poly;
        for (const TaskPoint& q : p.m_Points) {
            // Casting drops what is finer than one unit: at a scale of 10, 12.37 becomes 123.
            poly.emplace_back(static_cast<cInt>(q.x * m_nScale), static_cast<cInt>(q.y * m_nScale));
        }
        polygons.push_back(std::move(poly));
    }
    ClipperLib::ClipperOffset offset(2.0, 0.25);
    offset.AddPaths(polygons, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    Paths grown;
    offset.Execute(grown, margin * m_nScale);
    // Each task's polygons go in front of the earlier ones. Outlines of neighbouring tasks may
    // still overlap here; the clipping in CreateRaftTask merges them.
    outlines.insert(outlines.begin(), grown.begin(), grown.end());
    layer->ReleasePaths();
}

// A negative delta shrinks the region, and parts narrower than twice its size vanish.
Paths CRaftGenerator::OffsetPaths(const Paths& paths, double delta) {
    ClipperLib::ClipperOffset offset(2.0, 0.25);
    offset.AddPaths(paths, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    Paths out;
    offset.Execute(out, delta);
    return out;
}

void CRaftGenerator::CreateRaftTask(Paths outlines, CPathPlan& raft) {
    const PrinterInfo& p = m_Printer;
    const cInt s = m_nScale;
    const Path plate = {
        IntPoint(static_cast<cInt>(p.m_dPlateXMin * s), static_cast<cInt>(p.m_dPlateYMin * s)),
        IntPoint(static_cast<cInt>(p.m_dPlateXMax * s), static_cast<cInt>(p.m_dPlateYMin * s)),
        IntPoint(static_cast<cInt>(p.m_dPlateXMax * s), static_cast<cInt>(p.m_dPlateYMax * s)),
        IntPoint(static_cast<cInt>(p.m_dPlateXMin * s), static_cast<cInt>(p.m_dPlateYMax * s)),
        IntPoint(static_cast<cInt>(p.m_dPlateXMin * s), static_cast<cInt>(p.m_dPlateYMin * s))};
    ClipperLib::Clipper clip;
    clip.AddPaths(outlines, ClipperLib::ptSubject, true);
    clip.AddPath(plate, ClipperLib::ptClip, true);
    Paths clipped;
    // The non-zero rule merges overlapping outlines into one region while it cuts them to the
    // plate, so shared areas are not filled twice.
    clip.Execute(ClipperLib::ctIntersection, clipped, ClipperLib::pftNonZero, ClipperLib::pftEvenOdd);
    outlines = std::move(clipped);

    const float w = SoundWidth(m_fRaftPathWidth) * static_cast<float>(s);
    const cInt sb = std::max<cInt>(1, static_cast<cInt>(w * SoundSpacing(m_nLineSpacing[0])));
    const cInt st = std::max<cInt>(1, static_cast<cInt>(w * SoundSpacing(m_nLineSpacing[2])));
    const cInt shortest = static_cast<cInt>(w);

    // The base layers also print the outlines themselves as closed paths, so their fill stays two
    // path widths inside. The top layers have no such border and fill the full outlines.
    const Paths inner = OffsetPaths(outlines, -2.0 * w);
    const Paths base = ChainSegments(HatchAlongX(inner, BoundsOf(inner), shortest, sb), 2 * s);
    const Paths top = ChainSegments(HatchAlongY(outlines, BoundsOf(outlines), shortest, st), 2 * s);

    AddRaftLayers(outlines, base, top, raft.m_Layers);
}

void CRaftGenerator::AddRaftLayers(const Paths& outlines, const Paths& base, const Paths& top,
                                   ScanLayerList& layers) {
    AddPrimeLineBesideOutline(outlines, layers);
    AddLayer(&outlines, base, 0, layers);
    AddLayer(&outlines, base, 1, layers);
    AddLayer(nullptr, top, 2, layers);
    AddLayer(nullptr, top, 3, layers);
}

void CRaftGenerator::AddSegment(Paths& out, const IntPoint& a, const IntPoint& b) {
    out.push_back({a, b});
}

namespace {

// Scan lines x = k s; `dropSingleLine`: one line with at most two crossings gets no fill.
Paths HatchLines(const Paths& region, const IntRect& bounds, cInt shortest, cInt s, bool dropSingleLine) {
    // Division truncates towards zero, so the range may include a line just outside the region,
    // which simply gets no crossings. With s = 10, a left bound of 25 gives k0 = 2, and -25 gives
    // -2.
    const cInt k0 = bounds.left / s;
    const cInt k1 = bounds.right / s;
    const cInt lineCount = std::max<cInt>(0, k1 - k0 + 1);
    std::vector<std::vector<cInt>> lines(static_cast<std::size_t>(lineCount));
    // The largest k whose line lies strictly below v, for either sign: with s = 10, 10 gives 0, 11
    // gives 1, 0 gives -1 and -10 gives -2.
    auto c = [s](cInt v) { return v > 0 ? (v - 1) / s : (v - s) / s; };
    Paths out;
    auto emit = [&out](const IntPoint& a, const IntPoint& b) { CRaftGenerator::AddSegment(out, a, b); };
    auto emitChain = [&out](const Path& chain) {
        for (std::size_t i = 0; i + 1 < chain.size(); ++i)
            CRaftGenerator::AddSegment(out, chain[i], chain[i + 1]);
    };

    for (const Path& poly : region) {
        const std::size_t n = poly.size();
        if (n == 0) continue;
        enum class State { kBefore, kEven, kOdd } state = State::kBefore;
        Path before, collected;
        IntPoint prev;
        bool lastCrossingEven = false;
        for (std::size_t i = 0; i < n; ++i) {
            const IntPoint& a = poly[(i + n - 1) % n];
            const IntPoint& b = poly[i];
            if (a.X == b.X) continue;  // along the lines: no crossing, no connection point
            if (state == State::kBefore) before.push_back(a);
            const bool right = a.X < b.X;
            const cInt from = right ? c(a.X) + 1 : c(a.X);
            const cInt to = right ? c(b.X) : c(b.X) + 1;
            const cInt step = right ? 1 : -1;
            for (cInt k = from; right ? k <= to : k >= to; k += step) {
                const cInt xk = k * s;
                const cInt y = static_cast<std::int32_t>(b.Y + (xk - b.X) * (a.Y - b.Y) / (a.X - b.X));
                if (k >= k0 && k <= k1) lines[static_cast<std::size_t>(k - k0)].push_back(y);
                const IntPoint x(xk, y);
                const bool even = (k & 1) == 0;
                switch (state) {
                    case State::kBefore:
                        before.push_back(x);
                        break;
                    case State::kEven:
                        emit(prev, x);
                        break;
                    case State::kOdd:
                        if (!even) {
                            collected.push_back(x);
                            emitChain(collected);
                        }
                        break;
                }
                collected.clear();
                // Only an odd crossing reached straight from an even one starts a new collection
                // with its own point; the corners that follow are added until the next crossing
                // decides whether they are emitted.
                if (!even && lastCrossingEven && state != State::kBefore) collected.push_back(x);
                state = even ? State::kEven : State::kOdd;
                lastCrossingEven = even;
                prev = x;
            }
            if (state == State::kEven) {
                emit(prev, b);
                prev = b;
            } else if (state == State::kOdd) {
                collected.push_back(b);
                prev = b;
            }
        }
        // The piece before the first crossing was set aside because no line preceded it. It is
        // emitted whatever the parity of the last crossing, and for a polygon without crossings it
        // holds the corners gathered on the way.
        emitChain(before);
    }

    // Only the scan line is left out; the boundary pieces already in `out` stay.
    const bool single = dropSingleLine && lines.size() == 1 && lines[0].size() <= 2;
    if (!lines.empty() && !single) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::vector<cInt>& v = lines[i];
            std::sort(v.begin(), v.end());
            const cInt x = (k0 + static_cast<cInt>(i)) * s;
            // Sorted crossings pair up as entry and exit: 5, 20, 40, 60 gives 5-20 and 40-60 and
            // leaves the gap between. Pieces below `shortest` are dropped.
            for (std::size_t j = 0; j + 1 < v.size(); j += 2) {
                if (v[j + 1] - v[j] >= shortest)
                    CRaftGenerator::AddSegment(out, IntPoint(x, v[j]), IntPoint(x, v[j + 1]));
            }
        }
    }
    return out;
}

}  // namespace

Paths CRaftGenerator::HatchAlongX(const Paths& region, const IntRect& bounds, cInt shortest, cInt s) {
    return HatchLines(region, bounds, shortest, s, true);
}

Paths CRaftGenerator::HatchAlongY(const Paths& region, const IntRect& bounds, cInt shortest, cInt s) {
    // The same walk with x and y exchanged.
    Paths swapped = region;
    for (Path& p : swapped) {
        for (IntPoint& q : p) std::swap(q.X, q.Y);
    }
    // The bounds are exchanged as well, so the line numbers come from the y range. Unlike
    // HatchAlongX, a single line is kept.
    Paths out = HatchLines(swapped, IntRect{bounds.top, bounds.left, bounds.bottom, bounds.right}, shortest,
                           s, false);
    for (Path& p : out) {
        for (IntPoint& q : p) std::swap(q.X, q.Y);
    }
    return out;
}

namespace {

// Multiplying x first lets mirrored points such as (3, 5) and (5, 3) differ, where a bare xor
// would give them the same hash.
struct PointKey {
    std::size_t operator()(const IntPoint& p) const {
        return std::hash<cInt>()(p.X) * 1000003u ^ std::hash<cInt>()(p.Y);
    }
};

// The first untaken segment with an end at a point, in segment order: by a map of end
// points or by the scan.
class SegmentEnds {
public:
    // Keeps a reference, so the segments must outlive this object and stay unchanged. Indices are
    // listed in ascending order, which makes the map answer as the scan does.
    SegmentEnds(const Paths& segments, bool plain)
        : m_segments(segments), m_taken(segments.size(), 0), m_plain(plain) {
        if (plain) return;
        for (int i = 0; i < static_cast<int>(segments.size()); ++i) {
            if (segments[i].empty()) continue;
            m_ends[segments[i].front()].push_back(i);
            // A segment of zero length, as arises when a corner lies on a scan line, is listed
            // once.
            if (!(segments[i].back() == segments[i].front())) m_ends[segments[i].back()].push_back(i);
        }
    }
    void Take(int i) { m_taken[i] = 1; }
    bool Taken(int i) const { return m_taken[i] != 0; }
    // Index of the segment, or -1.
    int Find(const IntPoint& p) {
        if (m_plain) {
            for (int i = 0; i < static_cast<int>(m_segments.size()); ++i) {
                if (m_taken[i] || m_segments[i].empty()) continue;
                if (m_segments[i].front() == p || m_segments[i].back() == p) return i;
            }
            return -1;
        }
        auto it = m_ends.find(p);
        if (it == m_ends.end()) return -1;
        std::vector<int>& list = it->second;
        // A taken segment is never freed, so the cursor only moves forward and no list is walked
        // twice.
        std::size_t& cursor = m_cursor[p];
        while (cursor < list.size() && m_taken[list[cursor]]) ++cursor;
        return cursor < list.size() ? list[cursor] : -1;
    }

private:
    const Paths& m_segments;
    std::vector<std::uint8_t> m_taken;
    bool m_plain;
    std::unordered_map<IntPoint, std::vector<int>, PointKey> m_ends;
    std::unordered_map<IntPoint, std::size_t, PointKey> m_cursor;
};

// Takes segments as long as one touches the current end, turning them round where needed. The
// starting point is not in the result, since the caller already has it.
Path FollowChain(const Paths& segments, SegmentEnds& ends, IntPoint current) {
    Path added;
    for (int i = ends.Find(current); i >= 0; i = ends.Find(current)) {
        const Path& seg = segments[i];
        ends.Take(i);
        if (seg.front() == current) {
            added.insert(added.end(), seg.begin() + 1, seg.end());
            current = seg.back();
        } else {
            added.insert(added.end(), seg.rbegin() + 1, seg.rend());
            current = seg.front();
        }
    }
    return added;
}

}  // namespace

Paths CRaftGenerator::ChainSegments(const Paths& segments, cInt join, bool plain) {
    SegmentEnds ends(segments, plain);
    Paths out;
    for (int i = 0; i < static_cast<int>(segments.size()); ++i) {
        if (ends.Taken(i) || segments[i].empty()) continue;
        ends.Take(i);
        // The walk from the front comes out in reverse and is turned round below. For segments
        // A-B, B-C and Z-A it gives Z, the other walk gives C, and the chain is Z A B C.
        const Path back = FollowChain(segments, ends, segments[i].front());
        const Path forward = FollowChain(segments, ends, segments[i].back());
        Path chain(back.rbegin(), back.rend());
        chain.insert(chain.end(), segments[i].begin(), segments[i].end());
        chain.insert(chain.end(), forward.begin(), forward.end());
        if (!out.empty() && !out.back().empty()) {
            const IntPoint& e = out.back().back();
            // Only the start of the new chain is compared with the end of the last path, and no
            // chain is reversed for a better fit. With join = 20 a gap of 19 is bridged by a
            // straight line, one of 20 is not.
            if (std::llabs(e.X - chain.front().X) < join && std::llabs(e.Y - chain.front().Y) < join) {
                out.back().insert(out.back().end(), chain.begin(), chain.end());
                continue;
            }
        }
        out.push_back(std::move(chain));
    }
    return out;
}

// Overstates slanting moves: from (0, 0) to (3, 4) it counts 7, not 5. AddLayer uses it for the
// layer's time and extrusion totals, not for the points.
cInt CRaftGenerator::ManhattanLength(const Path& path) {
    cInt sum = 0;
    for (std::size_t i = 1; i < path.size(); ++i) {
        sum += std::llabs(path[i].X - path[i - 1].X) + std::llabs(path[i].Y - path[i - 1].Y);
    }
    return sum;
}

// Height, speed and points are left for the caller to set.
TaskPath CRaftGenerator::NewRaftPath(int n) const {
    TaskPath p;
    p.m_nKind = 0;
    p.m_nFlags = 0x8;
    p.m_fAccel = 1000.0f;
    p.m_fTime = 0.0f;
    p.m_fExtrusion = 0.0f;
    p.m_fSpeedFactor = 1.0f;
    p.m_nTemperature = GetLayerTemperature(n);
    p.m_nMaterialIndex = m_LayerParams[n].material;
    p.m_nExtruderIndex = m_LayerParams[n].nozzle;
    return p;
}

std::vector<TaskPoint> CRaftGenerator::AddPathPoints(const Path& path, int n, bool closed,
                                                     float factor) const {
    std::vector<TaskPoint> out;
    if (path.empty()) return out;
    // Layer 0 follows the full correction, layer 1 two thirds, layer 2 one third and layer 3 none,
    // so the raft ends level.
    const double k = GetCompensationShare(n);
    const double t = m_fRaftLayerThick;
    const double h = n * t;
    const float scale = static_cast<float>(m_nScale);
    auto at = [&](const IntPoint& q) {
        return CPoint2D(static_cast<float>(q.X) / scale, static_cast<float>(q.Y) / scale);
    };
    // A closed path starts at its last point and then visits all points, which brings it back to
    // the start.
    const CPoint2D start = at(closed ? path.back() : path.front());
    double c0 = m_CompTable.GetValue(start.x, start.y) * k;
    // On layer 0 the path starts 1 above its height and comes down in a second point at the same
    // place.
    const double lift = n == 0 ? 1.0 : 0.0;
    auto push = [&out](const CPoint2D& p, double z, double e) {
        out.push_back(TaskPoint{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(z),
                                static_cast<float>(e), 0.0f, 0});
    };
    push(start, h - c0 + lift, 5.5);
    if (n == 0) push(start, h - c0, 0.0);
    CPoint2D prev = start;
    for (std::size_t i = closed ? 0 : 1; i < path.size(); ++i) {
        const CPoint2D q = at(path[i]);
        if (q.IsEqual(prev)) continue;
        const double c = m_CompTable.GetValue(q.x, q.y);
        const double cn = c * k;
        // Successive layers lie t + c / 3 apart, because the share falls by a third each time. The
        // extrusion is scaled by that ratio, up to 3: t = 0.3 and c = 0.3 give about 1.33.
        const double f = std::min(3.0, (c / 3.0 + t) / t);
        // A height change above 0.1 is spread over steps of at most 0.1: a change of 0.25 gives m
        // = 3. Smaller changes leave both the height and c0 alone, so they add up over several
        // points until the limit is passed.
        if (std::fabs(cn - c0) > 0.1) {
            const int m = static_cast<int>(std::fabs(cn - c0) / 0.1 + 1.0);
            const double stepLength = std::hypot(q.x - prev.x, q.y - prev.y) / m;
            for (int j = 1; j <= m; ++j) {
                const CPoint2D p(prev.x + j * (q.x - prev.x) / m, prev.y + j * (q.y - prev.y) / m);
                push(p, h - (c0 + j * (cn - c0) / m), stepLength * f * factor);
            }
            c0 = cn;
        } else {
            push(q, h - c0, std::hypot(q.x - prev.x, q.y - prev.y) * f * factor);
        }
        prev = q;
    }
    return out;
}

// The fill paths come before the closed outlines; a null `closed` means no outlines.
void CRaftGenerator::AddLayer(const Paths* closed, const Paths& open, int nLayer, ScanLayerList& layers) {
    ZQ_ASSERT_NAMED("AddLayer", nLayer < static_cast<int>(m_LayerParams.size()));
    auto layer = std::make_unique<CScanLayer>();
    layer->m_fHeight = nLayer * m_fRaftLayerThick;
    cInt length = 0;
    std::size_t points = 0, paths = 0;
    auto add = [&](const Path& poly, bool isClosed) {
        TaskPath p = NewRaftPath(nLayer);
        p.m_fHeight = layer->m_fHeight;
        p.m_fSpeed = m_fSpeed[nLayer];
        p.m_Points = AddPathPoints(poly, nLayer, isClosed, m_fExtrusion[nLayer]);
        length += ManhattanLength(poly);
        points += poly.size();
        ++paths;
        layer->m_Paths.push_back(std::move(p));
    };
    for (const Path& poly : open) add(poly, false);
    if (closed != nullptr) {
        for (const Path& poly : *closed) add(poly, true);
    }
    const double mm = static_cast<double>(length) / m_nScale;
    // An estimate with 0.5 for each path and 0.01 for each polygon point: a length of 1000 at
    // speed 50 with 10 paths and 200 points gives 20 + 5 + 2 = 27.
    layer->m_fTime = static_cast<float>(mm / m_fSpeed[nLayer] + 0.5 * paths + 0.01 * points);
    layer->m_fExtrusion = static_cast<float>(m_fExtrusion[nLayer] * mm);
    const RaftLayerParam& lp = m_LayerParams[nLayer];
    layer->m_nNozzleIndex = lp.nozzle;
    layer->m_nMaterialIndex = lp.material;
    layer->m_LineLists[0] = lp.lines;
    layers.push_back(std::move(layer));
}

void CRaftGenerator::AddPrimeLineBesideOutline(const Paths& outlines, ScanLayerList& layers) {
    const IntRect b = BoundsOf(outlines);
    // The raft may reach further than the models, so the larger of the two right edges counts.
    const float x = std::max(m_fLargestX + 2.0f, static_cast<float>(b.right / m_nScale) + 2.0f);
    const float y = static_cast<float>(b.top / m_nScale) - 10.0f;
    AddPrimeLine(GetLayerTemperature(0), layers, x, y, m_fLowestHeight - 0.02f, 60.0f);
}

void CRaftGenerator::AddPrimeLine(int temperature, ScanLayerList& layers, float x, float y, float z,
                                  float length) {
    const PrinterInfo& p = m_Printer;
    const float l = std::min(static_cast<float>(p.m_dPlateYMax - p.m_dPlateYMin) - 10.0f, length);
    x = std::min(x, static_cast<float>(p.m_dPlateXMax) + 1.0f);
    y = std::max(y, static_cast<float>(p.m_dPlateYMin));
    // The length was limited to the plate depth less 10, so this upper limit lies above YMin and
    // cannot undo the lower one.
    y = std::min(y, static_cast<float>(p.m_dPlateYMax) - l);
    const float v = m_fSpeed[0];
    auto layer = std::make_unique<CScanLayer>();
    layer->m_fHeight = z;
    layer->m_fTime = l / v;
    layer->m_fExtrusion = 0.0f;
    layer->m_nFlags |= kLayerFlagRaftTask;
    TaskPath path = NewRaftPath(0);
    path.m_fHeight = 0.0f;
    path.m_fSpeed = v;
    path.m_nTemperature = temperature;
    // The whole extrusion for length l is spent before the last 3, which run without any at three
    // times v: with l = 60, the first 57 carry the amount for 60.
    path.m_Points = {TaskPoint{x, y, 0, 0, v, 0}, TaskPoint{x, y + l - 3.0f, 0, m_fExtrusion[0] * l, v, 0},
                     TaskPoint{x, y + l, 0, 0, 3.0f * v, 0}};
    layer->m_Paths.push_back(std::move(path));
    const RaftLayerParam& lp = m_LayerParams[0];
    layer->m_nNozzleIndex = lp.nozzle;
    layer->m_nMaterialIndex = lp.material;
    layer->m_LineLists[0] = lp.lines;
    // Put in front, so the prime line is the first layer whatever the list already holds.
    layers.insert(layers.begin(), std::move(layer));
}
