#include "slicer/part_slice_kept.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "slicer/layer_match.h"

namespace {

bool CutsMatch(const CPartSlice::Cuts& a, const CPartSlice::Cuts& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (!LayersMatch(*a[k], *b[k])) return false;
    return true;
}

}  // namespace

std::shared_ptr<const CPartSlice::KeptBuild> CPartSlice::FindKeptBuild(
    const CLayer& section, const Cuts& skinCuts, const Cuts& onSupportCuts, int shells,
    std::unique_ptr<KeptBuild>& keep) const {
    std::uint64_t hash = LayerMatchHash(section, static_cast<std::uint64_t>(shells));
    // Seeded apart, so that a skin cut does not hash as an on-support one.
    for (const auto& cut : skinCuts) hash = LayerMatchHash(*cut, hash + 1);
    for (const auto& cut : onSupportCuts) hash = LayerMatchHash(*cut, hash + 2);
    std::shared_ptr<const KeptBuild> kept;
    bool again = false;
    {
        std::lock_guard lock(m_keptMutex);
        kept = m_kept;
        again = m_lastCutsHash == hash;
        m_lastCutsHash = hash;
    }
    // The hash only points at a candidate: the cuts themselves decide.
    if (kept != nullptr && kept->hash == hash && kept->shells == shells &&
        LayersMatch(*kept->section, section) && CutsMatch(kept->skinCuts, skinCuts) &&
        CutsMatch(kept->onSupportCuts, onSupportCuts))
        return kept;
    // Cuts met twice in a row are likely met again (a prism's middle): this build is kept.
    // The cuts are copied before the build, which may move their points.
    if (again) {
        keep = std::make_unique<KeptBuild>();
        keep->hash = hash;
        keep->shells = shells;
        keep->section = ExactLayerCopy(section, section.height);
        for (const auto& cut : skinCuts) keep->skinCuts.push_back(ExactLayerCopy(*cut, cut->height));
        for (const auto& cut : onSupportCuts)
            keep->onSupportCuts.push_back(ExactLayerCopy(*cut, cut->height));
    }
    return nullptr;
}

namespace {

// Each loop's point count and box: the same for a prism's cuts, whose extra points lie
// on its sides.
std::vector<double> CutOutline(const CLayer& cut) {
    std::vector<double> outline;
    outline.reserve(5 * static_cast<std::size_t>(cut.loops.GetCount()));
    for (const CLoop* loop : cut.loops) {
        outline.push_back(loop->GetPointCount());
        outline.push_back(loop->box.m_ptMin.x);
        outline.push_back(loop->box.m_ptMin.y);
        outline.push_back(loop->box.m_ptMax.x);
        outline.push_back(loop->box.m_ptMax.y);
    }
    return outline;
}

bool SameOutline(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// The hash of every stride-th line of the scan.
std::uint64_t ScanHash(const CHatchOffseter& scan, int stride) {
    std::uint64_t h = static_cast<std::uint64_t>(scan.count) ^
                      std::bit_cast<std::uint64_t>(scan.firstY) * 31 ^
                      std::bit_cast<std::uint64_t>(scan.step) * 17;
    for (int j = 0; j < scan.count; j += stride) {
        const CPoint2DList* line = scan.scanLines[j];
        h = (h ^ static_cast<std::uint64_t>(line == nullptr ? -1 : line->m_nCount)) * 0x100000001b3ULL;
        if (line == nullptr) continue;
        for (const CPoint2D& p : *line) h = (h ^ std::bit_cast<std::uint64_t>(p.x)) * 0x100000001b3ULL;
    }
    return h;
}

bool ScanMatches(const CKeptAreas::Area& area, const CHatchOffseter& scan) {
    if (area.lines != scan.count || !SameBits(area.firstY, scan.firstY) || !SameBits(area.step, scan.step))
        return false;
    std::size_t at = 0;
    for (int j = 0; j < scan.count; ++j) {
        const CPoint2DList* line = scan.scanLines[j];
        const std::size_t end = area.ends[static_cast<std::size_t>(j)];
        // A missing line is kept with the end -1, an empty one as an empty range.
        if (line == nullptr) {
            if (end != std::size_t(-1)) return false;
            continue;
        }
        if (end == std::size_t(-1) || end - at != static_cast<std::size_t>(line->m_nCount)) return false;
        for (const CPoint2D& p : *line) {
            if (!SamePointBits(p, area.points[at++])) return false;
        }
    }
    return true;
}

}  // namespace

CKeptAreas::CKeptAreas() = default;
CKeptAreas::~CKeptAreas() = default;

void CKeptAreas::Clear() {
    std::lock_guard lock(m_mutex);
    m_lastOutline.clear();
    m_lastSample.reset();
    m_kept.reset();
    m_found = 0;
}

bool CKeptAreas::Find(const CHatchOffseter& scan, CLayer& cut, std::unique_ptr<Area>& pending) {
    std::vector<double> outline = CutOutline(cut);
    std::shared_ptr<const Area> kept;
    bool like = false;
    {
        std::lock_guard lock(m_mutex);
        kept = m_kept;
        like = SameOutline(outline, m_lastOutline);
        m_lastOutline = outline;
    }
    const bool likeKept = kept != nullptr && SameOutline(kept->outline, outline);
    if (!like && !likeKept) {
        std::lock_guard lock(m_mutex);
        m_lastSample.reset();
        return false;
    }
    // A few lines first: the scans of cuts alike in outline mostly differ all over (a
    // cylinder's slanted sides), and those lines tell.
    const std::uint64_t sample = ScanHash(scan, kSampleStride);
    bool again = false;
    {
        std::lock_guard lock(m_mutex);
        again = like && m_lastSample == sample;
        m_lastSample = sample;
    }
    const bool candidate = likeKept && kept->sample == sample;
    if (!candidate && !again) return false;
    const std::uint64_t hash = ScanHash(scan, 1);
    // The hashes only point at a candidate: the scan itself decides.
    if (candidate && kept->hash == hash && ScanMatches(*kept, scan)) {
        const std::unique_ptr<CLayer> copy = ExactLayerCopy(*kept->area, cut.height);
        cut.Clear();
        for (CLoop* loop : copy->loops) cut.loops.AddTail(loop);
        copy->loops.RemoveAll();
        copy->allLoops.RemoveAll();
        cut.BuildNesting();
        std::lock_guard lock(m_mutex);
        ++m_found;
        return true;
    }
    if (!again) return false;
    pending = std::make_unique<Area>();
    pending->hash = hash;
    pending->sample = sample;
    pending->outline = std::move(outline);
    pending->lines = scan.count;
    pending->firstY = scan.firstY;
    pending->step = scan.step;
    pending->ends.resize(static_cast<std::size_t>(std::max(scan.count, 0)));
    for (int j = 0; j < scan.count; ++j) {
        const CPoint2DList* line = scan.scanLines[j];
        if (line == nullptr) {
            pending->ends[static_cast<std::size_t>(j)] = std::size_t(-1);
            continue;
        }
        for (const CPoint2D& p : *line) pending->points.push_back(p);
        pending->ends[static_cast<std::size_t>(j)] = pending->points.size();
    }
    return false;
}

void CKeptAreas::Keep(std::unique_ptr<Area> pending, const CLayer& cut) {
    if (pending == nullptr) return;
    pending->area = ExactLayerCopy(cut, cut.height);
    std::shared_ptr<const Area> kept(std::move(pending));
    std::shared_ptr<const Area> before;
    std::lock_guard lock(m_mutex);
    // The one replaced goes once its last reader has copied it.
    before = std::exchange(m_kept, std::move(kept));
}
