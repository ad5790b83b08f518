#include "store/publish_scene.h"

#include "common/installed_source.h"

namespace {
InstalledSource<PublishScene> g_source;
}  // namespace

void SetPublishSceneSource(PublishSceneSource source) {
    g_source.Install(source);
}

PublishScene* CurrentPublishScene() {
    return g_source.Get();
}
