#pragma once
// Window tests only: input events queued on a window as the X server's would be.

#include <gdk/gdk.h>

namespace window_test {

// A motion or a first-button press or release at (x, y) in `window`, (rootX, rootY) on the
// screen, with the buttons held in `state`, from the display's pointer; the caller frees it.
GdkEvent* NewPointerEvent(GdkWindow* window, GdkEventType type, double x, double y, double rootX, double rootY,
                          GdkModifierType state);
// The same event, queued and freed.
void PutPointerEvent(GdkWindow* window, GdkEventType type, double x, double y, double rootX, double rootY,
                     GdkModifierType state);

}  // namespace window_test
