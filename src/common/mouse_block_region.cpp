#include "common/mouse_block_region.h"

#include <array>
#include <cstddef>

namespace {

struct Rect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

std::array<Rect, kMouseBlockSlots> MouseBlockRegion{};

}  // namespace

void SetMouseBlockRegion(int32_t index, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (index < 0 || index >= kMouseBlockSlots) return;
    MouseBlockRegion[static_cast<size_t>(index)] = {x, y, width, height};
}

bool IsInMouseBlockRegion(int32_t x, int32_t y) {
    for (int i = 0; i < kMouseBlockTestedSlots; ++i) {
        const Rect& r = MouseBlockRegion[static_cast<size_t>(i)];
        // Wide sums: a page may send any 32-bit values.
        const int64_t right = static_cast<int64_t>(r.x) + r.width;
        const int64_t bottom = static_cast<int64_t>(r.y) + r.height;
        if (x >= r.x && x <= right && y >= r.y && y <= bottom) return true;
    }
    return false;
}

int32_t OpenRightEdge(int32_t top, int32_t bottom, int32_t width) {
    int64_t edge = width;
    // A slot counts when it covers the column just left of the edge found so far and meets
    // the rows; panels side by side move the edge on, one after the other.
    for (bool moved = true; moved;) {
        moved = false;
        for (int i = 0; i < kMouseBlockTestedSlots; ++i) {
            const Rect& r = MouseBlockRegion[static_cast<size_t>(i)];
            if (r.width <= 0 || r.height <= 0) continue;
            const int64_t right = static_cast<int64_t>(r.x) + r.width;
            const int64_t lower = static_cast<int64_t>(r.y) + r.height;
            if (r.x < edge && right >= edge && r.y <= bottom && lower >= top) {
                edge = r.x;
                moved = true;
            }
        }
    }
    return static_cast<int32_t>(edge < 0 ? 0 : edge);
}
