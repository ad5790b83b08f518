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
