#pragma once
// Process-wide display settings that page requests change and the 3D view reads.

#include <atomic>

// 1 at start; 2 is the outline mode, in which layer-preview lines are drawn twice as wide.
extern std::atomic<int> LayerRenderMode;
