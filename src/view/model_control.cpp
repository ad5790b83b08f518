/*
 * Keeps the installed controller source in one file-local slot that CurrentModelControl looks up.
 */
#include "view/model_control.h"

#include "common/installed.h"

namespace {
Installed<ModelControl> g_source;
}  // namespace

void SetModelControlSource(ModelControlSource source) {
    g_source.InstallSource(source);
}

ModelControl* CurrentModelControl() {
    return g_source.Find();
}
