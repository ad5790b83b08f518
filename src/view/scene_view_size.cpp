/*
 * Keeps the view size in two independent relaxed atomics, so a reader can briefly pair a new width
 * with the old height.
 */
#include "view/scene_view_size.h"

#include <atomic>

namespace {
// Width and height.
std::atomic<int> SceneViewSize[2] = {800, 600};
}  // namespace

int GetSceneViewHeight() {
    return SceneViewSize[1].load(std::memory_order_relaxed);
}
int GetSceneViewWidth() {
    return SceneViewSize[0].load(std::memory_order_relaxed);
}

void SetSceneViewSize(int width, int height) {
    SceneViewSize[0].store(width, std::memory_order_relaxed);
    SceneViewSize[1].store(height, std::memory_order_relaxed);
}
