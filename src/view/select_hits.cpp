/*
 * Unpacks the raw words of a selection pass into records, and finds the closest record in such a
 * list.
 */
#include "view/select_hits.h"

std::vector<SelectHit> DecodeSelectBuffer(const std::uint32_t* buffer, int hits, std::size_t size) {
    std::vector<SelectHit> out;
    std::size_t p = 0;
    for (int i = 0; i < hits && p + 3 <= size; ++i) {
        const std::uint32_t count = buffer[p];
        // The loop test keeps this subtraction from wrapping. With size 10, p 5 and count 3, only
        // 2 words remain, so decoding stops.
        if (count > size - p - 3) break;
        out.push_back(
            SelectHit{buffer[p + 1], std::vector<std::uint32_t>(buffer + p + 3, buffer + p + 3 + count)});
        p += 3 + count;
    }
    return out;
}

std::optional<SelectHit> NearestSelectHit(const std::vector<SelectHit>& hits) {
    constexpr std::uint32_t kSearchStart = 0xFFFFFFFEu;
    std::uint32_t best = kSearchStart;
    const SelectHit* nearest = nullptr;
    for (const SelectHit& hit : hits) {
        if (hit.depth < best) {
            best = hit.depth;
            nearest = &hit;
        }
    }
    if (nearest == nullptr) return std::nullopt;
    return *nearest;
}
