#include "view/model_control.h"

#include <atomic>

namespace {
std::atomic<ModelControlSource> g_source{nullptr};
}  // namespace

void SetModelControlSource(ModelControlSource source) {
    g_source.store(source);
}

ModelControl* CurrentModelControl() {
    const ModelControlSource source = g_source.load();
    return source != nullptr ? source() : nullptr;
}
