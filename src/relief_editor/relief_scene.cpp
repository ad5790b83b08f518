/*
 * Keeps one process-wide source function through which callers look up the current scene.
 */
#include "relief_editor/relief_scene.h"

#include "common/installed.h"

namespace {
Installed<ReliefScene> g_source;
}  // namespace

void SetReliefSceneSource(ReliefSceneSource source) {
    g_source.InstallSource(source);
}

ReliefScene* CurrentReliefScene() {
    return g_source.Find();
}
