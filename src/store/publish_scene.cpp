/*
 * Holds the one installed source function and answers lookups of the scene through it.
 */
#include "store/publish_scene.h"

#include "common/installed.h"

namespace {
Installed<PublishScene> g_source;
}  // namespace

void SetPublishSceneSource(PublishSceneSource source) {
    g_source.InstallSource(source);
}

PublishScene* CurrentPublishScene() {
    return g_source.Find();
}
