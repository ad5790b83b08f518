/*
 * Passes id requests on to an installed callback; with none installed the caller's vector stays as
 * it was.
 */
#include "params/scene_model_ids.h"

#include <atomic>

namespace {
std::atomic<SceneModelIdSource> g_source{nullptr};
}  // namespace

void SetSceneModelIdSource(SceneModelIdSource source) {
    g_source.store(source);
}

void GetSceneModelIds(std::vector<int>& ids) {
    // Loading once into a local makes the null test and the call use the same pointer, even if
    // another thread swaps the source in between.
    if (const SceneModelIdSource source = g_source.load()) source(ids);
}
