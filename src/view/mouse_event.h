#pragma once
// The mouse gestures of the 3D view: GLView filters the events (view frame, page regions,
// slicing) and hands each remaining one to one operation here, with the point in view pixels
// and y counted from the bottom. The operations decide what the gesture means (cube click,
// gizmo grab, orbit or roll, click pick, pan, rubber band, wheel zoom) and call the scene
// renderer and the model manager. Main thread only.

#include <cstdint>
#include <functional>
#include <string>

struct MousePoint {
    int x = 0;
    int y = 0;
};

class CMouseEvent {
public:
    // Milliseconds since 1970; tests hand in their own clock.
    using Clock = std::function<std::int64_t()>;

    CMouseEvent() { Reset(); }

    void Reset();
    void LeftDown(MousePoint p, bool additive);
    void DoubleClick();
    void LeftUp(MousePoint p);
    void DoubleClickUp(MousePoint p);
    void LeftDrag(MousePoint p);
    int MouseMove(MousePoint p);
    void RightDown(MousePoint p);
    void RightDrag(MousePoint p);
    void OtherDown(MousePoint p);
    void OtherDrag(MousePoint p);
    void OtherUp(MousePoint p, bool additive);
    void Wheel(int delta, MousePoint p);
    void UpdateAxisLight();

    void SetClock(Clock clock) { m_clock = std::move(clock); }

    bool m_bAxisIsChoosedByLeftClick = false;
    bool m_bIsCurrentPlaneChoosed = false;
    MousePoint glLastMousePos;
    MousePoint glCurMousePos;
    MousePoint glCenterMousePos;
    MousePoint m_middleDownPt;
    int lastChoose = 7;
    std::int64_t downTime = 0;
    bool isAltDown = false;
    bool isStartPointInRegion = false;
    bool isMiddleDraged = false;

private:
    std::int64_t Now() const;

    Clock m_clock;
};

// The three drag cursors of the view ("screen_rotate", "screen_move", "scene_rotate_ver"),
// made once on first use from the package's resources ("<name>.svg"). Installing a cursor goes through the
// window's cursor sink; without a sink (or without the resource) nothing changes.
class SceneCursors {
public:
    // Receives the cursor resource name to show, or "arrow".
    using Sink = std::function<void(const std::string& cursor)>;

    static SceneCursors& instance();
    static void SetSink(Sink sink);
    // Back to the arrow over the whole content view.
    static void ShowArrowCursor();

    void ShowRotateCursor();
    void ShowMoveCursor();
    void ShowRollCursor();

    // Path of a cursor's image (empty when the resource is missing).
    const std::string& PathOf(int index) const { return m_paths[index]; }

private:
    SceneCursors();
    void Show(int index);

    std::string m_paths[3];
};
