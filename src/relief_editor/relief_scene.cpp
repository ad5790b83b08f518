#include "relief_editor/relief_scene.h"

#include "common/installed_source.h"

namespace {
InstalledSource<ReliefScene> g_source;
}  // namespace

void SetReliefSceneSource(ReliefSceneSource source) {
    g_source.Install(source);
}

ReliefScene* CurrentReliefScene() {
    return g_source.Get();
}
