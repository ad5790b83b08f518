#pragma once
// Areas of the 3D view covered by page controls, set by the pages: the view ignores mouse
// and key events there. Coordinates are view points, origin top left, y downwards. Main
// thread only.

#include <cstdint>

inline constexpr int kMouseBlockSlots = 99;
// Only these first slots are looked at by the hit test.
inline constexpr int kMouseBlockTestedSlots = 30;

// Stores the rectangle in slot `index` (0 to 98); any other index is ignored.
void SetMouseBlockRegion(int32_t index, int32_t x, int32_t y, int32_t width, int32_t height);
// True when the point lies in one of the slots 0 to 29, edges included. A slot left zero
// covers the point (0, 0).
bool IsInMouseBlockRegion(int32_t x, int32_t y);
// The right edge of the part of the rows top..bottom that is open to the view's right side:
// `width`, or the left edge of the covering slots that reach from there (a side panel).
int32_t OpenRightEdge(int32_t top, int32_t bottom, int32_t width);
