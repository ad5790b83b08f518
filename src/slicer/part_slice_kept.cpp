#include "slicer/part_slice_kept.h"

#include "slicer/layer_match.h"

namespace {

bool CutsMatch(const CPartSlice::Cuts& a, const CPartSlice::Cuts& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (!LayersMatch(*a[k], *b[k])) return false;
    return true;
}

}  // namespace

std::shared_ptr<const CPartSlice::KeptBuild> CPartSlice::FindKeptBuild(const CLayer& section, const Cuts& skinCuts,
                                                                       const Cuts& onSupportCuts, int shells,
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
    if (kept != nullptr && kept->hash == hash && kept->shells == shells && LayersMatch(*kept->section, section) &&
        CutsMatch(kept->skinCuts, skinCuts) && CutsMatch(kept->onSupportCuts, onSupportCuts))
        return kept;
    // Cuts met twice in a row are likely met again (a prism's middle): this build is kept.
    // The cuts are copied before the build, which may move their points.
    if (again) {
        keep = std::make_unique<KeptBuild>();
        keep->hash = hash;
        keep->shells = shells;
        keep->section = ExactLayerCopy(section, section.height);
        for (const auto& cut : skinCuts) keep->skinCuts.push_back(ExactLayerCopy(*cut, cut->height));
        for (const auto& cut : onSupportCuts) keep->onSupportCuts.push_back(ExactLayerCopy(*cut, cut->height));
    }
    return nullptr;
}

