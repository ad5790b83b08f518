#include "view/model_control.h"

#include "common/installed_source.h"

namespace {
InstalledSource<ModelControl> g_source;
}  // namespace

void SetModelControlSource(ModelControlSource source) {
    g_source.Install(source);
}

ModelControl* CurrentModelControl() {
    return g_source.Get();
}
