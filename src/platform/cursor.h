#pragma once
// The cursor over the main window's content view. Main thread only.

#include <functional>

namespace platform {

enum class CursorKind {
    kArrow,
    kOperationNotAllowed,
};

// Replaces the view's cursor rectangles by one over its whole bounds and makes the cursor
// current.
void SetContentViewCursor(CursorKind kind);
// The cursor installed last (the arrow at start).
CursorKind ContentViewCursor();
// The window installs the handler that changes the real cursor.
void SetContentViewCursorHandler(std::function<void(CursorKind)> handler);

}  // namespace platform
