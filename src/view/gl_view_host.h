#pragma once
// What the GL view needs of the thing that shows it: its size, a redraw request that may
// come from any thread, its GL context made current, and the frame handed on after drawing.
// Two hosts exist: the offscreen EGL host (tests, snapshots) and the window's own.

#include <functional>

class GLViewHost {
public:
    virtual ~GLViewHost() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Makes the host's GL context current on the calling thread; false when it cannot.
    virtual bool MakeCurrent() = 0;
    // Binds the frame buffer that the view draws into (0 for a window).
    virtual void BindTarget() = 0;
    // Shows the finished frame (swaps a window's buffers; nothing offscreen).
    virtual void Present() = 0;
    // Asks for a redraw later, on the main thread.
    virtual void ScheduleRedraw() = 0;
};
