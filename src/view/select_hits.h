#pragma once
// Hit records of a GL_SELECT pass and the nearest of them. A record is the name count, the
// smallest and the largest depth (unsigned 32-bit), then the names.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct SelectHit {
    std::uint32_t depth;  // the record's smallest depth
    std::vector<std::uint32_t> names;
};

// The records of `hits` (negative after an overflow: none), in buffer order; a record that
// runs past `size` words ends the list.
std::vector<SelectHit> DecodeSelectBuffer(const std::uint32_t* buffer, int hits, std::size_t size);

// The hit with the smallest depth, the earlier one on ties. The search starts from 2^32 - 2,
// so a hit at depth 2^32 - 2 or 2^32 - 1 (the far plane) is never the nearest.
std::optional<SelectHit> NearestSelectHit(const std::vector<SelectHit>& hits);
