/*
 * Defines the shared render mode, atomic so threads exchange it without a lock.
 */
#include "view/scene_display_settings.h"

std::atomic<int> LayerRenderMode{1};
