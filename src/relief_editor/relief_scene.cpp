#include "relief_editor/relief_scene.h"

#include <atomic>

namespace {
std::atomic<ReliefSceneSource> g_source{nullptr};
}  // namespace

void SetReliefSceneSource(ReliefSceneSource source) {
    g_source.store(source);
}

ReliefScene* CurrentReliefScene() {
    const ReliefSceneSource source = g_source.load();
    return source != nullptr ? source() : nullptr;
}
