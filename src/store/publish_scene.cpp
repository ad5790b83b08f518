#include "store/publish_scene.h"

#include <atomic>

namespace {
std::atomic<PublishSceneSource> g_source{nullptr};
}  // namespace

void SetPublishSceneSource(PublishSceneSource source) {
    g_source.store(source);
}

PublishScene* CurrentPublishScene() {
    const PublishSceneSource source = g_source.load();
    return source != nullptr ? source() : nullptr;
}
