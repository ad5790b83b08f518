#pragma once
// What the camera and the overlays need of the GL view: a redraw request that may come from
// any thread (the view performs it later on the main thread).

class ViewRedrawTarget {
public:
    virtual ~ViewRedrawTarget() = default;
    virtual void setNeedsDisplay(bool needed) = 0;
};
