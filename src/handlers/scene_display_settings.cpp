/*
 * Defines the atomic layer render mode, which starts at 1.
 */
#include "handlers/scene_display_settings.h"

std::atomic<int> LayerRenderMode{1};
