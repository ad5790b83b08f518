#include "view/scene_view_size.h"

#include <atomic>

namespace {
std::atomic<int> g_width{800};
std::atomic<int> g_height{600};
}  // namespace

int GetSceneViewHeight() {
    return g_height.load(std::memory_order_relaxed);
}
int GetSceneViewWidth() {
    return g_width.load(std::memory_order_relaxed);
}

void SetSceneViewSize(int width, int height) {
    g_width.store(width, std::memory_order_relaxed);
    g_height.store(height, std::memory_order_relaxed);
}
