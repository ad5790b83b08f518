#pragma once
// Bit-for-bit likeness of layers apart from their heights, and copies that keep every bit:
// the part slicer finds heights whose cuts equal an earlier height's and gives them a copy
// of that height's build instead of building it again (slicer/part_slice.h).
//
// Conventions:
// - "Everything but the heights": the layer's and every loop's `height` are left out; all
//   other fields, the loop trees, the order of `allLoops`, the points (both attribute
//   words included) and the hatches' edges count, each double by its bits (so 0.0 and
//   -0.0 differ, a NaN equals the same NaN).
// - A loop without a point list differs from one with an empty list (copies skip the
//   former).

#include <bit>
#include <cstdint>
#include <memory>

#include "geometry/layer.h"

// Two doubles, and two points with both attribute words, bit for bit.
inline bool SameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
inline bool SamePointBits(const CPoint2D& a, const CPoint2D& b) {
    return SameBits(a.x, b.x) && SameBits(a.y, b.y) && a.m_nAttr1 == b.m_nAttr1 && a.m_nAttr2 == b.m_nAttr2;
}

// A hash of everything but the heights: equal for layers that LayersMatch.
std::uint64_t LayerMatchHash(const CLayer& layer, std::uint64_t seed = 0);
// The layers are equal in everything but their heights.
bool LayersMatch(const CLayer& a, const CLayer& b);
// The layer's own fields (box, units, sums, widths, flags) copied, and `height`; the loops
// and hatches left as they are.
void CopyLayerFields(const CLayer& from, CLayer& to, double height);
// `to` becomes a copy of `from` in everything (nesting, `allLoops` order, boxes as stored,
// hatch flags, loops without points) but the heights: the layer and every loop get `height`.
void CopyLayerExactly(const CLayer& from, CLayer& to, double height);
// The same into a new layer; null for null.
std::unique_ptr<CLayer> ExactLayerCopy(const CLayer* from, double height);
inline std::unique_ptr<CLayer> ExactLayerCopy(const CLayer& from, double height) {
    return ExactLayerCopy(&from, height);
}
inline std::unique_ptr<CLayer> ExactLayerCopy(const std::unique_ptr<CLayer>& from, double height) {
    return ExactLayerCopy(from.get(), height);
}
